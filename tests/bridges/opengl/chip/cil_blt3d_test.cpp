// The 3D-engine blit over the recording kernel: the program each blit
// draws with, the draw's words and allocation references, fast-clear and
// solid-fill patches, the sampling formats of the working descriptor, one
// draw per slice, the extra passes, and each failure's code.
#include "cil_link_doubles.h"
#include "chip/cil_blt3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "chip/cil_state_image.h"
#include "cil/os/os_memory.h"
#include "cil/stub_cil_resource_neighbours.h"
#include "bridges/opengl/cil/cil_test_device.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// A resource with one mip and one array element, wired up from its own members: r points at record
// and sub, and sub points at slices. A copied Surface would still point into the original, so each
// one is built in place and has to outlive the descriptors that name its r.
struct Surface {
  Surface(uint32_t width, uint32_t height, uint32_t format, uint32_t address, SvcAllocation* allocation) {
    record.addressWord = address;
    record.size = 0x100000;
    record.allocation = allocation;
    r.allocations = &record;
    r.allocationRecordCount = 1;
    r.subresources = &sub;
    r.subresourceCount = 1;
    r.dimension = kCilDimTex2D;
    r.format = format;
    r.mipLevels = 1;
    r.arraySize = 1;
    r.width = width;
    r.height = height;
    r.depth = 1;
    r.bitsPerElement = 32;
    r.placement = 2;
    r.layout = 0x8;  // tiled
    sub.width = width;
    sub.height = height;
    sub.rowPitch = width * 4;
    // Bytes per element: with width 64 the row pitch is 64 * 4 = 256 bytes.
    sub.sizeInUnits = 4;
    sub.sliceCount = 3;
    sub.slices = slices;
    // The slices lie 0x4000 bytes apart, which is 64 x 64 x 4, so a slice number can be read back
    // from a patch's allocation offset: slice 2 shows up as 0x8000.
    for (uint32_t i = 0; i < 3; ++i) slices[i].byteOffset = i * 0x4000;
  }
  // The member initialisers run before the constructor body, so what it leaves unset (state,
  // usage, useCount, the depth and colour groups) starts as zero or null. Tests rely on that and
  // set only the fields they vary.
  CilAllocRecord record = {};
  CilSliceRecord slices[3] = {};
  CilSubresource sub = {};
  CilResource r = {};
};

// One allocation reference as the kernel receives it: kind is the patch's DriverId, dword its
// place in the command stream counted in 32-bit words, and offset the byte offset inside the
// allocation. The defaulted comparison lets whole lists be compared in order.
struct Patch {
  uint32_t kind, dword, offset;
  bool operator==(const Patch&) const = default;
};

// Fixture with one source, one target and a blit buffer on a device that records what it submits.
// A test usually calls flushWords to drop earlier commands, runs the blit, calls flushWords again
// to take its words, then finds the draws with images and the references with patches.
class CilBlt3dTest : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    // Both records live outside the fixture, so calls noted by an earlier test would be counted
    // here if they were not reset.
    cilResourceNeighbourCalls = CilResourceNeighbourCalls{};
    cilLinkDoubles = CilLinkDoubles{};
    device->surfaceSlotCount = 47;
    for (uint32_t i = 0; i < 3; ++i) {
      SvcAllocation& a = allocations[i];
      // The wipe has to come first: it also clears listIndexArray, which is then pointed at this
      // allocation's own listIndex. The ids differ (0x40000100 for the blit buffer, 0x40000101 for
      // the source, 0x40000102 for the target), so entries of an allocation list can be told
      // apart.
      a = {};
      a.allocationId = a.kernelHandle = 0x40000100 + i;
      for (int k = 0; k < 4; ++k) a.listIndex[k] = a.referenceIndex[k] = -1;
      a.listIndexArray = a.listIndex;
    }
    blitBuffer.allocation = &allocations[0];
    blitBuffer.size = kCilBlitBufferBytes;
    device->blitBuffer = &blitBuffer;
    useImage(kCilChipClass16);
  }
  // Selects the chip class and rebuilds the device's default state image for it. The two go
  // together because draws start from that image; a class changed alone would leave the image of
  // the previous class in place.
  void useImage(uint32_t chipClass) {
    useClass(chipClass);
    cilBuildDefaultStateImage(device->defaultStateImage, chipClass);
  }
  // A descriptor from src to dst with both boxes starting at the origin: w x h is read and tw x th
  // is written, so different sizes give a stretch. Boxes run left, top, right, bottom, front, back
  // with exclusive ends, hence one slice here. Flags stay zero, and both view formats are 3
  // whatever the resources hold.
  CilBltDesc copy(int32_t w, int32_t h, int32_t tw, int32_t th) {
    CilBltDesc d = {};
    d.source = &src.r;
    d.target = &dst.r;
    d.sourceBox = {0, 0, w, h, 0, 1};
    d.targetBox = {0, 0, tw, th, 0, 1};
    d.sourceViewFormat = d.targetViewFormat = 3;
    return d;
  }
  // Submits what is pending and returns its words. The recorded renders are cleared first, so the
  // result, and a later call of patches, covers this submission alone. Called before a blit it
  // discards leftovers, so the blit's words then start at the front of the stream.
  Words flushWords() {
    kernel.renders.clear();
    cmSubmitBuffer(&context);
    return submitted();
  }
  // The references of the last submission, in the order they were recorded, or an empty list if
  // nothing was submitted. It needs a flushWords after the draw. PatchOffset is in bytes, so byte
  // 544 becomes dword 136, counted from the start of the stream and not from a draw's image.
  std::vector<Patch> patches() {
    std::vector<Patch> out;
    if (kernel.renders.empty()) return out;
    const RenderCall& call = kernel.renders.back();
    for (uint32_t i = 0; i < call.patchCount; ++i)
      out.push_back({call.patches[i].DriverId, call.patches[i].PatchOffset / 4, call.patches[i].AllocationOffset});
    return out;
  }
  // Offsets of the draws' images in a stream (each begins with these three
  // command words).
  static std::vector<size_t> images(const Words& w) {
    const Words head = {0x54005803, 0x5400280E, 0x54003406};
    // The search resumes one word past each hit, so every draw in the stream is found. Tests add
    // the returned position to a dword number to reach that draw's own words.
    std::vector<size_t> at;
    for (auto it = w.begin(); (it = std::search(it, w.end(), head.begin(), head.end())) != w.end(); ++it)
      at.push_back(static_cast<size_t>(it - w.begin()));
    return at;
  }

  // Index 0 backs the blit buffer, 1 the source and 2 the target. The array is declared before src
  // and dst, which keep pointers into it; SetUp fills the contents later.
  SvcAllocation allocations[3];
  CilAllocRecord blitBuffer = {};
  Surface src{64, 64, 3, 0x01000000, &allocations[1]};
  Surface dst{128, 128, 3, 0x02000000, &allocations[2]};
};

// The bit pattern of a float, for comparison with command words: fb(1.0f) is 0x3F800000. Going
// through memcpy avoids reading a float through an integer pointer, and comparing bits makes the
// checks exact.
uint32_t fb(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Checks the choice of program twice: as the return value of cilBlt3dProgram, and as the blit
// buffer offset that the draw really references.
TEST_F(CilBlt3dTest, EachBlitDrawsWithItsProgram) {
  CilChipCaps caps = {};
  device->caps = &caps;
  struct Row {
    const char* name;
    uint32_t flags, flags2, sourceLayout, targetLayout, targetState, caps, targetBits;
    uint32_t program;
  };
  // Several rows set more than one condition to pin down which one wins. Depth copy and the
  // special layout pair each beat a colour fill, a colour fill beats a solid fill, a solid fill
  // beats target as texture, and that beats bit 1 of the caps. With caps 0x3000002, bit 1 still
  // gives 0x500 for 64-bit elements, but 96 and 128 bits fall back to 0x200.
  const Row rows[] = {
      {"depth copy", kCilBltDepthCopy | kCilBltColourFill, 0, 0, 0, 0, 0, 32, 0x3200},
      {"special layout pair", kCilBltColourFill, 0, 1u << 16, 1u << 17, 0, 0, 32, 0x3100},
      {"source special only", 0, 0, 1u << 16, 0, 0, 0, 32, 0x200},
      {"colour fill", kCilBltColourFill | kCilBltSolidFill, 0, 0, 0, 0x40000, 0, 32, 0x300},
      {"cleared-state target", kCilBltSolidFill, 0, 0, 0, 0x40000, 0, 32, 0x3300},
      {"solid fill", kCilBltSolidFill, kCilBlt2TargetAsTexture, 0, 0, 0, 0, 32, 0x3400},
      {"target as texture", 0, kCilBlt2TargetAsTexture, 0, 0, 0, 2, 32, 0x1200},
      {"limits flag bit 1", 0, 0, 0, 0, 0, 2, 32, 0x500},
      {"wide formats, 128 bits", 0, 0, 0, 0, 0, 0x3000002, 128, 0x200},
      {"wide formats, 96 bits", 0, 0, 0, 0, 0, 0x3000002, 96, 0x200},
      {"wide formats, 64 bits", 0, 0, 0, 0, 0, 0x3000002, 64, 0x500},
      {"plain copy", 0, 0, 0, 0, 0, 0, 128, 0x200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    caps.flags = row.caps;
    // A depth copy leaves a pending sync, and the next draw would write its wait ahead of the
    // image. That would move the program reference away from dword 136.
    device->syncPending = 0;
    src.r.layout = row.sourceLayout;
    dst.r.layout = row.targetLayout;
    dst.r.state = row.targetState;
    dst.r.bitsPerElement = row.targetBits;
    CilBltDesc d = copy(16, 16, 16, 16);
    // The descriptor's flags are 64 bits wide: the kCilBlt2 flags belong in the upper half and the
    // kCilBlt flags in the lower. The cast comes before the shift, since shifting a 32-bit value
    // by 32 is undefined.
    d.flags = static_cast<uint64_t>(row.flags2) << 32 | row.flags;
    EXPECT_EQ(cilBlt3dProgram(device.get(), &d), row.program);
    // The draw references it at dword 136.
    ASSERT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), 0);
    flushWords();
    const std::vector<Patch> p = patches();
    // A program's number is also its byte offset in the blit buffer, so program 0x500 is expected
    // as offset 0x500 of a kind-71 reference.
    EXPECT_NE(std::find(p.begin(), p.end(), Patch{71, 136, row.program}), p.end());
  }
}

// Compares the full list of references each kind of draw makes, so a missing, extra or reordered
// one fails, and then checks which allocations the submission declares as written.
TEST_F(CilBlt3dTest, DrawReferencesTheBlitBufferTheTargetAndTheSource) {
  struct Row {
    uint32_t chipClass;
    uint32_t flags, flags2;
    uint32_t targetSlice;
    std::vector<Patch> expected;
  };
  // Four blit buffer references that all the rows share, whatever program they draw with.
  const std::vector<Patch> tail = {{62, 87, 0}, {63, 88, 0}, {64, 90, 0}, {64, 96, 0}};
  // Six kinds, all at dword 371 with offset 0, that close the list in each row.
  const std::vector<Patch> nulls = {{64, 371, 0}, {70, 371, 0}, {71, 371, 0},
                                    {72, 371, 0}, {74, 371, 0}, {66, 371, 0}};
  // Joins the pieces in the order given, which matters because the result is compared with the
  // recorded list element by element.
  auto cat = [](std::initializer_list<std::vector<Patch>> parts) {
    std::vector<Patch> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The target is the kind-74 reference at dword 225, and its offset follows the slice: slice 2
  // gives 2 * 0x4000 = 0x8000. On class 14 the three fill constants sit 8 bytes further on than on
  // class 16: 0x308, 0x370 and 0x3A0 against 0x300, 0x368 and 0x398. The flags carry the number of
  // the other GPU from bit 24 up.
  const Row rows[] = {
      {16, 0, 0, 2,
       cat({{{64, 11, 0}, {74, 225, 0x8000}, {70, 104, 0x100}, {71, 136, 0x200}, {100, 288, 0}, {72, 292, 0}},
            tail, {{100, 367, 0}}, nulls})},
      // Colour fill: the fill program and its constants.
      {16, kCilBltColourFill, 0, 0,
       cat({{{64, 11, 0}, {100, 37, 0x300}, {100, 47, 0x368}, {100, 53, 0x398}, {62, 133, 0x300}, {74, 225, 0},
             {70, 104, 0x100}, {71, 136, 0x300}, {100, 288, 0}, {72, 292, 0}},
            tail, {{100, 367, 0}}, nulls})},
      // Class 14: the second constant of each pair, the scratch block, the
      // descriptor inside the four-dword write.
      {14, kCilBltColourFill, 0, 0,
       cat({{{100, 57, 0x700}, {62, 138, 0x700}, {73, 141, 0x700}, {64, 11, 0}, {100, 37, 0x308}, {100, 47, 0x370},
             {100, 53, 0x3A0}, {62, 133, 0x300}, {74, 225, 0}, {70, 104, 0x100}, {71, 136, 0x300}, {100, 288, 0},
             {72, 58, 0}},
            tail, {{100, 367, 0}}, nulls})},
      // Another GPU (n = 3): slot kind 131; depth copy to GPU 3: 147 at 226.
      {16, kCilBltOtherGpu | 3u << 24, 0, 1,
       cat({{{64, 11, 0}, {131, 225, 0x4000}, {70, 104, 0x100}, {71, 136, 0x200}, {100, 288, 0}, {72, 292, 0}},
            tail, {{100, 367, 0}}, nulls})},
      {16, kCilBltOtherGpu | 3u << 24 | kCilBltDepthCopy, 0, 0,
       cat({{{64, 11, 0}, {147, 226, 0}, {70, 104, 0x100}, {71, 136, 0x3200}, {100, 288, 0}, {72, 292, 0}},
            tail, {{100, 367, 0}}, nulls})},
      // The target read as a second texture; the source's address is the
      // fill colour word, written without a reference.
      {16, 0, kCilBlt2TargetAsTexture, 0,
       cat({{{64, 11, 0}, {100, 37, 0x1300}, {100, 144, 0x1300}, {36, 147, 0x1300}, {100, 290, 0}, {72, 296, 0},
             {74, 225, 0}, {70, 104, 0x100}, {71, 136, 0x1200}},
            tail, nulls})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chipClass * 0x100000000ull + row.flags + row.flags2);
    useImage(row.chipClass);
    // The class-14 checks below depend on this client kind; the rows of class 16 run with it as
    // well.
    device->clientKind = 0xA0000;
    device->syncPending = 0;  // (a depth copy leaves a pending sync)
    CilBltDesc d = copy(16, 16, 16, 16);
    d.flags = static_cast<uint64_t>(row.flags2) << 32 | row.flags;
    d.targetSlice = row.targetSlice;
    // In the target-as-texture row this word stands in for the source address. Its low 14 bits are
    // zero, so the shifted form loses nothing: 0x12344000 >> 14 is 0x48D1.
    d.fillColor = 0x12344000;
    // Empties the stream, so that the image begins at dword 0 and the dword numbers in the table
    // can be compared with stream positions directly.
    flushWords();
    ASSERT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), 0);
    const Words w = flushWords();
    ASSERT_FALSE(images(w).empty());
    EXPECT_EQ(patches(), row.expected);
    for (const auto& p : kernel.renders.back().patches) EXPECT_EQ(p.Value, cmSlotBase(p.DriverId)) << p.DriverId;
    // Only the target is written by the GPU.
    for (const D3DDDI_ALLOCATIONLIST& a : kernel.renders.back().allocations) {
      if (a.hAllocation == allocations[1].kernelHandle) EXPECT_EQ(a.Value & 1, 0u) << "source";
      if (a.hAllocation == allocations[2].kernelHandle) EXPECT_EQ(a.Value & 1, 1u) << "target";
      if (a.hAllocation == allocations[0].kernelHandle) EXPECT_EQ(a.Value & 1, 0u) << "blit buffer";
    }
    if (row.chipClass == 14) {
      const uint32_t* image = &w[images(w)[0]];
      // Family 0xA0000 repeats the mode write without bit 2 at dwords 3-4.
      EXPECT_EQ(image[3], 0x24000000u);
      EXPECT_EQ(image[4], 0u);
      // The mask drops the low 17 bits, so only the upper part of the command word is compared.
      EXPECT_EQ(image[5] & 0xFFFE0000, 0x44020000u) << "class-14 wait of kind 5";
      EXPECT_EQ(image[66] & 0xFFFE0000, 0x440C0000u) << "class-14 wait of kind 8";
    }
    if (row.flags2) {
      const uint32_t* image = &w[images(w)[0]];
      EXPECT_EQ(image[288], 0x12344000u);
      EXPECT_EQ(image[367], 0x12344000u);
      EXPECT_EQ(image[292] & 0x3FFFF, 0x48D1u) << "the address word >> 14";
    }
  }
}

// Starts from a copy and checks only the dwords that a clear state or a solid fill changes in the
// draw's image, along with the release of both resources afterwards.
TEST_F(CilBlt3dTest, FastClearAndSolidFillPatches) {
  // Different values for the source and the target, placed in the very slices the blit names, show
  // that each side's clear value is taken from its own slice. The four values land in consecutive
  // dwords: 0xA0 to 0xA3 at 275 to 278, and 0xB0 to 0xB3 at 336 to 339.
  for (uint32_t i = 0; i < 4; ++i) {
    src.slices[1].clearValues[i] = 0xA0 + i;
    dst.slices[2].clearValues[i] = 0xB0 + i;
  }
  struct Row {
    const char* name;
    uint32_t chipClass;
    uint32_t flags;
    uint32_t sourceState, targetState, sourceClearFlags;
    std::vector<std::pair<uint32_t, uint32_t>> expected;
  };
  // Bit 0 of clearFlags marks a fast-cleared source slice and bit 1 an expanded one, so a value of
  // 3 samples like an ordinary surface and dword 274 stays 0. A solid fill splits by class: class
  // 13 gets the colour as four floats, while class 16 loads the clear value held by the target's
  // slice.
  const Row rows[] = {
      {"cleared-state source", 16, 0, 0x40000, 0, 0,
       {{270, 0x01049000}, {274, 0x24034650}, {275, 0xA0}, {278, 0xA3}, {295, 0x2004}}},
      {"depth copy of a fast-cleared source", 16, kCilBltDepthCopy, 0, 0, 1,
       {{270, 0x01049000}, {274, 0x24034650}, {275, 0xA0}, {278, 0xA3}, {295, 0x4004}}},
      {"expanded fast clear is plain", 16, kCilBltDepthCopy, 0, 0, 3, {{270, 0x00049000}, {274, 0}}},
      {"cleared-state target", 16, 0, 0, 0x40000, 0,
       {{327, 0x00043C07}, {335, 0x24035924}, {336, 0xB0}, {339, 0xB3}, {312, 0x10000380}}},
      {"target already cleared", 16, kCilBltTargetCleared, 0, 0, 0,
       {{327, 0x00043C07}, {335, 0x24035924}, {336, 0xB0}, {312, 0x380}}},
      {"solid fill, class 13", 13, kCilBltSolidFill, 0, 0, 0,
       {{312, 0x3C0}, {132, 0x56003418}, {134, 0xFFFFF000}, {36, 0x41440007}, {38, fb(64 / 255.0f)},
        {40, fb(128 / 255.0f)}, {42, 0x3F800000}, {44, 0}}},
      {"solid fill, class 16", 16, kCilBltSolidFill, 0, 0, 0, {{312, 0x10000380}, {336, 0xB0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    useImage(row.chipClass);
    src.r.layout = 0;  // untiled: the descriptor's dword 295 carries the pitch
    src.r.state = row.sourceState;
    dst.r.state = row.targetState;
    // Only slice 1 is marked, since that is the one the blit samples.
    src.slices[1].clearFlags = row.sourceClearFlags;
    CilBltDesc d = copy(16, 16, 16, 16);
    d.flags = row.flags;
    d.sourceSlice = 1;
    d.targetSlice = 2;
    // Class 13 unpacks this from the lowest byte up: 0x40 is 64/255 at dword 38, 0x80 is 128/255
    // at dword 40, 0xFF is 1.0 at dword 42, and the top byte 0 gives 0 at dword 44.
    d.fillColor = 0x00FF8040;
    flushWords();
    ASSERT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), 0);
    const Words w = flushWords();
    ASSERT_FALSE(images(w).empty());
    // Values are looked up from the image found and not from the start of the stream. A depth copy
    // row leaves a pending sync, so the next row's draw can have words in front of its image.
    const uint32_t* image = &w[images(w)[0]];
    for (const auto& [index, value] : row.expected) EXPECT_EQ(image[index], value) << "dword " << index;
    // The draw may raise the use counts while it works, and a count left above zero would keep the
    // resource marked as in use.
    EXPECT_EQ(src.r.useCount, 0u);
    EXPECT_EQ(dst.r.useCount, 0u);
  }
}

// Runs three draws: one that leaves a sync behind, one that consumes it inside an open predicate
// region, and one with the region closed.
TEST_F(CilBlt3dTest, PendingSyncPredicationAndThePerDrawCounter) {
  // Flag bit 2 leaves a pending sync for the next draw, which writes the
  // kind-1 wait and flush before its image; that draw clears it.
  CilBltDesc d = copy(16, 16, 16, 16);
  d.flags = kCilBltPendingSync;
  ASSERT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), 0);
  EXPECT_EQ(device->syncPending, 1u);
  d.flags = kCilBltPredicated;
  // Predication takes both the descriptor's flag and an open region on the device; the last part
  // of the test keeps the flag and closes the region.
  device->predicateActive = 1;
  // The per-draw pipeline flush (on by default) is turned off: the wait
  // opens the draw.
  readSettings({{"ZTGDW_SendPerDrawCounter", 1}, {"ZTGDW_FlushPipePerDraw", 0}});
  // An arbitrary number that is recognised again as the third of the four words at dwords 346 to
  // 349.
  device->perDrawCounter = 7;
  // Drops the words of the first draw, so that word 0 below belongs to the second one.
  flushWords();
  ASSERT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), 0);
  EXPECT_EQ(device->syncPending, 0u);
  const Words w = flushWords();
  ASSERT_EQ(images(w).size(), 1u);
  const size_t at = images(w)[0];
  ASSERT_GE(at, 1u);
  EXPECT_EQ(w[0] >> 24, 0x43u) << "the kind-1 wait opens the draw";
  const uint32_t* image = &w[at];
  // Compared with 0x0900000D, the draw word without predication, only bit 31 differs.
  EXPECT_EQ(image[342], 0x8900000Du) << "the draw obeys the predicate";
  EXPECT_EQ(Words(image + 346, image + 350), (Words{0x43000001, 8, 7, 0xFFFFFFFF}));
  // Without an open region the flag changes nothing.
  device->predicateActive = 0;
  ASSERT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), 0);
  const Words w2 = flushWords();
  EXPECT_EQ(w2[images(w2)[0] + 342], 0x0900000Du);
}

// Each failure has to return its own code, write no image and leave the source's use count at
// zero.
TEST_F(CilBlt3dTest, DrawFailures) {
  struct Row {
    const char* name;
    uint32_t mode, length;
    bool noSpace;
    HRESULT status;
  };
  uint8_t data[256] = {};
  // Modes 0 to 5 are accepted, so 6 is the first one refused. The length limit is tested from both
  // sides: 72 bytes pass and 80 fail. The codes are E_FAIL for missing space and E_INVALIDARG for
  // bad arguments.
  const Row rows[] = {
      {"no command space", 0, 16, true, static_cast<HRESULT>(0x80004005)},
      {"lookup mode past the six", 6, 16, false, static_cast<HRESULT>(0x80070057)},
      {"lookup data beyond 72 bytes", 1, 80, false, static_cast<HRESULT>(0x80070057)},
      {"72 bytes fit", 1, 72, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    src.r.state = 0x40000;  // raises the source's use count around the draw
    flushWords();
    context.engines[0].bufferSize = row.noSpace ? 40 : context.engines[0].bufferSize;
    const uint32_t room = context.engines[0].bufferSize;
    CilBltDesc d = copy(16, 16, 16, 16);
    d.flags = kCilBltLookupFill;
    d.lookupData = data;
    // A lookup fill reuses the colour fields: fillColor holds the mode and the upper 16 bits of
    // fillColor2 the length in bytes, so 72 bytes are passed as 0x480000.
    d.fillColor = row.mode;
    d.fillColor2 = row.length << 16;
    EXPECT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), row.status);
    // Checked for the failing rows too: an early return must undo the count that the cleared-state
    // source raised.
    EXPECT_EQ(src.r.useCount, 0u);
    const Words w = flushWords();
    // A refused draw must leave nothing behind in the stream, not even the beginning of an image.
    EXPECT_EQ(images(w).size(), row.status == 0 ? 1u : 0u);
    context.engines[0].bufferSize = room;
  }
}

// Looks only at the working descriptor that cilBlt3dPrepare fills in, without drawing. The
// caller's descriptor d is the input; the chosen formats and any added flags appear in work.
TEST_F(CilBlt3dTest, PrepareChoosesTheSamplingFormats) {
  struct Row {
    const char* name;
    uint32_t sourceFormat, targetFormat;
    int32_t targetSize;  // source 16 x 16
    uint32_t flags, sourceLayout, targetLayout, sourceBits, osVersion;
    HRESULT status;
    uint32_t sampled, written, flagsAfter;
  };
  // The copy format is the one cilBlt3dCopyFormat gives, such as 3 for format 2. A stretched blit
  // keeps 2 because it is renderable, while 5 is not and becomes 112 even when stretched. Two rows
  // with layout bit 15 show Prepare adding kCilBltFormatsDiffer by itself. The narrow copy needs
  // layout bit 28 and an OS version of at least 0x600: 0x501 leaves format 3 alone.
  const Row rows[] = {
      {"2 to 2, same size: the copy format", 2, 2, 16, 0, 0x8, 0x8, 32, 0, 0, 3, 3, 0},
      {"2 to 2 stretched stays", 2, 2, 32, 0, 0x8, 0x8, 32, 0, 0, 2, 2, 0},
      {"unrenderable 5 stretched: copy format", 5, 5, 32, 0, 0x8, 0x8, 32, 0, 0, 112, 112, 0},
      {"sRGB layout: copy format", 29, 29, 32, 0, 0x408, 0x8, 32, 0, 0, 28, 28, 0},
      {"67 with 146", 67, 146, 16, 0, 0x8, 0x8, 32, 0, 0, 42, 42, 0},
      {"42 with 67", 42, 67, 16, 0, 0x8, 0x8, 32, 0, 0, 42, 42, 0},
      {"target 126 as 61", 3, 126, 16, 0, 0x8, 0x8, 32, 0, 0, 3, 61, 0},
      {"29 as 28 with flag bit 5", 29, 3, 16, kCilBltSrgbAsLinear, 0x8, 0x8, 32, 0, 0, 28, 3,
       kCilBltSrgbAsLinear},
      {"148 as 81", 148, 3, 16, 0, 0x8, 0x8, 32, 0, 0, 81, 3, 0},
      {"target 148 as 81", 3, 148, 16, 0, 0x8, 0x8, 32, 0, 0, 3, 81, 0},
      {"flag bit 4: the target's format", 3, 17, 16, kCilBltFormatsDiffer, 0x8, 0x8, 32, 0, 0, 17, 17,
       kCilBltFormatsDiffer},
      {"source bit 15: the target's format, flag bit 4", 3, 17, 16, 0, 0x8008, 0x8, 32, 0, 0, 17, 17,
       kCilBltFormatsDiffer},
      {"target bit 15: the source's", 3, 17, 16, 0, 0x8, 0x8008, 32, 0, 0, 3, 3, kCilBltFormatsDiffer},
      {"64-bit block source", 12, 112, 16, 0, 0x48, 0x8, 64, 0, 0, 12, 112, 0},
      {"64-bit to block target", 112, 12, 16, 0, 0x8, 0x48, 64, 0, 0, 112, 12, 0},
      {"narrow copy, 32 bits", 3, 3, 16, 0, 0x10000008, 0x8, 32, 0x600, 0, 42, 42, 0},
      {"narrow copy, 16 bits", 3, 3, 16, 0, 0x10000008, 0x8, 16, 0x601, 0, 57, 57, 0},
      {"narrow copy before version 0x600", 3, 3, 16, 0, 0x10000008, 0x8, 32, 0x501, 0, 3, 3, 0},
      {"unrenderable target", 3, 1, 16, 0, 0x8, 0x8, 32, 0, static_cast<HRESULT>(0x80004005), 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    src.r.format = row.sourceFormat;
    dst.r.format = row.targetFormat;
    src.r.layout = row.sourceLayout;
    dst.r.layout = row.targetLayout;
    src.r.bitsPerElement = row.sourceBits;
    device->osVersion = row.osVersion;
    // The source box stays 16 x 16, so a target size of 32 makes the blit a stretch and 16 a
    // same-size copy.
    CilBltDesc d = copy(16, 16, row.targetSize, row.targetSize);
    d.flags = row.flags;
    CilBltDesc work = {};
    EXPECT_EQ(cilBlt3dPrepare(&d, device.get(), &work, 0), row.status);
    // After a failure the formats in work are not compared; the zeros in that row are only
    // fillers.
    if (row.status < 0) continue;
    EXPECT_EQ(work.sourceViewFormat, row.sampled);
    EXPECT_EQ(work.targetViewFormat, row.written);
    // The cast keeps the lower half of the 64-bit flags, which is where bits such as
    // kCilBltFormatsDiffer sit.
    EXPECT_EQ(static_cast<uint32_t>(work.flags), row.flagsAfter);
  }
}

// Shows when a blit between depth surfaces may stay an ordinary copy and when it turns into a
// depth copy, which samples format 45 in place of 3.
TEST_F(CilBlt3dTest, PrepareOfDepthSurfaces) {
  src.r.usage = dst.r.usage = kCilUsageDepth;
  // The depth class sits in the layout from bit 19 up: both sides start with class 4, and the last
  // row changes the target's to 8.
  src.r.layout = dst.r.layout = 0x8 | 4u << 19;
  struct Row {
    const char* name;
    int32_t targetSize;
    uint32_t sourceFlags, targetFlags, targetLayout;
    uint32_t flagsAfter, flags2After, sampled;
  };
  // Only a blit that covers the whole surface, with equal depth classes and equal 0x100 flags,
  // stays plain. Each of the other rows breaks one of these conditions and expects
  // kCilBltDepthCopy.
  const Row rows[] = {
      {"whole, same class and layout: plain", 64, 0x100, 0x100, 0x8 | 4u << 19, 0, 0, 3},
      {"part of the surface: depth copy", 32, 0, 0, 0x8 | 4u << 19, kCilBltDepthCopy, 0, 45},
      {"layout bits differ: depth copy", 64, 0x100, 0, 0x8 | 4u << 19, kCilBltDepthCopy, 0, 45},
      {"depth classes differ: depth copy of class 4", 64, 0, 0, 0x8 | 8u << 19, kCilBltDepthCopy, 0, 45},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    src.sub.flags = row.sourceFlags;
    dst.sub.flags = row.targetFlags;
    dst.r.layout = row.targetLayout;
    CilBltDesc d = copy(64, 64, row.targetSize, row.targetSize);
    // The fixture's target is 128 x 128. At 64 x 64 a target box of 64 covers all of it, and a box
    // of 32 covers only a part.
    dst.sub.width = dst.sub.height = 64;
    CilBltDesc work = {};
    ASSERT_EQ(cilBlt3dPrepare(&d, device.get(), &work, 0), 0);
    EXPECT_EQ(static_cast<uint32_t>(work.flags), row.flagsAfter);
    EXPECT_EQ(static_cast<uint32_t>(work.flags >> 32), row.flags2After);
    EXPECT_EQ(work.sourceViewFormat, row.sampled);
  }
  // Second size pair: a layout-bit source smaller than its padded size.
  dst.r.layout = 0x8 | 4u << 19;
  src.sub.flags = dst.sub.flags = 0x100;
  // The padded size is 80 x 72 against a visible 64 x 64. Prepare widens both boxes to it, so the
  // source's right edge becomes 80 and the target's bottom edge 72. The rows above left these two
  // fields at zero.
  src.sub.pitchInElements = 80;
  src.sub.alignedHeight = 72;
  dst.sub.width = dst.sub.height = 64;
  CilBltDesc d = copy(64, 64, 64, 64);
  CilBltDesc work = {};
  ASSERT_EQ(cilBlt3dPrepare(&d, device.get(), &work, 0), 0);
  EXPECT_EQ(static_cast<uint32_t>(work.flags >> 32), kCilBlt2SecondSize);
  EXPECT_EQ(work.sourceBox.right, 80);
  EXPECT_EQ(work.targetBox.bottom, 72);
}

// A box three slices deep has to become three separate draws, each with its own target offset and
// its own depth coordinate.
TEST_F(CilBlt3dTest, OneDrawPerSliceWithItsOwnSliceNumbers) {
  CilBltDesc d = copy(16, 16, 16, 16);
  d.sourceBox.front = 0;
  d.sourceBox.back = 3;
  d.targetBox.front = 0;
  d.targetBox.back = 3;
  // As a volume of depth 4, the source is addressed by a normalised third coordinate: slice k is
  // read at k / 4.
  src.r.dimension = kCilDimVolume;
  src.r.depth = 4;
  flushWords();
  const uint64_t counted = device->blt3dDrawCount;
  ASSERT_EQ(cilBlt3d(device.get(), &d), 0);
  const Words w = flushWords();
  const std::vector<size_t> at = images(w);
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(device->blt3dDrawCount - counted, 3u) << "each draw loads the default state image and is counted";
  std::vector<uint32_t> targetOffsets;
  // Patches are counted from the start of the stream, so the target reference of each draw is
  // looked for at that draw's image position plus 225. The offsets must come out in slice order.
  for (const Patch& p : patches())
    for (size_t a : at)
      if (p.kind == 74 && p.dword == a + 225) targetOffsets.push_back(p.offset);
  EXPECT_EQ(targetOffsets, (std::vector<uint32_t>{0, 0x4000, 0x8000}));
  const float r[3] = {0, 0.25f, 0.5f};  // the volume coordinate of slices 0-2 of 4
  for (int k = 0; k < 3; ++k) EXPECT_EQ(w[at[k] + 18], fb(r[k])) << k;
}

// A target with flag 0x80 gets extra draws that repeat its last column and row into the margin
// around it, however small the area of the blit itself.
TEST_F(CilBlt3dTest, EdgeMarginsAreFilledFromTheLastColumnAndRow) {
  struct Row {
    uint32_t width, height;
    uint32_t flags;
    std::vector<uint32_t> scissors;  // dword 178 of each draw after the first
  };
  // A scissor word holds the last column in its upper half and the first in its lower half, so
  // 0x000F000D covers columns 13 to 15. A size above 4 is padded to the next multiple of 8 (13 to
  // 16, 5 to 8), and 3 is padded to 4. The row pass runs over the already padded width, which is
  // why a 3 x 3 target's second draw covers columns 0 to 3.
  const Row rows[] = {
      {13, 16, 0, {0x000F000D}},              // columns 13-15 from column 12
      {5, 8, 0, {0x00070005}},                // above 4: up to the next multiple of 8
      {13, 16, kCilBltSkipEdgeFill, {}},
      {16, 3, 0, {0x000F0000}},               // row 3 from row 2, 16 wide
      {3, 3, 0, {0x00030003, 0x00030000}},    // column 3, then row 3 four wide
      {16, 16, 0, {}},
      {4, 4, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width * 100 + row.height);
    dst.sub.width = row.width;
    dst.sub.height = row.height;
    dst.sub.flags = 0x80;
    // A 2 x 2 copy stays clear of the target's edges, so the margin draws depend on the target's
    // size and not on the box.
    CilBltDesc d = copy(2, 2, 2, 2);
    d.flags = row.flags;
    flushWords();
    const uint64_t counted = device->blt3dDrawCount;
    ASSERT_EQ(cilBlt3d(device.get(), &d), 0);
    const Words w = flushWords();
    const std::vector<size_t> at = images(w);
    // The copy itself comes first, followed by one draw for each expected scissor.
    ASSERT_EQ(at.size(), 1 + row.scissors.size());
    EXPECT_EQ(device->blt3dDrawCount - counted, at.size()) << "margin draws count too";
    for (size_t k = 0; k < row.scissors.size(); ++k) EXPECT_EQ(w[at[k + 1] + 178], row.scissors[k]) << k;
  }
  // The column pass samples column 12 of the target itself.
  dst.sub.width = 13;
  dst.sub.height = 16;
  CilBltDesc d = copy(2, 2, 2, 2);
  flushWords();
  ASSERT_EQ(cilBlt3d(device.get(), &d), 0);
  const Words w = flushWords();
  // Image 0 is the copy; image 1 is the margin draw.
  const uint32_t* pad = &w[images(w)[1]];
  // This is the target's own address word in the source position: the margin draw samples the
  // surface it writes.
  EXPECT_EQ(pad[288], 0x02000000u);
  // Column 12 divided by the width of 13 gives the sampling coordinate, and dword 12 holds 13.0,
  // the first column to be filled.
  EXPECT_EQ(pad[16], fb(12 / 13.0f));
  EXPECT_EQ(pad[12], fb(13.0f));
  // The row pass of a 16 x 3 target samples row 2.
  dst.sub.width = 16;
  dst.sub.height = 3;
  flushWords();
  ASSERT_EQ(cilBlt3d(device.get(), &d), 0);
  const Words rows3 = flushWords();
  const uint32_t* rowPad = &rows3[images(rows3)[1]];
  // The same along the other axis: row 2 of 3 is sampled at 2/3, and filling starts at row 3.
  EXPECT_EQ(rowPad[17], fb(2 / 3.0f));
  EXPECT_EQ(rowPad[13], fb(3.0f));
}

// One call on a depth surface must also carry over its stencil, its auxiliary surface, its pending
// clear record and its fast-clear state, all reached through the depth group.
TEST_F(CilBlt3dTest, DepthSurfacesCopyTheirStencilAndPendingWork) {
  // Each companion surface has an address word of its own, which is how the checks below tell
  // which surfaces a draw reads and writes.
  Surface srcStencil{64, 64, 70, 0x03000000, nullptr};
  Surface dstStencil{64, 64, 70, 0x04000000, nullptr};
  CilAllocRecord srcPending = {}, dstPending = {};
  SvcAllocation pendingAllocations[2] = {};
  for (uint32_t i = 0; i < 2; ++i) {
    SvcAllocation& a = pendingAllocations[i];
    // Handles apart from the fixture's 0x40000100 range, so the pending records can be recognised
    // in the allocation list.
    a.allocationId = a.kernelHandle = 0x40000200 + i;
    for (int k = 0; k < 4; ++k) a.listIndex[k] = a.referenceIndex[k] = -1;
    a.listIndexArray = a.listIndex;
  }
  srcPending.allocation = &pendingAllocations[0];
  dstPending.allocation = &pendingAllocations[1];
  srcPending.size = 0x800;
  dstPending.size = 0x800;
  CilDepthGroup srcGroup = {}, dstGroup = {};
  srcGroup.stencil = &srcStencil.r;
  dstGroup.stencil = &dstStencil.r;
  srcGroup.autoClear = &srcPending;
  dstGroup.autoClear = &dstPending;
  Surface srcAux{64, 64, 70, 0x05000000, nullptr};
  Surface dstAux{64, 64, 70, 0x06000000, nullptr};
  srcAux.sub.flags = 0x200000;  // its auxiliary data are valid
  srcAux.sub.pitchInElements = dstAux.sub.pitchInElements = 64;
  srcAux.sub.alignedHeight = dstAux.sub.alignedHeight = 64;
  srcAux.sub.sizeInUnits = 1;
  srcGroup.summary = &srcAux.r;
  dstGroup.summary = &dstAux.r;
  src.r.depthGroup = &srcGroup;
  dst.r.depthGroup = &dstGroup;
  src.r.usage = dst.r.usage = kCilUsageDepth;
  src.r.layout = dst.r.layout = 0x8 | 4u << 19;
  // Makes the target as large as the source, so the 64 x 64 box covers both surfaces whole.
  dst.sub.width = dst.sub.height = 64;
  src.sub.flags = 0x100;
  dst.sub.flags = 0x100 | 0x80;  // a margin flag: 64 needs no margin, the passes go on
  // The source's clear state is filled with values the target does not have; finding them in the
  // target at the end proves that they were copied.
  src.slices[0].clearFlags = 1;
  for (uint32_t i = 0; i < 4; ++i) src.slices[0].clearValues[i] = 0xC0 + i;
  CilBltDesc d = copy(64, 64, 64, 64);
  flushWords();
  ASSERT_EQ(cilBlt3d(device.get(), &d), 0);
  const Words w = flushWords();
  // The depth draw, the stencil draw (sampled in the stencil format) and
  // the auxiliary-surface draw over the source auxiliary subresource.
  const std::vector<size_t> at = images(w);
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(w[at[1] + 288], 0x03000000u);
  EXPECT_EQ(w[at[1] + 225], 0x04000000u);
  // Seven bits from bit 20 of dword 292 give the sampled format. It is 62, neither the stencil
  // resource's own 70 nor the 112 that the copy-format table gives for 70.
  EXPECT_EQ((w[at[1] + 292] >> 20) & 0x7F, 62u);
  EXPECT_EQ(w[at[2] + 288], 0x05000000u);
  EXPECT_EQ(w[at[2] + 225], 0x06000000u);
  // Both halves are 63, the last column and row of the 64 x 64 padded size set above.
  EXPECT_EQ(w[at[2] + 182], 0x003F003Fu);
  EXPECT_EQ(dstAux.sub.flags & 0x200000, 0x200000u) << "the target's auxiliary data are valid";
  // The pending work copied between the two records, 0x800 one-byte
  // elements of format 61, and the target takes the source's clear state.
  // The pending work copied between the two records (0x800 one-byte
  // elements): the copy reads the source record's allocation and writes the
  // target's, and the target takes the source's clear state.
  bool readsSource = false, writesTarget = false;
  for (const D3DDDI_ALLOCATIONLIST& a : kernel.renders.back().allocations) {
    readsSource |= a.hAllocation == 0x40000200 && !(a.Value & 1);  // bit 0: written
    writesTarget |= a.hAllocation == 0x40000201 && (a.Value & 1);
  }
  EXPECT_TRUE(readsSource);
  EXPECT_TRUE(writesTarget);
  EXPECT_EQ(std::count(w.begin(), w.end(), 0x00500800u), 2) << "0x800 bytes from and to";
  EXPECT_EQ(dst.slices[0].clearFlags, 1u);
  EXPECT_EQ(dst.slices[0].clearValues[3], 0xC3u);

  // A failing copy (a source record with neither an allocation nor a CPU
  // address) is the blit's result.
  srcPending.allocation = nullptr;
  EXPECT_EQ(cilBlt3d(device.get(), &d), static_cast<HRESULT>(0x80004005));
}

// Makes cilBlt3d fail in three places in turn: when allocating memory, when preparing formats, and
// when finding command space.
TEST_F(CilBlt3dTest, BlitFailuresReturnTheirCodeAndFreeTheWorkingDescriptor) {
  // (Leak checking sees a descriptor that is not freed.)
  CilBltDesc d = copy(16, 16, 16, 16);
  ztplat::win32FailHeapAlloc(1);
  // 0x8007000E is E_OUTOFMEMORY; the two failures further down return E_FAIL.
  EXPECT_EQ(cilBlt3d(device.get(), &d), static_cast<HRESULT>(0x8007000E));
  // The forced failure is switched off here, otherwise the later cases could fail on memory before
  // reaching their own error.
  ztplat::win32FailHeapAlloc(0);
  flushWords();
  EXPECT_TRUE(images(flushWords()).empty());

  dst.r.format = 1;  // not renderable
  EXPECT_EQ(cilBlt3d(device.get(), &d), static_cast<HRESULT>(0x80004005));
  // The renderable format is put back so that the last failure comes from the lack of space and
  // not from the format.
  dst.r.format = 3;

  context.engines[0].bufferSize = 40;
  EXPECT_EQ(cilBlt3d(device.get(), &d), static_cast<HRESULT>(0x80004005));
}

// Expects the order copy in, draw, copy out. The copies go to a double that records them, so their
// boxes and resources can be examined without any real transfer.
TEST_F(CilBlt3dTest, SystemMemorySidesGoThroughStagingCopies) {
  // A system-memory source is first copied into a staging resource (its
  // source rectangle), a system-memory target is drawn into a staging
  // resource and copied back; both staging resources are released.
  src.r.placement = 1;
  dst.r.placement = 1;
  CilBltDesc d = copy(16, 16, 16, 16);
  // The boxes start at 4 and at 8, so a staging copy that moved its rectangle to the origin would
  // be noticed: the same coordinates are used on both sides of each copy.
  d.sourceBox = {4, 4, 20, 20, 0, 1};
  d.targetBox = {8, 8, 24, 24, 0, 1};
  flushWords();
  ASSERT_EQ(cilBlt3d(device.get(), &d), 0);
  // This is a reference into the double, as is released below. Both have to be used before
  // cilLinkDoubles is reset further down, which empties them.
  const auto& blts = cilLinkDoubles.dispatches;
  ASSERT_EQ(blts.size(), 2u);
  EXPECT_EQ(blts[0].source, &src.r);
  EXPECT_NE(blts[0].target, &src.r);
  EXPECT_EQ(blts[0].sourceBox.left, 4);
  EXPECT_EQ(blts[0].targetBox.right, 20);
  EXPECT_EQ(blts[0].flags, 16u);
  EXPECT_EQ(blts[1].target, &dst.r);
  EXPECT_NE(blts[1].source, &dst.r);
  EXPECT_EQ(blts[1].sourceBox.left, 8);
  EXPECT_EQ(blts[1].targetBox.bottom, 24);
  EXPECT_EQ(blts[1].flags, 16u);
  // The target's staging copy is made with the system-memory kind bits
  // (0x200, a cached copy), the source's without.
  EXPECT_EQ(blts[0].target->creation & 0x10, 0u);
  EXPECT_EQ(blts[1].source->creation & 0x10, 0x10u);
  const auto& released = cilLinkDoubles.stagingReleased;
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0], blts[0].target);
  EXPECT_EQ(released[1], blts[1].source);
  // The draw read the staged source and wrote the staged target.
  const Words w = flushWords();
  // Only one draw: the staging copies go through the dispatch double and add no image of their
  // own.
  ASSERT_EQ(images(w).size(), 1u);
  // The double only notes a release, so the test has to free the staging resources itself: first
  // what the resource holds, then its memory.
  for (CilResource* r : released) {
    cilDestroyResource(device.get(), r);
    osFreeMem(r);
  }

  // An untiled source with layout bit 9 is staged on chips with 0x300.
  CilChipCaps caps = {};
  device->caps = &caps;
  src.r.placement = dst.r.placement = 2;
  src.r.layout = 0x200;
  // 0x100 shares a bit with 0x300 and gets one staging copy for the source; 0x1 shares none, and
  // the source is read directly. The target is not in system memory here, so no copy back is
  // expected.
  for (uint32_t flags : {0x100u, 0x1u}) {
    SCOPED_TRACE(flags);
    caps.flags = flags;
    cilResourceNeighbourCalls = CilResourceNeighbourCalls{};
    cilLinkDoubles = CilLinkDoubles{};
    ASSERT_EQ(cilBlt3d(device.get(), &d), 0);
    EXPECT_EQ(cilLinkDoubles.dispatches.size(), flags == 0x100 ? 1u : 0u);
    for (CilResource* r : cilLinkDoubles.stagingReleased) {
      cilDestroyResource(device.get(), r);
      osFreeMem(r);
    }
  }
  src.r.layout = 0x8;
  src.r.placement = 1;
  // The caps were needed only for the loop; the failure case below runs without them.
  device->caps = nullptr;
  flushWords();

  // A failed copy into the staged source releases it and is the result.
  cilResourceNeighbourCalls = CilResourceNeighbourCalls{};
  cilLinkDoubles.dispatchStatus = static_cast<HRESULT>(0x80004005);
  // With only the source in system memory, the forced error hits the copy into its staging
  // resource, ahead of the draw.
  dst.r.placement = 2;
  EXPECT_EQ(cilBlt3d(device.get(), &d), static_cast<HRESULT>(0x80004005));
  ASSERT_EQ(cilLinkDoubles.stagingReleased.size(), 1u);
  EXPECT_EQ(cilLinkDoubles.stagingReleased[0], cilLinkDoubles.dispatches[0].target);
  EXPECT_TRUE(images(flushWords()).empty());
  cilDestroyResource(device.get(), cilLinkDoubles.stagingReleased[0]);
  osFreeMem(cilLinkDoubles.stagingReleased[0]);
}

// Checks single dwords of the image that depend on the caps and on how the target stores its
// samples.
TEST_F(CilBlt3dTest, ThreadedCopyAndDepthSampleRegisterPatches) {
  CilChipCaps caps = {};
  caps.word26 = 47;
  device->caps = &caps;
  struct Row {
    const char* name;
    uint32_t caps, flags, targetLayout, targetSamples;
    std::vector<std::pair<uint32_t, uint32_t>> expected;
  };
  // The depth copy rows change one condition at a time. A target with layout bit 0x1000 fills
  // dwords 233 and 234 with 0x24000AFC and 0x1D0; without that bit, or with a cap out of 0x10300,
  // dword 233 is 0 and dword 234 becomes 0x240059E4.
  const Row rows[] = {
      {"program 0x500", 2, 0, 0x8, 0,
       {{129, 0xC0804000}, {127, 0x10408000}, {303, 0x01000001}, {310, 0x12}}},
      {"program 0x200", 0, 0, 0x8, 0, {{129, 0}, {127, 0x04104000}, {303, 1}, {310, 2}, {233, 0}}},
      {"depth copy into a sample-table target", 0, kCilBltDepthCopy, 0x8 | 0x1000 | 0x2, 4,
       {{233, 0x24000AFC}, {234, 0x1D0}}},
      {"no sample table", 0, kCilBltDepthCopy, 0x8 | 0x2, 4, {{233, 0}, {234, 0x240059E4}}},
      {"chips with 0x10300", 0x10000, kCilBltDepthCopy, 0x8 | 0x1000 | 0x2, 4, {{233, 0}, {234, 0x240059E4}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    caps.flags = row.caps;
    dst.r.layout = row.targetLayout;
    dst.r.sampleCount = row.targetSamples;
    src.sub.flags = 0x100;
    // Starts each row without a pending sync, since the depth copy rows leave one behind.
    device->syncPending = 0;
    CilBltDesc d = copy(16, 16, 16, 16);
    d.flags = row.flags;
    flushWords();
    ASSERT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), 0);
    const Words w = flushWords();
    ASSERT_FALSE(images(w).empty());
    const uint32_t* image = &w[images(w)[0]];
    for (const auto& [index, value] : row.expected) EXPECT_EQ(image[index], value) << "dword " << index;
  }
}

TEST_F(CilBlt3dTest, TargetCompanionsAreBoundOnlyWhenTheDrawNeedsThem) {
  // A target with compression data gets its surface slot before the image
  // for a depth copy with its layout bit, a cleared-state target or a fill
  // of the cleared state; a plain copy binds nothing.
  CilAllocRecord tags = {};
  tags.allocation = &allocations[1];
  tags.size = 0x1000;
  CilColourGroup group = {};
  group.autoClear = &tags;
  dst.r.colourGroup = &group;
  dst.sub.flags = 0x100;
  CilAllocInstance instance = {kCilInstanceFree, -1};  // a free entry for the device
  dst.record.instances = &instance;
  dst.record.instanceCount = 1;
  struct Row {
    const char* name;
    uint32_t flags, targetState;
    bool bound;
  };
  const Row rows[] = {
      {"plain copy", 0, 0, false},
      {"depth copy", kCilBltDepthCopy, 0, true},
      {"target already cleared", kCilBltTargetCleared, 0, true},
      {"solid fill", kCilBltSolidFill, 0, true},
      {"cleared-state target", 0, 0x40000, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The check on the image position below needs this: a leftover sync would also put words
    // before the image and look like a binding.
    device->syncPending = 0;
    dst.r.state = row.targetState;
    CilBltDesc d = copy(16, 16, 16, 16);
    d.flags = row.flags;
    flushWords();
    ASSERT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), 0);
    const Words w = flushWords();
    ASSERT_EQ(images(w).size(), 1u);
    // Words ahead of the image are the sign that a slot was bound. A plain copy has none, so its
    // image starts at position 0.
    EXPECT_EQ(images(w)[0] > 0, row.bound);
    // The mask leaves out bits 4 to 9 of the packet's first word and compares the rest.
    if (row.bound) EXPECT_EQ(w[0] & 0xFFFFFC0F, 0x25030800u) << "the slot's packet";
    EXPECT_EQ(dst.r.useCount, 0u);
  }
}

// Walks formats 0 to 159 through both lookups, so a change to a single entry is caught. The two
// are independent: format 2 is renderable and still has 3 as its copy format.
TEST_F(CilBlt3dTest, FormatBlitTable) {
  // Ranges with both ends included; {54, 54} is a single format.
  const std::vector<std::pair<uint32_t, uint32_t>> renderable = {
      {2, 4}, {6, 8}, {10, 14}, {16, 19}, {23, 26}, {28, 39}, {41, 44}, {49, 52}, {54, 54}, {56, 59},
      {61, 65}, {80, 88}, {104, 107}, {112, 113}, {150, 154}, {156, 158}};
  struct Copy {
    std::vector<uint32_t> formats;
    uint32_t to;
  };
  // Each entry lists the formats that are copied as another one. A format listed nowhere must come
  // back unchanged, which is why the expected value starts out as f itself.
  const Copy copies[] = {
      {{1, 5, 70, 71, 76, 77, 139, 142}, 112},
      {{2, 4, 9, 15, 72, 73, 74, 75, 78, 79, 93, 128, 140, 141, 143}, 3},
      {{6, 8, 129}, 7},
      {{10, 13, 14, 108, 130}, 12},
      {{16, 18, 20, 21, 22, 131, 133}, 17},
      {{26, 106, 111, 134}, 25},
      {{27, 40, 41, 43, 45, 46, 47, 53, 67, 104, 105, 123, 125, 144, 146, 147, 149, 152, 153}, 42},
      {{29}, 28},
      {{31, 32, 110, 135}, 30},
      {{34, 37, 38, 109, 145}, 36},
      {{51, 52, 137}, 50},
      {{54, 58, 59, 68, 69, 90, 115, 136}, 57},
      {{55, 91, 121, 127}, 56},
      {{63, 64, 89, 92, 132, 138}, 62},
      {{94}, 88}, {{107, 150}, 80}, {{117}, 49}, {{120}, 35}, {{126}, 61}, {{148, 151}, 81},
  };
  for (uint32_t f = 0; f < 160; ++f) {
    SCOPED_TRACE(f);
    bool r = false;
    for (const auto& [first, last] : renderable) r = r || (f >= first && f <= last);
    EXPECT_EQ(cilBlt3dRenderable(f), r);
    uint32_t to = f;
    for (const Copy& c : copies)
      if (std::find(c.formats.begin(), c.formats.end(), f) != c.formats.end()) to = c.to;
    EXPECT_EQ(cilBlt3dCopyFormat(f), to);
  }
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// A cleared-state target the GPU has written is recorded again as a
// whole-surface fast clear of the value its first slice holds; a failing
// clear is the blit's result.
TEST_F(CilBlt3dTest, PrepareRecordsAClearedStateTargetAgain) {
  // The same setup runs once with a clear that succeeds and once with one that fails. The clear
  // must be requested both times, and Prepare must return its status unchanged.
  for (HRESULT status : {HRESULT{0}, static_cast<HRESULT>(0x80004005)}) {
    SCOPED_TRACE(status);
    // The reset has to come before clearStatus is set, because it wipes that field along with the
    // clears recorded by the previous round.
    cilLinkDoubles = CilLinkDoubles{};
    cilLinkDoubles.clearStatus = status;
    dst.r.state |= 1u << 18;
    dst.sub.flags |= 0x2;
    const uint32_t value[4] = {0x11, 0x22, 0x33, 0x44};
    // Four different numbers, so that a swapped or repeated component would show in the clear's
    // packed value.
    std::memcpy(dst.slices[0].clearValues, value, sizeof(value));
    CilBltDesc d = copy(16, 16, 16, 16);
    CilBltDesc work = {};
    EXPECT_EQ(cilBlt3dPrepare(&d, device.get(), &work, 0), status);
    ASSERT_EQ(cilLinkDoubles.clears.size(), 1u);
    const CilLinkDoubles::Clear& c = cilLinkDoubles.clears[0];
    EXPECT_EQ(c.flags, 0x40061u);
    // 15 has all four low bits set, one for each component of the value.
    EXPECT_EQ(c.writeMask, 15u);
    EXPECT_NE(c.colourView, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.packed[i], value[i]) << i;
  }
}

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

// The state a plain copy's draw image sets, as words at their places: the
// vertex program (10:82, dword 104) and the pixel program (13:14, dword 136)
// written as register writes the kernel patches, the scissor (3:96, 3:112)
// and the draw of three vertices; and no viewport register (3:0, 3:16,
// 3:32, 3:48): the vertices are the target's pixel positions.
TEST_F(CilBlt3dTest, APlainCopyImageSetsItsProgramsScissorAndDrawAndNoViewport) {
  CilBltDesc d = copy(16, 16, 16, 16);
  flushWords();
  ASSERT_EQ(cilBlt3dDraw(device.get(), &d, nullptr), 0);
  const Words w = flushWords();
  ASSERT_FALSE(images(w).empty());
  const size_t at = images(w)[0];
  // The highest dword read from the table is 345, so the stream has to hold 346 words from the
  // start of the image.
  ASSERT_GE(w.size(), at + 346);
  const uint32_t* image = &w[at];
  const std::pair<uint32_t, uint32_t> words[] = {
      {103, 0x24002948u}, {135, 0x24003438u}, {177, 0x24000D80u}, {178, 0x000F0000u}, {179, 0x24000DC0u},
      {180, 0x000F0000u}, {342, 0x0900000Du}, {343, 0u},          {344, 3u},          {345, 1u},
  };
  for (const auto& [index, value] : words) EXPECT_EQ(image[index], value) << "dword " << index;
  // Scans from the image to the end of the stream. Bits 16 to 23 are masked out, so a write to one
  // of the four registers is caught whatever those bits hold.
  for (size_t i = at; i < w.size(); ++i)
    for (const uint32_t viewport : {0x24000C00u, 0x24000C40u, 0x24000C80u, 0x24000CC0u})
      EXPECT_NE(w[i] & 0xFF00FFFFu, viewport) << "dword " << i - at;
}

}  // namespace
}  // namespace zticd
