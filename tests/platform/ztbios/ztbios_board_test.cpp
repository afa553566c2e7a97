// BIOS calls, mode lists, EDIDs and monitor records answered from the board.
#include <cstring>

#include "adapter_control.h"
#include "ntos_control.h"
#include "ztbios_fixture.h"

using namespace ztbios_test;

namespace {

// Esi, Edi and Spare start at zero, and so do Ecx and Edx unless given, so a non-zero value found
// there after a call was put there by the call. A test that passes input in Edi, such as the clock
// one, sets it on the returned record.
CBiosInt10Regs regs(uint32_t ax, uint32_t bx, uint32_t cx = 0, uint32_t dx = 0) {
  return CBiosInt10Regs{ax, bx, cx, dx, 0, 0, 0};
}

}  // namespace

// Eax selects the function, and its low word reads 0x004F afterwards if the function succeeded.
// The return value of CBiosInt10 is a separate answer, so a passing status alone does not say that
// the function did its work.
TEST_F(BoundLibrary, Int10FunctionsAnswerFromTheBoard) {
  ztplat::BiosBoard& b = ztplat::biosBoard();

  CBiosInt10Regs r = regs(0x4F14, 0);
  ASSERT_EQ(CBiosInt10(ext(), &r), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(r.Eax & 0xFFFF, 0x004Fu);
  EXPECT_EQ(r.Ebx, b.versionWord);
  // Esi packs two answers: the supported devices in the high half and the memory size in the low
  // half. The size fits 16 bits because of its unit: 256 * 1024 / 64 = 4096.
  EXPECT_EQ(r.Esi >> 16, b.supportedDevices);
  EXPECT_EQ(r.Esi & 0xFFFF, 4096u) << "256 MB in 64 KB units";

  // Detection answers only the requested outputs that carry a monitor.
  r = regs(0x4F14, 4, CBIOS_DEVICE_DVI | CBIOS_DEVICE_HDMI1);
  ASSERT_EQ(CBiosInt10(ext(), &r), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(r.Ecx, CBIOS_DEVICE_DVI);
  // Writing the board's record is enough for the next call to see the monitor; the library is not
  // bound again. The wider request also brings in the CRT, which was connected before but not
  // asked for.
  ztplat::biosOutput(CBIOS_DEVICE_HDMI1)->connected = true;
  r = regs(0x4F14, 4, CBIOS_DEVICE_ALL);
  CBiosInt10(ext(), &r);
  EXPECT_EQ(r.Ecx, CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI | CBIOS_DEVICE_HDMI1);

  // A clock set through 0x4F14/5 reads back through 0x4F14/0x105.
  r = regs(0x4F14, 5, CBIOS_CLOCK_ECLK, 0);
  // The clock travels in Edi as 10000 units per step of the value checked below, so 300 is passed
  // as 3000000.
  r.Edi = 300 * 10000;
  ASSERT_EQ(CBiosInt10(ext(), &r), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(r.Eax & 0xFFFF, 0x004Fu);
  r = regs(0x4F14, 0x105, CBIOS_CLOCK_ECLK);
  CBiosInt10(ext(), &r);
  // Adding half a step before the division rounds to the nearest step, so a clock that lands
  // slightly off still passes: 2995000 to 3004999 give 300.
  EXPECT_EQ((r.Edi + 5000) / 10000, 300u);

  // Active devices round trip.
  r = regs(0x4F90, 0, CBIOS_DEVICE_DVI, CBIOS_DEVICE_CRT);
  CBiosInt10(ext(), &r);
  // Building a new record clears Ecx and Edx, so the two device sets read below come from the
  // library and are not left over from the call that set them.
  r = regs(0x4F91, 0);
  CBiosInt10(ext(), &r);
  EXPECT_EQ(r.Ecx, CBIOS_DEVICE_DVI);
  EXPECT_EQ(r.Edx, CBIOS_DEVICE_CRT);

  // Device information by library device number.
  r = regs(0x4F98, 0, CBIOS_DEVNUM_DVI);
  // Ecx goes in as a device number and not as a device bit; the bit comes back in Ebx. The same
  // register then returns the connection state, so the input is overwritten.
  CBiosInt10(ext(), &r);
  EXPECT_EQ(r.Eax & 0xFFFF, 0x004Fu);
  EXPECT_EQ(r.Ebx, CBIOS_DEVICE_DVI);
  EXPECT_EQ(r.Ecx, 1u);
  EXPECT_EQ(r.Edx, 0x2Cu);
  EXPECT_EQ(r.Esi, 1920u);
  EXPECT_EQ(r.Edi, 1080u);
  EXPECT_EQ(r.Spare, 1u);

  // Functions the board does not know run but fail.
  for (CBiosInt10Regs bad : {regs(0x4F77, 0), regs(0x4F14, 0x0999), regs(0x4F98, 0, 15), regs(0x1234, 0)}) {
    // The loop variable is a copy because the call writes into its record. The four cases are an
    // unknown function, an unknown sub-function of 0x4F14, a device number without an output, and
    // a function outside the 0x4Fxx range.
    EXPECT_EQ(CBiosInt10(ext(), &bad), CBIOS_STATUS_SUCCESS);
    EXPECT_NE(bad.Eax & 0xFFFF, 0x004Fu) << std::hex << bad.Eax;
  }
}

TEST_F(BoundLibrary, DeviceModeListsFollowTheBoard) {
  uint32_t size = 0;
  ASSERT_EQ(CBiosGetDeviceModeListBufferSize(ext(), CBIOS_DEVICE_DVI, &size), CBIOS_STATUS_SUCCESS);
  ASSERT_EQ(size % sizeof(CBiosModeEntry), 0u);
  uint32_t count = size / sizeof(CBiosModeEntry);
  EXPECT_EQ(count, ztplat::biosOutput(CBIOS_DEVICE_DVI)->modes.size());

  // Four spare entries make the capacity larger than the list, so the check that got equals size
  // shows that the call wrote back the bytes used and did not leave the capacity standing.
  std::vector<CBiosModeEntry> buffer(count + 4);
  // The Size of the first entry is an input that tells the library which entry layout the caller
  // was built with. It has to be written before the call, and the test writes it again before it
  // reuses the buffer.
  buffer[0].Size = sizeof(CBiosModeEntry);
  uint32_t capacity = static_cast<uint32_t>(buffer.size() * sizeof(CBiosModeEntry));
  uint32_t got = capacity;
  ASSERT_EQ(CBiosGetDeviceModeList(ext(), CBIOS_DEVICE_DVI, buffer.data(), &got), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(got, size);
  bool has1080 = false;
  for (uint32_t i = 0; i < count; ++i) has1080 |= buffer[i].Width == 1920 && buffer[i].Height == 1080;
  EXPECT_TRUE(has1080);

  // The length goes in as the room available and comes back as the room needed, also when the call
  // refuses, so a caller can allocate that much and try again.
  got = size - 1;  // one byte short
  buffer[0].Size = sizeof(CBiosModeEntry);
  EXPECT_EQ(CBiosGetDeviceModeList(ext(), CBIOS_DEVICE_DVI, buffer.data(), &got), CBIOS_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(got, size);
  buffer[0].Size = 0;  // the caller did not write the entry size
  // The room is ample again, which leaves the zero entry size as the sole reason for the refusal.
  got = capacity;
  EXPECT_EQ(CBiosGetDeviceModeList(ext(), CBIOS_DEVICE_DVI, buffer.data(), &got), CBIOS_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(CBiosGetDeviceModeListBufferSize(ext(), CBIOS_DEVICE_TV, &size), CBIOS_STATUS_INVALID_PARAMETER)
      << "no such output on the board";

  // The adapter list holds every output's modes once.
  ASSERT_EQ(CBiosGetAdapterModeListBufferSize(ext(), &size), CBIOS_STATUS_SUCCESS);
  // The spare entry keeps the vector non-empty, so that writing the first entry's Size is valid
  // for any size reported.
  std::vector<CBiosModeEntry> all(size / sizeof(CBiosModeEntry) + 1);
  all[0].Size = sizeof(CBiosModeEntry);
  got = static_cast<uint32_t>(all.size() * sizeof(CBiosModeEntry));
  ASSERT_EQ(CBiosGetAdapterModeList(ext(), all.data(), &got), CBIOS_STATUS_SUCCESS);
  // The bounds come from got, not from the vector, so the unused spare entry stays out of the
  // comparison. Two entries count as the same mode when width, height and refresh agree, whatever
  // their other fields hold.
  for (size_t i = 0; i < got / sizeof(CBiosModeEntry); ++i)
    for (size_t j = i + 1; j < got / sizeof(CBiosModeEntry); ++j)
      EXPECT_FALSE(all[i].Width == all[j].Width && all[i].Height == all[j].Height && all[i].Refresh == all[j].Refresh);

  // Refresh is in hundredths of a hertz: 6000 is 60 Hz and 8500 is 85 Hz. The call returns a yes
  // or no and not a status, hence the comparison with zero.
  CBiosTimingSupportQuery q{20, CBIOS_DEVICE_DVI, 1920, 1080, 6000};
  EXPECT_NE(CBiosIsDisplayTimingSupportedByDevice(ext(), &q), 0u);
  q.Refresh = 8500;
  EXPECT_EQ(CBiosIsDisplayTimingSupportedByDevice(ext(), &q), 0u);
}

TEST_F(BoundLibrary, EdidsAreReadAndInstalled) {
  uint8_t edid[256];
  // The filler makes untouched bytes visible. Without it the zero expected at byte 128 could have
  // been there before the call.
  std::memset(edid, 0xEE, sizeof(edid));
  CBiosEdidRequest req{};
  req.Size = sizeof(req);
  req.Buffer = edid;
  req.Length = sizeof(edid);
  req.Device = CBIOS_DEVICE_DVI;
  ASSERT_EQ(CBiosGetEdid(ext(), &req), CBIOS_STATUS_SUCCESS);
  const uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(std::memcmp(edid, header, 8), 0);
  uint8_t sum = 0;
  // The last byte of an EDID block is chosen so that its 128 bytes add up to 0 modulo 256, which
  // is why the sum is kept in eight bits and includes that byte.
  for (int i = 0; i < 128; ++i) sum = static_cast<uint8_t>(sum + edid[i]);
  EXPECT_EQ(sum, 0) << "checksum";
  // The width is split over two bytes: 1920 is 0x780, so byte 56 holds 0x80 and the upper half of
  // byte 58 holds 7, giving 0x700 | 0x80.
  EXPECT_EQ(edid[56] | (edid[58] >> 4) << 8, 1920) << "preferred width in the first detailed timing";
  EXPECT_EQ(edid[128], 0) << "rest of the buffer cleared";

  req.Device = CBIOS_DEVICE_HDMI1;  // no monitor
  EXPECT_EQ(CBiosGetEdid(ext(), &req), CBIOS_STATUS_FAILED);
  req.Size = 28;  // the 32-bit size of the record is too small for this build
  // The device goes back to one with a monitor, so the refusal can come only from the record's
  // Size.
  req.Device = CBIOS_DEVICE_DVI;
  EXPECT_EQ(CBiosGetEdid(ext(), &req), CBIOS_STATUS_INVALID_PARAMETER);

  void* fn = nullptr;
  ASSERT_EQ(CBiosGetProcAddress("CBiosSetEdid", &fn), CBIOS_STATUS_SUCCESS);
  auto setEdid = reinterpret_cast<PFN_CBiosSetEdid>(fn);
  CBiosSetEdidRequest set{};
  set.Size = sizeof(set);
  set.Device = CBIOS_DEVICE_DVI;
  // The block read from the monitor above serves as the one to install; the 128 bytes given as its
  // length are the base block alone.
  set.Edid = edid;
  set.Length = 128;
  set.Channel = 2;
  ASSERT_EQ(setEdid(ext(), &set), CBIOS_STATUS_SUCCESS);
  // Installed blocks are kept per device and channel: the one stored for channel 2 must not appear
  // under channel 0.
  EXPECT_EQ(ztplat::biosInstalledEdid(CBIOS_DEVICE_DVI, 2).size(), 128u);
  EXPECT_TRUE(ztplat::biosInstalledEdid(CBIOS_DEVICE_DVI, 0).empty());
  // A null pointer removes the block installed for that device and channel. It counts as a
  // success, although Length still says 128.
  set.Edid = nullptr;
  ASSERT_EQ(setEdid(ext(), &set), CBIOS_STATUS_SUCCESS);
  EXPECT_TRUE(ztplat::biosInstalledEdid(CBIOS_DEVICE_DVI, 2).empty());
}

TEST_F(BoundLibrary, TimingsAreConsistent) {
  void* fn = nullptr;
  ASSERT_EQ(CBiosGetProcAddress("CBiosGetModeTiming", &fn), CBIOS_STATUS_SUCCESS);
  auto getModeTiming = reinterpret_cast<PFN_CBiosGetModeTiming>(fn);
  CBiosModeTimingMode mode{24, 1280, 1024, 6000, {0, 0}};
  CBiosTiming t{};
  // The request holds pointers to the mode and the timing, so the later change of mode.Width takes
  // effect without building the request again.
  CBiosModeTimingRequest req{sizeof(CBiosModeTimingRequest), CBIOS_DEVICE_CRT, &mode, &t};
  ASSERT_EQ(getModeTiming(ext(), &req), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(t.HActive, 1280);
  EXPECT_EQ(t.VActive, 1024);
  EXPECT_GT(t.HTotal, t.HSyncEnd);
  EXPECT_GT(t.HSyncEnd, t.HSyncStart);
  EXPECT_GE(t.HSyncStart, t.HBlankStart);
  EXPECT_GT(t.VTotal, t.VSyncEnd);
  // Refresh is in hundredths of a hertz and the clock in hundreds of hertz, which together give
  // the divisor 10000. Totals of 1688 by 1066, for example, give 1079644, about 108 MHz. The
  // product before the division is 10796448000, beyond 32 bits, hence the 64-bit factor.
  EXPECT_EQ(t.PixelClock, uint64_t{t.HTotal} * t.VTotal * 6000 / 10000) << "100 Hz units";
  mode.Width = 0;
  EXPECT_EQ(getModeTiming(ext(), &req), CBIOS_STATUS_INVALID_PARAMETER);
}

TEST_F(BoundLibrary, MonitorAttributesAndCombinations) {
  void* fn = nullptr;
  ASSERT_EQ(CBiosGetProcAddress("CBiosQueryConnectedMonitorAttribute", &fn), CBIOS_STATUS_SUCCESS);
  auto query = reinterpret_cast<PFN_CBiosQueryConnectedMonitorAttribute>(fn);
  CBiosMonitorAttribute a{};
  a.Size = sizeof(a);
  a.Device = CBIOS_DEVICE_DVI;
  ASSERT_EQ(query(ext(), &a), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(a.MonitorType, 16u);
  EXPECT_EQ(std::memcmp(a.MonitorId, "ZTM", 3), 0);
  a.Device = CBIOS_DEVICE_HDMI1;
  EXPECT_EQ(query(ext(), &a), CBIOS_STATUS_FAILED) << "nothing attached";

  ASSERT_EQ(CBiosGetProcAddress("CBiosCheckDeviceCombination", &fn), CBIOS_STATUS_SUCCESS);
  auto check = reinterpret_cast<PFN_CBiosCheckDeviceCombination>(fn);
  struct Case {
    uint32_t set;
    uint32_t answer;
  } cases[] = {{CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI, 1},
               {CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI | CBIOS_DEVICE_HDMI1, 0},
               {CBIOS_DEVICE_TV, 0},
               {0, 0}};
  for (const Case& c : cases) {
    CBiosDeviceCombination req{20, 1, c.set, 0xFF, 0};
    // The status is a success for refused sets too; the verdict is in Answer. Two connected
    // outputs are accepted, while three at once, an output the board lacks and the empty set are
    // not.
    ASSERT_EQ(check(ext(), &req), CBIOS_STATUS_SUCCESS);
    EXPECT_EQ(req.Answer, c.answer) << std::hex << c.set;
  }
}

// With a chip on the board the library's detection, device information,
// non-destructive detection, hot-plug query and EDID reads follow the chip's
// connectors, not the outputs' own words.
TEST_F(BoundLibrary, WithAChipMonitorsAreSensedAndReadThroughItsConnectors) {
  ztplat::ntosReset();
  ztplat::ZtAdapter* chip = ztplat::adapterCreate(ztplat::adapterDefaultBoard());
  ASSERT_NE(chip, nullptr);
  ztplat::BiosBoard& b = ztplat::biosBoard();
  // The port comes from the board's record, so the chip's connector and the hot-plug query further
  // down refer to the same line.
  const uint32_t hdmiPort = ztplat::biosOutput(CBIOS_DEVICE_HDMI1)->hpdPort;
  ASSERT_TRUE(ztplat::adapterSetConnector(chip, CBIOS_DEVICE_DVI, ztplat::kAdapterConnectorDvi, 1));
  ASSERT_TRUE(ztplat::adapterSetConnector(chip, CBIOS_DEVICE_HDMI1, ztplat::kAdapterConnectorHdmi, hdmiPort));
  b.chip = chip;
  std::vector<uint8_t> monitor(256);  // a base block and one extension
  // Since 3 is odd, the 256 values are all different, and a shifted, swapped or repeated block
  // would show. Byte 0 is 1 where an EDID header has 0, so the read has to hand over the bytes
  // without judging them.
  for (uint32_t i = 0; i < 256; ++i) monitor[i] = static_cast<uint8_t>(i * 3 + 1);
  uint8_t edid[256];
  CBiosEdidRequest req{};
  req.Size = sizeof(req);
  req.Buffer = edid;
  req.Length = sizeof(edid);
  struct Row {
    bool plugged;
    uint32_t found;
  };
  // The board's DVI says connected, its HDMI1 not; only the chip counts.
  for (const Row& r : {Row{false, 0}, Row{true, CBIOS_DEVICE_HDMI1}, Row{false, 0}}) {
    SCOPED_TRACE(r.plugged);
    if (r.plugged) {
      ztplat::adapterPlugMonitor(chip, CBIOS_DEVICE_HDMI1, monitor.data(), 256);
    } else {
      // The first row unplugs a connector that holds no monitor yet, so this also covers an unplug
      // with no plug before it.
      ztplat::adapterUnplugMonitor(chip, CBIOS_DEVICE_HDMI1);
    }
    CBiosInt10Regs q = regs(0x4F14, 4, CBIOS_DEVICE_DVI | CBIOS_DEVICE_HDMI1);
    ASSERT_EQ(CBiosInt10(ext(), &q), CBIOS_STATUS_SUCCESS);
    EXPECT_EQ(q.Ecx, r.found);
    q = regs(0x4F98, 0, 11);  // HDMI1's library number
    ASSERT_EQ(CBiosInt10(ext(), &q), CBIOS_STATUS_SUCCESS);
    EXPECT_EQ(q.Ecx & 0xFF, r.plugged ? 1u : 0u);
    // The start value is one that no row expects, so a call that leaves the output alone fails the
    // check even when nothing should be found.
    uint32_t found = 0xFFFF;
    ASSERT_EQ(CBiosNonDestructiveDeviceDetect(ext(), CBIOS_DEVICE_ALL, &found), CBIOS_STATUS_SUCCESS);
    EXPECT_EQ(found, r.found);
    CBiosHpdStatus hpd{};
    hpd.Size = sizeof(hpd);
    hpd.Port = hdmiPort;
    ASSERT_EQ(CBiosHpdQueryDeviceStatus(ext(), &hpd), CBIOS_STATUS_SUCCESS);
    EXPECT_EQ(hpd.Devices, r.found);
    std::memset(edid, 0xEE, sizeof(edid));
    req.Device = CBIOS_DEVICE_HDMI1;
    EXPECT_EQ(CBiosGetEdid(ext(), &req), r.plugged ? CBIOS_STATUS_SUCCESS : CBIOS_STATUS_FAILED);
    if (r.plugged) {
      EXPECT_EQ(std::memcmp(edid, monitor.data(), 256), 0) << "the bytes the monitor answers on the DDC bus";
    }
    req.Device = CBIOS_DEVICE_DVI;
    EXPECT_EQ(CBiosGetEdid(ext(), &req), CBIOS_STATUS_FAILED) << "no monitor on the chip's DVI connector";
  }
  // The board lets go of the chip before the chip is destroyed, because TearDown still calls the
  // library and would otherwise do so with a dangling pointer.
  b.chip = nullptr;
  ztplat::adapterDestroy(chip);
}

namespace {

// A wired chip: its connectors start with the board's monitors; a later
// write of an output's record reaches its connector without an edge on the
// hot-plug line; a monitor attached on the chip alone stays; an unwired
// chip is forgotten.
TEST_F(BoundLibrary, AWiredChipFollowsTheBoardsLaterWrites) {
  ztplat::ntosReset();
  ztplat::ZtAdapter* chip = ztplat::adapterCreate(ztplat::adapterDefaultBoard());
  ASSERT_NE(chip, nullptr);
  ztplat::BiosBoard& b = ztplat::biosBoard();
  ztplat::biosWireChip(chip);
  ASSERT_EQ(b.chip, chip);
  const std::vector<uint8_t> other = ztplat::biosMakeEdid(1600, 1200, 60, false);
  // The lambda uses EXPECT_EQ because ASSERT_EQ returns without a value, which a function with a
  // result cannot do.
  auto found = [this] {
    CBiosInt10Regs q = regs(0x4F14, 4, CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI | CBIOS_DEVICE_HDMI1);
    EXPECT_EQ(CBiosInt10(ext(), &q), CBIOS_STATUS_SUCCESS);
    return q.Ecx;
  };
  // The steps add up: each row starts from the state the previous ones left, so the order of the
  // rows is part of the test.
  struct Row {
    const char* step;
    uint32_t found;
  } rows[] = {{"at power-on", CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI},
              {"board: DVI taken away", CBIOS_DEVICE_CRT},
              {"chip: HDMI1 attached", CBIOS_DEVICE_CRT | CBIOS_DEVICE_HDMI1},
              {"board: CRT exchanged", CBIOS_DEVICE_CRT | CBIOS_DEVICE_HDMI1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.step);
    // These compare pointers, not text. It works because r refers to an element of rows and the
    // four strings differ, so no two rows can share an address. The first row matches none of them
    // and checks the state after wiring.
    if (r.step == rows[1].step) ztplat::biosOutput(CBIOS_DEVICE_DVI)->connected = false;
    if (r.step == rows[2].step) ztplat::adapterPlugMonitor(chip, CBIOS_DEVICE_HDMI1, other.data(), 128);
    if (r.step == rows[3].step) ztplat::biosOutput(CBIOS_DEVICE_CRT)->edid = other;
    EXPECT_EQ(found(), r.found);
    EXPECT_EQ(ztplat::adapterMonitorSensed(chip, CBIOS_DEVICE_DVI), r.step == rows[0].step);
  }
  // Attaching a monitor on the chip does not write back to the board's record; changes travel from
  // board to chip.
  EXPECT_FALSE(ztplat::biosOutput(CBIOS_DEVICE_HDMI1)->connected);
  uint8_t edid[128];
  CBiosEdidRequest req{};
  req.Size = sizeof(req);
  req.Buffer = edid;
  req.Length = sizeof(edid);
  req.Device = CBIOS_DEVICE_CRT;
  ASSERT_EQ(CBiosGetEdid(ext(), &req), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(edid[56], 0x40) << "1600 = 0x640: the exchanged monitor on the DDC bus";
  // DVI's port 1 line (0x200000) and HDMI1's port 3 line (0x100000): only
  // the attach on the chip latched.
  ztplat::adapterRegWrite(chip, ztplat::kAdapterMmio, 0x8574, 4, 0);
  // The mask keeps the two lines named above. DVI's bit stays clear although its monitor went
  // away, since that change came from the board's record.
  EXPECT_EQ(ztplat::adapterRegRead(chip, ztplat::kAdapterMmio, 0x8574, 4) & 0x300000u, 0x100000u);
  ztplat::biosUnwireChip(chip);
  EXPECT_EQ(b.chip, nullptr);
  ztplat::adapterDestroy(chip);
}

}  // namespace
