// Display lists on a context made current through the driver's procedures,
// driven through the driver's GL entry stubs: the node arena and the node
// words it hands out, compiling with the dispatch switch and both modes,
// the threaded code a list flattens to, glCallList/glCallLists with every
// type and the list base, nesting, error nodes, lists deleted while they
// run, resources, sharing and running out of memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/dlist/dl_code_words.h"
#include "bridges/opengl/immediate/immediate_test_support.h"
#include "dlist/dl_arena.h"
#include "dlist/dl_execute.h"
#include "dlist/dl_lists.h"
#include "dlist/dl_playback.h"
#include "glcore/name_table.h"

namespace zticd_test {
namespace {

using namespace zticd;

constexpr size_t kPtr = sizeof(void*);

class DisplayListTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    gc_ = current();
    ASSERT_NE(gc_, nullptr);
    gc_->errorLatch = 0;
  }
  uint32_t error() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  // List `name`: one point at x = `x` (the list's identity in the draws).
  void pointList(GLuint name, float x, GLenum mode = GL_COMPILE) {
    zticd::glNewList(name, mode);
    zticd::glBegin(GL_POINTS);
    zticd::glVertex2f(x, 0.0f);
    zticd::glEnd();
    zticd::glEndList();
  }
  // The x of every vertex drawn since the last call, in order.
  std::vector<float> drawnX() {
    zticd::glFlush();
    std::vector<float> xs;
    for (uint32_t k = seenDraws_; k < draws(); ++k) {
      const VcDrawRecord& r = draw(k);
      for (uint32_t v = 0; v < r.vertexCount; ++v) {
        float x;
        std::memcpy(&x, &r.words[v * r.stride], 4);
        xs.push_back(x);
      }
    }
    seenDraws_ = draws();
    return xs;
  }
  DisplayList* list(GLuint name) { return dlLookupList(gc_->names[kNamesLists], name); }
  static uint32_t word(const uint8_t* at) { return dlCodeWord(at); }
  static DlExecuteProc pointer(const uint8_t* at) { return dlCodePointer(at); }

  GlContext* gc_ = nullptr;
  uint32_t seenDraws_ = 0;
};

// ---- the arena and its nodes ----

TEST_F(DisplayListTest, TheArenaPadsEveryRequestAndGivesLargeOnesABlockOfTheirOwn) {
  zticd::glNewList(1, GL_COMPILE);
  DlArena* a = gc_->dl.arena;
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->first, a->current);
  EXPECT_EQ(a->first->size, 0x40000u);
  struct Row {
    uint32_t request, consumed;
  };
  const Row rows[] = {{16, 24}, {13, 16}, {0, 8}, {7, 8}, {8, 16}, {1, 8}};
  for (const Row& r : rows) {
    const uint32_t before = a->current->used;
    uint8_t* p = static_cast<uint8_t*>(dlArenaAlloc(a, r.request));
    EXPECT_EQ(p, a->current->data + before) << r.request;
    EXPECT_EQ(a->current->used - before, r.consumed) << r.request;
  }
  // Larger than a block: a block of its own size, and what follows goes
  // into that block's successor, not back into the first block.
  DlArenaBlock* first = a->current;
  ASSERT_NE(dlArenaAlloc(a, 0x50000), nullptr);
  DlArenaBlock* big = a->current;
  EXPECT_NE(big, first);
  EXPECT_EQ(big->size, 0x50008u);
  EXPECT_EQ(big->used, 0x50008u);
  EXPECT_EQ(first->next, big);
  ASSERT_NE(dlArenaAlloc(a, 16), nullptr);
  EXPECT_NE(a->current, big);
  EXPECT_EQ(big->next, a->current);
  EXPECT_EQ(a->current->size, 0x40000u);
  EXPECT_EQ(a->current->used, 24u);
  // glEndList leaves only the first block, empty.
  zticd::glEndList();
  EXPECT_EQ(a->current, a->first);
  EXPECT_EQ(a->first->used, 0u);
  EXPECT_EQ(a->first->next, nullptr);
}

TEST_F(DisplayListTest, AppendingANodeTracksTheLastVertexBatch) {
  zticd::glNewList(1, GL_COMPILE);
  DlNode* batch = dlNodeNew(gc_, 5, 0);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->payloadBytes, 0u);
  EXPECT_EQ(batch->batchWord, 0u);
  EXPECT_EQ(batch->release, nullptr);
  dlNodeAppend(gc_, batch);
  EXPECT_EQ(gc_->dl.head, batch);
  EXPECT_EQ(gc_->dl.lastBatch, batch);
  struct Row {
    uint16_t opcode;
    bool keeps;
  };
  const Row rows[] = {{0, true}, {262, true}, {1, false}};
  for (const Row& r : rows) {
    gc_->dl.lastBatch = batch;
    DlNode* n = dlNodeNew(gc_, r.opcode, 4);
    ASSERT_NE(n, nullptr);
    dlNodeAppend(gc_, n);
    EXPECT_EQ(gc_->dl.tail, n);
    EXPECT_EQ(gc_->dl.lastBatch, r.keeps ? batch : nullptr) << r.opcode;
  }
  // The hand-made batch and continuation nodes are dead before flattening.
  for (DlNode* n = gc_->dl.head; n; n = n->next) n->opcode = 0;
  zticd::glEndList();
}

TEST_F(DisplayListTest, ErrorCodesBecomeTheirErrorNodesAndOthersNone) {
  struct Row {
    uint32_t code;
    int opcode;  // -1: no node
  };
  const Row rows[] = {{0x501, 1}, {0x500, 2}, {0x502, 3}, {0x8031, 4}, {0x505, -1}, {0, -1}};
  for (const Row& r : rows) {
    zticd::glNewList(1, GL_COMPILE);
    dlRecordError(gc_, r.code);
    if (r.opcode < 0) {
      EXPECT_EQ(gc_->dl.head, nullptr) << r.code;
    } else {
      ASSERT_NE(gc_->dl.head, nullptr) << r.code;
      EXPECT_EQ(gc_->dl.head->opcode, r.opcode);
      EXPECT_EQ(gc_->dl.head->payloadBytes, 0u);
    }
    zticd::glEndList();
    // Replayed: the node's error each time, unless one is pending.
    for (int run = 0; run < 2; ++run) {
      zticd::glCallList(1);
      EXPECT_EQ(error(), r.opcode < 0 ? 0u : r.code) << r.code;
    }
    gc_->errorLatch = GL_STACK_OVERFLOW;
    zticd::glCallList(1);
    EXPECT_EQ(error(), uint32_t{GL_STACK_OVERFLOW});
  }
}

// ---- compiling ----

TEST_F(DisplayListTest, NewListSwitchesToTheCompileCopyAndEndListBack) {
  const uint32_t compile = gcDispatchOffset(kDispatchCompile);
  for (int copy : {kDispatchA, kDispatchC}) {
    gcSetActiveDispatch(gc_, copy);
    zticd::glNewList(3, GL_COMPILE_AND_EXECUTE);
    EXPECT_EQ(gc_->activeDispatchOffset, compile);
    EXPECT_EQ(gc_->listMode, uint32_t{GL_COMPILE_AND_EXECUTE});
    GLint v[2] = {-1, -1};
    // Queries execute at once and are not recorded.
    zticd::glGetIntegerv(GL_LIST_INDEX, &v[0]);
    zticd::glGetIntegerv(GL_LIST_MODE, &v[1]);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], GL_COMPILE_AND_EXECUTE);
    EXPECT_EQ(gc_->dl.head, nullptr);
    zticd::glEndList();
    EXPECT_EQ(gc_->activeDispatchOffset, gcDispatchOffset(copy));
    EXPECT_EQ(gc_->listMode, 0u);
    EXPECT_EQ(gc_->dl.listName, 0u);
  }
  gcSetActiveDispatch(gc_, kDispatchA);
  EXPECT_EQ(error(), 0u);
}

TEST_F(DisplayListTest, NewListAndEndListRefuseInTheirOrder) {
  // The mode is tested before the list being compiled, the name after it.
  zticd::glNewList(0, GL_COMPILE);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_VALUE});
  zticd::glEndList();
  EXPECT_EQ(error(), uint32_t{GL_INVALID_OPERATION});
  zticd::glNewList(1, GL_COMPILE);
  struct Row {
    GLuint list;
    GLenum mode;
    uint32_t error;
  };
  const Row rows[] = {{1, GL_RENDER, GL_INVALID_ENUM}, {2, GL_COMPILE, GL_INVALID_OPERATION},
                      {0, GL_COMPILE, GL_INVALID_OPERATION}, {0, 0x1302, GL_INVALID_ENUM}};
  for (const Row& r : rows) {
    zticd::glNewList(r.list, r.mode);
    EXPECT_EQ(error(), r.error) << r.list << " " << r.mode;
    EXPECT_EQ(gc_->dl.listName, 1u) << "the first list keeps compiling";
    EXPECT_EQ(gc_->listMode, uint32_t{GL_COMPILE});
  }
  zticd::glEndList();
  EXPECT_EQ(error(), 0u);
  // Inside glBegin/glEnd neither runs.
  zticd::glBegin(GL_POINTS);
  zticd::glNewList(4, GL_COMPILE);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_OPERATION});
  EXPECT_EQ(gc_->listMode, 0u);
  zticd::glEnd();
  EXPECT_EQ(zticd::glIsList(4), GL_FALSE);
}

TEST_F(DisplayListTest, CompileRecordsOnlyAndCompileAndExecuteRunsFirst) {
  // GL_COMPILE: the primitive is recorded, not begun.
  zticd::glNewList(1, GL_COMPILE);
  zticd::glBegin(GL_POINTS);
  EXPECT_EQ(gc_->batch.DeferredMode, uint32_t{kDeferredNone});
  zticd::glVertex2f(5.0f, 0.0f);
  zticd::glEnd();
  zticd::glEndList();
  EXPECT_EQ(drawnX(), std::vector<float>{});
  // GL_COMPILE_AND_EXECUTE: begun, fed and ended now, and recorded too.
  zticd::glNewList(2, GL_COMPILE_AND_EXECUTE);
  zticd::glBegin(GL_POINTS);
  EXPECT_EQ(gc_->batch.DeferredMode, uint32_t{kDeferredInBegin});
  EXPECT_EQ(gc_->activeDispatchOffset, gcDispatchOffset(kDispatchCompile)) << "the compile copy stays active";
  zticd::glVertex2f(6.0f, 0.0f);
  zticd::glEnd();
  EXPECT_NE(gc_->batch.DeferredMode, uint32_t{kDeferredInBegin});
  zticd::glEndList();
  EXPECT_EQ(drawnX(), std::vector<float>{6.0f});
  zticd::glCallList(1);
  zticd::glCallList(2);
  EXPECT_EQ(drawnX(), (std::vector<float>{5.0f, 6.0f}));
  EXPECT_EQ(error(), 0u);
}

TEST_F(DisplayListTest, CommandsThatExecuteOrDoNothingWhileCompiling) {
  const GLuint first = zticd::glGenLists(2);
  zticd::glNewList(first, GL_COMPILE);
  // Executed at once: names, queries and the error latch.
  EXPECT_EQ(zticd::glGenLists(1), first + 2);
  EXPECT_EQ(zticd::glIsList(first + 1), GL_FALSE);
  zticd::glCallLists(-1, GL_BYTE, nullptr);  // recorded as an error node
  EXPECT_EQ(zticd::glGetError(), uint32_t{GL_NO_ERROR});
  // Ignored: no effect, 0 returned, nothing written.
  gc_->enables.blend[0] = 1;
  EXPECT_EQ(zticd::glIsEnabledi(GL_BLEND, 0), GL_FALSE);
  GLint written = 77;
  zticd::glGetIntegeri_v(GL_VIEWPORT, 0, &written);
  EXPECT_EQ(written, 77);
  zticd::glEndList();
  ASSERT_NE(list(first), nullptr);
  // The one recorded node and the terminator.
  const uint8_t* code = list(first)->code;
  EXPECT_EQ(pointer(code), dlExecuteTable[1]);
  EXPECT_EQ(pointer(code + kPtr), dlTerminator());
  zticd::glCallList(first);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_VALUE});
}

TEST_F(DisplayListTest, EmptyListsAndUngeneratedNamesBecomeLists) {
  EXPECT_EQ(zticd::glIsList(5), GL_FALSE);
  zticd::glNewList(5, GL_COMPILE);
  EXPECT_EQ(zticd::glIsList(5), GL_FALSE) << "reserved, not yet a list";
  zticd::glEndList();
  EXPECT_EQ(zticd::glIsList(5), GL_TRUE);
  ASSERT_NE(list(5), nullptr);
  EXPECT_EQ(list(5)->code, nullptr);
  zticd::glCallList(5);
  EXPECT_EQ(drawnX(), std::vector<float>{});
  EXPECT_EQ(error(), 0u);
  // The name is in use: generation goes around it.
  EXPECT_EQ(zticd::glGenLists(4), 1u);
  EXPECT_EQ(zticd::glGenLists(1), 6u);
  // An empty list's record is reused by the next compile of its name.
  DisplayList* record = list(5);
  pointList(5, 5.0f);
  EXPECT_EQ(list(5), record);
  zticd::glCallList(5);
  EXPECT_EQ(drawnX(), std::vector<float>{5.0f});
}

TEST_F(DisplayListTest, RecompilingANameKeepsTheOldListUntilEndList) {
  pointList(7, 1.0f);
  zticd::glNewList(7, GL_COMPILE);
  zticd::glBegin(GL_POINTS);
  zticd::glVertex2f(2.0f, 0.0f);
  zticd::glEnd();
  EXPECT_EQ(zticd::glIsList(7), GL_TRUE);
  zticd::glEndList();
  zticd::glCallList(7);
  EXPECT_EQ(drawnX(), std::vector<float>{2.0f});
  // Calling the old list while the new one compiles (compile and execute).
  zticd::glNewList(8, GL_COMPILE);
  zticd::glEndList();
  pointList(9, 9.0f);
  zticd::glNewList(9, GL_COMPILE_AND_EXECUTE);
  zticd::glCallList(9);
  zticd::glEndList();
  EXPECT_EQ(drawnX(), std::vector<float>{9.0f});
  // The new list only calls itself, down to the nesting limit.
  zticd::glCallList(9);
  EXPECT_EQ(drawnX(), std::vector<float>{});
  EXPECT_EQ(gc_->listCallDepth, 0u);
}

// ---- flattening ----

TEST_F(DisplayListTest, ANodeChainFlattensIntoPointersAndPayloads) {
  const GLubyte names[2] = {1, 2};
  zticd::glNewList(1, GL_COMPILE);
  zticd::glCallList(7);
  zticd::glCallLists(2, GL_UNSIGNED_BYTE, names);
  // An edge flag keeps the run from folding: its nodes stay one by one.
  zticd::glBegin(GL_TRIANGLES);
  zticd::glEdgeFlag(GL_FALSE);
  zticd::glVertex3f(1.0f, 2.0f, 3.0f);
  zticd::glEnd();
  zticd::glEndList();
  const DisplayList* l = list(1);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->name, 1u);
  EXPECT_EQ(l->resources, nullptr);
  const uint8_t* p = l->code;
  EXPECT_EQ(pointer(p), dlExecuteTable[6]);
  EXPECT_EQ(word(p + kPtr), 7u);
  p += kPtr + 4;
  EXPECT_EQ(pointer(p), dlExecuteTable[7]);
  EXPECT_EQ(word(p + kPtr), 2u);
  EXPECT_EQ(word(p + kPtr + 4), 1u);
  EXPECT_EQ(word(p + kPtr + 8), 2u);
  p += kPtr + 12;
  EXPECT_EQ(pointer(p), dlExecuteTable[9]);
  EXPECT_EQ(word(p + kPtr), 4u);  // GL_TRIANGLES
  p += kPtr + 4;
  EXPECT_EQ(pointer(p), dlExecuteTable[14]);
  EXPECT_EQ(word(p + kPtr), 0u);
  p += kPtr + 4;
  EXPECT_EQ(pointer(p), dlExecuteTable[26]);
  EXPECT_EQ(word(p + kPtr), 0x3F800000u);
  EXPECT_EQ(word(p + kPtr + 4), 0x40000000u);
  EXPECT_EQ(word(p + kPtr + 8), 0x40400000u);
  p += kPtr + 12;
  EXPECT_EQ(pointer(p), dlExecuteTable[15]);
  p += kPtr;
  EXPECT_EQ(pointer(p), dlTerminator());
  EXPECT_NE(dlTerminator(), dlExecuteTable[0]);
}

TEST_F(DisplayListTest, DeadNodesAreDroppedAndContinuationsExtendTheNodeBefore) {
  zticd::glNewList(1, GL_COMPILE);
  zticd::glCallList(3);
  DlNode* dead = dlNodeNew(gc_, 0, 8);
  ASSERT_NE(dead, nullptr);
  dlNodeAppend(gc_, dead);
  DlNode* more = dlNodeNew(gc_, 262, 4);
  ASSERT_NE(more, nullptr);
  const uint32_t extra = 0xA5A5A5A5u;
  std::memcpy(dlNodePayload(more), &extra, 4);
  dlNodeAppend(gc_, more);
  zticd::glEndList();
  const uint8_t* p = list(1)->code;
  EXPECT_EQ(pointer(p), dlExecuteTable[6]);
  EXPECT_EQ(word(p + kPtr), 3u);
  EXPECT_EQ(word(p + kPtr + 4), 0xA5A5A5A5u);
  EXPECT_EQ(pointer(p + kPtr + 8), dlTerminator());
}

// Each execute function returns the address just past its payload.
TEST_F(DisplayListTest, ExecuteFunctionsAdvancePastTheirPayloads) {
  struct Row {
    int opcode;
    uint32_t advance;
  };
  const Row rows[] = {{0, 0},    {1, 0},    {8, 4},    {11, 12},  {12, 16},  {13, 4},   {14, 4},   {16, 4},
                      {17, 12},  {18, 8},   {19, 12},  {20, 16},  {21, 16},  {22, 8},   {23, 12},  {24, 16},
                      {25, 8},   {26, 12},  {27, 16},  {28, 40},  {39, 8},   {40, 4},   {57, 0},   {63, 4},
                      {66, 16},  {68, 8},   {70, 4},   {73, 8},   {82, 24},  {83, 12},  {84, 40},  {85, 24},
                      {86, 8},   {87, 4},   {88, 16},  {89, 8},   {92, 20},  {101, 8},  {102, 8},  {107, 20},
                      {109, 16}, {110, 48}, {112, 64}, {113, 128}, {120, 32}, {126, 16}, {159, 12}, {160, 16},
                      {161, 20}, {163, 128}, {166, 8},  {167, 0},  {169, 0},  {170, 0},  {172, 0},  {174, 4},
                      {177, 12}, {178, 8},  {179, 12}, {180, 8},  {181, 4},  {207, 20}, {214, 8},  {218, 4},
                      {232, 24}, {235, 16}, {237, 40}, {240, 24}, {248, 20}, {249, 28}, {250, 16}, {252, 8},
                      {253, 4},  {254, 16}, {257, 20}, {260, 16}, {261, 12}};
  alignas(8) uint8_t payload[256] = {};
  for (const Row& r : rows) {
    EXPECT_EQ(dlExecuteTable[r.opcode](payload), payload + r.advance) << r.opcode;
    gc_->errorLatch = 0;
  }
  // Sizes read from the payload: a count in word 2 or word 1.
  const uint32_t two = 2;
  std::memcpy(payload + 8, &two, 4);
  EXPECT_EQ(dlExecuteTable[258](payload), payload + 12 + 32);
  EXPECT_EQ(dlExecuteTable[259](payload), payload + 12 + 32);
  std::memcpy(payload + 4, &two, 4);
  std::memset(payload + 8, 0, 4);
  EXPECT_EQ(dlExecuteTable[196](payload), payload + 8 + 8);    // Uniform1fv, 2 values
  EXPECT_EQ(dlExecuteTable[199](payload), payload + 8 + 32);   // Uniform4fv
  EXPECT_EQ(dlExecuteTable[206](payload), payload + 12 + 128); // UniformMatrix4fv
  EXPECT_EQ(dlExecuteTable[211](payload), payload + 12 + 96);  // UniformMatrix3x4fv
  gc_->errorLatch = 0;
  // Shared entries.
  EXPECT_EQ(dlExecuteTable[167], dlExecuteTable[0]);
  EXPECT_EQ(dlExecuteTable[233], dlExecuteTable[232]);
  EXPECT_EQ(dlExecuteTable[255], dlExecuteTable[254]);
  EXPECT_NE(dlExecuteTable[11], dlExecuteTable[12]);
}

TEST_F(DisplayListTest, ReplayedStateNodesReachTheirImmediateCommands) {
  alignas(8) uint8_t p[64] = {};
  // ListBase inside glBegin/glEnd: refused, base unchanged.
  const int32_t base = 42;
  std::memcpy(p, &base, 4);
  dlExecuteTable[8](p);
  EXPECT_EQ(gc_->dl.listBase, 42);
  const int32_t other = 9;
  std::memcpy(p, &other, 4);
  zticd::glBegin(GL_POINTS);
  dlExecuteTable[8](p);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_OPERATION});
  zticd::glEnd();
  EXPECT_EQ(gc_->dl.listBase, 42);
  // MapGrid1d: doubles first, then n; stored narrowed, n = 0 accepted.
  const double ends[2] = {0.25, 0.75};
  std::memcpy(p, ends, 16);
  std::memset(p + 16, 0, 4);
  dlExecuteTable[82](p);
  EXPECT_EQ(gc_->evaluators.grid1.n, 0);
  EXPECT_FLOAT_EQ(gc_->evaluators.grid1.a, 0.25f);
  EXPECT_FLOAT_EQ(gc_->evaluators.grid1.b, 0.75f);
  EXPECT_EQ(error(), 0u);
  // PixelTransferi replays as PixelTransferf: GL_RED_SCALE 3 becomes 3.0.
  const uint32_t transfer[2] = {GL_RED_SCALE, 3};
  std::memcpy(p, transfer, 8);
  dlExecuteTable[102](p);
  GLfloat scale = 0;
  zticd::glGetFloatv(GL_RED_SCALE, &scale);
  EXPECT_EQ(scale, 3.0f);
  // CullFace 0 raises GL_INVALID_ENUM on replay.
  std::memset(p, 0, 4);
  dlExecuteTable[30](p);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_ENUM});
  // Index nodes do nothing.
  const float index = 255.0f;
  std::memcpy(p, &index, 4);
  const float before = gc_->currentIndex;
  dlExecuteTable[16](p);
  EXPECT_EQ(gc_->currentIndex, before);
  EXPECT_EQ(error(), 0u);
}

// A payload of 32-bit words and doubles, laid out as the save functions write them.
struct Payload {
  std::vector<uint8_t> bytes;
  Payload& u(uint32_t v) { return put(&v, 4); }
  Payload& f(float v) { return put(&v, 4); }
  Payload& d(double v) { return put(&v, 8); }
  Payload& put(const void* v, size_t n) {
    const auto* b = static_cast<const uint8_t*>(v);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
};

// Each node hands its fields to its command in the command's order: the
// state a query reads afterwards, and the address past the payload.
TEST_F(DisplayListTest, ReplayedNodesPassTheirFieldsInTheCommandsOrder) {
  struct Row {
    const char* what;
    int opcode;
    Payload payload;
    GLenum pname;
    std::vector<double> state;
  };
  const Row rows[] = {
      {"ShadeModel", 47, Payload().u(GL_FLAT), GL_SHADE_MODEL, {0x1D00}},
      {"AlphaFunc", 94, Payload().u(GL_GREATER).f(0.5f), GL_ALPHA_TEST_REF, {0.5}},
      {"AlphaFunc's function", 94, Payload().u(GL_GREATER).f(0.5f), GL_ALPHA_TEST_FUNC, {0x204}},
      {"Scissor", 46, Payload().u(1).u(2).u(3).u(4), GL_SCISSOR_BOX, {1, 2, 3, 4}},
      {"Viewport", 126, Payload().u(5).u(6).u(7).u(8), GL_VIEWPORT, {5, 6, 7, 8}},
      {"ClearColor", 66, Payload().f(0.25f).f(0.5f).f(0.75f).f(1.0f), GL_COLOR_CLEAR_VALUE, {0.25, 0.5, 0.75, 1}},
      {"ColorMask bytes", 70, Payload().u(0x00010001), GL_COLOR_WRITEMASK, {1, 0, 1, 0}},
      {"LineStipple factor", 39, Payload().u(3).u(0xAAAA), GL_LINE_STIPPLE_REPEAT, {3}},
      {"LineStipple pattern", 39, Payload().u(3).u(0xAAAA), GL_LINE_STIPPLE_PATTERN, {0xAAAA}},
      {"StencilFunc", 97, Payload().u(GL_LESS).u(5).u(0x0F), GL_STENCIL_VALUE_MASK, {0x0F}},
      {"StencilFunc's reference", 97, Payload().u(GL_LESS).u(5).u(0x0F), GL_STENCIL_REF, {5}},
      {"DepthRange doubles", 109, Payload().d(0.25).d(0.75), GL_DEPTH_RANGE, {0.25, 0.75}},
      {"DepthBoundsEXT doubles", 250, Payload().d(0.125).d(0.625), GL_DEPTH_BOUNDS_EXT, {0.125, 0.625}},
      {"MapGrid1f", 83, Payload().u(4).f(0.5f).f(1.5f), GL_MAP1_GRID_DOMAIN, {0.5, 1.5}},
      {"MapGrid1f segments", 83, Payload().u(4).f(0.5f).f(1.5f), GL_MAP1_GRID_SEGMENTS, {4}},
      {"MapGrid2d: doubles first, then the counts", 84, Payload().d(1).d(2).d(3).d(4).u(5).u(6),
       GL_MAP2_GRID_DOMAIN, {1, 2, 3, 4}},
      {"MapGrid2d segments", 84, Payload().d(1).d(2).d(3).d(4).u(5).u(6), GL_MAP2_GRID_SEGMENTS, {5, 6}},
      {"MapGrid2f", 85, Payload().u(7).f(1).f(2).u(8).f(3).f(4), GL_MAP2_GRID_SEGMENTS, {7, 8}},
      {"Hint", 34, Payload().u(GL_FOG_HINT).u(GL_NICEST), GL_FOG_HINT, {GL_NICEST}},
      {"BlendFuncSeparate", 173, Payload().u(GL_ONE).u(GL_ZERO).u(GL_SRC_ALPHA).u(GL_DST_ALPHA), GL_BLEND_SRC_ALPHA,
       {GL_SRC_ALPHA}},
      {"PolygonOffset", 128, Payload().f(2.0f).f(3.0f), GL_POLYGON_OFFSET_UNITS, {3}},
      {"PointSize", 43, Payload().f(4.0f), GL_POINT_SIZE, {4}},
      {"ClearDepth", 68, Payload().d(0.375), GL_DEPTH_CLEAR_VALUE, {0.375}},
      {"PixelZoom", 100, Payload().f(2.0f).f(-1.0f), GL_ZOOM_Y, {-1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> bytes = r.payload.bytes;
    bytes.resize(bytes.size() + 16, 0xEE);  // what follows the payload
    EXPECT_EQ(dlExecuteTable[r.opcode](bytes.data()), bytes.data() + r.payload.bytes.size());
    EXPECT_EQ(error(), 0u);
    std::vector<double> got(r.state.size(), -1.0);
    std::vector<double> all(16, -1.0);
    zticd::glGetDoublev(r.pname, all.data());
    std::copy(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(got.size()), got.begin());
    EXPECT_EQ(got, r.state);
  }
  // Matrices: Scalef and Translated on the identity, and a clip plane whose
  // four doubles come before its plane.
  zticd::glMatrixMode(GL_MODELVIEW);
  zticd::glLoadIdentity();
  Payload scale = Payload().f(2).f(3).f(4);
  EXPECT_EQ(dlExecuteTable[123](scale.bytes.data()), scale.bytes.data() + 12);
  Payload move = Payload().d(5).d(6).d(7);
  EXPECT_EQ(dlExecuteTable[124](move.bytes.data()), move.bytes.data() + 24);
  GLfloat m[16];
  zticd::glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_EQ((std::vector<float>{m[0], m[5], m[10], m[12], m[13], m[14]}),
            (std::vector<float>{2, 3, 4, 10, 18, 28}));
  zticd::glLoadIdentity();
  Payload plane = Payload().d(1).d(2).d(3).d(4).u(GL_CLIP_PLANE1).u(0);
  EXPECT_EQ(dlExecuteTable[28](plane.bytes.data()), plane.bytes.data() + 40);
  GLdouble eq[4] = {};
  zticd::glGetClipPlane(GL_CLIP_PLANE1, eq);
  EXPECT_EQ((std::vector<double>(eq, eq + 4)), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(error(), 0u);
}

// ---- calling lists ----

TEST_F(DisplayListTest, CallListsReadsEveryTypeAndAddsTheListBase) {
  for (GLuint n : {1u, 2u, 5u, 8u, 9u, 11u, 12u, 13u, 258u, 300u, 0x10203u, 0x1020304u})
    pointList(n, static_cast<float>(n));
  const GLbyte bytes[] = {-1, 2};
  const GLubyte ubytes[] = {1, 2, 3};
  const GLshort shorts[] = {-2};
  const GLushort ushorts[] = {300};
  const GLint ints[] = {-1, 3};
  const GLuint uints[] = {0xFFFFFFFFu};
  const GLfloat floats[] = {2.9f, -1.5f};
  const GLubyte twoBytes[] = {0x01, 0x02, 0x00, 0x05};
  const GLubyte threeBytes[] = {0x01, 0x02, 0x03};
  const GLubyte fourBytes[] = {0x01, 0x02, 0x03, 0x04};
  struct Row {
    const char* what;
    GLsizei n;
    GLenum type;
    const void* lists;
    GLint base;
    std::vector<float> called;
  };
  const Row rows[] = {
      {"bytes, sign-extended", 2, GL_BYTE, bytes, 10, {9.0f, 12.0f}},
      {"unsigned bytes", 3, GL_UNSIGNED_BYTE, ubytes, 10, {11.0f, 12.0f, 13.0f}},
      {"shorts", 1, GL_SHORT, shorts, 10, {8.0f}},
      {"unsigned shorts", 1, GL_UNSIGNED_SHORT, ushorts, 0, {300.0f}},
      {"ints", 2, GL_INT, ints, 10, {9.0f, 13.0f}},
      {"unsigned ints wrap", 1, GL_UNSIGNED_INT, uints, 10, {9.0f}},
      {"floats truncated toward zero", 2, GL_FLOAT, floats, 10, {12.0f, 9.0f}},
      {"two bytes", 2, GL_2_BYTES, twoBytes, 0, {258.0f, 5.0f}},
      {"three bytes", 1, GL_3_BYTES, threeBytes, 0, {66051.0f}},
      {"four bytes, a name in the hash", 1, GL_4_BYTES, fourBytes, 0, {16909060.0f}},
      {"undefined names are skipped", 3, GL_UNSIGNED_BYTE, ubytes, 100, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    zticd::glListBase(r.base);
    zticd::glCallLists(r.n, r.type, r.lists);
    EXPECT_EQ(drawnX(), r.called);
    EXPECT_EQ(error(), 0u);
  }
  EXPECT_EQ(gc_->names[kNamesLists]->directObjects, nullptr) << "names above 120000 moved the table to its hash";
  // Recorded without the base; the base is added when the list runs.
  zticd::glListBase(0);
  zticd::glNewList(50, GL_COMPILE);
  zticd::glCallLists(3, GL_UNSIGNED_BYTE, ubytes);
  zticd::glEndList();
  const uint8_t* code = list(50)->code;
  EXPECT_EQ(word(code + kPtr), 3u);
  EXPECT_EQ(word(code + kPtr + 4), 1u);
  zticd::glListBase(10);
  zticd::glCallList(50);
  EXPECT_EQ(drawnX(), (std::vector<float>{11.0f, 12.0f, 13.0f}));
  zticd::glListBase(-2);
  zticd::glCallList(50);
  EXPECT_EQ(drawnX(), (std::vector<float>{1.0f}));
}

TEST_F(DisplayListTest, CallListErrorsAndTheirRecordedNodes) {
  const GLubyte one[] = {1};
  struct Row {
    const char* what;
    void (*call)(const GLubyte*);
    uint32_t error;
    uint32_t replayed;  // the recorded node's error
  };
  const Row rows[] = {
      {"list 0", [](const GLubyte*) { zticd::glCallList(0); }, GL_INVALID_VALUE, GL_INVALID_VALUE},
      {"negative count", [](const GLubyte* l) { zticd::glCallLists(-1, GL_UNSIGNED_BYTE, l); }, GL_INVALID_VALUE,
       GL_INVALID_VALUE},
      {"bad type", [](const GLubyte* l) { zticd::glCallLists(1, 0x9999, l); }, GL_INVALID_ENUM, GL_INVALID_ENUM},
      // Called: nothing to do. Recorded: the type is checked whatever n is.
      {"bad type, no lists", [](const GLubyte* l) { zticd::glCallLists(0, 0x9999, l); }, 0, GL_INVALID_ENUM},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.call(one);
    EXPECT_EQ(error(), r.error);
    // Compiled: an error node, raised at every call.
    zticd::glNewList(20, GL_COMPILE);
    r.call(one);
    zticd::glEndList();
    EXPECT_EQ(error(), 0u);
    for (int run = 0; run < 2; ++run) {
      zticd::glCallList(20);
      EXPECT_EQ(error(), r.replayed);
    }
  }
  // n = 0 with a valid type records a node with no values.
  zticd::glNewList(21, GL_COMPILE);
  zticd::glCallLists(0, GL_BYTE, one);
  zticd::glEndList();
  EXPECT_EQ(pointer(list(21)->code), dlExecuteTable[7]);
  EXPECT_EQ(word(list(21)->code + kPtr), 0u);
  EXPECT_EQ(pointer(list(21)->code + kPtr + 4), dlTerminator());
}

TEST_F(DisplayListTest, ListsCallingThemselvesStopSilentlyAtTheNestingLimit) {
  const GLuint self[] = {60};
  struct Row {
    const char* what;
    void (*recurse)(const GLuint*);
  };
  const Row rows[] = {
      {"glCallList", [](const GLuint*) { zticd::glCallList(60); }},
      {"glCallLists", [](const GLuint* l) { zticd::glCallLists(1, GL_UNSIGNED_INT, l); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The edge flags keep the points unfolded: they join the immediate
    // batch one by one, so that the draw log keeps all of them.
    zticd::glNewList(60, GL_COMPILE);
    zticd::glBegin(GL_POINTS);
    zticd::glEdgeFlag(GL_TRUE);
    zticd::glVertex2f(1.0f, 0.0f);
    zticd::glEnd();
    r.recurse(self);
    zticd::glBegin(GL_POINTS);
    zticd::glEdgeFlag(GL_TRUE);
    zticd::glVertex2f(2.0f, 0.0f);
    zticd::glEnd();
    zticd::glEndList();
    zticd::glCallList(60);
    std::vector<float> want(64, 1.0f);
    want.insert(want.end(), 64, 2.0f);
    EXPECT_EQ(drawnX(), want);
    EXPECT_EQ(gc_->listCallDepth, 0u);
    EXPECT_EQ(gc_->dl.executing, nullptr);
    EXPECT_EQ(error(), 0u);
  }
  // At the limit nothing runs and the type is not examined.
  gc_->listCallDepth = 64;
  zticd::glCallLists(1, 0x9999, self);
  zticd::glCallList(60);
  EXPECT_EQ(error(), 0u);
  gc_->listCallDepth = 0;
  EXPECT_EQ(drawnX(), std::vector<float>{});
}

TEST_F(DisplayListTest, AListCalledFromAnotherListRunsInsideIt) {
  pointList(1, 1.0f);
  zticd::glNewList(2, GL_COMPILE);
  zticd::glBegin(GL_POINTS);
  zticd::glVertex2f(2.0f, 0.0f);
  zticd::glEnd();
  zticd::glCallList(1);
  zticd::glCallList(3);  // not a list yet when called
  zticd::glEndList();
  pointList(3, 3.0f);
  zticd::glCallList(2);
  EXPECT_EQ(drawnX(), (std::vector<float>{2.0f, 1.0f, 3.0f}));
  zticd::glDeleteLists(3, 1);
  zticd::glCallList(2);
  EXPECT_EQ(drawnX(), (std::vector<float>{2.0f, 1.0f}));
  EXPECT_EQ(error(), 0u);
}

// What another context of the share group does while a list runs here.
GLuint gDeletedName = 0;
const uint8_t* deleteFromAnotherContext(const uint8_t* p) {
  zticd::glDeleteLists(gDeletedName, 1);
  return p;
}

TEST_F(DisplayListTest, AListDeletedWhileItRunsFinishesAndIsFreedAfterwards) {
  // List 31 holds one node whose function deletes list 30.
  DisplayList* deleter = dlAllocListBlock(gc_, 2 * kPtr, 0, 31);
  ASSERT_NE(deleter, nullptr);
  const DlExecuteProc procs[2] = {deleteFromAnotherContext, dlTerminator()};
  std::memcpy(deleter->code, procs, sizeof procs);
  ASSERT_EQ(gcNameTableStore(gc_->names[kNamesLists], gc_, 31, deleter), 1);
  gDeletedName = 30;
  zticd::glNewList(30, GL_COMPILE);
  zticd::glCallList(31);
  zticd::glBegin(GL_POINTS);
  zticd::glVertex2f(30.0f, 0.0f);
  zticd::glEnd();
  zticd::glEndList();
  const int liveBefore = gLiveBlocks;
  zticd::glCallList(30);
  // The rest of the list ran from its block; the block went with the call.
  EXPECT_EQ(drawnX(), std::vector<float>{30.0f});
  EXPECT_EQ(zticd::glIsList(30), GL_FALSE);
  EXPECT_EQ(list(30), nullptr);
  EXPECT_EQ(gLiveBlocks, liveBefore - 4) << "record, code block, the batch's resource table and the name's range freed";
  gDeletedName = 0;
  EXPECT_EQ(error(), 0u);
}

// ---- resources and lose-current ----

int gReleased = 0;
int gLostCurrent = 0;
const void* gResourcePayload = nullptr;
void countRelease(GlContext*, void* payload) {
  ++gReleased;
  gResourcePayload = payload;
}
void countLoseCurrent(GlContext*, void* payload) {
  ++gLostCurrent;
  gResourcePayload = payload;
}

TEST_F(DisplayListTest, NodeResourcesAreReleasedWithTheirListAndToldOfLoseCurrent) {
  gReleased = gLostCurrent = 0;
  zticd::glNewList(1, GL_COMPILE);
  zticd::glCallList(9);
  DlNode* n = dlNodeNew(gc_, 6, 4);  // a CallList node that owns a resource
  ASSERT_NE(n, nullptr);
  const uint32_t name = 9;
  std::memcpy(dlNodePayload(n), &name, 4);
  n->release = countRelease;
  n->loseCurrent = countLoseCurrent;
  dlNodeAppend(gc_, n);
  zticd::glEndList();
  const DisplayList* l = list(1);
  ASSERT_NE(l->resources, nullptr);
  ASSERT_EQ(l->resources->count, 1u);
  const uint8_t* payload = l->code + (kPtr + 4) + kPtr;
  EXPECT_EQ(l->resources->entries[0].payload, payload);
  EXPECT_EQ(l->resources->entries[0].release, countRelease);
  // Losing current tells every list's resources.
  EXPECT_EQ(gc_->procs.loseCurrent(gc_, 1), 1);
  EXPECT_EQ(gLostCurrent, 1);
  EXPECT_EQ(gResourcePayload, payload);
  ASSERT_EQ(bindAndMakeCurrent(gc_), 1);
  // Deleting releases once.
  zticd::glDeleteLists(1, 1);
  EXPECT_EQ(gReleased, 1);
  EXPECT_EQ(gResourcePayload, payload);
  EXPECT_EQ(gLostCurrent, 1);
}

// ---- names ----

TEST_F(DisplayListTest, NamesAreGeneratedTestedAndDeleted) {
  struct Gen {
    GLsizei range;
    GLuint first;
    uint32_t error;
  };
  const Gen gens[] = {{0, 0, 0}, {-1, 0, GL_INVALID_VALUE}, {3, 1, 0}, {2, 4, 0}};
  for (const Gen& g : gens) {
    EXPECT_EQ(zticd::glGenLists(g.range), g.first) << g.range;
    EXPECT_EQ(error(), g.error) << g.range;
  }
  EXPECT_EQ(zticd::glIsList(2), GL_FALSE) << "generated, not compiled";
  pointList(2, 2.0f);
  EXPECT_EQ(zticd::glIsList(2), GL_TRUE);
  EXPECT_EQ(zticd::glIsList(0), GL_FALSE);
  zticd::glDeleteLists(2, 0);
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(zticd::glIsList(2), GL_TRUE);
  zticd::glDeleteLists(2, -1);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_VALUE});
  EXPECT_EQ(zticd::glIsList(2), GL_TRUE);
  // Names that hold no list are only released.
  zticd::glDeleteLists(1, 5);
  EXPECT_EQ(zticd::glIsList(2), GL_FALSE);
  zticd::glCallList(2);
  EXPECT_EQ(drawnX(), std::vector<float>{});
  EXPECT_EQ(zticd::glGenLists(1), 1u);
  // A wrapping interval frees no record.
  pointList(3, 3.0f);
  zticd::glDeleteLists(3, 0x7FFFFFFF);
  EXPECT_EQ(zticd::glIsList(3), GL_FALSE);
  pointList(0xFFFFFFF0u, 1.0f);
  zticd::glDeleteLists(0xFFFFFFF0u, 0x11);  // one past the last name
  EXPECT_NE(list(0xFFFFFFF0u), nullptr);
  zticd::glDeleteLists(0xFFFFFFF0u, 0x10);  // up to the last name
  EXPECT_EQ(list(0xFFFFFFF0u), nullptr);
  EXPECT_EQ(error(), 0u);
  // Inside glBegin/glEnd.
  zticd::glBegin(GL_POINTS);
  EXPECT_EQ(zticd::glGenLists(1), 0u);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_OPERATION});
  EXPECT_EQ(zticd::glIsList(2), GL_FALSE);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_OPERATION});
  zticd::glListBase(5);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_OPERATION});
  zticd::glDeleteLists(1, 1);
  EXPECT_EQ(error(), uint32_t{GL_INVALID_OPERATION});
  zticd::glEnd();
  EXPECT_EQ(gc_->dl.listBase, 0);
}

TEST_F(DisplayListTest, ContextsSharingListsSeeOneTableOfNames) {
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->procs.shareLists(other, gc_), 1);
  EXPECT_EQ(other->names[kNamesLists], gc_->names[kNamesLists]);
  EXPECT_EQ(gc_->names[kNamesLists]->refCount, 2);
  EXPECT_EQ(zticd::glGenLists(3), 1u);
  pointList(2, 2.0f);
  other->hw.device.prepareDraw = recordPrepareDraw;
  other->hw.device.drawEncoder = recordDraw;
  gc_->procs.loseCurrent(gc_, 1);
  ASSERT_EQ(bindAndMakeCurrent(other, 0), 1);
  EXPECT_EQ(zticd::glIsList(2), GL_TRUE);
  EXPECT_EQ(zticd::glGenLists(1), 4u);
  zticd::glCallList(2);
  zticd::glFlush();
  ASSERT_GE(draws(), 1u);
  float x;
  std::memcpy(&x, draw(draws() - 1).words, 4);
  EXPECT_EQ(x, 2.0f);
  zticd::glDeleteLists(2, 1);
  other->procs.loseCurrent(other, 1);
  ASSERT_EQ(bindAndMakeCurrent(gc_, 0), 1);
  EXPECT_EQ(zticd::glIsList(2), GL_FALSE);
  seenDraws_ = draws();
}

TEST_F(DisplayListTest, TheListBaseIsPushedAndPoppedWithTheListGroup) {
  zticd::glListBase(7);
  zticd::glPushAttrib(GL_LIST_BIT);
  zticd::glListBase(9);
  GLint v = 0;
  zticd::glGetIntegerv(GL_LIST_BASE, &v);
  EXPECT_EQ(v, 9);
  zticd::glPopAttrib();
  zticd::glGetIntegerv(GL_LIST_BASE, &v);
  EXPECT_EQ(v, 7);
  zticd::glPushAttrib(GL_CURRENT_BIT);
  zticd::glListBase(3);
  zticd::glPopAttrib();
  EXPECT_EQ(gc_->dl.listBase, 3);
  EXPECT_EQ(error(), 0u);
}

// ---- the vertex cache around lists ----

class DisplayListCacheTest : public DisplayListTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    gc_ = current(true);
    ASSERT_NE(gc_, nullptr);
    ASSERT_EQ(gc_->batch.vertexCacheAllowed, 1u);
    gc_->errorLatch = 0;
  }
  uint8_t use() const {
    EXPECT_EQ(gc_->batch.vertexCacheUse[0], gc_->batch.vertexCacheUse[1]);
    return gc_->batch.vertexCacheUse[0];
  }
};

TEST_F(DisplayListCacheTest, TheCacheIsOffWhileListsCompileAndRunAndBackOnlyForTheWindowsBackBuffers) {
  zticd::glNewList(1, GL_COMPILE_AND_EXECUTE);
  EXPECT_EQ(use(), 0u);
  zticd::glCallList(2);  // executed while compiling: the cache stays off
  EXPECT_EQ(use(), 0u);
  zticd::glEndList();
  EXPECT_EQ(use(), 1u);
  GLuint framebuffer = 0;
  zticd::glGenFramebuffers(1, &framebuffer);
  struct Row {
    const char* what;
    void (*set)(GLuint);
    void (*undo)();
  };
  const Row rows[] = {
      {"front buffer", [](GLuint) { zticd::glDrawBuffer(GL_FRONT); }, [] { zticd::glDrawBuffer(GL_BACK); }},
      {"read framebuffer", [](GLuint f) { zticd::glBindFramebuffer(GL_READ_FRAMEBUFFER, f); },
       [] { zticd::glBindFramebuffer(GL_READ_FRAMEBUFFER, 0); }},
      {"draw framebuffer", [](GLuint f) { zticd::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, f); },
       [] { zticd::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.set(framebuffer);
    zticd::glCallList(1);
    EXPECT_EQ(use(), 0u);
    zticd::glCallLists(1, GL_UNSIGNED_BYTE, "\1");
    EXPECT_EQ(use(), 0u);
    zticd::glNewList(3, GL_COMPILE);
    zticd::glEndList();
    EXPECT_EQ(use(), 0u);
    r.undo();
    zticd::glCallList(1);
    EXPECT_EQ(use(), 1u);
  }
  zticd::glDeleteFramebuffers(1, &framebuffer);
  EXPECT_EQ(error(), 0u);
}

// ---- lists in the hash ----

TEST_F(DisplayListTest, HashedListsAreToldOfLoseCurrentAndDeletedOverWideRanges) {
  gReleased = gLostCurrent = 0;
  pointList(200000, 1.0f);  // beyond the direct array's maximum: the table hashes
  ASSERT_EQ(gc_->names[kNamesLists]->directObjects, nullptr);
  zticd::glNewList(5, GL_COMPILE);
  DlNode* n = dlNodeNew(gc_, 0x10, 4);  // an Index node that owns a resource
  ASSERT_NE(n, nullptr);
  n->release = countRelease;
  n->loseCurrent = countLoseCurrent;
  dlNodeAppend(gc_, n);
  zticd::glEndList();
  EXPECT_EQ(gc_->procs.loseCurrent(gc_, 1), 1);
  EXPECT_EQ(gLostCurrent, 1);
  ASSERT_EQ(bindAndMakeCurrent(gc_), 1);
  pointList(16, 16.0f);
  // A range wider than the buckets: every list inside goes, others stay.
  zticd::glDeleteLists(5, 200000 - 5);
  EXPECT_EQ(gReleased, 1);
  EXPECT_EQ(zticd::glIsList(5), GL_FALSE);
  EXPECT_EQ(zticd::glIsList(16), GL_FALSE);
  EXPECT_EQ(zticd::glIsList(200000), GL_TRUE);
  zticd::glDeleteLists(199999, 0x20000);
  EXPECT_EQ(zticd::glIsList(200000), GL_FALSE);
  EXPECT_EQ(list(200000), nullptr);
  EXPECT_EQ(error(), 0u);
}

// ---- out of memory ----

int gAllocationsLeft = -1;  // -1: no limit
void* limitedAlloc(GlContext* gc, uint32_t bytes) {
  if (gAllocationsLeft == 0) return nullptr;
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  return countingAlloc(gc, bytes);
}
void* limitedCalloc(GlContext* gc, uint32_t count, uint32_t size) {
  if (gAllocationsLeft == 0) return nullptr;
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  return countingCalloc(gc, count, size);
}

class DisplayListMemoryTest : public DisplayListTest {
 protected:
  void limit(int allocations) {
    gAllocationsLeft = allocations;
    gc_->services.alloc = limitedAlloc;
    gc_->services.calloc = limitedCalloc;
  }
  void TearDown() override {
    gAllocationsLeft = -1;
    DisplayListTest::TearDown();
  }
};

TEST_F(DisplayListMemoryTest, ANodeWithoutMemoryIsDroppedAndCompilingGoesOn) {
  zticd::glNewList(1, GL_COMPILE);
  limit(0);
  // More than the first block holds: a new block is needed and not had.
  std::vector<GLuint> many(70000, 2);
  zticd::glCallLists(static_cast<GLsizei>(many.size()), GL_UNSIGNED_INT, many.data());
  EXPECT_EQ(error(), uint32_t{GL_OUT_OF_MEMORY}) << "latched at once";
  EXPECT_EQ(gc_->dl.head, nullptr);
  zticd::glCallList(0);  // fits in the first block
  limit(-1);
  zticd::glEndList();
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(pointer(list(1)->code), dlExecuteTable[1]);
  EXPECT_EQ(pointer(list(1)->code + kPtr), dlTerminator());
}

TEST_F(DisplayListMemoryTest, FlatteningWithoutMemoryEndsCompilingAndLeavesNoList) {
  pointList(4, 4.0f);
  const int live = gLiveBlocks;
  zticd::glNewList(4, GL_COMPILE);
  zticd::glCallList(8);
  limit(0);
  zticd::glEndList();
  EXPECT_EQ(error(), uint32_t{GL_OUT_OF_MEMORY});
  EXPECT_EQ(gc_->listMode, 0u);
  EXPECT_EQ(gc_->dl.listName, 0u);
  EXPECT_EQ(gc_->activeDispatchOffset, gcDispatchOffset(kDispatchA));
  EXPECT_EQ(gc_->dl.head, nullptr);
  EXPECT_EQ(gc_->dl.arena->first->used, 0u);
  limit(-1);
  // The old list (record, code block, its batch's resource table) was
  // freed before the new record was wanted.
  EXPECT_EQ(zticd::glIsList(4), GL_FALSE);
  EXPECT_EQ(gLiveBlocks, live - 3);
  zticd::glCallList(4);
  EXPECT_EQ(drawnX(), std::vector<float>{});
  EXPECT_EQ(error(), 0u);
  // A list with code but no memory for its block: no record is left over.
  zticd::glNewList(5, GL_COMPILE);
  zticd::glCallList(8);
  limit(1);
  zticd::glEndList();
  limit(-1);
  EXPECT_EQ(error(), uint32_t{GL_OUT_OF_MEMORY});
  EXPECT_EQ(zticd::glIsList(5), GL_FALSE);
  EXPECT_EQ(gLiveBlocks, live - 3);
}

TEST_F(DisplayListMemoryTest, ATableThatCannotGrowToTheNameKeepsNoList) {
  zticd::glNewList(5000, GL_COMPILE);
  zticd::glCallList(8);
  limit(2);  // the record and its code, not the larger direct array
  zticd::glEndList();
  limit(-1);
  EXPECT_EQ(error(), uint32_t{GL_OUT_OF_MEMORY});
  EXPECT_EQ(zticd::glIsList(5000), GL_FALSE);
  EXPECT_EQ(gc_->listMode, 0u);
  // The fixture finds every block freed at the end: the record did not leak.
}

TEST_F(DisplayListMemoryTest, AnArenaThatCannotBeMadeLeavesTheContextNotCompiling) {
  limit(1);  // the name's range, not the arena
  zticd::glNewList(6, GL_COMPILE);
  limit(-1);
  EXPECT_EQ(error(), uint32_t{GL_OUT_OF_MEMORY});
  EXPECT_EQ(gc_->listMode, 0u);
  EXPECT_EQ(gc_->dl.arena, nullptr);
  EXPECT_EQ(gc_->activeDispatchOffset, gcDispatchOffset(kDispatchA));
  // The name was taken all the same.
  EXPECT_EQ(zticd::glIsList(6), GL_FALSE);
  EXPECT_EQ(zticd::glGenLists(6), 7u);
}

}  // namespace
}  // namespace zticd_test
