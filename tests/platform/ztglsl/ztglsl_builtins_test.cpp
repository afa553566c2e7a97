// The built-in functions of GLSL 1.10 and 1.20 over float and vectors,
// gl_FragCoord and integer uniforms in the hardware code: the token
// programs, run by the reference model-4 interpreter, give the values GL
// defines for the function, and a few carry their literal token words.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ztglsl/ztglsl.h"
#include "ztglsl_stage_fixture.h"
#include "model4_token_interpreter.h"

namespace {

// Tests get link and tokens from the base class: the first compiles and links the sources given,
// with null for a stage left out, and the second turns an executable into its token words. The
// words then go to the interpreter or are compared directly.
class GlslBuiltins : public zttest::GlslStageTest {
 protected:
  // Runs the fragment stage with `in` in v0 and `k` in cb0[0]; o0 out.
  static void run(const std::vector<uint32_t>& code, const float in[4], const uint32_t k[4], float out[4],
                  std::string* error) {
    std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
    // Sixteen bytes fill one register of four 32-bit words. The constants are taken as raw words,
    // so a caller can pass integers as well as the bits of floats.
    std::memcpy(m->input[0], in, 16);
    std::memcpy(m->constant[0][0], k, 16);
    // The error string is written on failure alone, so the caller passes an empty string and tests
    // it for being empty before it looks at the output, which is copied in both cases.
    if (!zttest::model4Run(code.data(), static_cast<uint32_t>(code.size()), m.get())) *error = m->error;
    std::memcpy(out, m->output[0], 16);
  }
};

// Each function over the varying v = (0.3, -1.7, 2.25, 0.0) (a fragment
// input of no vertex stage: v0), the results against the values GL defines.
TEST_F(GlslBuiltins, EachFunctionGivesGlsValues) {
  // Each expression becomes the whole right side of the assignment to gl_FragColor, so narrower
  // results are padded to a vec4 inside the expression.
  struct Case {
    const char* expression;  // a vec4
    float want[4];
    // The tolerance is scaled by the expected value once that exceeds 1: it is absolute for small
    // results and relative for large ones. With 1e-5, degrees(0.3) = 17.1887 may be off by about
    // 1.7e-4.
    float tolerance;  // 0: exact
  };
  // This value is also pasted into every shader as the constant e. std::to_string keeps six
  // decimals, so the shader sees 2.718282, close enough for log(e) to stay within the tolerance of
  // 1.
  const float e = 2.71828183f;
  // Negative inputs tell the rounding rules apart. mod uses floor, so mod(-1.7, 2.0) = -1.7 + 2 =
  // 0.3 and mod(2.25, -1.0) = 2.25 - 3 = -0.75. smoothstep(0, 2, 0.3) has t = 0.15 and gives
  // 0.0225 * 2.7 = 0.06075. faceforward keeps its vector when the dot product is negative, here
  // -1.7, and flips it otherwise. refract with ratio 2 has 1 - 4 * (1 - 0.64) = -0.44 under the
  // root, which is total reflection and gives a zero vector.
  const Case cases[] = {
      {"sqrt(abs(v))", {std::sqrt(0.3f), std::sqrt(1.7f), 1.5f, 0.0f}, 1e-6f},
      {"inversesqrt(vec4(4.0, 0.25, v.z, 16.0))", {0.5f, 2.0f, 1.0f / 1.5f, 0.25f}, 1e-6f},
      {"abs(v)", {0.3f, 1.7f, 2.25f, 0.0f}, 0},
      {"sign(v)", {1, -1, 1, 0}, 0},
      {"floor(v)", {0, -2, 2, 0}, 0},
      {"ceil(v)", {1, -1, 3, 0}, 0},
      {"fract(v)", {0.3f, 0.3f, 0.25f, 0.0f}, 1e-6f},
      {"mod(v, 2.0)", {0.3f, 0.3f, 0.25f, 0.0f}, 1e-6f},
      {"mod(v, vec4(0.25, 1.0, -1.0, 3.0))", {0.05f, 0.3f, -0.75f, 0.0f}, 1e-6f},
      {"min(v, 0.5)", {0.3f, -1.7f, 0.5f, 0.0f}, 0},
      {"max(v, vec4(0.5, -2.0, 3.0, -1.0))", {0.5f, -1.7f, 3.0f, 0.0f}, 0},
      {"clamp(v, -1.0, 1.0)", {0.3f, -1.0f, 1.0f, 0.0f}, 0},
      {"clamp(v, vec4(0.4, -2.0, 0.0, 0.5), vec4(1.0, -1.8, 2.0, 1.0))", {0.4f, -1.8f, 2.0f, 0.5f}, 0},
      {"mix(vec4(1.0, 2.0, 3.0, 4.0), vec4(3.0, -2.0, 3.0, 0.0), 0.25)", {1.5f, 1.0f, 3.0f, 3.0f}, 0},
      {"mix(vec4(0.0), vec4(8.0), vec4(0.0, 1.0, 0.5, 0.125))", {0, 8, 4, 1}, 0},
      {"step(0.3, v)", {1, 0, 1, 0}, 0},
      {"step(vec4(0.31, -2.0, 2.25, 1.0), v)", {0, 1, 1, 0}, 0},
      {"smoothstep(0.0, 2.0, v)", {0.0607500f, 0.0f, 1.0f, 0.0f}, 1e-6f},
      {"smoothstep(vec4(-2.0), vec4(2.0), v)", {0.61165625f, 0.01603125f, 1.0f, 0.5f}, 1e-5f},
      {"pow(vec4(2.0, 9.0, v.z, 0.0), vec4(3.0, 0.5, 2.0, 2.0))", {8.0f, 3.0f, 5.0625f, 0.0f}, 1e-5f},
      {"exp2(v)", {std::exp2(0.3f), std::exp2(-1.7f), std::exp2(2.25f), 1.0f}, 1e-5f},
      {"log2(vec4(8.0, 0.25, v.z, 1.0))", {3.0f, -2.0f, std::log2(2.25f), 0.0f}, 1e-5f},
      {"exp(v)", {std::exp(0.3f), std::exp(-1.7f), std::exp(2.25f), 1.0f}, 1e-5f},
      {"log(vec4(e, 1.0, v.z, e * e))", {1.0f, 0.0f, std::log(2.25f), 2.0f}, 1e-5f},
      {"vec4(length(v.xyz), length(v.x), distance(v.xy, vec2(3.3, 2.3)), dot(v.x, v.z))",
       {std::sqrt(0.09f + 2.89f + 5.0625f), 0.3f, 5.0f, 0.675f}, 1e-5f},
      {"vec4(normalize(vec3(3.0, 0.0, -4.0)), normalize(v.y))", {0.6f, 0.0f, -0.8f, -1.0f}, 1e-6f},
      {"vec4(cross(vec3(1.0, 2.0, 3.0), v.xyz), 1.0)",
       {2 * 2.25f - 3 * -1.7f, 3 * 0.3f - 1 * 2.25f, 1 * -1.7f - 2 * 0.3f, 1.0f}, 1e-5f},
      {"vec4(reflect(vec3(1.0, -1.0, 0.5), vec3(0.0, 1.0, 0.0)), 0.0)", {1.0f, 1.0f, 0.5f, 0.0f}, 0},
      {"vec4(faceforward(vec2(1.0, 2.0), v.xy, vec2(0.0, 1.0)), faceforward(vec2(1.0, 2.0), -v.xy, vec2(0.0, 1.0)))",
       {1.0f, 2.0f, -1.0f, -2.0f}, 0},
      {"vec4(refract(vec2(0.6, -0.8), vec2(0.0, 1.0), 1.0), refract(vec2(0.6, -0.8), vec2(0.0, 1.0), 2.0))",
       {0.6f, -0.8f, 0.0f, 0.0f}, 1e-6f},
      {"vec4(radians(180.0), degrees(v.x), 0.0, 0.0)", {3.14159265f, 17.1887339f, 0, 0}, 1e-5f},
      {"vec4(float(any(greaterThan(v, vec4(2.0)))), float(all(greaterThan(v, vec4(-2.0)))),"
       " float(any(lessThan(v, vec4(-5.0)))), float(all(lessThan(v, vec4(2.0)))))",
       {1, 1, 0, 0}, 0},
      {"vec4(float(any(lessThan(v.xy, vec2(0.0)))), float(all(lessThan(v.xyz, vec3(3.0)))),"
       " float(all(equal(v.zw, vec2(2.25, 0.0)))), float(any(notEqual(v.xy, v.xy))))",
       {1, 1, 1, 0}, 0},
  };
  const float in[4] = {0.3f, -1.7f, 2.25f, 0.0f};
  // These shaders declare no uniforms, so the constant register is left at zero.
  const uint32_t k[4] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string fragment = std::string("#version 120\nvarying vec4 v;\nconst float e = ") + std::to_string(e) +
                                 ";\nvoid main() { gl_FragColor = " + c.expression + "; }";
    const uint32_t p = link(nullptr, fragment.c_str());
    const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinFragmentExecutable(p));
    // The info log is printed with the failure, because an expression the translator refuses shows
    // up as an empty program.
    ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
    float out[4];
    std::string error;
    run(code, in, k, out, &error);
    // The run has to have succeeded before the values mean anything, so a failure stops the test
    // here.
    ASSERT_EQ(error, "");
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.want[i], c.tolerance * std::max(1.0f, std::fabs(c.want[i]))) << i;
  }
}

// The scenes' programs translate: lighting by normalize, sqrt, reflect and
// pow; the functions chosen by an integer uniform; gl_FragCoord.
TEST_F(GlslBuiltins, TheScenesProgramsHaveHardwareCode) {
  // One vertex stage serves the three fragments. It writes both varyings although the first
  // fragment reads just v_pos, the second just v_t and the third neither, so linking must also
  // accept varyings that the fragment does not read.
  const char* vertex =
      "#version 110\nvarying vec2 v_pos;\nvarying float v_t;\n"
      "void main() { v_pos = gl_Vertex.xy; v_t = gl_Vertex.x / 64.0;\n"
      " gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
  // In the first program min(dot(q, q), 1.0) keeps the argument of sqrt from going negative
  // outside the circle: a squared distance of 1.5 becomes 1 and the root 0. The second picks its
  // branch by an integer uniform, so the choice cannot be made at compile time.
  const char* fragments[] = {
      "#version 110\nuniform vec3 u_light;\nuniform vec3 u_diffuse;\nuniform vec3 u_specular;\n"
      "uniform float u_shininess;\nuniform vec2 u_centre;\nuniform float u_radius;\nvarying vec2 v_pos;\n"
      "void main() {\n  vec2 q = (v_pos - u_centre) / u_radius;\n  float d2 = min(dot(q, q), 1.0);\n"
      "  vec3 n = normalize(vec3(q, sqrt(1.0 - d2)));\n  float diffuse = max(dot(n, u_light), 0.0);\n"
      "  vec3 r = reflect(-u_light, n);\n  float specular = pow(max(r.z, 0.0), u_shininess);\n"
      "  gl_FragColor = vec4(u_diffuse * diffuse + u_specular * specular, 1.0);\n}\n",
      "#version 110\nuniform int u_func;\nvarying float v_t;\nvoid main() {\n  float t = v_t;\n  vec3 c;\n"
      "  if (u_func == 0) c = mix(vec3(0.9, 0.1, 0.2), vec3(0.1, 0.8, 0.7), t);\n"
      "  else if (u_func == 1) c = vec3(clamp(t * 3.0 - 1.0, 0.0, 1.0), clamp(t, 0.25, 0.75), 0.5);\n"
      "  else c = vec3(mod(t * 64.0, 10.0) / 10.0, fract(t * 3.0), step(0.5, t));\n"
      "  gl_FragColor = vec4(c, 1.0);\n}\n",
      "#version 110\nvoid main() {\n  vec2 cell = floor(gl_FragCoord.xy / 8.0);\n"
      "  float checker = mod(cell.x + cell.y, 2.0);\n"
      "  gl_FragColor = vec4(fract(gl_FragCoord.x / 8.0), fract(gl_FragCoord.y / 16.0), checker, gl_FragCoord.z);\n"
      "}\n",
  };
  for (const char* fragment : fragments) {
    SCOPED_TRACE(fragment);
    const uint32_t p = link(vertex, fragment);
    // This test does not run the programs. It asks that hardware code exists and that the info log
    // is empty, so a mere warning fails it too.
    EXPECT_NE(OGL_Compiler_GetBinFragmentExecutable(p), nullptr) << OGL_Compiler_GetInfoLog(p);
    EXPECT_STREQ(OGL_Compiler_GetInfoLog(p), "");
  }
}

// The first instruction of a function of the varying v (v0), word for
// word, into r1; |x| is the absolute modifier (2) of the extended operand
// token.
TEST_F(GlslBuiltins, FunctionsAreTheirOpcodes) {
  // The first word of an instruction holds its length in words in the top byte and the opcode in
  // the low bits: 0x0500004B is five words of opcode 0x4B. Then come the destination token with
  // its register number, 1, and the source token with its register number, 0.
  struct Case {
    const char* expression;
    std::vector<uint32_t> instruction;
  };
  // Bits 4 to 11 of a source token are the swizzle, two bits per component: 0xE4 in 0x00101E46 is
  // xyzw, and 0xE1 in the yxzw row swaps the first two. Shorter vectors repeat their last
  // component, so v.xyz is 0xA4 and v.xy is 0x54. The dot product opcodes are 0x11, 0x10 and 0x0F
  // for four, three and two components. abs(-v) gives the same words as abs(v), because the sign
  // inside has no effect.
  const Case cases[] = {
      {"sqrt(v)", {0x0500004B, 0x001000F2, 1, 0x00101E46, 0}},
      {"inversesqrt(v)", {0x05000044, 0x001000F2, 1, 0x00101E46, 0}},
      {"exp2(v)", {0x05000019, 0x001000F2, 1, 0x00101E46, 0}},
      {"log2(v)", {0x0500002F, 0x001000F2, 1, 0x00101E46, 0}},
      {"fract(v)", {0x0500001A, 0x001000F2, 1, 0x00101E46, 0}},
      {"floor(v)", {0x05000041, 0x001000F2, 1, 0x00101E46, 0}},
      {"ceil(v)", {0x05000042, 0x001000F2, 1, 0x00101E46, 0}},
      {"abs(v)", {0x06000036, 0x001000F2, 1, 0x80101E46, 0x81, 0}},
      {"abs(-v)", {0x06000036, 0x001000F2, 1, 0x80101E46, 0x81, 0}},
      {"-abs(v.yxzw)", {0x06000036, 0x001000F2, 1, 0x80101E16, 0x81, 0}},  // negated where it is read
      // The dot products by the vectors' sizes (length's first step).
      {"vec4(dot(v, v))", {0x07000011, 0x001000F2, 1, 0x00101E46, 0, 0x00101E46, 0}},
      {"vec4(length(v.xyz))", {0x07000010, 0x001000F2, 1, 0x00101A46, 0, 0x00101A46, 0}},
      {"vec4(length(v.xy))", {0x0700000F, 0x001000F2, 1, 0x00101546, 0, 0x00101546, 0}},
      // e^x: 2 to the power x log2(e).
      {"exp(v)", {0x0A000038, 0x001000F2, 1, 0x00101E46, 0, 0x00004002, 0x3FB8AA3B, 0x3FB8AA3B, 0x3FB8AA3B,
                  0x3FB8AA3B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string fragment = std::string("varying vec4 v;\nvoid main() { gl_FragColor = ") + c.expression + "; }";
    const uint32_t p = link(nullptr, fragment.c_str());
    const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinFragmentExecutable(p));
    ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
    // After the version, length, dcl_input_ps, dcl_output and dcl_temps.
    ASSERT_GE(code.size(), 10 + c.instruction.size());
    // The ten words skipped are version and length (2), dcl_input_ps (3), dcl_output (3) and
    // dcl_temps (2). A change that adds or drops a declaration moves the first instruction and
    // breaks the rows here. What follows that instruction is not compared.
    EXPECT_EQ(std::vector<uint32_t>(code.begin() + 10, code.begin() + 10 + static_cast<long>(c.instruction.size())),
              c.instruction);
  }
}

// gl_FragCoord is the pixel position system value (name 1), interpolated
// without perspective (mode 4): dcl_input_ps_siv v0.xyzw, position.
TEST_F(GlslBuiltins, FragCoordIsDeclaredAsThePositionSystemValue) {
  const uint32_t p = link(nullptr, "void main() { gl_FragColor = gl_FragCoord * 0.5; }");
  const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinFragmentExecutable(p));
  ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
  // The first word gives a length of 4, opcode 0x64 and, from bit 11 up, the interpolation mode:
  // 0x2000 >> 11 = 4. The last two words are the register number and the system value's name.
  const std::vector<uint32_t> declaration = {0x04002064, 0x001010F2, 0, 1};
  ASSERT_GE(code.size(), 6u);
  // The declaration is expected at word 2, directly after version and length, since the position
  // is the sole input of this shader.
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 2, code.begin() + 6), declaration);
  // A varying beside it keeps its plain linear declaration.
  const uint32_t q = link(nullptr, "varying vec4 v;\nvoid main() { gl_FragColor = gl_FragCoord + v; }");
  const std::vector<uint32_t> both = tokens(OGL_Compiler_GetBinFragmentExecutable(q));
  // Mode 2, linear, sits in this word: 0x1000 >> 11 = 2. The register number is left out of both
  // patterns, so the test does not depend on which of the two inputs gets v0.
  const std::vector<uint32_t> plain = {0x03001062, 0x001010F2};
  EXPECT_NE(std::search(both.begin(), both.end(), plain.begin(), plain.end()), both.end());
  const std::vector<uint32_t> siv = {0x04002064, 0x001010F2};
  EXPECT_NE(std::search(both.begin(), both.end(), siv.begin(), siv.end()), both.end());
}

// Every sample reads the depth (red) 0.5 and names the form it asks for.
// Every texel is the depth 0.5 read as luminance; the comparisons compare
// their reference with it as GL_LEQUAL does and give (p, p, p, 1).
bool halfDepth(void* context, const zttest::Model4Sample& s, float out[4]) {
  // The context is the caller's vector. Each sample is recorded before it is answered, so a test
  // can inspect the operands after the run.
  static_cast<std::vector<zttest::Model4Sample>*>(context)->push_back(s);
  const float texel[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  std::memcpy(out, texel, 16);
  // A comparison replaces the first three components with 1 or 0 and leaves the fourth at 1. A
  // reference equal to the depth passes: 0.5 gives 1, 0.6 gives 0.
  if (s.opcode == 70 || s.opcode == 71) out[0] = out[1] = out[2] = s.reference <= 0.5f ? 1.0f : 0.0f;
  return true;
}

// Coordinates are recorded as raw words because a fetch carries integers where a sample carries
// floats. The expected floats are turned into their bits, which makes the comparison exact.
uint32_t wordOf(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// The texture forms' instructions as the interpreter's sampler sees them:
// the opcode (SAMPLE 69, SAMPLE_L 72, SAMPLE_D 73, SAMPLE_B 74, LD 45, the
// comparisons SAMPLE_C 70 and SAMPLE_C_LZ 71), the coordinate after the
// projection (a fetch's integer address, the level in w), the bias, level
// or reference, the first gradient's x and the texel offsets; a shadow
// read gives 1 where its reference (z of a 2D read, divided by q when
// projected; w of a cube's) is at most the depth 0.5: the sampler's
// comparison, whose function the texture holds.
TEST_F(GlslBuiltins, TextureFormsSampleWithTheirOperandsAndShadowsCompareTheirReference) {
  struct Case {
    const char* call;  // a vec4
    uint32_t opcode;
    uint32_t coord[4];  // ~0u: not compared
    // What lod means depends on the opcode: the level for 72, the bias for 74 and the reference
    // for 70 and 71. For the other opcodes it is not compared. dx is compared for opcode 73 alone,
    // so its value in the other rows has no effect.
    float lod, dx;
    int32_t offset[2];
    float want[4];
  };
  const uint32_t any = ~0u;
  // Projection happens before sampling: (1.0, 0.5, 2.0) is read at (0.5, 0.25), and the shadow
  // read of (0.4, 0.6, 0.8, 2.0) at (0.2, 0.3) with reference 0.4, which passes, while 1.2 / 2 =
  // 0.6 fails. A shadow read at an explicit level of 0 becomes opcode 71. In the last row the
  // cube's references 0.25 and 0.75 give 1 and 0, then 0.5 passes by equality and 0.7 fails.
  const Case cases[] = {
      {"texture(s, vec2(0.25, 0.75), 1.5)", 74, {wordOf(0.25f), wordOf(0.75f), any, any}, 1.5f, 1.5f, {0, 0},
       {0.5f, 0.5f, 0.5f, 1.0f}},
      {"textureLod(s, vec2(0.5), 2.0)", 72, {wordOf(0.5f), wordOf(0.5f), any, any}, 2.0f, 2.0f, {0, 0},
       {0.5f, 0.5f, 0.5f, 1.0f}},
      {"textureGrad(s, vec2(0.5), vec2(0.125, 0.0), vec2(0.0, 0.25))", 73, {wordOf(0.5f), wordOf(0.5f), any, any}, 0,
       0.125f, {0, 0}, {0.5f, 0.5f, 0.5f, 1.0f}},
      {"textureProjOffset(s, vec3(1.0, 0.5, 2.0), ivec2(-3, 5))", 69, {wordOf(0.5f), wordOf(0.25f), any, any}, 0, 0,
       {-3, 5}, {0.5f, 0.5f, 0.5f, 1.0f}},
      {"textureLodOffset(s, vec2(0.5), 1.0, ivec2(-8, 7))", 72, {wordOf(0.5f), wordOf(0.5f), any, any}, 1.0f, 1.0f,
       {-8, 7}, {0.5f, 0.5f, 0.5f, 1.0f}},
      {"texelFetch(s, ivec2(3, 1), 2)", 45, {3, 1, any, 2}, 0, 0, {0, 0}, {0.5f, 0.5f, 0.5f, 1.0f}},
      {"texelFetchOffset(s, ivec2(2, 0), 1, ivec2(1, 2))", 45, {2, 0, any, 1}, 0, 0, {1, 2}, {0.5f, 0.5f, 0.5f, 1.0f}},
      {"vec4(shadow2D(d, vec3(0.2, 0.3, 0.4)).r, shadow2D(d, vec3(0.2, 0.3, 0.6)).r,\n"
       " shadow2DProj(d, vec4(0.4, 0.6, 0.8, 2.0)).r, shadow2DProj(d, vec4(0.4, 0.6, 1.2, 2.0)).r)",
       70, {wordOf(0.2f), wordOf(0.3f), wordOf(0.4f), any}, 0.4f, 0, {0, 0}, {1.0f, 0.0f, 1.0f, 0.0f}},
      {"textureLod(d, vec3(0.5, 0.5, 0.75), 0.0) + vec4(0.0, 0.0, 0.0, texture(d, vec3(0.5, 0.5, 0.25)))", 71,
       {wordOf(0.5f), wordOf(0.5f), wordOf(0.75f), any}, 0.75f, 0, {0, 0}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"vec4(texture(c, vec4(1.0, 0.2, 0.9, 0.25)), texture(c, vec4(1.0, 0.2, 0.1, 0.75)),\n"
       " textureLod(d, vec3(0.5, 0.5, 0.5), 0.0), textureOffset(d, vec3(0.5, 0.5, 0.7), ivec2(1, 0)))",
       70, {wordOf(1.0f), wordOf(0.2f), wordOf(0.9f), wordOf(0.25f)}, 0.25f, 0, {0, 0}, {1.0f, 0.0f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string fragment = std::string("#version 130\nuniform sampler2D s;\nuniform sampler2DShadow d;\n"
                                             "uniform samplerCubeShadow c;\nvoid main() { gl_FragColor = ") +
                                 c.call + "; }";
    const uint32_t p = link(nullptr, fragment.c_str());
    const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinFragmentExecutable(p));
    ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
    std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
    std::vector<zttest::Model4Sample> seen;
    // The sampler keeps a pointer to seen, so the vector has to outlive the run.
    m->sampler4 = {&seen, halfDepth};
    ASSERT_TRUE(zttest::model4Run(code.data(), static_cast<uint32_t>(code.size()), m.get())) << m->error;
    ASSERT_FALSE(seen.empty());
    // Rows with several reads describe the first one executed; the later reads are checked through
    // the colour they produce. The order in which the translator emits the calls therefore matters
    // for these rows.
    const zttest::Model4Sample& first = seen[0];
    EXPECT_EQ(first.opcode, c.opcode);
    for (int k = 0; k < 4; ++k)
      if (c.coord[k] != any) EXPECT_EQ(first.coord[k], c.coord[k]) << "coordinate " << k;
    // The float comparisons here and below are exact on purpose: the expected operands are
    // constants or quotients that should reach the sampler without rounding differences.
    if (c.opcode == 72 || c.opcode == 74) EXPECT_EQ(first.lod, c.lod);
    if (c.opcode == 70 || c.opcode == 71) EXPECT_EQ(first.reference, c.lod);
    if (c.opcode == 73) EXPECT_EQ(first.dx[0], c.dx);
    // The offsets are compared in all rows, so a call without an offset has to show zeros.
    EXPECT_EQ(first.offset[0], c.offset[0]);
    EXPECT_EQ(first.offset[1], c.offset[1]);
    float out[4];
    std::memcpy(out, m->output[0], 16);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.want[k]) << "component " << k;
  }
}

// The language's families in fragment stages, run by the interpreter with
// k = (1, 0.25, 0.5, 2) in cb0[0] and the int j = 2 in cb0[1]: each gives
// the literal values it computes.
TEST_F(GlslBuiltins, LanguageFamiliesComputeTheirValues) {
  // The inputs reach the shaders as uniforms, which forces the translator to emit code for most
  // operations instead of folding them into constants.
  struct Case {
    const char* name;
    const char* fragment;
    float want[4];
  };
  // Some rows traced with j = 2 and k.w = 2. The for loop runs with n = 4, adds 0.2 at i = 0 and
  // 2, skips 1 and leaves at 3: 0.4. The switch sets 0.2 in case 2 and falls through to case 3 for
  // 0.4. 3u - 4u wraps to 4294967295, which adds 1.0 to 16 / 80. The sum -1 + 16777217 - 16777216
  // must be 0; floats cannot hold 16777217 and would give -1. inverse(a)[1][0] is -0.5 / 1.875 =
  // -4 / 15, and a transposed result would give half of that.
  const Case cases[] = {
      {"integers, booleans and conversions",
       "#version 120\nuniform vec4 k;\nvoid main() { ivec2 a = ivec2(k.wx) * 3;\n int q = a.x / a.y;\n"
       " bool b = q == 2 && a != ivec2(0);\n bvec2 c = bvec2(k.x > 0.5, k.y > 0.5);\n"
       " gl_FragColor = vec4(b ? 0.2 : 0.8, float(q) * 0.2, float(c.x) * 0.6 + float(c.y), float(int(k.w * 1.9)) * 0.5); }",
       {0.2f, 0.4f, 0.6f, 1.5f}},
      {"unary operators and increments",
       "#version 120\nuniform vec4 k;\nvoid main() { int i = int(k.w);\n int j = i++;\n ++i;\n float f = -k.y;\n f--;\n"
       " vec2 v = -k.xy;\n gl_FragColor = vec4(float(i) * 0.2 - 0.6, float(j) * 0.1, -f - 0.65, -v.x); }",
       {0.2f, 0.2f, 0.6f, 1.0f}},
      {"loops bound when running, break, continue and returns",
       "#version 120\nuniform vec4 k;\nfloat f(float x) { if (x > 0.5) return 0.8;\n"
       " for (int i = 0; i < 4; ++i) { if (float(i) >= x * 4.0) return float(i) * 0.2; }\n return 0.0; }\n"
       "void main() { float s = 0.0;\n int n = int(k.w) + 2;\n"
       " for (int i = 0; i < n; ++i) { if (i == 1) continue; if (i == 3) break; s += 0.2; }\n"
       " float w = 0.0;\n while (w < k.z) w += 0.2;\n gl_FragColor = vec4(s, w, f(k.x), f(k.y)); }",
       {0.4f, 0.6f, 0.8f, 0.2f}},
      {"local arrays at any index",
       "#version 120\nuniform vec4 k;\nuniform int j;\nvoid main() { float a[4];\n"
       " for (int i = 0; i < 4; ++i) a[i] = float(i) * 0.2;\n int at = int(k.w);\n a[at + 1] = 1.0;\n"
       " vec2 b[2] = vec2[2](vec2(0.8, 0.2), k.zy);\n gl_FragColor = vec4(a[at], a[j + 1], b[at - 2].x, b[1].y * 0.8); }",
       {0.4f, 1.0f, 0.8f, 0.2f}},
      {"matrices built and multiplied",
       "#version 120\nuniform vec4 k;\nvoid main() { mat2 m = mat2(k.x, 0.0, 0.0, k.z);\n mat2 n = mat2(2.0) * m;\n"
       " mat3 t = mat3(m);\n vec2 v = n * vec2(0.1, 0.4);\n vec2 u = vec2(0.4, 0.8) * m;\n mat2x3 r = mat2x3(1.0);\n"
       " gl_FragColor = vec4(v.x, v.y, u.x + t[1][1] * 0.4, transpose(n)[1][1] * 0.6 + r[1][2]); }",
       {0.2f, 0.4f, 0.6f, 0.6f}},
      {"structs nested, copied and compared",
       "#version 120\nstruct Inner { vec2 p; float w; };\nstruct Outer { Inner in1; float s[2]; };\nuniform vec4 k;\n"
       "void main() { Outer o;\n o.in1 = Inner(k.zy, 0.8);\n o.s[0] = 0.2;\n o.s[1] = 0.4;\n Outer c = o;\n"
       " c.in1.p.x = 0.6;\n bool same = c == o;\n bool copied = c.s[1] == o.s[1] && c.in1.w == o.in1.w;\n"
       " gl_FragColor = vec4(c.in1.p.x, same ? 1.0 : o.s[1], copied ? c.in1.w : 0.0, o.s[0]); }",
       {0.6f, 0.4f, 0.8f, 0.2f}},
      {"in, out and inout parameters",
       "#version 120\nuniform vec4 k;\nvoid split(in vec2 v, out float a, inout float b) { a = v.x * 0.2; b += v.y; }\n"
       "float twice(float x) { return x * 2.0; }\n"
       "void main() { float a = 0.0, b = 0.1;\n split(k.xz, a, b);\n float c = twice(twice(k.y)) * 0.2;\n"
       " gl_FragColor = vec4(a, b, c, k.x); }",
       {0.2f, 0.6f, 0.2f, 1.0f}},
      {"globals with initializers",
       "#version 120\nuniform vec4 k;\nfloat g = 0.2;\nconst float h[2] = float[2](0.4, 0.8);\n"
       "void main() { g *= k.w;\n gl_FragColor = vec4(g, h[0], h[1], k.x); }",
       {0.4f, 0.4f, 0.8f, 1.0f}},
      {"trigonometric and rounding built-ins",
       "#version 130\nuniform vec4 k;\nvoid main() { float z = k.x - 1.0;\n"
       " gl_FragColor = vec4(sin(z) + cos(z) * 0.2, atan(k.x, k.x) / 3.14159265 * 1.6,\n"
       " tan(z) + sinh(z) + cosh(z) * 0.6, asin(k.x) / 1.5707963 * 0.8 + trunc(-k.x * 1.5) + round(k.x * 1.2)); }",
       {0.2f, 0.4f, 0.6f, 0.8f}},
      {"bit operators, switch and uint",
       "#version 130\nuniform vec4 k;\nuniform int j;\nvoid main() { uint u = uint(j) << 3u;\n int m = (j | 5) ^ 1;\n"
       " int b = ~j & 7;\n float r = 0.0;\n"
       " switch (j) { case 1: r = 0.8; break; case 2: r = 0.2; case 3: r += 0.2; break; default: r = 1.0; }\n"
       " uint w = 3u - uint(j) * 2u;\n"
       " gl_FragColor = vec4(float(u) / 80.0 + float(w) / 4294967296.0, float(m) / 30.0, float(b) * 0.12, r * k.x); }",
       {1.2f, 0.2f, 0.6f, 0.4f}},
      {"uint words beyond 2^24 through negation, not and the bit operators",
       "#version 130\nuniform vec4 k;\nuniform int j;\nvoid main() { uint a = ~uint(j) & 15u;\n uint b = -uint(j) & 255u;\n"
       " uint c = (0xFFFFFFF0u | uint(j)) ^ 0xFFFFFF00u;\n gl_FragColor = vec4(float(a), float(b), float(c), k.x); }",
       {13.0f, 254.0f, 242.0f, 1.0f}},
      {"int and uint arithmetic wrapping at 32 bits",
       "#version 130\nuniform vec4 k;\nuniform int j;\nvoid main() { uint h = uint(j) * 0x80000001u;\n"
       " int m = int(0x7FFFFFFFu) + j;\n uint big = 0xFFFFFFFFu - uint(j);\n"
       " gl_FragColor = vec4(float(h) * 0.1, m < 0 ? 0.4 : 0.0, big > 0xFFFFFFF0u ? float(big & 0xFu) / 25.0 : 0.0,\n"
       " float(-j / 2 + 16777217 - 16777216) * -k.w); }",
       {0.2f, 0.4f, 0.52f, 0.0f}},
      {"increments and decrements of a known int, their values before and after",
       "#version 130\nuniform vec4 k;\nvoid main() { int n = 3;\n int a = --n;\n int b = n--;\n int c = ++n;\n"
       " gl_FragColor = vec4(float(a) * 0.1, float(b) * 0.2, float(c) * 0.3, float(n) * 0.4) * k.x; }",
       {0.2f, 0.4f, 0.6f, 0.8f}},
      {"a while loop stepping its counter twice a turn",
       "#version 120\nuniform vec4 k;\nvoid main() { int i = 0;\n float s = 0.0;\n"
       " while (i < 4) { s += 0.1; i += 1; i += 1; }\n gl_FragColor = vec4(s, 0.4, 0.6, k.x); }",
       {0.2f, 0.4f, 0.6f, 1.0f}},
      {"statements after a return do not run",
       "#version 120\nuniform vec4 k;\nfloat f(float x) { return x * 0.2; return x; }\n"
       "void main() { gl_FragColor = vec4(f(k.x), 0.4, 0.6, 0.8);\n return;\n gl_FragColor = k; }",
       {0.2f, 0.4f, 0.6f, 0.8f}},
      {"int and uint constants past 2^24 set and stepped",
       "#version 130\nuniform vec4 k;\nvoid main() { uint h = 0xFFFFFFF1u;\n int m = 16777217;\n m += 2;\n"
       " gl_FragColor = vec4(float(h & 0xFu) * 0.1, float(m - 16777200) * 0.01, float(h >> 28) / 25.0, k.x); }",
       {0.1f, 0.19f, 0.6f, 1.0f}},
      {"inverse of 1.40",
       "#version 140\nuniform vec4 k;\nvoid main() { mat2 a = mat2(k.w, k.y, k.z, k.x);\n"
       " mat3 c = mat3(k.w, k.y, k.z, k.x, k.w, k.y, k.z, 0.0, k.x);\n"
       " mat4 d = mat4(k.w, k.y, 0.0, 0.0, k.z, k.x, k.y, 0.0, 0.0, k.z, k.w, k.y, k.y, 0.0, k.z, k.x);\n"
       " gl_FragColor = vec4(inverse(a)[1][0], inverse(c)[0][2], inverse(d)[2][1], inverse(d)[3][0]); }",
       {-4.0f / 15.0f, -2.0f / 7.0f, -52.0f / 167.0f, -152.0f / 835.0f}},
  };
  // No shader in this table reads a varying, so the input register is zero.
  const float in[4] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t p = link(nullptr, c.fragment);
    const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinFragmentExecutable(p));
    ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
    std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
    std::memcpy(m->input[0], in, 16);
    const float k[4] = {1.0f, 0.25f, 0.5f, 2.0f};
    // k is the first uniform declared in each shader, which puts it in the first constant
    // register; j, where present, follows in the second. Declaring them the other way round would
    // swap the registers.
    std::memcpy(m->constant[0][0], k, 16);
    // The word is the integer 2, not the bits of 2.0f, because the shader's int uniform is read as
    // a raw integer.
    m->constant[0][1][0] = 2;  // j
    ASSERT_TRUE(zttest::model4Run(code.data(), static_cast<uint32_t>(code.size()), m.get())) << m->error;
    float out[4];
    std::memcpy(out, m->output[0], 16);
    // The tolerance is absolute. Near 254 adjacent floats are about 1.5e-5 apart, more than the
    // tolerance, so the whole numbers in the uint rows have to come out exactly.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.want[i], 1e-5f) << "component " << i;
  }
}

// ftransform() is gl_Vertex through the modelview-projection matrix in the
// vertex stage; a projective read divides the coordinates by their last
// component before sampling (texture2DProj of a vec4 by w, of a vec3 by z).
TEST_F(GlslBuiltins, FtransformAndProjectiveCoordinates) {
  const uint32_t p = link("void main() { gl_Position = ftransform(); }", nullptr);
  const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinVertexExecutable(p));
  ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
  std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
  const float vertex[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  std::memcpy(m->input[0], vertex, 16);
  // Columns of the matrix: 2 x the identity plus a translation of (0.5, -1, 0).
  const float columns[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0.5f, -1, 0, 1};
  // The 64 bytes fill four constant registers with one column each. The vertex (1, 2, 3, 1) gives
  // x = 2 * 1 + 0.5 = 2.5, y = 2 * 2 - 1 = 3, z = 6 and w = 1. If the registers were taken as
  // rows, x would be 2 and w -0.5, so the translation also checks the layout.
  std::memcpy(m->constant[0][0], columns, 64);
  ASSERT_TRUE(zttest::model4Run(code.data(), static_cast<uint32_t>(code.size()), m.get())) << m->error;
  float out[4];
  std::memcpy(out, m->output[0], 16);
  EXPECT_EQ(out[0], 2.5f);
  EXPECT_EQ(out[1], 3.0f);
  EXPECT_EQ(out[2], 6.0f);
  EXPECT_EQ(out[3], 1.0f);
  // The lane is the component that divides: 3 for w and 2 for z.
  for (const auto& [call, lane] : {std::pair{"texture2DProj(s, vec4(v.xy, 0.0, v.w))", 3u},
                                   std::pair{"texture2DProj(s, v.xyz)", 2u}}) {
    SCOPED_TRACE(call);
    const std::string fragment = std::string("uniform sampler2D s;\nvarying vec4 v;\nvoid main() { gl_FragColor = ") +
                                 call + "; }";
    const uint32_t q = link(nullptr, fragment.c_str());
    const std::vector<uint32_t> words = tokens(OGL_Compiler_GetBinFragmentExecutable(q));
    ASSERT_FALSE(words.empty()) << OGL_Compiler_GetInfoLog(q);
    // div rN, c, c.<lane><lane><lane><lane>, then sample rM, rN, t0, s0.
    bool divided = false, sampled = false;
    // This holds the register number that receives the quotient. The start value matches no
    // register, so a sample cannot match before a division was found.
    uint32_t quotient = ~0u;
    // The walk starts behind the version and length words and steps by the length in each
    // instruction's top byte. A length of zero ends it, since the position would otherwise stop
    // advancing.
    for (size_t at = 2; at < words.size() && (words[at] >> 24); at += words[at] >> 24) {
      const uint32_t op = words[at] & 0x7FF;
      // Opcode 0x0E is the division, and the word at offset 5 is the token of its divisor.
      // Multiplying the lane by 0x55 repeats it in the four two-bit fields of the swizzle: 3 gives
      // 0xFF, wwww, and 2 gives 0xAA, zzzz.
      if (op == 0x0E && (words[at + 5] >> 4 & 0xFF) == lane * 0x55u) {
        divided = true;
        quotient = words[at + 2];
      }
      // Finding both instructions is not enough: the sample has to come after the division and
      // take its coordinate from the register holding the quotient.
      if (op == 0x45 && divided && words[at + 4] == quotient) sampled = true;
    }
    EXPECT_TRUE(divided);
    EXPECT_TRUE(sampled);
  }
}

}  // namespace
