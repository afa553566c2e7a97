// The TV and HDTV private IOCTLs: flicker filter, output type, standard,
// picture controls, sharpness, aperture, contraction and position, maxima,
// the output support list and the feature states.
#include <cstring>
#include <initializer_list>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/device_context.h"
#include "control/control_state.h"
#include "control/tv_settings.h"

namespace {

// Returned by setStandard in place of 0 once a new standard has been applied, so a caller of
// ZtStartIO that treats each nonzero status as a failure would misread it.
constexpr uint32_t kStandardChanged = 0xC01E0303u;
constexpr uint32_t kHdtv1080pCapability = 0x20000000;

// Lives for one ZtStartIO call. The handlers read words from the input buffer, write words to the
// output buffer and put the number of reply bytes in information, which starts at 0 and stays 0
// when a handler leaves early.
struct Io {
  AdapterContext* a;
  PVIDEO_REQUEST_PACKET packet;
  uint32_t view;
  uint32_t information;
  // A null buffer counts as length 0, so a single size comparison covers both a missing and a
  // short buffer. in(), out() and word() check nothing themselves: each handler must compare the
  // length before it touches a word.
  uint32_t inBytes() const { return packet->InputBuffer ? packet->InputBufferLength : 0; }
  uint32_t outBytes() const { return packet->OutputBuffer ? packet->OutputBufferLength : 0; }
  const uint32_t* in() const { return static_cast<const uint32_t*>(packet->InputBuffer); }
  uint32_t* out() const { return static_cast<uint32_t*>(packet->OutputBuffer); }
  uint32_t word(uint32_t i) const { return in()[i]; }
};

bool tvSupported(const AdapterContext* a) { return (a->supportedDeviceMask & kDevTv) != 0; }
// One matching bit of the set is enough: getStandard passes the TV and HDTV bits together and goes
// on when either is connected.
bool connected(const AdapterContext* a, uint32_t set) { return (a->connectedDevices & set) != 0; }
bool active(const AdapterContext* a, uint32_t set) { return (a->currentDevices & set) != 0; }

// The request's device: the input word the escape's table entry names, in
// the utility's bits; the TV when there is none. A set of several outputs
// is narrowed to its TV and HDTV bits.
uint32_t requestDevice(const Io& r) {
  const AdapterContext* a = r.a;
  // The table is consulted only while a utility escape is running, because the sub-code that
  // indexes it belongs to that escape. A request that arrives in another way is taken to mean the
  // TV.
  if (!a->control.utilityEscapeInProgress || !a->escapeIoctlTable) return kDevTv;
  const uint32_t sub = a->control.multiFunctionSubCode;
  if (sub >= kEscapeIoctlEntries) return kDevTv;
  const EscapeIoctlEntry& e = static_cast<const EscapeIoctlEntry*>(a->escapeIoctlTable)[sub];
  // The entry must name the very IOCTL being handled, and kind 0 means that it gives no device
  // word.
  if (e.ioctlCode != r.packet->IoControlCode || e.kind == 0) return kDevTv;
  // kind counts from one unless wholeInput is set. Kind 3 thus means word 2 and needs 12 bytes of
  // input; with wholeInput it means word 3 and needs 16.
  const uint32_t index = e.wholeInput ? e.kind : e.kind - 1;
  if (r.inBytes() < (index + 1) * 4) return kDevTv;
  uint32_t device = ZtgmFromUtilityDeviceBits(r.word(index));
  // A single bit passes unchanged, even for an output that is neither TV nor HDTV. HDTV with some
  // other output becomes HDTV; TV and HDTV together still leave two bits, so the next test settles
  // on the TV.
  if (ZtgmCountDeviceBits(device) > 1) device &= kDevTv | kDevHdtv;
  if (ZtgmCountDeviceBits(device) != 1) return kDevTv;
  return device;
}

DeviceContext* deviceOf(const Io& r) { return ZtgmGetDeviceContextFromDeviceType(r.a, requestDevice(r)); }
DeviceContext* tvContext(AdapterContext* a) { return ZtgmGetDeviceContextFromDeviceType(a, kDevTv); }
// A reference into the live settings record, not a copy. Several setters called below receive only
// the adapter, so a handler has to store the new values here before it calls them.
TvDeviceSettings& tvOf(AdapterContext* a) { return *ZtgmTvSettingsOf(a, tvContext(a)); }

uint32_t writeDword(AdapterContext* a, const char16_t* name, uint32_t value) {
  ULONG v = value;
  return static_cast<uint32_t>(ZtgmRegSetValue(a, reinterpret_cast<PCWSTR>(name), &v, sizeof(v)));
}
// A failed query reads as 0, so the caller cannot tell a value that was never stored from a stored
// 0.
uint32_t readDword(AdapterContext* a, const char16_t* name) {
  ULONG v = 0;
  return ZtgmRegQueryDword(a, reinterpret_cast<PCWSTR>(name), &v) == 0 ? v : 0;
}

// ---------------------------------------------------------------- flicker filter, output type, standard

uint32_t getFlicker(Io& r, uint32_t op) {
  if (!tvSupported(r.a)) return kIoInvalidFunction;
  if (r.outBytes() < 8) return kIoInsufficientBuffer;
  // The result comes back through the TV's record, not through arguments, so the record is read
  // only after this call. The same handler serves the get and the default request, which differ
  // only in op.
  const uint32_t st = ZtgmGetOrDefaultTvFFilter(r.a, op);
  const TvDeviceSettings& tv = tvOf(r.a);
  r.out()[0] = tv.flickerOn;
  r.out()[1] = tv.flickerLevel;
  r.information = 8;
  return st;
}

uint32_t setFlicker(Io& r) {
  if (!tvSupported(r.a)) return kIoInvalidFunction;
  if (r.inBytes() < 8) return kIoInsufficientBuffer;
  TvDeviceSettings& tv = tvOf(r.a);
  // The old pair is kept because the new one must be in the record before ZtgmSetTvFFilter runs;
  // if that call fails, the record goes back to what it held.
  const uint32_t on = tv.flickerOn, level = tv.flickerLevel;
  // Only the low byte counts: a request word of 0x100 is stored as 0.
  tv.flickerOn = r.word(0) & 0xFF;
  tv.flickerLevel = r.word(1);
  const uint32_t st = ZtgmSetTvFFilter(r.a);
  if (st) tv.flickerOn = on, tv.flickerLevel = level;
  return st;
}

uint32_t getOutputType(Io& r) {
  if (!connected(r.a, kDevTv)) return kIoInvalidFunction;
  if (r.outBytes() < 4) return kIoInsufficientBuffer;
  ZtgmInitTvTechnology(r.a, tvContext(r.a));
  r.out()[0] = tvOf(r.a).signal;
  r.information = 4;
  return 0;
}

uint32_t setOutputType(Io& r) {
  if (!active(r.a, kDevTv)) return kIoInvalidFunction;
  if (r.inBytes() < 4) return kIoInsufficientBuffer;
  const uint32_t type = r.word(0);
  if (type > 5) return kIoInvalidParameter;
  // The request's type codes are not the record's signal codes: 2 becomes 1, 4 becomes 3, 5
  // becomes 2, and 0, 1 and 3 all become 0.
  tvOf(r.a).signal = type == 2 ? 1 : type == 4 ? 3 : type == 5 ? 2 : 0;
  return ZtgmSetConfiguration(r.a, deviceOf(r));
}

uint32_t getStandard(Io& r) {
  if (!connected(r.a, kDevTv | kDevHdtv)) return kIoInvalidFunction;
  if (r.outBytes() < 4) return kIoInsufficientBuffer;
  ZtgmInitTvTechnology(r.a, tvContext(r.a));
  ZtgmInitTvTechnology(r.a, ZtgmGetDeviceContextFromDeviceType(r.a, kDevHdtv));
  r.out()[0] = ZtgmGetTvStandardCode(r.a);
  r.information = 4;
  return 0;
}

uint32_t setStandard(Io& r) {
  if (!active(r.a, kDevTv | kDevHdtv)) return kIoInvalidFunction;
  if (r.inBytes() < 4 || r.outBytes() < 4) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t word = r.word(0);
  // The low byte alone chooses the output: 0x0101 addresses the TV, 0x0100 the HDTV output. The
  // whole word is still what ZtgmSetTvStandardCode receives.
  const bool tv = (word & 0xFF) != 0;
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, tv ? kDevTv : kDevHdtv);
  // The code is checked before anything changes.
  const uint32_t before = c->tvFormat;
  const uint32_t st = ZtgmSetTvStandardCode(a, word);
  if (st) return st;
  c->stateWord |= 0x200000;
  // The reply is built in two steps. 0x200 is set as soon as the code is accepted, and bit 0 is
  // added after the configuration has been applied. A full success therefore returns 0x201, while
  // a TV format refused below returns 0x200 with an error status.
  r.out()[0] = 0x200;
  r.information = 4;
  if (tv) {
    const uint32_t size = ZtgmTvDeviceResolution(a, c);
    const uint32_t t = c->tvFormat;
    // The size packs the width in the high half and the height in the low half. 0x2D001E0 is 720 x
    // 480, refused for formats 8 and 15; 0x2D0021C is 720 x 540, refused for format 4.
    if (((t == 8 || t == 15) && size == 0x2D001E0) || (t == 4 && size == 0x2D0021C)) {
      // This test needs the new format, which is already in the device context by now, so a
      // refusal has to put the old one back. The adapter's own copy, tvStandard, is written only
      // after the test and needs no undoing.
      c->tvFormat = before;
      return kIoInvalidFunction;
    }
    a->tvStandard = t;
  } else {
    // Formats 0 and 128 count as 1080p. The registry value and the capability bit are changed
    // together so that both tell the same story.
    const bool p1080 = c->tvFormat == 0 || c->tvFormat == 128;
    writeDword(a, u"ZTGDW_HDTV_1080P", p1080 ? 1 : 0);
    if (p1080)
      a->supportedCaps |= kHdtv1080pCapability;
    else
      a->supportedCaps &= ~kHdtv1080pCapability;
    a->hdtvTechnology = c->tvFormat;
  }
  // The configuration is applied only after the format is in both the device context and the
  // adapter, so code that reads either one during the call finds the new standard.
  ZtgmSetConfiguration(a, c);
  a->control.tv.recommendReason = tv ? 1 : 2;
  ZtgmSetTvInfoToCmos(a);
  r.out()[0] |= 1;
  return kStandardChanged;
}

// ---------------------------------------------------------------- picture controls

uint32_t getControl(Io& r, uint32_t code, uint32_t op) {
  if (r.outBytes() < 4) return kIoInsufficientBuffer;
  // Starts at 0 so that the reply holds a defined word even if the call fails without setting it;
  // the failure itself travels in the status.
  uint32_t value = 0;
  const uint32_t st = ZtgmGetOrDefaultTvControlValue(r.a, deviceOf(r), code, op, &value);
  r.out()[0] = value;
  r.information = 4;
  return st;
}

uint32_t setControl(Io& r, uint32_t code) {
  if (r.inBytes() < 4) return kIoInsufficientBuffer;
  return ZtgmSetTvControlValue(r.a, deviceOf(r), code, r.word(0));
}

uint32_t getSharpness(Io& r, uint32_t op) {
  if (r.outBytes() < 8) return kIoInsufficientBuffer;
  const uint32_t st = ZtgmGetOrDefaultTvSharpness(r.a, op);
  const TvDeviceSettings& tv = tvOf(r.a);
  r.out()[0] = tv.sharpnessOn;
  r.out()[1] = tv.sharpnessLevel;
  r.information = 8;
  return st;
}

uint32_t setSharpness(Io& r) {
  if (r.inBytes() < 8) return kIoInsufficientBuffer;
  TvDeviceSettings& tv = tvOf(r.a);
  tv.sharpnessOn = r.word(0);
  tv.sharpnessLevel = r.word(1);
  return ZtgmSetTvSharpness(r.a);
}

uint32_t getAperture(Io& r) {
  if (r.outBytes() < 20) return kIoInsufficientBuffer;
  const uint32_t st = ZtgmGetOrDefaultTvAperture(r.a);
  const TvDeviceSettings& tv = tvOf(r.a);
  // Unpacks one byte per reply word, lowest byte first: an apertureWord of 0x04030201 gives 1, 2,
  // 3, 4. The type follows as the fifth word, which makes the 20 bytes.
  for (uint32_t i = 0; i < 4; ++i) r.out()[i] = (tv.apertureWord >> (8 * i)) & 0xFF;
  r.out()[4] = tv.apertureType;
  r.information = 20;
  return st;
}

uint32_t setAperture(Io& r) {
  if (r.inBytes() < 20) return kIoInsufficientBuffer;
  TvDeviceSettings& tv = tvOf(r.a);
  // Cleared first because the loop ORs the bytes in; old bits would otherwise survive.
  tv.apertureWord = 0;
  // The inverse of the unpacking in getAperture. The mask keeps a large word out of its
  // neighbour's byte: 0x1FF in word 1 contributes 0xFF00 and nothing above it.
  for (uint32_t i = 0; i < 4; ++i) tv.apertureWord |= (r.word(i) & 0xFF) << (8 * i);
  tv.apertureType = r.word(4);
  return ZtgmSetTvAperture(r.a);
}

uint32_t contractionMax(Io& r) {
  if (r.outBytes() < 8) return kIoInsufficientBuffer;
  DeviceContext* c = deviceOf(r);
  uint32_t x = 0, y = 0;
  const uint32_t st = ZtgmGetTvContractionMaxRange(r.a, &x, &y, c);
  TvContraction& k = ZtgmTvSettingsOf(r.a, c)->contraction;
  // The maxima are kept as well as returned, because ZtgmGetContraction replaces stored levels
  // above them with the defaults. For a TV it asks for them itself only while both are 0.
  k.maximumX = x, k.maximumY = y;
  r.out()[0] = x;
  r.out()[1] = y;
  r.information = 8;
  return st;
}

uint32_t colourMaxima(Io& r) {
  if (r.outBytes() < 16) return kIoInsufficientBuffer;
  DeviceContext* c = deviceOf(r);
  // This order fixes the layout of the reply: brightness, contrast, saturation, hue.
  static constexpr uint32_t kOrder[] = {kTvBrightness, kTvContrast, kTvSaturation, kTvHue};
  uint32_t st = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t value = 0;
    st = ZtgmGetOrDefaultTvControlValue(r.a, c, kOrder[i], kTvOpMaximum, &value);
    // A control whose maximum cannot be had is reported as 0, and the loop still fills in the
    // remaining ones.
    r.out()[i] = st ? 0 : value;
  }
  r.information = 16;
  return st;
}

uint32_t flickerMaxima(Io& r) {
  if (!tvSupported(r.a)) return kIoInvalidFunction;
  if (r.outBytes() < 12) return kIoInsufficientBuffer;
  TvDeviceSettings& tv = tvOf(r.a);
  ZtgmGetOrDefaultTvFFilter(r.a, kTvOpMaximum);
  // A maximum of 1 is reported as 0xFFFFFFFF; other values go out unchanged.
  r.out()[0] = tv.flickerMaximum == 1 ? 0xFFFFFFFFu : tv.flickerMaximum;
  // The record is zeroed on failure so that the reply does not show a maximum left from an earlier
  // call.
  if (ZtgmGetOrDefaultTvSharpness(r.a, kTvOpMaximum) != 0) tv.sharpnessMaximum = 0;
  r.out()[1] = tv.sharpnessMaximum;
  ZtgmGetOrDefaultTvAFFilter(r.a, &r.out()[2]);
  r.information = 12;
  return 0;
}

// ---------------------------------------------------------------- contraction and position

void contractionOut(Io& r, DeviceContext* c) {
  // The reply puts the vertical level first, then the ratio lock, then the horizontal level.
  // setContraction reads its words in the same order, so a reply can be sent back as a request.
  const TvContraction& k = ZtgmTvSettingsOf(r.a, c)->contraction;
  r.out()[0] = k.currentY;
  r.out()[1] = k.status;
  r.out()[2] = k.currentX;
  r.information = 12;
}

uint32_t getContraction(Io& r) {
  if (r.outBytes() < 12) return kIoInsufficientBuffer;
  DeviceContext* c = deviceOf(r);
  // Loads the stored levels into the record, from which contractionOut then fills the reply. The
  // reply is filled even when this fails, with whatever the record holds.
  const uint32_t st = ZtgmGetContraction(r.a, c);
  contractionOut(r, c);
  return st;
}

uint32_t setContraction(Io& r) {
  if (r.inBytes() < 12) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  DeviceContext* c = deviceOf(r);
  TvContraction& k = ZtgmTvSettingsOf(a, c)->contraction;
  // Both levels must be stored before the status is handled, since a nonzero status copies the
  // vertical level over the horizontal one. A request of 5, 1, 3 ends as 5 and 5 outside a mode
  // set; 5, 0, 3 keeps 5 and 3.
  k.currentY = r.word(0);
  k.currentX = r.word(2);
  const uint32_t status = r.word(1);
  if (status != k.status) {
    k.status = status;
    ZtgmSetContractionStatus(a, c);
  } else if (status) {
    // With an unchanged status ZtgmSetContractionStatus is not called, so the copy it would make
    // under a locked ratio is made here.
    k.currentX = k.currentY;
  }
  const uint32_t st = ZtgmSetContraction(a, c);
  // getPosition reports from the range in the record without refreshing it, so the range is
  // brought up to date after the contraction changes. Index 1 is HDTV; 0 serves every other
  // device.
  ZtgmUpdateTvPositionRange(a, c->deviceType == kDevHdtv ? 1 : 0);
  return st;
}

uint32_t defaultContraction(Io& r) {
  if (r.outBytes() < 12) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  DeviceContext* c = deviceOf(r);
  // The status goes first: with a nonzero status it can copy the vertical level over the
  // horizontal one, which would spoil default levels loaded before it.
  ZtgmDefaultContractionStatus(a, c);
  const uint32_t st = ZtgmDefaultContraction(a, c);
  if (st == 0) {
    ZtgmUpdateTvPositionRange(a, c->deviceType == kDevHdtv ? 1 : 0);
    // ZtgmDefaultPosition, reached through ZtgmSetContraction, sends the position only when a
    // first mode set is done or one is in progress. Here it is sent for a TV in either case.
    if (c->deviceType == kDevTv) ZtgmSetTvPosition(a);
  }
  contractionOut(r, c);
  return st;
}

uint32_t getPosition(Io& r) {
  if (r.outBytes() < 16) return kIoInsufficientBuffer;
  const TvPositionRange& p = ZtgmTvSettingsOf(r.a, deviceOf(r))->position;
  uint32_t* out = r.out();
  // Words 0 and 2 are the numbers of possible positions, both ends included: a range of 10 to 50
  // gives 41.
  out[0] = p.xMaximum - p.xMinimum + 1;
  // Words 1 and 3 are offsets from 0, the inverse of what ZtgmSetPositionFromRequest computes. In
  // a range of 10 to 50, a position of 20 gives 10, or 30 when xReversed is set.
  out[1] = p.xReversed ? p.xMaximum - p.currentX : p.currentX - p.xMinimum;
  out[2] = p.yMaximum - p.yMinimum + 1;
  // The flag works the other way round from xReversed: here a zero yDirection is what counts down
  // from the maximum.
  out[3] = p.yDirection ? p.currentY - p.yMinimum : p.yMaximum - p.currentY;
  ZTG_PRINT(1, "Get-Y1:%d\n", out[3]);
  ZTG_PRINT(1, "Get-X1:%d\n", out[1]);
  r.information = 16;
  return 0;
}

uint32_t setPosition(Io& r) {
  if (r.inBytes() < 16) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  DeviceContext* c = deviceOf(r);
  // Words 0 and 2 hold the sizes in a getPosition reply. When both are zero the request means a
  // return to the default position, and the offsets in words 1 and 3 are ignored.
  if (r.word(0) || r.word(2)) {
    // The range has to be current before the offsets are checked against it. With a range of 10 to
    // 50, offset 40 is accepted and 41 is refused.
    ZtgmUpdateTvPositionRange(a, c->deviceType == kDevHdtv ? 1 : 0);
    return ZtgmSetPositionFromRequest(a, r.in(), c) ? 0 : kIoInvalidFunction;
  }
  ZtgmDefaultPosition(a, c);
  return 0;
}

uint32_t saveSettings(Io& r) {
  AdapterContext* a = r.a;
  if (!tvSupported(a)) return kIoInvalidFunction;
  if (r.inBytes() < 4) return kIoInsufficientBuffer;
  DeviceContext* c = deviceOf(r);
  ZtgmGetOrDefaultTvFFilter(a, kTvOpGet);
  uint32_t st = 0, value = 0;
  for (uint32_t code : {kTvBrightness, kTvContrast, kTvSaturation, kTvHue})
    st = ZtgmGetOrDefaultTvControlValue(a, c, code, kTvOpGet, &value);
  if (active(a, kDevTv)) {
    st = ZtgmGetContraction(a, c);
    // A stored position outside the range is replaced by the default in the record, and a missing
    // one by the current position. ZtgmSetPosition then sends the result and writes it back, so
    // the registry ends up holding a usable value.
    ZtgmGetPosition(a, c);
    ZtgmSetPosition(a, c);
  }
  return st;
}

// ---------------------------------------------------------------- output support, output type by device

uint32_t outputSupportList(Io& r) {
  if (!tvSupported(r.a)) return kIoInvalidFunction;
  if (r.inBytes() < 12 || r.outBytes() < 36) return kIoInsufficientBuffer;
  const uint32_t which = r.word(2);
  // The whole 36-byte area is cleared, though information later covers only the entries found.
  std::memset(r.out(), 0, 36);
  uint32_t mask = 0;
  if (which == 4) mask = tvOf(r.a).supportedStandards;
  if (which == 64) mask = ZtgmTvSettingsOf(r.a, ZtgmGetDeviceContextFromDeviceType(r.a, kDevHdtv))->supportedStandards;
  static constexpr uint32_t kBits[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x400, 0x800};
  uint32_t count = 0;
  // Packs the set bits to the front, one per word: a mask of 0x805 gives 0x1, 0x4, 0x800 and 12
  // bytes of information. Eight candidates fill at most 32 of the 36 bytes, and a device code
  // other than 4 or 64 yields an empty list with status 0.
  for (uint32_t bit : kBits)
    if (mask & bit) r.out()[count++] = bit;
  r.information = 4 * count;
  return 0;
}

// Codes 4 and 64 select the TV's and the HDTV output's record. Other codes give null, which both
// callers must test: the getter then reports 0, and the setter stores nothing but still applies
// the configuration.
TvDeviceSettings* signalOwner(Io& r, uint32_t which) {
  if (which == 4) return &tvOf(r.a);
  if (which == 64) return ZtgmTvSettingsOf(r.a, ZtgmGetDeviceContextFromDeviceType(r.a, kDevHdtv));
  return nullptr;
}

uint32_t getOutputTypeOf(Io& r) {
  if (!tvSupported(r.a)) return kIoInvalidFunction;
  if (r.inBytes() < 8 || r.outBytes() < 4) return kIoInsufficientBuffer;
  const TvDeviceSettings* s = signalOwner(r, r.word(1));
  r.out()[0] = s ? s->signal : 0;
  r.information = 4;
  return 0;
}

uint32_t setOutputTypeOf(Io& r) {
  if (!tvSupported(r.a)) return kIoInvalidFunction;
  if (r.inBytes() < 12) return kIoInsufficientBuffer;
  TvDeviceSettings* s = signalOwner(r, r.word(2));
  // Stored as received, in the same numbering that getOutputTypeOf returns; the mapping of
  // setOutputType is not applied here.
  if (s) s->signal = r.word(1);
  return ZtgmSetConfiguration(r.a, deviceOf(r));
}

// ---------------------------------------------------------------- feature states

uint32_t featureState(Io& r, uint32_t code) {
  const bool get = code == 0x232698;
  // All three requests carry the feature in word 2, hence at least 12 bytes. The set request,
  // 0x23269C, also has its value in word 3 and must be 20 bytes long; the default request needs
  // 16.
  const uint32_t needed = get ? 12 : code == 0x23269C ? 20 : 16;
  if (r.inBytes() < needed || (get && r.outBytes() < 4)) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t feature = r.word(2);
  if (get) {
    uint32_t value = 0, st = 0;
    if (feature == 0x1000)
      value = readDword(a, u"TVLumaFilterStatus");
    else if (feature == 0x2000)
      value = readDword(a, u"TVChromaFilterStatus");
    else if (feature == 0x10000)
      value = readDword(a, u"ZTGDW_NonlinearScaling");
    else  // 0x4000, the IGA's scaler, too: no IGA keeps a scaler record
      st = kIoInvalidFunction;
    // The reply is written for an unknown feature too: it holds 0, and the status tells the caller
    // that the feature was refused.
    r.out()[0] = value;
    r.information = 4;
    return st;
  }
  // The default request is a set request with value 0, so both share the code below.
  const uint32_t value = code == 0x23269C ? r.word(3) : 0;
  if (feature == 0x1000) {
    const uint32_t st = ZtgmBiosSetTvLuma(a, value);
    // The registry is written only after the BIOS call succeeds, so a refused value is never
    // stored.
    return st ? st : writeDword(a, u"TVLumaFilterStatus", value);
  }
  if (feature == 0x2000) {
    const uint32_t st = ZtgmBiosSetTvChroma(a, value);
    return st ? st : writeDword(a, u"TVChromaFilterStatus", value);
  }
  if (feature == 0x10000) {
    // This feature makes no BIOS call here: the new value goes only into the control state and the
    // registry.
    a->control.tv.nonlinearScaling = value;
    return writeDword(a, u"ZTGDW_NonlinearScaling", value);
  }
  return kIoInvalidFunction;
}

struct Row {
  uint32_t code;
  const char* message;
};
// Used for trace output only. A code without a row, such as 0x23268C, is still handled by the
// switch in dispatch, so a new request needs a case there and a row here only if it should be
// traced.
constexpr Row kMessages[] = {
    {0x23241C, "ZtStartIO - GetTVFF\n"},
    {0x232498, "ZtStartio - SetDefaultTVFF and implicit..\n"},
    {0x232420, "ZtStartIO - SetTvFF\n"},
    {0x23242C, "ZtStartIO - GetTvOutputType\n"},
    {0x232430, "ZtStartIO - SetTvOutputType\n"},
    {0x232444, "ZtStartIO - GetTvStandard\n"},
    {0x232448, "ZtStartIO - SetTvStandard\n"},
    {0x232450, "ZtStartIO - GetTvContrast\n"},
    {0x232454, "ZtStartIO - SetTvContrast\n"},
    {0x232458, "ZtStartio - SetTvDefaultContrast and implicit..\n"},
    {0x23245C, "ZtStartIO - GetTvSaturation\n"},
    {0x232460, "ZtStartIO - SetTvSaturation\n"},
    {0x232464, "ZtStartio - SetTvDefaultSaturation and implicit..\n"},
    {0x232480, "ZtStartIO - GetTvHue\n"},
    {0x232484, "ZtStartIO - SetTvHue\n"},
    {0x232488, "ZtStartio - SetTvDefaultHue and implicit..\n"},
    {0x23248C, "ZtStartIO - GetTvBrightness\n"},
    {0x232490, "ZtStartIO - SetTvBrightness\n"},
    {0x232494, "ZtStartio - SetTvDefaultBrightness and implicit..\n"},
    {0x23249C, "ZtStartIO - GetTvSharpness\n"},
    {0x2324A4, "ZtStartio - SetTvDefaultSharpness and implicit..\n"},
    {0x2324A0, "ZtStartIO - SetTvSharpness\n"},
    {0x2324A8, "ZtStartIO - GetTvAC\n"},
    {0x2324B0, "ZtStartio - SetTvDefaultAC and implicit..\n"},
    {0x2324AC, "ZtStartIO - SetTvAC\n"},
    {0x2324C0, "ZtStartio - GetTvVtContract\n"},
    {0x2324C4, "ZtStartIO - SetTvVtContraction\n"},
    {0x2324C8, "ZtStartio - SetTvDefaultVtContract and implicit Get\n"},
    {0x2324CC, "ZtStartIO - GetTvContractionMax\n"},
    {0x232570, "ZtStartIO - GetTvPosition\n"},
    {0x232574, "ZtStartIO - SetTvPosition\n"},
    {0x232614, "ZtStartIO - SaveTVSettings\n"},
    {0x232568, "ZtStartIO - Get Tv Color Adjust Max Values\n"},
    {0x23256C, "ZtStartIO - Get Tv Flicker Filter Max Values\n"},
    {0x232680, "ZtStartIO - Query TV Output Support List\n"},
    {0x232684, "ZtStartIO - GetTvOutputType\n"},
    {0x232688, "ZtStartIO - SetTvOutputType\n"},
    {0x232690, "ZtStartIO - GetTvAdaptiveFFilter\n"},
    {0x232694, "ZtStartIO - SetTvAdaptiveFFilter\n"},
    {0x232698, "ZtStartIO - GetTvFeatureState\n"},
    {0x23269C, "ZtStartIO - SetTvFeatureState\n"},
    {0x2326A4, "ZtStartIO - SetTvFeatureDefault\n"},
};

// Traces the request, then hands it to one handler whose status is returned unchanged. Get and
// default requests often share a handler and differ by the op passed. An unknown code ends in the
// default case with no reply bytes.
uint32_t dispatch(Io& r) {
  const uint32_t code = r.packet->IoControlCode;
  for (const Row& row : kMessages)
    if (row.code == code) ZTG_PRINT(1, "%s", row.message);
  switch (code) {
    case 0x23241C: return getFlicker(r, kTvOpGet);
    case 0x232498: return getFlicker(r, kTvOpDefault);
    case 0x232420: return setFlicker(r);
    case 0x23242C: return getOutputType(r);
    case 0x232430: return setOutputType(r);
    case 0x232444: return getStandard(r);
    case 0x232448: return setStandard(r);
    case 0x232450: return getControl(r, kTvContrast, kTvOpGet);
    case 0x232454: return setControl(r, kTvContrast);
    case 0x232458: return getControl(r, kTvContrast, kTvOpDefault);
    case 0x23245C: return getControl(r, kTvSaturation, kTvOpGet);
    case 0x232460: return setControl(r, kTvSaturation);
    case 0x232464: return getControl(r, kTvSaturation, kTvOpDefault);
    case 0x232480: return getControl(r, kTvHue, kTvOpGet);
    case 0x232484: return setControl(r, kTvHue);
    case 0x232488: return getControl(r, kTvHue, kTvOpDefault);
    case 0x23248C: return getControl(r, kTvBrightness, kTvOpGet);
    case 0x232490: return setControl(r, kTvBrightness);
    case 0x232494: return getControl(r, kTvBrightness, kTvOpDefault);
    case 0x23249C: return getSharpness(r, kTvOpGet);
    case 0x2324A4: return getSharpness(r, kTvOpDefault);
    case 0x2324A0: return setSharpness(r);
    case 0x2324A8:
    case 0x2324B0: return getAperture(r);
    case 0x2324AC: return setAperture(r);
    case 0x2324CC: return contractionMax(r);
    case 0x232568: return colourMaxima(r);
    case 0x23256C: return flickerMaxima(r);
    case 0x232680: return outputSupportList(r);
    case 0x232684: return getOutputTypeOf(r);
    case 0x232688: return setOutputTypeOf(r);
    case 0x23268C:
      if (r.outBytes() < 4) return kIoInsufficientBuffer;
      // Passes the device bit itself, not a context, so an output that is neither TV nor HDTV
      // simply gets an empty mask.
      r.out()[0] = ZtgmGetTvFeatureSupport(r.a, requestDevice(r));
      r.information = 4;
      return 0;
    case 0x232690:
      if (!tvSupported(r.a)) return kIoInvalidFunction;
      return r.outBytes() < 8 ? kIoInsufficientBuffer : 0;
    case 0x232694:
      if (!tvSupported(r.a)) return kIoInvalidFunction;
      return r.inBytes() < 12 ? kIoInsufficientBuffer : 0;
    case 0x232698:
    case 0x23269C:
    case 0x2326A4: return featureState(r, code);
    case 0x2324C0: return getContraction(r);
    case 0x2324C4: return setContraction(r);
    case 0x2324C8: return defaultContraction(r);
    case 0x232570: return getPosition(r);
    case 0x232574: return setPosition(r);
    case 0x232614: return saveSettings(r);
    default:
      ZTG_PRINT(0, "Fell through Zt TV Multi IOCTL switch - invalid IOCTL \n");
      return kIoInvalidFunction;
  }
}

}  // namespace

uint32_t ZtgmGetTvFeatureSupport(AdapterContext* a, uint32_t deviceBit) {
  // Chip 14 reports a subset of what other chips report: its HDTV mask lacks 0x50040 and its TV
  // mask lacks 0x3002.
  const bool chip14 = a->genericChipId == 14;
  if (deviceBit == kDevHdtv) return chip14 ? 0x24080 : 0x740C0;
  if (deviceBit == kDevTv) return chip14 ? 0x1C1 : 0x31C3;
  return 0;
}

// The entry point for these requests. The byte count is written back whatever the status, so it is
// 0 for a request refused before its reply was built, and 4 for a TV standard refused because of
// the mode size.
uint32_t ZtStartIO(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view, uint32_t* information) {
  Io r{adapter, packet, view, 0};
  const uint32_t status = dispatch(r);
  *information = r.information;
  return status;
}
