// The multi-function private IOCTLs (IOCTL_VIDEO_Zt_MULTI_*): the dispatcher
// that takes every request the private IOCTL dispatcher does not serve
// itself, its answer to codes it does not know, and the requests that report
// and choose the display devices. Device sets cross this interface in the
// utility's bit layout and are worked on as DeviceType sets inside. The
// buffers are the I/O manager's system buffers: input and output may be the
// same memory, so every handler reads what it needs before it writes.
#include <cstring>

#include "adapter/adapter_init.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/bios_services.h"
#include "adapter/device_context.h"
#include "adapter/device_detection.h"
#include "adapter/power_management.h"
#include "adapter/simul_devices.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"

#include <ztbios/ztbios.h>

namespace {

// Serves the display utility's private control requests. ZtgmIoMulti wraps the packet in a
// Request, dispatch picks a handler by the exact control code, and the handler leaves its outcome
// in the Request's status and information, which ZtgmIoMulti hands back. Status starts as no
// error, so a handler that returns without touching it has succeeded. Codes the switch does not
// list are offered to five neighbouring handlers in turn, and the first to claim one ends the
// search; the rest are logged and refused. What outlasts a request, such as the device sets, the
// saved panel registers and the application's window handle, lives in the adapter context.
constexpr uint32_t kScratchBytes = 80;
constexpr uint32_t kFileDeviceVideo = 0x23;
// The three bases are compared with the function number masked by 0xF00, so each stands for a
// block of 256 functions.
constexpr uint32_t kGeneralBase = 0x800;
constexpr uint32_t kMultiBase = 0x900;
constexpr uint32_t kMulti2Base = 0xB00;
// When the second input word of kGetDisplayControl holds this value, the extra HDTV bit is left
// out of the answer.
constexpr uint32_t kNoMarker = 0xABCD;
constexpr uint32_t kSplitStateAnswer = 0x103;

// The codes follow the Windows layout: device type in the upper 16 bits, function number from bit
// 2 up, transfer method in the low two bits. Those low bits are 0 in all of these, which is
// METHOD_BUFFERED, the reason input and output can share memory. A new code must keep them 0 for
// the handlers' read-before-write rule to be enough.
enum : uint32_t {
  kGetDisplayControl = 0x232400,
  kGetDeviceId = 0x232408,
  kGetBiosVersion = 0x232410,
  kNotServedA = 0x2324DC,
  kNotServedB = 0x2324E0,
  kNotServedC = 0x232540,
  kGetPrimaryDevice = 0x2324F4,
  kSetPrimaryDevice = 0x2324F8,
  kNothingToDo = 0x232590,
  kCheckDeviceUsable = 0x2325A0,
  kNop = 0x23266C,
  kConvertDeviceBits = 0x232C84,
  kGetConnectedDevices = 0x232CD8,
  kFourByteNothing = 0x232CE0,
  kQueryDeviceAccepted = 0x232CE8,
  kAlwaysInvalid = 0x232D00,
  kEnableSimultaneous = 0x232D04,
  kGetSplitState = 0x232D10,
  kSetColorLutData = 0x23047C,
  kGetPanelInfo = 0x2324D0,
  kGetDeviceEdidInfo = 0x232668,
  kInitOemHotkey = 0x232578,
  kStopOemHotkey = 0x23257C,
  kSuspendProcess = 0x232520,
  kResumeProcess = 0x232524,
  kGetAppHwnd = 0x23252C,
  kSetAppHwnd = 0x232530,
  kHotkeyResumeEvent = 0x23258C,
  kSetPanelRefresh = 0x2325EC,
  kGetPanelRefreshSupport = 0x2325F0,
  kUpdateDvi = 0x2325FC,
  kSetDevicePower = 0x232C30,
  kForcePanelRegisters = 0x232C98,
  kRestorePanelRegisters = 0x232C9C,
  kDdcCiOpen = 0x232C74,
  kDdcCiClose = 0x232C78,
  kDdcCiTransmit = 0x232C7C,
  kDdcCiReceive = 0x232C80,
  kCrtCalibration = 0x232C08,
};

// ZtgmIoMulti fills this by position, so the order of the fields matters. The packet stays the
// caller's; only status and information are results.
struct Request {
  AdapterContext* adapter;
  PVIDEO_REQUEST_PACKET packet;
  uint32_t view;
  uint32_t status;
  ULONG_PTR information;
  // A null buffer counts as length 0, so one length check also covers the missing buffer.
  uint32_t inLength() const { return packet->InputBuffer ? packet->InputBufferLength : 0; }
  uint32_t outLength() const { return packet->OutputBuffer ? packet->OutputBufferLength : 0; }
  // Does no bounds check: the caller must first have made sure that the input holds 4 * (i + 1)
  // bytes.
  uint32_t inWord(uint32_t i) const {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(packet->InputBuffer) + 4 * i, sizeof(v));
    return v;
  }
  // Writes the answer words and counts them as returned.
  void answer(const uint32_t* words, uint32_t count) {
    // The output must already be known to hold 4 * count bytes. Since this may overwrite the
    // input, no inWord call may follow it.
    std::memcpy(packet->OutputBuffer, words, 4 * count);
    information = 4 * count;
  }
  // True when the input holds `in` bytes and the output `out`; else the
  // request answers ERROR_INSUFFICIENT_BUFFER.
  bool holds(uint32_t in, uint32_t out) {
    // On failure the status is already set, so the caller only has to return. Passing 0 for a side
    // accepts any length there, even a null buffer.
    if (inLength() >= in && outLength() >= out) return true;
    status = kIoInsufficientBuffer;
    return false;
  }
};

// An empty set counts 0, so callers that need exactly one device test for 1, while a test for more
// than 1 lets the empty set through.
uint32_t deviceCount(uint32_t set) { return static_cast<uint32_t>(__builtin_popcount(set)); }

void getDisplayControl(Request& r) {
  ZTG_PRINT(1, "ZtStartIO - GetDisplayControl\n");
  if (!r.holds(0, 4)) return;
  AdapterContext* a = r.adapter;
  // The marker is optional: an input shorter than two words reads as 0, which is not the marker.
  // It is fetched before the answer because both may occupy the same memory.
  const uint32_t marker = r.inLength() >= 8 ? r.inWord(1) : 0;
  uint32_t bits = ZtgmToUtilityDeviceBits(a->currentDevices);
  // The HDTV device must be both lit and connected to add 0x4. With no marker and such a device,
  // the answer is the converted set with 0xC added; otherwise only 0x8 is added.
  if (marker != kNoMarker && (a->currentDevices & a->connectedDevices & CBIOS_DEVICE_HDTV)) bits |= 0x4;
  bits |= 0x8;
  r.answer(&bits, 1);
}

void getBiosVersion(Request& r) {
  ZTG_PRINT(1, "ZtStartIO - GetBiosVersion\n");
  if (!r.holds(0, 18)) return;
  const uint32_t version = r.adapter->biosVersionWord;
  uint16_t words[9] = {};
  // Spreads the version's four bytes, highest first, over the first four 16-bit words. 0x01020304
  // becomes 1, 2, 3, 4, and the other five words stay 0, which makes up the 18 bytes checked
  // above.
  for (uint32_t i = 0; i < 4; ++i) words[i] = static_cast<uint16_t>((version >> (24 - 8 * i)) & 0xFF);
  std::memcpy(r.packet->OutputBuffer, words, sizeof(words));
  r.information = sizeof(words);
}

void getPrimaryDevice(Request& r) {
  if (!r.holds(0, 4)) return;
  AdapterContext* a = r.adapter;
  const uint32_t lit = a->currentDevices;
  // A single lit device is its own primary; the lookup is asked only when none or several are lit.
  const uint32_t primary = deviceCount(lit) == 1 ? lit : ZtgmGetPrimaryDeviceOfSet(a, lit);
  const uint32_t bits = ZtgmToUtilityDeviceBits(primary);
  r.answer(&bits, 1);
}

void setPrimaryDevice(Request& r) {
  if (!r.holds(4, 0)) return;
  const uint32_t device = ZtgmFromUtilityDeviceBits(r.inWord(0));
  // Only a set of two or more is refused here; an empty set is passed on.
  if (deviceCount(device) > 1) {
    r.status = kIoInvalidParameter;
    return;
  }
  ZtgmSetPrimaryDevices(r.adapter, device);
}

void checkDeviceUsable(Request& r) {
  ZTG_PRINT(1, "ZtStartIO - CheckDeviceUsable\n");
  if (!r.holds(0, 4)) return;
  AdapterContext* a = r.adapter;
  // Has to come before usableDevices is read, and covers only the connected devices.
  ZtgmBiosCheckUsableStatus(a, a->connectedDevices);
  const uint32_t bits = ZtgmToUtilityDeviceBits(a->usableDevices);
  r.answer(&bits, 1);
}

void convertDeviceBits(Request& r) {
  if (!r.holds(12, 4)) return;
  const uint32_t set = r.inWord(1);
  // A nonzero third word converts from DeviceType bits to the utility's bits, zero the other way.
  // The first word is not read, though the length check counts it.
  const uint32_t answer = r.inWord(2) != 0 ? ZtgmToUtilityDeviceBits(set) : ZtgmFromUtilityDeviceBits(set);
  r.answer(&answer, 1);
}

void getConnectedDevices(Request& r) {
  if (!r.holds(0, 12)) return;
  const uint32_t words[3] = {ZtgmToUtilityDeviceBits(r.adapter->connectedDevices), 0, 0};
  r.answer(words, 3);
}

void enableSimultaneous(Request& r) {
  if (!r.holds(8, 0)) return;
  const bool on = r.inWord(1) != 0;
  ZTG_PRINT(0, on ? "Utility Enable Simultaneous!!!!!!!! in ESCAPE 227 \n"
                  : "Utility Disable Simultaneous!!!!!!!! in ESCAPE 227 \n");
  ZtgmSetSimultaneousEnable(r.adapter, on ? TRUE : FALSE, TRUE);
}

// ---------------------------------------------------------------- panel, mobile and power
constexpr uint8_t kPanelRegisterType = 9;
constexpr uint8_t kPanelIndexA = 11;
constexpr uint8_t kPanelIndexB = 15;
constexpr uint8_t kPanelForcedA = 12;

// On other chips the force and restore requests do nothing and still answer success.
bool panelRegisterChip(const AdapterContext* a) { return a->genericChipId == 13 || a->genericChipId == 16; }

// The forced values replace the panel's own until the restore; the values
// found before the first force are the ones put back.
void forcePanelRegisters(Request& r) {
  AdapterContext* a = r.adapter;
  if (!panelRegisterChip(a)) return;
  ControlAdapterState& c = a->control;
  // Without this test a second force would save the forced values 12 and 0 as if they were the
  // panel's own, and the restore would then write those back.
  if (!c.panelRegistersSaved) {
    c.panelRegisters[0] = ZtgmCBiosReadReg(a, kPanelRegisterType, kPanelIndexA);
    c.panelRegisters[1] = ZtgmCBiosReadReg(a, kPanelRegisterType, kPanelIndexB);
    c.panelRegistersSaved = 1;
  }
  ZtgmCBiosWriteReg(a, kPanelRegisterType, kPanelIndexA, kPanelForcedA, 0);
  ZtgmCBiosWriteReg(a, kPanelRegisterType, kPanelIndexB, 0, 0);
}

void restorePanelRegisters(Request& r) {
  AdapterContext* a = r.adapter;
  ControlAdapterState& c = a->control;
  // A restore with no force before it has nothing to put back and succeeds without touching a
  // register.
  if (!panelRegisterChip(a) || !c.panelRegistersSaved) return;
  ZtgmCBiosWriteReg(a, kPanelRegisterType, kPanelIndexA, c.panelRegisters[0], 0);
  ZtgmCBiosWriteReg(a, kPanelRegisterType, kPanelIndexB, c.panelRegisters[1], 0);
  // Clearing the mark makes the next force read the registers afresh.
  c.panelRegistersSaved = 0;
}

void getPanelRefreshSupport(Request& r) {
  if (!r.holds(0, 8)) return;
  ULONG words[2] = {0, 0};
  const ULONG status = ZtgmBiosGetFlatPanelRefreshRateSupport(r.adapter, &words[0], &words[1]);
  if (status != 0) {
    // The BIOS status becomes the request's status unchanged, and the two words are answered only
    // when it is 0.
    r.status = status;
    return;
  }
  const uint32_t answer[2] = {words[0], words[1]};
  r.answer(answer, 2);
}

// The platform's hot-key sequence: extended register 0x52 through the
// index and data ports at +0x14 and +0x15 of the register block.
constexpr uint32_t kHotkeyIndexPort = 0x14;
constexpr uint8_t kHotkeyRegister = 0x52;
constexpr uint16_t kSubsystemVendor10CF = 0x10CF;

void changeHotkeyRegister(AdapterContext* a, bool init) {
  volatile UCHAR* base = a->vgaRegWindow;
  if (!base) return;
  // The index must be written before the data port is touched, since it selects the register that
  // both the read and the later write reach. The read lets the other bits of the register survive
  // the change.
  WRITE_REGISTER_UCHAR(base + kHotkeyIndexPort, kHotkeyRegister);
  UCHAR data = READ_REGISTER_UCHAR(base + kHotkeyIndexPort + 1);
  if (init) {
    // The subsystem vendor is tested first, so it takes precedence over platform type 5.
    if (a->subsystemVendorId == kSubsystemVendor10CF) data |= 0x10;
    else if (a->platformType == 5) data |= 0x90;
    else data |= 0x40;
  } else {
    // 0x6F clears the bits 0x90 and 0xBF clears 0x40, leaving the others alone. On platform type 5
    // a value of 0xF0 becomes 0x60.
    data &= a->platformType == 5 ? 0x6F : 0xBF;
  }
  WRITE_REGISTER_UCHAR(base + kHotkeyIndexPort + 1, data);
}

void initOemHotkey(Request& r) {
  AdapterContext* a = r.adapter;
  ULONG dviOnly = 0;
  // The setting is looked up on platform type 2 only. It holds the sequence back only when the
  // lookup succeeds with a nonzero value; a failed lookup lets it go ahead.
  if (a->platformType == 2 && ZtgmRegQueryDword(a, ZT_WSTR("HotkeyDVIOnly"), &dviOnly) == 0 && dviOnly != 0) return;
  changeHotkeyRegister(a, true);
}

// The LCD panel's native size as three 16-bit words: width, height, 1.
void getPanelInfo(Request& r) {
  if (!r.holds(0, 6)) return;
  const DeviceContext* lcd = ZtgmGetDeviceContextFromDeviceType(r.adapter, kDevLcd);
  if (!lcd) {
    r.status = kIoInvalidParameter;
    return;
  }
  // nativeSize packs the width in its upper 16 bits and the height in its lower: 0x05000400 gives
  // 1280 and 1024.
  const uint16_t words[3] = {static_cast<uint16_t>(lcd->nativeSize >> 16), static_cast<uint16_t>(lcd->nativeSize), 1};
  std::memcpy(r.packet->OutputBuffer, words, sizeof(words));
  r.information = sizeof(words);
}

// A device's EDID (kind 1), or its device word and DisplayPort mark (kind 4).
constexpr uint32_t kEdidKindBytes = 1;
constexpr uint32_t kEdidKindDeviceWord = 4;
constexpr uint32_t kEdidAnswerMax = 256;

void getDeviceEdidInfo(Request& r) {
  // Bad lengths answer invalid parameter throughout this handler, not the insufficient-buffer
  // status that holds would set.
  if (r.inLength() < 12) {
    r.status = kIoInvalidParameter;
    return;
  }
  const uint32_t utility = r.inWord(1);
  const uint32_t kind = r.inWord(2);
  const uint32_t device = ZtgmFromUtilityDeviceBits(utility);
  // An empty set or several devices leave the context null, which the test below turns into
  // invalid parameter.
  const DeviceContext* context =
      deviceCount(device) == 1 ? ZtgmGetDeviceContextFromDeviceType(r.adapter, device) : nullptr;
  const uint32_t out = r.outLength();
  if (!context) {
    r.status = kIoInvalidParameter;
    return;
  }
  if (kind == kEdidKindBytes) {
    // The output length decides how much EDID is copied, so it is bounded on both sides: at least
    // one 128-byte EDID block, at most 256 bytes.
    if (out < 128 || out > kEdidAnswerMax) {
      r.status = kIoInvalidParameter;
      return;
    }
    // Only the two CRT outputs are refused for lack of a valid EDID; for other devices the bytes
    // held in the context are copied as they stand.
    if (!context->edidValid && (device & (kDevCrt | kDevCrt2))) {
      static_cast<uint8_t*>(r.packet->OutputBuffer)[0] = 0;
      r.status = kIoInvalidFunction;
      return;
    }
    std::memcpy(r.packet->OutputBuffer, context->edid, out);
    r.information = out;
    return;
  }
  if (kind == kEdidKindDeviceWord) {
    if (out < 8 || out > kEdidAnswerMax) {
      r.status = kIoInvalidParameter;
      return;
    }
    // No record keeps the older single-device word: it is answered as none.
    const uint32_t words[2] = {0, utility == 0x100000 || utility == 0x200000 ? 16u : 0u};
    // The second word is worked out from the utility's own bits, not the converted device: 16 for
    // 0x100000 or 0x200000, 0 for others.
    return r.answer(words, 2);
  }
  r.status = kIoInvalidParameter;
}

// A device power change the video BIOS refuses is answered as refused.
void setDevicePower(Request& r) {
  if (!r.holds(12, 0)) return;
  // The three input words are passed on in order, and any nonzero result is reported as invalid
  // parameter.
  if (ZtgmSetDevicePowerState(r.adapter, r.inWord(0), r.inWord(1), r.inWord(2), 0) != 0) r.status = kIoInvalidParameter;
}

// DDC/CI: w1 names one output by its DeviceType bit, on channel 0. Each
// answers the operation's result code in output word 0.
constexpr uint32_t kDdcCiHeaderBytes = 16;

// The input is six words: one not read here, the device, then a four-word identifier. The request
// itself succeeds even when the open fails, so the caller must look at the first output word; the
// second repeats the device on success and is 0 otherwise.
void ddcCiOpen(Request& r) {
  if (!r.holds(24, 8)) return;
  const uint32_t device = r.inWord(1);
  const uint32_t id[4] = {r.inWord(2), r.inWord(3), r.inWord(4), r.inWord(5)};
  const uint32_t result = DDCCII2COpen(r.adapter, device, 0, id);
  const uint32_t words[2] = {result, result == 0 ? device : 0};
  r.answer(words, 2);
}

void ddcCiClose(Request& r) {
  if (!r.holds(8, 4)) return;
  const uint32_t result = DDCCII2CClose(r.adapter, r.inWord(1), 0);
  r.answer(&result, 1);
}

void ddcCiTransmit(Request& r) {
  if (!r.holds(kDdcCiHeaderBytes, 4)) return;
  const uint32_t device = r.inWord(1);
  const uint32_t address = r.inWord(2);
  const uint32_t length = r.inWord(3);
  // The header was checked above, so the subtraction cannot wrap. Adding instead could: with 20
  // input bytes and a length of 0xFFFFFFF8, 16 + length wraps to 8 and would pass, while 4 <
  // length refuses it.
  if (r.inLength() - kDdcCiHeaderBytes < length) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  uint32_t result = 0;
  // An empty transmission never reaches the bus routine and is answered with result 0.
  if (length == 0) {
    ZTG_PRINT(0, "Zt: DDC-CI: 0 length data transmission requested!\n");
  } else {
    auto* data = static_cast<uint8_t*>(r.packet->InputBuffer) + kDdcCiHeaderBytes;
    result = DDCCII2CTransmit(r.adapter, device, 0, address, length, data);
  }
  r.answer(&result, 1);
}

void ddcCiReceive(Request& r) {
  if (!r.holds(20, 4)) return;
  const uint32_t device = r.inWord(1);
  const uint32_t address = r.inWord(2);
  const uint32_t flag = r.inWord(3);
  const uint32_t length = r.inWord(4);
  // The first four output bytes are kept for the result word, so the data may fill only what is
  // left.
  if (r.outLength() - 4 < length) {
    r.status = kIoInsufficientBuffer;
    return;
  }
  uint32_t result = 0;
  if (length == 0) {
    ZTG_PRINT(0, "Zt: DDC-CI: 0 length data reception requested!\n");
    r.answer(&result, 1);
    return;
  }
  // The received bytes go straight into the output behind the result word. They may land on the
  // input, which is why all four parameters were copied out first.
  auto* data = static_cast<uint8_t*>(r.packet->OutputBuffer) + 4;
  result = DDCCII2CReceive(r.adapter, device, 0, address, flag, length, data);
  std::memcpy(r.packet->OutputBuffer, &result, sizeof(result));
  r.information = 4 + length;
}

// The analogue monitor's calibration: done and not applicable both answer
// success, a failure 87.
void crtCalibration(Request& r) {
  uint32_t words = 0;
  const uint32_t result =
      ZtgmCrtCalIoctl(r.adapter, static_cast<const uint32_t*>(r.packet->InputBuffer), r.inLength(),
                      static_cast<uint32_t*>(r.packet->OutputBuffer), r.outLength(), &words);
  // Here 0 means failure, the reverse of the BIOS-style calls elsewhere in these handlers.
  if (result == 0) {
    r.status = kIoInvalidParameter;
    return;
  }
  // The routine counts 32-bit words, while information is in bytes.
  r.information = 4 * words;
}

void unknownCode(Request& r, uint32_t code) {
  ZTG_PRINT(0, "Invalid IOCTL code was: 0x%08lx.\n", static_cast<unsigned long>(code));
  if ((code >> 16) == kFileDeviceVideo) ZTG_PRINT(0, "That's FILE_DEVICE_VIDEO. \n");
  else ZTG_PRINT(0, "That's    NOT   FILE_DEVICE_VIDEO. \n");
  ZTG_PRINT(0, "Function code which means: ");
  // Drops the two method bits and keeps the 12-bit function number. 0x232590 gives 0x964, which is
  // printed as MULTI_IOCTL_BASE + 100.
  const uint32_t function = (code >> 2) & 0xFFF;
  switch (function & 0xF00) {
    case kGeneralBase: ZTG_PRINT(0, "GENERAL_Zt_BASE + %d.\n", static_cast<int>(function - kGeneralBase)); break;
    case kMultiBase: ZTG_PRINT(0, "MULTI_IOCTL_BASE + %d.\n", static_cast<int>(function - kMultiBase)); break;
    case kMulti2Base: ZTG_PRINT(0, "MULTI2_IOCTL_BASE + %d.\n", static_cast<int>(function - kMulti2Base)); break;
    default: ZTG_PRINT(0, "Fell through Zt Multi IOCTL switch - invalid IOCTL \n"); break;
  }
  // All the rest here is logging; this line is what refuses the request.
  r.status = kIoInvalidFunction;
}

void dispatch(Request& r) {
  const uint32_t code = r.packet->IoControlCode;
  switch (code) {
    case kGetDisplayControl: return getDisplayControl(r);
    case kGetDeviceId: {
      if (!r.holds(0, 4)) return;
      const uint32_t id = r.adapter->deviceId;
      return r.answer(&id, 1);
    }
    case kGetBiosVersion: return getBiosVersion(r);
    // Listed so that they are refused at once, without being offered to the neighbouring handlers
    // or logged as unknown.
    case kNotServedA:
    case kNotServedB:
    case kNotServedC: r.status = kIoInvalidFunction; return;
    case kGetPrimaryDevice: return getPrimaryDevice(r);
    case kSetPrimaryDevice: return setPrimaryDevice(r);
    // These succeed with no bytes returned, because status and information keep their starting
    // values.
    case kNothingToDo:
    case kNop: return;
    case kCheckDeviceUsable: return checkDeviceUsable(r);
    case kConvertDeviceBits: return convertDeviceBits(r);
    case kGetConnectedDevices: return getConnectedDevices(r);
    // Called only for its side effect: a short input sets the error status, otherwise the request
    // succeeds and does nothing.
    case kFourByteNothing: r.holds(4, 0); return;
    case kQueryDeviceAccepted: {
      if (!r.holds(8, 4)) return;
      const uint32_t one = 1;
      return r.answer(&one, 1);
    }
    case kAlwaysInvalid: r.status = kIoInvalidParameter; return;
    case kEnableSimultaneous: return enableSimultaneous(r);
    case kGetSplitState: {
      if (!r.holds(4, 4)) return;
      const uint32_t answer = kSplitStateAnswer;
      std::memcpy(r.packet->OutputBuffer, &answer, sizeof(answer));
      r.information = r.outLength();
      return;
    }
    case kSetColorLutData:
      ZTG_PRINT(0, "Invalid IOCTL was IOCTL_VIDEO_SET_COLOR_LUT_DATA. New, not implemented.\n");
      r.status = kIoInvalidFunction;
      return;
    case kGetPanelInfo: return getPanelInfo(r);
    case kGetDeviceEdidInfo: return getDeviceEdidInfo(r);
    case kInitOemHotkey: return initOemHotkey(r);
    case kStopOemHotkey: return changeHotkeyRegister(r.adapter, false);
    case kSuspendProcess:
      ZTG_PRINT(2, "ZtStartIO - Mobile SuspendProcess\n");
      return ZtgmMobileSuspendProcess(r.adapter);
    case kResumeProcess:
      ZTG_PRINT(2, "ZtStartIO - Mobile ResumeProcess\n");
      return ZtgmMobileResumeProcess(r.adapter);
    case kGetAppHwnd: {
      ZTG_PRINT(2, "ZtStartIO - Mobile Ioctl _GET_APP_HWND\n");
      if (!r.holds(0, 4)) return;
      // Returns the 32-bit value last stored by kSetAppHwnd; the driver does not interpret it
      // here.
      const uint32_t handle = r.adapter->control.appWindowHandle;
      return r.answer(&handle, 1);
    }
    case kSetAppHwnd:
      ZTG_PRINT(2, "ZtStartIO - Mobile Ioctl _SET_APP_HWND\n");
      if (!r.holds(4, 0)) return;
      r.adapter->control.appWindowHandle = r.inWord(0);
      return;
    case kHotkeyResumeEvent: {
      if (!r.holds(0, 4)) return;
      const uint32_t one = 1;
      return r.answer(&one, 1);
    }
    case kSetPanelRefresh:
      if (!r.holds(4, 0)) return;
      // The BIOS result is used directly as the request's status, so anything other than
      // kIoNoError counts as a refusal.
      r.status = ZtgmBiosSetFlatPanelRefreshRate(r.adapter, r.inWord(0));
      return;
    case kGetPanelRefreshSupport: return getPanelRefreshSupport(r);
    case kUpdateDvi: ZTG_PRINT(0, "ZtStartIO - Update DVI, no longer in use!\n"); return;
    case kSetDevicePower: return setDevicePower(r);
    case kForcePanelRegisters: return forcePanelRegisters(r);
    case kRestorePanelRegisters: return restorePanelRegisters(r);
    case kDdcCiOpen: return ddcCiOpen(r);
    case kDdcCiClose: return ddcCiClose(r);
    case kDdcCiTransmit: return ddcCiTransmit(r);
    case kDdcCiReceive: return ddcCiReceive(r);
    case kCrtCalibration: return crtCalibration(r);
    default: break;
  }
  // A true return means the code was claimed, not that the request succeeded; the outcome is in
  // the status. A handler that does not own the code must leave status and information alone,
  // since the next one gets the same two fields.
  if (ZtgmIoMultiDeviceRequest(r.adapter, r.packet, &r.information, &r.status)) return;
  if (ZtgmIoMultiDisplayControl(r.adapter, r.packet, &r.information, &r.status)) return;
  if (ZtgmIoMultiPanelPower(r.adapter, r.packet, r.view, &r.information, &r.status)) return;
  if (ZtgmIoMultiModes(r.adapter, r.packet, r.view, &r.information, &r.status)) return;
  if (ZtgmIoMultiHdmi(r.adapter, r.packet, r.view, &r.information, &r.status)) return;
  unknownCode(r, code);
}

}  // namespace

// Entry point for one request; the return value is the status, and information receives the number
// of bytes returned.
uint32_t ZtgmIoMulti(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view, ULONG_PTR* information) {
  *information = 0;
  void* scratch = ZtgmAllocPool(ZTGM_POOL_NONPAGED, kScratchBytes, ZTGM_POOL_TAG);
  // Ends the request before any handler has run; information was already set to 0 above.
  if (!scratch) return kIoInvalidFunction;
  Request r = {adapter, packet, view, kIoNoError, 0};
  dispatch(r);
  // A refused request returns no bytes.
  if (r.status != kIoNoError) r.information = 0;
  ZTG_PRINT(2, "Leaving Zt startIO routine\n");
  // Handlers report errors through the Request and return normally, so every dispatched request
  // passes this single release.
  ZtgmFreePoolBlock(scratch);
  *information = r.information;
  return r.status;
}
