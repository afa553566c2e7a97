// Compression resolve: what a subresource needs, the colour resolve's slice
// and plane marks and packets, the depth expansion words and the shadow
// resolve through the 3D-engine blit, over the recording kernel.
#include "chip/cil_resolve.h"
#include "chip/cil_state_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cil/cil_neighbours.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// A 64 x 32 colour resource with one subresource, wired to records held in the same object. The
// resource points into its own Target, so copying one would leave the copy aimed at the original's
// members.
struct Target {
  // The member defaults run before this body, so the pointers set here are not wiped. The slice
  // array holds three records, which is the largest count to pass.
  explicit Target(uint32_t slicesInSub = 1) {
    record.addressWord = 0x00400000;
    record.size = 0x10000;
    r.allocations = &record;
    r.allocationRecordCount = 1;
    r.subresourceCount = 1;
    r.subresources = &sub;
    r.dimension = kCilDimTex2D;
    r.usage = kCilUsageColour;
    // This state makes the resource count as written by the GPU. With 0 the resolve returns early,
    // whatever the slices say.
    r.state = 0x20000000;
    r.bindingByte = 0x3;
    r.colourGroup = &group;
    r.width = sub.width = 64;
    r.height = sub.height = 32;
    sub.sliceCount = slicesInSub;
    sub.slices = slices;
  }
  CilAllocRecord record = {};
  CilColourGroup group = {};
  CilDepthGroup depth = {};
  CilSliceRecord slices[3] = {};
  CilSubresource sub = {};
  CilResource r = {};
};

size_t count(const Words& w, uint32_t word) { return static_cast<size_t>(std::count(w.begin(), w.end(), word)); }
// Requires the value directly behind its header, which keeps a stray equal value elsewhere in the
// stream from being counted.
size_t countPair(const Words& w, uint32_t header, uint32_t value) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < w.size(); ++i) n += w[i] == header && w[i + 1] == value;
  return n;
}

class CilResolve : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    device->surfaceSlotCount = 47;
  }
  // Clearing the record first means the result holds only the words pending now. An empty result
  // therefore shows that the calls since the last submission wrote nothing.
  Words flushWords() {
    kernel.renders.clear();
    cmSubmitBuffer(&context);
    return submitted();
  }
  // Submits what is open and writes two words into the next buffer, so that
  // a short reservation has a buffer to submit; the kernel's record is cleared.
  void openBufferWithWords() {
    cmSubmitBuffer(&context);
    uint32_t* at = nullptr;
    CmSpaceRequest room = {0, 2, 0, 0, &at, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &room), 0);
    at[0] = at[1] = 0;
    CmSpaceRequest done = {0, 2, 0, 0, nullptr, {0, 0}};
    cmCommitSpace(&context, &done);
    kernel.renders.clear();
  }
};

// Covers both a read and a write: neither touches the clear flag or the stream. A null resource is
// refused with E_INVALIDARG.
TEST_F(CilResolve, NothingWrittenByTheGpuIsNotResolved) {
  Target t;
  t.r.state = 0;
  t.slices[0].clearFlags = kCilSliceFastClear;
  for (uint32_t write : {0u, 1u}) {
    EXPECT_EQ(cilResolveSubresource(device.get(), &t.r, 0, write), 0);
    EXPECT_EQ(t.slices[0].clearFlags, 0x1u);
  }
  EXPECT_TRUE(flushWords().empty());
  EXPECT_EQ(cilResolveSubresource(device.get(), nullptr, 0, 0), static_cast<HRESULT>(0x80070057u));
}

TEST_F(CilResolve, FastClearOfAColourTargetIsExpandedOnce) {
  Target t;
  t.slices[0].clearFlags = kCilSliceFastClear;
  ASSERT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 0), 0);
  // The fast-clear bit 0x1 stays and the expanded bit 0x2 joins it. The pair is what lets the
  // second read below skip the work.
  EXPECT_EQ(t.slices[0].clearFlags, 0x3u);
  const Words w = flushWords();
  ASSERT_FALSE(w.empty());
  // Engine mode 53 and the subresource's extent, once; mode 61 restored.
  EXPECT_EQ(countPair(w, 0x24000000, 53), 1u);
  EXPECT_EQ(countPair(w, 0x24000000, 61), 1u);
  const auto extent = std::find(w.begin(), w.end(), 0x24001408u);
  ASSERT_NE(extent, w.end());
  // Height in the upper half and width in the lower: 32 is 0x20 and 64 is 0x40.
  EXPECT_EQ(*(extent + 1), 0x00200040u);
  EXPECT_EQ(count(w, 0x2400587C), 1u);
  // Expanded now: a second read writes nothing.
  ASSERT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 0), 0);
  EXPECT_TRUE(flushWords().empty());
}

// Of the four client kinds only 0xA0000 gets engine mode 53, the others 52. Kind 0, used by the
// remaining tests, also gets 53.
TEST_F(CilResolve, EngineModeByFamily) {
  for (uint32_t family : {0x40000u, 0x90000u, 0x90001u, 0xA0000u}) {
    SCOPED_TRACE(family);
    device->clientKind = family;
    Target t;
    t.slices[0].clearFlags = kCilSliceFastClear;
    ASSERT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 0), 0);
    const Words w = flushWords();
    // The first mode packet is the one that opens the resolve. Later ones restore the previous
    // mode and are not looked at here.
    const auto mode = std::find(w.begin(), w.end(), 0x24000000u);
    ASSERT_NE(mode, w.end());
    EXPECT_EQ(*(mode + 1), family == 0xA0000 ? 53u : 52u);
  }
  device->clientKind = 0;
}

// The slices are already expanded, so no packet is needed. The write still has consequences: both
// clear bits are dropped, where a read would keep them, and the resource's binding byte 0x3 is
// added to the device's stale bindings.
TEST_F(CilResolve, WriteWithNothingToExpandClearsTheSlicesAndRecordsTheWrite) {
  Target t(3);
  for (CilSliceRecord& s : t.slices) s.clearFlags = kCilSliceFastClear | kCilSliceExpanded;
  t.sub.flags = 0x2;  // written
  ASSERT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 1), 0);
  for (const CilSliceRecord& s : t.slices) EXPECT_EQ(s.clearFlags, 0u);
  EXPECT_EQ(device->staleBindingBytes[0], 0x3u);
  EXPECT_TRUE(flushWords().empty());
}

// Engine mode and extent hold for the whole subresource and are written once. The colour target
// differs per slice and is written three times.
TEST_F(CilResolve, ThreeSlicesSetTheEngineUpOnceAndEachTargetOnce) {
  Target t(3);
  for (CilSliceRecord& s : t.slices) s.clearFlags = kCilSliceFastClear;
  ASSERT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 0), 0);
  for (const CilSliceRecord& s : t.slices) EXPECT_EQ(s.clearFlags, 0x3u);
  const Words w = flushWords();
  EXPECT_EQ(countPair(w, 0x24000000, 53), 1u);
  EXPECT_EQ(count(w, 0x24001408), 1u);
  EXPECT_EQ(count(w, 0x2400587C), 3u);
}

// Calls the colour resolve directly with a cursor, so the packets are read from the local buffer
// without a submission.
TEST_F(CilResolve, RectangleAndAuxiliaryWordsAtACursor) {
  Target t;
  t.slices[0].clearFlags = kCilSliceFastClear;
  const CilRect rect = {4, 8, 20, 40};
  CilResolveRequest request = {0x48 | 0x400 | 0x200, &t.r, 0, &rect};
  t.sub.flags = 0x10;
  uint32_t buffer[600] = {};
  uint32_t* cursor = buffer;
  ASSERT_EQ(cilResolveColorSubresource(device.get(), &request, &cursor), 0);
  const Words w(buffer, cursor);
  const auto r = std::find(w.begin(), w.end(), 0x24011404u);
  ASSERT_NE(r, w.end());
  // The rectangle runs from (4, 8) to (20, 40). Its origin is packed as top over left, and its
  // size as height 32 over width 16. The full extent packet is not written in this case.
  EXPECT_EQ(*(r + 1), 0x00080004u);
  EXPECT_EQ(*(r + 2), 0x00200010u);
  EXPECT_EQ(count(w, 0x24001408), 0u);
  const auto aux = std::find(w.begin(), w.end(), 0x54005840u);
  ASSERT_NE(aux, w.end());
  EXPECT_EQ(*(aux + 1), 0u);
  EXPECT_EQ(*(aux + 2), 0u);
  // Writing the auxiliary words clears the subresource flag 0x10 that was set above.
  EXPECT_EQ(t.sub.flags & 0x10, 0u);
  EXPECT_EQ(t.slices[0].clearFlags, 0x1u);  // the rectangle leaves the clear unexpanded
}

// No slice carries a fast clear here, so the work comes from the paired layout alone. Flag 0x20 on
// the subresource records that it is done and makes the next read a no-op.
TEST_F(CilResolve, PairedPlanesAreMarkedResolved) {
  Target t, aux;
  t.r.layout = 0x2;
  t.group.samples = &aux.r;
  t.r.subresources[0].flags = 0;
  ASSERT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 0), 0);  // code 0x41
  EXPECT_EQ(t.sub.flags & 0x20, 0x20u);
  EXPECT_FALSE(flushWords().empty());
  // Resolved: nothing more to do for a read.
  ASSERT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 0), 0);
  EXPECT_TRUE(flushWords().empty());
}

// Class 14 differs from class 16 in one bit of each control word: 0x800000 in the first and 0x1 in
// the second. That holds for depth and stencil alike.
TEST_F(CilResolve, DepthExpansionWords) {
  struct Row {
    uint32_t chipClass, usage;
    uint32_t control1800, control1c10;
  };
  const Row rows[] = {
      {16, kCilUsageDepth, 0x8000E, 0x4001E},
      {14, kCilUsageDepth, 0x88000E, 0x4001F},
      {16, kCilUsageStencil, 0x1E, 0xBA520},
      {14, kCilUsageStencil, 0x80001E, 0xBA521},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chipClass * 100 + row.usage);
    useClass(row.chipClass);
    Target t;
    // The resource must carry the depth group in place of the colour group, as a depth resource
    // would.
    t.r.colourGroup = nullptr;
    t.r.depthGroup = &t.depth;
    t.r.usage = row.usage;
    t.slices[0].clearFlags = kCilSliceFastClear;
    // The low byte of this value, 0xA5, shows up in bits 8-15 of the stencil control word 0xBA520.
    // The depth rows have zeros there.
    t.slices[0].clearValues[0] = 0x1A5;
    CilResolveRequest request = {row.usage == kCilUsageDepth ? 0x50u : 0x60u, &t.r, 0, nullptr};
    uint32_t buffer[600] = {};
    uint32_t* cursor = buffer;
    ASSERT_EQ(cilResolveDepthSubresource(device.get(), &request, &cursor), 0);
    const Words w(buffer, cursor);
    const auto words = std::find(w.begin(), w.end(), 0x54001803u);
    ASSERT_TRUE(words != w.begin() && words + 3 < w.end());
    EXPECT_EQ(Words(words - 1, words + 5), (Words{0x54001408, 0x54001803, 0x54001808, 0x54001C03, 0x24001814, 0}));
    const auto c = std::find(w.begin(), w.end(), 0x24001800u);
    ASSERT_NE(c, w.end());
    EXPECT_EQ(*(c + 1), row.control1800);
    const auto v = std::find(w.begin(), w.end(), 0x24001C10u);
    ASSERT_NE(v, w.end());
    EXPECT_EQ(*(v + 1), row.control1c10);
    EXPECT_EQ(t.slices[0].clearFlags, 0x3u);
  }
}

TEST_F(CilResolve, MultisampleDepthResolvesIntoItsShadowThroughTheBlit) {
  // The depth plane goes through one 3D-engine blit draw (a depth copy of
  // the shadow's size sampled as format 45), seen in the words it wrote:
  // the default state image with the depth target, the texture descriptor
  // of the side read, the scissor and the triangle over 128 x 16.
  cilBuildDefaultStateImage(device->defaultStateImage, kCilChipClass16);
  Target t, shadow;
  t.r.colourGroup = nullptr;
  t.r.depthGroup = &t.depth;
  t.depth.samples = &shadow.r;
  t.r.usage = kCilUsageDepth;
  t.r.layout = 0x2 | 4u << 19;  // paired, sample mode 4
  t.record.addressWord = 0x00400000;
  shadow.record.addressWord = 0x00800000;
  shadow.r.layout = 4u << 19;
  shadow.r.width = shadow.sub.width = 128;
  shadow.r.height = shadow.sub.height = 16;
  // Code bit 0x40 reverses the direction. With 0x02 the shadow at 0x00800000 is written, so the
  // base is 0x200 and the limits are 15 and 127. With 0x42 the resource at 0x00400000 is written,
  // so the base is 0x100 and the limits are 31 and 63. The descriptor always names the opposite
  // side.
  struct Row {
    uint32_t code;
    uint32_t td0, td1;  // descriptor of the side read
    uint32_t depthBase;  // dword 226: the side written, address >> 14
    uint32_t limits;     // dword 182: its width - 1 and height - 1
  };
  const Row rows[] = {
      {0x02, 0x92D00100, 0x00200040, 0x200, 0x000F007F},  // into the shadow: the resource is read
      {0x42, 0x92D00200, 0x00100080, 0x100, 0x001F003F},  // into the resource: the shadow is read
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    // Sends off whatever the previous row left behind, so the search below cannot match an older
    // image.
    flushWords();
    CilResolveRequest request = {row.code, &t.r, 0, nullptr};
    EXPECT_EQ(cilResolveDepthSubresource(device.get(), &request, nullptr), 0);
    const Words w = flushWords();
    const Words head = {0x54005803, 0x5400280E, 0x54003406};
    // These three headers open the state image, and the indices in the table count from the first
    // of them.
    const auto at = std::search(w.begin(), w.end(), head.begin(), head.end());
    ASSERT_NE(at, w.end());
    // Ensures the image is present in full before it is indexed, the highest index used being 351.
    ASSERT_GE(w.end() - at, 371);
    const uint32_t* image = &*at;
    struct Dword {
      uint32_t index, value;
    };
    // Dwords 19 and 27 are the floats 256.0 and 32.0, twice the 128 x 16 area, so a single
    // triangle covers it. Dwords 178 and 180 hold 127 and 15 in their upper halves and bound the
    // draw to that area in both directions.
    const Dword expected[] = {
        {10, 0x41440015},  {12, 0},           {13, 0},           {15, 0x3F800000},  {19, 0x43800000},
        {20, 0},           {27, 0x42000000},  {178, 0x007F0000}, {180, 0x000F0000}, {182, row.limits},
        {224, 0x24031C28}, {225, 1},          {226, row.depthBase}, {229, 0x24005870}, {230, 0},
        {231, 0x24001C18}, {232, 2},          {246, 0x24001C40}, {291, 0x24034450}, {292, row.td0},
        {293, row.td1},    {342, 0x0900000D},
    };
    for (const Dword& e : expected) EXPECT_EQ(image[e.index], e.value) << "dword " << e.index;
    EXPECT_EQ(image[270] & 0xF0, 0u) << "point sampling";
    EXPECT_EQ(image[351], 0x55000008u) << "the opening wait repeated";
  }
  EXPECT_EQ(t.r.useCount, 0u);  // balanced
}

// The failure must reach the caller as E_FAIL, and the resource's use count has to end at 0 on
// this path too.
TEST_F(CilResolve, NoCommandSpaceFails) {
  Target t;
  t.slices[0].clearFlags = kCilSliceFastClear;
  context.engines[0].bufferSize = 40;
  EXPECT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 0), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(t.r.useCount, 0u);
}

TEST_F(CilResolve, SliceCountZeroIsOneSlice) {
  // Slices resolved by the subresource's slice count, 0 standing for 1.
  struct Row {
    uint32_t slicesInSub, targets;
  } const rows[] = {{0, 1}, {1, 1}, {3, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slicesInSub);
    Target t(row.slicesInSub);
    for (CilSliceRecord& s : t.slices) s.clearFlags = kCilSliceFastClear;
    ASSERT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 0), 0);
    const Words w = flushWords();
    EXPECT_EQ(count(w, 0x2400587C), row.targets);
    // All three slices are flagged whatever the count. With a count of 0 or 1 the second one must
    // keep its bare 0x1, which shows that the resolve stopped after the first.
    EXPECT_EQ(t.slices[1].clearFlags, row.targets > 1 ? 0x3u : kCilSliceFastClear);
  }
}

// Each row sets the room left in the open buffer just before the resolve reserves its space.
TEST_F(CilResolve, OwnSpaceAsksFor32AllocationEntriesAnd64Patches) {
  // Room for exactly that keeps the open buffer; one less submits it first.
  struct Row {
    const char* name;
    uint32_t allocationRoom, patchRoom;
    bool submits;
  } const rows[] = {
      {"32 entries, 64 patches", 32, 64, false},
      {"31 entries", 31, 64, true},
      {"63 patches", 32, 63, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Target t;
    t.slices[0].clearFlags = kCilSliceFastClear;
    // The buffer must hold words already, so that an early submission shows up as a recorded
    // render.
    openBufferWithWords();
    context.engines[0].allocationRoom = row.allocationRoom;
    context.engines[0].patchRoom = row.patchRoom;
    ASSERT_EQ(cilResolveSubresource(device.get(), &t.r, 0, 0), 0);
    // Counted before the final submit, so a render here can only come from the resolve's own
    // reservation.
    EXPECT_EQ(kernel.renders.size(), row.submits ? 1u : 0u);
    // Sends the resolve's packets, which leaves the next row to start without them.
    cmSubmitBuffer(&context);
  }
}

}  // namespace
}  // namespace zticd
