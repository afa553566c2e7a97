// Adapter initialisation: hardware discovery (PCI identity, chip, access
// ranges, register mapping, feature and capability switches) and the
// adapter initialisation steps of the start sequence.
#include "adapter_init.h"

#include <cstring>

#include "adapter_lifecycle.h"
#include "adapter_steps.h"
#include "bios_binding.h"
#include "bios_services.h"
#include "boot_devices.h"
#include "chip_id.h"
#include "display_options.h"
#include "edid_synthesis.h"
#include "hdmi_module.h"
#include "monitor_config.h"
#include "pci_config.h"
#include "power_management.h"
#include "vram_layout.h"

namespace {

constexpr uint32_t kPciHeaderBytes = 64;
// PCI base class code 3 is the display controller class. ZtgmGetPciCfgInfo refuses a device with
// another class.
constexpr uint8_t kPciClassDisplay = 3;
constexpr uint32_t kVgaIoStart = 0x3C0;
// 28 ports from 0x3C0 cover 0x3C0 to 0x3DB. The same length serves the claimed range, the port
// mapping and the bounds check in ioPort, so the three have to change together.
constexpr uint32_t kVgaIoLength = 28;
constexpr uint32_t kVgaPortWindowOffset = 0x8000;
// This is where port 0x3C0 lands in the memory-mapped port window: 0x8000 + 0x3C0 = 0x83C0.
constexpr uint32_t kVgaRegWindowOffset = 0x83C0;
constexpr uint32_t kSecondWindowOffset = 0x10000;
// Bit taken out of the supported capabilities while packed-pixel support is on.
constexpr uint32_t kCapsPackedPixelCleared = 0x100000;
// Bit of supportedCaps, not of featureFlags. ZtgmInitialize tests it before it sets up the HDMI
// port operations.
constexpr uint32_t kCapsHdmiPortOps = 0x400;
// Retries after the first attempt, so the monitor file is opened at most 11 times.
constexpr uint32_t kMonitorFileRetries = 10;
constexpr uint32_t kDeviceCrt = 0x1;
constexpr uint32_t kDeviceCrt2 = 0x40;
// Room for two EDID blocks of 128 bytes. The registry read may fill both, but kEdidBlockBytes is
// the length handed on to ZtgmSetEdid_OLM.
constexpr uint32_t kFakedEdidBytes = 256;
constexpr uint32_t kEdidBlockBytes = 128;
// Clock ids of the video-BIOS library's clock calls.
constexpr ULONG kClockMclk = 0;
constexpr ULONG kClockEclk = 4;
constexpr ULONG kClockIclk = 5;
// Words of each video stream slot that start as -1 (no stream selected or
// bound); the others, the owner word among them, start at 0.
constexpr uint32_t kVideoStreamUnsetWords[] = {11, 12, 13};

// Set once per driver load: the OS version block is reported by the first
// adapter only.
bool g_osVersionReported;

// Assembles the value byte by byte in little-endian order, the order of PCI configuration space,
// so p needs no alignment. Bytes 0x86, 0x80 give 0x8086.
uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to uint32_t before its shift. As a plain int, a byte of 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t read32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (uint32_t{p[3]} << 24); }

// Reads a DWORD setting; true when it exists.
bool readDword(AdapterContext* adapter, PCWSTR name, ULONG* value) {
  // A status of exactly 0 counts as found. Callers supply their own default when this is false,
  // mostly by testing the result and setting the variable to 0 before the call.
  return ZtgmRegQueryDword(adapter, name, value) == 0;
}

// ------------------------------------------------ register accessors
// Memory-mapped: VGA port p is reached at MMIO + 0x8000 + p.
volatile UCHAR* mmPort(AdapterContext* adapter, uint32_t port) {
  // The port is cut to 16 bits and added to the window: 0x3D4 becomes MMIO + 0x83D4. Null means
  // that the registers are not mapped, and the accessors below test for it before they touch the
  // hardware.
  return adapter->mmioBase ? adapter->mmioBase + kVgaPortWindowOffset + (port & 0xFFFF) : nullptr;
}
void mmWriteByte(AdapterContext* a, uint32_t port, uint8_t v) {
  // A write with no mapping behind it is dropped silently, so callers get no sign that it was
  // lost. The wider writes below do the same.
  if (volatile UCHAR* r = mmPort(a, port)) WRITE_REGISTER_UCHAR(r, v);
}
void mmWrite16(AdapterContext* a, uint32_t port, uint16_t v) {
  if (volatile UCHAR* r = mmPort(a, port)) WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(r), v);
}
void mmWrite32(AdapterContext* a, uint32_t port, uint32_t v) {
  if (volatile UCHAR* r = mmPort(a, port)) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(r), v);
}
// Moves count 16-bit words, not bytes, between the buffer and one fixed port. The buffer advances
// with each word and the register address stays the same. The write flag chooses the direction.
void mmTransfer16(AdapterContext* a, uint32_t port, uint16_t* buffer, uint32_t count, bool write) {
  volatile UCHAR* r = mmPort(a, port);
  if (!r || !buffer) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (write) {
      WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(r), buffer[i]);
    } else {
      buffer[i] = READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(r));
    }
  }
}
uint8_t mmReadByte(AdapterContext* a, uint32_t port) {
  // Without a mapping the read returns all ones, which is also what a PCI read yields when no
  // device answers.
  volatile UCHAR* r = mmPort(a, port);
  return r ? READ_REGISTER_UCHAR(r) : 0xFF;
}
uint16_t mmRead16(AdapterContext* a, uint32_t port) {
  volatile UCHAR* r = mmPort(a, port);
  return r ? READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(r)) : 0xFFFF;
}

// Port I/O: the mapped VGA I/O range (0x3C0, 28 ports).
PUCHAR ioPort(AdapterContext* a, uint32_t port) {
  // Ports outside the mapped 0x3C0 to 0x3DB range give null, so the io accessors ignore writes to
  // them and read them as all ones. Accepted ports become an offset into the mapping: 0x3D4 is
  // byte 0x14.
  if (!a->mappedIoAddress || port < kVgaIoStart || port >= kVgaIoStart + kVgaIoLength) return nullptr;
  return a->mappedIoAddress + (port - kVgaIoStart);
}
void ioWriteByte(AdapterContext* a, uint32_t port, uint8_t v) {
  if (PUCHAR p = ioPort(a, port)) WRITE_PORT_UCHAR(p, v);
}
void ioWrite16(AdapterContext* a, uint32_t port, uint16_t v) {
  if (PUCHAR p = ioPort(a, port)) WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(p), v);
}
void ioWrite32(AdapterContext* a, uint32_t port, uint32_t v) {
  if (PUCHAR p = ioPort(a, port)) WRITE_PORT_ULONG(reinterpret_cast<PULONG>(p), v);
}
// Port counterpart of mmTransfer16, with the same contract: count is in words and the port does
// not advance.
void ioTransfer16(AdapterContext* a, uint32_t port, uint16_t* buffer, uint32_t count, bool write) {
  PUCHAR p = ioPort(a, port);
  if (!p || !buffer) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (write) {
      WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(p), buffer[i]);
    } else {
      buffer[i] = READ_PORT_USHORT(reinterpret_cast<PUSHORT>(p));
    }
  }
}
uint8_t ioReadByte(AdapterContext* a, uint32_t port) {
  PUCHAR p = ioPort(a, port);
  return p ? READ_PORT_UCHAR(p) : 0xFF;
}
uint16_t ioRead16(AdapterContext* a, uint32_t port) {
  PUCHAR p = ioPort(a, port);
  return p ? READ_PORT_USHORT(reinterpret_cast<PUSHORT>(p)) : 0xFFFF;
}

// The initialisers are positional, so their order has to match the fields of
// AdapterRegisterAccessors. Both tables list the same six operations in the same order, which lets
// callers use adapter->regAccess without knowing which kind of access is active.
const AdapterRegisterAccessors kMemoryAccessors = {mmWriteByte, mmWrite16, mmWrite32, mmTransfer16, mmReadByte, mmRead16};
const AdapterRegisterAccessors kPortAccessors = {ioWriteByte, ioWrite16, ioWrite32, ioTransfer16, ioReadByte, ioRead16};

// These device ids turn on kFeatureEmulationPlatform in ZtgmReadFeatureSwitches without any
// registry setting.
bool isEmulationDevice(uint16_t deviceId) {
  const uint16_t ids[] = {0x902F, 0x904F, 0x906F, 0x110F, 0x812F};
  for (uint16_t id : ids) {
    if (deviceId == id) return true;
  }
  return false;
}

bool hasPollingSubsystemVendor(const AdapterContext* a) {
  // A match on either the board or the host bridge is enough. The host half needs readHostBridge
  // to have run, which ZtgmGetPciCfgInfo does before the feature switches are read.
  return a->subsystemVendorId == kSubsystemVendorPolling || a->hostSubsystemVendorId == kSubsystemVendorPolling;
}

// Reads the host bridge (bus 0, device 0, function 0): vendor and device at
// offset 0, subsystem vendor and subsystem at offset 44.
void readHostBridge(AdapterContext* adapter) {
  // Default that stands when the bridge cannot be read. The other host fields have no default here
  // and keep their earlier contents in that case.
  adapter->hostVendorId = 0x8086;
  uint8_t ids[4];
  // HalGetBusDataByOffset returns the number of bytes it delivered. A short count means that the
  // ids are incomplete, so nothing is taken from the buffer.
  if (HalGetBusDataByOffset(PCIConfiguration, 0, 0, ids, 0, sizeof(ids)) == sizeof(ids)) {
    adapter->hostVendorId = read16(ids);
    adapter->hostDeviceId = read16(ids + 2);
  }
  if (HalGetBusDataByOffset(PCIConfiguration, 0, 0, ids, 44, sizeof(ids)) == sizeof(ids)) {
    adapter->hostSubsystemVendorId = read16(ids);
    adapter->hostSubsystemId = read16(ids + 2);
  }
  // Evaluated after both reads, so it uses the real ids where they were available. Both ends of
  // the device range count: 0x2500 and 0x2EFF match, 0x2F00 does not.
  adapter->hostBridgeIs8086Range =
      adapter->hostVendorId == 0x8086 && adapter->hostDeviceId >= 0x2500 && adapter->hostDeviceId <= 0x2EFF;
}

// The monitor selection history under the display class key. Unless the
// adapter key says this is the first boot after an install, a history left
// there is removed with all its sub-keys.
void deleteClassMonitorHistory(AdapterContext* adapter) {
  ULONG firstBoot = 0;
  // The presence of the value decides, not its content: a stored 0 also keeps the history.
  if (readDword(adapter, ZT_WSTR("bFirstBootAfterInstall"), &firstBoot)) return;
  char16_t path[] =
      u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}"
      u"\\0000\\PackedPixelMonitorSelectHistory";
  // UNICODE_STRING takes a non-const buffer, hence the local array and the cast. The cast relies
  // on WCHAR being 16 bits wide, as it is on Windows. RtlInitUnicodeString does not copy the text,
  // so path has to stay alive until the key is open.
  PWSTR keyPath = reinterpret_cast<PWSTR>(path);
  // A missing key is the normal case when no history was ever kept, and it ends the work quietly.
  if (ZtgmCheckRegistryKey(RTL_REGISTRY_ABSOLUTE, keyPath) < 0) return;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, keyPath);
  OBJECT_ATTRIBUTES attributes;
  ZtgmInitObjectAttributes(&attributes, &name);
  HANDLE key = nullptr;
  if (!ZtgmOpenKey(&key, &attributes)) return;
  ZtgmDeleteRegistryTree(key);
  ZtgmCloseKey(key);
}

// The packed-pixel monitor configuration (steps of the adapter
// initialisation that run only with packed-pixel support).
void initPackedPixel(AdapterContext* adapter) {
  // Entered with kFeaturePackedPixel already set by the registry switch. The bit then has to
  // survive two more tests, the configuration file and the board's subsystem ids, and the caller
  // reads it again afterwards to see the outcome.
  ZtgmInitFanLog(adapter);
  ULONG value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_PACKED_PIXEL_FLIP_DISABLED"), &value) && value == 1)
    adapter->featureByte |= kFeaturePackedPixelFlipDisabled;
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_PACKED_PIXEL_8BITS_ACCELERATION_DISABLED"), &value) && value == 1)
    adapter->featureByte |= kFeaturePackedPixel8BitAccelDisabled;
  // When the value is missing, lastConnectedDevices is left as it was and a message is logged.
  if (readDword(adapter, ZT_WSTR("LastConnectStatus"), &value)) {
    adapter->lastConnectedDevices = value;
  } else {
    ZTG_PRINT(0, "  Fail to get last connection status before shutdown!\n");
  }

  // Three boards use an EDID file instead of the packed-pixel monitor list. The choice sets the
  // board class, the path, the parser and how strictly a missing file is treated.
  const bool edidFile = adapter->subsystemVendorId == kVendorZtg &&
                        (adapter->subsystemId == 0x6F6 || adapter->subsystemId == 0x6F7 || adapter->subsystemId == 0x6F8);
  adapter->boardClass = edidFile ? 2 : 1;
  PCWSTR path = edidFile ? ZT_WSTR("\\systemroot\\System32\\ZtPelmarMoniorEdid.ini")
                         : ZT_WSTR("\\systemroot\\System32\\kasmo_xyz.ini");
  HANDLE file = nullptr;
  NTSTATUS status = ZtgmOpenFileForRead(adapter, path, &file, FILE_SHARE_READ, GENERIC_READ);
  uint32_t retries = 0;
  // The retries follow each other at once, with no delay in between. The loop ends at the first
  // success or after ten retries.
  while (status < 0 && retries < kMonitorFileRetries) {
    ++retries;
    status = ZtgmOpenFileForRead(adapter, path, &file, FILE_SHARE_READ, GENERIC_READ);
  }
  if (retries) ZTG_PRINT(0, "  After fail to open the monitor configuration file, then retry times: 0x%08x\n", retries);
  if (status < 0 || !file) {
    ZTG_PRINT(0, "  Fail to open the monitor configuration file!, return status is 0x%08x\n",
              static_cast<unsigned>(status));
    // The packed-pixel monitor list is required, so failing to open it ends packed-pixel support.
    // The EDID file is optional: without it the bit stays set and the function carries on.
    if (!edidFile) adapter->featureByte &= ~kFeaturePackedPixel;
  } else {
    FILE_STANDARD_INFORMATION info;
    std::memset(&info, 0, sizeof(info));
    ZtgmQueryFileStandardInfo(adapter, file, &info);
    const ULONG size = static_cast<ULONG>(info.EndOfFile.QuadPart);
    // An empty file skips the allocation and takes the same path as a failed one: support is
    // switched off, for the EDID boards too.
    char* text = size ? static_cast<char*>(ZtgmAllocPool(ZTGM_POOL_PAGED, size, ZTGM_POOL_TAG)) : nullptr;
    if (!text) {
      ZTG_PRINT(0, "Allocate buffer for read  monitor configuration file failed !\n");
      adapter->featureByte &= ~kFeaturePackedPixel;
    } else {
      ZtgmReadFile(adapter, file, text, size);
      if (edidFile) {
        // The EDID parser's result is not looked at, whereas a nonzero result of the packed-pixel
        // parser below switches support off.
        ZtgmParseMonitorConfigurationFile(adapter, text, size);
      } else if (ZtgmParsePackedPixelMonitorConfigurationFile(adapter, text, size) != 0) {
        adapter->featureByte &= ~kFeaturePackedPixel;
        ZTG_PRINT(0, "Fail to parse the monitor configuration file !\n");
      } else {
        ZTG_PRINT(0, "\n  Driver package support: Packed Pixel Support!!!!!\n");
      }
      // The text goes away as soon as parsing is done, so neither parser may leave pointers into
      // it in the adapter.
      ZtgmFreePool(text);
    }
    ZtgmCloseFileHandle(adapter, file);
  }

  // From here on the driver package is known to support packed pixel. What remains is whether this
  // board does.
  if (!(adapter->featureByte & kFeaturePackedPixel)) return;
  adapter->featureFlags &= ~0x400u;
  deleteClassMonitorHistory(adapter);
  // The bit is dropped and has to be earned again, by a matching subsystem pair or by the force
  // setting below.
  adapter->featureByte &= ~kFeaturePackedPixel;
  struct SubsystemPair {
    uint16_t vendor;
    uint16_t id;
  };
  const SubsystemPair pairs[] = {{0x12EA, 1},     {0x12EA, 2},     {0x5A74, 0x6F3}, {0x5A74, 0x6F1}, {0x5A74, 0x6F4},
                                 {0x5A74, 0x6F5}, {0x5A74, 0x6F6}, {0x5A74, 0x6F7}, {0x5A74, 0x6F8}};
  // Vendor and subsystem id have to match as a pair. Board 0x12EA/2 qualifies, 0x12EA/0x6F3 does
  // not.
  for (const SubsystemPair& pair : pairs) {
    if (adapter->subsystemVendorId == pair.vendor && adapter->subsystemId == pair.id) {
      adapter->featureByte |= kFeaturePackedPixel;
      ZTG_PRINT(0, "\n  Device Vender ID and SubSystem ID match, so Packed Pixel Support!\n");
      break;
    }
  }
  value = 0;
  // The force setting is consulted just for boards that are not in the table, and it has to be
  // exactly 1. It cannot bring back support that was lost at the configuration file, because the
  // function has returned by then.
  if (!(adapter->featureByte & kFeaturePackedPixel) &&
      readDword(adapter, ZT_WSTR("ZTGDW_ForcePackedPixelSupport"), &value) && value == 1) {
    adapter->featureByte |= kFeaturePackedPixel;
    ZTG_PRINT(0, "\n  Driver force to Packed Pixel Support!\n");
  }
  if (adapter->featureByte & kFeaturePackedPixel) {
    value = 0;
    if (readDword(adapter, ZT_WSTR("ZTGDW_DISABLE_FORCE_REBOOT"), &value) && value) {
      adapter->featureByte |= kFeatureForcedRebootDisabled;
      ZTG_PRINT(0, "\n  Driver disable force reboot!\n");
    }
    // Packed-pixel boards use the software cursor. This is set after the final decision, so a
    // board that dropped out does not get it here.
    adapter->softwareCursorEnabled = 1;
  }
}

// The chip's clocks: the default clocks of the video BIOS as maxima, the
// clocks running now, the level table, the video-playback level, the
// voltage step mode, dynamic clocking and the thermal sensor.
void initClocksAndPower(AdapterContext* adapter) {
  // The video-BIOS library has to be bound before this runs. ZtgmInitAdapterHardware sees to that
  // with ZtgmInitCBios, long before this step.
  adapter->ulMaxMclk = ZtgmGetDefaultClockFromVcp(adapter, CBIOS_CLOCK_MCLK, 0);
  adapter->ulMaxEclk = ZtgmGetDefaultClockFromVcp(adapter, CBIOS_CLOCK_ECLK, 0);
  adapter->ulMaxIclk = ZtgmGetDefaultClockFromVcp(adapter, CBIOS_CLOCK_ICLK, 0);
  ZtgmReadPowerChangePlan(adapter);
  adapter->dynamicClockMask = 0x17;
  ZtgmReadInitialClocks(adapter);
  ZtgmBuildClockLevels(adapter);
  ZtgmInitVideoClockLevel(adapter);
  // 4 is the default step mode. The result of readDword is ignored, so the default depends on a
  // failed query leaving method untouched.
  ULONG method = 4;
  readDword(adapter, ZT_WSTR("ChangeVCoreMethod"), &method);
  adapter->voltageStepMode = method;
  ZtgmInitialAmbrel(adapter);
  ZtgmResetThermalSensor(adapter);
}

// Clock and power bookkeeping of a fresh start: no power transition or
// clock request pending, the video stream table empty, the per-controller
// words clear.
void resetClockAndPowerBookkeeping(AdapterContext* adapter) {
  // ZtgmInitialize calls this before initClocksAndPower, so the clock code starts with no stale
  // reason, frozen clock or power-down mark.
  adapter->adapterPowerState = kPowerStateOn;
  adapter->powerFlags = 0;
  adapter->poweredDown = 0;
  adapter->clockFrozen = 0;
  adapter->clockLastReason = 0;
  adapter->clockPendingReason = 0;
  ULONG iclk = 0;
  adapter->videoFileDefaultIclk =
      readDword(adapter, ZT_WSTR("ZTGDW_VIDEO_FileDefaultICLKForMeridal3GT"), &iclk) ? iclk : 0;
  // The loops take references to the arrays, so their bounds follow the declared sizes. Each slot
  // is zeroed first and then words 11, 12 and 13 are set to 0xFFFFFFFF. In the other order the
  // zeroing would wipe the marks.
  for (uint32_t(&slot)[kVideoStreamWords] : adapter->videoStreams) {
    for (uint32_t& word : slot) word = 0;
    for (uint32_t word : kVideoStreamUnsetWords) slot[word] = 0xFFFFFFFFu;
  }
  for (uint32_t(&triple)[3] : adapter->controllerTriples) triple[0] = triple[1] = triple[2] = 0;
}

// The switches read at the end of the initialisation.
void readLateSwitches(AdapterContext* adapter) {
  if (adapter->hostVendorId == kVendorZtgBridge) ZtgmReadHdAudioDriverInstalled(adapter);
  ULONG value = 0;
  adapter->vipEnabledChip = readDword(adapter, ZT_WSTR("ZTGDW_VIPEnabledChip"), &value) ? value : 0;
  value = 0;
  // Hot plug is on by default: a missing value gives 1, a stored 0 gives 0, and any other stored
  // number gives 1.
  adapter->deviceHotPlug = (!readDword(adapter, ZT_WSTR("DEVICEHOTPLUG"), &value) || value) ? 1 : 0;
  value = 0;
  // Defaults to 1 when missing, and a stored number is kept as it is rather than reduced to 0 or
  // 1.
  adapter->tiledDisplayEnable = readDword(adapter, ZT_WSTR("SerethTiledDisplayEnable"), &value) ? value : 1;
  value = 0;
  adapter->useFakedEdid = readDword(adapter, ZT_WSTR("useFakedEDID"), &value) ? value : 0;
  if (adapter->useFakedEdid) {
    // Every connected output the board supports takes the faked EDID kept
    // for it in the registry, when there is one.
    const uint32_t devices = adapter->connectedDevices & adapter->supportedDeviceMask;
    UCHAR edid[kFakedEdidBytes];
    // Walks the mask one device bit at a time. Shifting past bit 31 makes bit zero, which ends the
    // loop. With devices = 0x41 the body runs for 0x1 and 0x40.
    for (uint32_t bit = 1; bit; bit <<= 1) {
      if (!(devices & bit)) continue;
      // Cleared for each device, so that a short registry value cannot leave bytes of the previous
      // device's EDID behind.
      std::memset(edid, 0, sizeof(edid));
      if (ZtgmReadFakedEdid(adapter, bit, edid, sizeof(edid)) == 0)
        ZtgmSetEdid_OLM(adapter, edid, kEdidBlockBytes, bit, 1, 1, 1);
    }
  }
  const uint32_t chip = adapter->genericChipId;
  // && binds tighter than ||, so this is true for chips 16 to 18, or for chip 13 with a nonzero
  // revision on a host bridge of vendor 0x8086. The revision has to be final by now.
  // ZtgmInitialize may change it from 0 to 1 earlier, which alters the result for chip 13.
  adapter->perChipLinkFlag =
      (chip >= 16 && chip <= 18) || (chip == 13 && adapter->revision16 != 0 && adapter->hostVendorId == 0x8086) ? 1 : 0;
  ULONG delay = 0;
  adapter->hotplugDelayDuration = readDword(adapter, ZT_WSTR("HotplugDelayDuration"), &delay) ? delay : 500000;
}

// Non-interrupt device polling: the CRT outputs without a hot-plug interrupt
// are polled by a thread of the display code.
void startDevicePolling(AdapterContext* adapter) {
  // Packed-pixel support and device polling exclude each other. The flag is cleared here again
  // because the flag word can have changed since ZtgmReadFeatureSwitches first cleared it.
  if (adapter->featureByte & kFeaturePackedPixel) adapter->featureFlags &= ~kFeatureDevicePolling;
  // An existing thread handle ends the call, so initialising again does not start a second thread.
  if (!(adapter->featureFlags & kFeatureDevicePolling) || adapter->pollingThread) return;
  const uint32_t polledDevices[] = {kDeviceCrt, kDeviceCrt2};
  DeviceContext* polled[2] = {nullptr, nullptr};
  uint32_t count = 0;
  // With simultaneous devices enabled nothing is collected, count stays 0 and no thread is
  // started.
  if (!(adapter->featureFlags & kFeatureSimultaneousDevices)) {
    for (uint32_t device : polledDevices) {
      if (!(adapter->supportedDeviceMask & device)) continue;
      DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, device);
      // An output that already has some form of hot-plug detection is left alone. Those taken over
      // are remembered in polled, so that a failed start can be undone.
      if (context->hpdAwareness != kHpdNone) continue;
      context->hpdAwareness = kHpdPolled;
      polled[count++] = context;
    }
  }
  if (!count) return;
  if (!adapter->pollingEvent) {
    adapter->pollingEvent = static_cast<PKEVENT>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(KEVENT), ZTGM_POOL_TAG));
    // A notification event stays signalled until it is reset, so a signal sent before the thread
    // waits is not lost. The memory is nonpaged because kernel dispatcher objects have to stay
    // resident.
    if (adapter->pollingEvent) KeInitializeEvent(adapter->pollingEvent, NotificationEvent, FALSE);
  }
  // The thread may end before the creator runs again (its own block cannot
  // be allocated): it clears the running mark on its way out, so the mark is
  // set before the thread exists, never after.
  auto* running = reinterpret_cast<volatile LONG*>(&adapter->pollingThreadRunning);
  if (adapter->pollingEvent) {
    InterlockedExchange(running, 1);
    if (ZtgmCreateSystemThread(adapter, ZtgmNonInterruptDevicePollingThread, &adapter->pollingThread)) return;
    InterlockedExchange(running, 0);
  }
  ZTG_PRINT(0, "Fail to create Non-Interrupt device polling thread !\n");
  // Without the thread nobody would poll these outputs, so their mark goes back to none. The event
  // is released and its pointer cleared, which lets a later call begin from scratch.
  for (uint32_t i = 0; i < count; ++i) polled[i]->hpdAwareness = kHpdNone;
  ZtgmFreePool(adapter->pollingEvent);
  adapter->pollingEvent = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- registry helpers
NTSTATUS ZtgmRegQueryValueCallback(HANDLE, PVOID context, PCWSTR, PVOID valueData, ULONG valueLength) {
  // 87 is the Win32 code ERROR_INVALID_PARAMETER. It stands for a value that was refused, and 0
  // for one that was accepted.
  if (valueLength == 0) return 87;
  // With no context the callback becomes a test instead of a copy: it returns 0 when the first
  // four bytes are zero and 87 otherwise. memcpy is used because the registry data need not be
  // aligned.
  if (!context) {
    if (!valueData || valueLength < sizeof(uint32_t)) return 87;
    uint32_t first;
    std::memcpy(&first, valueData, sizeof(first));
    return first == 0 ? 0 : 87;
  }
  // The context is a 4-byte variable: a longer value is refused rather than
  // written past it.
  if (!valueData || valueLength > sizeof(uint32_t)) return 87;
  // A value shorter than four bytes fills just the low bytes of the variable, so the caller should
  // have zeroed it first. A 2-byte 0x1234 then reads as 0x1234.
  std::memcpy(context, valueData, valueLength);
  return 0;
}

uint32_t ZtgmIncrementRegistryCounter(AdapterContext* adapter, PCWSTR valueName) {
  ULONG value = 0;
  // A missing value starts the count at 1 and a stored 4 becomes 5. The counter is unsigned, so
  // 0xFFFFFFFF wraps to 0. The function returns 1 whether or not the write back succeeds.
  value = readDword(adapter, valueName, &value) ? value + 1 : 1;
  ZtgmRegSetValue(adapter, valueName, &value, sizeof(value));
  return 1;
}

// ---------------------------------------------------------------- PCI identity
BOOLEAN ZtgmGetVgaAccessRanges(AdapterContext* adapter) {
  // The ROM window, the legacy frame buffer and the VGA ports, in this order.
  for (int range = 0; range < 3; ++range) {
    if (ZtgmVerifyLegacyRomWindow(adapter, 0, 0) < 0) {
      ZTG_PRINT(0, "ZtgmGetVgaAccessRanges: VGA Access Range conflict\n");
      return FALSE;
    }
  }
  // Reached when no conflict was found. After a conflict vgaIoRange keeps its earlier contents, so
  // callers have to go by the return value.
  adapter->vgaIoRange.start = kVgaIoStart;
  adapter->vgaIoRange.length = kVgaIoLength;
  adapter->vgaIoRange.inIoSpace = 1;
  adapter->vgaIoRange.visible = 1;
  adapter->vgaIoRange.shareable = 1;
  adapter->vgaIoRange.passive = 0;
  return TRUE;
}

// Reads and checks the PCI header before storing anything: on a return of 0 the adapter is
// unchanged. It also decides between primary and secondary, which steers the later mapping and
// POST steps.
uint32_t ZtgmGetPciCfgInfo(AdapterContext* adapter) {
  uint8_t config[kPciHeaderBytes];
  std::memset(config, 0, sizeof(config));
  const ULONG got = ZtgmGetBusData(adapter, ZTGM_BUS_DATA_CONFIG, 0, config, 0, kPciHeaderBytes);
  if (got < kPciHeaderBytes) {
    ZTG_PRINT(0, "ZtgmGetPciCfgInfo: Wrong PCI config data\n");
    return 0;
  }
  const uint16_t vendor = read16(config);
  // Byte 0x0B is the base class. Both the display class and one of the two accepted vendor ids are
  // needed.
  if (config[0x0B] != kPciClassDisplay || (vendor != kVendorZtg && vendor != kVendorZtgBridge)) {
    ZTG_PRINT(0, "ZtgmGetPciCfgInfo: Not a ZTG Video Chip\n");
    return 0;
  }
  adapter->vendorId = vendor;
  adapter->deviceId = read16(config + 0x02);
  adapter->pciCommand = read16(config + 0x04);
  adapter->pciStatus = read16(config + 0x06);
  // The revision is kept in three fields of different width. Code that corrects it, as
  // ZtgmInitAdapterHardware and ZtgmInitialize do, has to write all three.
  adapter->revisionByte = config[0x08];
  adapter->revision16 = config[0x08];
  adapter->revision32 = config[0x08];
  adapter->progIf = config[0x09];
  adapter->subClass = config[0x0A];
  adapter->baseClass = config[0x0B];
  adapter->cacheLineSize = config[0x0C];
  adapter->latencyTimer = config[0x0D];
  adapter->headerType = config[0x0E];
  adapter->bist = config[0x0F];
  // The six base address registers start at offset 0x10. The raw values still carry their type
  // bits in the low end, so mapping uses the ranges from ZtgmGetPciAccessRanges instead.
  for (uint32_t i = 0; i < 6; ++i) adapter->baseAddresses[i] = read32(config + 0x10 + 4 * i);
  adapter->subsystemVendorId = read16(config + 0x2C);
  adapter->subsystemId = read16(config + 0x2E);
  adapter->pciExpress = 1;
  adapter->busType = 2;

  // The device object comes from deviceInfo when there is one, otherwise from the adapter itself.
  // With neither, the bus and device numbers keep their previous values.
  PDEVICE_OBJECT pdo = adapter->deviceInfo ? adapter->deviceInfo->PhysicalDeviceObject : adapter->physicalDeviceObject;
  ULONG bus = 0;
  ULONG bytes = 0;
  if (pdo && IoGetDeviceProperty(pdo, DevicePropertyBusNumber, sizeof(bus), &bus, &bytes) >= 0) adapter->busNumber = bus;
  // The device number is the high word of the function's address property.
  ULONG address = 0;
  if (pdo && IoGetDeviceProperty(pdo, DevicePropertyAddress, sizeof(address), &address, &bytes) >= 0) {
    // The property packs the device number above the function number: 0x00020001 is device 2,
    // function 1, and the shift yields 2.
    adapter->pciDeviceNumber = address >> 16;
  }

  // The adapter that obtains the legacy VGA range is the primary one. ZtgmGetPciAccessRanges,
  // ZtgmInitAdapterHardware and ZtgmInitialize branch on this flag, so it has to be settled here.
  adapter->primaryAdapter = ZtgmGetVgaAccessRanges(adapter) ? 1 : 0;
  ZTG_PRINT(0, "ZtgmGetPciCfgInfo: ");
  if (adapter->primaryAdapter) {
    ZTG_PRINT(0, "Mamm Primary Adapter\n");
  } else {
    // A secondary adapter leaves the legacy VGA ports to the primary one:
    // its own I/O decoding is switched off.
    ZtgmDisablePciIoDecode(adapter);
    ZTG_PRINT(0, "Mamm Secondary Adapter\n");
  }
  ZTG_PRINT(0, "  DeviceID:   0x%04x\n", adapter->deviceId);
  ZTG_PRINT(0, "  VendorID:   0x%04x\n", adapter->vendorId);
  ZTG_PRINT(0, "  SSystemID:  0x%04x\n", adapter->subsystemId);
  ZTG_PRINT(0, "  SSVendorID: 0x%04x\n", adapter->subsystemVendorId);
  ZTG_PRINT(0, "  RevisionID: 0x%04x\n", adapter->revision16);

  ZtgmGetPcieLinkInfo(adapter);
  readHostBridge(adapter);
  return 1;
}

uint32_t ZtgmGetPciAccessRanges(AdapterContext* adapter) {
  ZtgmAccessRange ranges[kMaxMemoryRanges];
  // Zeroed so that slots left unfilled have length 0. The count below relies on this, since the
  // result of ZtgmGetAccessRanges is not used.
  std::memset(ranges, 0, sizeof(ranges));
  ULONG slot = 0;
  ZtgmGetAccessRanges(adapter, 0, nullptr, kMaxMemoryRanges, ranges, nullptr, nullptr, &slot);
  uint32_t count = 0;
  for (const ZtgmAccessRange& range : ranges) {
    if (range.RangeLength) ++count;
  }
  if (count == 0) return 0;
  if (adapter->primaryAdapter && ZtgmVerifyLegacyRomWindow(adapter, 0, 0) < 0) {
    ZTG_PRINT(0, "ZtgmGetPciAccessRanges: PCI Access Range conflict\n");
    return 0;
  }
  for (uint32_t i = 0; i < kMaxMemoryRanges; ++i) {
    adapter->memoryRanges[i].start = static_cast<uint64_t>(ranges[i].RangeStart);
    adapter->memoryRanges[i].length = ranges[i].RangeLength;
  }
  adapter->memoryRangeCount = count;
  // The position fixes the meaning: range 0 holds the registers and range 1 the aperture. Empty
  // slots are copied as well, so the indexes stay the same as in the returned list.
  adapter->mmioPhysical = adapter->memoryRanges[0].start;
  adapter->mmioLength = adapter->memoryRanges[0].length;
  adapter->mmioInIoSpace = ranges[0].RangeInIoSpace;
  adapter->apertureAddress = adapter->memoryRanges[1].start;
  adapter->apertureLength = adapter->memoryRanges[1].length;
  return 1;
}

// Used on the primary adapter. It returns 1 even when the mapping fails, in which case
// mappedIoAddress is null and the port accessors do nothing.
uint32_t ZtgmEnablePortIO(AdapterContext* adapter) {
  ULONG length = kVgaIoLength;
  UCHAR flags = ZTGM_MAP_IO_SPACE;
  PVOID mapped = nullptr;
  ZtgmMapMemory(adapter, kVgaIoStart, &length, &flags, &mapped);
  adapter->mappedIoAddress = static_cast<uint8_t*>(mapped);
  adapter->vgaRegWindow = adapter->mappedIoAddress;
  // The port accessors serve just until ZtgmEnableMemoryIO replaces them. Calling the two in the
  // other order would leave the adapter on port I/O.
  adapter->regAccess = kPortAccessors;
  ZTG_PRINT(0,
            "ZtgmEnablePortIO:\n  Physical PortIO address: %08lx\n  Mapped PortIO address:   %08lx\n  Physical PortIO "
            "length:  %08lx\n",
            static_cast<unsigned long>(kVgaIoStart), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mapped)),
            static_cast<unsigned long>(kVgaIoLength));
  return 1;
}

uint32_t ZtgmEnableMemoryIO(AdapterContext* adapter) {
  ULONG length = adapter->mmioLength;
  UCHAR flags = 0;
  PVOID mapped = nullptr;
  ZtgmMapMemory(adapter, static_cast<LONGLONG>(adapter->mmioPhysical), &length, &flags, &mapped);
  adapter->mmioBase = static_cast<uint8_t*>(mapped);
  // Windows inside a mapping that failed stay null rather than point into
  // nothing.
  adapter->vgaRegWindow = adapter->mmioBase ? adapter->mmioBase + kVgaRegWindowOffset : nullptr;
  adapter->secondWindow = adapter->mmioBase ? adapter->mmioBase + kSecondWindowOffset : nullptr;
  // Installed even if the mapping failed. The accessors look at mmioBase on each call, so writes
  // are then dropped and reads give all ones.
  adapter->regAccess = kMemoryAccessors;
  ZTG_PRINT(0,
            "ZtgmEnableMemoryIO:\n  Physical MMIO address:   %08lx\n  Mapped MMIO address:     %08lx\n  Physical "
            "Memory length:  %08lx\n",
            static_cast<unsigned long>(adapter->mmioPhysical),
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mapped)),
            static_cast<unsigned long>(adapter->mmioLength));
  return 1;
}

// ---------------------------------------------------------------- switches
uint32_t ZtgmReadFeatureSwitches(AdapterContext* adapter) {
  ULONG value = 0;
  // These first settings change their field when the value exists, otherwise the field keeps what
  // it had. For the HPD bypass, a stored 0 does not clear the field either.
  if (readDword(adapter, ZT_WSTR("ZTGDW_EnablePort80Output"), &value)) adapter->port80Output = value ? 1 : 0;
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_AllocateRingBufferInPCIEMemory"), &value)) adapter->ringInPcieMemory = value ? 1 : 0;
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_BypassHPDNotification"), &value) && value) adapter->bypassHpdNotification = 1;

  // The flag word is built in a local variable and stored at the end, so helpers called in between
  // do not see the new bits in adapter->featureFlags.
  uint32_t flags = kFeatureBaseBits;
  // Requires ZtgmInitChipID to have run, as the chip id chooses several defaults below.
  const uint32_t chip = adapter->genericChipId;
  const bool knownChip = chip == 13 || chip == 14 || chip == 16 || chip == 17 || chip == 18;
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_CModelNPHOnOLM"), &value) && value) {
    flags |= kFeatureCModel;
    if (!knownChip) flags |= kFeatureCModelNonKnownChip;
  }
  if (ZtgmIsSurroundingModesEnabled(adapter)) flags |= kFeatureSurroundModes;

  if (chip == 13 || chip == 14 || chip == 16) {
    flags |= kFeatureChips13To16;
    adapter->perChipWord = 1;
    if (chip == 13 && hasPollingSubsystemVendor(adapter)) flags |= kFeatureChip13Polling;
  } else if (chip == 17 || chip == 18) {
    flags |= kFeatureChips17To18;
    adapter->perChipWord = 1;
  }
  value = 0;
  // A matching device id is sufficient by itself, and the registry is then not read.
  if (isEmulationDevice(adapter->deviceId) ||
      (readDword(adapter, ZT_WSTR("ZTGDW_QTDriverEnable"), &value) && value)) {
    flags |= kFeatureEmulationPlatform;
  }
  value = 0;
  if (readDword(adapter, ZT_WSTR("EnableTimeMeasure"), &value) && value == 1) flags |= kFeatureTimeMeasure;
  value = 0;
  // An existing setting outranks the vendor default. A stored 0 turns polling off even on the
  // polling vendor's boards, and a missing value leaves the decision to the vendor check.
  if (readDword(adapter, ZT_WSTR("ZTGDW_DEVICE_POLLING_SUPPORT"), &value)) {
    if (value == 1) flags |= kFeatureDevicePolling;
  } else if (hasPollingSubsystemVendor(adapter)) {
    flags |= kFeatureDevicePolling;
  }
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_SHRINK_ARLOCK"), &value) && value == 1) {
    flags |= kFeatureShrinkKeepsAspect;
    ZTG_PRINT(0, "\nWhen do software shrink,driver will shrink to keep aspect ratio!\n\n");
  }
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_EDIDMODE_ONLY_IDENTITY"), &value) && value == 1) {
    adapter->featureByte |= kFeatureEdidModeOnlyIdentity;
    ZTG_PRINT(0, "\nFor EDID modes, driver only support Disable scaling!\n\n");
  }
  value = 0;
  // There are three cases: a stored 1 reports scaling, any other stored number does not, and with
  // no value it is reported on each chip except 14.
  if (readDword(adapter, ZT_WSTR("ZTGDW_REPORT_SCALING_SUPPORT"), &value)) {
    if (value == 1) {
      flags |= kFeatureReportScaling;
      ZTG_PRINT(0, "\nDriver only support Disable scaling!\n\n");
    } else {
      ZTG_PRINT(0, "\nDriver will not  report support display scaling caps to Utility!\n\n");
    }
  } else if (chip == 14) {
    ZTG_PRINT(0, "\nFor Korvu, Driver will not  report support display scaling caps to Utility by default!\n\n");
  } else {
    flags |= kFeatureReportScaling;
  }
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_CLONEVIEW_ROTATION_SUPPORT"), &value) && value == 1) {
    flags |= kFeatureCloneViewRotation;
    ZTG_PRINT(0, "\nRotation on 2nd device in Clone view is Enabled!!!!!\n\n");
  }
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_SW_SHRINK_FOR_CUSTOM_MODE"), &value) && value == 1) {
    adapter->featureByte |= kFeatureSwShrinkForCustomMode;
  }
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_PACKED_PIXEL_SUPPORT"), &value) && value == 1) {
    adapter->featureByte |= kFeaturePackedPixel;
    ZTG_PRINT(0, "\nPacked Pixel Support!!!!!\n\n");
  }
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_Simultaneous_Enable"), &value) && value) {
    flags |= kFeatureSimultaneousDevices;
    flags &= ~(0x4000u | 0x2000000u);
    // The value 3 sets both bits, simultaneous devices and mode 3. Other nonzero values set just
    // the first.
    if (value == 3) flags |= kFeatureSimultaneousMode3;
  }
  // Comes after the polling and packed-pixel switches, so packed pixel wins even where polling was
  // asked for by a setting.
  if (adapter->featureByte & kFeaturePackedPixel) flags &= ~kFeatureDevicePolling;
  // Has to be stored before ZtgmReadDisplayOptions, which works on the adapter's word. Storing it
  // afterwards would undo the options.
  adapter->featureFlags = flags;
  // The display options switch bits of the word just built.
  ZtgmReadDisplayOptions(adapter);
  // Bit 0x100000 brings 0x800000 with it. It is tested on the adapter's word after the options
  // were read, so an option that sets the first bit gets the second one too.
  if (adapter->featureFlags & 0x100000) adapter->featureFlags |= 0x800000;
  // Uses the local flags, so changes made by the display options have no influence on this word.
  adapter->flag20Word = (flags & 0x20) ? 0 : 8;
  return 1;
}

void ZtgmReadCapabilitySwitches(AdapterContext* adapter) {
  // Reads both featureFlags and featureByte, so ZtgmReadFeatureSwitches has to run first.
  uint32_t supported = (adapter->featureFlags & 0x20000) ? 0x540000 : 0x550000;
  if (adapter->featureByte & kFeaturePackedPixel) supported &= ~kCapsPackedPixelCleared;
  supported |= 0x10000000;
  // The activated set is fixed here, and later changes to supported do not reach it. Both base
  // values give 0x500000, or 0x400000 when packed pixel has removed bit 0x100000.
  uint32_t activated = supported & 0x8700000;
  if (adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122) supported |= 0x100;
  if (adapter->familyDeviceId == 0x110F) supported = ~0x100u;
  ULONG value = 0;
  // A missing value leaves the 1080p bit as the steps above made it. An existing value forces the
  // bit on or off.
  if (readDword(adapter, ZT_WSTR("ZTGDW_HDTV_1080P"), &value)) {
    if (value) {
      supported |= 0x20000000;
    } else {
      supported &= ~0x20000000u;
    }
  }
  value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_HDMI_FormatList_Enable"), &value) && value) adapter->hdmiFormatListEnable = 1;
  // Has to be decided before ZtgmInitCBios runs, which ZtgmInitAdapterHardware calls after this
  // function.
  if (adapter->genericChipId == kChipKorvu) adapter->useShadowVbios = 1;
  adapter->supportedCaps = supported;
  adapter->activatedCaps = activated;
}

uint32_t ZtgmWriteHardwareInformation(AdapterContext* adapter) {
  struct TextValue {
    PCWSTR name;
    PCWSTR text;
  };
  PCWSTR chipType = adapter->chipFamily == 5 ? ZT_WSTR("ZTG Family 5 Graphics") : ZT_WSTR("ZTG Family 2 Graphics");
  // The integrated chip's text replaces the one chosen by family.
  if (adapter->genericChipId == kChipKorvu) chipType = ZT_WSTR("ZTG Integrated Graphics");
  const TextValue texts[] = {{ZT_WSTR("HardwareInformation.ChipType"), chipType},
                             {ZT_WSTR("HardwareInformation.DacType"), ZT_WSTR("Integrated RAMDAC")},
                             {ZT_WSTR("HardwareInformation.AdapterString"), ZT_WSTR("ZTG Graphics Adapter")}};
  for (const TextValue& t : texts) {
    ULONG chars = 0;
    while (t.text[chars]) ++chars;
    // The length is in bytes and includes the terminating zero: the 17 characters of "Integrated
    // RAMDAC" are stored as 18 * 2 = 36 bytes.
    ZtgmRegSetValue(adapter, t.name, const_cast<PWSTR>(t.text), (chars + 1) * sizeof(WCHAR));
  }
  // The video memory size known at this point (measured later by the
  // initialisation, which writes the value again).
  ULONG memorySize = adapter->videoMemorySize;
  ZtgmRegSetValue(adapter, ZT_WSTR("HardwareInformation.MemorySize"), &memorySize, sizeof(memorySize));
  ULONG bus = adapter->busNumber;
  ZtgmRegSetValue(adapter, ZT_WSTR("ZTGDW_BUS_NUMBER"), &bus, sizeof(bus));
  ULONG primary = adapter->primaryAdapter;
  ZtgmRegSetValue(adapter, ZT_WSTR("ZTGDW_BMAMM_PRIMARY_ADAPTER"), &primary, sizeof(primary));
  return 1;
}

// The register steps below go through the video-BIOS library; they do
// nothing while the library is not bound to the adapter.
void ZtgmEnableLinearAddressing(AdapterContext* adapter) {
  if (!adapter->cbiosExtension) return;
  // When bit 0x10 is already set the register is not written again.
  if (ZtgmCBiosReadReg(adapter, CBIOS_REG_EXT8, 0xA0) & 0x10) return;
  ZTG_PRINT(3, "Enable Linear Addressing \n");
  // 0xEF is the complement of bit 0x10: the last argument names the bits to keep, the one before
  // it the bits to set.
  ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT8, 0xA0, 0x10, 0xEF);
}

void ZtgmClearLinearControlBit1(AdapterContext* adapter) {
  if (!adapter->cbiosExtension) return;
  // Value 0 with keep mask 0xFD clears bit 1 and leaves the other seven bits alone.
  ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT8, 0xA0, 0, 0xFD);
}

void ZtgmReadMemoryBusInfo(AdapterContext* adapter) {
  if (!adapter->cbiosExtension) return;
  const uint32_t family = adapter->familyDeviceId;
  // For other families the bus width and memory type keep their previous values.
  if (family != 0x900F && family != 0x6122 && family != 0x110F) return;
  adapter->memoryBusWidth = (ZtgmCBiosReadReg(adapter, CBIOS_REG_EXT9, 0x00) & 0x20) ? 64 : 128;
  // The memory type code sits in bits 4 to 6. A register value of 0x35 gives 3, which is stored as
  // type 4. Code 1 is stored as 2, and the remaining codes as 3.
  const uint32_t kind = (ZtgmCBiosReadReg(adapter, CBIOS_REG_EXT9, 0x0D) >> 4) & 7;
  adapter->memoryType = kind == 1 ? 2 : kind == 3 ? 4 : 3;
}

// ---------------------------------------------------------------- hardware discovery
uint32_t ZtgmInitAdapterHardware(AdapterContext* adapter) {
  // The order matters: the PCI identity feeds the chip id, the ranges depend on the primary flag,
  // and mapping depends on the ranges. The first failure returns 0 and skips the rest.
  if (!ZtgmGetPciCfgInfo(adapter)) return 0;
  if (!ZtgmInitChipID(adapter)) return 0;
  if (!ZtgmGetPciAccessRanges(adapter)) return 0;
  // A secondary adapter gets its memory decoding switched on and no port mapping, because its I/O
  // decoding was turned off in ZtgmGetPciCfgInfo. The primary one maps the ports first.
  if (!adapter->primaryAdapter) {
    ZtgmSetPciMemoryDecode(adapter, 1);
  } else if (!ZtgmEnablePortIO(adapter)) {
    return 0;
  }
  if (!ZtgmEnableMemoryIO(adapter)) return 0;
  // On this chip the revision from PCI configuration space is replaced by the one in its
  // registers, which is why this waits for the mapping. ZtgmInitialize leaves the chip out of its
  // own revision correction.
  if (adapter->genericChipId == kChipKorvu && adapter->mmioBase) {
    // The revision is the low byte of the 32-bit register at 0x8A82.
    const uint8_t revision = READ_REGISTER_UCHAR(adapter->mmioBase + 0x8A82);
    adapter->revisionByte = revision;
    adapter->revision16 = revision;
    adapter->revision32 = revision;
  }
  // The feature switches come first because the capability switches read their result. Both come
  // before ZtgmInitCBios, since they settle options such as useShadowVbios.
  ZtgmReadFeatureSwitches(adapter);
  ZtgmReadCapabilitySwitches(adapter);
  ZtgmWriteHardwareInformation(adapter);
  ZtgmInitCBios(adapter);
  if (adapter->genericChipId == kChipKorvu) {
    // These writes need the library that ZtgmInitCBios has just set up. Keep mask 0xFB clears bit
    // 2 and 0xFE clears bit 0.
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT8, 0x70, 0, 0xFB);
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_SEQUENCER, 0x1F, 0, 0xFE);
    if (adapter->featureFlags & kFeatureEmulationPlatform) {
      // Keep mask 0xCF opens bits 4 and 5, and the value 0x10 sets that two-bit field to 1.
      ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT8, 0x6F, 0x10, 0xCF);
      adapter->sharedFrameBufferSize = 0;
    } else if (adapter->mmioBase) {
      // The register value is multiplied by 1 MB to give bytes: 64 becomes 0x4000000. Without a
      // register mapping the field is left as it was.
      adapter->sharedFrameBufferSize =
          READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + 0x8440)) << 20;
    }
  }
  ZtgmBuildAdapterKeyPath(adapter);
  ZTG_PRINT(0, "\n**************adapter registrykey path is %ws************\n", adapter->adapterKeyPath);
  const PCWSTR suffixes[] = {ZT_WSTR("\\ModeHistory"), ZT_WSTR("\\LightOnSelectionHistory"),
                             ZT_WSTR("\\PackedPixelMonitorSelectHistory")};
  for (uint32_t i = 0; i < 3; ++i) {
    // The suffix is appended to a fresh copy of the adapter path, so ZtgmBuildAdapterKeyPath has
    // to run first and a repeated call does not pile up suffixes. The sizes passed are in bytes.
    ZtgmStringCopyW(adapter->historyKeyPaths[i], sizeof(adapter->historyKeyPaths[i]), adapter->adapterKeyPath);
    ZtgmStringCatW(adapter->historyKeyPaths[i], sizeof(adapter->historyKeyPaths[i]), suffixes[i]);
  }
  return 1;
}

// ---------------------------------------------------------------- adapter initialisation
uint32_t ZtgmInitialize(AdapterContext* adapter) {
  // Comes first because the messages below depend on tracing. The identity values they print were
  // gathered by ZtgmInitAdapterHardware, which therefore has to have succeeded already.
  ZtgmInitTracing(adapter);
  ZTG_PRINT(0, "ZtgmInitialize: Enter intialize DDI function:__________________________\n");
  ZTG_PRINT(0, adapter->primaryAdapter ? "  Primary Adapter(MAMM or Single)\n" : "  Mamm Secondary Adapter\n");
  ZTG_PRINT(0, "    DeviceID:     0x%04x\n", adapter->deviceId);
  ZTG_PRINT(0, "    VendorID:     0x%04x\n", adapter->vendorId);
  ZTG_PRINT(0, "    SSystemID:    0x%04x\n", adapter->subsystemId);
  ZTG_PRINT(0, "    SSVendorID:   0x%04x\n", adapter->subsystemVendorId);
  ZTG_PRINT(0, "    RevisionID:   0x%04x\n", adapter->revision16);
  ZTG_PRINT(0, "  Motherboard chipset information:\n");
  ZTG_PRINT(0, "    VenderID:     0x%04x\n", adapter->hostVendorId);
  ZTG_PRINT(0, "    DeviceID:     0x%04x\n", adapter->hostDeviceId);
  ZTG_PRINT(0, "    SubVenderID:  0x%04x\n", adapter->hostSubsystemVendorId);
  ZTG_PRINT(0, "    SubSystemID:  0x%04x\n", adapter->hostSubsystemId);
  ZTG_PRINT(0, "  System memory size :  0x%xK bytes\n", adapter->systemMemorySize >> 10);
  if (adapter->pciExpress) {
    // Bits 4 to 9 of the PCI Express link registers hold the lane count: 0x0101 >> 4 is 0x10, or
    // 16 lanes. Caps give what the device can do, status what was negotiated.
    ZTG_PRINT(0, "  Supports PCIExpressX%d\n", static_cast<int>((adapter->pcieLinkCaps >> 4) & 0x3F));
    ZTG_PRINT(0, "  Enable PCIExpressX%d\n", static_cast<int>((adapter->pcieLinkStatus >> 4) & 0x3F));
  }

  if (!g_osVersionReported) {
    g_osVersionReported = true;
    ZtgmReportOsVersion(adapter);
  }
  // Created once and reused when initialisation runs again. If the allocation fails the pointer
  // stays null and the start goes on, so users of the mutex have to allow for null.
  if (!adapter->outputSwitchMutex) {
    adapter->outputSwitchMutex = static_cast<PKMUTEX>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(KMUTEX), ZTGM_POOL_TAG));
    if (adapter->outputSwitchMutex) KeInitializeMutex(adapter->outputSwitchMutex, 0);
  }
  ANSI_STRING version;
  RtlInitAnsiString(&version, "8.16.12.0558-19.03.19h");
  // %Z expects a pointer to a counted string, not to characters, hence the ANSI_STRING.
  ZTG_PRINT(0, "Current display driver version: %Z\n", &version);

  // Power-up preparation: the chip's enable bit.
  ZtgmReenableChip(adapter);

  // A secondary adapter was not brought up by the system BIOS: POST it.
  if (!adapter->primaryAdapter && adapter->cbiosExtension) {
    CBiosPostRequest post;
    RtlZeroMemory(&post, sizeof(post));
    // The structure is zeroed first and then given its size, so the fields not named here reach
    // the library as 0.
    post.Size = sizeof(post);
    post.Flags = 1;
    CBiosPost(adapter->cbiosExtension, &post, nullptr);
    ZTG_PRINT(0, "  ZtgmInitialize: CBiosPost for Secondary Adapter!\n");
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_CRTC_IGA1, 0x67, 0, 0xFE);
  }

  // The adapter's configuration space as it was at start (read by the
  // timeout report).
  ZtgmReadOwnPciCfgSpace(adapter, adapter->ownPciConfig);
  if (adapter->featureByte & kFeaturePackedPixel) {
    ZTG_PRINT(0, "  The first 64bytes of VGA PCI configuration:\n");
    // Eight rows of eight bytes make up the 64 bytes of the standard header.
    for (uint32_t row = 0; row < 8; ++row) {
      const uint8_t* b = adapter->ownPciConfig + row * 8;
      ZTG_PRINT(0, "  0x%02x, 0x%02x,  0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x\n", b[0], b[1], b[2], b[3], b[4],
                b[5], b[6], b[7]);
    }
  }

  // The bus link: the root port above the adapter, the negotiated width and,
  // on the discrete chips of family 2, the move to the faster link speed.
  ZtgmSaveRootPortConfig(adapter);
  adapter->pcieLaneCount = ZtgmGetPcieLinkWidth(adapter);
  // The width found at start is recorded as the maximum as well, before any change of link speed
  // below.
  adapter->pcieMaxLaneCount = adapter->pcieLaneCount;
  if (adapter->genericChipId == 13 || adapter->genericChipId == 16) ZtgmSwitchToPcieGen2(adapter);

  if (adapter->revision16 == 0 && adapter->genericChipId != kChipKorvu && adapter->cbiosExtension) {
    // Revision 0 is looked at more closely: with bit 0x80 of register 0x36 set it stays 0,
    // otherwise it becomes 1. This has to come before readLateSwitches, which tests for a nonzero
    // revision on chip 13.
    const uint8_t revision = (ZtgmCBiosReadReg(adapter, CBIOS_REG_CRTC_IGA1, 0x36) & 0x80) ? 0 : 1;
    adapter->revisionByte = revision;
    adapter->revision16 = revision;
    adapter->revision32 = revision;
    ZTG_PRINT(0, "  RevisionID: 0x%04x\n", adapter->revision16);
  }

  ZtgmReadEmbeddedTvSettings(adapter);
  ZtgmEnableHdAudioController(adapter);
  ZtgmInitHdmiModule(adapter);

  // Without the platform's lid method the lid counts as open.
  if (!(adapter->acpi.statusMask & kAcpiStatusLid)) adapter->lidState = 1;
  // && binds before the conditional operator, so both the polling vendor and an ACPI output list
  // are needed for 1.
  adapter->lidFollow = hasPollingSubsystemVendor(adapter) && adapter->acpiOutputList ? 1 : 0;

  // Replaces the earlier size with the measured one. The steps that follow, up to the memory
  // layout, come after it so that they can work with the measured size.
  adapter->videoMemorySize = ZtgmQueryVideoMemorySize(adapter);
  adapter->videoMemorySize2 = adapter->videoMemorySize;
  ZtgmSaveSeqAddressRegisters(adapter);
  adapter->reservedTop = ZtgmComputeReservedTop(adapter);
  ZtgmReadMemoryBusInfo(adapter);

  if (adapter->genericChipId == kChipKorvu) {
    ZtgmQueryMemoryModule(adapter);
    // The smaller limit applies when flag 1 is set and flag 0 is not. If both are set, the 1920 by
    // 1200 limit is used.
    const bool small = adapter->memoryModuleFlags[1] && !adapter->memoryModuleFlags[0];
    adapter->maxScaledWidth = small ? 1599 : 1920;
    adapter->maxScaledHeight = small ? 1199 : 1200;
  }

  if (adapter->featureByte & kFeaturePackedPixel) initPackedPixel(adapter);
  // The bit is tested again because initPackedPixel may have cleared it. A board that dropped out
  // gets 8 here, like an ordinary one.
  const uint32_t cursorWord = (adapter->featureByte & kFeaturePackedPixel) ? 32 : 8;
  for (uint32_t& word : adapter->cursorWords) word = cursorWord;

  ZtgmSetSmallMemoryFlag(adapter);
  ZtgmInitAdapterSupportedModeList(adapter);
  if (adapter->featureFlags & kFeatureSimultaneousDevices) ZtgmLoadSimulDeviceTable(adapter);
  ZtgmReadVirtualModeTables(adapter);
  ZtgmInitNoEdidFakeResTables(adapter);

  ULONG gamma = 0;
  if (readDword(adapter, ZT_WSTR("GammaLUTMode"), &gamma)) {
    adapter->gammaLutMode = gamma;
  } else {
    adapter->gammaLutMode = 2;
    // A secondary adapter prepares the gamma value names of every device bit
    // up to the connected set.
    if (!adapter->primaryAdapter) {
      // The loop compares by size, not by membership, so it also covers bits that are not in the
      // set: for 0x41 it runs for 0x1, 0x2, 0x4 and on up to 0x40. The test for zero stops it once
      // the shift leaves bit 31.
      for (uint32_t bit = 1; bit && bit <= adapter->connectedDevices; bit <<= 1) ZtgmInitDeviceGammaNames(adapter, bit);
    }
  }

  ZtgmBootDisplayDevices(adapter);
  ZtgmInitDevicesAtBoot(adapter, adapter->connectedDevices);
  ZtgmInitSurroundingViewCount(adapter);

  resetClockAndPowerBookkeeping(adapter);
  if (!adapter->spinLockBlock) {
    // Nonpaged because a spin lock is held at raised IRQL, where a page fault cannot be served. A
    // failed allocation is logged and the start continues with a null pointer.
    adapter->spinLockBlock = static_cast<PKSPIN_LOCK>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(KSPIN_LOCK), ZTGM_POOL_TAG));
    if (adapter->spinLockBlock) {
      ZtgmInitializeSpinLock(adapter->spinLockBlock);
    } else {
      ZTG_PRINT(0, "ZtgmInitialize: not enough memory for SpinLock!\n");
    }
  }
  ZtgmIncSuspendCount(adapter);
  adapter->firstModeSetDone = 0;

  ZtgmLayoutVideoMemory(adapter);

  ZtgmFixupBridge9060(adapter);
  ZtgmSetBusLinkState(adapter);

  initClocksAndPower(adapter);

  ZtgmClearLinearControlBit1(adapter);
  EDIDCheck(adapter);
  ZtgmInitGartAperture(adapter);
  // The GART size is in megabytes and the video memory in bytes, hence the shift. With 256 MB of
  // video memory and a GART of 128, the value written is 384 MB, replacing what
  // ZtgmWriteHardwareInformation stored. It has to follow ZtgmInitGartAperture.
  ULONG memorySize = adapter->videoMemorySize + (adapter->gartMemoryMb << 20);
  ZtgmRegSetValue(adapter, ZT_WSTR("HardwareInformation.MemorySize"), &memorySize, sizeof(memorySize));

  // The display paths of the family 2 and integrated chips.
  const uint32_t pathWord = (adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122) ? 1 : 0;
  adapter->displayPathWords[0] = pathWord;
  adapter->displayPathWords[1] = pathWord;

  // The test uses the supported capabilities, not the activated ones.
  if (adapter->supportedCaps & kCapsHdmiPortOps) ZtgmInitHdmiPortOps(adapter);
  ZtgmInitInterruptMasks(adapter);
  ZtgmSaveBootRegisters(adapter, adapter->bootRegisterSnapshot);
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  // System time counts in units of 100 nanoseconds since 1601.
  adapter->initTime = now.QuadPart;
  // There is one such pointer for the driver, so with two adapters it refers to the one
  // initialised last.
  g_ztCurrentAdapter = adapter;

  readLateSwitches(adapter);
  // Started this late because the thread may run at once: the device contexts, flags and late
  // switches it could meet are set up by then.
  startDevicePolling(adapter);

  ZtgmBiosHpdEnableDisable(adapter);
  ZtgmFillShareInfo(adapter);
  ZtgmInitAcpiChildIdTable(adapter);
  ZTG_PRINT(0, "ZtgmInitialize: Exit!!!___________________________________________________\n");
  return 1;
}
