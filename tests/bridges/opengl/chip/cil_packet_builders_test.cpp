// The chip rendering layer's packet templates, the chip limits of each
// class and the packet builders, word for word.
#include <gtest/gtest.h>

#include <vector>

#include "chip/cil_packet_builders.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// The tests share one pattern: useClass picks the chip class, emit hands the lambda a write cursor
// and returns the words the builder put there. Each expected list is therefore the complete stream
// in order, and one extra or missing word fails the comparison.
class CilBuilders : public CilDeviceTest {};

TEST_F(CilBuilders, EveryPacketTemplateIndex) {
  // Starts as zeros, so an index that is not listed below must be zero in the real block too.
  Words block(64, 0);
  // Pairs of index and header word. The gaps are value slots, and their number follows from the
  // header: index 24 holds 0x2401181c, whose bits 16 to 23 are 1 for two values, so the next
  // header is at 27. Index 29 holds 0x24031c28 with 3 there, four values, so the next is at 34.
  // Headers starting with 0x54 carry no value and sit side by side.
  const std::pair<uint32_t, uint32_t> filled[] = {
      {0, 0x2400587c},  {2, 0x2400589c},  {4, 0x240059a4},  {6, 0x240059c4},  {8, 0x240059e4},  {10, 0x240058bc},
      {12, 0x240058dc}, {14, 0x240058fc}, {16, 0x2400591c}, {18, 0x24005920}, {20, 0x54001408}, {21, 0x54001803},
      {22, 0x54001808}, {23, 0x54001c03}, {24, 0x2401181c}, {27, 0x24001c18}, {29, 0x24031c28}, {34, 0x24001c40},
      {36, 0x24021c1c}, {40, 0x24001400}, {42, 0x24001800}, {44, 0x24001814}, {46, 0x24001c00}, {48, 0x24001c10},
      {50, 0x24001c04}, {52, 0x24005868}, {54, 0x2400586c}, {56, 0x24005804}, {58, 0x24011404}, {61, 0x54001c04},
      {62, 0x54001804}, {63, 0xd4401001},
  };
  for (const auto& [index, word] : filled) block[index] = word;
  const Words after = {0x54401001, 0x54005840};
  const Words upload = {0x240159a4, 0, 0, 0x24006804, 0xFFFFFFFF, 0x24016808, 0xFFFFFFFF, 0xFFFFFFFF,
                        0x24006810, 0xFFFFFFFF, 0x11F0A780, 0, 0x00500040, 0, 0x00000010};
  CilChipCaps caps = {};
  // The template builder reads the caps through the device, so this local record is put in place
  // once and only its flags change from round to round.
  device->caps = &caps;
  // Either of the bits 0x100 and 0x200 is enough alone to bring in the extra pair. 0x3030000 has
  // neither and checks that higher bits do not count.
  for (uint32_t flags : {0u, 0x100u, 0x200u, 0x3030000u}) {
    SCOPED_TRACE(flags);
    caps.flags = flags;
    // Filling with 0xCD first shows that the builder writes the zero slots itself and does not
    // rely on cleared memory.
    std::memset(device->packetTemplates, 0xCD, sizeof(device->packetTemplates));
    cilInitPacketTemplates(device.get());
    Words want = block;
    want.insert(want.end(), after.begin(), after.end());
    const bool pair = (flags & 0x300) != 0;
    // Without either bit the header itself is zero as well as its value, so the upload words stay
    // at the same index for every chip.
    want.push_back(pair ? 0x2400581c : 0);
    want.push_back(0);
    want.insert(want.end(), upload.begin(), upload.end());
    // 64 + 2 + 2 + 15 words make 83. A wrong total stops here, before two sequences of different
    // length are compared.
    ASSERT_EQ(want.size(), kCilPacketTemplateDwords);
    EXPECT_EQ(Words(device->packetTemplates, device->packetTemplates + kCilPacketTemplateDwords), want);
    // The companion fill's template is the same sequence (a zero one let the
    // chip read the fill's address as a header), and the five words that
    // wait for engine 5 before a partial fill.
    EXPECT_EQ(Words(device->fillTemplate, device->fillTemplate + 15), upload);
    // The same five words open the class 16 sequence for bit 3 in SyncByFlags, so a change to one
    // belongs in both.
    EXPECT_EQ(Words(device->engine5SyncWords, device->engine5SyncWords + 5),
              (Words{0x55000008, 1, 0x55360004, 1, 0x18040000}));
  }
}

TEST_F(CilBuilders, ChipLimitsOfClasses13_14And16) {
  struct Case {
    // The flags already in the record are an input: the function changes single bits and keeps the
    // others.
    uint32_t chipClass, flagsBefore;
    Words want;  // 27 words
  };
  // The classes differ only in word 23 (the flags), word 24 and word 26. Class 14 clears bit 2 and
  // sets 0x1B: 0xFFFFFFFF becomes 0xFFFFFFFB, and 0 becomes 0x1B. Class 13 does the reverse,
  // 0xFFFFFFFF becoming 0xFFFFFFE4. Class 16 sets bit 2 and keeps 0x300, which gives 0x304.
  const Case cases[] = {
      {13, 0xFFFFFFFF, {8, 16, 4, 4, 8, 320, 256, 16, 16, 128, 224, 16, 16, 256, 40, 16, 6, 16, 0x20000, 0x20000,
                        8192, 8192, 0x1234, 0xFFFFFFE4, 16, 2, 48}},
      {14, 0xFFFFFFFF, {8, 16, 4, 4, 8, 320, 256, 16, 16, 128, 224, 16, 16, 256, 40, 16, 6, 16, 0x20000, 0x20000,
                        8192, 8192, 0x1234, 0xFFFFFFFB, 0, 2, 31}},
      {14, 0, {8, 16, 4, 4, 8, 320, 256, 16, 16, 128, 224, 16, 16, 256, 40, 16, 6, 16, 0x20000, 0x20000, 8192,
               8192, 0x1234, 0x1B, 0, 2, 31}},
      {16, 0x300, {8, 16, 4, 4, 8, 320, 256, 16, 16, 128, 224, 16, 16, 256, 40, 16, 6, 16, 0x20000, 0x20000,
                   8192, 8192, 0x1234, 0x304, 16, 2, 47}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chipClass);
    useClass(c.chipClass);
    CilChipCaps limits;
    // Any word the function leaves alone would show up as 0xEEEEEEEE. Word 22 gets a known value
    // afterwards because it is expected to survive.
    std::memset(&limits, 0xEE, sizeof(limits));
    limits.limits[22] = 0x1234;  // never written
    limits.flags = c.flagsBefore;
    cilInitChipLimits(&limits, device.get());
    // Reading the record as plain words checks the order of its fields along with their values.
    const uint32_t* w = reinterpret_cast<const uint32_t*>(&limits);
    EXPECT_EQ(Words(w, w + 27), c.want);
  }
}

// Class 13 on family 0x20000 restores mode 61; class 14 on family 0x90001
// also writes 0x54005803 and restores mode 60. Each counts a restore and
// drops the slots of the targets at the cursor.
TEST_F(CilBuilders, RestoreDefaultModeByClassAndFamily) {
  struct Case {
    uint32_t chipClass, family;
    Words want;
  };
  // The mode number is the value after header 0x24000000. The extra word of class 14 comes before
  // that header, and the closing two words are the same for all three.
  const Case cases[] = {
      {13, 0x20000, {0x54001408, 0x54001803, 0x54001808, 0x54001C03, 0x24000000, 61, 0x54001C04, 0x54001804}},
      {16, 0x40000, {0x54001408, 0x54001803, 0x54001808, 0x54001C03, 0x24000000, 60, 0x54001C04, 0x54001804}},
      {14, 0x90001,
       {0x54001408, 0x54001803, 0x54001808, 0x54001C03, 0x54005803, 0x24000000, 60, 0x54001C04, 0x54001804}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chipClass);
    useClass(c.chipClass);
    device->clientKind = c.family;
    const uint64_t before = device->modeRestoreCount;
    EXPECT_EQ(emit([&](uint32_t** p) { cilEmitRestoreDefaultMode(device.get(), p); }), c.want);
    // The counter runs on from case to case, so it is compared with its value just before the
    // call.
    EXPECT_EQ(device->modeRestoreCount, before + 1);
  }
  // The pending sync comes first (class 16: the engine-1 wait and flush).
  useClass(16);
  device->clientKind = 0;
  device->syncPending = 1;
  const Words words = emit([&](uint32_t** p) { cilEmitRestoreDefaultMode(device.get(), p); });
  // Eleven words of sync and then the usual eight, so the restore begins at index 11.
  ASSERT_EQ(words.size(), 8u + 11u);
  EXPECT_EQ(words[0], 0x43005800u);
  EXPECT_EQ(words[11], 0x54001408u);
  // The flag has to be cleared by the call, or the next restore would write the eleven sync words
  // again.
  EXPECT_EQ(device->syncPending, 0u);

  // The eight null references at the cursor reach the submission (behind
  // those of the restores above).
  uint32_t* p = nullptr;
  // The builder writes at the cursor it is given, so the caller reserves first: 16 dwords leave
  // space for the eight words, and the 8 is for the null references.
  CmSpaceRequest request = {0, 16, 0, 8, &p, {0, 0}};
  ASSERT_EQ(cmReserveSpace(&context, &request), 0);
  uint32_t* start = p;
  cilEmitRestoreDefaultMode(device.get(), &p);
  // Commits only what was written, p - start, and not the 16 dwords reserved.
  CmSpaceRequest commit = {0, static_cast<uint32_t>(p - start), 0, 0, nullptr, {0, 0}};
  ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  const RenderCall& r = kernel.renders.back();
  // Three cases, the one with the pending sync and this one make five restores of eight
  // references, 40 in a single submission.
  ASSERT_EQ(r.patchCount, 5u * 8);
  const uint32_t kinds[8] = {65, 66, 67, 68, 69, 74, 75, 80};
  for (uint32_t i = 0; i < 8; ++i) {
    // Skips the 32 references of the first four restores.
    const auto& patch = r.patches[4 * 8 + i];
    EXPECT_EQ(patch.DriverId, kinds[i]);
    // A null reference resolves to the base of its own slot, of which the low 24 bits are kept.
    EXPECT_EQ(patch.Value, cmSlotBase(kinds[i]) & 0xFFFFFF);
    EXPECT_EQ(patch.PatchOffset, 8u * 4) << "at the cursor after the packets";
  }
}

TEST_F(CilBuilders, SyncByFlags) {
  // Each flag bit has its own run of words, and the runs go out in bit order whatever the
  // combination. Flags 12, for example, give the one word of bit 2 and then the twelve of bit 3.
  const Words b0 = {0x54001408, 0x54001803, 0x54001804};
  const Words b1 = {0x54001808, 0x54001C03, 0x54001C04};
  const Words b2 = {0x54005803};
  const Words b3 = {0x55000008, 1, 0x55360004, 1, 0x18040000, 0x54000802, 0x54000801,
                    0x55000008, 8, 0x55220004, 8, 0x18040000};
  auto cat = [](std::initializer_list<Words> parts) {
    Words all;
    for (const Words& w : parts) all.insert(all.end(), w.begin(), w.end());
    return all;
  };
  struct Case {
    uint32_t flags;
    Words want;
  };
  const Case cases[] = {
      {0, {}}, {1, b0}, {2, b1}, {4, b2}, {8, b3}, {12, cat({b2, b3})}, {15, cat({b0, b1, b2, b3})},
  };
  useClass(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    device->flushPending = 0x1FF;
    EXPECT_EQ(emit([&](uint32_t** p) { cilEmitSyncByFlags(device.get(), c.flags, p); }), c.want);
    // Bit 3 waits for engines 5 and 8, so exactly their two pending bits go: 0x1FF without 0x120
    // is 0xDF. The other flags leave the mask alone.
    EXPECT_EQ(device->flushPending, (c.flags & 8) ? 0x1FFu & ~0x120u : 0x1FFu);
  }

  // Class 14: bit 3 brings bits 1 and 2; the engines 3, 4, 5 (twice) and 8
  // each get a new fence value for their wait and flush.
  useClass(14);
  // The low half of each 0x44 word is the fence value, and each wait and flush pair shares one.
  // Engine 5 appears twice, first as 0x44020001 and 0x44030001, then with value 2. Bit 3 alone is
  // passed here, yet the words of bits 1 and 2 are present, unlike on class 16.
  const Words class14 = {0x54001808, 0x54001C03, 0x54001C04, 0x44040001, 0x44050001, 0x44060001, 0x44070001,
                         0x54005803, 0x44020001, 0x44030001, 0x54000802, 0x54000801, 0x44020002, 0x44030002,
                         0x440C0001, 0x440D0001};
  EXPECT_EQ(emit([&](uint32_t** p) { cilEmitSyncByFlags(device.get(), 8, p); }), class14);
  // The class 16 cases above took no fence values, so the counts start from zero here.
  EXPECT_EQ(device->fenceValue[5], 2u);
  EXPECT_EQ(device->fenceValue[8], 1u);
}

// Without a cursor the sequence goes into room of its own, which is
// committed but not submitted.
TEST_F(CilBuilders, SyncByFlagsWithoutACursorReservesItsOwnRoom) {
  useClass(16);
  cilEmitSyncByFlags(device.get(), 12, nullptr);
  EXPECT_TRUE(kernel.renders.empty()) << "nothing submitted by itself";
  // This submission brings the committed words out. They must equal those of flags 12 written
  // through a cursor, so both ways in have to stay in step.
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  EXPECT_EQ(submitted(), (Words{0x54005803, 0x55000008, 1, 0x55360004, 1, 0x18040000, 0x54000802, 0x54000801,
                                0x55000008, 8, 0x55220004, 8, 0x18040000}));
}

TEST_F(CilBuilders, DepthStencilOverride) {
  struct Case {
    uint32_t chipClass, flagBit, mode;
    Words want;
  };
  // With flagBit 1 one number appears three times: mode 2 gives 5, written as 5, as 0x50 (shifted
  // by 4) and inside 0x80A0 (0x8000 plus 5 shifted by 5). With flagBit 0 the two shifted copies
  // are left out, giving 0 and 0x8000, and the value after 0x24001800 gains 0x800000.
  const Case cases[] = {
      {13, 1, 2, {0x24001400, 5, 0x24001404, 0, 0x54001408, 0x54001802, 0x24001814, 0x50, 0x24001800, 14,
                  0x24001804, 0xFFFF, 0x54001804, 0x54001808, 0x54001C03, 0x24001C10, 0, 0x24001C00, 0x80A0,
                  0x24001C04, 0, 0x54001C04, 0x2400586C, 0}},
      {14, 0, 7, {0x24001400, 6, 0x24001404, 0, 0x54001408, 0x54001802, 0x24001814, 0, 0x24001800, 0x80000E,
                  0x24001804, 0xFFFF, 0x54001804, 0x54001808, 0x54001C03, 0x24001C10, 0, 0x24001C00, 0x8000,
                  0x24001C04, 0, 0x54001C04, 0x2400586C, 0}},
      {16, 1, 5, {0x24001400, 3, 0x24001404, 0, 0x54001408, 0x54001802, 0x24001814, 0x30, 0x24001800, 14,
                  0x24001804, 0xFFFF, 0x54001804, 0x54001808, 0x54001C03, 0x24001C10, 0, 0x24001C00, 0x8060,
                  0x24001C04, 0, 0x54001C04, 0x2400586C, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chipClass);
    useClass(c.chipClass);
    const CilDepthStencilOverride request = {c.flagBit, c.mode};
    const Words words = emit([&](uint32_t** p) { cilEmitDepthStencilOverride(device.get(), &request, p); });
    EXPECT_EQ(words.size(), 24u);
    EXPECT_EQ(words, c.want);
  }
}

TEST_F(CilBuilders, ClearPassSelect) {
  struct Case {
    const char* name;
    // Follows the builder's parameter order, with the third pass first. The packets still go out
    // as first, second, third.
    uint32_t setting, flagBit, mode, third, first, second, noDepth;
    Words want;
  };
  // Each value is a sum. The pass gives 0x10, 0x20 or 0x400, depth adds 8 unless noDepth is set,
  // and the low bits are 5 for flagBit 1 with mode 2 and 6 for flagBit 0 with mode 3. So the third
  // pass is 0x40D with depth and 0x405 without. The setting adds 0x4000000. The word 0x54005803
  // stands only between the first and the second pass.
  const Case cases[] = {
      {"all three passes", 0, 1, 2, 1, 1, 1, 0,
       {0x24005804, 0x1D, 0x54401001, 0x54005803, 0x24005804, 0x2D, 0x54401001, 0x24005804, 0x40D, 0x54401001}},
      {"all three with the small-triangle switch", 1, 1, 2, 1, 1, 1, 0,
       {0x24005804, 0x4000001D, 0x54401001, 0x54005803, 0x24005804, 0x4000002D, 0x54401001, 0x24005804,
        0x4000040D, 0x54401001}},
      {"second alone needs no sync", 0, 0, 3, 0, 0, 1, 1, {0x24005804, 0x26, 0x54401001}},
      {"third alone without depth", 0, 1, 2, 1, 0, 0, 1, {0x24005804, 0x405, 0x54401001}},
      {"none", 0, 1, 2, 0, 0, 0, 0, {}},
  };
  useClass(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readSettings({{"ZTGDW_DisableMeridal4SmallTrianglePerfFix", c.setting}});
    EXPECT_EQ(emit([&](uint32_t** p) {
                cilEmitClearPassSelect(device.get(), c.flagBit, c.mode, c.third, c.first, c.second, c.noDepth, p);
              }),
              c.want);
  }
}

TEST_F(CilBuilders, EmptyTargetSetWritesEightNullTargets) {
  CilTargetSet set = {};
  // Starts as true so that the false expected below must come from the builder.
  bool border = true;
  const Words words = emit([&](uint32_t** p) { border = cilEmitColorTargets(device.get(), &set, p); });
  EXPECT_FALSE(border);
  // Unused targets are written as zero and not skipped, one header and value for each of the
  // eight, with the header rising by 4 from 0x2400587c to 0x24005898.
  EXPECT_EQ(words, (Words{0x2400587c, 0, 0x24005880, 0, 0x24005884, 0, 0x24005888, 0, 0x2400588c, 0, 0x24005890, 0,
                          0x24005894, 0, 0x24005898, 0}));
}

}  // namespace
}  // namespace zticd
