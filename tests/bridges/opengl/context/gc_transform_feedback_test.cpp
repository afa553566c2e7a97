// The transform-feedback entry points on a context made current: argument
// and state errors, the buffers marked at glBeginTransformFeedback, the
// varying list a program keeps (refused counts, failed allocations), and the
// varying query that reads only what the last link built.
#include <string>
#include <vector>

#include "gc_test_support.h"
#include "glcore/transform_feedback.h"
#include "win32/win32_control.h"

namespace zticd_test {
namespace {

using namespace zticd;

struct HwCalls {
  int begin = 0;
  int end = 0;
};
HwCalls gHw;
void countBegin(GlContext*) { ++gHw.begin; }
void countEnd(GlContext*) { ++gHw.end; }

class TransformFeedbackTest : public GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    gHw = {};
    gc_ = create();
    ASSERT_NE(gc_, nullptr);
    ASSERT_EQ(bindAndMakeCurrent(gc_), 1);
    gc_->hw.beginTransformFeedback = countBegin;
    gc_->hw.endTransformFeedback = countEnd;
    program_.kind = kGlslObjectProgram;
    program_.name = 5;
    shader_.kind = kGlslObjectShader;
    shader_.name = 6;
    NameTable* glsl = gc_->names[kNamesGlslObjects];
    ASSERT_EQ(gcNameTableStore(glsl, gc_, 5, &program_), 1);
    ASSERT_EQ(gcNameTableStore(glsl, gc_, 6, &shader_), 1);
    gc_->errorLatch = 0;
  }
  void TearDown() override {
    if (gc_) {
      gcFreeTransformFeedbackVaryings(gc_, &program_);
      // The records live in the fixture: the table must not destroy them.
      NameTable* glsl = gc_->names[kNamesGlslObjects];
      gcNameTableStore(glsl, gc_, 5, nullptr);
      gcNameTableStore(glsl, gc_, 6, nullptr);
      gc_->glslInUse.program = nullptr;
    }
    GlContextTest::TearDown();
  }
  uint32_t takeError() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < program_.varyingCount; ++i) out.push_back(program_.varyingNames[i]);
    return out;
  }
  // The program in use, with a vertex shader, and count varyings in mode.
  void useProgramWith(GLenum mode, std::vector<const char*> varyings) {
    imTransformFeedbackVaryings(5, static_cast<GLsizei>(varyings.size()), varyings.data(), mode);
    ASSERT_EQ(takeError(), 0u);
    gc_->glslInUse.program = &program_;
    gc_->glslInUse.hasVertexShader = 1;
  }

  GlContext* gc_ = nullptr;
  GlslProgramObject program_ = {};
  GlslProgramObject shader_ = {};
};

TEST_F(TransformFeedbackTest, VaryingsAreCopiedWithTheLongestNameLength) {
  const char* varyings[] = {"a", "pos"};
  imTransformFeedbackVaryings(5, 2, varyings, GL_INTERLEAVED_ATTRIBS);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(program_.feedbackBufferMode, 0x8C8Cu);
  EXPECT_EQ(program_.varyingCount, 2u);
  EXPECT_EQ(program_.varyingMaxLength, 4u);  // "pos" and its terminator
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "pos"}));
  EXPECT_NE(program_.varyingNames[1], varyings[1]) << "a private copy";

  // A new list replaces the old one; no names is an empty list.
  const char* four[] = {"w", "xy", "xyz", "xyzw"};
  imTransformFeedbackVaryings(5, 4, four, GL_SEPARATE_ATTRIBS);
  EXPECT_EQ(program_.varyingMaxLength, 5u);
  EXPECT_EQ(names(), (std::vector<std::string>{"w", "xy", "xyz", "xyzw"}));
  imTransformFeedbackVaryings(5, 0, nullptr, GL_INTERLEAVED_ATTRIBS);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(program_.varyingCount, 0u);
  EXPECT_EQ(program_.varyingNames, nullptr);
  EXPECT_EQ(program_.varyingMaxLength, 0u);
}

TEST_F(TransformFeedbackTest, RefusedVaryingListsLeaveTheOldList) {
  const char* old[] = {"keep", "me"};
  imTransformFeedbackVaryings(5, 2, old, GL_INTERLEAVED_ATTRIBS);
  ASSERT_EQ(takeError(), 0u);
  const char* five[] = {"a", "b", "c", "d", "e"};
  const struct {
    const char* what;
    GLuint program;
    GLsizei count;
    GLenum mode;
    uint32_t error;
  } cases[] = {
      {"mode", 5, 1, 0x8C8E, GL_INVALID_ENUM},
      {"negative count", 5, -1, GL_INTERLEAVED_ATTRIBS, GL_INVALID_VALUE},
      {"negative count, separate", 5, -2147483647 - 1, GL_SEPARATE_ATTRIBS, GL_INVALID_VALUE},
      {"five separate", 5, 5, GL_SEPARATE_ATTRIBS, GL_INVALID_VALUE},
      {"no object", 7, 1, GL_INTERLEAVED_ATTRIBS, GL_INVALID_VALUE},
      {"a shader", 6, 1, GL_INTERLEAVED_ATTRIBS, GL_INVALID_VALUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gc_->batch.DeferredMode = kDeferredImmediateOpen;
    imTransformFeedbackVaryings(c.program, c.count, five, c.mode);
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(gc_->batch.DeferredMode, kDeferredImmediateOpen) << "checks come before the flush";
    EXPECT_EQ(names(), (std::vector<std::string>{"keep", "me"}));
    EXPECT_EQ(program_.feedbackBufferMode, 0x8C8Cu);
  }
  gc_->batch.DeferredMode = kDeferredInBegin;
  imTransformFeedbackVaryings(5, 1, five, GL_INTERLEAVED_ATTRIBS);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->batch.DeferredMode = kDeferredNone;
  // Five interleaved names are fine.
  imTransformFeedbackVaryings(5, 5, five, GL_INTERLEAVED_ATTRIBS);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(program_.varyingCount, 5u);
}

TEST_F(TransformFeedbackTest, FailedAllocationKeepsAConsistentList) {
  const char* old[] = {"keep", "me"};
  imTransformFeedbackVaryings(5, 2, old, GL_INTERLEAVED_ATTRIBS);
  const int liveBefore = gLiveBlocks;
  const char* three[] = {"x", "yy", "zzz"};
  // The array, then each of the three names.
  for (uint32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    ztplat::win32FailHeapAlloc(n);
    imTransformFeedbackVaryings(5, 3, three, GL_SEPARATE_ATTRIBS);
    ztplat::win32FailHeapAlloc(0);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(gLiveBlocks, liveBefore) << "nothing of the new list is left";
    EXPECT_EQ(names(), (std::vector<std::string>{"keep", "me"}));
    EXPECT_EQ(program_.feedbackBufferMode, 0x8C8Cu);
    EXPECT_EQ(program_.varyingMaxLength, 5u);
  }
  imTransformFeedbackVaryings(5, 3, three, GL_SEPARATE_ATTRIBS);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gLiveBlocks, liveBefore + 1) << "old list (3 blocks) freed, new one (4 blocks) kept";
}

TEST_F(TransformFeedbackTest, VaryingQueryReadsOnlyWhatTheLastLinkBuilt) {
  const char* varyings[] = {"colour", "texcoord", "fog"};
  imTransformFeedbackVaryings(5, 3, varyings, GL_INTERLEAVED_ATTRIBS);
  const GlslOutputRecord vertexOut[] = {{"gl_Position", 11, 1}, {"colour", 11, 1}, {"texcoord", 9, 2}};
  const GlslOutputRecord geometryOut[] = {{"colour", 10, 3}};  // type code 10: GL_FLOAT_VEC3
  program_.vertexOutputs = {vertexOut, 3};
  // The last link covered only the first two varyings.
  const uint32_t map[] = {1, 2};
  program_.varyingMap = map;
  program_.varyingMapCount = 2;
  program_.linkStatus = 1;

  GLsizei length = -1, size = -1;
  GLenum type = 0;
  char name[16];
  imGetTransformFeedbackVarying(5, 1, sizeof name, &length, &size, &type, name);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(type, 0x8B50u);
  EXPECT_STREQ(name, "texcoord");

  // bufSize 3: two characters and a terminator, the full length reported.
  std::memset(name, 'Q', sizeof name);
  imGetTransformFeedbackVarying(5, 0, 3, &length, nullptr, nullptr, name);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(std::string(name, 4), std::string("co\0Q", 4));

  // A varying the last link did not cover reads as unlinked: nothing past the map.
  size = type = 77;
  std::memset(name, 'Q', sizeof name);
  imGetTransformFeedbackVarying(5, 2, sizeof name, &length, &size, &type, name);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(size, 77);
  EXPECT_EQ(type, 77u);

  // With a geometry shader its outputs answer; a map entry beyond them reads as unlinked.
  program_.hasGeometryShader = 1;
  program_.geometryOutputs = {geometryOut, 1};
  const uint32_t geometryMap[] = {0, 4};
  program_.varyingMap = geometryMap;
  imGetTransformFeedbackVarying(5, 0, sizeof name, &length, &size, &type, name);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(type, 0x8B51u);
  imGetTransformFeedbackVarying(5, 1, sizeof name, &length, &size, &type, name);
  EXPECT_EQ(length, 0);
  // No map at all (a link without varyings, or no vertex-processing stage).
  program_.varyingMap = nullptr;
  imGetTransformFeedbackVarying(5, 0, sizeof name, &length, &size, &type, name);
  EXPECT_EQ(length, 0);

  // Not linked: empty answers, size and type untouched.
  program_.varyingMap = map;
  program_.hasGeometryShader = 0;
  program_.linkStatus = 0;
  size = type = 55;
  imGetTransformFeedbackVarying(5, 0, sizeof name, &length, &size, &type, name);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(size, 55);
  EXPECT_EQ(type, 55u);
  EXPECT_EQ(takeError(), 0u);

  // Errors.
  const struct {
    GLuint program;
    GLuint index;
    uint32_t error;
  } refused[] = {{7, 0, GL_INVALID_VALUE}, {6, 0, GL_INVALID_VALUE}, {5, 3, GL_INVALID_VALUE}};
  for (const auto& r : refused) {
    length = 99;
    imGetTransformFeedbackVarying(r.program, r.index, sizeof name, &length, &size, &type, name);
    EXPECT_EQ(takeError(), r.error) << r.program << " " << r.index;
    EXPECT_EQ(length, 99);
  }
  program_.varyingMap = nullptr;
}

TEST_F(TransformFeedbackTest, BeginAndEndOfCapture) {
  BufferObject buffers[4] = {};
  for (uint32_t i = 0; i < 4; ++i) {
    buffers[i].name = i + 1;
    buffers[i].shadowCurrent = 1;
  }
  // Refusals before any program is in use.
  imBeginTransformFeedback(GL_TRIANGLE_STRIP);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  imBeginTransformFeedback(GL_POINTS);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION)) << "no program in use";
  imEndTransformFeedback();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION)) << "not active";

  // A program with a fragment shader only.
  gc_->glslInUse.program = &program_;
  gc_->glslInUse.hasFragmentShader = 1;
  imBeginTransformFeedback(GL_POINTS);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // A vertex shader but no varyings.
  gc_->glslInUse.hasVertexShader = 1;
  imBeginTransformFeedback(GL_POINTS);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));

  // Separate mode with three varyings: bindings 0-2 are needed; binding 2
  // missing fails after marking 0 and 1.
  useProgramWith(GL_SEPARATE_ATTRIBS, {"a", "b", "c"});
  gc_->transformFeedback.bindings[0] = {1, &buffers[0], 0, -1};
  gc_->transformFeedback.bindings[1] = {2, &buffers[1], 0, -1};
  gc_->transformFeedback.bindings[3] = {4, &buffers[3], 0, -1};
  gc_->batch.DeferredMode = kDeferredImmediateOpen;
  imBeginTransformFeedback(GL_LINES);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc_->batch.DeferredMode, kDeferredImmediateOpen);
  EXPECT_EQ(buffers[0].shadowCurrent, 0);
  EXPECT_EQ(buffers[1].shadowCurrent, 0);
  EXPECT_EQ(buffers[3].shadowCurrent, 1);
  EXPECT_EQ(gc_->transformFeedback.active, 0);
  EXPECT_EQ(gHw.begin, 0);

  gc_->transformFeedback.bindings[2] = {3, &buffers[2], 0, -1};
  imBeginTransformFeedback(GL_TRIANGLES);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->batch.DeferredMode, kDeferredNone) << "flushed";
  EXPECT_EQ(buffers[2].shadowCurrent, 0);
  EXPECT_EQ(buffers[3].shadowCurrent, 1) << "not a needed binding";
  EXPECT_EQ(gc_->transformFeedback.active, 1);
  EXPECT_EQ(gc_->transformFeedback.primitiveMode, 4u);
  EXPECT_EQ(gHw.begin, 1);
  imBeginTransformFeedback(GL_POINTS);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION)) << "already active";
  EXPECT_EQ(gc_->transformFeedback.primitiveMode, 4u);

  gc_->batch.DeferredMode = kDeferredInBegin;
  imEndTransformFeedback();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc_->transformFeedback.active, 1);
  gc_->batch.DeferredMode = kDeferredImmediateOpen;
  imEndTransformFeedback();
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->batch.DeferredMode, kDeferredNone);
  EXPECT_EQ(gc_->transformFeedback.active, 0);
  EXPECT_EQ(gc_->transformFeedback.primitiveMode, 4u) << "the mode word keeps its value";
  EXPECT_EQ(gHw.end, 1);

  // Interleaved mode needs binding 0 only; a geometry shader alone will do.
  useProgramWith(GL_INTERLEAVED_ATTRIBS, {"a", "b", "c"});
  gc_->glslInUse.hasVertexShader = 0;
  gc_->glslInUse.hasGeometryShader = 1;
  gc_->transformFeedback.bindings[1] = {};
  gc_->transformFeedback.bindings[2] = {};
  buffers[0].shadowCurrent = 1;
  imBeginTransformFeedback(GL_POINTS);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(buffers[0].shadowCurrent, 0);
  imEndTransformFeedback();
  gc_->transformFeedback.bindings[0] = {};
  imBeginTransformFeedback(GL_POINTS);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION)) << "binding 0 holds no buffer";
  gc_->glslInUse = {};
}

}  // namespace
}  // namespace zticd_test
