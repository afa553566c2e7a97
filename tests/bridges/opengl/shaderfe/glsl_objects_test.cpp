// GLSL shader and program objects on a context made current: deferred
// deletion of attached shaders and current programs, the attached list with
// its holes and growth, the entry points' GL errors, the link and use
// sequences, validation, and the uniform locations and constant storage a
// link builds. The back end's GLSL and uniform-storage slots are recording
// stand-ins; every test ends with no block of the context's heap left.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bridges/opengl/context/gc_test_support.h"
#include "shaderfe/glsl_objects.h"

namespace zticd_test {
namespace {

using namespace zticd;

// What the back-end functions below count and how they answer. A test sets the switches before a
// call and reads the counters after it; SetUp replaces the whole object, so nothing carries over
// between tests.
struct BackEnd {
  int storageMade = 0;
  int storageReleased = 0;
  // The sizes asked for, in call order, which lets a test check that the vertex stage's storage is
  // made before the fragment stage's.
  std::vector<uint32_t> storageBytes;
  bool refuseStorage = false;
  int builds = 0;
  uint8_t buildReports = 0;  // what a build with a result says
  uint8_t hasCode = 0;
  int deletes = 0;
  int releases = 0;
};
// Global because the back-end slots are plain function pointers and receive no pointer to the
// test.
BackEnd gBack;
int gFailAfter = -1;  // allocations left before the heap refuses; -1: never

// The record returned is a heap word holding the byte count, so a test can read through the handle
// what size arrived here. A refusal returns before the counters move, which keeps made and
// released comparable.
void* createStorage(GlContext*, uint32_t bytes) {
  if (gBack.refuseStorage) return nullptr;
  ++gBack.storageMade;
  gBack.storageBytes.push_back(bytes);
  return new uint32_t(bytes);
}
// Deletes through uint32_t, the type createStorage allocated. Each record must arrive here exactly
// once for TearDown's balance to hold.
void releaseStorage(GlContext*, void* record) {
  ++gBack.storageReleased;
  delete static_cast<uint32_t*>(record);
}
// The result pointer may be null; such a build is counted but reports nothing.
void build(GlContext*, GlslProgramObject*, uint8_t* built) {
  ++gBack.builds;
  if (built) *built = gBack.buildReports;
}
uint8_t hasCode(GlContext*, GlslProgramObject*) { return gBack.hasCode; }
void deleteProgram(GlContext*, GlslProgramObject*) { ++gBack.deletes; }
void releaseProgram(GlContext*, GlslProgramObject*) { ++gBack.releases; }

// With gFailAfter at 2 the next two allocations succeed, and the third and all later ones fail
// until a test sets it back to -1. Successful requests go on to countingAlloc, so the count of
// live blocks stays right.
void* failingAlloc(GlContext* gc, uint32_t bytes) {
  if (gFailAfter == 0) return nullptr;
  if (gFailAfter > 0) --gFailAfter;
  return countingAlloc(gc, bytes);
}
// Draws on the same budget as failingAlloc, so a failure index counts both kinds of allocation in
// the order they happen.
void* failingCalloc(GlContext* gc, uint32_t count, uint32_t size) {
  if (gFailAfter == 0) return nullptr;
  if (gFailAfter > 0) --gFailAfter;
  return countingCalloc(gc, count, size);
}

// mvp takes four registers and tint three, seven in all or 112 bytes. The link tests rely on these
// sizes and on the declaration order, so an edit here changes their expected numbers.
constexpr const char* kVertex = R"(#version 110
uniform mat4 mvp;
uniform vec4 tint[3];
attribute vec4 position;
attribute vec2 uv;
varying vec2 texCoord;
void main() {
  texCoord = uv;
  gl_Position = mvp * position + tint[2];
}
)";

// offsets takes one register per vec2 element and scale a fourth. The sampler takes none and is
// listed apart from the other uniforms.
constexpr const char* kFragment = R"(#version 110
uniform sampler2D image;
uniform vec2 offsets[3];
uniform float scale;
varying vec2 texCoord;
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 3; ++i) sum += texture2D(image, texCoord + offsets[i]);
  gl_FragColor = sum * scale;
}
)";

// The plain pair declares no uniforms of its own, for tests that care about object lifetimes and
// state and not about storage.
constexpr const char* kPlainVertex = "void main() { gl_Position = gl_Vertex; }";
constexpr const char* kPlainFragment = "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }";

// Provides a current context whose GLSL and storage slots record their calls and whose allocator
// can be told to fail, with helpers that turn GL names into objects.
class GlslObjectsTest : public GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    gBack = {};
    gFailAfter = -1;
    gc_ = create();
    ASSERT_NE(gc_, nullptr);
    // The im functions take no context argument and act on the current one, so the context must be
    // current before a helper is used.
    ASSERT_EQ(bindAndMakeCurrent(gc_), 1);
    gc_->hw.createUniformStorage = createStorage;
    gc_->hw.releaseUniformStorage = releaseStorage;
    gc_->hw.buildGlslProgram = build;
    gc_->hw.hasGlslProgram = hasCode;
    gc_->hw.deleteGlslProgram = deleteProgram;
    gc_->hw.releaseGlslProgram = releaseProgram;
    // Installed after the context exists, so gFailAfter cannot disturb its creation. At -1 both
    // functions simply pass requests on.
    gc_->services.alloc = failingAlloc;
    gc_->services.calloc = failingCalloc;
    gc_->errorLatch = 0;
  }
  // An ASSERT can leave a test while allocations are set to fail, so that is undone first. The
  // storage balance is compared after the base tear-down, because programs still alive give up
  // their storage only when their context goes.
  void TearDown() override {
    gFailAfter = -1;
    GlContextTest::TearDown();
    EXPECT_EQ(gBack.storageMade, gBack.storageReleased) << "every hardware record released";
  }
  // Reading clears the latch, so each check sees only errors raised since the one before.
  uint32_t takeError() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  // Passing null lengths makes the text run to its terminator. The compile result is not checked
  // here, since some callers pass source that must fail or skip compiling.
  GLuint shader(GLenum type, const char* text, bool compile = true) {
    const GLuint s = imCreateShader(type);
    EXPECT_NE(s, 0u);
    imShaderSource(s, 1, &text, nullptr);
    if (compile) imCompileShader(s);
    return s;
  }
  // Attaches in the order given. A failed link is not reported here either; callers that need a
  // good link assert linkStatus themselves.
  GLuint program(std::initializer_list<GLuint> shaders, bool link = true) {
    const GLuint p = imCreateProgram();
    EXPECT_NE(p, 0u);
    for (GLuint s : shaders) imAttachShader(p, s);
    if (link) imLinkProgram(p);
    return p;
  }
  // Null once the name has no object. The cast does not check the kind, so the name must be a
  // shader's; programObject has the same condition for programs.
  GlslShaderObject* shaderObject(GLuint name) { return static_cast<GlslShaderObject*>(glslLookupObject(gc_, name)); }
  GlslProgramObject* programObject(GLuint name) {
    return static_cast<GlslProgramObject*>(glslLookupObject(gc_, name));
  }
  // Asks the name table and not the object, to show that a destroyed object also gave its name
  // back.
  bool nameUsed(GLuint name) { return gcNameTableIsUsed(gc_->names[kNamesGlslObjects], name); }

  GlContext* gc_ = nullptr;
};

// Deleting an attached shader only sets deletePending. Each detach lowers attachCount, here 2, 1,
// 0, and the pending shader is destroyed on reaching 0, together with its name and the library's
// shader.
TEST_F(GlslObjectsTest, AShaderDeletedWhileAttachedLivesUntilItsLastDetach) {
  const GLuint s = shader(GL_VERTEX_SHADER, kPlainVertex);
  const GLuint p1 = program({s}, false), p2 = program({s}, false);
  // Taken now, because the object that holds the handle is gone by the time the library is asked
  // about it.
  const uint32_t handle = shaderObject(s)->compilerHandle;
  EXPECT_EQ(shaderObject(s)->attachCount, 2u);
  imDeleteShader(s);
  ASSERT_NE(shaderObject(s), nullptr);
  EXPECT_EQ(shaderObject(s)->deletePending, 1);
  imDetachShader(p1, s);
  ASSERT_NE(shaderObject(s), nullptr);
  EXPECT_EQ(shaderObject(s)->attachCount, 1u);
  imDetachShader(p2, s);
  EXPECT_EQ(shaderObject(s), nullptr);
  EXPECT_FALSE(nameUsed(s));
  EXPECT_EQ(OGL_Compiler_GetShaderSourceLength(handle), 0u) << "the library's shader is gone";
  EXPECT_EQ(takeError(), 0u);
  // A pending shader also dies with the last program that holds it.
  const GLuint t = shader(GL_FRAGMENT_SHADER, kPlainFragment);
  imAttachShader(p1, t);
  imDeleteShader(t);
  // p1 is not current, so it dies at once and gives up its attachments. That was the last one t
  // had, so t goes with it.
  imDeleteProgram(p1);
  EXPECT_EQ(shaderObject(t), nullptr);
  EXPECT_EQ(programObject(p1), nullptr);
  EXPECT_EQ(takeError(), 0u);
}

// The list is an array with null holes. A detach clears an entry without moving the others, an
// attach takes a hole before the end, and the array grows only when no entry is free.
TEST_F(GlslObjectsTest, TheAttachedListRefusesRepeatsGrowsByThirtyTwoAndFillsHoles) {
  const GLuint p = program({}, false);
  std::vector<GLuint> shaders;
  // 34 shaders: 33 to push the list past its first 32 entries and one to put into the hole. They
  // stay uncompiled, because attaching does not need compiled code.
  for (int i = 0; i < 34; ++i) shaders.push_back(shader(GL_FRAGMENT_SHADER, kPlainFragment, false));
  imAttachShader(p, shaders[0]);
  // The repeat must fail before the shader's count is raised; a count of 2 would keep the shader
  // alive after its only detach.
  imAttachShader(p, shaders[0]);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(shaderObject(shaders[0])->attachCount, 1u);
  // The program object stays where it is while its list is reallocated, so this pointer holds for
  // the whole test.
  GlslProgramObject* po = programObject(p);
  EXPECT_EQ(po->attachedCapacity, 32u);
  // The 33rd shader finds 32 full entries, and the capacity goes to 64. It then sits at index 32,
  // right after those already there.
  for (int i = 1; i < 33; ++i) imAttachShader(p, shaders[i]);
  EXPECT_EQ(po->attachedCapacity, 64u);
  EXPECT_EQ(po->attachedCount, 33u);
  EXPECT_EQ(po->attachedShaders[32], shaderObject(shaders[32]));
  // The count falls to 32 while index 32 is still in use, so a walk over the list has to go beyond
  // attachedCount and skip nulls.
  imDetachShader(p, shaders[5]);
  EXPECT_EQ(po->attachedShaders[5], nullptr);
  EXPECT_EQ(po->attachedCount, 32u);
  imAttachShader(p, shaders[33]);
  EXPECT_EQ(po->attachedShaders[5], shaderObject(shaders[33]));
  // Index 5 is occupied again, but by shaders[33]. The search compares objects and not positions,
  // so shaders[5] counts as not attached.
  imDetachShader(p, shaders[5]);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION)) << "not attached";
}

// A current program is held by its use count in the way an attached shader is held by its attach
// count.
TEST_F(GlslObjectsTest, ADeletedCurrentProgramWorksUntilReplacedAndItsNameReturns) {
  const GLuint p = program({shader(GL_VERTEX_SHADER, kPlainVertex), shader(GL_FRAGMENT_SHADER, kPlainFragment)});
  const GLuint q = program({shader(GL_VERTEX_SHADER, kPlainVertex)});
  ASSERT_EQ(programObject(p)->linkStatus, 1);
  EXPECT_EQ(programObject(q)->hasVertexShader, 1);
  EXPECT_EQ(programObject(q)->hasFragmentShader, 0) << "a vertex shader alone";
  imUseProgram(p);
  EXPECT_EQ(gc_->glslInUse.program, programObject(p));
  EXPECT_EQ(programObject(p)->useCount, 1u);
  // The program is current, so only deletePending changes: it stays in glslInUse and the back end
  // is not yet told.
  imDeleteProgram(p);
  ASSERT_NE(programObject(p), nullptr);
  EXPECT_EQ(programObject(p)->deletePending, 1);
  EXPECT_EQ(gc_->glslInUse.program, programObject(p));
  EXPECT_EQ(gBack.deletes, 0);
  // Switching to q takes p's use count from 1 to 0. As p is pending, this call destroys it, with
  // exactly one delete in the back end, and frees its name.
  imUseProgram(q);
  EXPECT_EQ(programObject(p), nullptr);
  EXPECT_EQ(gBack.deletes, 1);
  EXPECT_FALSE(nameUsed(p));
  EXPECT_EQ(imCreateProgram(), p) << "the freed name is handed out again";
  EXPECT_EQ(takeError(), 0u);
}

// Puts the objects in different states before the context goes: v is attached and pending, f is
// attached only, and p is both current and pending. None of them may survive.
TEST_F(GlslObjectsTest, DestroyingTheContextDestroysEveryObject) {
  const GLuint v = shader(GL_VERTEX_SHADER, kVertex), f = shader(GL_FRAGMENT_SHADER, kFragment);
  const GLuint p = program({v, f});
  imDeleteShader(v);
  imUseProgram(p);
  imDeleteProgram(p);
  // Read while the objects still exist; after the destruction only the library can be asked about
  // these handles.
  const uint32_t handles[] = {shaderObject(v)->compilerHandle, programObject(p)->compilerHandle};
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->procs.destroy(gc_), 1);
  // The context is already destroyed, so it must leave the fixture's list or the tear-down would
  // destroy it a second time.
  created_.clear();
  EXPECT_EQ(gLiveBlocks, 0);
  EXPECT_EQ(OGL_Compiler_GetShaderSourceLength(handles[0]), 0u);
  EXPECT_EQ(OGL_Compiler_GetInfoLogLength(handles[1]), 0u);
}

TEST_F(GlslObjectsTest, ANewProgramHasNoSlotsAndItsDeletionForgetsTheValidatedProgram) {
  const GLuint p = program({}, false);
  const GlslProgramObject* po = programObject(p);
  // -1 marks an attribute or colour output without a slot, since 0 is a valid one.
  for (int32_t slot : po->attributeSlots) EXPECT_EQ(slot, -1);
  for (int32_t slot : po->fragDataSlots) EXPECT_EQ(slot, -1);
  // Sampler units use 48 and not -1 for none; that is one past the highest of the 48 sampler
  // indices.
  for (int32_t unit : po->samplerUnits) EXPECT_EQ(unit, 48);
  // The GL enums in turn are triangles as input, a triangle strip as output and interleaved
  // feedback.
  EXPECT_EQ(po->geometryInputType, static_cast<GLenum>(0x0004));
  EXPECT_EQ(po->geometryOutputType, static_cast<GLenum>(0x0005));
  EXPECT_EQ(po->feedbackBufferMode, static_cast<GLenum>(0x8C8C));
  EXPECT_EQ(po->attachedCapacity, 32u);
  // The state validation's last program is forgotten when that program dies.
  gc_->validation.seenProgramName = p;
  gc_->validation.seenProgramLinks = 3;
  const GLuint q = program({}, false);
  // Deleting q first proves that the reset depends on the name and does not happen on every
  // deletion.
  imDeleteProgram(q);
  EXPECT_EQ(gc_->validation.seenProgramName, p) << "another program leaves it alone";
  imDeleteProgram(p);
  EXPECT_EQ(gc_->validation.seenProgramName, 0xFFFFFFFFu);
  EXPECT_EQ(gc_->validation.seenProgramLinks, 0xFFFFFFFFu);
}

TEST_F(GlslObjectsTest, BoundAttributeLocationsReachTheSlots) {
  const GLuint p = program({shader(GL_VERTEX_SHADER, kVertex), shader(GL_FRAGMENT_SHADER, kFragment)}, false);
  // Locations take effect at a link, so both are bound before the first one. They are given in
  // reverse of the declaration order, to show that the location and the register are independent.
  imBindAttribLocation(p, 5, "uv");
  imBindAttribLocation(p, 2, "position");
  EXPECT_EQ(takeError(), 0u);
  imLinkProgram(p);
  const GlslProgramObject* po = programObject(p);
  ASSERT_EQ(po->linkStatus, 1);
  // The slot index is 16 plus the location: 2 gives 18 and 5 gives 21. The mask has those two
  // bits, 0x40000 + 0x200000 = 0x240000.
  EXPECT_EQ(po->attributeSlots[18], 0) << "position, generic 2, reads register 0";
  EXPECT_EQ(po->attributeSlots[21], 1) << "uv, generic 5, reads register 1";
  EXPECT_EQ(po->attributeSlotMask, 0x240000u);
}

// One pattern runs through the table: an unknown name is GL_INVALID_VALUE and an object of the
// wrong kind GL_INVALID_OPERATION. Name 0 is GL_INVALID_VALUE as well, except where deleting or
// validating it is silently accepted.
TEST_F(GlslObjectsTest, EntryPointsSetTheirErrors) {
  // s is never attached to p, which the detach case needs. The cases share both objects, so a new
  // case must not attach, link or delete them.
  const GLuint s = shader(GL_VERTEX_SHADER, kPlainVertex);
  const GLuint p = program({}, false);
  const GLuint unlinked = program({}, false);
  const char* text = "void main() {}";
  // An error of 0 means that the call has to be accepted in silence.
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  };
  const Case cases[] = {
      {"CreateShader of a bad type", [] { EXPECT_EQ(imCreateShader(GL_TEXTURE_2D), 0u); }, GL_INVALID_ENUM},
      {"ShaderSource count < 0", [&] { imShaderSource(s, -1, &text, nullptr); }, GL_INVALID_VALUE},
      {"ShaderSource without strings", [&] { imShaderSource(s, 1, nullptr, nullptr); }, GL_INVALID_VALUE},
      {"ShaderSource of 0", [&] { imShaderSource(0, 1, &text, nullptr); }, GL_INVALID_VALUE},
      {"ShaderSource of a program", [&] { imShaderSource(p, 1, &text, nullptr); }, GL_INVALID_OPERATION},
      {"ShaderSource of no object", [&] { imShaderSource(999, 1, &text, nullptr); }, GL_INVALID_VALUE},
      {"CompileShader of a program", [&] { imCompileShader(p); }, GL_INVALID_OPERATION},
      {"DeleteShader of 0", [] { imDeleteShader(0); }, 0},
      {"DeleteShader of a program", [&] { imDeleteShader(p); }, GL_INVALID_OPERATION},
      {"AttachShader of 0", [&] { imAttachShader(p, 0); }, GL_INVALID_VALUE},
      {"AttachShader to a shader", [&] { imAttachShader(s, s); }, GL_INVALID_OPERATION},
      {"AttachShader of a program", [&] { imAttachShader(p, p); }, GL_INVALID_OPERATION},
      {"DetachShader not attached", [&] { imDetachShader(p, s); }, GL_INVALID_OPERATION},
      {"DetachShader of 0", [&] { imDetachShader(0, s); }, GL_INVALID_VALUE},
      {"LinkProgram of 0", [] { imLinkProgram(0); }, GL_INVALID_VALUE},
      {"LinkProgram of a shader", [&] { imLinkProgram(s); }, GL_INVALID_OPERATION},
      {"UseProgram unlinked", [&] { imUseProgram(unlinked); }, GL_INVALID_OPERATION},
      {"UseProgram of a shader", [&] { imUseProgram(s); }, GL_INVALID_OPERATION},
      {"UseProgram of no object", [] { imUseProgram(12345); }, GL_INVALID_VALUE},
      {"ValidateProgram of 0", [] { imValidateProgram(0); }, 0},
      {"DeleteProgram of 0", [] { imDeleteProgram(0); }, 0},
      {"DeleteProgram of a shader", [&] { imDeleteProgram(s); }, GL_INVALID_OPERATION},
      {"DeleteObjectARB of 0", [] { imDeleteObjectARB(0); }, GL_INVALID_VALUE},
      {"DeleteObjectARB of no object", [] { imDeleteObjectARB(777); }, GL_INVALID_VALUE},
      {"ProgramParameteri of 0", [] { imProgramParameteriARB(0, GL_GEOMETRY_VERTICES_OUT_ARB, 4); }, GL_INVALID_VALUE},
      {"ProgramParameteri of a shader", [&] { imProgramParameteriARB(s, GL_GEOMETRY_VERTICES_OUT_ARB, 4); },
       GL_INVALID_OPERATION},
      {"ProgramParameteri fan output", [&] { imProgramParameteriARB(p, GL_GEOMETRY_OUTPUT_TYPE_ARB, GL_TRIANGLE_FAN); },
       GL_INVALID_VALUE},
      {"ProgramParameteri bad pname", [&] { imProgramParameteriARB(p, GL_TEXTURE_2D, 0); }, GL_INVALID_VALUE},
      {"ProgramParameteri too many vertices",
       [&] { imProgramParameteriARB(p, GL_GEOMETRY_VERTICES_OUT_ARB, gc_->limits.maxGeometryOutputVertices + 1); },
       GL_INVALID_VALUE},
      {"BindAttribLocation at the maximum", [&] { imBindAttribLocation(p, 16, "a"); }, GL_INVALID_VALUE},
      {"BindAttribLocation gl_", [&] { imBindAttribLocation(p, 1, "gl_Vertex"); }, GL_INVALID_VALUE},
      {"BindAttribLocation without name", [&] { imBindAttribLocation(p, 1, nullptr); }, GL_INVALID_VALUE},
      {"BindAttribLocation of a shader", [&] { imBindAttribLocation(s, 1, "a"); }, GL_INVALID_OPERATION},
      {"BindFragDataLocation colour 8", [&] { imBindFragDataLocation(p, 8, "c"); }, GL_INVALID_VALUE},
      {"BindFragDataLocation gl_", [&] { imBindFragDataLocation(p, 0, "gl_FragColor"); }, GL_INVALID_VALUE},
      {"BindFragDataLocation unlinked name", [&] { imBindFragDataLocation(p, 1, "c"); }, 0},
      {"UniformBlockBinding past the bindings",
       [&] { imUniformBlockBinding(p, 0, static_cast<GLuint>(gc_->limits.maxUniformBufferBindings)); },
       GL_INVALID_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The latch is emptied after every case, so one case's error cannot satisfy or spoil the next.
    c.call();
    EXPECT_EQ(takeError(), c.error);
  }
  // Inside glBegin/glEnd every command refuses before its own checks.
  gc_->batch.DeferredMode = kDeferredInBegin;
  EXPECT_EQ(imCreateProgram(), 0u);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // Outside glBegin a link of 0 gives GL_INVALID_VALUE, as in the table. The different error here
  // shows that the state is checked before the name.
  imLinkProgram(0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // Has to be restored, or every call below would be refused as well.
  gc_->batch.DeferredMode = kDeferredNone;
  // Accepted geometry parameters keep the GL enum.
  imProgramParameteriARB(p, GL_GEOMETRY_INPUT_TYPE_ARB, GL_LINES_ADJACENCY_ARB);
  imProgramParameteriARB(p, GL_GEOMETRY_OUTPUT_TYPE_ARB, GL_LINE_STRIP);
  const GLint most = gc_->limits.maxGeometryOutputVertices;
  // The limit itself is accepted, while one more was refused in the table.
  imProgramParameteriARB(p, GL_GEOMETRY_VERTICES_OUT_ARB, most);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(programObject(p)->geometryInputType, static_cast<GLenum>(0x000A));
  EXPECT_EQ(programObject(p)->geometryOutputType, static_cast<GLenum>(0x0003));
  EXPECT_EQ(programObject(p)->geometryVerticesOut, most);
  EXPECT_EQ(programObject(p)->linkedOutputType, static_cast<GLenum>(0x0005)) << "only a link takes the output type";
  // DeleteObjectARB takes shaders and programs alike.
  imDeleteObjectARB(s);
  imDeleteObjectARB(p);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(shaderObject(s), nullptr);
  EXPECT_EQ(programObject(p), nullptr);
}

// The strings are joined into one source, each cut at its length or its terminator, whichever
// comes first. A negative length, or no length array, means up to the terminator.
TEST_F(GlslObjectsTest, ShaderSourceJoinsItsStrings) {
  const GLuint s = imCreateShader(GL_FRAGMENT_SHADER);
  const char* parts[] = {"abcdef", nullptr, "gh\0ij", "klm", "nop"};
  // In turn: 3 of "abcdef" gives abc; the null string gives nothing despite its 5; 5 of "gh\0ij"
  // stops at the zero and gives gh; -1 takes all of klm; 2 of "nop" gives no.
  const GLint lengths[] = {3, 5, 5, -1, 2};
  imShaderSource(s, 5, parts, lengths);
  EXPECT_STREQ(OGL_Compiler_GetShaderSource(shaderObject(s)->compilerHandle), "abcghklmno");
  // Without lengths the first string is taken whole, and the null one is still skipped.
  imShaderSource(s, 2, parts, nullptr);
  EXPECT_STREQ(OGL_Compiler_GetShaderSource(shaderObject(s)->compilerHandle), "abcdef");
  // A count of 0 is legal and empties the source. That also prepares the next check, where an
  // unchanged source has to be the empty one.
  imShaderSource(s, 0, parts, nullptr);
  EXPECT_STREQ(OGL_Compiler_GetShaderSource(shaderObject(s)->compilerHandle), "");
  EXPECT_EQ(takeError(), 0u);
  // The very next allocation fails. Joining has to finish before the old source is replaced, so
  // the failure leaves "" and not "abcdef" or a part of it.
  gFailAfter = 0;
  imShaderSource(s, 1, parts, nullptr);
  gFailAfter = -1;
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_STREQ(OGL_Compiler_GetShaderSource(shaderObject(s)->compilerHandle), "") << "source unchanged";
}

TEST_F(GlslObjectsTest, CompileAndLinkResultsAndLogs) {
  // The undeclared name stands on the second line of the text, which the log gives as 0:2.
  const GLuint bad = shader(GL_FRAGMENT_SHADER, "void main() {\n  gl_FragColor = missing;\n}\n");
  EXPECT_EQ(shaderObject(bad)->compileStatus, 0);
  EXPECT_NE(std::string(OGL_Compiler_GetInfoLog(shaderObject(bad)->compilerHandle)).find("0:2: 'missing'"),
            std::string::npos);
  const GLuint good = shader(GL_FRAGMENT_SHADER, kPlainFragment);
  EXPECT_EQ(shaderObject(good)->compileStatus, 1);
  // Nothing attached: the library is still asked, and every stage flag is clear.
  const GLuint empty = program({});
  GlslProgramObject* e = programObject(empty);
  // The serial counts attempts: this first link fails and still makes it 1.
  EXPECT_EQ(e->linkSerial, 1u);
  EXPECT_EQ(e->linkStatus, 0);
  EXPECT_EQ(e->hasVertexShader + e->hasGeometryShader + e->hasFragmentShader, 0);
  EXPECT_STREQ(OGL_Compiler_GetInfoLog(e->compilerHandle), "ERROR: Linking: no shader objects are attached\n");
  // A good link, then a failed relink: the serial counts both, the tables stay.
  const GLuint p = program({shader(GL_VERTEX_SHADER, kVertex), shader(GL_FRAGMENT_SHADER, kFragment)});
  GlslProgramObject* po = programObject(p);
  ASSERT_EQ(po->linkStatus, 1) << OGL_Compiler_GetInfoLog(po->compilerHandle);
  EXPECT_EQ(po->hasVertexShader, 1);
  EXPECT_EQ(po->hasFragmentShader, 1);
  EXPECT_EQ(po->hasGeometryShader, 0);
  // Both pointers are kept to compare identity after the relink. Equal contents would not be
  // enough, since a rebuilt table could hold the same values.
  const GlslUniformRecord* records = po->linkInfo.uniforms;
  UniformStorageHandle* vertexStorage = po->constantBuffers[0][0];
  // One uncompiled shader makes the whole link fail. The status and serial change, but the uniform
  // records and the storage of the last good link stay in place.
  imAttachShader(p, bad);
  imLinkProgram(p);
  EXPECT_EQ(po->linkSerial, 2u);
  EXPECT_EQ(po->linkStatus, 0);
  EXPECT_NE(std::string(OGL_Compiler_GetInfoLog(po->compilerHandle)).find("is not compiled"), std::string::npos);
  EXPECT_EQ(po->linkInfo.uniforms, records);
  EXPECT_EQ(po->constantBuffers[0][0], vertexStorage);
  EXPECT_EQ(takeError(), 0u);
}

// useCount counts the contexts in which the program is current and not the calls. The marks tell
// which state has to be set up again.
TEST_F(GlslObjectsTest, UseProgramCountsContextsAndMarksTheProgramState) {
  const GLuint p = program({shader(GL_VERTEX_SHADER, kPlainVertex), shader(GL_FRAGMENT_SHADER, kPlainFragment)});
  // Linking and creating objects may have left marks; clearing them lets word 8 be compared
  // exactly.
  std::memset(&gc_->dirty, 0, sizeof gc_->dirty);
  imUseProgram(p);
  GlslProgramObject* po = programObject(p);
  EXPECT_EQ(po->useCount, 1u);
  EXPECT_EQ(gBack.builds, 1);
  EXPECT_EQ(gc_->glslInUse.hasVertexShader, 1);
  EXPECT_EQ(gc_->glslInUse.hasFragmentShader, 1);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0x8000u);
  EXPECT_EQ(gc_->dirty.gl.words[0] & 0x100u, 0x100u);
  // Again: no count, and dirty only when the back end built new code.
  std::memset(&gc_->dirty, 0, sizeof gc_->dirty);
  // The back end is asked to build on every use, here a second time. As it reports nothing new,
  // word 8 stays 0.
  imUseProgram(p);
  EXPECT_EQ(po->useCount, 1u);
  EXPECT_EQ(gBack.builds, 2);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0u);
  gBack.buildReports = 1;
  imUseProgram(p);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0x8000u);
  // A changed sampler serial marks all 48 samplers of the current program.
  po->samplerSerial = 7;
  imUseProgram(p);
  // Twelve hexadecimal Fs are 48 bits, one for each sampler.
  EXPECT_EQ(gc_->glsl.samplerDirtyMask, 0xFFFFFFFFFFFFull);
  EXPECT_EQ(gc_->glsl.samplerSerial, 7u);
  EXPECT_EQ(gc_->dirty.gl.words[8] & 0x100000u, 0x100000u);
  // Back to fixed function.
  std::memset(&gc_->dirty, 0, sizeof gc_->dirty);
  // Releases the program, clears the stage flags and sets the output type back to triangle strips.
  // Word 8 collects three marks more than a plain change of program, which sets only 0x8000.
  imUseProgram(0);
  EXPECT_EQ(gc_->glslInUse.program, nullptr);
  EXPECT_EQ(po->useCount, 0u);
  EXPECT_EQ(gc_->glslInUse.hasVertexShader + gc_->glslInUse.hasFragmentShader, 0);
  EXPECT_EQ(gc_->glsl.programOutputType, static_cast<GLenum>(GL_TRIANGLE_STRIP));
  EXPECT_EQ(gc_->dirty.gl.words[8], 0x10000u | 0x20000u | 0x1000000u | 0x8000u);
  // Transform feedback in progress refuses a change of program.
  gc_->transformFeedback.active = 1;
  // The use is refused before anything changes, so fixed function stays in force. The link is
  // refused too, although p is not the current program.
  imUseProgram(p);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc_->glslInUse.program, nullptr);
  imLinkProgram(p);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->transformFeedback.active = 0;
  EXPECT_EQ(takeError(), 0u);
}

// validateFlags holds the reason: 0 for success, 1 when the library refuses the program and 2 when
// there is no hardware code. The failing case comes first, so the second also shows that an old
// flag and log are replaced.
TEST_F(GlslObjectsTest, ValidationReportsTheFirstReasonInTheLog) {
  const GLuint p = program({shader(GL_VERTEX_SHADER, kPlainVertex), shader(GL_FRAGMENT_SHADER, kPlainFragment)});
  GlslProgramObject* po = programObject(p);
  struct Case {
    uint8_t hasCode;
    uint32_t flags;
    const char* log;
  };
  const Case cases[] = {
      {0, 2, "Validation failed : can't creat proper hardware code!\n"},
      {1, 0, "Validation successful.\n"},
  };
  for (const Case& c : cases) {
    gBack.hasCode = c.hasCode;
    imValidateProgram(p);
    EXPECT_EQ(po->validateFlags, c.flags);
    EXPECT_STREQ(OGL_Compiler_GetInfoLog(po->compilerHandle), c.log);
  }
  // An unlinked program is refused by the library, which writes the log.
  const GLuint q = program({}, false);
  imValidateProgram(q);
  EXPECT_EQ(programObject(q)->validateFlags, 1u);
  EXPECT_EQ(takeError(), 0u);
}

// Two samplers of different targets on one unit fail validation until one
// of them moves; without a fragment stage, the fixed-function texture
// enabled on a unit counts as a target read there.
TEST_F(GlslObjectsTest, ValidationFindsTextureTargetConflicts) {
  // Hardware code is reported as present, or validation would stop before it compares targets.
  gBack.hasCode = 1;
  // The shader reads from both samplers, so neither drops out of the link as unused.
  const char* kTwoTargets =
      "uniform sampler2D flat; uniform samplerCube round;\n"
      "void main() { gl_FragColor = texture2D(flat, vec2(0.5)) + textureCube(round, vec3(1.0)); }";
  const GLuint p = program({shader(GL_VERTEX_SHADER, kPlainVertex), shader(GL_FRAGMENT_SHADER, kTwoTargets)});
  GlslProgramObject* po = programObject(p);
  ASSERT_EQ(po->linkStatus, 1) << OGL_Compiler_GetInfoLog(po->compilerHandle);
  // imUniform1i writes to the current program, so p has to be in use before its sampler units can
  // be set.
  imUseProgram(p);
  const GLint flat = imGetUniformLocation(p, "flat"), round = imGetUniformLocation(p, "round");
  struct Case {
    GLint flatUnit, roundUnit;
    uint32_t flags;
    const char* log;
  };
  // Units 0 and 1 pass, both samplers on unit 3 give flag 4, and moving one to unit 4 passes again
  // without a relink. Validation therefore reads the units as they are now.
  const Case cases[] = {
      {0, 1, 0, "Validation successful.\n"},
      {3, 3, 4, "Validation failed : texture target conflict in one unit!\n"},
      {3, 4, 0, "Validation successful.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flatUnit * 10 + c.roundUnit);
    imUniform1i(flat, c.flatUnit);
    imUniform1i(round, c.roundUnit);
    imValidateProgram(p);
    EXPECT_EQ(po->validateFlags, c.flags);
    EXPECT_STREQ(OGL_Compiler_GetInfoLog(po->compilerHandle), c.log);
  }
  // Without hardware code that is the verdict, before any target check.
  gBack.hasCode = 0;
  // flat is still on unit 3 from the last case, so this brings the conflict back. The expected
  // flag is nevertheless 2 and not 4, because missing code is checked first.
  imUniform1i(round, 3);
  imValidateProgram(p);
  EXPECT_EQ(po->validateFlags, 2u);
  EXPECT_STREQ(OGL_Compiler_GetInfoLog(po->compilerHandle), "Validation failed : can't creat proper hardware code!\n");
  gBack.hasCode = 1;
  // A vertex-only program reading unit 0 as 2D while unit 0 has a cube map
  // enabled for fixed-function texturing; disabling it clears the conflict.
  const char* kVertexTexture =
      "#version 120\nuniform sampler2D height;\n"
      "void main() { gl_Position = gl_Vertex + texture2D(height, vec2(0.5)); }";
  const GLuint vs = shader(GL_VERTEX_SHADER, kVertexTexture);
  ASSERT_EQ(shaderObject(vs)->compileStatus, 1) << OGL_Compiler_GetInfoLog(shaderObject(vs)->compilerHandle);
  // height keeps its initial unit 0, which is also the unit that imEnable affects here. p stays
  // current, so q is validated without being in use.
  const GLuint q = program({vs});
  GlslProgramObject* qo = programObject(q);
  ASSERT_EQ(qo->linkStatus, 1) << OGL_Compiler_GetInfoLog(qo->compilerHandle);
  imEnable(GL_TEXTURE_CUBE_MAP);
  imValidateProgram(q);
  EXPECT_EQ(qo->validateFlags, 4u);
  imDisable(GL_TEXTURE_CUBE_MAP);
  // Fixed-function texturing is still on, but its 2D target now matches the sampler. It is the
  // difference in targets that fails, not the sharing of a unit.
  imEnable(GL_TEXTURE_2D);
  imValidateProgram(q);
  EXPECT_EQ(qo->validateFlags, 0u);
  imDisable(GL_TEXTURE_2D);
  imUseProgram(0);
  EXPECT_EQ(takeError(), 0u);
}

// The constant layout of kVertex and kFragment: one 16-byte register per
// scalar, vector or matrix column, in slot 0 of each stage.
TEST_F(GlslObjectsTest, LinkBuildsLocationsAndConstantStorage) {
  const GLuint p = program({shader(GL_VERTEX_SHADER, kVertex), shader(GL_FRAGMENT_SHADER, kFragment)});
  GlslProgramObject* po = programObject(p);
  ASSERT_EQ(po->linkStatus, 1) << OGL_Compiler_GetInfoLog(po->compilerHandle);
  EXPECT_EQ(takeError(), 0u);
  const GlslLinkInfo& info = po->linkInfo;
  // Four and not five: the sampler is counted in samplerCount instead.
  ASSERT_EQ(info.listedCount, 4u);
  struct Expect {
    const char* name;
    uint32_t type, elements, firstLocation;
  };
  // Each array element takes a location of its own: mvp has 0, tint 1 to 3, offsets 4 to 6 and
  // scale 7. The sampler follows at 8.
  const Expect records[] = {{"mvp", 14, 1, 0}, {"tint", 11, 3, 1}, {"offsets", 9, 3, 4}, {"scale", 8, 1, 7}};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(records[i].name);
    EXPECT_STREQ(info.uniforms[i].name, records[i].name);
    EXPECT_EQ(info.uniforms[i].type, records[i].type);
    EXPECT_EQ(info.uniforms[i].elements, records[i].elements);
    EXPECT_EQ(info.uniforms[i].firstLocation, records[i].firstLocation);
  }
  ASSERT_EQ(info.samplerCount, 1u);
  EXPECT_EQ(info.samplers[0].firstLocation, 8u);
  EXPECT_EQ(po->locations.uniformCount, 8u);
  EXPECT_EQ(po->locations.totalCount, 9u);
  // Each location leads to the index of its record. Location 5 gives 2, which is offsets, and its
  // distance from firstLocation 4 gives element 1. The final 0 is an index among the samplers, not
  // mvp.
  const uint32_t entries[] = {0, 1, 1, 1, 2, 2, 2, 3, 0};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(po->locations.entries[i], entries[i]) << i;
  // Element 2 of tint starts 2 registers after element 0; of offsets (vec2) likewise.
  EXPECT_EQ(info.uniforms[1].offset[0], 16u);
  EXPECT_EQ(info.uniforms[2].offset[2], 0u);
  EXPECT_EQ(info.uniforms[3].offset[2], 12u);
  // Vertex slot 0: mvp and tint, 28 words; fragment slot 0: offsets and scale, 13 words.
  ASSERT_NE(po->constantBuffers[0][0], nullptr);
  ASSERT_NE(po->constantBuffers[2][0], nullptr);
  EXPECT_EQ(po->constantBuffers[1][0], nullptr);
  EXPECT_EQ(po->constantBuffers[0][1], nullptr);
  EXPECT_EQ(po->constantBufferOffsets[0][0], 0u);
  EXPECT_EQ(po->constantBufferOffsets[1][0], 0u);
  EXPECT_EQ(po->constantBufferSizes[1][0], 0);
  EXPECT_EQ(po->constantBufferSizes[0][0], 112);
  // The size used is 13 words, 52 bytes, while the storage beneath is rounded up to whole
  // registers, 64 bytes. The vertex stage's 28 words already fill seven registers, so its two
  // sizes agree.
  EXPECT_EQ(po->constantBufferSizes[2][0], 52);
  EXPECT_EQ(po->constantBuffers[0][0]->storage->size, 112);
  EXPECT_EQ(po->constantBuffers[2][0]->storage->size, 64);
  EXPECT_EQ(gBack.storageBytes, (std::vector<uint32_t>{112, 64}));
  const UniformStorageHandle* f = po->constantBuffers[2][0];
  // New storage is not bound yet and counts as changed throughout: 64 bytes are four registers,
  // each with its own dirty entry. That way the zeros in the shadow copy also reach the back end.
  EXPECT_EQ(f->bound, 0);
  EXPECT_EQ(f->dirty, 1);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(f->storage->uniformUsers->dirtyMap[r], 1) << r;
  for (int b = 0; b < 64; ++b) EXPECT_EQ(f->storage->shadow[b], 0) << b;
  // The sampler reads unit 0 at fragment index 0; nothing else has a unit.
  EXPECT_EQ(po->samplerUnits[0], 0);
  EXPECT_EQ(po->samplerUnits[1], 48);
  EXPECT_EQ(po->samplerUnits[16], 48);
  // A link marks all 48 samplers, although this program uses only one.
  EXPECT_EQ(po->textureSamplerMask, 0xFFFFFFFFFFFFull);
  // Attributes: position at generic location 0 (slot 0), uv at 1 (slot 17).
  EXPECT_EQ(po->attributeSlots[0], 0);
  EXPECT_EQ(po->attributeSlots[17], 1);
  // Bits 0 and 17. Location 0 has slot 0 and not 16, unlike the later locations, whose slot is 16
  // plus the number.
  EXPECT_EQ(po->attributeSlotMask, 0x20001u);
  EXPECT_EQ(po->inputMask, 0x10000u);
  EXPECT_EQ(po->fragDataSlots[0], 0);
  EXPECT_EQ(po->fragDataSlots[1], -1);
  // A relink releases both handles before it makes new, zeroed storage.
  po->constantBuffers[2][0]->storage->shadow[0] = 0x7F;
  imLinkProgram(p);
  // Two released and four made: one pair for each of the two links.
  EXPECT_EQ(gBack.storageReleased, 2);
  EXPECT_EQ(gBack.storageMade, 4);
  EXPECT_EQ(po->constantBuffers[2][0]->storage->shadow[0], 0);
}

TEST_F(GlslObjectsTest, StorageIsRoundedToRegistersAndReleasedOnFailure) {
  // The size is given in words: 5 words are 20 bytes, which round up to two registers or 32 bytes.
  UniformStorageHandle* h = gcCreateUniformStorage(gc_, 5);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->storage->size, 32);
  EXPECT_EQ(h->dirty, 1);
  EXPECT_EQ(h->storage->uniformUsers->dirtyMap[1], 1);
  EXPECT_EQ(h->storage->uniformUsers->users, nullptr);
  // The record holds the byte count that createStorage received, so the back end is given the
  // rounded size and not 20.
  EXPECT_EQ(*static_cast<uint32_t*>(h->storage->backEnd), 32u);
  gcFreeUniformStorage(gc_, h);
  // Null is accepted and releases nothing, as the count of 1 below confirms.
  gcFreeUniformStorage(gc_, nullptr);
  EXPECT_EQ(gBack.storageReleased, 1);
  // Every allocation that fails, and a back end without storage, leave nothing behind.
  for (int fail = 0; fail < 5; ++fail) {
    const int live = gLiveBlocks;
    gFailAfter = fail;
    EXPECT_EQ(gcCreateUniformStorage(gc_, 8), nullptr) << fail;
    // Switched off before the next check, so the failure affects only the call under test.
    gFailAfter = -1;
    EXPECT_EQ(gLiveBlocks, live) << fail;
  }
  // Now the heap works and the back end refuses. The switch stays on, because the link below has
  // to fail for the same reason.
  gBack.refuseStorage = true;
  EXPECT_EQ(gcCreateUniformStorage(gc_, 8), nullptr);
  // A link that cannot make its storage keeps its status but latches the error.
  const GLuint p = program({shader(GL_VERTEX_SHADER, kVertex)});
  // The shaders did link, so the status stays 1; the missing storage shows only in the error latch
  // and in the empty location table.
  EXPECT_EQ(programObject(p)->linkStatus, 1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(programObject(p)->locations.totalCount, 0u) << "the location table was not built";
}

}  // namespace
}  // namespace zticd_test
