// Render-target views word for word (a plain sRGB view, a paired tiled view
// with its second plane and border buffer, the class-14 gaps), the colour
// targets built from them, and the view-format tables.
#include <gtest/gtest.h>

#include <vector>

#include "cil/cil_packet_builders.h"
#include "cil/cil_views.h"
#include "cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// The surface is one small graph of plain records: view points to main, main to its subresource,
// slices and allocation, and a paired surface also reaches aux and table through group. The
// pointers name sibling members, so a test can change a field in place and call build again
// without rewiring.
class CilViews : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    mainAlloc.addressWord = 0x10000040;
    // Slice 0's numbers reappear in the plain view: the address is 0x10000040 + 0x100 =
    // 0x10000140, and 3, 5, 2 and 1 sit at bits 15, 22, 9 and 12 of 0x21419400. Slice 1 has
    // another offset, so picking the wrong record would change the address.
    mainSlices[0] = {0, 3, 5, 2, 1, 0x100, nullptr};
    mainSlices[1] = {1, 0, 0, 0, 0, 0x8000, nullptr};
    mainSub.width = 640;
    mainSub.sliceCount = 2;
    // The plain view carries this pitch as 256 / 64 = 4, while the paired tiled view carries the
    // width instead, 640 = 0x280.
    mainSub.rowPitch = 256;
    mainSub.sizeInUnits = 0x40;
    mainSub.slices = mainSlices;
    main.subresources = &mainSub;
    main.allocations = &mainAlloc;
    main.mipLevels = 1;
    auxAlloc.addressWord = 0x20008000;
    auxSlice = {0, 1, 2, 3, 4, 0x4000, nullptr};
    auxSub.sliceCount = 1;
    auxSub.pitchInTiles = 5;
    auxSub.sizeInUnits = 0x2345;
    auxSub.slices = &auxSlice;
    aux.subresources = &auxSub;
    aux.allocations = &auxAlloc;
    // The border buffer's two words derive from this entry: the address is (0x30000000 + 0x200) >>
    // 5 = 0x1800010 and the size 0x1000 >> 3 = 0x200.
    tableEntry = {0x200, 0x1000};
    table.addressWord = 0x30000000;
    table.entries = &tableEntry;
    group.samples = &aux;
    group.msaaTable = &table;
    group.samplePattern = 1;
  }
  // A paired tiled surface of format 24 with four samples.
  void makePaired() {
    // Overwrites parts of the plain surface from SetUp, so it has to run before build. With slice
    // 0 cleared, the expected address is the bare allocation address, 0x10000000.
    main.layout = 0x2 | 0x8;
    main.sampleCount = 4;
    main.colourGroup = &group;
    mainAlloc.addressWord = 0x10000000;
    mainSlices[0] = {0, 0, 0, 0, 0, 0, nullptr};
    mainSub.sizeInUnits = 0x80;
    mainSub.flags = 0x4;
  }
  // Rebuilds view from nothing on each call, so changes a test made to it are lost, while changes
  // to main and aux take effect. The member view keeps the result, which lets a test hand it on to
  // the colour targets afterwards.
  Words build(uint32_t mode, uint32_t format, uint32_t sliceCount, uint32_t subMode = 0) {
    view = {};
    view.kind = kCilViewRenderTarget;
    view.resource = &main;
    view.dimension = 2;
    view.mipCount = 1;
    view.sliceCount = sliceCount;
    view.format = format;
    // With this pattern in place, the zeros in the expected lists prove that the builder wrote
    // them; a skipped word would read 0xCDCDCDCD.
    std::memset(view.words, 0xCD, sizeof(view.words));
    const CilViewRequest request = {mode, subMode, &view};
    EXPECT_EQ(cilBuildRenderTargetView(device.get(), &request), 0);
    return Words(view.words, view.words + kCilRenderTargetViewDwords);
  }

  CilResource main = {};
  CilSubresource mainSub = {};
  CilSliceRecord mainSlices[2] = {};
  CilAllocRecord mainAlloc = {};
  CilResource aux = {};
  CilSubresource auxSub = {};
  CilSliceRecord auxSlice = {};
  CilAllocRecord auxAlloc = {};
  CilAllocRecord table = {};
  CilTableEntry tableEntry = {};
  CilColourGroup group = {};
  CilViewDesc view = {};
};

// Format 150 writes format field 80 with the sRGB bit; a surface that is not
// paired uses sample index 0: every pattern register gets 0x88888888 and
// the pair (0, 0).
const Words kPlainSrgb = {
    0x204, 0, 0, 0, 63, 17, 46,
    0x2400587C, 0x10000140, 0x2400589C, 4, 0x250059A5, 0x1002A1, 0x018003FF, 0x240059C4, 0x21419400,
    0x240059E4, 0x40, 0, 0, 0, 0, 0, 0,
    0x25000E85, 0x1800, 0x1C00, 0x25001401, 6, 0x70007, 0x25002001, 0x18000, 0x1C000, 0x25002401, 0x600000,
    0x700000, 0x54001408, 0x54001803, 0x25001815, 0, 0x70, 0x54001804, 0x25001C01, 0, 0x1E0, 0x25005805, 6,
    0x40000007, 0x54001808, 0x54001C03, 0x25001C41, 0, 0x380, 0x54001C04,
    0x2400143C, 0x88888888, 0x24002088, 0x88888888, 0x24002444, 0x88888888, 0x24001834, 0x88888888, 0x24001C4C,
    0x88888888, 0x24001C50, 0, 0x24001C54, 0, 0x24005A18, 0x88888888, 0, 0, 0, 0,
};

TEST_F(CilViews, PlainSrgbTargetOnClass16) {
  useClass(16);
  EXPECT_EQ(build(kCilViewModeBackEnd, 150, 1), kPlainSrgb);
}

// On class 14 the 0x2400 and 0x2444 packets stay zero; a request mode other
// than the back end's widens the format mask.
TEST_F(CilViews, Class14LeavesItsGapsAndOtherModesWidenTheFormatMask) {
  useClass(14);
  Words want = kPlainSrgb;
  // Words 33 to 35 are the 0x25002401 header with its value and mask, and words 58 and 59 are the
  // 0x24002444 header with its pattern. They are zeroed in place, so the words behind them keep
  // their positions.
  for (uint32_t i : {33u, 34u, 35u, 58u, 59u}) want[i] = 0;
  // The wider mask adds bits 20 and 21: 0x018003FF | 0x00300000 = 0x01B003FF.
  want[13] = 0x01B003FF;
  EXPECT_EQ(build(kCilViewModeBlit, 150, 1), want);
}

TEST_F(CilViews, PairedTiledTargetWithItsSecondPlaneAndBorderBuffer) {
  useClass(16);
  makePaired();
  // Four samples: index 3 of both pattern sets.
  const Words want = {
      0x207, 0, 0, 0, 63, 17, 46,
      0x2400587C, 0x10000000, 0x2400589C, 0x280, 0x250059A5, 0x100031, 0x01B003FF, 0x240059C4, 0x1,
      0x240059E4, 0x80, 0x240058BC, 0x2000C000, 0x240058DC, 0xA8C101, 0x240058FC, 0x345,
      0x25000E85, 0xC00, 0x1C00, 0x25001401, 0x30003, 0x70007, 0x25002001, 0xC000, 0x1C000, 0x25002401, 0x300000,
      0x700000, 0x54001408, 0x54001803, 0x25001815, 0x30, 0x70, 0x54001804, 0x25001C01, 0x160, 0x1E0, 0x25005805,
      0xB, 0x4000000F, 0x54001808, 0x54001C03, 0x25001C41, 0x180, 0x380, 0x54001C04,
      0x2400143C, 0xD7935F1B, 0x24002088, 0xD7935F1B, 0x24002444, 0xD7935F1B, 0x24001834, 0xD7935F1B,
      0x24001C4C, 0xD7935F1B, 0x24001C50, 0x006DB288, 0x24001C54, 0x00003924, 0x24005A18, 0xD7935F1B,
      0x2400591C, 0x1800010, 0x24005920, 0x200,
  };
  EXPECT_EQ(build(kCilViewModeCreate, 24, 2), want);
}

// Two samples select index 1, where the pattern sets differ: set A on class
// 14 and for resource creation with sub-mode 11, set B otherwise.
TEST_F(CilViews, PatternSetsDifferAtIndexOne) {
  makePaired();
  // The count is looked up, not used directly: entry 0 of kCilSampleModeIndex is 1, while entry 4,
  // as makePaired sets it, is 3.
  main.sampleCount = 0;  // index 1
  struct Case {
    uint32_t chipClass, mode, subMode, p, q0, q1;
  };
  // Rows two and three differ in the sub-mode alone, which shows that resource creation by itself
  // does not select set A.
  const Case cases[] = {
      {16, kCilViewModeBackEnd, 0, 0xe6ae622a, 0x0001b288, 0x00003104},
      {16, kCilViewModeCreate, 11, 0xeaa26e26, 0x0028b288, 0x0008b28c},
      {16, kCilViewModeCreate, 10, 0xe6ae622a, 0x0001b288, 0x00003104},
      {14, kCilViewModeBackEnd, 0, 0xeaa26e26, 0x0028b288, 0x0008b28c},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chipClass * 100 + c.subMode);
    useClass(c.chipClass);
    const Words w = build(c.mode, 24, 1, c.subMode);
    EXPECT_EQ(w[55], c.p);
    EXPECT_EQ(w[65], c.q0);
    EXPECT_EQ(w[67], c.q1);
    // The index appears in the upper half: 1 << 16 | 3 here, against 0x30003 for index 3 in the
    // four-sample view.
    EXPECT_EQ(w[28], 0x10003u) << "sample index 1 in 0x1400";
  }
}

// The colour targets take the view's values for slice 0 and their own slice
// records for other slices; the border buffer is bound once a paired
// target's subresource asks for it.
TEST_F(CilViews, ColourTargetsFromViews) {
  useClass(16);
  makePaired();
  build(kCilViewModeBackEnd, 24, 2);
  // Set after the view was built, so the request for the border buffer reaches the emitter through
  // the resource and not through the view's stored words.
  mainSub.flags |= 0x8;
  CilTargetSet set = {};
  set.views[0] = &view;
  set.writeMasks[0] = 0xF;
  set.scaleBorderBySlices = 1;
  uint32_t buffer[128] = {};
  uint32_t* p = buffer;
  EXPECT_TRUE(cilEmitColorTargets(device.get(), &set, &p));
  // The write mask 0xF lands in bits 10 to 13: 0x100031 | 0xF << 10 = 0x103C31. The view's own
  // mask 0x01B003FF leaves those bits out.
  Words want = {0x2400587C, 0x10000000, 0x2400589C, 0x280, 0x240059A4, 0x103C31, 0x240059C4, 0x1,
                0x240059E4, 0x80,       0x240058BC, 0x2000C000, 0x240058DC, 0xA8C101, 0x240058FC, 0x345};
  // The seven targets without a view still get a packet, with address 0, so nothing bound earlier
  // stays in those registers.
  for (uint32_t i = 1; i < 8; ++i) want.insert(want.end(), {0x2400587Cu + 4 * i, 0});
  // Scaling by the view's two slices doubles the size: 2 * 0x1000 >> 3 = 0x400.
  want.insert(want.end(), {0x2400591C, 0x1800010, 0x24005920, 0x400});
  EXPECT_EQ(Words(buffer, p), want);

  // Slice 1 of a two-dimensional view: the next subresource's slice record.
  CilSubresource subs[2] = {mainSub, mainSub};
  // Distinct values in the fields make a swap visible: 1, 2, 4 and 6 are expected at bits 9, 12,
  // 15 and 22, and the offset gives 0x10000000 + 0x1000 = 0x10001000.
  CilSliceRecord second = {0, 4, 6, 1, 2, 0x1000, nullptr};
  subs[1].slices = &second;
  subs[1].sliceCount = 1;
  main.subresources = subs;
  CilSubresource auxSubs[2] = {auxSub, auxSub};
  aux.subresources = auxSubs;
  set.slice = 1;
  set.scaleBorderBySlices = 0;
  p = buffer;
  EXPECT_TRUE(cilEmitColorTargets(device.get(), &set, &p));
  ASSERT_GE(p - buffer, 16);
  EXPECT_EQ(buffer[1], 0x10001000u) << "computed from the slice's offset";
  EXPECT_EQ(buffer[7], 0x1u | 1u << 9 | 2u << 12 | 4u << 15 | 6u << 22);
  EXPECT_EQ(buffer[11], 0x2000C000u);
  EXPECT_EQ(buffer[13], (0xA8C101u & 0xFFF00000u) | 0x8C101u);
  EXPECT_EQ(buffer[p - buffer - 1], 0x200u) << "the border size without slice scaling";
}

TEST(CilViewFormats, TablesOfTheViews) {
  const uint8_t rows[][16] = {
      {8, 4, 128, 128, 128, 4, 96, 96, 96, 8, 64, 64, 64, 64, 64, 8},
      {64, 64, 64, 32, 64, 64, 64, 32, 32, 32, 32, 32, 32, 32, 32, 32},
      {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32},
      {8, 16, 16, 16, 16, 32, 16, 16, 16, 16, 16, 16, 24, 8, 8, 8},
      {8, 8, 1, 32, 16, 16, 4, 4, 8, 8, 8, 8, 4, 4, 8, 8},
      {32, 32, 16, 16, 16, 16, 16, 32, 32, 8, 16, 16, 8, 128, 32, 8},
      {16, 16, 16, 16, 32, 32, 64, 32, 32, 32, 32, 32, 64, 32, 32, 32},
      {64, 32, 8, 16, 16, 16, 8, 32, 32, 16, 24, 32, 24, 32, 8, 16},
      {128, 96, 64, 64, 8, 64, 32, 32, 16, 16, 8, 4, 8, 8, 4, 8},
      {32, 32, 32, 32, 24, 32, 32, 32, 32, 32},
  };
  for (uint32_t f = 0; f < 154; ++f) EXPECT_EQ(kCilViewBitsPerPixel[f], rows[f / 16][f % 16]) << f;
  const std::vector<uint32_t> class1 = {11, 24, 28, 29, 35, 45, 46, 49, 55, 56, 60, 61, 65, 66, 68, 69, 80, 81, 82,
                                        83, 84, 85, 86, 88, 89, 91, 92, 117, 120, 121, 122, 124, 126, 127, 144, 149,
                                        150, 151};
  const std::vector<uint32_t> class2 = {13, 31, 37, 51, 58, 63, 106, 107};
  // Runs past the 154 entries of the bit table: formats 154 to 159 must answer class 0 too.
  for (uint32_t f = 0; f < 160; ++f) {
    uint32_t want = 0;
    for (uint32_t c : class1) want = c == f ? 1 : want;
    for (uint32_t c : class2) want = c == f ? 2 : want;
    EXPECT_EQ(cilFormatClass(f), want) << f;
  }
  // Entries 0 and 1 share index 1, and entry 2 goes to index 0, so the table is not simply
  // ascending.
  const uint8_t modes[9] = {1, 1, 0, 2, 3, 4, 5, 6, 7};
  for (uint32_t m = 0; m < 9; ++m) EXPECT_EQ(kCilSampleModeIndex[m], modes[m]);
  EXPECT_EQ(kCilSamplePatternA[7], 0xfe807c24u);
  EXPECT_EQ(kCilSamplePairA[5][0], 0x0009b488u);
  EXPECT_EQ(kCilSamplePairA[5][1], 0x000a40a4u);
}

}  // namespace
}  // namespace zticd
