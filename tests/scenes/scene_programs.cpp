// The scenes drawn by programs (see scene_programs.h). Each program's
// values are chosen so that GL defines the result closely: no pixel centre
// lies on a step's edge, a discard's threshold or a jump of fract and mod,
// texels are sampled at least a twelfth of a texel clear of their edges, and
// the products of 8-bit colours with the uniforms never fall half-way
// between two 8-bit steps.
#include "scene_programs.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace zttest {
namespace {

constexpr SceneEnum kFragmentShader = 0x8B30, kVertexShader = 0x8B31, kCompileStatus = 0x8B81,
                    kLinkStatus = 0x8B82, kVertexProgramArb = 0x8620, kFragmentProgramArb = 0x8804,
                    kProgramFormatAsciiArb = 0x8875;

// The GL 2.0 and ARB program entry points the scenes call, from the table's
// ProcAddress.
struct ProgramGl {
  unsigned (*CreateShader)(SceneEnum);
  void (*ShaderSource)(unsigned, int, const char* const*, const int*);
  void (*CompileShader)(unsigned);
  void (*GetShaderiv)(unsigned, SceneEnum, int*);
  void (*GetShaderInfoLog)(unsigned, int, int*, char*);
  void (*DeleteShader)(unsigned);
  unsigned (*CreateProgram)();
  void (*AttachShader)(unsigned, unsigned);
  void (*LinkProgram)(unsigned);
  void (*GetProgramiv)(unsigned, SceneEnum, int*);
  void (*GetProgramInfoLog)(unsigned, int, int*, char*);
  void (*UseProgram)(unsigned);
  void (*DeleteProgram)(unsigned);
  int (*GetUniformLocation)(unsigned, const char*);
  void (*Uniform1i)(int, int);
  void (*Uniform1f)(int, float);
  void (*Uniform2f)(int, float, float);
  void (*Uniform3f)(int, float, float, float);
  void (*Uniform4f)(int, float, float, float, float);
  void (*Uniform1fv)(int, int, const float*);
  void (*Uniform3fv)(int, int, const float*);
  void (*UniformMatrix3fv)(int, int, unsigned char, const float*);
  void (*UniformMatrix4fv)(int, int, unsigned char, const float*);
  void (*GenProgramsARB)(int, unsigned*);
  void (*BindProgramARB)(SceneEnum, unsigned);
  void (*ProgramStringARB)(SceneEnum, SceneEnum, int, const void*);
  void (*ProgramEnvParameter4fARB)(SceneEnum, unsigned, float, float, float, float);
  void (*ProgramLocalParameter4fARB)(SceneEnum, unsigned, float, float, float, float);
  void (*DeleteProgramsARB)(int, const unsigned*);
};

template <typename F>
bool lookUp(const SceneGl& gl, const char* name, F*& f) {
  f = reinterpret_cast<F*>(gl.ProcAddress(name));
  if (!f) std::fprintf(stderr, "scene: the GL has no %s\n", name);
  return f != nullptr;
}

// The entry points; false (and a line on standard error naming the first
// missing one) when the GL lacks any.
bool programGl(const SceneGl& gl, ProgramGl& p) {
  return lookUp(gl, "glCreateShader", p.CreateShader) && lookUp(gl, "glShaderSource", p.ShaderSource) &&
         lookUp(gl, "glCompileShader", p.CompileShader) && lookUp(gl, "glGetShaderiv", p.GetShaderiv) &&
         lookUp(gl, "glGetShaderInfoLog", p.GetShaderInfoLog) && lookUp(gl, "glDeleteShader", p.DeleteShader) &&
         lookUp(gl, "glCreateProgram", p.CreateProgram) && lookUp(gl, "glAttachShader", p.AttachShader) &&
         lookUp(gl, "glLinkProgram", p.LinkProgram) && lookUp(gl, "glGetProgramiv", p.GetProgramiv) &&
         lookUp(gl, "glGetProgramInfoLog", p.GetProgramInfoLog) && lookUp(gl, "glUseProgram", p.UseProgram) &&
         lookUp(gl, "glDeleteProgram", p.DeleteProgram) &&
         lookUp(gl, "glGetUniformLocation", p.GetUniformLocation) && lookUp(gl, "glUniform1i", p.Uniform1i) &&
         lookUp(gl, "glUniform1f", p.Uniform1f) && lookUp(gl, "glUniform2f", p.Uniform2f) &&
         lookUp(gl, "glUniform3f", p.Uniform3f) && lookUp(gl, "glUniform4f", p.Uniform4f) &&
         lookUp(gl, "glUniform1fv", p.Uniform1fv) && lookUp(gl, "glUniform3fv", p.Uniform3fv) &&
         lookUp(gl, "glUniformMatrix3fv", p.UniformMatrix3fv) &&
         lookUp(gl, "glUniformMatrix4fv", p.UniformMatrix4fv);
}

bool arbProgramGl(const SceneGl& gl, ProgramGl& p) {
  return lookUp(gl, "glGenProgramsARB", p.GenProgramsARB) && lookUp(gl, "glBindProgramARB", p.BindProgramARB) &&
         lookUp(gl, "glProgramStringARB", p.ProgramStringARB) &&
         lookUp(gl, "glProgramEnvParameter4fARB", p.ProgramEnvParameter4fARB) &&
         lookUp(gl, "glProgramLocalParameter4fARB", p.ProgramLocalParameter4fARB) &&
         lookUp(gl, "glDeleteProgramsARB", p.DeleteProgramsARB);
}

unsigned compiled(const ProgramGl& p, SceneEnum type, const char* text) {
  const unsigned s = p.CreateShader(type);
  p.ShaderSource(s, 1, &text, nullptr);
  p.CompileShader(s);
  int ok = 0;
  p.GetShaderiv(s, kCompileStatus, &ok);
  if (!ok) {
    char log[1024] = {};
    p.GetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "scene: a shader does not compile: %s\n", log);
  }
  return s;
}

// The linked program of the two shaders, in use; 0 (and its log on
// standard error) when it does not compile or link: the scene then draws
// nothing and its frame differs.
unsigned linkedProgram(const ProgramGl& p, const char* vertex, const char* fragment) {
  const unsigned vs = compiled(p, kVertexShader, vertex), fs = compiled(p, kFragmentShader, fragment);
  const unsigned program = p.CreateProgram();
  p.AttachShader(program, vs);
  p.AttachShader(program, fs);
  p.LinkProgram(program);
  p.DeleteShader(vs);
  p.DeleteShader(fs);
  int ok = 0;
  p.GetProgramiv(program, kLinkStatus, &ok);
  if (!ok) {
    char log[1024] = {};
    p.GetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "scene: a program does not link: %s\n", log);
    p.DeleteProgram(program);
    return 0;
  }
  p.UseProgram(program);
  return program;
}

// Draws with the program of the two shaders in use: `draw` gets the entry
// points and the program. Nothing is drawn when the GL lacks the entry
// points or the program does not link.
template <typename Draw>
void withProgram(const SceneGl& gl, const char* vertex, const char* fragment, Draw draw) {
  ProgramGl p;
  if (!programGl(gl, p)) return;
  const unsigned program = linkedProgram(p, vertex, fragment);
  if (!program) return;
  draw(p, program);
  p.UseProgram(0);
  p.DeleteProgram(program);
}

void quad(const SceneGl& gl, float x0, float y0, float x1, float y1) {
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 0);
  gl.Vertex3f(x0, y0, 0);
  gl.TexCoord2f(1, 0);
  gl.Vertex3f(x1, y0, 0);
  gl.TexCoord2f(1, 1);
  gl.Vertex3f(x1, y1, 0);
  gl.TexCoord2f(0, 1);
  gl.Vertex3f(x0, y1, 0);
  gl.End();
}

// The position in the window's pixels, passed on as a varying.
const char kPositionVertex[] =
    "#version 110\n"
    "varying vec2 v_pos;\n"
    "void main() {\n"
    "  v_pos = gl_Vertex.xy;\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";

// An 8 x 8 texture, nearest: green 51 or 204 in a checker of texels, red
// and blue rising along x and y; bound to unit 0.
unsigned checkerTexture(const SceneGl& gl) {
  unsigned char texels[8 * 8 * 4];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char* t = texels + 4 * (y * 8 + x);
      t[0] = static_cast<unsigned char>(30 + 31 * x);
      t[1] = (x + y) % 2 ? 204 : 51;
      t[2] = static_cast<unsigned char>(250 - 29 * y);
      t[3] = static_cast<unsigned char>(100 + 20 * x);
    }
  unsigned texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  return texture;
}

}  // namespace

void glslLighting(const SceneGl& gl) {
  // A sphere's normal from the pixel's place in its disc (lying in the
  // disc's plane outside it, so the colour has no seam), lit by a
  // directional light seen from +z.
  static const char fragment[] =
      "#version 110\n"
      "uniform vec3 u_light;\n"
      "uniform vec3 u_diffuse;\n"
      "uniform vec3 u_specular;\n"
      "uniform float u_shininess;\n"
      "uniform vec2 u_centre;\n"
      "uniform float u_radius;\n"
      "varying vec2 v_pos;\n"
      "void main() {\n"
      "  vec2 q = (v_pos - u_centre) / u_radius;\n"
      "  float d2 = min(dot(q, q), 1.0);\n"
      "  vec3 n = normalize(vec3(q, sqrt(1.0 - d2)));\n"
      "  float diffuse = max(dot(n, u_light), 0.0);\n"
      "  vec3 r = reflect(-u_light, n);\n"
      "  float specular = pow(max(r.z, 0.0), u_shininess);\n"
      "  gl_FragColor = vec4(u_diffuse * diffuse + u_specular * specular, 1.0);\n"
      "}\n";
  withProgram(gl, kPositionVertex, fragment, [&](const ProgramGl& p, unsigned program) {
    const int light = p.GetUniformLocation(program, "u_light"), diffuse = p.GetUniformLocation(program, "u_diffuse"),
              specular = p.GetUniformLocation(program, "u_specular"),
              shininess = p.GetUniformLocation(program, "u_shininess"),
              centre = p.GetUniformLocation(program, "u_centre"), radius = p.GetUniformLocation(program, "u_radius");
    // Two spheres, each with its own light, colours and shininess.
    struct Sphere {
      float light[3], diffuse[3], specular[3], shininess, x, y, r;
    };
    static const Sphere spheres[] = {
        {{-0.48f, 0.6f, 0.64f}, {0.8f, 0.5f, 0.2f}, {0.5f, 0.5f, 0.5f}, 8, 16, 40, 14},
        {{0.6f, 0.0f, 0.8f}, {0.2f, 0.4f, 0.7f}, {0.6f, 0.5f, 0.3f}, 24, 44, 20, 18},
    };
    for (const Sphere& s : spheres) {
      p.Uniform3f(light, s.light[0], s.light[1], s.light[2]);
      p.Uniform3f(diffuse, s.diffuse[0], s.diffuse[1], s.diffuse[2]);
      p.Uniform3f(specular, s.specular[0], s.specular[1], s.specular[2]);
      p.Uniform1f(shininess, s.shininess);
      p.Uniform2f(centre, s.x, s.y);
      p.Uniform1f(radius, s.r);
      quad(gl, s.x - s.r - 2, s.y - s.r - 2, s.x + s.r + 2, s.y + s.r + 2);
    }
  });
}

void glslTextureDiscard(const SceneGl& gl) {
  // A flat backdrop by the fixed function, where the discarded pixels show.
  gl.Color4ub(90, 20, 140, 255);
  quad(gl, 2, 2, 62, 62);
  static const char vertex[] =
      "#version 110\n"
      "varying vec2 v_coord;\n"
      "void main() {\n"
      "  v_coord = gl_MultiTexCoord0.xy;\n"
      "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
      "}\n";
  static const char fragment[] =
      "#version 110\n"
      "uniform sampler2D u_texture;\n"
      "uniform float u_threshold;\n"
      "uniform vec4 u_tint;\n"
      "varying vec2 v_coord;\n"
      "void main() {\n"
      "  vec4 t = texture2D(u_texture, v_coord);\n"
      "  if (t.g < u_threshold) discard;\n"
      "  gl_FragColor = t * u_tint;\n"
      "}\n";
  const unsigned texture = checkerTexture(gl);
  withProgram(gl, vertex, fragment, [&](const ProgramGl& p, unsigned program) {
    p.Uniform1i(p.GetUniformLocation(program, "u_texture"), 0);
    // Half-way between the texels' greens 51 and 204.
    p.Uniform1f(p.GetUniformLocation(program, "u_threshold"), 0.5f);
    p.Uniform4f(p.GetUniformLocation(program, "u_tint"), 1.0f, 0.8f, 0.6f, 1.0f);
    // Six pixels a texel.
    quad(gl, 8, 8, 56, 56);
  });
  gl.DeleteTextures(1, &texture);
}

void glslIntegerAndArraySamplers(const SceneGl& gl) {
  // Left half: an unsigned integer texture (4 x 4 GL_RGBA8UI) fetched at
  // the pixel's 8 x 8 block and its bytes' high and low nibbles swapped by
  // integer arithmetic; right half: a 4 x 4 x 3 array read at the texel
  // under the pixel from the layer of its 16-pixel band (bands at 0.3, 1.3
  // and 2.3 + a clamped 3.3: layers 0, 1, 2, 2).
  using ActiveTexture = void (*)(SceneEnum);
  using TexImage3D = void (*)(SceneEnum, int, int, int, int, int, int, SceneEnum, SceneEnum, const void*);
  const auto activeTexture = reinterpret_cast<ActiveTexture>(gl.ProcAddress("glActiveTexture"));
  const auto texImage3D = reinterpret_cast<TexImage3D>(gl.ProcAddress("glTexImage3D"));
  if (!activeTexture || !texImage3D) {
    std::fprintf(stderr, "scene: the GL has no glActiveTexture or glTexImage3D\n");
    return;
  }
  static const char fragment[] =
      "#version 130\n"
      "uniform usampler2D u_integers;\n"
      "uniform sampler2DArray u_layers;\n"
      "in vec2 v_pos;\n"
      "void main() {\n"
      "  if (v_pos.x < 32.0) {\n"
      "    uvec4 t = texelFetch(u_integers, ivec2(v_pos / 8.0) % 4, 0);\n"
      "    uvec4 mixed = ((t & 0x0Fu) << 4u) | (t >> 4u);\n"
      "    gl_FragColor = vec4(mixed) / 255.0;\n"
      "  } else {\n"
      "    vec2 at = vec2((v_pos.x - 32.0) / 32.0, v_pos.y / 64.0);\n"
      "    gl_FragColor = texture(u_layers, vec3(at, floor(v_pos.y / 16.0) + 0.3));\n"
      "  }\n"
      "}\n";
  static const char vertex[] =
      "#version 130\n"
      "out vec2 v_pos;\n"
      "void main() {\n"
      "  v_pos = gl_Vertex.xy;\n"
      "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
      "}\n";
  unsigned char integers[4 * 4 * 4], layers[3 * 4 * 4 * 4];
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 4; ++c) integers[4 * i + c] = static_cast<unsigned char>(17 * i + 61 * c + 3);
  for (int l = 0; l < 3; ++l)
    for (int i = 0; i < 16; ++i) {
      unsigned char* t = layers + 4 * (16 * l + i);
      t[0] = static_cast<unsigned char>(40 + 80 * l);
      t[1] = static_cast<unsigned char>(15 * i);
      t[2] = static_cast<unsigned char>(250 - 60 * l - 5 * i);
      t[3] = 255;
    }
  unsigned textures[2] = {};
  gl.GenTextures(2, textures);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  activeTexture(0x84C0);  // GL_TEXTURE0
  gl.BindTexture(GL_TEXTURE_2D, textures[0]);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexImage2D(GL_TEXTURE_2D, 0, 0x8D7C /* GL_RGBA8UI */, 4, 4, 0, 0x8D99 /* GL_RGBA_INTEGER */, GL_UNSIGNED_BYTE,
                integers);
  activeTexture(0x84C1);
  gl.BindTexture(0x8C1A /* GL_TEXTURE_2D_ARRAY */, textures[1]);
  gl.TexParameteri(0x8C1A, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(0x8C1A, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  texImage3D(0x8C1A, 0, GL_RGBA8, 4, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, layers);
  activeTexture(0x84C0);
  withProgram(gl, vertex, fragment, [&](const ProgramGl& p, unsigned program) {
    p.Uniform1i(p.GetUniformLocation(program, "u_integers"), 0);
    p.Uniform1i(p.GetUniformLocation(program, "u_layers"), 1);
    quad(gl, 0, 0, 64, 64);
  });
  gl.DeleteTextures(2, textures);
}

void glslUniformArrayLoop(const SceneGl& gl) {
  // Bands: each colour of the array adds from its edge on to the right.
  static const char fragment[] =
      "#version 120\n"
      "uniform vec3 u_colours[4];\n"
      "uniform float u_edges[4];\n"
      "varying vec2 v_pos;\n"
      "void main() {\n"
      "  vec3 c = vec3(0.0);\n"
      "  for (int i = 0; i < 4; ++i) {\n"
      "    if (v_pos.x >= u_edges[i]) c += u_colours[i];\n"
      "  }\n"
      "  gl_FragColor = vec4(c, 1.0);\n"
      "}\n";
  withProgram(gl, kPositionVertex, fragment, [&](const ProgramGl& p, unsigned program) {
    static const float colours[12] = {0.2f, 0.1f, 0.05f, 0.1f, 0.3f, 0.1f, 0.05f, 0.1f, 0.4f, 0.3f, 0.2f, 0.1f};
    static const float edges[4] = {4, 17, 30, 45};
    p.Uniform3fv(p.GetUniformLocation(program, "u_colours"), 4, colours);
    p.Uniform1fv(p.GetUniformLocation(program, "u_edges"), 4, edges);
    quad(gl, 0, 0, 64, 64);
  });
}

void glslBuiltins(const SceneGl& gl) {
  // One band a function, chosen by a uniform between the draws, over
  // t = (x + 0.5) / 64 at the pixel centres.
  static const char vertex[] =
      "#version 110\n"
      "varying float v_t;\n"
      "void main() {\n"
      "  v_t = gl_Vertex.x / 64.0;\n"
      "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
      "}\n";
  static const char fragment[] =
      "#version 110\n"
      "uniform int u_func;\n"
      "varying float v_t;\n"
      "void main() {\n"
      "  float t = v_t;\n"
      "  vec3 c;\n"
      "  if (u_func == 0) c = mix(vec3(0.9, 0.1, 0.2), vec3(0.1, 0.8, 0.7), t);\n"
      "  else if (u_func == 1) c = vec3(clamp(t * 3.0 - 1.0, 0.0, 1.0), clamp(t, 0.25, 0.75),\n"
      "                                 clamp(1.0 - 2.0 * t, 0.1, 0.9));\n"
      "  else if (u_func == 2) c = vec3(step(0.5, t), step(0.25, t), step(t, 0.75));\n"
      "  else if (u_func == 3) c = vec3(smoothstep(0.2, 0.8, t), smoothstep(0.0, 1.0, t),\n"
      "                                 1.0 - smoothstep(0.4, 0.6, t));\n"
      "  else if (u_func == 4) c = vec3(pow(t, 2.2), pow(t, 0.5), pow(t + 0.1, 3.0) / 1.4);\n"
      "  else if (u_func == 5) c = normalize(vec3(t, 1.0 - t, 0.5));\n"
      "  else if (u_func == 6) c = reflect(normalize(vec3(t - 0.5, -1.0, 0.25)), vec3(0.0, 1.0, 0.0)) * 0.5 + 0.5;\n"
      "  else if (u_func == 7) c = vec3(fract(t * 3.0), fract(t * 5.0 + 0.25), fract(-t * 2.0));\n"
      "  else c = vec3(mod(t * 64.0, 10.0) / 10.0, mod(t * 7.0, 2.5) / 2.5, mod(-t * 64.0, 12.0) / 12.0);\n"
      "  gl_FragColor = vec4(c, 1.0);\n"
      "}\n";
  withProgram(gl, vertex, fragment, [&](const ProgramGl& p, unsigned program) {
    const int func = p.GetUniformLocation(program, "u_func");
    for (int f = 0; f < 9; ++f) {
      p.Uniform1i(func, f);
      quad(gl, 0, static_cast<float>(1 + 7 * f), 64, static_cast<float>(8 + 7 * f));
    }
  });
}

void glslFragCoord(const SceneGl& gl) {
  // The window position of the pixel's centre: steps within cells of 8 x
  // 16 pixels, a checker of 8 x 8 cells, the depth as alpha (the quad's
  // depth rising along x).
  static const char vertex[] =
      "#version 110\n"
      "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
  static const char fragment[] =
      "#version 110\n"
      "void main() {\n"
      "  vec2 cell = floor(gl_FragCoord.xy / 8.0);\n"
      "  float checker = mod(cell.x + cell.y, 2.0);\n"
      "  gl_FragColor = vec4(fract(gl_FragCoord.x / 8.0), fract(gl_FragCoord.y / 16.0), checker, gl_FragCoord.z);\n"
      "}\n";
  withProgram(gl, vertex, fragment, [&](const ProgramGl&, unsigned) {
    gl.Begin(GL_QUADS);
    gl.Vertex3f(4, 6, 0.5f);
    gl.Vertex3f(60, 6, -0.5f);
    gl.Vertex3f(60, 58, -0.5f);
    gl.Vertex3f(4, 58, 0.5f);
    gl.End();
  });
}

void glslMatrixUniforms(const SceneGl& gl) {
  // The vertices placed by a uniform model matrix (a quarter turn about the
  // window's centre: exact), their colours from the place before it turned
  // by a uniform colour matrix.
  static const char vertex[] =
      "#version 120\n"
      "uniform mat4 u_model;\n"
      "varying vec3 v_colour;\n"
      "void main() {\n"
      "  v_colour = vec3(gl_Vertex.xy / 64.0, 0.5);\n"
      "  gl_Position = gl_ProjectionMatrix * (u_model * gl_Vertex);\n"
      "}\n";
  static const char fragment[] =
      "#version 120\n"
      "uniform mat3 u_colours;\n"
      "varying vec3 v_colour;\n"
      "void main() { gl_FragColor = vec4(u_colours * v_colour, 1.0); }\n";
  withProgram(gl, vertex, fragment, [&](const ProgramGl& p, unsigned program) {
    // Column by column: (x, y) goes to (64 - y, x).
    static const float model[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 64, 0, 0, 1};
    // Row by row, given transposed.
    static const float colours[9] = {0.6f, 0.3f, 0.1f, 0.2f, 0.7f, 0.1f, 0.1f, 0.2f, 0.7f};
    p.UniformMatrix4fv(p.GetUniformLocation(program, "u_model"), 1, 0, model);
    p.UniformMatrix3fv(p.GetUniformLocation(program, "u_colours"), 1, 1, colours);
    gl.Begin(GL_TRIANGLES);
    gl.Vertex3f(6, 4, 0);
    gl.Vertex3f(58, 10, 0);
    gl.Vertex3f(20, 40, 0);
    gl.End();
    quad(gl, 30, 44, 60, 60);
  });
}

namespace {

// The pair of programs below, the fragment program ending with `colour`:
// the instructions that write result.color from the mix c and k.w.
void arbPair(const SceneGl& gl, const char* colour) {
  ProgramGl p;
  if (!arbProgramGl(gl, p)) return;
  // The vertex program places the quad and passes the texture coordinate and
  // the position about the local centre; the fragment program kills the
  // texels of low green, normalises (q.x, q.y, 0.6) by DP3 and RSQ, lights
  // it with the environment's direction and mixes the texel with the tint by
  // that light.
  static const char vertex[] =
      "!!ARBvp1.0\n"
      "PARAM mvp[4] = { state.matrix.mvp };\n"
      "ATTRIB pos = vertex.position;\n"
      "DP4 result.position.x, mvp[0], pos;\n"
      "DP4 result.position.y, mvp[1], pos;\n"
      "DP4 result.position.z, mvp[2], pos;\n"
      "DP4 result.position.w, mvp[3], pos;\n"
      "MOV result.texcoord[0], vertex.texcoord[0];\n"
      "MAD result.texcoord[1], pos, program.local[0], program.local[1];\n"
      "END\n";
  const std::string fragment = std::string(
      "!!ARBfp1.0\n"
      "PARAM light = program.env[0];\n"
      "PARAM tint = program.local[0];\n"
      "PARAM k = {0.5, 0.6, 0.0, 1.0};\n"
      "TEMP t, kill, n, len, d, c;\n"
      "TEX t, fragment.texcoord[0], texture[0], 2D;\n"
      "SUB kill, t.y, k.x;\n"
      "KIL kill;\n"
      "MOV n, fragment.texcoord[1];\n"
      "MOV n.z, k.y;\n"
      "DP3 len, n, n;\n"
      "RSQ len, len.x;\n"
      "MUL n, n, len;\n"
      "DP3 d, n, light;\n"
      "MAX d, d, k.z;\n"
      "LRP c, d.x, t, tint;\n") +
      colour + "END\n";
  gl.Color4ub(30, 80, 60, 255);
  quad(gl, 2, 2, 62, 62);
  const unsigned texture = checkerTexture(gl);
  unsigned programs[2] = {};
  p.GenProgramsARB(2, programs);
  p.BindProgramARB(kVertexProgramArb, programs[0]);
  p.ProgramStringARB(kVertexProgramArb, kProgramFormatAsciiArb, static_cast<int>(std::strlen(vertex)), vertex);
  p.BindProgramARB(kFragmentProgramArb, programs[1]);
  p.ProgramStringARB(kFragmentProgramArb, kProgramFormatAsciiArb, static_cast<int>(fragment.size()), fragment.c_str());
  // q = position / 24 - (4 / 3, 4 / 3): -1 to 1 over the quad.
  p.ProgramLocalParameter4fARB(kVertexProgramArb, 0, 1.0f / 24, 1.0f / 24, 0, 0);
  p.ProgramLocalParameter4fARB(kVertexProgramArb, 1, -4.0f / 3, -4.0f / 3, 0, 0);
  p.ProgramEnvParameter4fARB(kFragmentProgramArb, 0, 0.36f, 0.48f, 0.8f, 0);
  p.ProgramLocalParameter4fARB(kFragmentProgramArb, 0, 0.9f, 0.3f, 0.1f, 1);
  gl.Enable(kVertexProgramArb);
  gl.Enable(kFragmentProgramArb);
  quad(gl, 8, 8, 56, 56);
  gl.Disable(kVertexProgramArb);
  gl.Disable(kFragmentProgramArb);
  p.DeleteProgramsARB(2, programs);
  gl.DeleteTextures(1, &texture);
}

}  // namespace

void arbProgramPair(const SceneGl& gl) {
  // The colour and the alpha written apart.
  arbPair(gl, "MAD result.color.xyz, c, 0.9, 0.05;\nMOV result.color.w, k.w;\n");
}

void arbProgramPairWholeColour(const SceneGl& gl) {
  // The same values in a temporary, written to result.color whole.
  arbPair(gl, "MAD c.xyz, c, 0.9, 0.05;\nMOV c.w, k.w;\nMOV result.color, c;\n");
}

}  // namespace zttest
