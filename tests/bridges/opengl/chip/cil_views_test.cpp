// Render-target views word for word (a plain sRGB view, a paired tiled view
// with its second plane and border buffer, the class-14 gaps), the colour
// targets built from them, and the view-format tables.
#include <gtest/gtest.h>

#include <vector>

#include "chip/cil_packet_builders.h"
#include "chip/cil_views.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// The fixture joins plain records by pointer: a surface with two slice records, a second plane in
// aux, and a border table reached through group. Until makePaired attaches group to main, a test
// sees a plain surface. A test edits the records first and then calls build, since the builder
// reads them at that moment. The pointers aim at members and hold for the whole test, while
// records swapped in from a test body last only as long as that body.
class CilViews : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    // The slice's offset is added to this word: 0x10000040 plus the 0x100 below gives the
    // 0x10000140 expected in the plain view.
    mainAlloc.addressWord = 0x10000040;
    // The second to fifth fields differ so that each can be recognised once packed: 3 at bit 15, 5
    // at bit 22, 2 at bit 9 and 1 at bit 12 add up to 0x1419400, the lower part of the expected
    // 0x21419400.
    mainSlices[0] = {0, 3, 5, 2, 1, 0x100, nullptr, 0, {}, 0};
    mainSlices[1] = {1, 0, 0, 0, 0, 0x8000, nullptr, 0, {}, 0};
    mainSub.width = 640;
    mainSub.sliceCount = 2;
    mainSub.rowPitch = 256;
    mainSub.sizeInUnits = 0x40;
    mainSub.slices = mainSlices;
    main.subresources = &mainSub;
    main.allocations = &mainAlloc;
    main.mipLevels = 1;
    auxAlloc.addressWord = 0x20008000;
    auxSlice = {0, 1, 2, 3, 4, 0x4000, nullptr, 0, {}, 0};
    auxSub.sliceCount = 1;
    // The 5 lands at bit 21 of the expected 0xA8C101, as 0xA00000. Of the size 0x2345 only 0x345
    // is expected back, so the number also checks that higher bits are cut off.
    auxSub.pitchInTiles = 5;
    auxSub.sizeInUnits = 0x2345;
    auxSub.slices = &auxSlice;
    aux.subresources = &auxSub;
    aux.allocations = &auxAlloc;
    // The first number is the border size, expected back as 0x200. The second is an offset that
    // joins the table's address: 0x30000000 shifted right by 5 plus 0x1000 shifted right by 8 is
    // 0x1800010.
    tableEntry = {0x200, 0x1000};
    table.addressWord = 0x30000000;
    table.entries = &tableEntry;
    group.samples = &aux;
    group.msaaTable = &table;
    group.samplePattern = 1;
  }
  // A paired tiled surface of format 24 with four samples.
  void makePaired() {
    main.layout = 0x2 | 0x8;
    main.sampleCount = 4;
    main.colourGroup = &group;
    mainAlloc.addressWord = 0x10000000;
    // With the slice cleared and a round address, the surface adds nothing of its own: the address
    // word is plain 0x10000000 and the value at 0x59C4 is 1.
    mainSlices[0] = {0, 0, 0, 0, 0, 0, nullptr, 0, {}, 0};
    mainSub.sizeInUnits = 0x80;
    mainSub.flags = 0x4;
  }
  // The finished description stays in the view member after the words are copied out, and
  // ColourTargetsFromViews hands it on to the emitter. Each call starts from an empty description,
  // so nothing carries over from an earlier build.
  Words build(uint32_t mode, uint32_t format, uint32_t sliceCount, uint32_t subMode = 0) {
    view = {};
    view.kind = kCilViewRenderTarget;
    view.resource = &main;
    view.dimension = 2;
    view.mipCount = 1;
    view.sliceCount = sliceCount;
    view.format = format;
    // The fill pattern makes an unwritten word show up as 0xCDCDCDCD, so a zero in the expected
    // words means that the builder really wrote zero there.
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

// Word 12, 0x1002A1, is made of bit 20, the sRGB bit 0x200, the format field 80 shifted left by
// one (0xA0) and bit 0. The row pitch of 256 appears as 4, which is 256 divided by 64.
TEST_F(CilViews, PlainSrgbTargetOnClass16) {
  useClass(16);
  EXPECT_EQ(build(kCilViewModeBackEnd, 150, 1), kPlainSrgb);
}

// On class 14 the 0x2400 and 0x2444 packets stay zero; a request mode other
// than the back end's widens the format mask.
TEST_F(CilViews, Class14LeavesItsGapsAndOtherModesWidenTheFormatMask) {
  useClass(14);
  Words want = kPlainSrgb;
  // Words 33 to 35 are the 0x2400 header with its two operands, and 58 and 59 are the 0x2444
  // header with its value. The gaps keep their length, so the packets after them stay at the same
  // index on both classes.
  for (uint32_t i : {33u, 34u, 35u, 58u, 59u}) want[i] = 0;
  // This is the plain view's mask 0x018003FF with bits 20 and 21 added.
  want[13] = 0x01B003FF;
  EXPECT_EQ(build(kCilViewModeBlit, 150, 1), want);
}

// Where the plain surface has its pitch, this one has its width, 0x280 for 640. The border size
// stays 0x200 although the view spans two slices, because scaling by slices is a choice of the
// target set and not of the view.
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
  main.sampleCount = 0;  // index 1
  struct Case {
    uint32_t chipClass, mode, subMode, p, q0, q1;
  };
  // The second and fourth rows expect entry 1 of set A, the numbers that TablesOfTheViews lists.
  // The second and third rows differ in sub-mode alone, which ties the switch to 11 and not to
  // create mode in general.
  const Case cases[] = {
      {16, kCilViewModeBackEnd, 0, 0xe6ae622a, 0x0001b288, 0x00003104},
      {16, kCilViewModeCreate, 11, 0xeaa26e26, 0x0028b288, 0x0008b28c},
      {16, kCilViewModeCreate, 10, 0xe6ae622a, 0x0001b288, 0x00003104},
      {14, kCilViewModeBackEnd, 0, 0xeaa26e26, 0x0028b288, 0x0008b28c},
  };
  for (const Case& c : cases) {
    // The number identifies the row in a failure message: 1611 is class 16 with sub-mode 11, and
    // 1400 is the class 14 row.
    SCOPED_TRACE(c.chipClass * 100 + c.subMode);
    useClass(c.chipClass);
    const Words w = build(c.mode, 24, 1, c.subMode);
    EXPECT_EQ(w[55], c.p);
    EXPECT_EQ(w[65], c.q0);
    EXPECT_EQ(w[67], c.q1);
    // The sample index sits at bit 16: 0x10003 here, against 0x30003 for index 3 in the
    // four-sample test.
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
  // The flag is set after the view was built, so only the emitter can act on it.
  mainSub.flags |= 0x8;
  CilTargetSet set = {};
  set.views[0] = &view;
  set.writeMasks[0] = 0xF;
  set.scaleBorderBySlices = 1;
  uint32_t buffer[128] = {};
  uint32_t* p = buffer;
  EXPECT_TRUE(cilEmitColorTargets(device.get(), &set, &p));
  // The view keeps the format as value and mask, while the target is one finished word: 0x100031
  // with the write mask 0xF shifted left by 10 gives 0x103C31.
  Words want = {0x2400587C, 0x10000000, 0x2400589C, 0x280, 0x240059A4, 0x103C31, 0x240059C4, 0x1,
                0x240059E4, 0x80,       0x240058BC, 0x2000C000, 0x240058DC, 0xA8C101, 0x240058FC, 0x345};
  // Slots 1 to 7 have no view and still get an address of zero, from 0x24005880 for slot 1 to
  // 0x24005898 for slot 7, so no target of an earlier draw stays bound.
  for (uint32_t i = 1; i < 8; ++i) want.insert(want.end(), {0x2400587Cu + 4 * i, 0});
  // The border size is the table's 0x200 times the view's two slices.
  want.insert(want.end(), {0x2400591C, 0x1800010, 0x24005920, 0x400});
  EXPECT_EQ(Words(buffer, p), want);

  // Slice 1 of a two-dimensional view: the next subresource's slice record.
  CilSubresource subs[2] = {mainSub, mainSub};
  // The new slice has other numbers than slice 0, so values copied from the view's words by
  // mistake would not match. Its offset 0x1000 turns the address into 0x10001000.
  CilSliceRecord second = {0, 4, 6, 1, 2, 0x1000, nullptr, 0, {}, 0};
  subs[1].slices = &second;
  subs[1].sliceCount = 1;
  main.subresources = subs;
  CilSubresource auxSubs[2] = {auxSub, auxSub};
  // Slice 1 selects subresource 1 in the second plane as well, so aux also needs an array of two.
  // Both entries are equal, which is why the second plane's words do not change.
  aux.subresources = auxSubs;
  set.slice = 1;
  set.scaleBorderBySlices = 0;
  p = buffer;
  EXPECT_TRUE(cilEmitColorTargets(device.get(), &set, &p));
  // The buffer still holds the words of the first call. This makes sure that the second call
  // rewrote at least the 16 words looked at by index below.
  ASSERT_GE(p - buffer, 16);
  EXPECT_EQ(buffer[1], 0x10001000u) << "computed from the slice's offset";
  EXPECT_EQ(buffer[7], 0x1u | 1u << 9 | 2u << 12 | 4u << 15 | 6u << 22);
  EXPECT_EQ(buffer[11], 0x2000C000u);
  EXPECT_EQ(buffer[13], (0xA8C101u & 0xFFF00000u) | 0x8C101u);
  EXPECT_EQ(buffer[p - buffer - 1], 0x200u) << "the border size without slice scaling";
}

// This emitter works from a resource record without a view, so the format comes from main itself.
// Its 0x2407 header is followed by eight values, the format word and seven zeros, because the
// count in the header is one less than the number of values.
TEST_F(CilViews, ColourTarget0OfASubresource) {
  useClass(16);
  main.format = 24;
  const CilColorTargetRecord target = {&main, 0, 0, nullptr, 0};
  uint32_t buffer[64] = {};
  uint32_t* p = buffer;
  cilEmitColorTarget0(device.get(), &target, &p);
  EXPECT_EQ(Words(buffer, p), (Words{0x2400587C, 0x10000140, 0x2400589C, 4, 0x240059E4, 0x40, 0x240059C4, 0x21419400,
                                     0x240759A4, 0x183C31, 0, 0, 0, 0, 0, 0, 0}));
  // With the second plane and the border buffer of a paired surface.
  makePaired();
  // Layout bit 0x400 adds bit 9 to the format word, turning 0x183C31 into 0x183E31. The second
  // plane comes from the record's own pointer to aux.
  main.layout |= 0x400;
  const CilColorTargetRecord paired = {&main, 0, 0, &aux, 0};
  p = buffer;
  cilEmitColorTarget0(device.get(), &paired, &p);
  EXPECT_EQ(Words(buffer, p),
            (Words{0x2400587C, 0x10000000, 0x2400589C, 0x280, 0x240059E4, 0x80, 0x240059C4, 0, 0x240759A4, 0x183E31,
                   0, 0, 0, 0, 0, 0, 0, 0x240058BC, 0x2000C000, 0x240058DC, 0xA8C101, 0x240058FC, 0x345, 0x2400591C,
                   0x1800010, 0x24005920, 0x200}));
}

// A depth and stencil surface with its first-level companion.
class CilDepthViews : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    useClass(16);
    // Addresses are written shifted right by 14. This one plus the slice offset 0x8000 gives
    // 0x10002, and the companion's 0x50000000 gives 0x14000.
    depthAlloc.addressWord = 0x40000000;
    depthSlice = {0, 1, 2, 3, 4, 0x8000, nullptr, 0, {}, 0};
    // Pitch and size share a word in the stencil part: 0x345 shifted left by 7 plus 0x12 shifted
    // left by 1 is 0x1A2A4. In the depth part the same pitch stands alone as 0x24.
    depthSub.pitchInTiles = 0x12;
    depthSub.sizeInUnits = 0x345;
    depthSub.flags = 0x100;
    depthSub.sliceCount = 1;
    depthSub.slices = &depthSlice;
    depth.usage = kCilUsageDepth | kCilUsageStencil;
    depth.layout = 4u << 19;  // depth encoding 4
    depth.mipLevels = 1;
    depth.subresources = &depthSub;
    depth.allocations = &depthAlloc;
    depth.depthGroup = &group;
    companionAlloc.addressWord = 0x50000000;
    companionSlice = {};
    companionSub.width = 100;
    companionSub.sizeInUnits = 0x21;
    companionSub.sliceCount = 1;
    companionSub.slices = &companionSlice;
    companion.subresources = &companionSub;
    companion.allocations = &companionAlloc;
    group.summary = &companion;
    group.samplePattern = 7;
  }
  Words build(uint32_t mode) {
    view = {};
    view.kind = kCilViewDepthStencil;
    view.resource = &depth;
    view.dimension = 2;
    view.mipCount = 1;
    view.sliceCount = 1;
    std::memset(view.words, 0xCD, sizeof(view.words));
    const CilViewRequest request = {mode, 0, &view};
    EXPECT_EQ(cilBuildDepthStencilView(device.get(), &request), 0);
    return Words(view.words, view.words + kCilDepthStencilViewDwords);
  }
  // Returns exactly the words between the start and the advanced cursor, so a packet too many
  // fails the comparison just as one too few does.
  template <typename Fn>
  Words emit(Fn fn) {
    uint32_t buffer[128] = {};
    uint32_t* cursor = buffer;
    fn(&cursor);
    return Words(buffer, cursor);
  }

  CilResource depth = {}, companion = {};
  CilSubresource depthSub = {}, companionSub = {};
  CilSliceRecord depthSlice = {}, companionSlice = {};
  CilAllocRecord depthAlloc = {}, companionAlloc = {};
  CilDepthGroup group = {};
  CilViewDesc view = {};
};

const Words kDepthStencilView = {
    0, 0, 33, 73, 0x25001801, 0, 0, 0x54001408, 0x54001803, 0x2401181C, 0x14000, 0x211B,
    0x54001804, 0x54001808, 0x54001C03,
    0x24001C18, 2, 0x25001C29, 0x24, 0xFE, 0x24021C2C, 0x10002, 0x345, 0x4063, 0x25001C41, 1, 0x39F,
    0x24001C1C, 0x10002, 0x25001C21, 0x1A2A4, 0x1FFFFFE, 0x24001C24, 0x4063,
    0x54001C04, 0x24005870, 2,
    0x25000E85, 0x1800, 0x1C00, 0x25001401, 6, 0x70007, 0x25002001, 0x18000, 0x1C000, 0x25002401, 0x600000,
    0x700000, 0x54001408, 0x54001803, 0x25001815, 0, 0x70, 0x54001804, 0x25001C01, 0, 0x1E0, 0x25005805, 6,
    0x40000007,
    0x2400143C, 0x88888888, 0x24002088, 0x88888888, 0x24002444, 0x88888888, 0x24001834, 0x88888888, 0x24001C4C,
    0x88888888, 0x24001C50, 0, 0x24001C54, 0, 0x24005A18, 0x88888888,
};

TEST_F(CilDepthViews, DepthAndStencilViewWordForWord) {
  EXPECT_EQ(build(kCilViewModeBackEnd), kDepthStencilView);
  // Three slices: the slice count less one in the companion and depth words.
  view.sliceCount = 3;
  // The request is repeated by hand because build would reset the view to one slice.
  const CilViewRequest request = {kCilViewModeBackEnd, 0, &view};
  ASSERT_EQ(cilBuildDepthStencilView(device.get(), &request), 0);
  EXPECT_EQ(view.words[11], 0x211Bu | 2u << 23);
  EXPECT_EQ(view.words[22], 0x345u | 2u << 18);
}

// Without a stencil surface the back end's view has no stencil headers;
// other modes keep them with zero values.
TEST_F(CilDepthViews, StencilHeadersOnlyWithAStencilSurfaceOrOutsideTheBackEnd) {
  depth.usage = kCilUsageDepth;
  Words want = kDepthStencilView;
  // Words 27 to 33 hold the stencil packets. For create mode the headers and the mask come back
  // below, while the values at 28, 30 and 33 stay zero.
  for (uint32_t i = 27; i <= 33; ++i) want[i] = 0;
  EXPECT_EQ(build(kCilViewModeBackEnd), want);
  want[27] = 0x24001C1C;
  want[29] = 0x25001C21;
  want[31] = 0x1FFFFFE;
  want[32] = 0x24001C24;
  EXPECT_EQ(build(kCilViewModeCreate), want);
}

// Slice 0 takes the view's values; a stencil-only surface without a
// companion still writes its stencil part.
TEST_F(CilDepthViews, DepthTargetsFromTheViewAndFromTheResource) {
  // Emitting sets bit 0 in the pitch words, so the view's 0x24 and 0x1A2A4 become 0x25 and
  // 0x1A2A5. The path from the resource leaves out the 0x5400 control words and writes 0x81
  // instead of 1 at 0x1C40.
  build(kCilViewModeBackEnd);
  EXPECT_EQ(emit([&](uint32_t** p) { cilEmitDepthTargetFromView(device.get(), &view, 0, p); }),
            (Words{0x54001408, 0x54001803, 0x54001808, 0x54001C03, 0x2401181C, 0x14000, 0x211B, 0x24001C18, 2,
                   0x24031C28, 0x25, 0x10002, 0x345, 0x4063, 0x24001C40, 1, 0x24021C1C, 0x10002, 0x1A2A5, 0x4063,
                   0x54001C04, 0x54001804}));
  EXPECT_EQ(emit([&](uint32_t** p) { cilEmitDepthTargetFromResource(&depth, device.get(), 0, p); }),
            (Words{0x2401181C, 0x14000, 0x211B, 0x24001C18, 2, 0x24031C28, 0x25, 0x10002, 0x345, 0x4063, 0x24001C40,
                   0x81, 0x24021C1C, 0x10002, 0x1A2A5, 0x4063}));

  depth.usage = kCilUsageStencil;
  depth.depthGroup = nullptr;
  // The view has to be built again after the usage changed, because slice 0 is emitted from the
  // words stored in it. The depth registers are then written as zero and the stencil words keep
  // their values.
  build(kCilViewModeBackEnd);
  EXPECT_EQ(emit([&](uint32_t** p) { cilEmitDepthTargetFromView(device.get(), &view, 0, p); }),
            (Words{0x54001408, 0x54001803, 0x54001808, 0x54001C03, 0x24001820, 0, 0x24001C28, 0, 0x24021C1C, 0x10002,
                   0x1A2A5, 0x4063, 0x54001C04, 0x54001804}));
  EXPECT_EQ(emit([&](uint32_t** p) { cilEmitDepthTargetFromResource(&depth, device.get(), 0, p); }),
            (Words{0x24001820, 0, 0x24001C28, 0, 0x24021C1C, 0x10002, 0x1A2A5, 0x4063}));
}

class CilTextureViews : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    useClass(16);
    alloc.addressWord = 0x12340000;
    subs[0].rowPitch = 256;
    subs[1].rowPitch = 256;
    tex.width = 64;
    tex.height = 32;
    tex.mipLevels = 3;
    tex.arraySize = 1;
    tex.subresources = subs;
    tex.allocations = &alloc;
  }
  Words build(uint32_t dimension, uint32_t format, uint32_t subresource, uint32_t mipCount, uint32_t width1D = 0) {
    view = {};
    view.kind = kCilViewTexture;
    view.resource = &tex;
    view.dimension = dimension;
    view.subresource = subresource;
    view.mipCount = mipCount;
    view.sliceCount = 1;
    view.width1D = width1D;
    view.format = format;
    std::memset(view.words, 0xCD, sizeof(view.words));
    const CilViewRequest request = {kCilViewModeBackEnd, 0, &view};
    EXPECT_EQ(cilBuildShaderResourceView(device.get(), &request), 0);
    return Words(view.words, view.words + kCilTextureViewDwords);
  }
  CilResource tex = {};
  CilSubresource subs[2] = {};
  CilAllocRecord alloc = {};
  CilViewDesc view = {};
};

// Mip 1 of an sRGB 2D texture; with ZTGDW_SRGB_2_PS the descriptor takes
// the linear format, flags bit 13 is set and D bit 30 is clear.
TEST_F(CilTextureViews, SrgbTextureWithAndWithoutConversionInTheShader) {
  // The address appears as 0x48D0, which is 0x12340000 shifted right by 14. The format sits at bit
  // 20 of the same word, so going from 29 to 28 changes 0xC9D048D0 to 0xC9C048D0.
  EXPECT_EQ(build(2, 29, 1, 2), (Words{0x202, 0, 0, 0, 0, 0, 0, 0, 4, 0xC9D048D0, 0x200040, 0x44004001, 0x200004}));
  readSettings({{"ZTGDW_SRGB_2_PS", 1}});
  EXPECT_EQ(build(2, 29, 1, 2), (Words{0x2202, 0, 0, 0, 0, 0, 0, 0, 4, 0xC9C048D0, 0x200040, 0x04004001, 0x200004}));
}

// A one-dimensional view of more texels than 8192 on class 16: the texel
// count split at bit 14 and the row word from the bits per pixel.
TEST_F(CilTextureViews, LongOneDimensionalView) {
  // 10000 is 0x2710 and fits below bit 14, so the upper part in word A is zero. In units of 64
  // bytes, 0x200 is 32768 bytes, or 8192 texels of 32 bits.
  const Words w = build(1, 28, 0, 1, 10000);
  EXPECT_EQ(w[0], 0x201u);
  EXPECT_EQ(w[kCilTexA] >> 27 & 7, 0u);
  EXPECT_EQ(w[kCilTexW], 0x2710u);
  EXPECT_EQ(w[kCilTexE] & 0x1FFF, 0x200u);
  useClass(13);
  EXPECT_EQ(build(1, 28, 0, 1, 10000)[kCilTexE] & 0x1FFF, 4u) << "class 13 keeps the pitch";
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
  // Sixteen formats make a row, so format 28 is row 1, column 12. The loop ends at 154 because the
  // last row has ten entries and the rest of it is zero filler.
  for (uint32_t f = 0; f < 154; ++f) EXPECT_EQ(kCilViewBitsPerPixel[f], rows[f / 16][f % 16]) << f;
  const std::vector<uint32_t> class1 = {11, 24, 28, 29, 35, 45, 46, 49, 55, 56, 60, 61, 65, 66, 68, 69, 80, 81, 82,
                                        83, 84, 85, 86, 88, 89, 91, 92, 117, 120, 121, 122, 124, 126, 127, 144, 149,
                                        150, 151};
  const std::vector<uint32_t> class2 = {13, 31, 37, 51, 58, 63, 106, 107};
  // Running on to 160 checks that formats past the 154 of the size table fall into class 0.
  for (uint32_t f = 0; f < 160; ++f) {
    uint32_t want = 0;
    for (uint32_t c : class1) want = c == f ? 1 : want;
    for (uint32_t c : class2) want = c == f ? 2 : want;
    EXPECT_EQ(cilFormatClass(f), want) << f;
  }
  // Position 4 gives 3 and position 0 gives 1, the indices the paired tests above expect for
  // sample counts of 4 and 0.
  const uint8_t modes[9] = {1, 1, 0, 2, 3, 4, 5, 6, 7};
  for (uint32_t m = 0; m < 9; ++m) EXPECT_EQ(kCilSampleModeIndex[m], modes[m]);
  const uint32_t patterns[8] = {0x88888888, 0xeaa26e26, 0xf1bd7935, 0xd7935f1b,
                                0xe699633b, 0xdac2574f, 0xbda51801, 0xfe807c24};
  const uint32_t pairs[8][2] = {{0, 0},
                                {0x0028b288, 0x0008b28c},
                                {0x0048b488, 0x0000308c},
                                {0x006db288, 0x00003924},
                                {0x000db488, 0x000db08a},
                                {0x0009b488, 0x000a40a4},
                                {0x00699488, 0x00003924},
                                {0x0048b488, 0x0000348c}};
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(kCilSamplePatternA[i], patterns[i]) << i;
    EXPECT_EQ(kCilSamplePairA[i][0], pairs[i][0]) << i;
    EXPECT_EQ(kCilSamplePairA[i][1], pairs[i][1]) << i;
  }
}

}  // namespace
}  // namespace zticd
