// The uniform-index and uniform-block queries and the ARB_shader_objects
// handle queries through the OpenGL runtime on the installed machine, on a
// program linked by the GLSL compiler library: the values of every pname,
// and the GL errors of every refusal as glGetError reports them.
#include "gl_state_support.h"

#include <cstring>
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
using IndicesFn = void(APIENTRY*)(GLuint, GLsizei, const GLchar* const*, GLuint*);
using UniformsivFn = void(APIENTRY*)(GLuint, GLsizei, const GLuint*, GLenum, GLint*);
using NameOfFn = void(APIENTRY*)(GLuint, GLuint, GLsizei, GLsizei*, GLchar*);
using BlockIndexFn = GLuint(APIENTRY*)(GLuint, const GLchar*);
using BlockivFn = void(APIENTRY*)(GLuint, GLuint, GLenum, GLint*);
using HandleFn = GLhandleARB(APIENTRY*)(GLenum);
using InfoLogFn = void(APIENTRY*)(GLhandleARB, GLsizei, GLsizei*, GLcharARB*);
using ObjectivFn = void(APIENTRY*)(GLhandleARB, GLenum, GLint*);
using ObjectfvFn = void(APIENTRY*)(GLhandleARB, GLenum, GLfloat*);

// The tests depend on this text. Its 146 characters give the expected source length of 147, so any
// edit here changes that number. Using tint[2], the last element, keeps all three elements active,
// which is why the size queries expect 3.
constexpr const char* kVertex = R"(#version 120
attribute vec4 position;
uniform mat4 transform;
uniform vec4 tint[3];
void main() { gl_Position = transform * position + tint[2]; }
)";

// The sampler is declared before gain, yet the index test expects it at 3, behind the plain
// uniforms: indices do not follow declaration order here. Both uniforms must stay used in main, or
// they would drop out of the active count of 4.
constexpr const char* kFragment = R"(#version 120
uniform sampler2D image;
uniform float gain;
void main() { gl_FragColor = texture2D(image, vec2(0.5)) * gain; }
)";

// Gives each test a freshly linked program with four active uniforms (transform, tint, gain,
// image) and one attribute, along with the entry points as function pointers. The numbers expected
// in the tests follow from the two shader texts above.
class GlslQueriesRuntimeTest : public GlStateTest {
 protected:
  // The base SetUp has to run first, since the lookups below rely on the state it prepares.
  void SetUp() override {
    GlStateTest::SetUp();
    createShader = proc<CreateShaderFn>("glCreateShader");
    createProgram = proc<CreateProgramFn>("glCreateProgram");
    shaderSource = proc<SourceFn>("glShaderSource");
    compileShader = proc<NameFn>("glCompileShader");
    attachShader = proc<PairFn>("glAttachShader");
    linkProgram = proc<NameFn>("glLinkProgram");
    useProgram = proc<NameFn>("glUseProgram");
    uniformIndices = proc<IndicesFn>("glGetUniformIndices");
    activeUniformsiv = proc<UniformsivFn>("glGetActiveUniformsiv");
    activeUniformName = proc<NameOfFn>("glGetActiveUniformName");
    blockIndex = proc<BlockIndexFn>("glGetUniformBlockIndex");
    blockiv = proc<BlockivFn>("glGetActiveUniformBlockiv");
    blockName = proc<NameOfFn>("glGetActiveUniformBlockName");
    getHandle = proc<HandleFn>("glGetHandleARB");
    infoLog = proc<InfoLogFn>("glGetInfoLogARB");
    objectiv = proc<ObjectivFn>("glGetObjectParameterivARB");
    objectfv = proc<ObjectfvFn>("glGetObjectParameterfvARB");
    // A failure recorded during the lookups ends SetUp here, before one of the pointers is called.
    // A fatal failure in SetUp also keeps the test body from running.
    ASSERT_FALSE(HasFailure());
    vertex = compiled(GL_VERTEX_SHADER, kVertex);
    fragment = compiled(GL_FRAGMENT_SHADER, kFragment);
    program = createProgram();
    // The vertex shader goes first. The attached-shaders query at the end of the file expects this
    // order.
    attachShader(program, vertex);
    attachShader(program, fragment);
    linkProgram(program);
    // Covers errors raised by the calls themselves. A failed compile or link is reported through
    // the object's status instead, which HandleQueriesAnswerForEitherKind reads as 1 for the
    // vertex shader and the program.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  GLuint compiled(GLenum type, const char* text) {
    const GLuint s = createShader(type);
    // With null lengths, GL takes the string as NUL-terminated.
    shaderSource(s, 1, &text, nullptr);
    compileShader(s);
    return s;
  }
  GLuint indexOf(const char* name) {
    // The start value is neither a valid index (0 to 3) nor GL_INVALID_INDEX, so a query that
    // writes nothing fails either kind of check.
    GLuint index = 12345;
    // One name is passed as an array of length 1, hence the address of the parameter itself.
    uniformIndices(program, 1, &name, &index);
    return index;
  }
  GLint uniformValue(GLuint index, GLenum pname) {
    // As in indexOf, 12345 exposes a query that returns without writing, because no expected value
    // equals it.
    GLint v = 12345;
    activeUniformsiv(program, 1, &index, pname, &v);
    return v;
  }

  CreateShaderFn createShader = nullptr;
  CreateProgramFn createProgram = nullptr;
  SourceFn shaderSource = nullptr;
  NameFn compileShader = nullptr, linkProgram = nullptr, useProgram = nullptr;
  PairFn attachShader = nullptr;
  IndicesFn uniformIndices = nullptr;
  UniformsivFn activeUniformsiv = nullptr;
  NameOfFn activeUniformName = nullptr, blockName = nullptr;
  BlockIndexFn blockIndex = nullptr;
  BlockivFn blockiv = nullptr;
  HandleFn getHandle = nullptr;
  InfoLogFn infoLog = nullptr;
  ObjectivFn objectiv = nullptr;
  ObjectfvFn objectfv = nullptr;
  // Created anew in SetUp for each test. indexOf and uniformValue read program directly, so they
  // work only after SetUp has linked it.
  GLuint vertex = 0, fragment = 0, program = 0;
};

// Every active uniform and the sampler by its index: the values of each
// pname, and the name back from the index.
TEST_F(GlslQueriesRuntimeTest, UniformIndicesNameTheirUniformsValues) {
  struct Case {
    // The name looked up. It differs from nameBack for an array: "tint" finds the uniform, but the
    // query by index answers "tint[0]".
    const char* name;
    GLint type, size;
    const char* nameBack;
  };
  const Case cases[] = {
      {"transform", 0x8B5C, 1, "transform"},  // GL_FLOAT_MAT4
      {"tint", 0x8B52, 3, "tint[0]"},         // GL_FLOAT_VEC4, an array named by its first element
      {"gain", 0x1406, 1, "gain"},            // GL_FLOAT
      {"image", 0x8B5E, 1, "image"},          // GL_SAMPLER_2D
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GLuint index = indexOf(c.name);
    // Four active uniforms make 0 to 3 the valid range. GL_INVALID_INDEX is the largest GLuint and
    // fails here too, which ends the test before the index is used in further queries.
    ASSERT_LT(index, 4u);
    EXPECT_EQ(uniformValue(index, GL_UNIFORM_TYPE), c.type);
    EXPECT_EQ(uniformValue(index, GL_UNIFORM_SIZE), c.size);
    // The length pname counts the terminator: "tint[0]" has 7 characters and reports 8. The length
    // returned along with the name, checked below, is 7.
    EXPECT_EQ(uniformValue(index, GL_UNIFORM_NAME_LENGTH), static_cast<GLint>(std::strlen(c.nameBack) + 1));
    // Default-block uniforms and samplers: no block, no offset.
    EXPECT_EQ(uniformValue(index, GL_UNIFORM_BLOCK_INDEX), -1);
    EXPECT_EQ(uniformValue(index, GL_UNIFORM_OFFSET), -1);
    EXPECT_EQ(uniformValue(index, GL_UNIFORM_IS_ROW_MAJOR), 0);
    char name[32];
    // Filling the buffer with a visible character means a terminator found after the call was
    // written by the call.
    std::memset(name, 'x', sizeof name);
    GLsizei length = -1;
    activeUniformName(program, index, sizeof name, &length, name);
    EXPECT_STREQ(name, c.nameBack);
    EXPECT_EQ(length, static_cast<GLsizei>(std::strlen(c.nameBack)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // The sampler follows the three uniforms; its strides are -1.
  const GLuint image = indexOf("image");
  EXPECT_EQ(image, 3u);
  EXPECT_EQ(uniformValue(image, GL_UNIFORM_ARRAY_STRIDE), -1);
  EXPECT_EQ(uniformValue(image, GL_UNIFORM_MATRIX_STRIDE), -1);
  // Several names at once; an unknown name and a null name are
  // GL_INVALID_INDEX.
  const char* names[] = {"gain", "nothing", nullptr, "image"};
  // 7 is neither a valid index nor GL_INVALID_INDEX, so a skipped slot is noticed. The null name
  // in particular must still get its slot written, and the name after it must still be resolved.
  GLuint indices[4] = {7, 7, 7, 7};
  uniformIndices(program, 4, names, indices);
  EXPECT_EQ(indices[0], indexOf("gain"));
  EXPECT_EQ(indices[1], 0xFFFFFFFFu);
  EXPECT_EQ(indices[2], 0xFFFFFFFFu);
  EXPECT_EQ(indices[3], 3u);
  // Several indices: one value each, in order.
  const GLuint both[2] = {indexOf("tint"), image};
  GLint sizes[2] = {0, 0};
  activeUniformsiv(program, 2, both, GL_UNIFORM_SIZE, sizes);
  EXPECT_EQ(sizes[0], 3);
  EXPECT_EQ(sizes[1], 1);
  // A short buffer: the name cut to fit with its NUL.
  char cut[4];
  GLsizei length = -1;
  activeUniformName(program, indexOf("transform"), sizeof cut, &length, cut);
  EXPECT_STREQ(cut, "tra");
  // Reports the characters copied, not the full 9 of "transform".
  EXPECT_EQ(length, 3);
  // Also covers the lookup of the unknown and null names above: a miss is an answer, not a GL
  // error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An array uniform is found by its name and by its first element's name;
// other element names, and "[0]" after a uniform that is no array, are not
// uniforms of the program.
TEST_F(GlslQueriesRuntimeTest, AnArrayIsFoundByItsFirstElementsName) {
  const GLuint tint = indexOf("tint");
  // Without this check a failed lookup would make tint equal to GL_INVALID_INDEX, and the
  // comparison for "tint[0]" could then pass on two misses.
  ASSERT_LT(tint, 4u);
  const struct {
    const char* name;
    GLuint index;
  } cases[] = {
      {"tint[0]", tint},       {"tint[1]", 0xFFFFFFFFu}, {"tint[", 0xFFFFFFFFu},
      {"gain[0]", 0xFFFFFFFFu}, {"[0]", 0xFFFFFFFFu},     {"tin[0]", 0xFFFFFFFFu},
  };
  // The misses each probe a different shortcut: "tint[1]" is a real element but not the listed
  // name, "tint[" has an unfinished subscript, "[0]" has no base name, and "tin[0]" would match if
  // only a prefix were compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(indexOf(c.name), c.index);
  }
  // Naming the first element still selects the whole array, so the size is 3 and not 1.
  EXPECT_EQ(uniformValue(indexOf("tint[0]"), GL_UNIFORM_SIZE), 3);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The ARB handle queries: the program in use, object types and kinds, the
// float form, and the log copy.
TEST_F(GlslQueriesRuntimeTest, HandleQueriesAnswerForEitherKind) {
  // No program is in use yet, which reads as handle 0.
  EXPECT_EQ(getHandle(GL_PROGRAM_OBJECT_ARB), 0u);
  useProgram(program);
  EXPECT_EQ(getHandle(GL_PROGRAM_OBJECT_ARB), program);
  // An unknown name gives 0 even with a program in use. It must raise no error either: one would
  // stay queued and fail the first glGetError in the loop below.
  EXPECT_EQ(getHandle(GL_TEXTURE_2D), 0u);
  struct Case {
    const char* what;
    GLuint object;
    GLenum pname;
    GLint value;
  };
  // The counts come from the shader texts: two attached shaders, four active uniforms with the
  // tint array counted once, and position as the single attribute.
  const Case cases[] = {
      {"shader type", vertex, GL_OBJECT_TYPE_ARB, 0x8B48},    // GL_SHADER_OBJECT_ARB
      {"program type", program, GL_OBJECT_TYPE_ARB, 0x8B40},  // GL_PROGRAM_OBJECT_ARB
      {"shader subtype", fragment, GL_OBJECT_SUBTYPE_ARB, 0x8B30},  // GL_FRAGMENT_SHADER
      {"shader compile status", vertex, GL_OBJECT_COMPILE_STATUS_ARB, 1},
      {"program link status", program, GL_OBJECT_LINK_STATUS_ARB, 1},
      {"program delete status", program, GL_OBJECT_DELETE_STATUS_ARB, 0},
      {"program attached objects", program, GL_OBJECT_ATTACHED_OBJECTS_ARB, 2},
      {"program active uniforms", program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, 4},
      {"program active attributes", program, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, 1},
      {"shader source length", vertex, GL_OBJECT_SHADER_SOURCE_LENGTH_ARB, 147},  // 146 characters and the NUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GLint v = 12345;
    objectiv(c.object, c.pname, &v);
    EXPECT_EQ(v, c.value);
    // Starts at a value outside the table so that an unwritten result fails. The expected integers
    // are small enough for a float to hold exactly, so equality is a fair comparison.
    GLfloat f = -1.0f;
    objectfv(c.object, c.pname, &f);
    EXPECT_EQ(f, static_cast<GLfloat>(c.value));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // A shader has no attributes: nothing written, no error.
  GLint untouched = 12345;
  objectiv(vertex, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, &untouched);
  EXPECT_EQ(untouched, 12345);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The log of either kind, cut to the buffer.
  GLint logLength = 0;
  objectiv(program, GL_OBJECT_INFO_LOG_LENGTH_ARB, &logLength);
  char log[512];
  GLsizei length = -1;
  infoLog(program, sizeof log, &length, log);
  // The reported length counts the terminator: the characters copied are
  // one fewer.
  EXPECT_EQ(length, logLength > 0 ? logLength - 1 : 0);
  // The call has to terminate the buffer even for an empty log, since strlen reads an array that
  // was not initialised.
  EXPECT_EQ(static_cast<size_t>(length), std::strlen(log));
  char one[1] = {'x'};
  length = -1;
  // A one-byte buffer has room for the terminator alone, so zero characters are copied whatever
  // the log holds. Passing a shader here and a program above exercises both kinds through the same
  // entry point.
  infoLog(vertex, 1, &length, one);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(length, 0);
  useProgram(0);
}

// Each case makes one refused or missed call with its other arguments valid, so the error can be
// put down to the one named in its label. The closures write into shared locals whose contents are
// not checked in the loop.
TEST_F(GlslQueriesRuntimeTest, RefusalsReachGlGetError) {
  // Index 0 is a valid uniform, so the cases using it fail on the pname or the null pointer and
  // not on the index.
  const GLuint known = 0;
  const char* name = "gain";
  GLuint index = 0;
  GLint value = 0;
  char text[8];
  GLsizei length = 0;
  struct Case {
    const char* what;
    // Holds the call back until the loop runs it, so building the table raises no GL errors.
    std::function<void()> call;
    GLenum error;
  };
  // The name 4000 belongs to no object and gives GL_INVALID_VALUE, while an existing object of the
  // wrong kind gives GL_INVALID_OPERATION. For the link status of a shader, a null result pointer
  // is reported ahead of the wrong kind. In the Begin case, glEnd must come before the loop calls
  // glGetError, which is itself not allowed between Begin and End.
  const Case cases[] = {
      {"GetUniformIndices of program 0", [&] { uniformIndices(0, 1, &name, &index); }, GL_INVALID_VALUE},
      {"GetUniformIndices of no names", [&] { uniformIndices(program, 0, &name, &index); }, GL_INVALID_VALUE},
      {"GetUniformIndices of a shader", [&] { uniformIndices(vertex, 1, &name, &index); }, GL_INVALID_OPERATION},
      {"GetUniformIndices of no object", [&] { uniformIndices(4000, 1, &name, &index); }, GL_INVALID_VALUE},
      {"GetActiveUniformsiv past the uniforms",
       [&] {
         // The first index past the end, as the valid ones are 0 to 3.
         const GLuint i = 4;
         activeUniformsiv(program, 1, &i, GL_UNIFORM_TYPE, &value);
       },
       GL_INVALID_VALUE},
      {"GetActiveUniformsiv of a bad pname", [&] { activeUniformsiv(program, 1, &known, GL_TEXTURE_2D, &value); },
       GL_INVALID_ENUM},
      {"GetActiveUniformsiv of no params", [&] { activeUniformsiv(program, 1, &known, GL_UNIFORM_TYPE, nullptr); },
       GL_INVALID_VALUE},
      {"GetActiveUniformName past the uniforms", [&] { activeUniformName(program, 4, 8, &length, text); },
       GL_INVALID_VALUE},
      {"GetActiveUniformName of bufSize 0", [&] { activeUniformName(program, 0, 0, &length, text); },
       GL_INVALID_VALUE},
      {"GetUniformBlockIndex of an unknown block",
       [&] { EXPECT_EQ(blockIndex(program, "none"), 0xFFFFFFFFu); }, GL_NO_ERROR},
      {"GetUniformBlockIndex of program 0", [&] { EXPECT_EQ(blockIndex(0, "none"), 0xFFFFFFFFu); },
       GL_INVALID_VALUE},
      {"GetActiveUniformBlockiv past the blocks", [&] { blockiv(program, 0, GL_UNIFORM_BLOCK_BINDING, &value); },
       GL_INVALID_VALUE},
      {"GetActiveUniformBlockName past the blocks", [&] { blockName(program, 0, 8, &length, text); },
       GL_INVALID_VALUE},
      {"GetInfoLogARB of object 0", [&] { infoLog(0, 8, &length, text); }, GL_INVALID_VALUE},
      {"GetInfoLogARB of no object", [&] { infoLog(4000, 8, &length, text); }, GL_INVALID_VALUE},
      {"GetObjectParameterivARB of no object", [&] { objectiv(4000, GL_OBJECT_TYPE_ARB, &value); },
       GL_INVALID_VALUE},
      {"GetObjectParameterivARB of a bad pname", [&] { objectiv(program, GL_TEXTURE_2D, &value); },
       GL_INVALID_ENUM},
      {"source length of a program", [&] { objectiv(program, GL_OBJECT_SHADER_SOURCE_LENGTH_ARB, &value); },
       GL_INVALID_OPERATION},
      {"link status of a shader", [&] { objectfv(vertex, GL_OBJECT_LINK_STATUS_ARB, nullptr); }, GL_INVALID_VALUE},
      {"link status of a shader", [&] { objectiv(vertex, GL_OBJECT_LINK_STATUS_ARB, &value); },
       GL_INVALID_OPERATION},
      {"subtype of a program", [&] { objectiv(program, GL_OBJECT_SUBTYPE_ARB, &value); }, GL_INVALID_OPERATION},
      {"GetHandleARB inside Begin", [&] { glBegin(GL_POINTS), getHandle(GL_PROGRAM_OBJECT_ARB), glEnd(); },
       GL_INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(glGetError(), c.error);
    // A second read proves that the call queued a single error and leaves the next case a clean
    // start.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // A bad index after a good one: the first value stays written.
  const GLuint pair[2] = {indexOf("gain"), 9};
  GLint values[2] = {0, 77};
  // Indices are handled in turn: gain's type is stored, then index 9 stops the call, and slot 1
  // keeps its 77.
  activeUniformsiv(program, 2, pair, GL_UNIFORM_TYPE, values);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
  EXPECT_EQ(values[0], 0x1406);
  EXPECT_EQ(values[1], 77);
  // bufSize 0 writes no log.
  char untouched[2] = {'x', 'x'};
  // A size of 0 is accepted for logs, whereas glGetActiveUniformName refuses it with
  // GL_INVALID_VALUE in the table above.
  infoLog(program, 0, &length, untouched);
  EXPECT_EQ(untouched[0], 'x');
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The block queries read the link output's block records; the library
// lays out no blocks (it refuses them), so the program's output here holds
// literal records in its place: two blocks, the second with two uniforms of
// which one sits in it.
TEST_F(GlslQueriesRuntimeTest, BlockQueriesReadTheBlockRecords) {
  const zticd::NameTable* t = gc_->names[zticd::kNamesGlslObjects];
  // Looks the program up by its name in the table's direct array, first checking that the array
  // exists and covers that name. The cast holds because the name came from glCreateProgram.
  auto* p = t->directObjects && program < t->directSize
                ? static_cast<zticd::GlslProgramObject*>(t->directObjects[program])
                : nullptr;
  ASSERT_NE(p, nullptr);
  // The records installed below live on this stack frame, so the original link output must be back
  // before the test returns. Use only EXPECT checks until then: a failing ASSERT would return
  // early and leave the program pointing at dead memory.
  const GlslLinkInfo saved = p->linkInfo;
  // Listed in reverse order so that the member query has to copy this list; merely counting up
  // from 0 would give a different answer.
  static const uint32_t kMembers[2] = {1, 0};
  GlslBlockRecord blocks[2] = {};
  blocks[0].name = "Lights";
  blocks[0].dataSize = 64;
  blocks[1].name = "Material";
  blocks[1].dataSize = 48;
  blocks[1].activeUniforms = 2;
  blocks[1].uniformIndices = kMembers;
  // The three slots answer the vertex, geometry and fragment queries in that order. The query
  // returns a flag, so 7 and 5 both read back as 1.
  blocks[1].referenced[0] = 7;
  blocks[1].referenced[1] = 0;
  blocks[1].referenced[2] = 5;
  blocks[1].binding = 3;
  GlslUniformRecord uniforms[2] = {};
  uniforms[0].name = "shine";
  // The records use the library's own type codes, which the query translates: 8 reads back as
  // 0x1406 and 14 as 0x8B5C.
  uniforms[0].type = 8;  // float
  uniforms[0].elements = 1;
  uniforms[0].activeSize = 1;
  uniforms[0].block = 1;
  // Word offset 5 reads back as byte 20, and the 2 of the next record as byte 8. The strides are
  // returned unscaled.
  uniforms[0].offset[0] = 5;
  uniforms[0].arrayStride = 16;
  uniforms[0].matrixStride = 0;
  uniforms[1].name = "colours";
  uniforms[1].type = 14;  // mat4
  uniforms[1].elements = 2;
  uniforms[1].activeSize = 2;
  uniforms[1].block = 1;
  uniforms[1].offset[0] = 2;
  uniforms[1].arrayStride = 64;
  uniforms[1].matrixStride = 16;
  uniforms[1].rowMajor = 1;
  p->linkInfo.blocks = blocks;
  p->linkInfo.blockCount = 2;
  // The longest name, "Material", has 8 characters plus the terminator.
  p->linkInfo.maxBlockNameLength = 9;
  p->linkInfo.uniforms = uniforms;
  // All the counts must match the two-entry array, since the original counts describe four
  // uniforms and would let queries run past it.
  p->linkInfo.settableCount = p->linkInfo.listedCount = p->linkInfo.totalCount = 2;
  p->linkInfo.samplerCount = 0;

  EXPECT_EQ(blockIndex(program, "Material"), 1u);
  EXPECT_EQ(blockIndex(program, "Lights"), 0u);
  // A prefix of "Lights" must not match; names are compared whole.
  EXPECT_EQ(blockIndex(program, "Light"), 0xFFFFFFFFu);
  struct Case {
    GLenum pname;
    GLint value;
  };
  const Case cases[] = {
      {GL_UNIFORM_BLOCK_BINDING, 3},
      {GL_UNIFORM_BLOCK_DATA_SIZE, 48},
      {GL_UNIFORM_BLOCK_NAME_LENGTH, 9},
      {GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, 2},
      {GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER, 1},
      {GL_UNIFORM_BLOCK_REFERENCED_BY_GEOMETRY_SHADER, 0},
      {GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pname);
    GLint v = 12345;
    blockiv(program, 1, c.pname, &v);
    EXPECT_EQ(v, c.value);
  }
  // The block has two members, so the third slot must keep its 7: the query writes as many values
  // as the block has active uniforms and no more.
  GLint members[3] = {7, 7, 7};
  blockiv(program, 1, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, members);
  EXPECT_EQ(members[0], 1);
  EXPECT_EQ(members[1], 0);
  EXPECT_EQ(members[2], 7);
  GLint bad = 12345;
  // A valid pname for uniforms but not for blocks. The refusal must leave the output as it was.
  blockiv(program, 1, GL_UNIFORM_SIZE, &bad);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(bad, 12345);
  char name[16];
  GLsizei length = -1;
  blockName(program, 1, sizeof name, &length, name);
  EXPECT_STREQ(name, "Material");
  EXPECT_EQ(length, 8);
  // Four bytes hold three characters and the terminator, so "Lights" becomes "Lig" with length 3.
  blockName(program, 0, 4, &length, name);
  EXPECT_STREQ(name, "Lig");
  EXPECT_EQ(length, 3);
  // A block member's values: its block, byte offset 4 x the word offset,
  // its strides and layout.
  struct Member {
    GLenum pname;
    GLint shine, colours;
  };
  const Member values[] = {
      {GL_UNIFORM_TYPE, 0x1406, 0x8B5C},
      {GL_UNIFORM_SIZE, 1, 2},
      {GL_UNIFORM_NAME_LENGTH, 6, 11},  // "colours[0]"
      {GL_UNIFORM_BLOCK_INDEX, 1, 1},
      {GL_UNIFORM_OFFSET, 20, 8},
      {GL_UNIFORM_ARRAY_STRIDE, 16, 64},
      {GL_UNIFORM_MATRIX_STRIDE, 0, 16},
      {GL_UNIFORM_IS_ROW_MAJOR, 0, 1},
  };
  for (const Member& m : values) {
    SCOPED_TRACE(m.pname);
    EXPECT_EQ(uniformValue(0, m.pname), m.shine);
    EXPECT_EQ(uniformValue(1, m.pname), m.colours);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Drops the pointers to the local arrays before they go out of scope.
  p->linkInfo = saved;
}

// The older queries on the same program: array element locations, the
// attached shaders in attach order, and the program log with its checks.
TEST_F(GlslQueriesRuntimeTest, ElementLocationsAttachedShadersAndTheProgramLog) {
  using LocationFn = GLint(APIENTRY*)(GLuint, const GLchar*);
  using AttachedFn = void(APIENTRY*)(GLuint, GLsizei, GLsizei*, GLuint*);
  using LogFn = void(APIENTRY*)(GLuint, GLsizei, GLsizei*, GLchar*);
  auto location = proc<LocationFn>("glGetUniformLocation");
  auto attached = proc<AttachedFn>("glGetAttachedShaders");
  auto programLog = proc<LogFn>("glGetProgramInfoLog");
  ASSERT_FALSE(HasFailure());
  const GLint tint = location(program, "tint");
  // Locations of later elements are computed from this one, and with -1 the "tint[0]" comparison
  // could pass on two failed lookups.
  ASSERT_GE(tint, 0);
  EXPECT_EQ(location(program, "tint[0]"), tint);
  // Elements have consecutive locations, and unlike the index query this one accepts any element
  // in range. With three elements, "tint[3]" is past the end and gives -1.
  EXPECT_EQ(location(program, "tint[2]"), tint + 2);
  EXPECT_EQ(location(program, "tint[3]"), -1);
  EXPECT_EQ(location(program, "tint[x]"), -1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLuint shaders[3] = {0, 0, 0};
  GLsizei count = -1;
  // There is room for three names but two shaders are attached, so count must come from the
  // program and not from the capacity.
  attached(program, 3, &count, shaders);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(shaders[0], vertex);
  EXPECT_EQ(shaders[1], fragment);
  // Seven characters and a terminator fill the array, so strlen stays inside it even if the call
  // writes nothing; the length would then be -1 against 7 and the check below fails.
  char text[8] = "xxxxxxx";
  GLsizei length = -1;
  programLog(program, sizeof text, &length, text);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Holds for whatever text the linker left, including none: both sides count the characters
  // copied, at most 7.
  EXPECT_EQ(length, static_cast<GLsizei>(std::strlen(text)));
  programLog(0, sizeof text, &length, text);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

}  // namespace
