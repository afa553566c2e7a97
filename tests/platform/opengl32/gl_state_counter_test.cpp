// Performance counters through the runtime: argument and active-counter
// errors as a table, counter numbers and sub-selectors, reads that wait for a
// recording back end or give up on one that never finishes, deleting an
// active counter, and the GL-side values read with name 0.
#include "gl_state_support.h"

#include <functional>
#include <string>
#include <vector>

#include "glcore/perf_counters.h"
#include "dispatch/gl_extension_table.h"

namespace {

using GetNumFn = GLint(APIENTRY*)();
using GetInfoFn = const void*(APIENTRY*)(GLuint);
using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using BeginFn = void(APIENTRY*)(GLuint, GLuint, GLuint);
using EndFn = void(APIENTRY*)(GLuint);
using GetFn = void(APIENTRY*)(GLuint, GLenum, void*);

std::vector<std::pair<std::string, uint32_t>> backEnd;
// Number of the read that delivers the result; a negative value means that no read does.
int finishAfter = 2;
int readCalls = 0;
const int kInfo[3] = {100, 101, 102};

uint32_t hwCount() { return 3; }
// The index must stay below the 3 that hwCount reports; kInfo has no more elements.
const void* hwInfo(uint32_t index) { return &kInfo[index]; }
void hwBegin(zticd::GlContext*, zticd::CounterObject* c) { backEnd.push_back({"begin", c->name}); }
void hwEnd(zticd::GlContext*, zticd::CounterObject* c) { backEnd.push_back({"end", c->name}); }
void hwRelease(zticd::GlContext*, zticd::CounterObject* c) { backEnd.push_back({"release", c->name}); }
// With finishAfter at 2 the first read just counts itself; the second stores 4242 through the
// object's result pointer and then marks it available. Reads are counted in readCalls and not
// logged in backEnd.
void hwGet(zticd::GlContext*, zticd::CounterObject* c) {
  ++readCalls;
  if (finishAfter >= 0 && readCalls >= finishAfter) {
    *static_cast<uint32_t*>(c->result) = 4242;
    c->available = 1;
  }
}

class CounterTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    ASSERT_NE(extensions_, nullptr);
    // The extension table belongs to the driver and outlives the fixture, so the old value is kept
    // for TearDown.
    saved_ = extensions_[310].enabled;
    extensions_[310].enabled = 1;  // the performance-analyzer extension
    getNum_ = proc<GetNumFn>("glGetNumOfCounters");
    getInfo_ = proc<GetInfoFn>("glGetCounterInfo");
    gen_ = proc<GenFn>("glGenCounters");
    delete_ = proc<DeleteFn>("glDeleteCounters");
    begin_ = proc<BeginFn>("glBeginCounter");
    end_ = proc<EndFn>("glEndCounter");
    get_ = proc<GetFn>("glGetCounter");
    backEnd.clear();
    finishAfter = 2;
    readCalls = 0;
    gc_->hw.getNumOfCounters = hwCount;
    gc_->hw.getCounterInfo = hwInfo;
    gc_->hw.beginCounter = hwBegin;
    gc_->hw.endCounter = hwEnd;
    gc_->hw.releaseCounter = hwRelease;
    gc_->hw.getCounter = hwGet;
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so the table pointer can still be
    // null here.
    if (extensions_) extensions_[310].enabled = saved_;
    GlStateTest::TearDown();
  }
  zticd::GlExtensionRecord* extensions_ = nullptr;
  uint8_t saved_ = 0;
  GetNumFn getNum_ = nullptr;
  GetInfoFn getInfo_ = nullptr;
  GenFn gen_ = nullptr;
  DeleteFn delete_ = nullptr;
  BeginFn begin_ = nullptr;
  EndFn end_ = nullptr;
  GetFn get_ = nullptr;
};

TEST_F(CounterTest, RefusedCallsRecordTheirError) {
  // The rows below need three states: c[0] active on counter 3, c[1] generated but not begun, and
  // c[2] begun and ended on counter 4.
  GLuint c[3] = {};
  gen_(3, c);
  ASSERT_EQ(takeError(), 0u);
  begin_(3, c[0], 0);  // active on counter 3
  begin_(4, c[2], 0);
  end_(4);
  ASSERT_EQ(takeError(), 0u);
  // The low 16 bits of the counter argument pick the counter: 0x70003 meets the busy counter 3 and
  // 0x1FFFF asks for 0xFFFF. Counters run from 0 to 38, so 39 is the first refused.
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {"gen null ids", [&] { gen_(2, nullptr); }, 0x0501},
      {"gen n<0", [&] { GLuint ids[2]; gen_(-1, ids); }, 0x0501},
      {"delete n<0", [&] { delete_(-1, c); }, 0x0501},
      {"delete null ids", [&] { delete_(1, nullptr); }, 0x0501},
      {"begin slot busy", [&] { begin_(3, c[1], 0); }, 0x0502},
      {"begin slot busy, high bits", [&] { begin_(0x70003, c[1], 0); }, 0x0502},
      {"begin active name elsewhere", [&] { begin_(5, c[0], 0); }, 0x0502},
      {"begin counter 39", [&] { begin_(39, c[1], 0); }, 0x0501},
      {"begin counter 0xFFFF", [&] { begin_(0x1FFFF, c[1], 0); }, 0x0501},
      {"end counter 39", [&] { end_(39); }, 0x0501},
      {"end idle slot", [&] { end_(6); }, 0x0502},
      {"read active", [&] { GLuint v = 7; get_(c[0], 0x8866, &v); EXPECT_EQ(v, 7u); }, 0x0502},
      {"read never begun", [&] { GLuint v; get_(c[1], 0x8866, &v); }, 0x0502},
      {"read available pname", [&] { GLuint v; get_(c[2], 0x8867, &v); }, 0x0501},
      {"info index 3", [&] { EXPECT_EQ(getInfo_(3), nullptr); }, 0x0501},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    backEnd.clear();
    k.call();
    EXPECT_EQ(takeError(), k.error);
    // A refusal must leave c[0] active on counter 3, the other 38 places empty and the back end
    // uncalled.
    EXPECT_EQ(gc_->counters.active[3]->name, c[0]);
    for (int i = 0; i < 39; ++i)
      if (i != 3) EXPECT_EQ(gc_->counters.active[i], nullptr) << i;
    EXPECT_TRUE(backEnd.empty());
  }
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  // Inside glBegin the two queries answer -1 and null with an operation error; outside, the same
  // entry points work again.
  EXPECT_EQ(getNum_(), -1);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(getInfo_(0), nullptr);
  EXPECT_EQ(takeError(), 0x0502u);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_EQ(getNum_(), 3);
  EXPECT_EQ(getInfo_(2), &kInfo[2]);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(CounterTest, CounterNumbersSelectorsAndReads) {
  GLuint c[2] = {};
  gen_(2, c);
  begin_(0x50003, c[0], 9);  // counter 3, sub-selector 5
  ASSERT_NE(gc_->counters.active[3], nullptr);
  const zticd::CounterObject* obj = gc_->counters.active[3];
  EXPECT_EQ(obj->counter, 3u);
  EXPECT_EQ(obj->subSelector, 5u);
  EXPECT_EQ(obj->mode, 9u);
  EXPECT_EQ(obj->group, 0);
  end_(0x50003);
  EXPECT_EQ(gc_->counters.active[3], nullptr);
  begin_(16, c[1], 0);
  // Counter 3 is in group 0 and counter 16 in group 1.
  EXPECT_EQ(gc_->counters.active[16]->group, 1);
  end_(16);
  GLuint value = 0;
  get_(c[0], 0x8866, &value);  // waits for the back end
  EXPECT_EQ(value, 4242u);
  EXPECT_EQ(readCalls, 2);
  // A value unlike 4242 shows whether the second read writes. It doesn't, and readCalls staying at
  // 2 shows the back end isn't asked again.
  value = 1;
  get_(c[0], 0x8866, &value);  // delivered already: nothing written
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(readCalls, 2);
  EXPECT_EQ(takeError(), 0u);
  // A back end that never finishes: the read ends with an error.
  finishAfter = -1;
  value = 1;
  get_(c[1], 0x8866, &value);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(value, 1u);
  // The call did ask the back end before it gave up; how many times is left open.
  EXPECT_GT(readCalls, 2);
}

TEST_F(CounterTest, DeletingAnActiveCounterEndsIt) {
  GLuint c[2] = {};
  gen_(2, c);
  begin_(7, c[0], 0);
  begin_(8, c[1], 0);
  end_(8);
  // Drops the begin and end records so far, so that the log holds what the delete causes: c[0] is
  // still active and gets an end before its release, c[1] has ended and gets just a release.
  backEnd.clear();
  delete_(2, c);
  EXPECT_EQ(takeError(), 0u);
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"end", c[0]}, {"release", c[0]}, {"release", c[1]}};
  EXPECT_EQ(backEnd, expected);
  EXPECT_EQ(gc_->counters.active[7], nullptr);
  // The delete emptied counter 7, so ending it is now an operation error.
  end_(7);
  EXPECT_EQ(takeError(), 0x0502u);
  begin_(7, c[0], 0);  // a new object under the freed name
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(CounterTest, NameZeroReadsTheContextValues) {
  // 77 is a marker: 44 and 45 overwrite it with 0, while 47 leaves it alone and records no error.
  // 46 writes a float, so it gets a float variable.
  GLuint words[2] = {77, 77};
  get_(0, 44, &words[0]);
  get_(0, 45, &words[1]);
  EXPECT_EQ(words[0], 0u);  // no texture in use on the active unit
  EXPECT_EQ(words[1], 0u);
  float aniso = 5.0f;
  get_(0, 46, &aniso);
  EXPECT_EQ(aniso, 0.0f);
  GLuint other = 77;
  get_(0, 47, &other);
  EXPECT_EQ(other, 77u);
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
