// The hardware context's pure parts: the application feature flags of a
// profile id, the masked register-write header, the reset of the hardware
// state cache, the quads-as-triangles test and the GL calls around the
// accumulation blits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cil/profile_lookup.h"
#include "hw/device/hw_context.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"

namespace zticd {
namespace {

// Calls the hardware context's helper functions directly on zeroed or hand-filled structures and
// compares what they return or write with literal tables, so no adapter is needed. The tests that
// need a GL context share the fixture HwServicesTest, which links a zeroed GlContext to a zeroed
// HwContext. The accumulation test also puts recorder functions into the context's dispatch table.
// Each recorder appends a line of text to glCalls, so the order of the GL calls is checked along
// with their arguments. The file-scope variables beside glCalls supply the recorders' answers and
// must be set before the code under test runs.
TEST(HwFeatureFlags, ProfileIdSelectsBothWordsAndTheChipClassGuardsTheFeatureBuffer) {
  struct Case {
    uint32_t profileId;
    uint32_t chipFlags;
    uint32_t flags, secondWord;
  } const cases[] = {
      {351, 0x300, 0x821C0002, 0},  // no 0x400000 to take away
      {351, 0, 0x821C0002, 0},
      {136, 0x300, 0x601000, 2},
      {136, 0x100, 0x201000, 2},  // 0x100 alone is not 0x300
      {236, 0, 0x201000, 0},
      {178, 0x300, 0x800180, 0},
      {217, 0, 0x12, 2},
      {101, 0, 0x20000090, 0},
      {263, 0, 0x2, 0},
      {346, 0, 0x80000000, 0},
      {355, 0, 0x40040000, 0},
      {0, 0x300, 0, 0},
      {352, 0x300, 0, 0},  // between two rows of the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profileId);
    ProfileRecord profile = {};
    profile.ruleId = c.profileId;
    CilChipClassRecord chip = {};
    chip.flagWord = c.chipFlags;
    HwAppFeatures features = {};
    auto head = std::make_unique<HwContextHead>();
    // Apart from the three pointers set below, the whole head is zero, so a difference between two
    // rows can come only from the profile id and the chip flags.
    std::memset(head.get(), 0, sizeof(HwContextHead));
    head->device.profile = &profile;
    head->device.chipClass = &chip;
    head->appFeatures = &features;
    // The 0x400000 bit of a row survives only when both bits of 0x300 are set in the chip flags.
    // Id 136 has 0x601000 in the feature table: chip flags 0x300 keep it whole, while 0x100 leaves
    // 0x201000. The second word stays 2 in both cases.
    hwDecideAppFeatures(head.get());
    EXPECT_EQ(features.flags, c.flags);
    EXPECT_EQ(features.flags2, c.secondWord);
  }
}

// Every row of the feature table, and every id that is in no row answering
// 0 and 0: a wrong id, flag word or second word in any row shows here.
TEST(HwFeatureFlags, EveryProfileIdOfTheTableAndNoOtherSelectsWords) {
  struct Row {
    std::vector<uint32_t> ids;
    uint32_t flags, secondWord;
  } const rows[] = {
      {{81}, 0x8000, 0},
      {{82}, 0x10000, 0},
      {{89}, 0x200, 0},
      {{94}, 0x4000, 0},
      {{101}, 0x20000090, 0},
      {{103, 140, 263, 296, 353}, 0x2, 0},
      {{117, 118, 252}, 0x4000000, 0},
      {{131, 212, 239, 246, 273}, 0x80, 0},
      {{136}, 0x601000, 2},
      {{155, 160, 203}, 0x8, 0},
      {{157, 300, 348, 358}, 0x10, 0},
      {{161}, 0x4080, 0},
      {{178}, 0x800180, 0},
      {{179}, 0x2000002, 0},
      {{181, 182, 228, 301}, 0x82, 0},
      {{217}, 0x12, 2},
      {{235}, 0x20000, 0},
      {{236}, 0x601000, 0},
      {{237}, 0x92, 0},
      {{251}, 0x880, 0},
      {{261}, 0x40, 0},
      {{275}, 0x6, 0},
      {{276}, 0x4, 0},
      {{293, 357}, 0x8000000, 0},
      {{295}, 0x10000000, 0},
      {{302}, 0x480, 0},
      {{303}, 0x20, 0},
      {{305}, 0x180000, 0},
      {{308}, 0x2000000, 0},
      {{345}, 0x1000000, 0},
      {{346}, 0x80000000, 0},
      {{347}, 0x100000, 0},
      {{351}, 0x821C0002, 0},
      {{354}, 0x80000, 0},
      {{355}, 0x40040000, 0},
  };
  // Ids index this vector directly, so an id added to the rows must stay below 1024. The same size
  // bounds the sweep over unlisted ids further down.
  std::vector<bool> listed(1024, false);
  uint32_t rowsSeen = 0;
  for (const Row& r : rows) {
    for (uint32_t id : r.ids) {
      SCOPED_TRACE(id);
      listed[id] = true;
      ++rowsSeen;
      // No row expects 7 in either word, so an output that the function leaves unwritten fails the
      // comparison, also for ids that should answer 0.
      uint32_t flags = 7, second = 7;
      hwFeatureFlagsOf(id, &flags, &second);
      EXPECT_EQ(flags, r.flags);
      EXPECT_EQ(second, r.secondWord);
    }
  }
  // Counts ids, not rows. An id dropped from the rows by mistake, or entered twice, changes the
  // sum even if each remaining comparison holds.
  EXPECT_EQ(rowsSeen, 54u);
  for (uint32_t id = 0; id < listed.size(); ++id) {
    if (listed[id]) continue;
    SCOPED_TRACE(id);
    uint32_t flags = 7, second = 7;
    hwFeatureFlagsOf(id, &flags, &second);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(second, 0u);
  }
  // An id that only agrees with a row in its low 16 bits is another id.
  uint32_t flags = 7, second = 7;
  // 0x10000 + 136 is 65672. If the id were cut to 16 bits it would become 136 and answer 0x601000
  // and 2.
  hwFeatureFlagsOf(0x10000 + 136, &flags, &second);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(second, 0u);
}

TEST(HwRegisterHeader, MaskedWriteHeaderPacksCountGroupAndIndex) {
  struct Case {
    uint32_t count, group, index, header;
  } const cases[] = {
      {1, 0, 0, 0x25000001},
      {1, 11, 0, 0x25002C01},
      {3, 2, 5, 0x25020815},
      {256, 31, 255, 0x25FF7FFD},
      {257, 32, 256, 0x25000001},  // fields cut to their widths
  };
  for (const Case& c : cases) {
    // The rows fix the layout: count - 1 from bit 16, group from bit 10, index from bit 2, and the
    // lowest bit set. For count 3, group 2 and index 5 that is 0x20000 + 0x800 + 0x14 + 1 =
    // 0x20815 below the top byte 0x25. In the last row 256, 32 and 256 each overflow their field
    // by one bit and must leave 0 there, without spilling into the neighbour.
    EXPECT_EQ(cmMakeRegWriteHeader25(c.count, c.group, c.index), c.header) << c.count << " " << c.group;
  }
}

TEST(HwInvalidate, EveryDirtyWordAndCachedValueAsksForAResend) {
  auto hw = std::make_unique<HwContext>();
  std::memset(hw.get(), 0, sizeof(HwContext));
  // A nonzero start value is needed here: after the memset, a reset that forgot this word would
  // otherwise still pass the check for 0.
  hw->stateCache.wordZero = 77;
  hwInvalidateHardwareState(hw.get());
  // 80 bytes are exactly the 20 words compared below. A dirty field that changes the size stops
  // the build here, so the expected words have to be extended with it.
  static_assert(sizeof(GlDirtyState) == 80);
  const uint32_t expected[20] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                 0xFFFFFFFF, 0x0000FFFF, 0xFFFFFFFF, 0x0000FFFF, 0xFFFFFFFF, 0x0000FFFF,
                                 0xFFFFFFFF, 0x0000FFFF, 0xFFFFFFFF, 0x0000FFFF, 0xFFFFBFFF, 0xFFFF01FF,
                                 0xFFFFFFFF, 0x000000FF};
  uint32_t words[20];
  std::memcpy(words, &hw->dirty, sizeof(words));
  // The structure was zero before the call, so a clear bit in the expected words is one that the
  // reset does not set. Examples are bit 14 of word 16 and bits 9 to 15 of word 17.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
  EXPECT_EQ(hw->stateCache.flagByte, 1);
  EXPECT_EQ(hw->stateCache.wordOne, 1u);
  EXPECT_EQ(hw->stateCache.wordZero, 0u);
  for (uint32_t v : hw->stateCache.values) EXPECT_EQ(v, 0xFFFFFFFFu);
}

// Owns both contexts for one test. Functions that receive only gc_ reach hw_ through
// gc_->hw.device.hwContext, and the capability flags through hw_->device.caps, which points into
// the fixture itself.
class HwServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The blocks come from calloc and no constructor runs, so fields start as zero bytes and
    // TearDown has to release them with std::free, not delete.
    gc_ = static_cast<GlContext*>(std::calloc(1, sizeof(GlContext)));
    hw_ = static_cast<HwContext*>(std::calloc(1, sizeof(HwContext)));
    gc_->hw.device.hwContext = hw_;
    hw_->device.caps = &caps_;
  }
  void TearDown() override {
    std::free(hw_);
    std::free(gc_);
  }
  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
  CilChipCaps caps_ = {};
};

TEST_F(HwServicesTest, QuadsBecomeTrianglesOnlyForFilledSmoothQuadsWithoutPrograms) {
  constexpr uint32_t kFill = 0x1B02, kLine = 0x1B01, kFront = 0x404, kBack = 0x405, kBoth = 0x408;
  constexpr uint32_t kSmooth = 0x1D01, kFlat = 0x1D00;
  struct Case {
    const char* what;
    // Only bit 0x80000 matters: the row with 0x7FFFF sets all lower bits and still expects false.
    uint32_t caps;
    uint8_t program;
    uint32_t mode, front, back;
    // The cull mode counts only while cull is 1. With front as lines and back filled, mode kBack
    // gives true when culling is off and false when it is on, because the filled face is then
    // dropped. With kBoth the answer is true again, as if neither face were dropped.
    uint8_t cull;
    uint32_t cullMode, shade;
    bool wanted;
  } const cases[] = {
      {"filled smooth quads", 0x80000, 0, 7, kFill, kFill, 0, kBack, kSmooth, true},
      {"adapter without the capability", 0x7FFFF, 0, 7, kFill, kFill, 0, kBack, kSmooth, false},
      {"GLSL program in use", 0x80000, 1, 7, kFill, kFill, 0, kBack, kSmooth, false},
      {"triangles, not quads", 0x80000, 0, 4, kFill, kFill, 0, kBack, kSmooth, false},
      {"quad strip", 0x80000, 0, 8, kFill, kFill, 0, kBack, kSmooth, false},
      {"neither face filled", 0x80000, 0, 7, kLine, kLine, 0, kBack, kSmooth, false},
      {"only the back filled, no culling", 0x80000, 0, 7, kLine, kFill, 0, kBack, kSmooth, true},
      {"back culled, front as lines", 0x80000, 0, 7, kLine, kFill, 1, kBack, kSmooth, false},
      {"front culled, back as lines", 0x80000, 0, 7, kFill, kLine, 1, kFront, kSmooth, false},
      {"front culled, back filled", 0x80000, 0, 7, kLine, kFill, 1, kFront, kSmooth, true},
      {"both culled, one face filled", 0x80000, 0, 7, kLine, kFill, 1, kBoth, kSmooth, true},
      {"flat shading", 0x80000, 0, 7, kFill, kFill, 0, kBack, kFlat, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row rewrites every input field, since the contexts are shared by all rows and an old
    // value would carry over.
    caps_.flags = c.caps;
    hw_->programInUse = c.program;
    gc_->currentDrawMode = c.mode;
    gc_->polygonFrontMode = c.front;
    gc_->polygonBackMode = c.back;
    gc_->enables.cullFace = c.cull;
    gc_->cullFaceMode = c.cullMode;
    gc_->shadeModel = c.shade;
    EXPECT_EQ(hwQuadsAsTrianglesWanted(gc_), c.wanted);
  }
}

// The GL calls the accumulation path makes, as "Name arguments" lines.
std::vector<std::string> glCalls;
uint8_t multisampleEnabled = 0;
uint32_t boundProgram = 0;
// The GL entry points take no context argument, so recDisable finds the error latch through this
// pointer. It must be set before the first recorded Disable.
GlContext* accumContext = nullptr;

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", v);
  return text;
}
void recPushAttrib(uint32_t mask) { glCalls.push_back("PushAttrib " + hex(mask)); }
void recPopAttrib() { glCalls.push_back("PopAttrib"); }
void recEnable(uint32_t cap) { glCalls.push_back("Enable " + hex(cap)); }
// Every disable of the set-up raises an error, as a cap the context does not
// know would: the set-up must not let it through.
void recDisable(uint32_t cap) {
  glCalls.push_back("Disable " + hex(cap));
  // Like GL itself, the latch keeps the first error and ignores later ones until it is cleared.
  if (accumContext->errorLatch == 0) accumContext->errorLatch = 0x500;
}
uint8_t recIsEnabled(uint32_t cap) {
  glCalls.push_back("IsEnabled " + hex(cap));
  return multisampleEnabled;
}
// std::to_string promotes the byte to int, so the line ends in the digit 0 and not in a zero
// character.
void recDepthMask(uint8_t flag) { glCalls.push_back("DepthMask " + std::to_string(flag)); }
void recPolygonMode(uint32_t face, uint32_t mode) { glCalls.push_back("PolygonMode " + hex(face) + " " + hex(mode)); }
void recViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  glCalls.push_back("Viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                    std::to_string(h));
}
// std::to_string writes doubles with six decimals, hence "0.000000 1.000000" in the expected list.
void recDepthRange(double n, double f) { glCalls.push_back("DepthRange " + std::to_string(n) + " " + std::to_string(f)); }
void recUseProgram(uint32_t program) { glCalls.push_back("UseProgram " + std::to_string(program)); }
uint32_t recGetHandle(uint32_t pname) {
  glCalls.push_back("GetHandleARB " + hex(pname));
  return boundProgram;
}

TEST_F(HwServicesTest, AccumulationSavesSetsUpAndRestoresStateWithoutLeakingItsErrors) {
  struct Slot {
    int index;
    GlProc proc;
  } const slots[] = {
      {219, reinterpret_cast<GlProc>(&recPushAttrib)}, {218, reinterpret_cast<GlProc>(&recPopAttrib)},
      {215, reinterpret_cast<GlProc>(&recEnable)},     {214, reinterpret_cast<GlProc>(&recDisable)},
      {286, reinterpret_cast<GlProc>(&recIsEnabled)},  {211, reinterpret_cast<GlProc>(&recDepthMask)},
      {174, reinterpret_cast<GlProc>(&recPolygonMode)}, {305, reinterpret_cast<GlProc>(&recViewport)},
      {288, reinterpret_cast<GlProc>(&recDepthRange)}, {519, reinterpret_cast<GlProc>(&recUseProgram)},
      {661, reinterpret_cast<GlProc>(&recGetHandle)},
  };
  gcSetActiveDispatch(gc_, 0);
  // The recorders go into table 0, the one made active just above. Each must have the exact
  // signature of its slot, because the cast to GlProc hides a mismatch from the compiler.
  for (const Slot& s : slots) gc_->dispatch[0].slots[s.index] = s.proc;
  auto draw = std::make_unique<DrawableDevice>();
  std::memset(draw.get(), 0, sizeof(DrawableDevice));
  draw->lastWidth = 640;
  draw->lastHeight = 480;
  gc_->drawDevice = draw.get();
  accumContext = gc_;

  struct Case {
    const char* what;
    uint32_t pendingError;
    uint8_t multisample;
    uint32_t program;
    bool drawable;
    const char* viewport;
  } const cases[] = {
      {"an error pending before, multisampling on, a program bound", 0x501, 1, 12, true, "Viewport 0 0 640 480"},
      {"nothing pending, multisampling off, no program", 0, 0, 0, true, "Viewport 0 0 640 480"},
      {"no draw drawable: an empty viewport", 0, 0, 0, false, "Viewport 0 0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gc_->drawDevice = c.drawable ? draw.get() : nullptr;
    glCalls.clear();
    gc_->errorLatch = c.pendingError;
    multisampleEnabled = c.multisample;
    boundProgram = c.program;
    HwAccumSaveRecord save = {};
    // Multisampling and the bound program are queried one by one besides the attribute push,
    // because the restore sets them again with calls of its own.
    hwAccumSaveState(gc_, &save);
    EXPECT_EQ(glCalls, (std::vector<std::string>{"PushAttrib 0x6D99", "IsEnabled 0x809D", "GetHandleARB 0x8B40"}));
    glCalls.clear();
    hwAccumSetupState(gc_);
    EXPECT_EQ(glCalls,
              (std::vector<std::string>{"Disable 0xB44",  "Disable 0xB42",  "Disable 0x8037",   "Disable 0xBC0",
                                        "Disable 0xBE2",  "Disable 0xBF1",  "Disable 0xB90",    "Disable 0xB71",
                                        "DepthMask 0",    "Disable 0x8620", "Disable 0x8804",   "Disable 0x8780",
                                        "Disable 0x8920", "Disable 0xB60",  "PolygonMode 0x408 0x1B02",
                                        c.viewport, "DepthRange 0.000000 1.000000", "Disable 0x3000",
                                        "Disable 0x3001", "Disable 0x3002", "Disable 0x3003",  "Disable 0x3004",
                                        "Disable 0x3005", "Disable 0x809D", "UseProgram 0"}));
    // The set-up's own errors are dropped.
    EXPECT_EQ(gc_->errorLatch, 0u);
    glCalls.clear();
    hwAccumRestoreState(gc_, &save);
    // With multisampling off, the restore's own Disable raises 0x500 too. The latch must therefore
    // be written back after that call, or the rows with nothing pending would end with 0x500
    // instead of 0.
    const std::string multisample = c.multisample ? "Enable 0x809D" : "Disable 0x809D";
    // PopAttrib has to come first, so that nothing it brings back can override the multisample
    // switch and the program set after it.
    EXPECT_EQ(glCalls, (std::vector<std::string>{"PopAttrib", multisample, "UseProgram " + std::to_string(c.program)}));
    // The application's pending error is its own again.
    EXPECT_EQ(gc_->errorLatch, c.pendingError);
  }
}

}  // namespace
}  // namespace zticd
