// Query objects on a GL context of the adapter the process opened over the
// built kernel driver: the begin and end packets the chip runs, the results
// read back through glGetQueryObjectuiv in submission order, and the
// predication packets of conditional rendering.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "glcore/name_table.h"
#include "glcore/query_objects.h"
#include "hw/queries/hw_queries.h"
#include "hw/state/stub_hw_state_neighbours.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"

namespace zticd_test {
namespace {

class HwQueriesTest : public HwDrawTest {
 protected:
  // The error latched since the last call, cleared.
  uint32_t takeError() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  void SetUp() override {
    HwDrawTest::SetUp();
    savedTimer_ = gcExtensionTable[kExt_GL_EXT_timer_query].enabled;
    savedFeedback_ = gcExtensionTable[kExt_GL_EXT_transform_feedback].enabled;
    gcExtensionTable[kExt_GL_EXT_timer_query].enabled = 1;
    gcExtensionTable[kExt_GL_EXT_transform_feedback].enabled = 1;
    hwResetStateStubs();
    probeSetChipSamples(5);
  }
  void TearDown() override {
    probeSetChipSamples(0);
    gcExtensionTable[kExt_GL_EXT_timer_query].enabled = savedTimer_;
    gcExtensionTable[kExt_GL_EXT_transform_feedback].enabled = savedFeedback_;
    hwResetStateStubs();
    HwDrawTest::TearDown();
  }
  std::vector<GLuint> names(GLsizei n) {
    std::vector<GLuint> ids(static_cast<size_t>(n));
    imGenQueries(n, ids.data());
    return ids;
  }
  QueryObject* object(GLuint id) {
    return static_cast<QueryObject*>(gcNameTableLookup(gc_->names[kNamesQueries], id));
  }
  HwQueryRecord* record(GLuint id) { return static_cast<HwQueryRecord*>(object(id)->hwObject); }
  void measure(GLenum target, GLuint id) {
    imBeginQuery(target, id);
    imEndQuery(target);
  }
  GLuint get(GLuint id, GLenum pname) {
    GLuint value = 0xDEADBEEF;
    imGetQueryObjectiv(id, pname, reinterpret_cast<GLint*>(&value));
    return value;
  }
  void submitAndRun() {
    gc_->hw.flush(gc_);
    probeRunChip();
  }
  // The first word of `wanted` in the last submission and the address word after it.
  static bool findPacket(const std::vector<uint32_t>& words, uint32_t wanted, size_t* at) {
    for (size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i] == wanted) return *at = i, true;
    return false;
  }
  HwQueryLists& lists() { return hw_->queryLists; }
  uint8_t savedTimer_ = 0;
  uint8_t savedFeedback_ = 0;
};

// Each target's begin and end counter words: the occlusion words carry the
// device's query sequence and close on the same address; the others write
// their end 16 bytes behind the begin.
TEST_F(HwQueriesTest, BeginAndEndWriteTheCounterWordsOfTheTarget) {
  struct Case {
    GLenum target;
    uint32_t type;
    uint32_t beginWord;  // sequence or-ed in for occlusion
    uint32_t endWord;
    uint32_t endOffset;
    bool sequenced;
  };
  const Case cases[] = {
      {GL_SAMPLES_PASSED, 4, 0x512B5800, 0x516B5800, 0, true},
      {GL_TIME_ELAPSED, 2, 0x51005800, 0x51005800, 16, false},
      {GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, 6, 0x51072C00, 0x51072C00, 16, false},
      {GL_PRIMITIVES_GENERATED, 7, 0x51082C00, 0x51082C00, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const GLuint id = names(1)[0];
    const uint32_t sequence = c.sequenced ? hw_->device.querySequence & 0x3FF : 0;
    measure(c.target, id);
    ASSERT_NE(record(id), nullptr);
    EXPECT_EQ(record(id)->query.type, c.type);
    EXPECT_EQ(record(id)->glTarget, c.target);
    EXPECT_EQ(record(id)->beginState, 2u);
    gc_->hw.flush(gc_);
    const std::vector<uint32_t> words = submittedWords();
    size_t begin = 0, end = 0;
    ASSERT_TRUE(findPacket(words, c.beginWord | sequence, &begin));
    ASSERT_TRUE(findPacket(std::vector<uint32_t>(words.begin() + static_cast<std::ptrdiff_t>(begin) + 2, words.end()),
                           c.endWord | sequence, &end));
    end += begin + 2;
    EXPECT_EQ(words[end + 1] - words[begin + 1], c.endOffset);
    probeRunChip();
    EXPECT_EQ(get(id, GL_QUERY_RESULT_AVAILABLE), 1u);
    EXPECT_EQ(lists().submittedCount, 0u) << "the drained list starts again";
    EXPECT_EQ(lists().cursor, 0u);
  }
}

// The chip adds 5 samples at each occlusion close; a timer query around an
// occlusion query sees the chip's running counter advance by those 5; a
// result is available only after the chip ran the submission.
TEST_F(HwQueriesTest, ResultsReadBackThroughGetQueryObjectuiv) {
  const std::vector<GLuint> ids = names(2);
  imBeginQuery(GL_TIME_ELAPSED, ids[0]);
  measure(GL_SAMPLES_PASSED, ids[1]);
  imEndQuery(GL_TIME_ELAPSED);
  EXPECT_EQ(get(ids[1], GL_QUERY_RESULT_AVAILABLE), 0u) << "the buffer is submitted, the chip has not run";
  EXPECT_EQ(get(ids[0], GL_QUERY_RESULT_AVAILABLE), 0u);
  probeRunChip();
  EXPECT_EQ(get(ids[1], GL_QUERY_RESULT_AVAILABLE), 1u);
  EXPECT_EQ(get(ids[1], GL_QUERY_RESULT), 5u);
  EXPECT_EQ(get(ids[0], GL_QUERY_RESULT), 5u);
  EXPECT_EQ(record(ids[0])->beginState, 3u);
  EXPECT_EQ(record(ids[0])->listIndex, -1);
  EXPECT_EQ(takeError(), 0u);
  // Measured again, the same objects give the new measurement.
  probeSetChipSamples(9);
  measure(GL_SAMPLES_PASSED, ids[1]);
  submitAndRun();
  EXPECT_EQ(get(ids[1], GL_QUERY_RESULT), 9u);
}

// GL_QUERY_RESULT of a query that ended after earlier ones were submitted:
// its buffer was not submitted yet, so the read submits it (else the result
// could never arrive) and reads every submitted query up to it.
TEST_F(HwQueriesTest, ResultOfAnEndedQueryNotYetSubmittedSubmitsIt) {
  const std::vector<GLuint> ids = names(2);
  measure(GL_SAMPLES_PASSED, ids[0]);
  EXPECT_EQ(get(ids[0], GL_QUERY_RESULT_AVAILABLE), 0u);  // submits the first
  ASSERT_EQ(lists().submittedCount, 1u);
  measure(GL_SAMPLES_PASSED, ids[1]);
  ASSERT_EQ(lists().endedCount, 1u);
  const size_t before = probeSubmissions().size();
  const uint32_t sequence = record(ids[1])->query.sequence;
  gc_->hw.getQueryResult(gc_, GL_QUERY_RESULT, object(ids[1]));
  ASSERT_EQ(probeSubmissions().size(), before + 1);
  size_t at = 0;
  EXPECT_TRUE(findPacket(submittedWords(), 0x516B5800 | sequence, &at)) << "the second query's end was submitted";
  EXPECT_EQ(lists().endedCount, 0u);
  EXPECT_EQ(lists().submittedCount, 2u);
  probeRunChip();
  EXPECT_EQ(get(ids[1], GL_QUERY_RESULT), 5u);
  EXPECT_EQ(object(ids[0])->available, 1);
  EXPECT_EQ(object(ids[0])->result, 5u);
  EXPECT_EQ(lists().submittedCount, 0u) << "the drained list starts again";
  EXPECT_EQ(lists().cursor, 0u);
  EXPECT_EQ(takeError(), 0u);
}

// GL_QUERY_RESULT of the third of five ended queries submits once and reads
// the first three; the other two wait in the submitted list, and
// GL_QUERY_RESULT_AVAILABLE of the fifth takes them.
TEST_F(HwQueriesTest, ResultOfTheThirdOfFiveReadsTheFirstThree) {
  const std::vector<GLuint> ids = names(5);
  for (GLuint id : ids) measure(GL_SAMPLES_PASSED, id);
  ASSERT_EQ(lists().endedCount, 5u);
  const size_t before = probeSubmissions().size();
  gc_->hw.getQueryResult(gc_, GL_QUERY_RESULT, object(ids[2]));
  EXPECT_EQ(probeSubmissions().size(), before + 1);
  EXPECT_EQ(lists().submittedCount, 5u);
  EXPECT_EQ(lists().cursor, 0u) << "the chip has not run: nothing is read";
  probeRunChip();
  gc_->hw.getQueryResult(gc_, GL_QUERY_RESULT, object(ids[2]));
  EXPECT_EQ(probeSubmissions().size(), before + 1) << "submitted once";
  const uint8_t available[] = {1, 1, 1, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(object(ids[i])->available, available[i]) << i;
  EXPECT_EQ(lists().cursor, 3u);
  EXPECT_EQ(lists().submitted[3], object(ids[3]));
  EXPECT_EQ(lists().submitted[4], object(ids[4]));
  EXPECT_EQ(get(ids[4], GL_QUERY_RESULT_AVAILABLE), 1u);
  EXPECT_EQ(object(ids[3])->available, 1);
  EXPECT_EQ(object(ids[3])->result, 5u);
  EXPECT_EQ(lists().submittedCount, 0u);
  EXPECT_EQ(lists().cursor, 0u);
}

// GL_QUERY_RESULT_AVAILABLE of a query that ended after others were
// submitted moves every ended query behind them in order; the submitted
// list is compacted first once the cursor passed more than half of it.
TEST_F(HwQueriesTest, AvailabilityMovesTheEndedQueriesBehindTheSubmittedOnes) {
  const std::vector<GLuint> ids = names(6);
  measure(GL_SAMPLES_PASSED, ids[0]);
  EXPECT_EQ(get(ids[0], GL_QUERY_RESULT_AVAILABLE), 0u);
  measure(GL_SAMPLES_PASSED, ids[1]);
  measure(GL_SAMPLES_PASSED, ids[2]);
  EXPECT_EQ(get(ids[2], GL_QUERY_RESULT_AVAILABLE), 0u);
  ASSERT_EQ(lists().submittedCount, 3u);
  EXPECT_EQ(lists().endedCount, 0u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lists().submitted[i], object(ids[i])) << i;
    EXPECT_EQ(record(ids[i])->listIndex, i) << i;
  }
  // The first two are read; the cursor stands at 2 of 3.
  probeRunChip();
  EXPECT_EQ(get(ids[1], GL_QUERY_RESULT_AVAILABLE), 1u);
  ASSERT_EQ(lists().cursor, 2u);
  measure(GL_SAMPLES_PASSED, ids[3]);
  measure(GL_SAMPLES_PASSED, ids[4]);
  EXPECT_EQ(get(ids[4], GL_QUERY_RESULT_AVAILABLE), 0u);
  ASSERT_EQ(lists().submittedCount, 3u) << "the third and the two new ones, moved to the front";
  EXPECT_EQ(lists().cursor, 0u);
  const int expected[] = {2, 3, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lists().submitted[i], object(ids[expected[i]])) << i;
    EXPECT_EQ(record(ids[expected[i]])->listIndex, i) << i;
  }
  probeRunChip();
  EXPECT_EQ(get(ids[4], GL_QUERY_RESULT_AVAILABLE), 1u);
  EXPECT_EQ(object(ids[2])->available, 1);
  EXPECT_EQ(lists().submittedCount, 0u);
}

// Restarting a query before its result was read drops its pending entry;
// deleting one clears its entry and frees its record; a query begun for
// another target gets a new record of that target's type.
TEST_F(HwQueriesTest, RestartDeletionAndRetargetingLeaveNoStaleEntry) {
  const std::vector<GLuint> ids = names(2);
  measure(GL_SAMPLES_PASSED, ids[0]);
  ASSERT_EQ(lists().ended[0], object(ids[0]));
  imBeginQuery(GL_SAMPLES_PASSED, ids[0]);
  EXPECT_EQ(lists().ended[0], nullptr);
  EXPECT_EQ(record(ids[0])->listIndex, -1);
  EXPECT_EQ(record(ids[0])->beginState, 1u);
  imEndQuery(GL_SAMPLES_PASSED);
  EXPECT_EQ(lists().ended[1], object(ids[0]));
  EXPECT_EQ(record(ids[0])->listIndex, 1);
  submitAndRun();
  EXPECT_EQ(get(ids[0], GL_QUERY_RESULT), 5u);

  measure(GL_SAMPLES_PASSED, ids[1]);
  const uint32_t at = static_cast<uint32_t>(record(ids[1])->listIndex);
  imDeleteQueries(1, &ids[1]);
  EXPECT_EQ(lists().ended[at], nullptr);

  HwQueryRecord* old = record(ids[0]);
  measure(GL_TIME_ELAPSED, ids[0]);
  ASSERT_NE(record(ids[0]), nullptr);
  EXPECT_EQ(record(ids[0])->glTarget, static_cast<uint32_t>(GL_TIME_ELAPSED));
  EXPECT_EQ(record(ids[0])->query.type, 2u);
  (void)old;
  submitAndRun();
  EXPECT_EQ(get(ids[0], GL_QUERY_RESULT_AVAILABLE), 1u);
}

// The ended list starts with room for 200 queries and doubles when full.
TEST_F(HwQueriesTest, TheEndedListGrowsFrom200To400) {
  const std::vector<GLuint> ids = names(201);
  for (int i = 0; i < 200; ++i) measure(GL_SAMPLES_PASSED, ids[static_cast<size_t>(i)]);
  EXPECT_EQ(lists().endedCapacity, 200u);
  measure(GL_SAMPLES_PASSED, ids[200]);
  EXPECT_EQ(lists().endedCapacity, 400u);
  EXPECT_EQ(lists().endedCount, 201u);
  EXPECT_EQ(lists().ended[200], object(ids[200]));
  EXPECT_EQ(record(ids[200])->listIndex, 200);
  submitAndRun();
  EXPECT_EQ(get(ids[200], GL_QUERY_RESULT), 5u);
  EXPECT_EQ(object(ids[0])->available, 1);
}

// When the full ended list cannot grow, the query that ended stays out of
// both lists: the lists keep their 200 entries, and a read of its result
// ends in GL_INVALID_OPERATION instead of waiting for ever.
TEST_F(HwQueriesTest, AQueryTheFullEndedListCannotTakeReportsAnErrorWhenRead) {
  const std::vector<GLuint> ids = names(201);
  for (int i = 0; i < 200; ++i) measure(GL_SAMPLES_PASSED, ids[static_cast<size_t>(i)]);
  auto* const alloc = gc_->services.alloc;
  gc_->services.alloc = +[](GlContext*, uint32_t) -> void* { return nullptr; };
  measure(GL_SAMPLES_PASSED, ids[200]);
  gc_->services.alloc = alloc;
  EXPECT_EQ(lists().endedCapacity, 200u);
  EXPECT_EQ(lists().endedCount, 200u);
  EXPECT_EQ(record(ids[200])->listIndex, -1);
  submitAndRun();
  EXPECT_EQ(get(ids[199], GL_QUERY_RESULT), 5u);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(get(ids[200], GL_QUERY_RESULT), 0xDEADBEEFu) << "a refused query writes nothing";
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
}

// Primitive queries count the active primitive queries and switch the
// stream-output statistics on; their end hands the count down to transform
// feedback.
TEST_F(HwQueriesTest, PrimitiveQueriesSwitchTheStreamOutputStatisticsOn) {
  const GLuint id = names(1)[0];
  ASSERT_EQ(hw_->tf.streamOutActive, 0);
  hw_->dirty.geometryStageDirty = 0;
  imBeginQuery(GL_PRIMITIVES_GENERATED, id);
  EXPECT_EQ(hw_->tf.activePrimitiveQueries, 1u);
  EXPECT_EQ(hw_->tf.streamOutActive, 1);
  EXPECT_EQ(hw_->dirty.geometryStageDirty & 0x60, 0x60u);
  imEndQuery(GL_PRIMITIVES_GENERATED);
  // The last primitive query's end, without transform feedback, switches
  // stream output off again.
  EXPECT_EQ(hw_->tf.activePrimitiveQueries, 0u);
  EXPECT_EQ(hw_->tf.streamOutActive, 0);
  EXPECT_EQ(hw_->tf.bound, &hw_->tf.emptyRecord);
  // An occlusion query is not a primitive query.
  hw_->tf.streamOutActive = 1;
  measure(GL_SAMPLES_PASSED, names(1)[0]);
  EXPECT_EQ(hw_->tf.streamOutActive, 1);
  EXPECT_EQ(hw_->tf.activePrimitiveQueries, 0u);
  hw_->tf.streamOutActive = 0;
}

// Conditional rendering writes the predication packet of the query's slot;
// the no-wait modes set bit 20, the waiting modes clear it again.
TEST_F(HwQueriesTest, ConditionalRenderWritesThePredicationPackets) {
  struct Case {
    GLenum mode;
    uint32_t beginWord;  // sequence or-ed in
    uint32_t endWord;
  };
  const Case cases[] = {
      {GL_QUERY_NO_WAIT, 0x519B1400, 0x51DB1400},
      {GL_QUERY_WAIT, 0x518B1400, 0x51CB1400},
      {GL_QUERY_BY_REGION_NO_WAIT, 0x519B1400, 0x51DB1400},
      {GL_QUERY_BY_REGION_WAIT, 0x518B1400, 0x51CB1400},
  };
  const GLuint id = names(1)[0];
  measure(GL_SAMPLES_PASSED, id);
  const uint32_t sequence = record(id)->query.sequence;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    imBeginConditionalRender(id, c.mode);
    imEndConditionalRender();
    gc_->hw.flush(gc_);
    const std::vector<uint32_t> words = submittedWords();
    size_t begin = 0, end = 0;
    ASSERT_TRUE(findPacket(words, c.beginWord | sequence, &begin));
    EXPECT_EQ(words[begin + 1], 0u);
    ASSERT_TRUE(findPacket(words, c.endWord | sequence, &end));
    EXPECT_GT(end, begin);
    EXPECT_EQ(words[end + 1], 0u);
  }
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
}  // namespace zticd_test
