// Power-up bus and chip checks on a started adapter: lane counts from the
// straps, the link-width restore, the re-POST and the strap check with each
// library result, the identity and configuration checks with their registry
// records, and the chip re-enable.
#include <cstring>

#include "power_fixture.h"

namespace {

using namespace power_test;

class PowerChecks : public PoweredAdapter {
 protected:
  // The tests compare port-80 codes, so that output is switched on here. Family 2 is one the strap
  // check handles; StrapCheckResults uses 5 for one it turns down. start() removes the previous
  // adapter, so a context pointer from an earlier call must not be used afterwards.
  AdapterContext* startChecked() {
    start();
    c_->port80Output = 1;
    c_->chipFamily = 2;
    return c_;
  }
  std::vector<uint8_t> newCodes(size_t from) {
    const std::vector<uint8_t> all = ntosPort80Codes();
    return std::vector<uint8_t>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  }
};

TEST(PowerChecksStraps, LaneCountFromTheStraps) {
  struct Case {
    uint8_t strap37, strapF1;
    uint32_t lanes;
  };
  // Bit 4 of the first strap and bit 2 of the second select the width: neither set is x16, the
  // first alone x8, the second alone x4, both x1. 0xEF with 0xFB sets every other bit and still
  // gives 16, so the rest is ignored.
  const Case cases[] = {{0x00, 0x00, 16}, {0x10, 0x00, 8},  {0x10, 0x04, 1},
                        {0x00, 0x04, 4},  {0xEF, 0xFB, 16}, {0xFF, 0xFF, 1}};
  for (const Case& k : cases) EXPECT_EQ(ZtgmLinkWidthFromStraps(k.strap37, k.strapF1), k.lanes) << int(k.strap37);
}

// A wider link than at boot is left alone; a narrower one gets the boot
// straps back and the MAC reset to the boot width.
TEST_F(PowerChecks, LinkWidthRestore) {
  startChecked();
  // Boot x8, now x16: increased.
  c_->bootRegisterSnapshot[0x37] = 0x10;
  // The snapshot keeps type 0 registers from offset 0 and type 8 registers from 0x100, so this
  // byte is the boot value of the register that biosSetRegister(8, 0xF1, ...) changes.
  c_->bootRegisterSnapshot[0x100 + 0xF1] = 0x00;
  biosSetRegister(0, 0x37, 0x00);
  biosSetRegister(8, 0xF1, 0x00);
  messages().clear();
  EXPECT_EQ(ZtgmRestorePciLinkWidth(c_), 1u);
  EXPECT_NE(messages().find("PCI link width changed from x8 to x16, increased, so ignore it!\n"), std::string::npos);
  EXPECT_EQ(biosRegister(0, 0x37), 0x00);

  // Boot x16, now x4: decreased, straps rewritten (only their bits) and the
  // MAC reset between the port-80 codes 0x8E and 0x8F.
  c_->bootRegisterSnapshot[0x37] = 0x00;
  c_->bootRegisterSnapshot[0x100 + 0xF1] = 0x00;
  biosSetRegister(0, 0x37, 0x21);
  // 0x21 has bit 4 clear and 0x85 has bit 2 set, which decodes to x4. The restore takes bit 2 from
  // the boot value 0x00 and keeps the rest, so 0x85 becomes 0x81 and 0x21 stays as it is.
  biosSetRegister(8, 0xF1, 0x85);
  adapterRegPoke(hw_, kAdapterVgaSeq, 0x2A, 1, 0x00);
  adapterRegPoke(hw_, kAdapterVgaCrtc, 0x35, 1, 0xFF);
  adapterRegPoke(hw_, kAdapterVgaCrtc, 0x11, 1, 0xFF);
  // The first two ranges interleave as 8-byte pairs up to 0x48C7F, and the third follows from
  // 0x48C80 in 4-byte steps. A different value in each slot makes a lost or swapped entry visible
  // after the reset.
  for (uint32_t i = 0; i < 16; ++i) {
    adapterRegPoke(hw_, kAdapterMmio, 0x48C00 + 8 * i, 4, 0x1000 + i);
    adapterRegPoke(hw_, kAdapterMmio, 0x48C04 + 8 * i, 4, 0x2000 + i);
    adapterRegPoke(hw_, kAdapterMmio, 0x48C80 + 4 * i, 4, 0x3000 + i);
  }
  const size_t mark = ntosPort80Codes().size();
  messages().clear();
  EXPECT_EQ(ZtgmRestorePciLinkWidth(c_), 1u);
  EXPECT_NE(messages().find("PCI link width changed from x16 to x4, decreased, now restore strap and link switch!\n"),
            std::string::npos);
  EXPECT_EQ(biosRegister(0, 0x37), 0x21);
  EXPECT_EQ(biosRegister(8, 0xF1), 0x81);
  EXPECT_EQ(newCodes(mark), (std::vector<uint8_t>{0x8E, 0x8F}));
  EXPECT_EQ(seq(0x2A), 0x00) << "MAC reset ends with sequencer 0x2A cleared";
  EXPECT_EQ(crtc(0xA7) & 1, 1) << "MAC reset ran";
  // The extended registers were unlocked, the swizzling ranges kept.
  EXPECT_EQ(seq(0x08), 0x06);
  EXPECT_EQ(crtc(0x38), 0x48);
  EXPECT_EQ(crtc(0x39), 0xA5);
  EXPECT_EQ(crtc(0x35), 0x0F);
  EXPECT_EQ(crtc(0x11), 0x7F);
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(mmio32(0x48C00 + 8 * i), 0x1000 + i);
    EXPECT_EQ(mmio32(0x48C04 + 8 * i), 0x2000 + i);
    EXPECT_EQ(mmio32(0x48C80 + 4 * i), 0x3000 + i);
  }
}

// The re-POST with each library result: retries, repairs and the record
// of an unrecoverable result.
TEST_F(PowerChecks, RepostResults) {
  struct Case {
    const char* name;
    std::vector<uint32_t> results;
    uint32_t posts;
    std::vector<uint8_t> codes;
    uint32_t failCount;
    uint32_t recorded;
  };
  // Result 16 counts as success like 0. A 23 is repaired and posted again, and the following 0
  // ends it with nothing recorded. A 22 gets its own repair and a second post; when that also
  // gives 22, the path through 0x46, 0x9F and 0xA0 posts a last time and records 22. A 5 takes
  // that last path at once, hence two posts.
  const Case cases[] = {
      {"Success", {0}, 1, {0x97, 0x45}, 0, 0},
      {"Accepted", {16}, 1, {0x97, 0x45}, 0, 0},
      {"MemorySizeRepaired", {23, 0}, 2, {0x97, 0x45, 0x98, 0x9A}, 0, 0},
      {"LinkWidthTwice", {22, 22}, 3, {0x97, 0x45, 0x9B, 0x9C, 0x9D, 0x46, 0x9F, 0xA0}, 1, 22},
      {"Unrecoverable", {5}, 2, {0x97, 0x45, 0x46, 0x9F, 0xA0}, 1, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    startChecked();
    // regDword returns 0 for a missing value, so deleting both makes each case count from zero;
    // otherwise a failure recorded by an earlier case could carry over.
    regDeleteValue(dxgkRegistryPath(a_), "PowerTestCBPostFailCount");
    regDeleteValue(dxgkRegistryPath(a_), "PowerTestCBPostErr");
    c_->bootRegisterSnapshot[0x36] = 0x44;
    c_->bootRegisterSnapshot[0x100 + 0xF1] = 0x00;
    biosSetRegister(0, 0x37, 0x00);
    biosSetRegister(8, 0xF1, 0x00);
    ZtgmSavePowerDownState(c_);
    biosBoard().postResults = k.results;
    biosClearCallLog();
    const size_t mark = ntosPort80Codes().size();
    const uint32_t mappings = ntosMappedIoCount();
    // The return value is 1 even for the unrecoverable results; the failure shows only in the
    // registry values and the codes.
    EXPECT_EQ(ZtgmCbiosPost(c_), 1u);
    EXPECT_EQ(biosCallCount("CBiosPost"), k.posts);
    EXPECT_EQ(newCodes(mark), k.codes);
    EXPECT_EQ(regDword("PowerTestCBPostFailCount"), k.failCount);
    EXPECT_EQ(regDword("PowerTestCBPostErr"), k.recorded);
    // The strap list handed over: 52 and 1, six entries, count 6 at byte 48.
    const std::vector<uint8_t> list = biosLastStrapList();
    ASSERT_EQ(list.size(), 52u);
    // Entries are four bytes long and start at byte 8, with the register type first, the index
    // third and the value last: {0, 0x40, 0x36, 0x44} carries the 0x44 put in the snapshot above.
    // The tail at byte 24 is therefore the fifth and sixth entries.
    const uint8_t head[20] = {52, 0, 0, 0, 1, 0, 0, 0, 0, 0x40, 0x36, 0x44, 0, 0x67, 0x37, 0, 0, 0x38, 0x68, 0};
    EXPECT_EQ(std::memcmp(list.data(), head, sizeof(head)), 0);
    const uint8_t tail[8] = {8, 0x01, 0xF0, 0, 8, 0x80, 0xF1, 0};
    EXPECT_EQ(std::memcmp(list.data() + 24, tail, sizeof(tail)), 0);
    EXPECT_EQ(list[48], 6);
    EXPECT_EQ(ntosMappedIoCount(), mappings) << "the 32 MB window is unmapped again";
    // The pointers must be cleared after the removal: start() would remove a non-null a_ again,
    // and TearDown would write through c_. hw_ stays set so that the next start() destroys the
    // hardware.
    ASSERT_EQ(dxgkRemoveAdapter(a_), STATUS_SUCCESS);
    a_ = nullptr;
    c_ = nullptr;
  }
}

// The strap check with each library result.
TEST_F(PowerChecks, StrapCheckResults) {
  struct Case {
    const char* name;
    std::vector<uint32_t> results;
    uint32_t calls;
    std::vector<uint8_t> codes;
    bool fatal;
  };
  // A 23 is repaired and checked once more. A 22 also gets one repair and one new check, but a
  // second 22 is fatal, with no third call as in the re-POST. A 9 is fatal at once, so 0x8B
  // follows 0x82 directly.
  const Case cases[] = {
      {"Success", {0}, 1, {0x82}, false},
      {"Accepted", {16}, 1, {0x82}, false},
      {"MemorySizeRepaired", {23, 0}, 2, {0x82, 0x83, 0x86}, false},
      {"LinkWidthTwice", {22, 22}, 2, {0x82, 0x87, 0x88, 0x89, 0x8B}, true},
      {"Other", {9}, 1, {0x82, 0x8B}, true},
  };
  startChecked();
  ZtgmSavePowerDownState(c_);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    biosBoard().strapResults = k.results;
    biosClearCallLog();
    messages().clear();
    const size_t mark = ntosPort80Codes().size();
    ZtgmCheckAndRestoreStrapReg(c_);
    EXPECT_EQ(biosCallCount("CBiosCheckAndRestoreStrapReg"), k.calls);
    EXPECT_EQ(newCodes(mark), k.codes);
    EXPECT_EQ(messages().find("Fatal error occured even after reset PCI link!\n") != std::string::npos, k.fatal);
    const std::vector<uint8_t> list = biosLastStrapList();
    ASSERT_EQ(list.size(), 52u);
    // The first byte is 0 here, where the list of the re-POST carries 52, although both lists are
    // 52 bytes long.
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[48], 6);
  }
  // Another chip family: not checked.
  c_->chipFamily = 5;
  biosClearCallLog();
  messages().clear();
  ZtgmCheckAndRestoreStrapReg(c_);
  EXPECT_EQ(biosCallCount("CBiosCheckAndRestoreStrapReg"), 0u);
  EXPECT_NE(messages().find("STRAPPING CHECKING FOR THIS CHIP FAMILY IS NOT IMPLEMENTED YET!!!!\n"), std::string::npos);
  // Without the library function nothing happens.
  c_->chipFamily = 2;
  biosRemoveFunction("CBiosCheckAndRestoreStrapReg");
  biosClearCallLog();
  ZtgmCheckAndRestoreStrapReg(c_);
  EXPECT_EQ(biosCallCount("CBiosCheckAndRestoreStrapReg"), 0u);
}

// A changed identity is recorded and counted; a changed BAR0 is written
// back; an unchanged header passes.
TEST_F(PowerChecks, IdentityAndHeaderChecks) {
  startChecked();
  // Both checks compare against the configuration block saved here, so the save has to come before
  // them. They return 1 for a match and 0 for a difference.
  ZtgmSavePowerDownState(c_);
  EXPECT_EQ(ZtgmCheckHwIdsOfPciCfg(c_), 1u);
  EXPECT_EQ(ZtgmCheckPciCfgAfterResume(c_), 1u);

  // The revision id changed (read-only: the repair cannot hold).
  const uint8_t revision = 0x7E;
  adapterPciConfigPoke(hw_, 8, &revision, 1);
  messages().clear();
  size_t mark = ntosPort80Codes().size();
  EXPECT_EQ(ZtgmCheckHwIdsOfPciCfg(c_), 0u);
  EXPECT_EQ(regDword("PowerTestHwIdsFailCount"), 1u);
  RegValue ids;
  ASSERT_TRUE(regGetValue(dxgkRegistryPath(a_), "PowerTestHwIdsOfPciCfg", &ids));
  ASSERT_EQ(ids.data.size(), 12u);
  // The record holds the ids as found, not as saved: the changed revision is at byte 8, its offset
  // in the configuration header.
  EXPECT_EQ(ids.data[8], 0x7E);
  EXPECT_EQ(ids.data[0] | ids.data[1] << 8, 0x5A74);
  EXPECT_NE(messages().find("Hardware ID is not correct, please consider reset bus link!\n"), std::string::npos);
  EXPECT_EQ(newCodes(mark), (std::vector<uint8_t>{0x94, 0x95}));
  // The saved revision is put back so that BAR0 is the only difference the header check finds
  // next.
  adapterPciConfigPoke(hw_, 8, &c_->powerSavedConfig[8], 1);

  // BAR0 lost: written back from the saved header.
  uint32_t saved;
  std::memcpy(&saved, c_->powerSavedConfig + 0x10, 4);
  const uint32_t lost = 0;
  adapterPciConfigPoke(hw_, 0x10, &lost, 4);
  mark = ntosPort80Codes().size();
  // A mismatch returns 0 even though BAR0 is written back successfully, so 0 means that a
  // difference was found, not that it remains.
  EXPECT_EQ(ZtgmCheckPciCfgAfterResume(c_), 0u);
  uint32_t bar0 = 0;
  adapterPciConfigRead(hw_, 0x10, &bar0, 4);
  EXPECT_EQ(bar0, saved);
  EXPECT_EQ(regDword("PowerTestPciCfgFailCount"), 1u);
  RegValue last, current;
  ASSERT_TRUE(regGetValue(dxgkRegistryPath(a_), "PowerTestPciCfgLast", &last));
  ASSERT_TRUE(regGetValue(dxgkRegistryPath(a_), "PowerTestPciCfgCurrent", &current));
  ASSERT_EQ(last.data.size(), 256u);
  ASSERT_EQ(current.data.size(), 256u);
  EXPECT_EQ(std::memcmp(last.data.data(), c_->powerSavedConfig, 256), 0);
  EXPECT_EQ(current.data[0x10], 0);
  EXPECT_EQ(newCodes(mark), (std::vector<uint8_t>{0x91}));
}

// The value a write hook returns is what the register keeps. Handing back the stored value makes
// each write disappear, as on a chip that does not respond.
uint32_t dropWrites(void*, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t stored, uint32_t) {
  return stored;
}
uint32_t passReads(void*, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t stored) { return stored; }

TEST_F(PowerChecks, ChipReenable) {
  startChecked();
  EXPECT_EQ(mmio32(0x850C) & 2, 2u) << "set at initialisation";
  EXPECT_EQ(ZtgmReenableChip(c_), 1u);
  adapterRegPoke(hw_, kAdapterMmio, 0x850C, 4, 0);
  EXPECT_EQ(ZtgmReenableChip(c_), 1u);
  EXPECT_EQ(mmio32(0x850C) & 2, 2u);
  // The bit is cleared before the hook goes in, so 0 is the stored value that dropWrites
  // preserves. ZtgmReenableChip then cannot get bit 1 set and returns 0.
  adapterRegPoke(hw_, kAdapterMmio, 0x850C, 4, 0);
  const uint32_t hook = adapterAddHook(hw_, kAdapterMmio, 0x850C, 4, passReads, dropWrites, nullptr);
  messages().clear();
  EXPECT_EQ(ZtgmReenableChip(c_), 0u);
  EXPECT_NE(messages().find("Reenable Chip at MM850C failed\n"), std::string::npos);
  // The hook is removed before the test ends, so that the driver unload in TearDown meets a
  // register that takes writes again.
  adapterRemoveHook(hw_, hook);
}

}  // namespace
