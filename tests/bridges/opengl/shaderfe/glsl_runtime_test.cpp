// GLSL objects through the OpenGL runtime on the installed machine: a
// program with varyings, a texture, a loop and a function compiles and links
// through the GL entry points, the errors reach glGetError, and deleted
// objects live on while attached or current, as the driver's records show.
#include "gl_state_support.h"

#include <functional>
#include <string>

#include "glcore/name_table.h"
#include "shaderfe/glsl_objects.h"

namespace {

using CreateShaderFn = GLuint(APIENTRY*)(GLenum);
using CreateProgramFn = GLuint(APIENTRY*)();
using NameFn = void(APIENTRY*)(GLuint);
using PairFn = void(APIENTRY*)(GLuint, GLuint);
using SourceFn = void(APIENTRY*)(GLuint, GLsizei, const GLchar* const*, const GLint*);
using BindLocationFn = void(APIENTRY*)(GLuint, GLuint, const GLchar*);
using BlockBindingFn = void(APIENTRY*)(GLuint, GLuint, GLuint);

// Leaves position without a location of its own and declares uv for the test to bind, so linking
// has to combine one chosen location with one it picks itself.
constexpr const char* kVertex = R"(#version 120
attribute vec4 position;
attribute vec2 uv;
varying vec2 texCoord;
void main() {
  texCoord = uv;
  gl_Position = gl_ModelViewProjectionMatrix * position;
}
)";

// The sampler is the one uniform declared in either stage, and the vertex shader's matrix is a
// built-in, so the linked program has a single location. The loop samples through tap four times,
// at offsets 0, 0.25, 0.5 and 0.75.
constexpr const char* kFragment = R"(#version 120
uniform sampler2D image;
varying vec2 texCoord;
vec4 tap(vec2 at) { return texture2D(image, at); }
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 4; ++i) sum += tap(texCoord + vec2(float(i) * 0.25, 0.0));
  gl_FragColor = sum * 0.25;
}
)";

class GlslRuntimeTest : public GlStateTest {
 protected:
  // The entry points are fetched by name once the base fixture is set up. A new one needs both a
  // member and a line here, since the members start out null.
  void SetUp() override {
    GlStateTest::SetUp();
    createShader = proc<CreateShaderFn>("glCreateShader");
    createProgram = proc<CreateProgramFn>("glCreateProgram");
    shaderSource = proc<SourceFn>("glShaderSource");
    compileShader = proc<NameFn>("glCompileShader");
    attachShader = proc<PairFn>("glAttachShader");
    detachShader = proc<PairFn>("glDetachShader");
    linkProgram = proc<NameFn>("glLinkProgram");
    useProgram = proc<NameFn>("glUseProgram");
    deleteShader = proc<NameFn>("glDeleteShader");
    deleteProgram = proc<NameFn>("glDeleteProgram");
    deleteObject = proc<NameFn>("glDeleteObjectARB");
    bindAttribLocation = proc<BindLocationFn>("glBindAttribLocation");
    uniformBlockBinding = proc<BlockBindingFn>("glUniformBlockBinding");
  }
  // Returns the shader whether or not it compiled; the outcome has to be read from its record. The
  // null length array makes GL take the text as null-terminated.
  GLuint compiled(GLenum type, const char* text) {
    const GLuint s = createShader(type);
    shaderSource(s, 1, &text, nullptr);
    compileShader(s);
    return s;
  }
  // The driver's record of a name, read from the GLSL name table.
  template <typename T>
  T* record(GLuint name) {
    // Only the table's direct array is read: a missing array or a name at or past its size gives
    // null, just as an empty entry does. The cast is unchecked, so T must match the kind of object
    // the name was created as.
    const zticd::NameTable* t = gc_->names[zticd::kNamesGlslObjects];
    return t->directObjects && name < t->directSize ? static_cast<T*>(t->directObjects[name]) : nullptr;
  }

  CreateShaderFn createShader = nullptr;
  CreateProgramFn createProgram = nullptr;
  SourceFn shaderSource = nullptr;
  NameFn compileShader = nullptr, linkProgram = nullptr, useProgram = nullptr, deleteShader = nullptr,
         deleteProgram = nullptr, deleteObject = nullptr;
  PairFn attachShader = nullptr, detachShader = nullptr;
  BindLocationFn bindAttribLocation = nullptr;
  BlockBindingFn uniformBlockBinding = nullptr;
};

TEST_F(GlslRuntimeTest, AProgramWithVaryingsATextureALoopAndAFunctionLinks) {
  const GLuint v = compiled(GL_VERTEX_SHADER, kVertex), f = compiled(GL_FRAGMENT_SHADER, kFragment);
  ASSERT_EQ(record<zticd::GlslShaderObject>(v)->compileStatus, 1)
      << OGL_Compiler_GetInfoLog(record<zticd::GlslShaderObject>(v)->compilerHandle);
  ASSERT_EQ(record<zticd::GlslShaderObject>(f)->compileStatus, 1)
      << OGL_Compiler_GetInfoLog(record<zticd::GlslShaderObject>(f)->compilerHandle);
  const GLuint p = createProgram();
  attachShader(p, v);
  attachShader(p, f);
  // Has to come before linkProgram, because GL applies attribute bindings at link time. Location 3
  // shows up as bit 19 of the slot mask: 1 << 19 is 0x80000, and position's bit 0 makes it
  // 0x80001.
  bindAttribLocation(p, 3, "uv");
  linkProgram(p);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto* program = record<zticd::GlslProgramObject>(p);
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(program->linkStatus, 1) << OGL_Compiler_GetInfoLog(program->compilerHandle);
  EXPECT_EQ(program->linkSerial, 1u);
  // uv at generic location 3 (slot 19); position takes location 0 (slot 0).
  EXPECT_EQ(program->attributeSlotMask, 0x80001u);
  // The sampler's location follows the (no) uniform locations.
  EXPECT_EQ(program->locations.uniformCount, 0u);
  // With no ordinary uniforms ahead of it, the sampler takes location 0 and is the whole count.
  EXPECT_EQ(program->locations.totalCount, 1u);
  EXPECT_EQ(program->samplerUnits[0], 0);
  useProgram(p);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The context holds the very record the name table gives, and being current counts as one use.
  EXPECT_EQ(gc_->glslInUse.program, program);
  EXPECT_EQ(program->useCount, 1u);
  useProgram(0);
  EXPECT_EQ(gc_->glslInUse.program, nullptr);
}

// Each case makes calls that leave at most one error. The second glGetError after it must find
// nothing, so no error can leak into the next case.
TEST_F(GlslRuntimeTest, ErrorsReachGlGetError) {
  const GLuint s = compiled(GL_VERTEX_SHADER, kVertex);
  const GLuint p = createProgram();
  struct Case {
    const char* what;
    std::function<void()> call;
    GLenum error;
  };
  // The cases share p and s and run in this order. p is never linked, which is why UseProgram
  // fails and why block index 0 is already out of range. The last case closes its glBegin before
  // the loop reads the error, as glGetError is itself not allowed between glBegin and glEnd.
  const Case cases[] = {
      {"CreateShader of a bad type", [&] { EXPECT_EQ(createShader(GL_TEXTURE_2D), 0u); }, GL_INVALID_ENUM},
      {"AttachShader of no shader", [&] { attachShader(p, 4000); }, GL_INVALID_VALUE},
      {"AttachShader of a program", [&] { attachShader(p, p); }, GL_INVALID_OPERATION},
      {"AttachShader twice", [&] { attachShader(p, s), attachShader(p, s); }, GL_INVALID_OPERATION},
      {"UseProgram unlinked", [&] { useProgram(p); }, GL_INVALID_OPERATION},
      {"DeleteObjectARB of 0", [&] { deleteObject(0); }, GL_INVALID_VALUE},
      {"DeleteShader of 0", [&] { deleteShader(0); }, GL_NO_ERROR},
      {"BindAttribLocation gl_", [&] { bindAttribLocation(p, 0, "gl_Color"); }, GL_INVALID_VALUE},
      {"UniformBlockBinding past the blocks", [&] { uniformBlockBinding(p, 0, 0); }, GL_INVALID_VALUE},
      {"LinkProgram inside Begin", [&] { glBegin(GL_POINTS), linkProgram(p), glEnd(); }, GL_INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Three lifetimes are set against each other: v is deleted while attached, p is deleted while
// current, and f is never deleted.
TEST_F(GlslRuntimeTest, DeletedObjectsLiveWhileAttachedOrCurrent) {
  const GLuint v = compiled(GL_VERTEX_SHADER, kVertex), f = compiled(GL_FRAGMENT_SHADER, kFragment);
  const GLuint p = createProgram();
  attachShader(p, v);
  attachShader(p, f);
  linkProgram(p);
  useProgram(p);
  deleteShader(v);
  deleteProgram(p);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Records are looked up again by name for every check instead of being kept in pointers, because
  // the objects may be gone after the next call.
  ASSERT_NE(record<zticd::GlslShaderObject>(v), nullptr);
  EXPECT_EQ(record<zticd::GlslShaderObject>(v)->deletePending, 1);
  ASSERT_NE(record<zticd::GlslProgramObject>(p), nullptr);
  EXPECT_EQ(record<zticd::GlslProgramObject>(p)->deletePending, 1);
  // Replacing the program destroys it, and with it the pending shader.
  useProgram(0);
  EXPECT_EQ(record<zticd::GlslProgramObject>(p), nullptr);
  EXPECT_EQ(record<zticd::GlslShaderObject>(v), nullptr);
  // f lost its program too, but with no delete pending it stays in the table, now attached to
  // nothing.
  ASSERT_NE(record<zticd::GlslShaderObject>(f), nullptr);
  EXPECT_EQ(record<zticd::GlslShaderObject>(f)->attachCount, 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
