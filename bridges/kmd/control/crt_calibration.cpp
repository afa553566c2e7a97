// Picture calibration of an analogue monitor: the control utility moves and
// resizes the picture on the CRT or CRT2 output by small steps, as the
// monitor's own controls would. A position step moves the sync pulse inside
// the blanking, a size step narrows or widens the blanking, and the pixel
// clock follows the new totals so that the refresh rate stays. The steps are
// kept per display controller and mode in the registry and applied again
// after every mode set.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/bios_services.h"
#include "adapter/device_context.h"
#include "adapter/device_detection.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"

namespace {

// Mask applied to igaCurrentDevices throughout, so both CRT outputs are treated alike.
constexpr uint32_t kCrtClass = kDevCrt | kDevCrt2;
// A step word is an offset around 50: 50 means the mode's own timings, 52 is two steps up and 48
// two steps down.
constexpr uint32_t kNeutral = 50;
// Limit either side of neutral, so a stored word is taken from the registry only when it lies in
// 38..62.
constexpr int32_t kMaxStep = 12;
// As a requested word this means "back to neutral". It is replaced by 50 in wordOrNeutral and is
// not stored.
constexpr uint32_t kResetWord = 0xFFFFFFFFu;
constexpr uint32_t kNoChip = 14;  // the generic chip without calibration
// valueName keeps four decimal digits of a number, so 10000 and above must be refused first: 12345
// would come out as 2345 and share a name with another mode.
constexpr uint32_t kNameLimit = 10000;

enum : uint32_t { kFailed = 0, kDone = 1, kNotApplicable = 2 };
// Indices into words[iga]. Each pair is horizontal then vertical, which is what lets setPair work
// on first and first + 1.
enum : uint32_t { kHPos = 0, kVPos = 1, kHSize = 2, kVSize = 3 };
enum : uint32_t { kHorizontal = 0, kVertical = 1 };
// Slots of one timing record. The first six mirror register fields, the rest are derived from
// them. kBlankEnd and kSyncEnd hold just the low bits the registers keep, so widths have to be
// computed modulo the field size.
enum : uint32_t {
  kTotal, kDisplayEnd, kBlankStart, kBlankEnd, kSyncStart, kSyncEnd,
  kBlanking, kSyncWidth, kFrontPorch, kBackPorch, kCorrection, kBorder,
};

// ---------------------------------------------------------------- registers
// The VGA index and data ports in the register window (MMIO 0x83C0 on).
constexpr uint32_t kSeqIndexPort = 0x04, kCrtcIndexPort = 0x14, kStatusPort = 0x1A;
constexpr uint8_t kStatusRetrace = 0x08;
// Polls of the status port per retrace edge: a little more than one frame
// at the slowest refresh the port answers in; a controller that shows no
// retrace is not waited on for ever.
constexpr uint32_t kRetracePolls = 20000;

constexpr UCHAR kTypeIga1 = CBIOS_REG_CRTC_IGA1, kTypeMirror1 = 1, kTypeIga2 = CBIOS_REG_CRTC_IGA2, kTypeMirror2 = 11;
constexpr UCHAR kMirrorSwitchIndex = 0x31, kMirrorSwitchBit = 0x10;

UCHAR seqRead(AdapterContext* a, UCHAR index) {
  if (!a->vgaRegWindow) return 0;
  WRITE_REGISTER_UCHAR(a->vgaRegWindow + kSeqIndexPort, index);
  return READ_REGISTER_UCHAR(a->vgaRegWindow + kSeqIndexPort + 1);
}
void seqWrite(AdapterContext* a, UCHAR index, UCHAR value) {
  if (!a->vgaRegWindow) return;
  WRITE_REGISTER_UCHAR(a->vgaRegWindow + kSeqIndexPort, index);
  WRITE_REGISTER_UCHAR(a->vgaRegWindow + kSeqIndexPort + 1, value);
}

// Returns at the beginning of a retrace. The first loop lets a retrace already in progress run
// out, the second waits for the next one; without the first, a call made late in a retrace would
// return with little of it left. The count restarts so that each edge has its own limit.
void waitRetraceStart(AdapterContext* a) {
  if (!a->vgaRegWindow) return;
  uint32_t n = 0;
  while (n++ < kRetracePolls && (READ_REGISTER_UCHAR(a->vgaRegWindow + kStatusPort) & kStatusRetrace)) {
  }
  n = 0;
  while (n++ < kRetracePolls && !(READ_REGISTER_UCHAR(a->vgaRegWindow + kStatusPort) & kStatusRetrace)) {
  }
}

// The register bank of a controller: sequencer 0x26's low nibble, and
// 0x2A when `withSecond`.
void selectBank(AdapterContext* a, uint32_t iga, bool withSecond) {
  // The high nibble is preserved in both cases: 0x3E becomes 0x30 for the first controller, and
  // 0x31 becomes 0x3E for the second.
  const UCHAR bank = seqRead(a, 0x26);
  if (iga == 0) {
    seqWrite(a, 0x26, bank & 0xF0);
    if (withSecond) seqWrite(a, 0x2A, 0);
  } else {
    seqWrite(a, 0x26, static_cast<UCHAR>((bank & 0xFE) | 0x0E));
    if (withSecond) seqWrite(a, 0x2A, 1);
  }
}

// Makes the timing registers writable. The bank comes first because the CRTC accesses after it are
// meant for that controller's bank. Pair each call with lock().
void unlock(AdapterContext* a, uint32_t iga, bool withSecond) {
  selectBank(a, iga, withSecond);
  const UCHAR r71 = ZtgmReadCrtcIndexed(a, 0x71);
  // Register 0x71 is rewritten only when one of the two bits is missing, and then at the start of
  // a retrace; if both are set already the wait is saved.
  if ((r71 & 0x22) != 0x22) {
    waitRetraceStart(a);
    ZtgmWriteCrtcIndexed(a, 0x71, r71 | 0x22);
  }
  seqWrite(a, 0x08, 0x06);
  // Bit 7 of CRTC 0x11 is the VGA write protection of CRTC registers 0 to 7. While it is set,
  // writes to the horizontal fields there would be ignored.
  ZtgmWriteCrtcIndexed(a, 0x11, ZtgmReadCrtcIndexed(a, 0x11) & 0x7F);
  ZtgmWriteCrtcIndexed(a, 0x35, 0);
  ZtgmWriteCrtcIndexed(a, 0x39, 0xA0);
}

// Sets the protection again while the controller's bank is still selected, and changes the bank
// last. Only the second controller has a bank to return from, and only when the caller asks for
// it.
void lock(AdapterContext* a, uint32_t iga, bool backToFirstBank) {
  ZtgmWriteCrtcIndexed(a, 0x35, 0x30);
  ZtgmWriteCrtcIndexed(a, 0x11, ZtgmReadCrtcIndexed(a, 0x11) | 0x80);
  const UCHAR r71 = ZtgmReadCrtcIndexed(a, 0x71);
  if ((r71 & 0x22) != 0x02) {
    waitRetraceStart(a);
    ZtgmWriteCrtcIndexed(a, 0x71, static_cast<UCHAR>((r71 & 0xDF) | 0x02));
  }
  if (iga == 1 && backToFirstBank) selectBank(a, 0, true);
}

// One timing field: its bits spread over registers, each piece a run of
// `width` bits at `regShift` that carries the value's bits from
// `valueShift` on; the standard registers and the mirror's.
struct Piece {
  uint8_t index, regShift, width, valueShift;
};
// `offset` is what the hardware leaves out of the stored number: value = raw + offset. Horizontal
// values count characters of eight pixels, vertical ones count lines.
struct Field {
  Piece standard[4];
  Piece mirror[2];
  int32_t offset;
};

// A total of 264 characters is stored as 259 (0x103): 0x03 goes to register 0x00 and the ninth bit
// to bit 0 of 0x5D.
constexpr Field kHTotal{{{0x00, 0, 8, 0}, {0x5D, 0, 1, 8}}, {{0x60, 0, 8, 0}, {0x66, 0, 1, 8}}, 5};
constexpr Field kHDisplayEnd{{{0x01, 0, 8, 0}, {0x5D, 1, 1, 8}}, {{0x61, 0, 8, 0}, {0x66, 1, 1, 8}}, 1};
constexpr Field kHBlankStart{{{0x02, 0, 8, 0}, {0x5D, 2, 1, 8}}, {{0x62, 0, 8, 0}, {0x66, 2, 1, 8}}, 0};
constexpr Field kHBlankEnd{{{0x03, 0, 5, 0}, {0x05, 7, 1, 5}}, {{0x63, 0, 5, 0}, {0x65, 7, 1, 5}}, 0};
constexpr Field kHBlankExtension{{{0x5D, 3, 1, 0}}, {{0x66, 3, 1, 0}}, 0};
constexpr Field kHSyncStart{{{0x04, 0, 8, 0}, {0x5D, 4, 1, 8}}, {{0x64, 0, 8, 0}, {0x66, 4, 1, 8}}, 0};
constexpr Field kHSyncEnd{{{0x05, 0, 5, 0}}, {{0x65, 0, 5, 0}}, 0};
// The standard registers scatter the high bits while the mirror keeps them in one nibble. For 1066
// lines the raw value is 0x428: 0x06 gets 0x28, both bits in 0x07 are 0 and bit 0 of 0x5E is 1; in
// the mirror 0x68 gets 0x28 and the low nibble of 0x6E gets 4.
constexpr Field kVTotal{{{0x06, 0, 8, 0}, {0x07, 0, 1, 8}, {0x07, 5, 1, 9}, {0x5E, 0, 1, 10}},
                        {{0x68, 0, 8, 0}, {0x6E, 0, 4, 8}}, 2};
constexpr Field kVSyncStart{{{0x10, 0, 8, 0}, {0x07, 2, 1, 8}, {0x07, 7, 1, 9}, {0x5E, 4, 1, 10}},
                            {{0x6C, 0, 8, 0}, {0x6F, 4, 4, 8}}, 0};
constexpr Field kVSyncEnd{{{0x11, 0, 4, 0}}, {{0x6D, 0, 4, 0}}, 0};
constexpr Field kVDisplayEnd{{{0x12, 0, 8, 0}, {0x07, 1, 1, 8}, {0x07, 6, 1, 9}, {0x5E, 1, 1, 10}},
                             {{0x69, 0, 8, 0}, {0x6E, 4, 4, 8}}, 1};
constexpr Field kVBlankStart{{{0x15, 0, 8, 0}, {0x07, 3, 1, 8}, {0x09, 5, 1, 9}, {0x5E, 2, 1, 10}},
                             {{0x6A, 0, 8, 0}, {0x6F, 0, 4, 8}}, 1};
constexpr Field kVBlankEnd{{{0x16, 0, 8, 0}}, {{0x6B, 0, 8, 0}}, 0};

// How a controller's timing registers are reached: the first through the
// video-BIOS library's type 0, with the type 1 mirror when its switch is
// on; the second through type 10, its horizontal fields also through the
// type 11 mirror.
struct Crtc {
  AdapterContext* a;
  uint32_t iga;
  bool mirror1;
};

// The switch is read once here, so all fields written through one Crtc agree on whether the mirror
// takes part. The second controller skips the read; its mirror does not depend on the switch.
Crtc crtcOf(AdapterContext* a, uint32_t iga) {
  const bool mirror = iga == 0 && (ZtgmCBiosReadReg(a, kTypeMirror1, kMirrorSwitchIndex) & kMirrorSwitchBit);
  return {a, iga, mirror};
}

// Gathers the pieces from the standard registers only. The mirrors are written alongside them but
// are not read back.
int32_t readField(const Crtc& c, const Field& f) {
  const UCHAR type = c.iga ? kTypeIga2 : kTypeIga1;
  uint32_t v = 0;
  for (const Piece& p : f.standard) {
    if (!p.width) break;
    const uint32_t bits = (ZtgmCBiosReadReg(c.a, type, p.index) >> p.regShift) & ((1u << p.width) - 1);
    v |= bits << p.valueShift;
  }
  return static_cast<int32_t>(v) + f.offset;
}

void writePieces(AdapterContext* a, UCHAR type, const Piece* pieces, uint32_t count, uint32_t raw) {
  for (uint32_t i = 0; i < count && pieces[i].width; ++i) {
    const Piece& p = pieces[i];
    // Several fields share a register; 0x07, for one, has bits of the vertical total, display end,
    // blank start and sync start. The complement of this mask is therefore passed along to mark
    // the bits that are not this field's.
    const uint32_t mask = ((1u << p.width) - 1) << p.regShift;
    const uint32_t bits = ((raw >> p.valueShift) << p.regShift) & mask;
    ZtgmCBiosWriteReg(a, type, p.index, static_cast<UCHAR>(bits), static_cast<UCHAR>(~mask));
  }
}

// Removes the offset readField added and writes the same raw value to the standard registers and
// any mirror that applies. Bits beyond the field's pieces are dropped.
void writeField(const Crtc& c, const Field& f, int32_t value, bool horizontal) {
  const uint32_t raw = static_cast<uint32_t>(value - f.offset);
  writePieces(c.a, c.iga ? kTypeIga2 : kTypeIga1, f.standard, 4, raw);
  if (c.iga == 0 && c.mirror1) writePieces(c.a, kTypeMirror1, f.mirror, 2, raw);
  // Vertical fields of the second controller have no copy here, hence the `horizontal` argument.
  if (c.iga == 1 && horizontal) writePieces(c.a, kTypeMirror2, f.mirror, 2, raw);
}

// ---------------------------------------------------------------- timing records
void readHorizontal(const Crtc& c, int32_t* t) {
  t[kTotal] = readField(c, kHTotal);
  t[kDisplayEnd] = readField(c, kHDisplayEnd);
  t[kBlankStart] = readField(c, kHBlankStart);
  t[kBlankEnd] = readField(c, kHBlankEnd);
  t[kSyncStart] = readField(c, kHSyncStart);
  t[kSyncEnd] = readField(c, kHSyncEnd);
  // The blank end keeps six bits; the extension bit stands for the 64 a
  // blanking of 69 or more has above them.
  t[kBlanking] = ((t[kBlankEnd] - t[kBlankStart]) & 0x3F) + (readField(c, kHBlankExtension) ? 64 : 0);
  // The sync end has five bits, so the difference is taken modulo 32. With a start of 131 and a
  // width of 17 the register holds 148 & 31 = 20, and (20 - 131) & 31 gives 17 again.
  t[kSyncWidth] = (t[kSyncEnd] - t[kSyncStart]) & 0x1F;
  // Not masked: a sync that starts before the blanking gives a negative porch, which usable()
  // later rejects.
  t[kFrontPorch] = t[kSyncStart] - t[kBlankStart];
  t[kBackPorch] = t[kBlanking] - t[kFrontPorch] - t[kSyncWidth];
  // Characters between the end of the blanking and the total, chosen by the blanking's width. It
  // closes the sum reshape() uses: display 128 + border 0 + blanking 38 + correction 2 = total
  // 168.
  t[kCorrection] = t[kBlanking] < 64 ? 2 : 5;
  t[kBorder] = t[kBlankStart] - t[kDisplayEnd];
}

void readVertical(const Crtc& c, int32_t* t) {
  t[kTotal] = readField(c, kVTotal);
  t[kDisplayEnd] = readField(c, kVDisplayEnd);
  t[kBlankStart] = readField(c, kVBlankStart);
  t[kBlankEnd] = readField(c, kVBlankEnd);
  t[kSyncStart] = readField(c, kVSyncStart);
  t[kSyncEnd] = readField(c, kVSyncEnd);
  // The vertical blank end has eight bits, so a blanking of up to 255 lines can be recovered.
  t[kBlanking] = (t[kBlankEnd] - t[kBlankStart]) & 0xFF;
  t[kSyncWidth] = (t[kSyncEnd] - t[kSyncStart]) & 0xF;
  t[kFrontPorch] = t[kSyncStart] - t[kBlankStart];
  t[kBackPorch] = t[kBlanking] - t[kFrontPorch] - t[kSyncWidth];
  // Measured here, unlike the horizontal one. With a total of 806 and a blank end of 805 & 0xFF =
  // 37, (806 - 37) & 15 gives 1, matching 768 + 37 + 1 = 806.
  t[kCorrection] = (t[kTotal] - t[kBlankEnd]) & 0xF;
  t[kBorder] = t[kBlankStart] - t[kDisplayEnd];
}

// Writes the register fields only; porches, sync width, correction and border exist just in the
// record. The record must be consistent, and the registers unlocked, before the call.
void writeHorizontal(const Crtc& c, const int32_t* t) {
  writeField(c, kHTotal, t[kTotal], true);
  writeField(c, kHDisplayEnd, t[kDisplayEnd], true);
  writeField(c, kHBlankStart, t[kBlankStart], true);
  writeField(c, kHBlankEnd, t[kBlankEnd], true);
  writeField(c, kHBlankExtension, t[kBlanking] >= 69 ? 1 : 0, true);
  writeField(c, kHSyncStart, t[kSyncStart], true);
  writeField(c, kHSyncEnd, t[kSyncEnd], true);
}

void writeVertical(const Crtc& c, const int32_t* t) {
  writeField(c, kVTotal, t[kTotal], false);
  writeField(c, kVDisplayEnd, t[kDisplayEnd], false);
  writeField(c, kVBlankStart, t[kBlankStart], false);
  writeField(c, kVBlankEnd, t[kBlankEnd], false);
  writeField(c, kVSyncStart, t[kSyncStart], false);
  writeField(c, kVSyncEnd, t[kSyncEnd], false);
}

// Result in hertz; the factor 8 turns characters into pixels. 168 characters by 806 lines at 60 Hz
// gives 64995840. A total that is not positive, or a product beyond 32 bits, gives 0, which
// AdjustCRTTimingRegs answers by leaving the clock alone.
uint32_t pixelClock(int32_t hTotal, int32_t vTotal, uint32_t refresh) {
  const uint64_t clock = uint64_t(hTotal > 0 ? hTotal : 0) * uint64_t(vTotal > 0 ? vTotal : 0) * refresh * 8;
  return clock > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(clock);
}

bool usable(const int32_t* t) {
  return t[kFrontPorch] >= 0 && t[kBackPorch] >= 0 && t[kCorrection] >= 0 && t[kBorder] >= 0;
}

// Takes `back` from the back porch and `front` from the front porch (a
// negative amount widens it) and derives the rest; false when the porches
// cannot give that much.
bool reshape(int32_t* t, int64_t back, int64_t front, bool horizontal) {
  if (!usable(t) || t[kBackPorch] < back || t[kFrontPorch] < front) return false;
  t[kBackPorch] -= static_cast<int32_t>(back);
  t[kFrontPorch] -= static_cast<int32_t>(front);
  t[kBlanking] = t[kBackPorch] + t[kSyncWidth] + t[kFrontPorch];
  t[kSyncStart] = t[kBlankStart] + t[kFrontPorch];
  if (horizontal) {
    // Chosen anew because the blanking may have crossed 64. Going from 64 to 62 changes the
    // correction from 5 to 2, so the total drops by 5 and not by 2.
    t[kCorrection] = t[kBlanking] < 64 ? 2 : 5;
    t[kTotal] = t[kDisplayEnd] + t[kCorrection] + t[kBlanking] + t[kBorder];
    t[kSyncEnd] = (t[kBlankStart] + t[kFrontPorch] + t[kSyncWidth]) & 0x1F;
    t[kBlankEnd] = (t[kBlankStart] + t[kBlanking]) & 0x3F;
  } else {
    t[kTotal] = t[kBlanking] + t[kDisplayEnd] + t[kBorder] + t[kCorrection];
    t[kBlankEnd] = (t[kBlankStart] + t[kBlanking]) & 0xFF;
    t[kSyncEnd] = (t[kBlankStart] + t[kFrontPorch] + t[kSyncWidth]) & 0xF;
  }
  return true;
}

// Moves (dh, dv) and resizes (sh, sv) the picture from the registers'
// present timings.
bool apply(AdapterContext* a, uint32_t iga, uint32_t refresh, int64_t dh, int64_t dv, int64_t sh, int64_t sv) {
  const Crtc c = crtcOf(a, iga);
  unlock(a, iga, true);
  int32_t h[kCrtTimingWords], v[kCrtTimingWords];
  // Both directions are read even if one is to change, because the pixel clock needs both totals.
  readHorizontal(c, h);
  readVertical(c, v);
  if (dh != 0 || sh != 0) {
    const int32_t oldTotal = h[kTotal];
    // A move gives one porch what it takes from the other; a resize takes the same from both. For
    // dh = 2, sh = 0 that is back -2 and front 2; for dh = 0, sh = 1 it is 1 and 1.
    if (!reshape(h, sh - dh, dh + sh, true)) {
      lock(a, iga, false);
      return false;
    }
    writeHorizontal(c, h);
    // A pure move keeps the total, so the clock is not touched. After a resize it must follow, or
    // the refresh rate would change with the total.
    if (h[kTotal] != oldTotal) AdjustCRTTimingRegs(a, iga, pixelClock(h[kTotal], v[kTotal], refresh));
  }
  if (dv != 0 || sv != 0) {
    const int32_t oldTotal = v[kTotal];
    if (!reshape(v, sv - dv, dv + sv, false)) {
      lock(a, iga, false);
      return false;
    }
    writeVertical(c, v);
    // h[kTotal] is already the new horizontal total here, so this clock covers both changes.
    if (v[kTotal] != oldTotal) AdjustCRTTimingRegs(a, iga, pixelClock(h[kTotal], v[kTotal], refresh));
  }
  lock(a, iga, true);
  return true;
}

// The saved timings of the mode back into the registers.
void reprogram(AdapterContext* a, uint32_t iga, uint32_t refresh) {
  const Crtc c = crtcOf(a, iga);
  const int32_t* h = a->control.crtCal.saved[iga][kHorizontal];
  const int32_t* v = a->control.crtCal.saved[iga][kVertical];
  seqWrite(a, 0x08, 0x06);
  unlock(a, iga, false);
  writeHorizontal(c, h);
  writeVertical(c, v);
  AdjustCRTTimingRegs(a, iga, pixelClock(h[kTotal], v[kTotal], refresh));
  lock(a, iga, true);
}

// ---------------------------------------------------------------- the controller's mode
uint32_t crtDevicesOf(const AdapterContext* a, uint32_t iga) { return a->igaCurrentDevices[iga] & kCrtClass; }

bool bothCrt(const AdapterContext* a) { return crtDevicesOf(a, 0) && crtDevicesOf(a, 1); }

struct IgaMode {
  uint32_t device;
  uint32_t width, height, refresh;  // refresh in hertz
};

// The CRT-class device a controller drives and the mode a view shows on it.
IgaMode igaMode(AdapterContext* a, uint32_t iga) {
  IgaMode m{};
  const uint32_t devices = crtDevicesOf(a, iga);
  // Isolates the lowest set bit, so one device is picked if the controller drives two: 0x6 gives
  // 0x2.
  m.device = devices & (0u - devices);
  if (!m.device) return m;
  for (uint32_t view = 0; view < kViewCount; ++view)
    for (uint32_t slot = 0; slot < 2; ++slot) {
      if (a->views[view].litDevices[slot] != m.device) continue;
      const ZtMode& t = a->modeSet.currentTargets[view][slot];
      // The mode table holds hundredths of a hertz and the division truncates: 5994 becomes 59.
      // The value names and the clock arithmetic both use this whole number.
      m.width = t.width, m.height = t.height, m.refresh = t.refresh / 100;
      return m;
    }
  return m;
}

bool nameable(uint32_t width, uint32_t height, uint32_t refresh) {
  return width < kNameLimit && height < kNameLimit && refresh < kNameLimit;
}

// "ZTCRT.IGA<n>.<width>_<height>_<refresh><suffix>"; n is the controller
// plus 1 when both drive a CRT-class device, else 1.
void valueName(const AdapterContext* a, uint32_t iga, uint32_t width, uint32_t height, uint32_t refresh,
               const char* suffix, WCHAR* name, uint32_t chars) {
  char text[64];
  uint32_t n = 0;
  auto put = [&](char ch) {
    if (n + 1 < sizeof(text)) text[n++] = ch;
  };
  auto number = [&](uint32_t value) {
    char digits[4];
    uint32_t count = 0;
    // Digits come out lowest first and are then put in reverse. Zero writes no digit at all.
    for (; value != 0 && count < 4; value /= 10) digits[count++] = static_cast<char>('0' + value % 10);
    while (count) put(digits[--count]);
  };
  for (const char* p = "ZTCRT.IGA"; *p; ++p) put(*p);
  number(bothCrt(a) ? iga + 1 : 1);
  put('.');
  number(width);
  put('_');
  number(height);
  put('_');
  number(refresh);
  for (const char* p = suffix; *p; ++p) put(*p);
  uint32_t i = 0;
  // Stops one short of `chars` to leave room for the terminator, so `chars` must be at least 1.
  for (; i < n && i + 1 < chars; ++i) name[i] = static_cast<WCHAR>(text[i]);
  name[i] = 0;
}

constexpr uint32_t kNameChars = 64;

void storeWords(AdapterContext* a, uint32_t iga, const IgaMode& m) {
  const uint32_t* w = a->control.crtCal.words[iga];
  WCHAR name[kNameChars];
  // Horizontal word in the high half, vertical in the low: 52 and 50 are stored as 0x00340032.
  // ZtgmCrtCalRestore unpacks the same layout.
  ULONG value = w[kHPos] << 16 | w[kVPos];
  valueName(a, iga, m.width, m.height, m.refresh, ".POSI", name, kNameChars);
  ZtgmRegSetValue(a, name, &value, sizeof(value));
  value = w[kHSize] << 16 | w[kVSize];
  valueName(a, iga, m.width, m.height, m.refresh, ".SIZE", name, kNameChars);
  ZtgmRegSetValue(a, name, &value, sizeof(value));
}

// ---------------------------------------------------------------- requests
uint32_t wordOrNeutral(uint32_t w) { return w == kResetWord ? kNeutral : w; }

// Sets the position (first == kHPos) or the size (first == kHSize) pair.
uint32_t setPair(AdapterContext* a, uint32_t iga, uint32_t refresh, uint32_t first, uint32_t h, uint32_t v) {
  uint32_t* w = a->control.crtCal.words[iga];
  const uint32_t oldH = w[first], oldV = w[first + 1];
  const uint32_t newH = wordOrNeutral(h), newV = wordOrNeutral(v);
  // Recorded before the registers are touched because the reset path below reads all four steps
  // back from w.
  w[first] = newH;
  w[first + 1] = newV;
  // Resetting a pair that is neutral already needs no register work.
  if (h == kResetWord && v == kResetWord && newH == oldH && newV == oldV) return kDone;
  bool ok = true;
  // Widened to signed 64 bits, since the words are unsigned: 48 - 50 has to be -2 and not a huge
  // positive number.
  const int64_t dh = int64_t(newH) - oldH, dv = int64_t(newV) - oldV;
  if (h == kResetWord || v == kResetWord) {
    // From the mode's own timings: this pair's words and the other pair's
    // steps are applied again from neutral.
    reprogram(a, iga, refresh);
    // With position 53 and size 51, resetting the position gives ph = 0 and sh = 1, so the size
    // step survives the return to the saved timings.
    const int64_t ph = int64_t(w[kHPos]) - kNeutral, pv = int64_t(w[kVPos]) - kNeutral;
    const int64_t sh = int64_t(w[kHSize]) - kNeutral, sv = int64_t(w[kVSize]) - kNeutral;
    if (ph || pv || sh || sv) ok = apply(a, iga, refresh, ph, pv, sh, sv);
  } else if (first == kHPos) {
    ok = apply(a, iga, refresh, dh, dv, 0, 0);
  } else {
    ok = apply(a, iga, refresh, 0, 0, dh, dv);
  }
  if (const uint32_t device = crtDevicesOf(a, iga)) {
    ZtgmSetDevicePowerState(a, 0, iga, device, 0);
    ZtgmSetDevicePowerState(a, 1, iga, device, 0);
  }
  return ok ? kDone : kFailed;
}

// The usable range of one kind of step: {low, high, 1}.
void rangeOf(AdapterContext* a, uint32_t iga, uint32_t refresh, uint32_t kind, uint32_t* out) {
  const int32_t* h = a->control.crtCal.saved[iga][kHorizontal];
  const int32_t* v = a->control.crtCal.saved[iga][kVertical];
  auto minOf = [](int32_t x, int32_t y) { return x < y ? x : y; };
  int32_t low = 0, high = 0;
  if (kind == 1 || kind == 2) {
    const int32_t* t = kind == 1 ? h : v;
    int32_t front = t[kFrontPorch];
    // Keeps one line of the vertical front porch out of the range on this chip family.
    if (kind == 2 && a->chipFamily == 2) front -= 1;
    // A move takes from one porch or the other depending on direction, so the smaller one sets the
    // limit both ways. Front 3 and back 18 give 47..53.
    const int32_t m = minOf(minOf(front, t[kBackPorch]), kMaxStep);
    low = static_cast<int32_t>(kNeutral) - m, high = static_cast<int32_t>(kNeutral) + m;
  } else if (kind == 4 || kind == 8) {
    const int32_t* t = kind == 4 ? h : v;
    const int32_t otherTotal = kind == 4 ? v[kTotal] : h[kTotal];
    // One size step changes the total by 2 characters or 2 lines, hence the clock by 16 x refresh
    // x the other total. The quotient is how many steps fit in 1 MHz: at 60 Hz with 806 lines,
    // 1000000 / 773760 gives 1. A zero divisor leaves just the neutral word.
    const uint64_t divisor = uint64_t(refresh) * uint64_t(otherTotal > 0 ? otherTotal : 0) * 16;
    const int32_t u = divisor ? static_cast<int32_t>(1000000 / divisor) : 0;
    low = static_cast<int32_t>(kNeutral) - minOf(u, t[kBackPorch]);
    high = static_cast<int32_t>(kNeutral) + minOf(u, t[kFrontPorch]);
  }
  out[0] = static_cast<uint32_t>(low);
  out[1] = static_cast<uint32_t>(high);
  out[2] = 1;
}

}  // namespace

// Writes the index port, then reads the data port next to it; the pair must not be interleaved
// with another index access. Without a mapped window the result is 0.
UCHAR ZtgmReadCrtcIndexed(AdapterContext* a, UCHAR index) {
  if (!a->vgaRegWindow) return 0;
  WRITE_REGISTER_UCHAR(a->vgaRegWindow + kCrtcIndexPort, index);
  return READ_REGISTER_UCHAR(a->vgaRegWindow + kCrtcIndexPort + 1);
}

void ZtgmWriteCrtcIndexed(AdapterContext* a, UCHAR index, UCHAR value) {
  if (!a->vgaRegWindow) return;
  WRITE_REGISTER_UCHAR(a->vgaRegWindow + kCrtcIndexPort, index);
  WRITE_REGISTER_UCHAR(a->vgaRegWindow + kCrtcIndexPort + 1, value);
}

// `clock` is in hertz. The sequencer bank is saved and put back around ZtgmSetClock, because
// apply() goes on writing timing fields through the bank it selected.
void AdjustCRTTimingRegs(AdapterContext* a, uint32_t iga, uint32_t clock) {
  const UCHAR bank = seqRead(a, 0x26);
  // Rounds to units of 100 Hz: 64995840 becomes 649958. The sum is done in 64 bits so a clock near
  // the 32-bit limit cannot wrap. Anything below 50 Hz, including the 0 from pixelClock, ends in
  // the message below.
  const uint32_t c = static_cast<uint32_t>((uint64_t(clock) + 50) / 100);
  if (c == 0) {
    ZTG_PRINT(0, "AdjustCRTTimingRegs: Serious problem in Hz timing calcs");
    return;
  }
  ZtgmSetClock(a, iga == 1 ? 2 : 1, c);
  seqWrite(a, 0x26, bank);
}

// Declares the registers' present contents to be the neutral timings. It must therefore run after
// the mode set and before any step is applied, or the steps would become part of the base.
void ZtgmCrtCalResetTimings(AdapterContext* a, uint32_t iga) {
  if (!a || iga > 1) return;
  CrtCalibrationState& s = a->control.crtCal;
  for (uint32_t& w : s.words[iga]) w = kNeutral;
  const Crtc c = crtcOf(a, iga);
  readHorizontal(c, s.saved[iga][kHorizontal]);
  readVertical(c, s.saved[iga][kVertical]);
}

// Expects registers at the neutral timings, as ZtgmCrtCalResetTimings has just recorded them.
// `refresh` is in hertz, the same number the value was stored under.
void ZtgmCrtCalRestore(AdapterContext* a, uint32_t width, uint32_t height, uint32_t refresh, uint32_t iga) {
  if (!a || iga > 1 || !nameable(width, height, refresh)) return;
  struct Kind {
    const char* suffix;
    uint32_t first;
  } kinds[] = {{".POSI", kHPos}, {".SIZE", kHSize}};
  for (const Kind& k : kinds) {
    uint32_t* w = a->control.crtCal.words[iga];
    // Matches the words to the registers, so that setPair's difference is the whole stored step. A
    // missing registry value leaves the pair like this.
    w[k.first] = w[k.first + 1] = kNeutral;
    WCHAR name[kNameChars];
    valueName(a, iga, width, height, refresh, k.suffix, name, kNameChars);
    ULONG value = 0;
    if (ZtgmRegQueryDword(a, name, &value) != 0) continue;
    // A word more than 12 steps from neutral is replaced by 50, so a damaged registry value does
    // not reach the timings.
    auto near = [](uint32_t x) {
      const int32_t d = static_cast<int32_t>(x) - static_cast<int32_t>(kNeutral);
      return d > kMaxStep || d < -kMaxStep ? kNeutral : x;
    };
    const uint32_t h = near(value >> 16), v = near(value & 0xFF);
    if (h == kNeutral && v == kNeutral) continue;
    setPair(a, iga, refresh, k.first, h, v);
  }
}

// `device` only decides whether anything is done; the controllers to handle come from their
// current devices.
void ZtgmCrtCalAfterModeSet(AdapterContext* a, uint32_t device) {
  if (!a || !(device & kCrtClass)) return;
  for (uint32_t iga = 0; iga < 2; ++iga) {
    if (!crtDevicesOf(a, iga)) continue;
    const IgaMode m = igaMode(a, iga);
    if (!m.width) continue;
    // The order matters: the fresh timings are saved first, then the stored steps are applied on
    // top of them.
    ZtgmCrtCalResetTimings(a, iga);
    if (!a->gpu.sammFlag) ZtgmCrtCalRestore(a, m.width, m.height, m.refresh, iga);
  }
}

// The input is five words: in[0] the sub-function, in[2] the controller, in[3] and in[4] its
// arguments; in[1] is not read. *answerWords tells how many output words were filled and stays 0
// if there is no answer.
uint32_t ZtgmCrtCalIoctl(AdapterContext* a, const uint32_t* in, uint32_t inLength, uint32_t* out,
                         uint32_t outLength, uint32_t* answerWords) {
  *answerWords = 0;
  if (a->genericChipId == kNoChip || inLength < 20) return kFailed;
  if (a->gpu.sammFlag) {
    if (outLength >= 4) {
      out[0] = 1;
      *answerWords = 1;
    }
    return kNotApplicable;
  }
  const uint32_t sub = in[0];
  uint32_t iga = in[2];
  const uint32_t arg3 = in[3], arg4 = in[4];
  const bool first = crtDevicesOf(a, 0) != 0, second = crtDevicesOf(a, 1) != 0;
  if (!first && !second) return kNotApplicable;
  // With a single controller on a CRT the caller's choice is overridden; in[2] counts only when
  // both drive one.
  if (first != second) iga = first ? 0 : 1;
  if (iga > 1) return kNotApplicable;
  const IgaMode m = igaMode(a, iga);
  uint32_t* w = a->control.crtCal.words[iga];
  if (!m.device || !m.width || !m.height || !m.refresh || !nameable(m.width, m.height, m.refresh)) return kNotApplicable;
  // A mode set leaves these words at 50 or within 12 of it, so a zero means there is no
  // calibration state to work from.
  if (!w[0] || !w[1] || !w[2] || !w[3]) return kNotApplicable;
  if (sub == 2 && a->crtLcdMonitorEnable == 1) return kNotApplicable;

  // Copies all the words or none: a short output buffer, measured in bytes, gives kFailed.
  auto answer = [&](const uint32_t* words, uint32_t count) {
    if (outLength < 4 * count) return kFailed;
    std::memcpy(out, words, 4 * count);
    *answerWords = count;
    return kDone;
  };
  switch (sub) {
    case 1: {
      uint32_t support = 1;
      uint8_t edid[256];
      // Only whether an EDID can be read matters here; its contents are not used.
      if (GETEDID_OLM(a, edid, sizeof(edid), m.device)) support = 2;
      const uint32_t words[4] = {1, 15, 0, support};
      return answer(words, 4);
    }
    case 2: {
      if (arg3 != 0) return kFailed;
      uint32_t words[3];
      rangeOf(a, iga, m.refresh, arg4, words);
      return answer(words, 3);
    }
    case 10:
    case 12: {
      const uint32_t firstWord = sub == 10 ? kHPos : kHSize;
      const uint32_t words[2] = {w[firstWord], w[firstWord + 1]};
      return answer(words, 2);
    }
    case 11:
    // arg3 is the horizontal word and arg4 the vertical one, either of which may be kResetWord.
    // Storing comes after setPair because it writes the updated words.
    case 13: {
      const uint32_t result = setPair(a, iga, m.refresh, sub == 11 ? kHPos : kHSize, arg3, arg4);
      storeWords(a, iga, m);
      return result;
    }
    default: return kNotApplicable;
  }
}
