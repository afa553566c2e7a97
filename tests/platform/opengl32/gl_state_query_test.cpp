// Query objects and conditional rendering through the runtime: argument and
// active-query errors as a table, the life cycle with a recording back end,
// a result the back end never finishes, deleting a query that a slot or
// conditional rendering still uses, and failed allocations.
#include "gl_state_support.h"

#include <functional>
#include <vector>

#include "glcore/query_objects.h"
#include "dispatch/gl_extension_table.h"

namespace {

using GenQueriesFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteQueriesFn = void(APIENTRY*)(GLsizei, const GLuint*);
using IsQueryFn = GLboolean(APIENTRY*)(GLuint);
using BeginQueryFn = void(APIENTRY*)(GLenum, GLuint);
using EndQueryFn = void(APIENTRY*)(GLenum);
using GetQueryivFn = void(APIENTRY*)(GLenum, GLenum, GLint*);
using GetQueryObjectuivFn = void(APIENTRY*)(GLuint, GLenum, GLuint*);
using GetQueryObjecti64vFn = void(APIENTRY*)(GLuint, GLenum, GLint64*);
using BeginConditionalRenderFn = void(APIENTRY*)(GLuint, GLenum);
using EndConditionalRenderFn = void(APIENTRY*)();

// One recorded back-end call. The text is a string literal, so keeping the bare pointer is fine.
// Only the result hook fills in pname; the other hooks store 0.
struct BackEndCall {
  const char* what;
  uint32_t name;
  uint32_t pname;
};
// The log is global because the hooks are plain function pointers and cannot capture the fixture.
// SetUp clears it, and tests clear it again when only the later calls matter.
std::vector<BackEndCall> backEnd;
// The count runs over all queries of a test, not per query. With 2, the first poll leaves the
// query unfinished and the second delivers the result.
int finishAfter = 2;  // getQueryResult calls before the result is there; -1: never
int resultCalls = 0;

void hwBegin(zticd::GlContext*, zticd::QueryObject* q) { backEnd.push_back({"begin", q->name, 0}); }
void hwEnd(zticd::GlContext*, zticd::QueryObject* q) { backEnd.push_back({"end", q->name, 0}); }
void hwDelete(zticd::GlContext*, zticd::QueryObject* q) { backEnd.push_back({"delete", q->name, 0}); }
void hwBeginCr(zticd::GlContext*, zticd::QueryObject* q) { backEnd.push_back({"begin cr", q->name, 0}); }
void hwEndCr(zticd::GlContext*, zticd::QueryObject* q) { backEnd.push_back({"end cr", q->name, 0}); }
// Logs each poll and leaves the query untouched until the threshold is reached. The result
// 0x100000005 has a bit above the low 32, so a 32-bit read gives 5 while a 64-bit read gives the
// whole value.
void hwResult(zticd::GlContext*, uint32_t pname, zticd::QueryObject* q) {
  backEnd.push_back({"result", q->name, pname});
  ++resultCalls;
  if (finishAfter >= 0 && resultCalls >= finishAfter) {
    q->result = 0x100000005ull;
    q->available = 1;
  }
}

// How many allocations may still succeed. Refused calls lower it too, so it must be set anew
// before each case.
int callocBudget = 0;
// Must hold the context's own allocator before budgetCalloc is installed, since every call within
// the budget is passed on through it.
void* (*realCalloc)(zticd::GlContext*, uint32_t, uint32_t) = nullptr;
// The test looks at the budget before lowering it: with 1, the first call succeeds and the second
// returns null.
void* budgetCalloc(zticd::GlContext* gc, uint32_t count, uint32_t size) {
  if (callocBudget-- <= 0) return nullptr;
  return realCalloc(gc, count, size);
}

// Runs the query entry points against recording hooks. The two extension flags live in a driver
// table outside the context, so the fixture saves them and puts them back itself.
class QueryTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    // If the symbol is missing, the assertion leaves SetUp with a null pointer, which TearDown has
    // to allow for.
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    ASSERT_NE(extensions_, nullptr);
    savedTimer_ = extensions_[309].enabled;
    savedFeedback_ = extensions_[312].enabled;
    extensions_[309].enabled = 1;  // GL_EXT_timer_query
    extensions_[312].enabled = 1;  // GL_EXT_transform_feedback
    gen_ = proc<GenQueriesFn>("glGenQueries");
    delete_ = proc<DeleteQueriesFn>("glDeleteQueries");
    isQuery_ = proc<IsQueryFn>("glIsQuery");
    begin_ = proc<BeginQueryFn>("glBeginQuery");
    end_ = proc<EndQueryFn>("glEndQuery");
    getiv_ = proc<GetQueryivFn>("glGetQueryiv");
    getuiv_ = proc<GetQueryObjectuivFn>("glGetQueryObjectuiv");
    geti64_ = proc<GetQueryObjecti64vFn>("glGetQueryObjecti64vEXT");
    beginCr_ = proc<BeginConditionalRenderFn>("glBeginConditionalRender");
    endCr_ = proc<EndConditionalRenderFn>("glEndConditionalRender");
    backEnd.clear();
    finishAfter = 2;
    resultCalls = 0;
    // From here on the context's back-end calls land in the log instead of in a real back end.
    gc_->hw.beginQuery = hwBegin;
    gc_->hw.endQuery = hwEnd;
    gc_->hw.deleteQuery = hwDelete;
    gc_->hw.getQueryResult = hwResult;
    gc_->hw.beginConditionalRender = hwBeginCr;
    gc_->hw.endConditionalRender = hwEndCr;
  }
  // Also runs when SetUp stopped at its assertion, hence the null check. The flags go back before
  // the base class tears down.
  void TearDown() override {
    if (extensions_) {
      extensions_[309].enabled = savedTimer_;
      extensions_[312].enabled = savedFeedback_;
    }
    GlStateTest::TearDown();
  }
  // Name of the query active on a target, 0 if there is none. The start value of -1 shows a
  // refused call that wrote nothing.
  GLint current(GLenum target) {
    GLint v = -1;
    getiv_(target, 0x8865, &v);
    return v;
  }

  zticd::GlExtensionRecord* extensions_ = nullptr;
  uint8_t savedTimer_ = 0, savedFeedback_ = 0;
  GenQueriesFn gen_ = nullptr;
  DeleteQueriesFn delete_ = nullptr;
  IsQueryFn isQuery_ = nullptr;
  BeginQueryFn begin_ = nullptr;
  EndQueryFn end_ = nullptr;
  GetQueryivFn getiv_ = nullptr;
  GetQueryObjectuivFn getuiv_ = nullptr;
  GetQueryObjecti64vFn geti64_ = nullptr;
  BeginConditionalRenderFn beginCr_ = nullptr;
  EndConditionalRenderFn endCr_ = nullptr;
};

// Each row makes one call that must fail. The loop then checks that the samples slot, the timer
// slot and conditional rendering are as they were.
TEST_F(QueryTest, RefusedCallsRecordTheirErrorAndChangeNothing) {
  GLuint q[4] = {};
  gen_(4, q);
  ASSERT_EQ(takeError(), 0u);
  ASSERT_EQ(q[1], q[0] + 1);
  // The rows rely on these states: q[2] has an ended timer query, q[0] is active, and q[1] and
  // q[3] are names that were never begun.
  begin_(0x88BF, q[2]);  // a timer query, ended
  end_(0x88BF);
  begin_(0x8914, q[0]);  // active on samples passed
  ASSERT_EQ(takeError(), 0u);
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {"gen n<0", [&] { GLuint ids[2]; gen_(-1, ids); }, 0x0501},
      {"gen while samples active", [&] { GLuint ids[2]; gen_(1, ids); }, 0x0502},
      {"delete while samples active", [&] { delete_(1, &q[3]); }, 0x0502},
      {"begin slot busy", [&] { begin_(0x8914, q[1]); }, 0x0502},
      {"begin active name elsewhere", [&] { begin_(0x8C87, q[0]); }, 0x0502},
      {"begin bad target", [&] { begin_(0x8915, q[1]); }, 0x0500},
      {"end bad target", [&] { end_(0x1234); }, 0x0500},
      {"end idle slot", [&] { end_(0x8C88); }, 0x0502},
      {"getiv primitives generated", [&] { GLint v; getiv_(0x8C87, 0x8864, &v); }, 0x0500},
      {"getiv bad pname", [&] { GLint v; getiv_(0x8914, 0x8866, &v); }, 0x0500},
      // A refused object query writes nothing; an unknown pname is GL_INVALID_ENUM.
      {"object of active query", [&] { GLuint v = 7; getuiv_(q[0], 0x8866, &v); EXPECT_EQ(v, 7u); }, 0x0502},
      {"object never begun", [&] { GLuint v = 7; getuiv_(q[1], 0x8867, &v); EXPECT_EQ(v, 7u); }, 0x0502},
      {"object bad pname", [&] { GLuint v = 7; getuiv_(q[2], 0x8865, &v); EXPECT_EQ(v, 7u); }, 0x0500},
      {"cr mode below", [&] { beginCr_(q[2], 0x8E12); }, 0x0500},
      {"cr mode above", [&] { beginCr_(q[2], 0x8E17); }, 0x0500},
      {"cr on active query", [&] { beginCr_(q[0], 0x8E13); }, 0x0502},
      {"cr unused name", [&] { beginCr_(q[3], 0x8E13); }, 0x0501},
      {"cr timer query", [&] { beginCr_(q[2], 0x8E14); }, 0x0502},
      {"end cr idle", [&] { endCr_(); }, 0x0502},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per row, so that the check on the log sees only what this refused call did.
    backEnd.clear();
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(current(0x8914), static_cast<GLint>(q[0]));
    EXPECT_EQ(current(0x88BF), 0);
    EXPECT_FALSE(gc_->queries.conditionalRenderActive);
    // A refused call may have polled for a result, but it must not have begun, ended or deleted
    // anything.
    for (const BackEndCall& call : backEnd) EXPECT_STREQ(call.what, "result");
  }
  // Without its extension the timer target is refused.
  extensions_[309].enabled = 0;
  // The timer slot is free and the name is fresh, so the error can only come from the disabled
  // target.
  begin_(0x88BF, q[3]);
  EXPECT_EQ(takeError(), 0x0500u);
  // Inside glBegin/glEnd everything is refused.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  // q[0] does have an object, so GL_FALSE here comes from the refusal and not from a missing
  // query.
  EXPECT_EQ(isQuery_(q[0]), GL_FALSE);
  EXPECT_EQ(takeError(), 0x0502u);
  end_(0x8914);
  EXPECT_EQ(takeError(), 0x0502u);
  // Reset before current() is called, because that query would be refused as well and return -1.
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_EQ(current(0x8914), static_cast<GLint>(q[0]));
  // glGenQueries(2, NULL) does nothing.
  end_(0x8914);
  // The samples query had to be ended first, as generating names while it is active is an error of
  // its own.
  gen_(2, nullptr);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(QueryTest, LifeCycleGoesThroughTheBackEnd) {
  GLuint q = 0;
  gen_(1, &q);
  EXPECT_EQ(isQuery_(q), GL_FALSE);  // no object before the first begin
  GLint bits = 0;
  getiv_(0x8914, 0x8864, &bits);
  // The counter width is answered without the back end: the log checked below starts with the
  // begin call.
  EXPECT_EQ(bits, 40);
  begin_(0x8914, q);
  EXPECT_EQ(isQuery_(q), GL_TRUE);
  EXPECT_EQ(current(0x8914), static_cast<GLint>(q));
  end_(0x8914);
  EXPECT_EQ(current(0x8914), 0);
  // Available is asked once and may be 0; the result waits for the back end.
  GLuint v = 9;
  // First poll, still unfinished. v starts at 9, so reading 0 proves that the value was written.
  getuiv_(q, 0x8867, &v);
  EXPECT_EQ(v, 0u);
  // Second poll, which reaches finishAfter and delivers the result.
  getuiv_(q, 0x8866, &v);
  EXPECT_EQ(v, 5u);  // the low 32 bits
  GLint64 wide = 0;
  geti64_(q, 0x8866, &wide);
  EXPECT_EQ(wide, 0x100000005ll);
  geti64_(q, 0x8867, &wide);
  EXPECT_EQ(wide, 1);
  EXPECT_EQ(takeError(), 0u);
  // Begin, end and two polls. Once the result is there, both 64-bit reads are answered from the
  // query object, so they add no entry.
  ASSERT_EQ(backEnd.size(), 4u);
  EXPECT_STREQ(backEnd[0].what, "begin");
  EXPECT_EQ(backEnd[0].name, q);
  EXPECT_STREQ(backEnd[1].what, "end");
  EXPECT_STREQ(backEnd[2].what, "result");
  EXPECT_EQ(backEnd[2].pname, 0x8867u);
  EXPECT_EQ(backEnd[3].pname, 0x8866u);
  // Conditional rendering on the ended query, then delete.
  beginCr_(q, 0x8E16);
  EXPECT_TRUE(gc_->queries.conditionalRenderActive);
  EXPECT_EQ(gc_->queries.conditionalRenderMode, 0x8E16u);
  begin_(0x8914, q);  // the conditional-render query cannot begin
  EXPECT_EQ(takeError(), 0x0502u);
  endCr_();
  EXPECT_FALSE(gc_->queries.conditionalRenderActive);
  // Drops the conditional-rendering entries, so that only the calls made by the delete are
  // counted.
  backEnd.clear();
  delete_(1, &q);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(isQuery_(q), GL_FALSE);
  // An idle query is only deleted; no end call comes before it.
  ASSERT_EQ(backEnd.size(), 1u);
  EXPECT_STREQ(backEnd[0].what, "delete");
}

// Asking for a result that never arrives must return with an error instead of waiting forever, and
// must leave the caller's variable alone.
TEST_F(QueryTest, AResultTheBackEndNeverFinishesEndsWithAnError) {
  finishAfter = -1;
  GLuint q = 0;
  gen_(1, &q);
  begin_(0x8914, q);
  end_(0x8914);
  GLuint v = 9;
  getuiv_(q, 0x8866, &v);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(v, 9u);
  GLint64 wide = 3;
  geti64_(q, 0x8866, &wide);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(wide, 3);
  // Shows that the back end was really polled and the calls were not turned down on their
  // arguments.
  EXPECT_GT(resultCalls, 0);
}

TEST_F(QueryTest, DeletingAQueryInUseEndsOrDetachesIt) {
  GLuint q[2] = {};
  gen_(2, q);
  begin_(0x8C87, q[0]);  // primitives generated: deleting it is not refused
  begin_(0x8914, q[1]);
  // Needed twice: an active query cannot drive conditional rendering, and deleting is refused
  // while a samples query is active.
  end_(0x8914);
  beginCr_(q[1], 0x8E13);
  ASSERT_EQ(takeError(), 0u);
  backEnd.clear();
  delete_(2, q);
  EXPECT_EQ(takeError(), 0u);
  // Names are handled one after the other, and each is released from its use before it is deleted:
  // end and delete for q[0], then end cr and delete for q[1].
  ASSERT_EQ(backEnd.size(), 4u);
  EXPECT_STREQ(backEnd[0].what, "end");
  EXPECT_EQ(backEnd[0].name, q[0]);
  EXPECT_STREQ(backEnd[1].what, "delete");
  EXPECT_STREQ(backEnd[2].what, "end cr");
  EXPECT_EQ(backEnd[2].name, q[1]);
  EXPECT_STREQ(backEnd[3].what, "delete");
  // Entry 2 is the slot that primitives generated used.
  EXPECT_EQ(gc_->queries.active[2], nullptr);
  EXPECT_FALSE(gc_->queries.conditionalRenderActive);
  EXPECT_EQ(gc_->queries.conditionalRenderQuery, nullptr);
  // Nothing is left to end: both ends are refused, and the slot takes a new query.
  end_(0x8C87);
  EXPECT_EQ(takeError(), 0x0502u);
  endCr_();
  EXPECT_EQ(takeError(), 0x0502u);
  // The deleted name can be begun again without generating it anew.
  begin_(0x8C87, q[0]);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(QueryTest, FailedAllocationsLeaveTheSlotEmpty) {
  realCalloc = gc_->services.calloc;
  gc_->services.calloc = budgetCalloc;
  // No query object at all.
  callocBudget = 0;
  // The name was never generated. Begin creates the object on first use, and that allocation is
  // the one that fails here.
  begin_(0x8914, 7);
  EXPECT_EQ(takeError(), 0x0505u);
  EXPECT_EQ(current(0x8914), 0);
  // The object, but no table entry for a name far beyond the direct array:
  // the object is freed again (the leak checker would see it otherwise).
  callocBudget = 1;
  begin_(0x8914, 50000);
  // The real allocator returns before the checks, so the retry below can succeed.
  gc_->services.calloc = realCalloc;
  EXPECT_EQ(takeError(), 0x0505u);
  EXPECT_EQ(current(0x8914), 0);
  EXPECT_EQ(isQuery_(50000), GL_FALSE);
  // The back end never hears of a query whose begin failed, neither as a begin nor as a delete.
  EXPECT_TRUE(backEnd.empty());
  // The same name now works, so the failed attempt left nothing behind that blocks it.
  begin_(0x8914, 50000);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(current(0x8914), 50000);
}

}  // namespace
