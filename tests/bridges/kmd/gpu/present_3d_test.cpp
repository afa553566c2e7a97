// Presents through the 3D engine, rotated presents and shadow copies on a
// started adapter: the blit program each rectangle writes (its triangle,
// scissor, sampling and the shader-area slots), the scaled sub-rectangles,
// multipass, the chip-14 slots, the rotated fills and copies for each
// quarter turn, the strips of a staged copy, the refused formats, and the
// black borders and shadow-buffer target of the shadow copies.
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter/bios_interface.h"
#include "gpu/engine_2d.h"
#include "gpu/gart_buffers.h"
#include "gpu/render_patch.h"
#include "gpu_fixture.h"

namespace {

// The status for a DMA buffer that is too small. Draws that stop part way return it with
// MultipassOffset set to the next rectangle, while staged copies and fills return it before
// writing anything.
constexpr NTSTATUS kShortDma = static_cast<NTSTATUS>(0xC01E0001);
constexpr NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BB);
// Length in dwords of the block that one drawn rectangle writes: 371 * 4 = 1,484 bytes, the figure
// the multipass test budgets with.
constexpr uint32_t kProgram = 371;

// Reinterprets the bits instead of converting the value, since the program stores its coordinates
// as raw floats. Copying the bytes avoids the undefined behaviour of reading a uint32_t through a
// float pointer.
float asFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// The pitch is in bytes, and size is simply pitch times height. Fields not named here stay zero,
// so the result is neither swizzled nor a primary until a test says so.
KmdAllocation surface(uint32_t format, uint32_t bpp, uint32_t width, uint32_t height, uint32_t pitch) {
  KmdAllocation a{};
  a.format = format;
  a.bitsPerElement = bpp;
  a.width = width;
  a.height = height;
  a.pitch = pitch;
  a.alignedHeight = height;
  a.size = pitch * height;
  return a;
}

// Packs y above x, with x in the low 13 bits but masked to 12. For example (10, 20) gives 20 << 13
// | 10 = 0x2800A. Values past 4,095 wrap instead of spilling into the neighbouring field.
uint32_t narrowPoint(uint32_t x, uint32_t y) { return (y & 0xFFF) << 13 | (x & 0xFFF); }
// Same layout as a point, height above width, but with all 13 bits kept, so an extent may reach
// 8,191.
uint32_t narrowSize(uint32_t w, uint32_t h) { return (h & 0x1FFF) << 13 | (w & 0x1FFF); }

// Entry 1 of the allocation list is the source and entry 2 the target throughout; entry 0 stays
// empty. The arguments point into the fixture's own arrays, and each call moves those pointers
// forward, which is how written() and patchCount() measure its output.
class Present3DTest : public GpuAdapterTest {
 protected:
  // The base fixture must run first, because adapter() is used straight after it. Both surfaces
  // are 32-bit with tight pitches (200 * 4 = 800, 1,024 * 4 = 4,096) but have different formats,
  // so the default present is a conversion from 81 to 80.
  void SetUp() override {
    GpuAdapterTest::SetUp();
    device_.adapter = adapter();
    context_.device = &device_;
    source_ = surface(81, 32, 200, 100, 800);
    target_ = surface(80, 32, 1024, 768, 4096);
    list_[1].hDeviceSpecificAllocation = &source_;
    list_[2].hDeviceSpecificAllocation = &target_;
    // A recognisable fill, so that a dword the code never wrote cannot pass for an expected zero.
    // 4,096 dwords are exactly the 0x4000 bytes most tests hand to Reset.
    dma_.assign(4096, 0xEEEEEEEEu);
    patches_.assign(64, D3DDDI_PATCHLOCATIONLIST{});
    // Base of the shader area as the program addresses it. The tests state their expected
    // addresses as offsets from here, so they hold wherever the adapter placed its buffers.
    b_ = adapter()->gartBuffers.shaderBase + 0x10000;
    Reset(0x4000);
  }
  // Rewinds the arguments only. The DMA words, patch entries, allocation flags and view rotations
  // of an earlier call survive, so a test that expects no output has to look at written(), not at
  // the buffer. It also zeroes MultipassOffset, which is why a resumed present must not come
  // through here.
  void Reset(uint32_t dmaBytes) {
    args_ = DXGKARG_PRESENT{};
    args_.pDmaBuffer = dma_.data();
    args_.DmaSize = dmaBytes;
    args_.pAllocationList = list_;
    args_.AllocationListSize = 3;
    args_.pPatchLocationListOut = patches_.data();
    args_.PatchLocationListOutSize = static_cast<UINT>(patches_.size());
    args_.pDmaBufferPrivateData = private_;
    args_.DmaBufferPrivateDataSize = sizeof(private_);
    args_.Flags = DXGK_PRESENT_BLT;
    // Both rectangles are 100 x 50, so the default present is unscaled.
    args_.DstRect = RECT{10, 20, 110, 70};
    args_.SrcRect = RECT{0, 0, 100, 50};
  }
  // The last argument is the start of the buffer, from which split and patch offsets are counted:
  // the second program of a call has a SplitOffset of 1,484. The log is emptied first so that a
  // text found afterwards belongs to this call.
  NTSTATUS Draw3D() {
    g_gpuPrinted.clear();
    return ZtGPresent3D_mrd(&context_, &args_, reinterpret_cast<uint8_t*>(dma_.data()));
  }
  NTSTATUS Rotated() {
    g_gpuPrinted.clear();
    g_gpuPrintedErrors.clear();
    return ZtgmPresentRotated(&context_, &args_);
  }
  // Dwords consumed since the start of dma_. The result only means something if pDmaBuffer was set
  // to the start before the call.
  uint32_t written() const { return static_cast<uint32_t>(static_cast<uint32_t*>(args_.pDmaBuffer) - dma_.data()); }
  uint32_t patchCount() const { return static_cast<uint32_t>(args_.pPatchLocationListOut - patches_.data()); }
  // Copies the range out so a whole command sequence can be compared at once and a mismatch prints
  // both sides. The range must lie inside dma_.
  std::vector<uint32_t> words(uint32_t from, uint32_t n) const {
    return std::vector<uint32_t>(dma_.begin() + from, dma_.begin() + from + n);
  }
  void makePrimary(KmdAllocation* a) {
    a->standard = 1;
    a->standardType = D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE;
  }

  KmdDevice device_{};
  KmdContext context_{};
  KmdAllocation source_{}, target_{};
  DXGK_ALLOCATIONLIST list_[3]{};
  std::vector<uint32_t> dma_;
  std::vector<D3DDDI_PATCHLOCATIONLIST> patches_;
  // Room for exactly one record, so a call that consumes it leaves the pointer at the end of the
  // array. The alignment is needed because tests read the bytes as a DmaBufferPrivateData.
  alignas(8) uint8_t private_[sizeof(DmaBufferPrivateData)]{};
  DXGKARG_PRESENT args_{};
  uint32_t b_ = 0;
};

// One program per rectangle: for each rotation of the target's source and
// each stretch, the target rectangle it lands on, its triangle, scissor
// and sampling words.
TEST_F(Present3DTest, EachRotationAndStretchDrawsItsRectangle) {
  struct Row {
    const char* name;
    uint32_t rotation;  // of the target's source, with Rotate
    RECT source;
    int32_t target[4];      // where the rectangle lands (scissor)
    float x[3], y[3];       // the triangle
    // Normalised to the whole source and doubled like the triangle. Reading 100 of 200 columns
    // gives 0.5 at the rectangle's edge and so 1 at the far vertex; the 2:1 row reads all 200 and
    // reaches 2.
    float u[3], v[3];       // its texture coordinates
    // The sampler word takes its filtered value for stretches and also for unscaled quarter turns,
    // but not for the half turn. The shrink word differs only in the 2:1 reduction.
    uint32_t sampler, shrink;
  } rows[] = {
      {"1:1", 0, {0, 0, 100, 50}, {10, 20, 110, 70}, {10, 210, 10}, {20, 20, 120}, {0, 1, 0}, {0, 0, 1}, 0x49000,
       0x08140600},
      {"2:1 down", 0, {0, 0, 200, 100}, {10, 20, 110, 70}, {10, 210, 10}, {20, 20, 120}, {0, 2, 0}, {0, 0, 2},
       0x49050, 0x08000600},
      {"1:2 up", 0, {0, 0, 50, 25}, {10, 20, 110, 70}, {10, 210, 10}, {20, 20, 120}, {0, 0.5f, 0}, {0, 0, 0.5f},
       0x49050, 0x08140600},
      {"90 degrees", 2, {0, 0, 100, 50}, {20, 658, 70, 758}, {20, 20, 120}, {758, 558, 758}, {0, 1, 0}, {0, 0, 1},
       0x49050, 0x08140600},
      {"180 degrees", 3, {0, 0, 100, 50}, {914, 698, 1014, 748}, {1014, 814, 1014}, {748, 748, 648}, {0, 1, 0},
       {0, 0, 1}, 0x49000, 0x08140600},
      {"270 degrees", 4, {0, 0, 100, 50}, {954, 10, 1004, 110}, {1004, 1004, 904}, {10, 210, 10}, {0, 1, 0},
       {0, 0, 1}, 0x49050, 0x08140600},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    adapter()->gpu.present.views[0].rotation = r.rotation;
    Reset(0x4000);
    args_.SrcRect = r.source;
    // The target's rotation goes with the flag; the unrotated rows leave it out.
    if (r.rotation) args_.Flags |= DXGK_PRESENT_ROTATE;
    ASSERT_EQ(Draw3D(), STATUS_SUCCESS);
    ASSERT_EQ(written(), kProgram);
    EXPECT_NE(g_gpuPrinted.find("ZtGPresent3D_mrd() entered.\n"), std::string::npos);
    EXPECT_EQ(dma_[10], 0x41440015u);
    EXPECT_EQ(dma_[11], b_) << "the vertices go to the constant base";
    // Each vertex takes seven dwords, so vertices 0, 1 and 2 start at dwords 12, 19 and 26.
    // Position is at the start of each and the texture coordinates four dwords in.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(asFloat(dma_[12 + 7 * i]), r.x[i]) << "vertex " << i;
      EXPECT_EQ(asFloat(dma_[13 + 7 * i]), r.y[i]) << "vertex " << i;
      EXPECT_EQ(asFloat(dma_[16 + 7 * i]), r.u[i]) << "vertex " << i;
      EXPECT_EQ(asFloat(dma_[17 + 7 * i]), r.v[i]) << "vertex " << i;
    }
    // The scissor holds inclusive limits, hence the minus one: columns 10 to 109 are stored as 10
    // | 109 << 16.
    EXPECT_EQ(dma_[178], static_cast<uint32_t>(r.target[0]) | static_cast<uint32_t>(r.target[2] - 1) << 16);
    EXPECT_EQ(dma_[180], static_cast<uint32_t>(r.target[1]) | static_cast<uint32_t>(r.target[3] - 1) << 16);
    EXPECT_EQ(dma_[270], r.sampler);
    EXPECT_EQ(dma_[268], r.shrink);
    // The fixed program slots.
    struct Slot {
      uint32_t dword, value;
    } slots[] = {{136, b_ + 0x200}, {87, b_},        {90, b_}, {96, b_ + 0xFC}, {104, b_ + 0x100}, {88, 0xFFFFFE00},
                 {0, 0x54005803},   {342, 0x0900000D}, {370, 0x54005C01}, {351, 0x55000008}, {355, 0x18040000}};
    // These hold for each row, since neither the turn nor the stretch may move a slot. Dword 370
    // is the last of the program, so it also pins the length.
    for (const Slot& s : slots) EXPECT_EQ(dma_[s.dword], s.value) << s.dword;
  }
}

// Patch offsets are in bytes from the start of the buffer, so dword 225 appears as 900. The
// entries are not in ascending order of offset: the source's word at 292 comes before the one at
// 288.
TEST_F(Present3DTest, PatchEntriesNameTheTargetAndTheSourceSlots) {
  ASSERT_EQ(Draw3D(), STATUS_SUCCESS);
  ASSERT_EQ(patchCount(), 4u);
  struct Row {
    uint32_t index, slot, driverId, offset;
  } rows[] = {{2, 2, 48, 225 * 4}, {1, 1, 35, 292 * 4}, {1, 1, 100, 288 * 4}, {1, 1, 100, 367 * 4}};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(patches_[i].AllocationIndex, rows[i].index);
    EXPECT_EQ(patches_[i].Value, rows[i].slot);
    EXPECT_EQ(patches_[i].DriverId, rows[i].driverId);
    EXPECT_EQ(patches_[i].PatchOffset, rows[i].offset);
    EXPECT_EQ(patches_[i].SplitOffset, 0u);
  }
  // Bit 0 of the list flags marks an allocation as written. Only the target may carry it.
  EXPECT_EQ(list_[2].Flags & 1, 1u);
  EXPECT_EQ(list_[1].Flags & 1, 0u);
  EXPECT_EQ(args_.pDmaBufferPrivateData, private_ + sizeof(private_));
}

// Texture coordinates come from scaling the sub-rectangle into the source. In the first row,
// columns 10 to 20 become source columns 20 to 40, so u starts at 20 / 200 = 0.1 and, doubled for
// the far vertex, ends at 0.1 + 2 * 0.1 = 0.3.
TEST_F(Present3DTest, SubRectanglesReadTheirScaledPartOfTheSource) {
  struct Row {
    const char* name;
    RECT dst, src, sub;
    float u[2], v[2];  // of vertices 0 and 1 (u), 0 and 2 (v)
  } rows[] = {
      // 2:1 down: (10, 10, 20, 20) reads (20, 20, 40, 40) of the 200 x 100 source.
      {"scaled", {0, 0, 100, 50}, {0, 0, 200, 100}, {10, 10, 20, 20}, {0.1f, 0.3f}, {0.2f, 0.6f}},
      // One column of a 2:1 stretch reads one source column, not none.
      {"one column", {0, 0, 100, 50}, {0, 0, 50, 100}, {10, 10, 11, 20}, {0.025f, 0.035f}, {0.2f, 0.6f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Reset(0x4000);
    args_.DstRect = r.dst;
    args_.SrcRect = r.src;
    args_.SubRectCnt = 1;
    args_.pDstSubRects = &r.sub;
    ASSERT_EQ(Draw3D(), STATUS_SUCCESS);
    // Compared with a tolerance, because fractions such as 0.1 have no exact float; the pixel
    // positions below are whole numbers and must match exactly.
    EXPECT_FLOAT_EQ(asFloat(dma_[16]), r.u[0]);
    EXPECT_FLOAT_EQ(asFloat(dma_[16 + 7]), r.u[1]);
    EXPECT_FLOAT_EQ(asFloat(dma_[17]), r.v[0]);
    EXPECT_FLOAT_EQ(asFloat(dma_[17 + 14]), r.v[1]);
    EXPECT_EQ(asFloat(dma_[12]), static_cast<float>(r.sub.left));
    // The far vertex is left + 2 * width, which is 2 * right - left: for 10 to 20 that is 30.
    EXPECT_EQ(asFloat(dma_[12 + 7]), static_cast<float>(2 * r.sub.right - r.sub.left));
  }
}

// Programs are never split. With room for two and 100 bytes over, the call writes two whole ones,
// reports the index of the third rectangle and leaves the 100 bytes in DmaSize.
TEST_F(Present3DTest, ABufferTooSmallResumesAtTheNextRectangle) {
  const RECT subs[3] = {{10, 20, 30, 40}, {30, 20, 50, 40}, {50, 20, 70, 40}};
  const uint32_t counted = adapter()->blit3dCount;
  Reset(2 * 1484 + 100);
  args_.SubRectCnt = 3;
  args_.pDstSubRects = subs;
  EXPECT_EQ(Draw3D(), kShortDma);
  EXPECT_EQ(written(), 2 * kProgram);
  EXPECT_EQ(args_.MultipassOffset, 2u);
  ASSERT_EQ(patchCount(), 8u);
  // Entry 4 is the first of the second program, as each program adds four entries. Its split
  // offset marks where that program begins, 1,484 bytes in.
  EXPECT_EQ(patches_[4].SplitOffset, 1484u);
  EXPECT_EQ(patches_[4].PatchOffset, 1484u + 225 * 4);
  EXPECT_EQ(adapter()->blit3dCount, counted + 2);
  EXPECT_EQ(args_.DmaSize, 100u);
  // The rest fits the next buffer.
  args_.pDmaBuffer = dma_.data();
  // Exactly one program's size must be enough. The arguments are set by hand here because
  // MultipassOffset has to keep its 2 for the call to go on with the third rectangle, whose left
  // edge of 50 is checked below.
  args_.DmaSize = 1484;
  args_.pPatchLocationListOut = patches_.data();
  EXPECT_EQ(Draw3D(), STATUS_SUCCESS);
  EXPECT_EQ(written(), kProgram);
  EXPECT_EQ(asFloat(dma_[12]), 50.0f);
  // An empty target or source rectangle: nothing to do.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    Reset(0x4000);
    if (k == 0) args_.SrcRect.right = args_.SrcRect.left;
    if (k == 1) args_.SrcRect.bottom = args_.SrcRect.top;
    if (k == 2) args_.DstRect.right = args_.DstRect.left;
    if (k == 3) args_.DstRect.bottom = args_.DstRect.top;
    EXPECT_EQ(Draw3D(), STATUS_SUCCESS);
    EXPECT_EQ(written(), 0u);
    EXPECT_EQ(patchCount(), 0u);
    // An empty present does not use up its private data record either.
    EXPECT_EQ(args_.pDmaBufferPrivateData, private_);
  }
}

// The choice shows in the program address: 0x200 for a plain copy, 0x300 with a colour key, 0x600
// when the shader converts to sRGB. When the target converts by itself, the plain program stays
// and bit 0x200 of the format word is set instead.
TEST_F(Present3DTest, KeysSrgbAndPalettesChooseTheirPrograms) {
  struct Row {
    const char* name;
    uint32_t flags, sourceFormat, targetFormat;
    uint32_t program;      // dword 136, from B
    uint32_t formatWord;   // dword 327
    uint32_t texture0;     // dword 292
  } rows[] = {
      {"plain", 0, 81, 80, 0x200, 0x00103CA1, 0x95100000},
      {"sRGB, self-converting target", DXGK_PRESENT_LINEARTOSRGB, 81, 80, 0x200, 0x00103EA1, 0x95100000},
      {"sRGB in the shader", DXGK_PRESENT_LINEARTOSRGB, 81, 82, 0x600, 0x00103CA5, 0x95100000},
      {"sRGB not wanted between format 2 surfaces", DXGK_PRESENT_LINEARTOSRGB, 2, 2, 0x200, 0x00003C05, 0x90200000},
      {"colour key", DXGK_PRESENT_SRCCOLORKEY, 81, 80, 0x300, 0x00103CA1, 0x95100000},
      {"palettised", 0, 126, 126, 0x200, 0x00103C7B, 0x93D00000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    source_.format = r.sourceFormat;
    target_.format = r.targetFormat;
    Reset(0x4000);
    args_.Flags = DXGK_PRESENT_BLT | r.flags;
    args_.Color = 0x00FF0000;
    // Reads 200 x 100 into 100 x 50, so filtering would apply, and the rows that must not filter
    // can be told from the rest.
    args_.SrcRect = RECT{0, 0, 200, 100};  // a stretch
    ASSERT_EQ(Draw3D(), STATUS_SUCCESS);
    EXPECT_EQ(dma_[136], b_ + r.program);
    EXPECT_EQ(dma_[327], r.formatWord);
    EXPECT_EQ(dma_[292], r.texture0);
    const bool keyed = r.flags & DXGK_PRESENT_SRCCOLORKEY;
    // Without a key these slots must hold 0, not the buffer's fill pattern or the words of the
    // keyed row before, so the builder has to write them in both cases.
    EXPECT_EQ(dma_[133], keyed ? b_ + 0x300 : 0u);
    EXPECT_EQ(dma_[37], keyed ? b_ + 0x300 : 0u);
    EXPECT_EQ(dma_[47], keyed ? b_ + 0x368 : 0u);
    EXPECT_EQ(dma_[53], keyed ? b_ + 0x398 : 0u);
    EXPECT_EQ(dma_[36], keyed ? 0x41440007u : 0u);
    if (keyed) {
      // The key is expanded to one float per channel: red 0xFF of 0x00FF0000 becomes 255 / 255 =
      // 1.
      EXPECT_EQ(asFloat(dma_[38]), 1.0f) << "the key's red";
      EXPECT_EQ(dma_[39], 0x3F04C0u) << "the literal load's own high half";
      EXPECT_EQ(dma_[41], 0x3F0540u);
    }
    // A palettised copy and a keyed one are never filtered.
    EXPECT_EQ(dma_[270], (keyed || r.sourceFormat == 126) ? 0x49000u : 0x49050u);
  }
}

// Three outcomes are told apart by two words: the program address at dword 136 and bit 0x200 of
// dword 327. No conversion shows in neither, a converting target sets only the bit, and a
// converting shader changes only the address.
TEST_F(Present3DTest, LinearToSrgbIsDoneByTheTargetOrTheShader) {
  const uint32_t plainPairs[] = {2, 6, 10, 16, 26, 34, 40, 41, 53, 54, 123, 125};
  const uint32_t selfConverting[] = {28, 29, 30, 31, 32, 68, 69, 80, 81, 87, 94, 107, 110};
  auto present = [this](uint32_t from, uint32_t to) {
    source_.format = from;
    target_.format = to;
    Reset(0x4000);
    args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_LINEARTOSRGB;
    EXPECT_EQ(Draw3D(), STATUS_SUCCESS);
  };
  for (uint32_t f : plainPairs) {
    SCOPED_TRACE(f);
    present(f, f);
    EXPECT_EQ(dma_[136], b_ + 0x200) << "no conversion between equal formats";
    EXPECT_EQ(dma_[327] & 0x200, 0u);
  }
  for (uint32_t f : selfConverting) {
    SCOPED_TRACE(f);
    // The source format differs from each target in the list, so the equal-format rule cannot be
    // what decides the result. The last loop uses 81 for the same reason.
    present(82, f);
    EXPECT_EQ(dma_[136], b_ + 0x200) << "the target converts";
    EXPECT_EQ(dma_[327] & 0x200, 0x200u);
  }
  for (uint32_t f : {27u, 33u, 82u, 88u, 126u}) {
    SCOPED_TRACE(f);
    present(81, f);
    EXPECT_EQ(dma_[136], b_ + 0x600) << "the shader converts";
    EXPECT_EQ(dma_[327] & 0x200, 0u);
  }
}

// Chip 14 puts fence and sync words into slots that hold other values elsewhere: dword 351 is
// 0x55000008 in the other programs. The key is enabled so that the moved key slots are covered
// too; their addresses lie 8 bytes higher than on the other chip, as with 0x308 against 0x300.
TEST_F(Present3DTest, Chip14WritesTheFenceAndSyncSlotsAfterEachBuild) {
  adapter()->genericChipId = 14;
  // Different starting values keep the counters apart. One program advances the first by two, from
  // 5 to 7, and the second by one, from 9 to 10.
  adapter()->gpu.ring.syncCounters[0] = 5;
  adapter()->gpu.ring.syncCounters[1] = 9;
  args_.Flags |= DXGK_PRESENT_SRCCOLORKEY;
  ASSERT_EQ(Draw3D(), STATUS_SUCCESS);
  // Only the draw above runs as chip 14.
  adapter()->genericChipId = 16;
  struct Slot {
    uint32_t dword, value;
  } slots[] = {{57, b_ + 0x700},  {141, b_ + 0x700}, {138, (b_ + 0x700) & 0xFFFFFF00u}, {137, 0x56003448},
               {5, 0x441C0006},   {6, 0x441D0006},   {66, 0x441E000A},                {67, 0x441F000A},
               {351, 0x441C0007}, {352, 0x441D0007}, {37, b_ + 0x308},                {47, b_ + 0x370},
               {53, b_ + 0x3A0},  {56, 0x41440003}};
  for (const Slot& s : slots) EXPECT_EQ(dma_[s.dword], s.value) << s.dword;
  EXPECT_EQ(adapter()->gpu.ring.syncCounters[0], 7u);
  EXPECT_EQ(adapter()->gpu.ring.syncCounters[1], 10u);
  // The entry keeps its place in the patch list but points at dword 58, not 292. A patch at the
  // old offset would leave the texture word of this chip unset.
  EXPECT_EQ(patches_[1].PatchOffset, 58u * 4) << "the source texture word on chip 14";
}

// Rotated fills of a primary whose source is turned: the rectangle lands
// where the scan-out shows it.
TEST_F(Present3DTest, RotatedFillsLandWhereTheTurnedScreenShowsThem) {
  makePrimary(&target_);
  target_.format = 81;
  struct Row {
    uint32_t rotation;
    uint32_t point, size;
  } rows[] = {
      {1, narrowPoint(10, 20), narrowSize(100, 50)},
      {2, narrowPoint(20, 658), narrowSize(50, 100)},
      {3, narrowPoint(914, 698), narrowSize(100, 50)},
      {4, narrowPoint(954, 10), narrowSize(50, 100)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rotation);
    adapter()->gpu.present.views[0].rotation = r.rotation;
    Reset(0x4000);
    args_.Flags = DXGK_PRESENT_COLORFILL | DXGK_PRESENT_ROTATE;
    args_.Color = 0x00123456;
    // A fill reads no source, so an empty entry must be accepted here, although a copy refuses it.
    list_[1].hDeviceSpecificAllocation = nullptr;
    ASSERT_EQ(Rotated(), STATUS_SUCCESS);
    const std::vector<uint32_t> expected = {0x25006804, 0xFFFFFFFF, 0x25006810, 0x00123456, 0x25016808, 0xFFFFFFFF,
                                            0xFFFFFFFF, 0x11F0A780, 0,          0x00511000, r.point,    r.size};
    EXPECT_EQ(words(0, written()), expected);
    ASSERT_EQ(patchCount(), 1u);
    EXPECT_EQ(patches_[0].DriverId, 2u);
    // Byte 32 is dword 8 of the fill, the target address, which is written as 0 until the patch
    // supplies it.
    EXPECT_EQ(patches_[0].PatchOffset, 32u);
    EXPECT_EQ(list_[2].Flags & 1, 1u) << "the target is written";
    EXPECT_NE(g_gpuPrinted.find("ZtGPresent_mrd() entered.\n"), std::string::npos);
    // The write bit would otherwise survive into the next row, and its check would pass without
    // the call setting it.
    list_[2].Flags = 0;
  }
  // A 5:6:5 target takes the colour in 5:6:5.
  target_.format = 82;
  Reset(0x4000);
  args_.Flags = DXGK_PRESENT_COLORFILL | DXGK_PRESENT_ROTATE;
  args_.Color = 0x00FF80FF;
  ASSERT_EQ(Rotated(), STATUS_SUCCESS);
  // 0x00FF80FF keeps the top 5, 6 and 5 bits of its channels: 0x1F << 11 | 0x20 << 5 | 0x1F =
  // 0xFC1F.
  EXPECT_EQ(dma_[3], 0xFC1Fu);
  list_[1].hDeviceSpecificAllocation = &source_;
}

// A copy from a linear surface into the turned primary: one rotation copy.
TEST_F(Present3DTest, RotatedCopiesTurnThroughTheRotationUnit) {
  makePrimary(&target_);
  target_.format = 81;
  source_ = surface(81, 32, 100, 50, 400);
  // The source shows on no turned screen: the target's rotation counts.
  source_.descriptor[kDescriptorSourceId] = 1;
  adapter()->gpu.present.views[1].rotation = 1;
  struct Row {
    // rowBytes is the width of the turned rectangle in bytes: 50 * 4 = 200 for a quarter turn, 100
    // * 4 = 400 for a half turn. It shares its dword with the source pitch in the upper half.
    uint32_t rotation, bits, point, size, rowBytes;
  } rows[] = {
      {2, 0x40000000, narrowPoint(20, 658), narrowSize(50, 100), 200},
      {3, 0x80000000, narrowPoint(914, 698), narrowSize(100, 50), 400},
      {4, 0xC0000000, narrowPoint(954, 10), narrowSize(50, 100), 200},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rotation);
    adapter()->gpu.present.views[0].rotation = r.rotation;
    Reset(0x4000);
    args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE;
    ASSERT_EQ(Rotated(), STATUS_SUCCESS);
    const std::vector<uint32_t> expected = {0x25000424, r.bits, 0x11CCAE00, 0, 0x00511000, r.point, r.size,
                                            0x80000032, 0,      r.rowBytes | 400u << 16, 0x25000424, 0};
    EXPECT_EQ(words(0, written()), expected);
    ASSERT_EQ(patchCount(), 2u);
    EXPECT_EQ(patches_[0].AllocationIndex, 2u);
    EXPECT_EQ(patches_[0].Value, 2u);
    EXPECT_EQ(patches_[0].DriverId, 2u);
    // The target address is dword 3 and the source address dword 8, so the entries point at bytes
    // 12 and 32.
    EXPECT_EQ(patches_[0].PatchOffset, 12u);
    EXPECT_EQ(patches_[1].AllocationIndex, 1u);
    EXPECT_EQ(patches_[1].DriverId, 3u);
    EXPECT_EQ(patches_[1].PatchOffset, 32u);
    EXPECT_EQ(patches_[1].AllocationOffset, 0u);
  }
}

// 16-bit copies of odd width are widened by one pixel to whole dwords and
// clipped back to the rectangle asked for.
TEST_F(Present3DTest, OddWidth16BitCopiesAreWidenedAndClipped) {
  target_ = surface(82, 16, 1024, 768, 2048);
  makePrimary(&target_);
  source_ = surface(82, 16, 200, 100, 400);
  adapter()->gpu.present.views[0].rotation = 3;
  struct Row {
    const char* name;
    RECT src, dst;
    // The clip corners are packed as y << 16 | x, with inclusive right and bottom limits. They
    // describe the rectangle that was asked for, while the point belongs to the widened copy.
    uint32_t clip0, clip1, point;
  } rows[] = {
      {"widened on the left", {1, 0, 102, 50}, {10, 20, 111, 70}, 698u << 16 | 913, 747u << 16 | 1013,
       narrowPoint(913, 698)},
      {"widened on the right", {0, 0, 101, 50}, {10, 20, 111, 70}, 698u << 16 | 913, 747u << 16 | 1013,
       narrowPoint(912, 698)},
      {"target at the left edge", {1, 0, 102, 50}, {0, 20, 101, 70}, 698u << 16 | 923, 747u << 16 | 1023,
       narrowPoint(922, 698)},
      {"target one pixel in", {1, 0, 102, 50}, {1, 20, 102, 70}, 698u << 16 | 922, 747u << 16 | 1022,
       narrowPoint(922, 698)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Reset(0x4000);
    args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE;
    args_.SrcRect = r.src;
    args_.DstRect = r.dst;
    ASSERT_EQ(Rotated(), STATUS_SUCCESS);
    const std::vector<uint32_t> expected = {0x25000424, 0x80000000, 0x11CCADE0, 0, 0x00520800, r.clip0, r.clip1,
                                            r.point,    narrowSize(102, 50), 0x80000032, 0, 204u | 400u << 16,
                                            0x25000424, 0};
    EXPECT_EQ(words(0, written()), expected);
    // For the first row this means the source starts at column 0, not 2 bytes in.
    EXPECT_EQ(patches_[1].AllocationOffset, 0u);
  }
}

// The record's buffer is set to the start of the commands and bit 0x10 of its flags is cleared,
// while the other set bit, 0x4, survives: 0x14 becomes 0x4. The pointer then moves on by one
// record.
TEST_F(Present3DTest, TheRotatedPresentKeepsOneRecordOfPrivateData) {
  makePrimary(&target_);
  auto* pd = reinterpret_cast<DmaBufferPrivateData*>(private_);
  pd->flags = 0x14;
  args_.Flags = DXGK_PRESENT_COLORFILL | DXGK_PRESENT_ROTATE;
  ASSERT_EQ(Rotated(), STATUS_SUCCESS);
  EXPECT_EQ(pd->buffer, dma_.data());
  EXPECT_EQ(pd->flags, 0x4u);
  EXPECT_EQ(args_.pDmaBufferPrivateData, private_ + sizeof(private_));
  // Without a record, or one too small: nothing is touched.
  Reset(0x4000);
  args_.Flags = DXGK_PRESENT_COLORFILL | DXGK_PRESENT_ROTATE;
  args_.pDmaBufferPrivateData = nullptr;
  ASSERT_EQ(Rotated(), STATUS_SUCCESS);
  EXPECT_EQ(args_.pDmaBufferPrivateData, nullptr);
  Reset(0x4000);
  args_.Flags = DXGK_PRESENT_COLORFILL | DXGK_PRESENT_ROTATE;
  // One byte short counts as no record at all: the present still succeeds, and neither the flags
  // nor the pointer changes.
  args_.DmaBufferPrivateDataSize = sizeof(private_) - 1;
  pd->flags = 0x14;
  ASSERT_EQ(Rotated(), STATUS_SUCCESS);
  EXPECT_EQ(args_.pDmaBufferPrivateData, private_);
  EXPECT_EQ(pd->flags, 0x14u);
  // No DMA buffer: a fill is too small, a flip is fine.
  Reset(0);
  args_.Flags = DXGK_PRESENT_COLORFILL | DXGK_PRESENT_ROTATE;
  EXPECT_EQ(Rotated(), kShortDma);
  EXPECT_NE(g_gpuPrintedErrors.find("ZtGPresent_mrd() DMA buffer too small.\n"), std::string::npos);
  // The flip writes no commands, so the lack of a buffer must not fail it even with the fill flag
  // still set.
  args_.Flags |= DXGK_PRESENT_FLIP;
  EXPECT_EQ(Rotated(), STATUS_SUCCESS);
  // No target in the allocation list.
  Reset(0x4000);
  args_.Flags = DXGK_PRESENT_COLORFILL | DXGK_PRESENT_ROTATE;
  // With two entries, index 2 lies outside the list even though the array behind it still holds a
  // target. The call must go by the size it is given.
  args_.AllocationListSize = 2;
  EXPECT_EQ(Rotated(), static_cast<NTSTATUS>(0xC0000008));
  EXPECT_EQ(written(), 0u);
  // A copy without a source.
  Reset(0x4000);
  args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE;
  list_[1].hDeviceSpecificAllocation = nullptr;
  EXPECT_EQ(Rotated(), static_cast<NTSTATUS>(0xC0000008));
  EXPECT_NE(g_gpuPrintedErrors.find("ZtGPresent_mrd() No valid source allocation and not fill operation!\n"),
            std::string::npos);
  list_[1].hDeviceSpecificAllocation = &source_;
}

// A copy within the turned primary: one plain copy, both points turned.
TEST_F(Present3DTest, ACopyWithinTheTurnedPrimaryTurnsBothPoints) {
  makePrimary(&target_);
  target_.format = 81;
  list_[1].hDeviceSpecificAllocation = &target_;
  adapter()->gpu.present.views[0].rotation = 2;
  struct Row {
    bool keyed;
    std::vector<uint32_t> head;
  } rows[] = {{false, {0x25006804, 0xFFFFFFFF, 0x11CCB100}},
              {true, {0x25006804, 0xFFFFFFFF, 0x25006820, 0xFFFFFFFF, 0x25006824, 0x00FF00FF, 0x11CCB110}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keyed);
    Reset(0x4000);
    args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE | (r.keyed ? DXGK_PRESENT_SRCCOLORKEY : 0u);
    args_.Color = 0x00FF00FF;
    args_.SrcRect = RECT{0, 0, 100, 50};
    args_.DstRect = RECT{200, 100, 300, 150};
    ASSERT_EQ(Rotated(), STATUS_SUCCESS);
    std::vector<uint32_t> expected = r.head;
    // Commands that set the key make the head seven dwords instead of three, so the patched
    // addresses move with it: the target's is at byte 12 without a key and at byte 28 with one.
    const uint32_t at = static_cast<uint32_t>(expected.size());
    // The addresses come target first, but the points come source first.
    for (uint32_t w : {0u, 0x00511000u, 0u, 0x00511000u, narrowPoint(0, 668), narrowPoint(100, 468),
                       narrowSize(50, 100)})
      expected.push_back(w);
    EXPECT_EQ(words(0, written()), expected);
    ASSERT_EQ(patchCount(), 2u);
    EXPECT_EQ(patches_[0].AllocationIndex, 2u);
    EXPECT_EQ(patches_[0].PatchOffset, 4 * at);
    EXPECT_EQ(patches_[1].AllocationIndex, 1u);
    EXPECT_EQ(patches_[1].Value, 1u);
    EXPECT_EQ(patches_[1].DriverId, 1u);
    EXPECT_EQ(patches_[1].PatchOffset, 4 * (at + 2));
  }
  list_[1].hDeviceSpecificAllocation = &source_;
}

// Copying out of a tiled, turned primary 1,920 pixels wide (pitch 7,680):
// strips of 128 rows staged through the scratch buffer and turned back.
TEST_F(Present3DTest, AStagedCopyGoesInStripsOf128Rows) {
  source_ = surface(81, 32, 1920, 1080, 7680);
  source_.swizzled = 1;
  makePrimary(&source_);
  KmdAllocation window = surface(81, 32, 1920, 1080, 7680);
  list_[2].hDeviceSpecificAllocation = &window;
  adapter()->gpu.present.views[0].rotation = 3;
  Reset(0x4000);
  // Set beforehand so that the check below proves the call clears the write bit of the source.
  list_[1].Flags = 1;
  args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE;
  args_.DstRect = RECT{0, 0, 1920, 300};
  args_.SrcRect = RECT{0, 0, 1920, 300};
  ASSERT_EQ(Rotated(), STATUS_SUCCESS);
  const uint32_t scratch = adapter()->region1MOffset;
  ASSERT_EQ(written(), 3u * 25);
  // The first strip: rows 0-127 of the picture are rows 952-1079 of the turned surface.
  const std::vector<uint32_t> strip = {0x11CCB100, scratch, 0x00511E00, 0, 0x01511E00, narrowPoint(0, 952),
                                       narrowPoint(0, 0), narrowSize(1920, 128), 0x55000008, 1, 0x55360004, 1,
                                       0x18040000, 0x25000424, 0x80000000, 0x11CCAE00, 0, 0x00511E00,
                                       narrowPoint(0, 0), narrowSize(1920, 128), 0x80000080, scratch,
                                       7680u << 16 | 7680u, 0x25000424, 0};
  EXPECT_EQ(words(0, 25), std::vector<uint32_t>(strip.begin(), strip.begin() + 25));
  // Per strip: the source read by the staging copy, the target written.
  ASSERT_EQ(patchCount(), 6u);
  const uint32_t entries[2][4] = {{1, 1, 1, 12}, {2, 2, 2, 64}};  // index, slot, driver id, offset
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(patches_[i].AllocationIndex, entries[i][0]);
    EXPECT_EQ(patches_[i].Value, entries[i][1]);
    EXPECT_EQ(patches_[i].DriverId, entries[i][2]);
    EXPECT_EQ(patches_[i].PatchOffset, entries[i][3]);
  }
  // Entry 2 belongs to the second strip and still has split offset 0: the strips form one unit,
  // unlike the separate programs of the 3D path.
  EXPECT_EQ(patches_[2].SplitOffset, 0u);
  EXPECT_EQ(list_[1].Flags & 1, 0u) << "the source is only read";
  EXPECT_EQ(list_[2].Flags & 1, 1u);
  // The last strip holds the 44 rows left.
  EXPECT_EQ(dma_[50 + 7], narrowSize(1920, 44));
  EXPECT_EQ(dma_[50 + 20], 0x80000000u | 44);
  EXPECT_EQ(dma_[25 + 5], narrowPoint(0, 824));
  // 160 bytes of room per strip.
  Reset(3 * 160 - 1);
  args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE;
  args_.DstRect = args_.SrcRect = RECT{0, 0, 1920, 300};
  EXPECT_EQ(Rotated(), kShortDma);
  EXPECT_EQ(written(), 0u);
  EXPECT_EQ(args_.MultipassOffset, 0u);
  // window is a local of this test, while list_ lives on in the fixture, so the pointer must not
  // stay behind.
  list_[2].hDeviceSpecificAllocation = &target_;
}

// The rotation unit copies 16- and 32-bit colour formats only: any other
// format is refused with nothing written.
TEST_F(Present3DTest, ARotatedCopyOfAFormatTheRotationUnitLacksFails) {
  makePrimary(&target_);
  struct Row {
    uint32_t format, bpp;
    NTSTATUS status;
    uint32_t word;
  } rows[] = {{87, 32, kNotSupported, 0}, {28, 32, kNotSupported, 0}, {82, 16, STATUS_SUCCESS, 0x11CCAD80},
              {88, 32, STATUS_SUCCESS, 0x11CCAE80}, {80, 32, STATUS_SUCCESS, 0x11CCAE00}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    source_ = surface(r.format, r.bpp, 100, 50, 400);
    target_.format = r.format;
    Reset(0x4000);
    args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE;
    EXPECT_EQ(Rotated(), r.status);
    if (r.status == STATUS_SUCCESS) {
      EXPECT_EQ(dma_[2], r.word);
    } else {
      // Earlier rows leave their words in dma_, so the pointers are what show that nothing was
      // written.
      EXPECT_EQ(written(), 0u);
      EXPECT_EQ(patchCount(), 0u);
    }
  }
  // Through Present: the failure reaches the graphics kernel.
  source_ = surface(87, 32, 100, 50, 400);
  target_.format = 87;
  Reset(0x4000);
  args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_ROTATE;
  EXPECT_EQ(ZtGPresent_mrd(&context_, &args_), kNotSupported);
}

// Clearing depends on two rectangles: covered, what the old image occupied, and image, where the
// new one goes. The part of the first that lies outside the second is filled black, then covered
// is replaced by the new image and the moved bit is cleared.
TEST_F(Present3DTest, ShadowCopiesClearUncoveredBordersAndDrawIntoTheShadowBuffer) {
  makePrimary(&target_);
  target_.format = 81;
  list_[2].Flags = 1u << 1;  // resident in segment 1
  list_[2].PhysicalAddress.QuadPart = 0x100000;
  IgaShadowRecord& s = adapter()->gpu.present.shadow[0];
  s.active = 1;
  s.modeWord = 1;
  // Bit 0 says the image has moved. The call clears it, so each later case that wants fills has to
  // set it again.
  s.imageFlags = 1;
  s.bufferAddress = 0x2000000;
  s.bufferWidth = 1024;
  s.bufferHeight = 768;
  s.bufferFormat = 80;
  // Left, top, width and height, whereas covered holds left, top, right and bottom. This image is
  // therefore recorded afterwards as 100, 50, 900, 650.
  const uint32_t image[4] = {100, 50, 800, 600};
  const uint32_t covered[4] = {0, 0, 1024, 768};
  std::memcpy(s.image, image, sizeof(image));
  std::memcpy(s.covered, covered, sizeof(covered));
  Reset(0x4000);
  const uint32_t start = written();
  EXPECT_EQ(ZtgmPresentShadowCopies(reinterpret_cast<uint8_t*>(dma_.data()), &args_, &context_), 0u);
  // Four black fills: above, below, left and right of the new image.
  struct Fill {
    // The strips above and below take the full width, and the side strips only the image's 600
    // rows, so no pixel is filled twice. Below starts at 50 + 600 = 650 and is 768 - 650 = 118
    // high; the right one is 1024 - 900 = 124 wide.
    uint32_t point, size;
  } fills[] = {{narrowPoint(0, 0), narrowSize(1024, 50)},
               {narrowPoint(0, 650), narrowSize(1024, 118)},
               {narrowPoint(0, 50), narrowSize(100, 600)},
               {narrowPoint(900, 50), narrowSize(124, 600)}};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Unlike a fill of the primary, the address is written directly and no patch entry is added;
    // the four entries counted below all belong to the drawn program.
    const std::vector<uint32_t> expected = {0x25006804, 0xFFFFFFFF, 0x25006810, 0,          0x25016808,    0xFFFFFFFF,
                                            0xFFFFFFFF, 0x11F0A780, 0x2000000,  0x00501000, fills[i].point, fills[i].size};
    EXPECT_EQ(words(start + 12 * i, 12), expected);
  }
  const uint32_t covers[4] = {100, 50, 900, 650};
  EXPECT_EQ(std::memcmp(s.covered, covers, sizeof(covers)), 0);
  EXPECT_EQ(s.imageFlags & 1, 0u);
  // Then the primary drawn into the image rectangle of the shadow buffer.
  const uint32_t program = start + 48;
  ASSERT_EQ(written(), program + kProgram);
  EXPECT_EQ(dma_[program + 178], 100u | 899u << 16);
  EXPECT_EQ(dma_[program + 180], 50u | 649u << 16);
  EXPECT_EQ(dma_[program + 225], 0x2000000u) << "the shadow buffer's address, at once";
  // The size in units of 64 bytes: 1,024 * 768 * 4 = 3,145,728 bytes, divided by 64.
  EXPECT_EQ(dma_[program + 235], 49152u) << "a linear 1,024 x 768 target of 32 bits";
  ASSERT_EQ(patchCount(), 4u);
  EXPECT_EQ(patches_[0].AllocationIndex, 2u);
  EXPECT_EQ(patches_[0].AllocationOffset, 0xFFFFFFFFu) << "never patched again";
  // The later patch sees the primary in entry 2 again and leaves it.
  EXPECT_EQ(list_[2].hDeviceSpecificAllocation, &target_);
  EXPECT_EQ(list_[2].PhysicalAddress.QuadPart, 0x100000);
  // Runs the real patch over the entry to show that its marker offset is honoured: the word keeps
  // the shadow buffer's address and is not replaced by that of the primary.
  PatchDmaBuffer_st(adapter(), reinterpret_cast<uint8_t*>(dma_.data()), &patches_[0], &list_[2]);
  EXPECT_EQ(dma_[program + 225], 0x2000000u);
  EXPECT_EQ(args_.DstRect.left, 10);
  // The private data record is left for the present itself, and the caller's rectangle is back in
  // place as well.
  EXPECT_EQ(args_.pDmaBufferPrivateData, private_);
  // Moved down only: the strip above; a shadow buffer of another format
  // and width (format 81 fills count one byte a pixel).
  s.modeWord = 1;
  s.imageFlags = 1;
  s.bufferFormat = 81;
  s.bufferWidth = 1000;
  // The old image spans rows 0 to 600 and the new one rows 50 to 650 in the same columns. Only
  // rows 0 to 49 are uncovered, so there is one fill of 800 x 50 at (100, 0).
  const uint32_t before[4] = {100, 0, 900, 600};
  std::memcpy(s.covered, before, sizeof(before));
  Reset(0x4000);
  ZtgmPresentShadowCopies(reinterpret_cast<uint8_t*>(dma_.data()), &args_, &context_);
  ASSERT_EQ(written(), 12 + kProgram);
  EXPECT_EQ(dma_[9], 0x00510400u);
  EXPECT_EQ(dma_[10], narrowPoint(100, 0));
  EXPECT_EQ(dma_[11], narrowSize(800, 50));
  // 1,000 pixels of 4 bytes are 4,000 bytes, rounded up to 4,032 and stored in units of 64 as 63.
  EXPECT_EQ(dma_[12 + 230], 4032u >> 6) << "the shadow target's pitch: 1,000 pixels rounded to 64 bytes";
  EXPECT_EQ(dma_[12 + 327], 0x00103CA3u);
  // 5:6:5 fills count two bytes a pixel.
  s.imageFlags = 1;
  s.bufferFormat = 82;
  // The call before replaced covered with the new image. Without the old rectangle there would be
  // nothing left to clear, and no fill to look at.
  std::memcpy(s.covered, before, sizeof(before));
  Reset(0x4000);
  ZtgmPresentShadowCopies(reinterpret_cast<uint8_t*>(dma_.data()), &args_, &context_);
  EXPECT_EQ(dma_[9], 0x00520800u);
  s.bufferFormat = 80;
  // Unmoved, or moved on a controller not in mode 1: no fills.
  for (uint32_t mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    s.modeWord = mode;
    // Each case removes one of the two conditions: mode 1 without the moved bit, then mode 2 with
    // it.
    s.imageFlags = mode == 1 ? 0 : 1;
    Reset(0x4000);
    ZtgmPresentShadowCopies(reinterpret_cast<uint8_t*>(dma_.data()), &args_, &context_);
    EXPECT_EQ(written(), kProgram);
    // The program's own first dword is at the very start, so no fill came before it.
    EXPECT_EQ(dma_[0], 0x54005803u);
  }
}

}  // namespace
