// The chip rendering layer's state blocks as literal word tables: the
// initial state image by family, class, settings and profile switches, the
// context register block's layout, the depth-stencil control block of a
// table of keys, and the shader stages' constant-buffer address blocks with
// their patch locations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chip/cil_state_blocks.h"
#include "cil/profile_lookup.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// Thirty-two rows of four words, spliced into baseImage right after its last header. Columns 0 and
// 1 are equal in every row. From row 16 on, column 2 repeats column 0 of eight rows earlier, and
// from row 24 on, column 3 repeats column 0 of sixteen rows earlier: row 24 ends in 0x40777290 and
// 0x40eee2b0, the first words of rows 16 and 8. An edited word can be checked against that
// pattern.
constexpr uint32_t kSamplingTableB[128] = {
    0x080000c0, 0x080000c0, 0x080000c0, 0x080000c0,  // row 0
    0x100000c0, 0x100000c0, 0x100000c0, 0x100000c0,  // row 1
    0x180000c0, 0x180000c0, 0x180000c0, 0x180000c0,  // row 2
    0x200000c0, 0x200000c0, 0x200000c0, 0x200000c0,  // row 3
    0x280000c0, 0x280000c0, 0x280000c0, 0x280000c0,  // row 4
    0x300000c0, 0x300000c0, 0x300000c0, 0x300000c0,  // row 5
    0x380000c0, 0x380000c0, 0x380000c0, 0x380000c0,  // row 6
    0x400000c0, 0x400000c0, 0x400000c0, 0x400000c0,  // row 7
    0x40eee2b0, 0x40eee2b0, 0x400000c0, 0x400000c0,  // row 8
    0x40ddd3b0, 0x40ddd3b0, 0x400000c0, 0x400000c0,  // row 9
    0x4fbbb4b0, 0x4fbbb4b0, 0x400000c0, 0x400000c0,  // row 10
    0x4faaa5b0, 0x4faaa5b0, 0x400000c0, 0x400000c0,  // row 11
    0x40aaa6b0, 0x40aaa6b0, 0x400000c0, 0x400000c0,  // row 12
    0x409997b0, 0x409997b0, 0x400000c0, 0x400000c0,  // row 13
    0x4f8887b0, 0x4f8887b0, 0x400000c0, 0x400000c0,  // row 14
    0x408888b0, 0x408888b0, 0x400000c0, 0x400000c0,  // row 15
    0x40777290, 0x40777290, 0x40eee2b0, 0x400000c0,  // row 16
    0x4e666390, 0x4e666390, 0x40ddd3b0, 0x400000c0,  // row 17
    0x40666490, 0x40666490, 0x4fbbb4b0, 0x400000c0,  // row 18
    0x4e555590, 0x4e555590, 0x4faaa5b0, 0x400000c0,  // row 19
    0x40555100, 0x40555100, 0x40aaa6b0, 0x400000c0,  // row 20
    0x4f444200, 0x4f444200, 0x409997b0, 0x400000c0,  // row 21
    0x4f444200, 0x4f444200, 0x4f8887b0, 0x400000c0,  // row 22
    0x40444400, 0x40444400, 0x408888b0, 0x400000c0,  // row 23
    0x4e333208, 0x4e333208, 0x40777290, 0x40eee2b0,  // row 24
    0x40333408, 0x40333408, 0x4e666390, 0x40ddd3b0,  // row 25
    0x4033310c, 0x4033310c, 0x40666490, 0x4fbbb4b0,  // row 26
    0x4f22230c, 0x4f22230c, 0x4e555590, 0x4faaa5b0,  // row 27
    0x4e22210e, 0x4e22210e, 0x40555100, 0x40aaa6b0,  // row 28
    0x4e22210e, 0x4e22210e, 0x4f444200, 0x409997b0,  // row 29
    0x4022220f, 0x4022220f, 0x4f444200, 0x4f8887b0,  // row 30
    0x4022220f, 0x4022220f, 0x40444400, 0x408888b0,  // row 31
};

// The image of family 0x90000, chip class 16, every setting 0, no profile,
// the adapter's feature bit 2 set.
Words baseImage() {
  // A word of the form 0x25NNRRRR is a header for the NN + 1 words after it: 0x25082ae4 is
  // followed by nine times 0xe4e4e4e4. The list is 93 dwords long, indexes 0 to 92, and its last
  // word 0x257f4c00 announces 0x7f + 1 = 128 words, the sampling table. The tests below address
  // dwords by these indexes, so an inserted word shifts every index after it.
  Words w = {
      0x25000000, 0x3c,       0x25005c10, 0,          0x25000e80, 0x00440400, 0x25000e88, 0x7f000000,
      0x25000e94, 0x40,       0x25000ef0, 0x1fff1fff, 0x25001008, 1,          0x2500100c, 0x90008000,
      0x2500101c, 0,          0x25001400, 0x26,       0x25011800, 0,          0xffff,     0x25021808,
      0x010002aa, 0x403df504, 0x01f53c01, 0x54001408, 0x54001803, 0x25001824, 0,          0x25001818,
      0x1ff3fee7, 0x54001804, 0x25001c00, 0x000c2000, 0x54001808, 0x54001c03, 0x25001c38, 0,
      0x25001c3c, 0x1ff7fee3, 0x54001c04, 0x25002000, 0x00100000, 0x25002910, 0x80000000, 0x25002914,
      0,          0x2500294c, 0x003f0000, 0x250029b0, 0x80000000, 0x25002a7c, 0x00ff0000, 0x25002ae0,
      0x80000000, 0x25082ae4, 0xe4e4e4e4, 0xe4e4e4e4, 0xe4e4e4e4, 0xe4e4e4e4, 0xe4e4e4e4, 0xe4e4e4e4,
      0xe4e4e4e4, 0xe4e4e4e4, 0xe4e4e4e4, 0x25002b80, 0xa4,       0x25002b88, 0xaa,       0x25002b9c,
      0x200,      0x25002c00, 0x80000000, 0x25002bb8, 0x55000010, 0x25002bbc, 0x1fff1110, 0x25003400,
      0x80000000, 0x2500343c, 0x003f0000, 0x250034a0, 0x80000000, 0x25014400, 0x12410000, 0x08140401,
      0x25004448, 0x18,       0x25004880, 0,          0x257f4c00,
  };
  w.insert(w.end(), kSamplingTableB, kSamplingTableB + 128);
  // Dwords 221 to 224, which brings the image to 93 + 128 + 4 = 225. The last two are zero here;
  // class 14 puts one more register write in them, so its image has the same length.
  const Words tail = {0x25005a08, 0, 0, 0};
  w.insert(w.end(), tail.begin(), tail.end());
  return w;
}

// Prepares a device that yields baseImage, so that a test states only its deviation. The device
// holds raw pointers to caps and into profileBytes, both members of the fixture, and a profile
// stays in force until device->profile is reset or replaced.
class CilStateBlocks : public CilDeviceTest {
 public:
  // What a table row of the test may change.
  CilDevice* dev() { return device.get(); }
  // A public wrapper: the row lambdas reach the fixture through a CilStateBlocks pointer, and C++
  // does not let the derived test class use protected members through a pointer to its base.
  void chipClass(uint32_t c) { useClass(c); }

 protected:
  // The base SetUp goes first, since the lines after it write through device. Without bit 2 of the
  // feature word (0x4) the sampling table would come out as zeros.
  void SetUp() override {
    CilDeviceTest::SetUp();
    device->clientKind = 0x90000;
    device->adapterFeatureWord = 0x4;
    device->caps = &caps;
  }
 public:
  // A profile whose rule id and switch words 1-4 are given.
  void useProfile(uint32_t id, uint64_t w1, uint64_t w2 = 0, uint64_t w3 = 0, uint64_t w4 = 0) {
    // The record is laid out by hand in a byte vector: the head, four bytes left zero, then the
    // four 64-bit words, 36 value bytes in all. Each call replaces the record before it, and
    // assign may move the storage, so an older pointer into it must not be kept.
    profileBytes.assign(kProfileRecordHeadSize + 4 + 32, 0);
    auto* p = reinterpret_cast<ProfileRecord*>(profileBytes.data());
    p->ruleId = id;
    p->valueByteCount = 4 + 32;
    const uint64_t words[4] = {w1, w2, w3, w4};
    // Copied as bytes because an offset of four need not be aligned for uint64_t.
    std::memcpy(profileRecordValues(p) + 4, words, sizeof(words));
    device->profile = p;
  }

 protected:
  // Runs the writer into a marked buffer and returns a copy of what lies before the cursor. The
  // one word at the cursor is compared with the marker, and that read needs the image to stay
  // below 300 dwords.
  Words image() {
    uint32_t buffer[300];
    for (uint32_t& w : buffer) w = 0xBAADF00D;
    uint32_t* cursor = buffer;
    cilWriteInitialState(device.get(), &cursor);
    EXPECT_EQ(buffer[cursor - buffer], 0xBAADF00Du) << "nothing past the cursor";
    return Words(buffer, cursor);
  }

  CilChipCaps caps = {};
  std::vector<uint8_t> profileBytes;
};

TEST_F(CilStateBlocks, TheInitialImageIsItsLiteralTable) {
  const Words got = image();
  ASSERT_EQ(got.size(), 225u);
  EXPECT_EQ(got, baseImage());
}

// Each row changes one input and lists the dwords that differ from the base
// image.
TEST_F(CilStateBlocks, FamilyClassSettingsAndProfileSwitchesChangeTheirDwords) {
  struct Change {
    uint32_t dword, value;
  };
  struct Row {
    const char* what;
    // A plain function pointer, so a row's lambda can capture nothing and gets the fixture as its
    // argument.
    void (*apply)(CilStateBlocks* t);
    std::vector<Change> changes;
  };
  // The indexes name value dwords of baseImage: dword 87 is the second value after header
  // 0x25014400 at dword 85. Families 0x40000 and 0xA0000 differ from each other just in dwords 1
  // and 87. Ratio count 0x25 turns 0x08140401 into 0x08140429; the added 0x28 is 5 << 3, and 5 is
  // the low three bits of 0x25. Rows about a switch word alone use rule id 1, to keep the effects
  // of ids 75, 76 and 353 out. The last 353 row sets neighbours of the deciding bits 0x10 and 0x4
  // and expects no change.
  const Row rows[] = {
      {"hardware context switch off", [](CilStateBlocks* t) { t->dev()->settings.ZTGDW_DisableHWContextSwitch = 1; },
       {{9, 0}, {15, 0x10008000}, {19, 6}}},
      {"family 0xA0000",
       [](CilStateBlocks* t) { t->dev()->clientKind = 0xA0000; },
       {{1, 0x3d}, {5, 0x00040400}, {15, 0x80008000}, {19, 0x4026}, {22, 1}, {44, 0}, {87, 0x08140600}, {91, 4}}},
      {"family 0x40000",
       [](CilStateBlocks* t) { t->dev()->clientKind = 0x40000; },
       {{5, 0x00040400}, {15, 0x80008000}, {19, 0x4026}, {22, 1}, {44, 0}, {87, 0x08140400}, {91, 4}}},
      {"chip class 14", [](CilStateBlocks* t) { t->chipClass(kCilChipClass14); }, {{223, 0x25007480}, {224, 0x400}}},
      {"chip class 14 with the debug mode",
       [](CilStateBlocks* t) {
         // The class alone puts 0x400 in dword 224; the debug mode replaces it with 0x3000 and
         // does not add to it.
         t->chipClass(kCilChipClass14);
         t->dev()->settings.ZTGDW_IlaDebugMode = 1;
       },
       {{223, 0x25007480}, {224, 0x3000}}},
      {"execution-unit overrides 1, 2, 3, 4",
       [](CilStateBlocks* t) { t->dev()->settings.ZTGDW_EuConfigMask = 0x4321; }, {{68, 0xe4}, {70, 0x15}}},
      {"dynamic power management", [](CilStateBlocks* t) { t->dev()->settings.ZTGDW_DynamicEupPowerManagement = 3; },
       {{78, 0x9fff1110}}},
      {"anisotropy ratio count 0x25",
       [](CilStateBlocks* t) { t->dev()->settings.ZTGDW_AF_Ratio_Count = 0x25; }, {{87, 0x08140429}}},
      {"profile 76", [](CilStateBlocks* t) { t->useProfile(76, 0); }, {{72, 0x80}}},
      {"profile 353 with word 2 bit 0x10", [](CilStateBlocks* t) { t->useProfile(353, 0, 0x10); }, {{72, 0x800}}},
      {"profile 353 with word 3 bit 0x4", [](CilStateBlocks* t) { t->useProfile(353, 0, 0, 0x4); }, {{72, 0x800}}},
      {"profile 353 alone", [](CilStateBlocks* t) { t->useProfile(353, 0); }, {}},
      {"profile 353 with other bits of words 2 and 3", [](CilStateBlocks* t) { t->useProfile(353, 0, 0x2F, 0x3); }, {}},
      {"profile 75", [](CilStateBlocks* t) { t->useProfile(75, 0); }, {{80, 0x80000001}}},
      {"word 1 bit 0x1000", [](CilStateBlocks* t) { t->useProfile(1, 0x1000); }, {{87, 0x08140001}}},
      {"word 4 bit 0x1", [](CilStateBlocks* t) { t->useProfile(1, 0, 0, 0, 1); }, {{87, 0x08140c01}}},
      {"word 1 bit 0x2000", [](CilStateBlocks* t) { t->useProfile(1, 0x2000); }, {{87, 0x08154c01}}},
      {"revision 0x40002", [](CilStateBlocks* t) { t->dev()->familyIdWord = 0x40002; }, {{87, 0x08157c00}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each input that a row may touch goes back to its base value first, so no row depends on the
    // ones before it. A new kind of input in the table needs its reset here. The feature word is
    // left out because no row changes it.
    device->settings = {};
    device->profile = nullptr;
    device->clientKind = 0x90000;
    device->familyIdWord = 0;
    useClass(kCilChipClass16);
    r.apply(this);
    Words expected = baseImage();
    // Applied to a fresh base image, and all 225 dwords are compared below, so a row also fails
    // when its input changes a dword it does not list.
    for (const Change& c : r.changes) expected[c.dword] = c.value;
    const Words got = image();
    // An ASSERT, since the loop after it indexes 225 dwords of got; a wrong length ends the test
    // before the loop can read past the vector.
    ASSERT_EQ(got.size(), 225u);
    for (uint32_t i = 0; i < 225; ++i) EXPECT_EQ(got[i], expected[i]) << "dword " << i;
  }
}

// Profile word 1 bit 0x20000: every row of the table holds one value four
// times.
TEST_F(CilStateBlocks, TheFirstSamplingVariantRepeatsEachRowsValue) {
  // One value per row. Two rows differ from column 0 of kSamplingTableB, row 25 (0x48333308 for
  // 0x40333408) and row 27 (0x47322214 for 0x4f22230c), so this variant cannot be derived by
  // copying that column across.
  const uint32_t rows[32] = {
      0x080000c0, 0x100000c0, 0x180000c0, 0x200000c0, 0x280000c0, 0x300000c0, 0x380000c0, 0x400000c0,
      0x40eee2b0, 0x40ddd3b0, 0x4fbbb4b0, 0x4faaa5b0, 0x40aaa6b0, 0x409997b0, 0x4f8887b0, 0x408888b0,
      0x40777290, 0x4e666390, 0x40666490, 0x4e555590, 0x40555100, 0x4f444200, 0x4f444200, 0x40444400,
      0x4e333208, 0x48333308, 0x4033310c, 0x47322214, 0x4e22210e, 0x4e22210e, 0x4022220f, 0x4022220f,
  };
  useProfile(1, 0x20000);
  Words expected = baseImage();
  // The table's first word is dword 93, just after its header. Row 31, column 3 gives 93 + 124 + 3
  // = 220, the last dword before the tail.
  for (uint32_t r = 0; r < 32; ++r)
    for (uint32_t c = 0; c < 4; ++c) expected[93 + 4 * r + c] = rows[r];
  EXPECT_EQ(image(), expected);
}

TEST_F(CilStateBlocks, WithoutTheFeatureBitTheSamplingTableIsZeroAndThePendingSyncComesFirst) {
  // Bit 0 set and bit 2 clear: the word is not zero, so the outcome hangs on the one bit and not
  // on the word being empty.
  device->adapterFeatureWord = 0x1;
  Words expected = baseImage();
  // Both ends belong to the zeroed range: 92 is the table's header and 220 its last word. The
  // dwords are kept as zeros rather than dropped, so the tail stays at 221.
  for (uint32_t i = 92; i <= 220; ++i) expected[i] = 0;
  EXPECT_EQ(image(), expected);

  // A pending synchronisation is written before the 225 dwords.
  device->syncPending = 1;
  const Words got = image();
  ASSERT_GT(got.size(), 225u);
  // Compared from the end, as the words in front only have to be there; their number is left open.
  EXPECT_EQ(Words(got.end() - 225, got.end()), expected);
  EXPECT_EQ(device->syncPending, 0u);
}

TEST_F(CilStateBlocks, TheContextRegisterBlockLayout) {
  struct Nonzero {
    uint32_t dword, value;
  };
  // Only non-zero dwords are listed. A header with the low address bit set is followed by pairs of
  // words, and its count field counts pairs: 0x25002921 at dword 9 owns dwords 10 (zero) and 11,
  // so the next header is at 12.
  std::vector<Nonzero> expected = {
      {0, 0x25072928},   {9, 0x25002921},   {11, 0x03f00000},  {12, 0x25072a58},  {21, 0x25002a54},
      {23, 0x25002a51},  {25, 0x03f00000},  {26, 0x251f2c38},  {59, 0x251f2cb8},  {92, 0x25002d38},
      {94, 0x25002d3d},  {96, 0xfc},        {97, 0x25000e81},  {99, 0x0023fbff},  {100, 0x25000e85},
      {102, 0x60000000}, {103, 0x25000e98}, {105, 0x25030eb0}, {110, 0x25001020}, {112, 0x25001004},
      {114, 0x25001009}, {115, 0xfffffffe}, {116, 0xfffffffe}, {117, 0x25011028}, {120, 0x2500100d},
      {122, 0x05fe7fff}, {123, 0x25001001}, {125, 0x3fe01ffe}, {126, 0x25002001}, {128, 0x01402fff},
      {129, 0x251f2004}, {162, 0x25002401}, {164, 0x058fffff}, {165, 0x250f2404}, {182, 0x25004449},
      {184, 0x0001fffe}, {185, 0x250f4409}, {218, 0x250f4750},
  };
  // The second word of each of the sixteen pairs after header 0x250f4409 at dword 185: dwords 187,
  // 189 and so on to 217. The next header follows at 218.
  for (uint32_t i = 0; i < 16; ++i) expected.push_back({187 + 2 * i, 0xffff3fff});
  struct Row {
    uint32_t family, chipClass, flags, unitMask;
  };
  const Row rows[] = {{0x90000, kCilChipClass16, 0x202, 0}, {0x40000, kCilChipClass13, 0x203, 0xffff},
                      {0xA0000, kCilChipClass14, 0x202, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.family << " class " << std::dec << r.chipClass);
    device->clientKind = r.family;
    useClass(r.chipClass);
    // 1020 bytes are a head of 80 and 235 dwords (940 bytes). The vector starts zeroed, so an
    // expected zero is also met by bytes that the initialiser does not write.
    std::vector<uint8_t> block(1020, 0);
    cilInitContextRegisterBlock(device.get(), block.data());
    uint16_t flags, mask;
    std::memcpy(&flags, &block[12], 2);
    std::memcpy(&mask, &block[20], 2);
    EXPECT_EQ(flags, r.flags);
    EXPECT_EQ(mask, r.unitMask);
    // Bytes 12-13 and 20-21 are the two 16-bit fields read above; the rest of the head must be
    // zero.
    for (uint32_t i = 0; i < 80; ++i)
      if (i < 12 || i >= 14) {
        if (i < 20 || i >= 22) EXPECT_EQ(block[i], 0) << "head byte " << i;
      }
    Words words(235);
    std::memcpy(words.data(), &block[80], 940);
    Words want(235, 0);
    // On class 14 the two packets at 162 and 165 are left out but their room is kept: dwords 162
    // to 181 are zero and the next header stays at 182.
    for (const Nonzero& n : expected)
      if (r.chipClass != kCilChipClass14 || n.dword < 162 || n.dword > 181) want[n.dword] = n.value;
    EXPECT_EQ(words, want);
  }
}

// The values of one depth-stencil block, by register.
struct DsValues {
  // The names from a to x1 fill the value positions in dsWords. flags is no part of those words;
  // it is compared with the block's own flags field.
  uint32_t a, z, y, s0, s1, t, u, v, x0, x1, flags;
};
// Builds the 34 dwords of a block. Each 0x25 header here has the low address bit set and is
// followed by a value and its mask, twice where the count field is 1. The masks are fixed, except
// that class 14 widens the second one by 0x03c00000. The values in the table lie inside their
// masks, as 0x280000 does in 0x002d81b1.
Words dsWords(const DsValues& d, bool class14) {
  return {0x25001401, d.a,        0x18,       0x25001801, d.z,        class14 ? 0x03ed81b1u : 0x002d81b1u,
          0x54001408, 0x54001803, 0x25001815, d.y,        0xe,        0x54001804,
          0x25011c01, d.s0,       0x00100010, d.s1,       0x00020000, 0x54001808,
          0x54001c03, 0x25001c11, d.t,        0x00ff00cf, 0x25001c29, d.u,
          1,          0x25001c21, d.v,        1,          0x54001c04, 0x25015869,
          d.x0,       0x20,       d.x1,       0x1ff};
}

TEST_F(CilStateBlocks, DepthStencilBlocksOfATableOfKeys) {
  struct Row {
    const char* what;
    uint32_t chipClass;
    uint32_t zl2, forceZl2;
    uint8_t k0, k1;
    uint32_t kd;
    DsValues want;
  };
  // By the row names, flags reads 1 for early depth, 2 for late and 3 for both. Bit 0x10 of the
  // depth key is the write enable: 0x0F19 gives 0xe in the third value, 0x0F09 gives 0x6. Key byte
  // 0x58 alone falls back to late depth, and forcing the second level brings it back to flags 1.
  // The alpha-test key 0x4F19 gives 3 on class 16 but 2 on class 13.
  const Row rows[] = {
      {"nothing enabled", 16, 1, 0, 0, 0x00, 0x0000, {0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x1}},
      {"depth test and writes: second level", 16, 1, 0, 0, 0x50, 0x0F19,
       {8, 0x280000, 0xe, 0x100000, 0, 0xe, 1, 0, 0, 0x80, 0x1}},
      {"the pixel shader's flag: late depth", 16, 1, 0, 0, 0x58, 0x0F19,
       {8, 0x240000, 0xe, 0, 0, 0x70004e, 1, 0, 0, 0x8f, 0x2}},
      {"second level off", 16, 0, 0, 0, 0x50, 0x0F19, {8, 0x200000, 0xe, 0, 0, 0x70004e, 1, 0, 0, 0x8f, 0x2}},
      {"early depth without writes", 16, 1, 0, 0, 0x50, 0x0F09,
       {8, 0x280080, 0x6, 0x100000, 0, 0x6, 1, 0, 0, 0x80, 0xd}},
      {"all faces culled", 16, 1, 0, 0, 0x06, 0x0000, {0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0xd}},
      {"chip class 14", 14, 1, 0, 0, 0x50, 0x0F19, {8, 0x280000, 0xe, 0x100000, 0, 0xf, 1, 0, 0, 0x80, 0x1}},
      {"second level forced", 16, 1, 1, 0, 0x58, 0x0F19,
       {8, 0x2c0000, 0xe, 0x100000, 0, 0xe, 1, 0, 0, 0x80, 0x1}},
      {"stencil that can kill", 16, 1, 0, 0, 0x70, 0x1F7B,
       {8, 0x280030, 0xe, 0x100000, 0x20000, 0x3000e, 1, 1, 0, 0x180, 0x1}},
      {"alpha test, both levels on class 16", 16, 1, 0, 4, 0x50, 0x4F19,
       {8, 0x280101, 0xe, 0x100000, 0, 0x7000c6, 1, 0, 0, 0x8f, 0x3}},
      {"depth writes under a stencil function, no effective test", 16, 1, 0, 0, 0x50, 0x1F10,
       {8, 0, 0xe, 0, 0, 0, 0, 0, 0, 0, 0x1}},
      {"depth writes alone, no effective test", 16, 1, 0, 0, 0x50, 0x0F10, {8, 0, 0xc, 0, 0, 0, 0, 0, 0, 0, 0x1}},
      {"alpha test on class 13: late only", 13, 1, 0, 4, 0x50, 0x4F19,
       {8, 0x200001, 0xe, 0, 0, 0x70004e, 1, 0, 0, 0x8f, 0x2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    useClass(r.chipClass);
    device->settings = {};
    device->settings.ZTGDW_ZL1Enable = 1;
    device->settings.ZTGDW_ZL2Enable = r.zl2;
    device->settings.ZTGDW_ForceZL2 = r.forceZl2;
    device->settings.ZTGDW_ZL2ZL3BothEnable = 0x40000000;
    CilDepthStencilBlock block = {};
    // kd is split over two 16-bit fields of the key; each row keeps it below 0x10000, so the upper
    // one is zero.
    block.key = {r.k0, r.k1, static_cast<uint16_t>(r.kd & 0xFFFF), static_cast<uint16_t>(r.kd >> 16), {0, 0}};
    cilBuildDepthStencilBlock(device.get(), &block);
    EXPECT_EQ(Words(block.words, block.words + 34), dsWords(r.want, r.chipClass == kCilChipClass14));
    EXPECT_EQ(block.flags, r.want.flags);
    EXPECT_EQ(block.key.k1, r.k1) << "the key stays in the record";
  }
}

TEST_F(CilStateBlocks, TheFirstDepthLevelOffLeavesOnlyTheEndPipeBit) {
  // Same key as the row "depth test and writes", but ZTGDW_ZL1Enable stays 0. That row has 8,
  // 0x280000 and 0xe in words 1, 4 and 9. Here 0x80000 is what remains of word 4, and 0x10000
  // joins it.
  device->settings = {};
  device->settings.ZTGDW_ZL2Enable = 1;
  device->settings.ZTGDW_ZL1EndPipe = 1;
  CilDepthStencilBlock block = {};
  block.key = {0, 0x50, 0x0F19, 0, {0, 0}};
  cilBuildDepthStencilBlock(device.get(), &block);
  EXPECT_EQ(block.words[1], 0u) << "no first-level enable";
  EXPECT_EQ(block.words[4], 0x90000u) << "the end-pipe bit and the second level's test bit";
  EXPECT_EQ(block.words[9], 0u);
}

class CilStageAddresses : public CilStateBlocks {
 protected:
  void SetUp() override {
    CilStateBlocks::SetUp();
    for (uint32_t i = 0; i < 2; ++i) {
      // Reset before the handle is set, or the handle would be wiped. listIndexArray points back
      // into the same element, so each one is filled in place and not copied from a prepared one.
      // The indexes start at -1 because 0 is itself an index.
      allocations[i] = {};
      allocations[i].allocationId = allocations[i].kernelHandle = 0x40000200 + i;
      for (int k = 0; k < 4; ++k) allocations[i].listIndex[k] = allocations[i].referenceIndex[k] = -1;
      allocations[i].listIndexArray = allocations[i].listIndex;
    }
    constants.allocation = &allocations[0];
    constants.addressWord = 0x00100000;
    aux.allocation = &allocations[1];
    aux.addressWord = 0x00200000;
  }
  // Takes one stage through the whole path: reserve, write, commit the dwords really used, submit,
  // so that the patch records can be read from kernel.renders. The 64 reserved dwords cover the
  // longest result here, 30. With nothing written no submission is made, and kernel.renders gets
  // no new entry from it.
  Words write(uint32_t kind) {
    uint32_t* start = nullptr;
    CmSpaceRequest request = {0, 64, 4, 16, &start, {0, 0}};
    EXPECT_EQ(cmReserveSpace(&context, &request), 0);
    uint32_t* cursor = start;
    const CilStageConstantMemory stage = {kind, &constants, &aux, offsets};
    cilWriteStageConstantAddresses(device.get(), &stage, &cursor);
    const Words words(start, cursor);
    CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
    EXPECT_EQ(cmCommitSpace(&context, &commit), 0);
    if (!words.empty()) EXPECT_EQ(cmSubmitBuffer(&context), 0);
    return words;
  }
  SvcAllocation allocations[2];
  CilAllocRecord constants = {};
  CilAllocRecord aux = {};
  // Byte offsets of the areas from aux.addressWord. Entries 1 to 3 appear in the expected words:
  // 0x00200000 + 0x1100 gives 0x201100.
  const uint32_t offsets[4] = {0, 0x1000, 0x1100, 0x1200};
};

TEST_F(CilStageAddresses, EightBufferAddressesAndTheRangeByStage) {
  // A family that gets no auxiliary areas, so the result ends after twelve dwords.
  device->clientKind = 0xA0000;
  struct Row {
    uint32_t kind, header, range, referenceKind;
  };
  // The kind selects the registers and the reference kind, while the addresses are the same for
  // each stage: constants.addressWord plus 256 bytes per buffer.
  const Row rows[] = {{0xfffe, 0x250729e0, 0x25002991, 19},
                      {0xfffd, 0x25072b10, 0x25002ac1, 25},
                      {0xffff, 0x250734b0, 0x25003481, 34}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.kind);
    kernel.renders.clear();
    EXPECT_EQ(write(r.kind), Words({r.header, 0x100000, 0x100100, 0x100200, 0x100300, 0x100400, 0x100500, 0x100600,
                                    0x100700, r.range, 0xff, 0xffff}));
    ASSERT_FALSE(kernel.renders.empty());
    const RenderCall& call = kernel.renders.back();
    ASSERT_EQ(call.patchCount, 8u);
    for (uint32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(call.patches[i].DriverId, r.referenceKind);
      EXPECT_EQ(call.patches[i].Value, cmSlotBase(r.referenceKind) + i);
      // In bytes from the start of the stage's words; the + 1 steps over the header, so buffer 0
      // is patched at byte 4.
      EXPECT_EQ(call.patches[i].PatchOffset, (i + 1) * 4);
      EXPECT_EQ(call.patches[i].AllocationOffset, 256 * i);
    }
  }
  kernel.renders.clear();
  EXPECT_TRUE(write(0x1234).empty()) << "an unknown kind writes nothing";
}

TEST_F(CilStageAddresses, Families9000xAddTheAuxiliaryAreas) {
  for (uint32_t family : {0x90000u, 0x90001u}) {
    device->clientKind = family;
    kernel.renders.clear();
    const Words got = write(0xffff);
    const Words expected = {0x250734b0, 0x100000,   0x100100, 0x100200,   0x100300,   0x100400,
                            0x100500,   0x100600,   0x100700, 0x25003481, 0xff,       0xffff,
                            0x25003444, 0x201000,   0x25003448, 0x201100, 0x2500344c, 0x201200,
                            0x25013510, 0,          0,        0x25003481, 0x00ff0000, 0xffff0000,
                            0x25003485, 15,         0xffff,   0x25003481, 0x000f0000, 0xffff0000};
    EXPECT_EQ(got, expected);
    const RenderCall& call = kernel.renders.back();
    ASSERT_EQ(call.patchCount, 11u);
    for (uint32_t j = 1; j <= 3; ++j) {
      // Patches 0 to 7 belong to the eight buffers, so area j is patch 7 + j. Its address is the
      // second word of a two-dword write that starts at dword 12 + 2 * (j - 1): area 1 sits in
      // dword 13, byte 52.
      const auto& p = call.patches[7 + j];
      EXPECT_EQ(p.DriverId, 37u);
      EXPECT_EQ(p.Value, cmSlotBase(37) + j);
      EXPECT_EQ(p.PatchOffset, (12 + 2 * (j - 1) + 1) * 4);
      EXPECT_EQ(p.AllocationOffset, offsets[j]);
    }
  }
}

}  // namespace
}  // namespace zticd
