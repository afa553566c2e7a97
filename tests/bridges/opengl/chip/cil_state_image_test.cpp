// The default hardware state image word for word, for chip class 13 and 16
// and for class 14; the family fixes; building into used memory.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "chip/cil_state_image.h"

namespace zticd {
namespace {

using Words = std::map<uint32_t, uint32_t>;  // dword -> value; every other dword is 0

// Every class.
const Words kCommon = {
    {0, 0x54005803}, {1, 0x5400280E}, {2, 0x54003406}, {10, 0x41440015},
    {71, 0x24000000}, {72, 0x00000004}, {73, 0x24005C14}, {74, 0x00013000}, {75, 0x24005DE0}, {76, 0x00000100},
    {77, 0x24005C10}, {79, 0x24015C40}, {81, 0x00000010}, {83, 0x24005C20}, {84, 0x08100802}, {86, 0x56002820},
    {89, 0x24005CC0}, {91, 0x24005D00}, {93, 0x24005D40}, {94, 0x0000801C}, {95, 0x24005D60}, {97, 0x24002910},
    {98, 0x80000001}, {99, 0x24002920}, {100, 0x08204000}, {101, 0x24002928}, {102, 0x00000100}, {103, 0x24002948},
    {105, 0x24002914}, {106, 0x80000001}, {107, 0x24002A50}, {109, 0x24002914}, {110, 0x00000001},
    {111, 0x24002900}, {113, 0x24002D38}, {115, 0x24002D40}, {117, 0x24002C00}, {118, 0x80000000},
    {119, 0x24032CB8}, {120, 0x23222120}, {121, 0x80002524}, {124, 0x24003400}, {125, 0x80000001},
    {126, 0x24003410}, {127, 0x04104000}, {128, 0x24003418}, {130, 0x240034A0}, {131, 0x40000000},
    {135, 0x24003438}, {163, 0x24000E00}, {165, 0x24000E40}, {167, 0x24001028}, {169, 0x24000D00},
    {171, 0x24000D40}, {172, 0x3F800000}, {173, 0x24000E80}, {174, 0x00000001}, {175, 0x24000E84},
    {176, 0x00000194}, {177, 0x24000D80}, {179, 0x24000DC0}, {181, 0x24000EF0}, {183, 0x24000E94},
    {184, 0x00002180}, {185, 0x24000E98}, {187, 0x24001000}, {188, 0x0000013E}, {189, 0x24001004},
    {191, 0x24001008}, {193, 0x2400100C}, {195, 0x24001400}, {196, 0x00004080}, {197, 0x2400143C},
    {198, 0x88888888}, {199, 0x24001800}, {200, 0x00100000}, {201, 0x24001804}, {202, 0x0000FFFF},
    {203, 0x24001834}, {204, 0x88888888}, {205, 0x54001408}, {206, 0x54001803}, {207, 0x24001814},
    {209, 0x54001804}, {210, 0x24001C00}, {211, 0x004F2007}, {212, 0x24001C04}, {214, 0x24001C4C},
    {215, 0x88888888}, {216, 0x24001C50}, {218, 0x24001C54}, {220, 0x54001808}, {221, 0x54001C03},
    {222, 0x24001C20}, {224, 0x2400587C}, {229, 0x2400589C}, {234, 0x240059E4}, {239, 0x240059C4},
    {244, 0x24001C10}, {246, 0x24001C40}, {248, 0x54001C04}, {249, 0x24002000}, {254, 0x24002084},
    {256, 0x24002088}, {257, 0x88888888}, {265, 0x24004400}, {267, 0x24004404}, {268, 0x08140600},
    {269, 0x24034550}, {270, 0x00049000}, {272, 0x000FFC00}, {279, 0x24004408}, {282, 0x24004448},
    {284, 0x24004750}, {287, 0x55004802}, {300, 0x24004880}, {301, 0x00000004}, {302, 0x24005400},
    {309, 0x24005800}, {310, 0x00000002}, {311, 0x24005804}, {312, 0x00000380}, {313, 0x24005808},
    {320, 0x2400581C}, {322, 0x24005868}, {323, 0x00C00007}, {324, 0x2400586C}, {326, 0x240759A4},
    {327, 0x00003C01}, {340, 0x24005A18}, {341, 0x88888888}, {342, 0x0900000D}, {344, 3}, {345, 1},
    {350, 0x54005803}, {356, 0x5400280E}, {357, 0x54003406}, {358, 0x54001408}, {359, 0x54001803},
    {360, 0x54001808}, {361, 0x54001C03}, {362, 0x24000000}, {363, 0x0000003D}, {364, 0x54001C04},
    {365, 0x54001804}, {366, 0x55004802}, {370, 0x54005C01},
};

// Classes 13 and 16 only.
const Words kOther = {
    {5, 0x55000008}, {6, 1}, {7, 0x55360004}, {8, 1}, {9, 0x18040000},
    {66, 0x55000008}, {67, 8}, {68, 0x55220004}, {69, 8}, {70, 0x18040000},
    {258, 0x24002400}, {259, 0x4}, {260, 0x24002404}, {261, 0x1249}, {263, 0x24002444}, {264, 0x88888888},
    {280, 0x20004000}, {283, 0x1000}, {285, 0x90}, {291, 0x24034450}, {303, 0x1}, {304, 0x24005410},
};

// Class 14 only.
const Words kClass14 = {
    {56, 0x41440003}, {139, 0xFFFFFF00}, {140, 0x240034B0}, {250, 0x1}, {251, 0x24002004}, {252, 0x9A20},
    {283, 0x30}, {303, 0x20}, {306, 0x24005404},
};

// Lays the class's own dwords over the common ones. The two class tables share dwords 283 and 303
// with different values, so just one of them may be applied to an image. Neither overlaps kCommon;
// if an entry ever did, the class value would win because it is written last.
std::vector<uint32_t> expected(const Words& extra) {
  std::vector<uint32_t> image(371, 0);
  for (const auto& [at, value] : kCommon) image[at] = value;
  for (const auto& [at, value] : extra) image[at] = value;
  return image;
}

std::vector<uint32_t> build(uint32_t chipClass) {
  // The buffer must have room for all 371 dwords. The fill differs from each expected value, so a
  // dword the builder leaves alone fails the comparison, including the many that are expected to
  // be 0.
  std::vector<uint32_t> image(371, 0xCDCDCDCD);  // building starts from zero
  cilBuildDefaultStateImage(image.data(), chipClass);
  return image;
}

TEST(CilStateImage, EveryDwordOfEachClass) {
  struct Case {
    uint32_t chipClass;
    const Words& extra;
  };
  // Classes 13 and 16 are held to the same table, which fixes that their images are identical. The
  // Case objects keep references, which is fine for tables of namespace scope.
  for (const Case& c : {Case{13, kOther}, Case{16, kOther}, Case{14, kClass14}}) {
    SCOPED_TRACE(c.chipClass);
    const std::vector<uint32_t> want = expected(c.extra);
    const std::vector<uint32_t> got = build(c.chipClass);
    for (uint32_t i = 0; i < 371; ++i) EXPECT_EQ(got[i], want[i]) << "dword " << i;
  }
}

// Dword 363 holds 61 after building and 60 after the fixes of family
// 0x40000; dword 301 loses bit 2 on families 0x90000 and 0x90001 only.
TEST(CilStateImage, FamilyFixesChangeTheClosingModeAndDword301) {
  struct Case {
    uint32_t family;
    uint32_t dword301, dword363;
  };
  // Two separate effects: 0x40000 changes the closing mode alone, while 0x90000 and 0x90001 change
  // it and also clear bit 2 of dword 301, turning 4 into 0. Families 0x20000 and 0xA0000 keep what
  // the builder wrote. Class 13 serves for all five, so the family is the only input that varies.
  const Case cases[] = {
      {0x20000, 4, 61}, {0x40000, 4, 60}, {0x90000, 0, 60}, {0x90001, 0, 60}, {0xA0000, 4, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    std::vector<uint32_t> image = build(13);
    // A second step on a finished image: building starts from zero, so a build after the fixes
    // would undo them.
    cilApplyImageFamilyFixes(image.data(), c.family);
    EXPECT_EQ(image[301], c.dword301);
    EXPECT_EQ(image[363], c.dword363);
    // Dword 362 is the header in front of the closing mode. The fixes may replace the value but
    // must leave the header, or the mode would go to another register.
    EXPECT_EQ(image[362], 0x24000000u);
  }
}

TEST(CilStateImage, PatchPointsOfTheBlit) {
  const std::vector<uint32_t> image = build(13);
  // The header, address and data of the vertex write lie side by side: kCommon has 0x41440015 at
  // dword 10, the address is dword 11 and the data starts at 12. Code that patches the image
  // writes to these places by index, so moving a packet in the builder means moving its constant
  // too.
  EXPECT_EQ(image[kCilImageVertexWrite], 0x41440015u);
  EXPECT_EQ(kCilImageVertexAddress, 11u);
  EXPECT_EQ(kCilImageVertexData, 12u);
  EXPECT_EQ(image[kCilImageColourTarget0], 0x2400587Cu);
  EXPECT_EQ(image[kCilImageTargetFormats], 0x240759A4u);
  EXPECT_EQ(image[kCilImageDraw], 0x0900000Du);
  // Ten dwords that the builder leaves at zero. The marked buffer in build makes this a real
  // check, since an untouched slot would read 0xCDCDCDCD.
  for (uint32_t i = 36; i <= 45; ++i) EXPECT_EQ(image[i], 0u) << "the colour-fill program slot " << i;
  // Class 14 has a write of its own at dword 56, where the other classes hold 0, so this constant
  // is meaningful on class 14 only.
  EXPECT_EQ(build(14)[kCilImageClass14Write], 0x41440003u);
  EXPECT_EQ(build(13), build(13)) << "building twice gives the same words";
}

}  // namespace
}  // namespace zticd
