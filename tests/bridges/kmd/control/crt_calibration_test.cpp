// Picture calibration of the analogue monitor through the I/O-request road
// (and the utility escape): the capability and range answers from the
// timings a mode set left, position and size steps landing in the CRTC
// registers and the pixel clock, the registry values per controller and
// mode, the re-application after a mode set, and refused requests.
#include <registry_store.h>
#include <ztbios_control.h>

#include "adapter_control.h"

#include "control_fixture.h"

namespace {

using ztplat::biosBoard;
using ztplat::biosRegister;

constexpr uint32_t kFill = 0xA5A5A5A5u;

// A 1024x768 mode at 60 Hz. Horizontal, in characters: total 167, display
// end 128, blank start 128, front porch 5, sync width 12, back porch 20
// (blank end 37, sync start 133, sync end 17; bit 5 of 0x05 belongs to
// neither and stays). Vertical, in lines: total
// 808, display end 768, blank start 768, front porch 12, sync width 6,
// back porch 20 (blank end 38, sync start 780, sync end 2).
struct Preset {
  uint8_t index, value;
};
constexpr Preset kTiming[] = {
    {0x00, 0xA2}, {0x01, 0x7F}, {0x02, 0x80}, {0x03, 0x05}, {0x04, 0x85}, {0x05, 0xB1}, {0x5D, 0x00},
    {0x06, 0x26}, {0x07, 0xE5}, {0x09, 0x20}, {0x10, 0x0C}, {0x11, 0x02}, {0x12, 0xFF}, {0x15, 0xFF},
    {0x16, 0x26}, {0x5E, 0x00},
};

class CrtCalibration : public ControlTest {
 protected:
  // The CRT lit alone (on the first controller), or with the DVI output,
  // which then takes the first controller and leaves the CRT the second.
  virtual uint32_t bootDevices() const { return 0x1; }
  virtual uint8_t timingType() const { return 0; }
  void Configure() override {
    ztplat::regSetDword(key(), "BootPreference", bootDevices());
    for (const Preset& p : kTiming) ztplat::biosSetRegister(timingType(), p.index, p.value);
  }
  void TearDown() override {
    ControlTest::TearDown();
    ztplat::biosResetBoard();
  }
  void setCrtMode() {
    uint32_t r[24] = {32, 0, 1024, 768, 0, 6000};
    r[10] = 0x1, r[11] = 1024u << 16 | 768, r[12] = 6000;
    ASSERT_EQ(ioctl(0x23040C, r, sizeof(r), nullptr, 0).status, 0u);
  }
  struct Answer {
    uint32_t status;
    uint64_t information;
    std::vector<uint32_t> out;
  };
  Answer cal(uint32_t sub, uint32_t iga, uint32_t a3, uint32_t a4, uint32_t outWords = 4, uint32_t inBytes = 20) {
    uint32_t in[5] = {sub, 0, iga, a3, a4};
    Answer r{0, 0, std::vector<uint32_t>(outWords + 1, kFill)};
    const IoAnswer a = ioctl(0x232C08, in, inBytes, outWords ? r.out.data() : nullptr, outWords * 4);
    r.status = a.status;
    r.information = a.information;
    return r;
  }
  uint32_t stored(const char* name) const {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v) || v.data.size() != 4) return 0xBADu;
    uint32_t x = 0;
    std::memcpy(&x, v.data.data(), 4);
    return x;
  }
  uint32_t clock(uint32_t kind) const {
    auto it = biosBoard().clocks.find(kind);
    return it == biosBoard().clocks.end() ? 0 : it->second;
  }
  size_t calls(uint32_t ax) const {
    size_t n = 0;
    for (const ztplat::BiosCall& c : ztplat::biosCallLog())
      if (c.name == "CBiosInt10" && (c.arg0 & 0xFFFF) == ax) ++n;
    return n;
  }
  std::vector<uint8_t> registers(uint8_t type) const {
    std::vector<uint8_t> v;
    for (const Preset& p : kTiming) v.push_back(biosRegister(type, p.index));
    return v;
  }
};

// Capabilities and the ranges the saved timings allow: the position by the
// smaller porch (the vertical front porch one less on this chip family),
// the size by the time a character or line takes; other kinds {0, 0}.
TEST_F(CrtCalibration, CapabilitiesAndRangesComeFromTheModesTimings) {
  // Before a mode set the controller has no calibration words.
  Answer a = cal(10, 0, 0, 0);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(a.out[0], kFill);

  setCrtMode();
  a = cal(1, 0, 0, 0);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 16u);
  EXPECT_EQ(a.out, (std::vector<uint32_t>{1, 15, 0, 2, kFill}));  // the CRT's EDID reads
  ztplat::biosOutput(CBIOS_DEVICE_CRT)->edid.clear();
  EXPECT_EQ(cal(1, 0, 0, 0).out[3], 1u);

  struct Row {
    uint32_t kind, low, high;
  } rows[] = {{1, 45, 55}, {2, 39, 61}, {4, 49, 51}, {8, 44, 56}, {3, 0, 0}, {16, 0, 0}};
  for (const Row& r : rows) {
    a = cal(2, 0, 0, r.kind);
    EXPECT_EQ(a.status, 0u) << r.kind;
    EXPECT_EQ(a.information, 12u) << r.kind;
    EXPECT_EQ(a.out, (std::vector<uint32_t>{r.low, r.high, 1, kFill, kFill})) << r.kind;
  }
  // Word 3 must be 0.
  a = cal(2, 0, 1, 1);
  EXPECT_EQ(a.status, 87u);
  EXPECT_EQ(a.out[0], kFill);

  for (uint32_t sub : {10u, 12u}) {
    a = cal(sub, 0, 0, 0);
    EXPECT_EQ(a.information, 8u);
    EXPECT_EQ(a.out[0], 50u);
    EXPECT_EQ(a.out[1], 50u);
    EXPECT_EQ(a.out[2], kFill);
  }
}

// A position step moves the sync pulse; a size step narrows the blanking
// and sets the pixel clock for the new totals; both values are stored;
// the device goes off and on again. A reset puts the mode's own timings
// back; a second reset changes nothing.
TEST_F(CrtCalibration, StepsReachTheRegistersTheClockAndTheRegistry) {
  setCrtMode();
  ztplat::biosClearCallLog();
  Answer a = cal(11, 0, 51, 50, 0);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(biosRegister(0, 0x04), 0x84u);  // sync start 132: one character earlier
  EXPECT_EQ(biosRegister(0, 0x05), 0xB0u);  // sync end 16, blank end bit 5 kept
  EXPECT_EQ(biosRegister(0, 0x00), 0xA2u);  // total unchanged
  EXPECT_EQ(clock(1), 0u);                  // and so the clock
  EXPECT_EQ(stored("ZTCRT.IGA1.1024_768_60.POSI"), 0x00330032u);
  EXPECT_EQ(stored("ZTCRT.IGA1.1024_768_60.SIZE"), 0x00320032u);
  EXPECT_EQ(calls(0x4F61), 1u);
  EXPECT_EQ(calls(0x4F60), 1u);
  a = cal(10, 0, 0, 0);
  EXPECT_EQ(a.out[0], 51u);
  EXPECT_EQ(a.out[1], 50u);

  // Both words reset: the saved timings and their clock, 167 x 808 x 60 x 8 Hz.
  EXPECT_EQ(cal(11, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0).status, 0u);
  EXPECT_EQ(biosRegister(0, 0x04), 0x85u);
  EXPECT_EQ(biosRegister(0, 0x05), 0xB1u);
  EXPECT_EQ(clock(1), 647693u);
  EXPECT_EQ(stored("ZTCRT.IGA1.1024_768_60.POSI"), 0x00320032u);
  ztplat::biosClearCallLog();
  biosBoard().clocks.clear();
  EXPECT_EQ(cal(11, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0).status, 0u);
  EXPECT_EQ(calls(0x4F61), 0u);
  EXPECT_EQ(clock(1), 0u);

  // Size 51 both ways: horizontal total 165, vertical total 806.
  EXPECT_EQ(cal(13, 0, 51, 51, 0).status, 0u);
  EXPECT_EQ(biosRegister(0, 0x00), 0xA0u);
  EXPECT_EQ(biosRegister(0, 0x03), 0x03u);  // blank end 35
  EXPECT_EQ(biosRegister(0, 0x04), 0x84u);
  EXPECT_EQ(biosRegister(0, 0x06), 0x24u);
  EXPECT_EQ(biosRegister(0, 0x10), 0x0Bu);  // sync start 779
  EXPECT_EQ(biosRegister(0, 0x16), 0x24u);  // blank end 36
  EXPECT_EQ(biosRegister(0, 0x11) & 0x0F, 0x01u);
  EXPECT_EQ(biosRegister(0, 0x07), 0xE5u);
  EXPECT_EQ(clock(1), 638352u);  // 165 x 806 x 60 x 8 Hz in hundreds
  EXPECT_EQ(stored("ZTCRT.IGA1.1024_768_60.SIZE"), 0x00330033u);

  // A step the front porch cannot give (10 of 4): refused, the registers
  // as they were, the words and the registry take it.
  const std::vector<uint8_t> before = registers(0);
  a = cal(11, 0, 60, 50, 0);
  EXPECT_EQ(a.status, 87u);
  EXPECT_EQ(registers(0), before);
  EXPECT_EQ(stored("ZTCRT.IGA1.1024_768_60.POSI"), 0x003C0032u);
  EXPECT_EQ(cal(10, 0, 0, 0).out[0], 60u);
}

// After a mode set the stored position is applied again; a half more than
// 12 away from 50 is taken as 50.
TEST_F(CrtCalibration, StoredCalibrationIsAppliedAfterAModeSet) {
  ztplat::regSetDword(key(), "ZTCRT.IGA1.1024_768_60.POSI", 0x0046003C);
  setCrtMode();
  const Answer a = cal(10, 0, 0, 0);
  EXPECT_EQ(a.out[0], 50u);
  EXPECT_EQ(a.out[1], 60u);
  EXPECT_EQ(biosRegister(0, 0x04), 0x85u);
  EXPECT_EQ(biosRegister(0, 0x10), 0x02u);  // sync start 770
  EXPECT_EQ(biosRegister(0, 0x11) & 0x0F, 0x08u);
  EXPECT_EQ(biosRegister(0, 0x06), 0x26u);  // total kept
  EXPECT_EQ(stored("ZTCRT.IGA1.1024_768_60.POSI"), 0x0046003Cu);
  // The range still comes from the mode's own timings.
  EXPECT_EQ(cal(2, 0, 0, 2).out[0], 39u);
}

// The CRT on the second controller only: a request for controller 0 acts
// on it, through register type 10 and the type 11 mirror of the horizontal
// fields, with clock 2; the value name keeps controller number 1.
class CrtOnSecondController : public CrtCalibration {
 protected:
  uint32_t bootDevices() const override { return 0x21; }
  uint8_t timingType() const override { return 10; }
};

TEST_F(CrtOnSecondController, TheOnlyCrtControllerIsCalibrated) {
  setCrtMode();
  ASSERT_EQ(adapter()->igaCurrentDevices[1], 0x1u);
  const std::vector<uint8_t> first = registers(0);
  EXPECT_EQ(cal(2, 0, 0, 1).out[1], 55u);
  EXPECT_EQ(cal(13, 0, 51, 50, 0).status, 0u);
  EXPECT_EQ(biosRegister(10, 0x00), 0xA0u);
  EXPECT_EQ(biosRegister(11, 0x60), 0xA0u);
  EXPECT_EQ(biosRegister(10, 0x04), 0x84u);
  EXPECT_EQ(biosRegister(11, 0x64), 0x84u);
  EXPECT_EQ(biosRegister(10, 0x05), 0xB0u);
  EXPECT_EQ(biosRegister(11, 0x65), 0x90u);  // sync end 16, blank end 35
  EXPECT_EQ(biosRegister(11, 0x63), 0x03u);
  EXPECT_EQ(biosRegister(11, 0x66), 0x00u);
  EXPECT_EQ(registers(0), first);
  EXPECT_EQ(clock(2), 639936u);  // 165 x 808 x 60 x 8 Hz in hundreds
  EXPECT_EQ(clock(1), 0u);
  EXPECT_EQ(stored("ZTCRT.IGA1.1024_768_60.SIZE"), 0x00330032u);
  // The chip's registers as the lock left them: timing registers protected
  // again, the first controller's bank selected.
  ztplat::ZtAdapter* chip = ztplat::adapterAt(0);
  auto crtc = [&](uint32_t i) { return ztplat::adapterRegPeek(chip, ztplat::kAdapterVgaCrtc, i, 1); };
  auto seq = [&](uint32_t i) { return ztplat::adapterRegPeek(chip, ztplat::kAdapterVgaSeq, i, 1); };
  EXPECT_EQ(crtc(0x35), 0x30u);
  EXPECT_EQ(crtc(0x39), 0xA0u);
  EXPECT_EQ(crtc(0x71) & 0x22, 0x02u);
  EXPECT_EQ(crtc(0x11) & 0x80, 0x80u);
  EXPECT_EQ(seq(0x08), 0x06u);
  EXPECT_EQ(seq(0x26) & 0x0F, 0x0u);
  EXPECT_EQ(seq(0x2A), 0x0u);
}

// With the mirror switch on (bit 4 of type 1 register 0x31) the first
// controller's fields also go to the type 1 mirror registers. The
// horizontal timing is 256 characters further right (0x5D carries bit 8 of
// the total, display end, blank start and sync start), so its porches stay.
class CrtWithMirror : public CrtCalibration {
 protected:
  void Configure() override {
    CrtCalibration::Configure();
    ztplat::biosSetRegister(1, 0x31, 0x10);
    ztplat::biosSetRegister(0, 0x5D, 0x17);
  }
};

TEST_F(CrtWithMirror, StepsAlsoReachTheMirror) {
  setCrtMode();
  EXPECT_EQ(cal(11, 0, 51, 60, 0).status, 0u);
  EXPECT_EQ(biosRegister(0, 0x04), 0x84u);
  EXPECT_EQ(biosRegister(1, 0x64), 0x84u);
  EXPECT_EQ(biosRegister(1, 0x65), 0x90u);
  EXPECT_EQ(biosRegister(1, 0x66), 0x17u);
  EXPECT_EQ(biosRegister(0, 0x5D), 0x17u);  // sync start 388 keeps its bit 8
  EXPECT_EQ(cal(2, 0, 0, 1).out[0], 45u);
  EXPECT_EQ(biosRegister(0, 0x10), 0x02u);  // sync start 770
  EXPECT_EQ(biosRegister(1, 0x6C), 0x02u);
  EXPECT_EQ(biosRegister(1, 0x6F), 0x32u);  // its bits 8-11 (3); blank start 767's (2)
  EXPECT_EQ(biosRegister(1, 0x6D), 0x08u);
  EXPECT_EQ(biosRegister(1, 0x68), 0x26u);  // vertical total 808
  EXPECT_EQ(biosRegister(1, 0x6E), 0x23u);  // total bits 8-11 (3), display end 767's (2)
}

// Malformed and inapplicable requests: nothing written, the answer's
// status; the utility escape reaches the same request.
TEST_F(CrtCalibration, MalformedRequestsAreRefusedWithNothingWritten) {
  setCrtMode();
  const std::string registry = ztplat::regSerialize();
  const std::vector<uint8_t> before = registers(0);
  struct Row {
    uint32_t sub, a3, a4, outWords, inBytes, status;
  } rows[] = {
      {10, 0, 0, 2, 16, 87},  // input without word 4
      {1, 0, 0, 3, 20, 87},   // output short of the four capability words
      {2, 0, 1, 2, 20, 87},   // range short of three
      {10, 0, 0, 1, 20, 87},  // get short of two
      {10, 0, 0, 0, 20, 87},  // no output at all
      {99, 0, 0, 4, 20, 0},   // unknown sub-function: not applicable
      {0, 0, 0, 4, 20, 0},
  };
  for (const Row& r : rows) {
    const Answer a = cal(r.sub, 0, r.a3, r.a4, r.outWords, r.inBytes);
    EXPECT_EQ(a.status, r.status) << r.sub << " " << r.outWords;
    EXPECT_EQ(a.information, 0u) << r.sub;
    for (uint32_t w : a.out) EXPECT_EQ(w, kFill) << r.sub;
  }
  EXPECT_EQ(ztplat::regSerialize(), registry);
  EXPECT_EQ(registers(0), before);
  // The CRT shown as a panel (its monitor switch on) has no range to offer.
  uint32_t property[4] = {0, 0x1, 16, 1};
  ioctl(0x232C3C, property, sizeof(property), nullptr, 0);
  EXPECT_EQ(cal(2, 0, 0, 1).information, 0u);
  EXPECT_EQ(cal(10, 0, 0, 0).information, 8u);

  LowBuffer in(64), out(64);
  const uint32_t words[5] = {12, 0, 0, 0, 0};
  std::memcpy(in.bytes(), words, sizeof(words));
  UtilEscape h = header(0x300C, in, 20, &out, 8);
  EXPECT_EQ(utility(&h), STATUS_SUCCESS);
  EXPECT_EQ(out.words()[0], 50u);
  EXPECT_EQ(out.words()[1], 50u);
}

}  // namespace
