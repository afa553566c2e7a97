// Power states: the SetPowerState DDI for the adapter and its display
// outputs, the adapter's power-down and power-up sequences, what survives a
// loss of power (configuration header, GART entries, the share buffer, the
// sequencer address pair and a few chip registers), the mobile suspend and
// resume requests, the device state records and the power-setting
// notification.
#include <cstring>

#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "bios_binding.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "hdmi_module.h"
#include "pci_config.h"
#include "power_management.h"

namespace {

// The VGA register window: VGA enable at +3, sequencer index/data at +4/+5,
// CRT controller index/data at +0x14/+0x15.
constexpr uint32_t kVgaEnable = 0x03;
// The data port lies one above its index port in both pairs. vgaRead and vgaWrite count on this
// and take the index port alone.
constexpr uint32_t kSeqIndex = 0x04;
constexpr uint32_t kSeqData = 0x05;
constexpr uint32_t kCrtcIndex = 0x14;
constexpr uint32_t kCrtcData = 0x15;

constexpr uint32_t kMmioInterruptEnable = 0x8508;
constexpr uint32_t kMmioInterruptStatus = 0x8504;
constexpr uint32_t kMmioChipEnable = 0x850C;
constexpr uint32_t kMmioMemoryLayout = 0x8440;
constexpr uint32_t kMmioGartControl = 0x8540;

// {D1F2EA2C-99E2-4C5B-AEC6-3F66B4766E70}
const GUID kPowerPolicySetting = {0xD1F2EA2C, 0x99E2, 0x4C5B, {0xAE, 0xC6, 0x3F, 0x66, 0xB4, 0x76, 0x6E, 0x70}};

// Takes two accesses and leaves the index register on the new index, so code that must not disturb
// an index has to save and restore it. The window is not checked for null here.
uint8_t vgaRead(AdapterContext* adapter, uint32_t indexPort, uint8_t index) {
  volatile UCHAR* window = adapter->vgaRegWindow;
  WRITE_REGISTER_UCHAR(window + indexPort, index);
  return READ_REGISTER_UCHAR(window + indexPort + 1);
}

void vgaWrite(AdapterContext* adapter, uint32_t indexPort, uint8_t index, uint8_t value) {
  volatile UCHAR* window = adapter->vgaRegWindow;
  WRITE_REGISTER_UCHAR(window + indexPort, index);
  WRITE_REGISTER_UCHAR(window + indexPort + 1, value);
}

// Reads 0 when the registers are not mapped, which a caller cannot tell from a register that holds
// 0; mmioWrite32 drops the write in that case.
uint32_t mmioRead32(AdapterContext* adapter, uint32_t offset) {
  return adapter->mmioBase ? READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset)) : 0;
}

void mmioWrite32(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  if (adapter->mmioBase) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

// Progress codes for the debug port. The last one written shows how far a transition came: 0x70
// and 0x71 frame the DDI, 0x72 to 0x77 are the output requests, 0x79 to 0x81 belong to powerUp.
void port80(AdapterContext* adapter, UCHAR code) { ZtgmWritePort80Code(adapter, code); }

// True for exactly one set bit. For 0x4, 0x4 & 0x3 is 0 and it passes; for 0x6, 0x6 & 0x5 is 0x4
// and it fails; zero is ruled out separately because 0 & anything is 0.
bool isDeviceBit(uint32_t id) { return id != 0 && (id & (id - 1)) == 0; }

// Writes A and B into their four sequencer registers each (bits 0-4 of the
// first register of each kept), between the save and the restore of the
// index registers and of sequencer 0x70 and CRT 0x3D; `set56` sets bit 6 of
// CRT 0x56 instead of clearing it.
void writeSeqAddressPair(AdapterContext* adapter, uint32_t a, uint32_t b, bool set56) {
  volatile UCHAR* window = adapter->vgaRegWindow;
  if (!window) return;
  // Both index registers have to be read before the first vgaRead, which would overwrite them.
  const uint8_t seqIndex = READ_REGISTER_UCHAR(window + kSeqIndex);
  const uint8_t crtcIndex = READ_REGISTER_UCHAR(window + kCrtcIndex);
  const uint8_t seq70 = vgaRead(adapter, kSeqIndex, 0x70);
  const uint8_t crt3D = vgaRead(adapter, kCrtcIndex, 0x3D);
  // Bit 5 of sequencer 0x70 and bit 0 of CRT 0x3D stay clear while the address registers and CRT
  // 0x56 are written; the saved values go back only afterwards.
  vgaWrite(adapter, kSeqIndex, 0x70, seq70 & ~0x20u);
  vgaWrite(adapter, kCrtcIndex, 0x3D, crt3D & ~0x01u);
  // These three families also take address bits 28 and 29, in the low two bits of the second
  // register. On the others those two bits keep their old value.
  const bool highBits =
      adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122 || adapter->familyDeviceId == 0x110F;
  const uint8_t regs[2][4] = {{0x94, 0x96, 0x97, 0x98}, {0x95, 0x99, 0x9A, 0x9B}};
  const uint32_t values[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    const uint32_t v = values[i];
    const uint8_t r0 = vgaRead(adapter, kSeqIndex, regs[i][0]);
    // Bits 0 to 4 of the value are never written, so addresses count in units of 32 bytes. Example
    // for 0x12345660: bits 25-27 give 1, so the first register gets 0x20 in its top bits; bits 5-8
    // give 3, so the second gets 0x30 in its high nibble; the third gets 0x2B and the fourth 0x1A.
    // With highBits the second register also gets 1 in its low two bits.
    vgaWrite(adapter, kSeqIndex, regs[i][0], static_cast<uint8_t>((r0 & 0x1F) | (((v >> 25) & 7u) << 5)));
    const uint8_t r1 = vgaRead(adapter, kSeqIndex, regs[i][1]);
    uint8_t n1 = static_cast<uint8_t>((((v >> 5) & 0xFu) << 4) | (r1 & 0x0F));
    if (highBits) n1 = static_cast<uint8_t>((n1 & ~3u) | ((v >> 28) & 3u));
    vgaWrite(adapter, kSeqIndex, regs[i][1], n1);
    vgaWrite(adapter, kSeqIndex, regs[i][2], static_cast<uint8_t>(v >> 9));
    vgaWrite(adapter, kSeqIndex, regs[i][3], static_cast<uint8_t>(v >> 17));
  }
  const uint8_t crt56 = vgaRead(adapter, kCrtcIndex, 0x56);
  vgaWrite(adapter, kCrtcIndex, 0x56, set56 ? (crt56 | 0x40) : (crt56 & ~0x40u));
  vgaWrite(adapter, kSeqIndex, 0x70, seq70);
  vgaWrite(adapter, kCrtcIndex, 0x3D, crt3D);
  // The index registers go back last because each vgaRead and vgaWrite above moves them.
  WRITE_REGISTER_UCHAR(window + kSeqIndex, seqIndex);
  WRITE_REGISTER_UCHAR(window + kCrtcIndex, crtcIndex);
}

// The same type number selects the register bank for the write and the page of the boot snapshot
// for the value.
struct BootRegister {
  UCHAR type;
  UCHAR index;
};

// Registers are written in list order. A type that ZtgmBootRegisterValue does not map would be
// written as 0, so the lists should hold mapped types only.
void restoreBootRegisters(AdapterContext* adapter, const BootRegister* list, size_t count) {
  for (size_t i = 0; i < count; ++i)
    ZtgmCBiosWriteReg(adapter, list[i].type, list[i].index, ZtgmBootRegisterValue(adapter, list[i].type, list[i].index),
                      0);
}

// Runs while adapterPowerState still holds the previous state; the caller stores the new one
// afterwards. Saving comes first in each case that saves, before interrupts and polling are
// stopped.
void lowPowerDown(AdapterContext* adapter, uint32_t state) {
  const bool seqBuffer = adapter->seqGartBufferPresent != 0;
  switch (state) {
    case kPowerStateStandby:
    case kPowerStateSuspend:
      ZtgmSavePowerDownState(adapter);
      adapter->powerFlags |= state == kPowerStateStandby ? kPowerFlagStandby : kPowerFlagSuspend;
      adapter->poweredDown = 1;
      ZtgmDisableInterrupts(adapter);
      ZtgmPauseDevicePollingThread(adapter);
      break;
    case kPowerStateOff:
      // Off, hibernate and shutdown put the earlier sequencer address pair back, so the hardware
      // no longer points at the sequencer buffer. Standby and suspend leave the pair as it is.
      if (seqBuffer) ZtgmRestoreSeqAddressRegisters(adapter);
      ZtgmSavePowerDownState(adapter);
      adapter->poweredDown = 1;
      // Dropping the mark right after the save lets the next power-down save again. Hibernate
      // keeps the mark, and powerUp clears it.
      adapter->savedStateByte = 0;
      // If adapterPowerState is still On at this point, the call clears just the mode-set and
      // pending-path words. The records follow when the DDI calls it again after the new state is
      // stored.
      if (adapter->modeSetSinceReset) ZtgmResetDeviceStateRecords(adapter);
      ZtgmDisableInterrupts(adapter);
      ZtgmPauseDevicePollingThread(adapter);
      adapter->powerFlags |= kPowerFlagOff | kPowerFlagRepost;
      break;
    case kPowerStateHibernate:
      if (seqBuffer) ZtgmRestoreSeqAddressRegisters(adapter);
      ZtgmSavePowerDownState(adapter);
      if (adapter->modeSetSinceReset) ZtgmResetDeviceStateRecords(adapter);
      ZtgmDisableInterrupts(adapter);
      ZtgmPauseDevicePollingThread(adapter);
      adapter->powerFlags |= kPowerFlagHibernate | kPowerFlagRepost;
      adapter->poweredDown = 1;
      break;
    case kPowerStateShutdown:
      if (seqBuffer) ZtgmRestoreSeqAddressRegisters(adapter);
      // Shutdown saves nothing and sets no power flag. Above version 0x502 it also leaves
      // interrupts and polling to the caller.
      if (adapter->osVersion <= 0x502) {
        ZtgmDisableInterrupts(adapter);
        ZtgmPauseDevicePollingThread(adapter);
      }
      break;
    default: break;
  }
}

// The two entries are the devices found for audio codecs 4 and 8; 0 means the codec has no device
// and is skipped. The ELD is updated before the output is powered.
void refreshAudioOutputs(AdapterContext* adapter, const ULONG audio[2]) {
  for (int i = 0; i < 2; ++i) {
    if (!audio[i]) continue;
    ZtgmUpdateEldMemory(adapter, audio[i], 1, 1, 1);
    ZtgmHdmiSetOutputPower(adapter, audio[i], 1);
  }
}

// Hands the library a new copy of the shadow image. It quietly does nothing if the library lacks
// the entry point, the pool is exhausted or no image can be read.
void updateShadowInfo(AdapterContext* adapter) {
  auto update = reinterpret_cast<PFN_CBiosUpdateShadowInfo>(ZtgmCBiosGetProc("CBiosUpdateShadowInfo"));
  if (!update) return;
  auto* block = static_cast<PUCHAR>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, 0x20000, ZTGM_POOL_TAG));
  if (!block) return;
  std::memset(block, 0, 0x20000);
  if (ZtgmGetShadowVBIOSImage(adapter, block)) {
    // Only the upper 64 KB of the 128 KB block are passed on. The block is freed and info goes out
    // of scope right after the call, so the library can use both only while the call lasts.
    const CBiosShadowInfo info = {block + 0x10000, 0x10000};
    update(adapter->cbiosExtension, &info);
  }
  ZtgmFreePool(block);
}

void powerUp(AdapterContext* adapter, const ULONG audio[2]) {
  // Taken at the start because many steps below depend on the state the adapter wakes from: engine
  // setup after standby, register restore after any sleep, shadow image and device power after
  // hibernate.
  const uint32_t previous = adapter->adapterPowerState;
  port80(adapter, 0x79);
  ZtgmCheckHwIdsOfPciCfg(adapter);
  adapter->powerFlags |= kPowerFlagPowerUp;
  ZTG_PRINT(0, "Power-on for Adapter. \n");
  adapter->savedStateByte = 0;
  if (!adapter->primaryAdapter) ZtgmSetPciMemoryDecode(adapter, 1);

  // Standby is left out of this test. On the primary adapter a chip that already answers needs no
  // post, so the repost flag is dropped; a secondary adapter keeps the flag and is posted even if
  // the chip answers.
  if ((previous == kPowerStateSuspend || previous == kPowerStateOff || previous == kPowerStateHibernate) &&
      ZtgmIsChipAlive(adapter)) {
    if (adapter->primaryAdapter) adapter->powerFlags &= ~kPowerFlagRepost;
    port80(adapter, 0x80);
    ZtgmCheckAndRestoreStrapReg(adapter);
    port80(adapter, 0x81);
  }
  port80(adapter, 0x7A);
  if (adapter->poweredDown) adapter->stateFlagWord |= 1;
  if (adapter->familyDeviceId == 0x6122) {
    // The register takes the aperture size in megabytes: 0x10000000 bytes become 0x100.
    mmioWrite32(adapter, kMmioMemoryLayout, static_cast<uint32_t>(adapter->apertureLength >> 20));
  }

  if (adapter->powerFlags & kPowerFlagRepost) {
    ZTG_PRINT(0, "Calling CBiosPost to re-enable chip.\n");
    ZtgmCheckPciCfgAfterResume(adapter);
    port80(adapter, 0x7B);
    // If the post does not return 1 the flag stays set. The steps after it still run, except the
    // programming of the sequencer pair, and the next power-on of an output tries again.
    if (ZtgmCbiosPost(adapter) == 1) adapter->powerFlags &= ~kPowerFlagRepost;
    if (adapter->cbiosExtension) {
      const CBiosSyncData sync = {sizeof(CBiosSyncData), 1};
      CBiosSyncDataWithVbios(adapter->cbiosExtension, &sync);
    }
    port80(adapter, 0x7C);
    ZtgmRestoreRegistersAfterPost(adapter);
    ZTG_PRINT(0, "Returned from ZTPOST.\n");
  } else {
    if (adapter->familyDeviceId == 0x6122 && previous != kPowerStateStandby && adapter->useShadowVbios)
      updateShadowInfo(adapter);
    if (adapter->primaryAdapter && previous == kPowerStateHibernate) {
      if (adapter->cbiosExtension) {
        const CBiosSyncData sync = {sizeof(CBiosSyncData), 0};
        CBiosSyncDataWithVbios(adapter->cbiosExtension, &sync);
      }
      ZtgmRestoreActiveDevicePower(adapter);
    }
  }

  port80(adapter, 0x7D);
  ZtgmResetMacAfterResume(adapter);
  port80(adapter, 0x7E);
  if (previous == kPowerStateStandby) ZtgmReinitializeEngine(adapter);
  // Covers the codes 2 to 5. After shutdown, or when the adapter was already on, the thermal
  // sensor and the sleep registers are left alone.
  if (previous >= kPowerStateStandby && previous <= kPowerStateHibernate) {
    ZTG_PRINT(0, "Power-on after Sleep state.\n");
    ZtgmResetThermalSensor(adapter);
    ZtgmRestoreRegistersAfterSleep(adapter);
    if (adapter->busType == 1) ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT8, 0x92, 0, 0xF6);
  }
  // Comes before the GART restore, just as ZtgmSaveGARTInfo enables linear addressing before it
  // reads the entries.
  ZtgmEnableLinearAddressing(adapter);
  if (adapter->pciExpress) ZtgmRestoreGARTInfo(adapter);
  if (adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122) ZtgmRestoreHdmiEngineRegisters(adapter);
  refreshAudioOutputs(adapter, audio);
  // Undoes what lowPowerDown did to the address pair. It waits until the GART entries are back and
  // is skipped while a post is still pending.
  if (adapter->seqGartBufferPresent && !(adapter->powerFlags & kPowerFlagRepost))
    ZtgmProgramSeqAddressRegisters(adapter);

  port80(adapter, 0x7F);
  adapter->powerFlags &= ~kPowerFlagStateMask;
  // Only what the last power-down saved goes back: a power-up without a
  // save before it (shutdown, a repeated D0) leaves the share buffer alone.
  if (adapter->shareBuffer && adapter->shareSaveBlock && adapter->shareSaveValid) {
    std::memcpy(adapter->shareBuffer, adapter->shareSaveBlock, kShareSaveBytes);
  }
  // Makes the saved copy good for one restore, so a second power-up cannot overwrite newer buffer
  // contents with old ones.
  adapter->shareSaveValid = 0;
  ZtgmResumeDevicePollingThread(adapter);
}

}  // namespace

UCHAR ZtgmBootRegisterValue(const AdapterContext* adapter, UCHAR type, UCHAR index) {
  // The snapshot is laid out in pages of 256 values, one page per mapped type. Type 1, index 0x56
  // is read from 0x800 + 0x56 = 0x856. The highest page ends at 0x9FF, so the snapshot must hold
  // at least 0xA00 values.
  uint32_t base;
  switch (type) {
    case 0: base = 0x000; break;
    case 8: base = 0x100; break;
    case 7: base = 0x200; break;
    case 13: base = 0x300; break;
    case 14: base = 0x400; break;
    case 10: base = 0x700; break;
    case 1: base = 0x800; break;
    case 11: base = 0x900; break;
    default: return 0;
  }
  return adapter->bootRegisterSnapshot[base + index];
}

// ---------------------------------------------------------------- the DDI
NTSTATUS ZtGSetPowerState_mrd(const PVOID MiniportDeviceContext, ULONG DeviceUid, DEVICE_POWER_STATE DevicePowerState,
                              POWER_ACTION ActionType) {
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  // Each path returns STATUS_SUCCESS, also for a null context; the result of ZtgmSetPowerState is
  // not passed on.
  if (!adapter) return STATUS_SUCCESS;
  const bool forAdapter = DeviceUid == kPowerAdapterUid;
  port80(adapter, 0x70);
  // A wake-up is noted before the mutex is taken, whereas a power-down is noted only after the
  // transition, when its code replaces the 1.
  if (DevicePowerState == PowerDeviceD0) {
    if (forAdapter) {
      adapter->adapterD0Request = 1;
      ZtgmUpdateACPIStatus(adapter);
    } else {
      adapter->childD0Request = 1;
    }
  }
  ZTG_PRINT(2, "ZtGSetPowerState_mrd() entered.\n");
  // Polling stops before this thread waits for the mutex and resumes only after the release, so it
  // is already paused when lowPowerDown asks for it again inside.
  if (forAdapter && DevicePowerState != PowerDeviceD0) ZtgmPauseDevicePollingThread(adapter);
  // The wait has no timeout, so the DDI must be called at an IRQL that allows blocking. A kernel
  // mutex may be taken again by the thread that owns it.
  if (adapter->adapterMutex) KeWaitForSingleObject(adapter->adapterMutex, Executive, KernelMode, FALSE, nullptr);
  adapter->powerTransitionInProgress = 1;
  // Covers power-off, hibernate and shutdown alike, since all of them can arrive as D3. The engine
  // must be idle before interrupts are switched off, and the enable register is cleared before the
  // status register is written.
  if (forAdapter && DevicePowerState == PowerDeviceD3) {
    ZtgmWaitForEngineIdle(adapter);
    mmioWrite32(adapter, kMmioInterruptEnable, 0);
    mmioWrite32(adapter, kMmioInterruptStatus, 0xFF);
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT8, 0xA0, 0, 0xFE);
  }

  uint32_t code = static_cast<uint32_t>(DevicePowerState);
  // The action is ignored for D0, so waking from hibernation stays code 1. D3 with
  // PowerActionHibernate becomes 5, D3 with one of the three shutdown actions becomes 6, and D3
  // with a sleep action stays 4.
  if (DevicePowerState > PowerDeviceD0) {
    if (ActionType == PowerActionHibernate)
      code = kPowerStateHibernate;
    else if (ActionType >= PowerActionShutdown && ActionType <= PowerActionShutdownOff)
      code = kPowerStateShutdown;
  }
  const ZtgmPowerRequest request = {{0, 0}, code};
  ZtgmSetPowerState(adapter, DeviceUid, &request);
  if (DevicePowerState != PowerDeviceD0) {
    if (forAdapter)
      adapter->adapterD0Request = code;
    else
      adapter->childD0Request = code;
  }
  // By now the transition has stored its state, so this call also wipes the device state records
  // whenever the adapter is not On.
  if (adapter->adapterPowerState != kPowerStateOn) ZtgmResetDeviceStateRecords(adapter);

  port80(adapter, 0x71);
  adapter->powerTransitionInProgress = 0;
  if (adapter->adapterMutex) KeReleaseMutex(adapter->adapterMutex, FALSE);
  if (forAdapter && DevicePowerState == PowerDeviceD0) ZtgmResumeDevicePollingThread(adapter);
  return STATUS_SUCCESS;
}

// Serves the adapter and its outputs. Returns 87 for an unknown state code and 0 otherwise, also
// when an output id is not a single supported bit and nothing was done.
ULONG ZtgmSetPowerState(AdapterContext* adapter, ULONG hwDeviceId, const ZtgmPowerRequest* request) {
  const uint32_t state = request->state;
  ULONG audio[2] = {ZtgmGetDeviceOfAudioCodec(adapter, 4), ZtgmGetDeviceOfAudioCodec(adapter, 8)};
  ULONG driverId = kPowerAdapterUid;
  // The id from the system passes through up to two translations before it is a driver device bit;
  // the support mask and the BIOS number are both looked up with the translated value.
  if (hwDeviceId != kPowerAdapterUid) {
    driverId = hwDeviceId;
    if (adapter->displayOptionWord & 0x4) driverId = ZtgmTargetBitToDeviceChannel(adapter, driverId, nullptr);
    driverId = ZtgmTranslateDviDeviceBit(adapter, driverId);
  }
  const ULONG biosDevice = ZtgmDeviceBitToBiosDeviceId(driverId);
  ZTG_PRINT(0, "ZtgmSetPowerState invoked with HwDeviceId = 0x%08x, DriverId = 0x%08x PowerState = 0x%08x\n",
            static_cast<unsigned>(hwDeviceId), static_cast<unsigned>(driverId), static_cast<unsigned>(state));
  const bool child = driverId != kPowerAdapterUid;

  if (child) {
    if (!isDeviceBit(driverId) || !(driverId & adapter->supportedDeviceMask)) return 0;
    switch (state) {
      case kPowerStateOn:
        port80(adapter, 0x72);
        // Leftover flags mean that the adapter slept or its post failed, so it is brought up
        // before the output. The nested call uses the adapter id and cannot come back to this
        // branch.
        if (adapter->powerFlags) {
          ZtgmIncrementRegistryCounter(adapter, ZT_WSTR("PowerTestRedoPostCount"));
          ZtgmRedoZTPOST(adapter);
        }
        if (adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122)
          ZtgmRestoreHdmiEngineRegisters(adapter);
        refreshAudioOutputs(adapter, audio);
        ZtgmSetChildPowerState(adapter, kPowerStateOn, driverId, biosDevice);
        break;
      case kPowerStateStandby:
        port80(adapter, 0x73);
        ZtgmSetChildPowerState(adapter, kPowerStateStandby, driverId, biosDevice);
        break;
      case kPowerStateSuspend:
        port80(adapter, 0x74);
        ZtgmSetChildPowerState(adapter, kPowerStateSuspend, driverId, biosDevice);
        break;
      case kPowerStateOff:
        port80(adapter, 0x75);
        if (biosDevice == CBIOS_DEVNUM_HDTV) ZtgmCBiosWriteReg(adapter, CBIOS_REG_SEQUENCER, 0x8F, 0, 0x7F);
        if (biosDevice == CBIOS_DEVNUM_TV) ZtgmCBiosWriteReg(adapter, CBIOS_REG_CRTC_IGA1, 0x3D, 0, 0);
        ZtgmSetChildPowerState(adapter, kPowerStateOff, driverId, biosDevice);
        break;
      // Nothing is switched here, but the state is still recorded in adapterPowerState further
      // down.
      case kPowerStateHibernate: port80(adapter, 0x76); break;
      case kPowerStateShutdown:
        port80(adapter, 0x77);
        // From versions above 0x500 on, shutdown turns the output off just like kPowerStateOff,
        // though without the two register writes made there.
        if (adapter->osVersion > 0x500) ZtgmSetChildPowerState(adapter, kPowerStateOff, driverId, biosDevice);
        break;
      default: ZTG_PRINT(0, "Unknown power state.\n"); return 87;
    }
    if (state == kPowerStateOn) {
      // On this path the state word returns to On only after a mode has been set since the last
      // reset; until then it keeps the last sleep state, which a later powerUp reads as its
      // previous state.
      if (adapter->modeSetSinceReset) {
        adapter->adapterPowerState = kPowerStateOn;
        adapter->savedStateByte = 0;
      }
    } else {
      port80(adapter, 0x78);
      adapter->adapterPowerState = state;
    }
  } else {
    // Also keeps the index into kMessages below within its seven entries.
    if (state < kPowerStateOn || state > kPowerStateShutdown) {
      ZTG_PRINT(0, "Unknown power state.\n");
      return 87;
    }
    // The clocks go to the last level of the table before any sleep state. The count must be
    // nonzero, or the index clockLevelCount - 1 would wrap around.
    if (state != kPowerStateOn && adapter->dynamicClockSupported && adapter->clockLevelCount) {
      const ClockLevel* top = &adapter->clockLevels[adapter->clockLevelCount - 1];
      ZtgmSetClockLevel(adapter, top, &adapter->currentClockLevel, top, kReasonSuspend, ZtgmGetClockMask(adapter));
    }
    adapter->fanOff = 0;
    if (state == kPowerStateOn) {
      powerUp(adapter, audio);
    } else {
      static const char* const kMessages[] = {nullptr,
                                              nullptr,
                                              "Standby for Adapter.\n",
                                              "Suspend for Adapter.\n",
                                              "PowerOff for Adapter.\n",
                                              "Hibernate for Adapter.\n",
                                              nullptr};
      if (kMessages[state]) ZTG_PRINT(0, "%s", kMessages[state]);
      lowPowerDown(adapter, state);
      // Stored after lowPowerDown, which relies on the old value when it resets the device state
      // records.
      adapter->adapterPowerState = state;
      port80(adapter, 0x78);
      ZtgmBiosSetActiveDevices(adapter, 0, 0);
    }
    if (adapter->poweredDown) {
      adapter->pointerCursorWords[0] = 0;
      adapter->pointerCursorWords[1] = 0;
    }
  }

  // An output going down sets the second marker. An output coming up, or a change of the whole
  // adapter in either direction, clears both.
  if (adapter->osVersion >= 0x600 && adapter->acpiOutputList) {
    if (child && state != kPowerStateOn) {
      adapter->outputPowerMarkers[1] = 1;
    } else {
      adapter->outputPowerMarkers[0] = 0;
      adapter->outputPowerMarkers[1] = 0;
    }
  }
  return 0;
}

ULONG ZtgmRedoZTPOST(AdapterContext* adapter) {
  const ZtgmPowerRequest request = {{0, 0}, kPowerStateOn};
  return ZtgmSetPowerState(adapter, kPowerAdapterUid, &request);
}

// ---------------------------------------------------------------- save and restore
void ZtgmSavePowerDownState(AdapterContext* adapter) {
  // Without this check, going from standby to suspend with no power-up between would replace the
  // good copy with values read from a chip already powered down.
  if (adapter->savedStateByte == 1) return;
  if (adapter->pciExpress) ZtgmSaveGARTInfo(adapter);
  for (uint32_t i = 0; i < 256; ++i)
    adapter->powerSavedConfig[i] = ZtgmReadPciCfgByte(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, i);
  // The valid mark is set only when a copy was really made, so powerUp never restores a block that
  // was not filled.
  if (adapter->shareBuffer && adapter->shareSaveBlock) {
    std::memcpy(adapter->shareSaveBlock, adapter->shareBuffer, kShareSaveBytes);
    adapter->shareSaveValid = 1;
  }
  adapter->savedStateByte = 1;
}

void ZtgmRestoreRegistersAfterPost(AdapterContext* adapter) {
  static const BootRegister kList[] = {{8, 0xD7}, {1, 0x56}, {0, 0x68}, {0, 0x31}, {0, 0x50}, {0, 0x67}};
  restoreBootRegisters(adapter, kList, sizeof(kList) / sizeof(kList[0]));
}

void ZtgmRestoreRegistersAfterSleep(AdapterContext* adapter) {
  static const BootRegister kList[] = {{0, 0x52}, {0, 0x3D}, {1, 0x8F}, {0, 0xA1}, {0, 0xAC}, {0, 0xAD}, {0, 0xAE},
                                       {0, 0xAF}, {0, 0xC3}, {0, 0xC4}, {0, 0xC7}, {0, 0xC8}, {8, 0xD7}};
  restoreBootRegisters(adapter, kList, sizeof(kList) / sizeof(kList[0]));
}

// The GART entries copied start at the aperture's first page on chip 14 and
// at entry 0 elsewhere; the live GART holds at least that many entries more.
static uint32_t gartFirstEntry(const AdapterContext* adapter) {
  // Turns the aperture address into a page number with 4 KB pages: 0xD0000000 gives entry 0xD0000.
  return adapter->genericChipId == 14 ? adapter->apertureBase >> 12 : 0;
}

void ZtgmSaveGARTInfo(AdapterContext* adapter) {
  ZTG_PRINT(0, "Zt: ZtgmSaveGARTInfo: Save GART info !! \n");
  // Register 0xA0 is saved because linear addressing has to be on to read the entries; the DDI has
  // just written this register on the way to D3. It is put back at the end even if nothing was
  // copied.
  const UCHAR linear = ZtgmCBiosReadReg(adapter, CBIOS_REG_EXT8, 0xA0);
  ZtgmEnableLinearAddressing(adapter);
  const uint32_t count = adapter->gartPageCount;
  if (adapter->gartEntries && count) {
    // Allocated once, before the lock is taken, and kept for later sleeps. Its size comes from the
    // page count of that first call, so the count must not grow later: 65536 pages need 256 KB. If
    // the allocation fails, the restore finds no table and skips the copy.
    if (!adapter->gartSaveTable)
      adapter->gartSaveTable = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, count * 4u, ZTGM_POOL_TAG));
    if (adapter->gartSaveTable) {
      const uint32_t first = gartFirstEntry(adapter);
      ZtgmAcquireGartLock(adapter, &adapter->gartLockWord);
      for (uint32_t i = 0; i < count; ++i) adapter->gartSaveTable[i] = adapter->gartEntries[first + i];
      ZtgmReleaseGartLock(&adapter->gartLockWord);
    }
  }
  ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT8, 0xA0, linear, 0);
}

void ZtgmRestoreGARTInfo(AdapterContext* adapter) {
  const uint32_t count = adapter->gartPageCount;
  ZTG_PRINT(0, "Zt: ZtgmRestoreGARTInfo: Restore GART info !!, total pages = %d\n", static_cast<int>(count));
  if (adapter->gartEntries && adapter->gartSaveTable) {
    const uint32_t first = gartFirstEntry(adapter);
    ZtgmAcquireGartLock(adapter, &adapter->gartLockWord);
    for (uint32_t i = 0; i < count; ++i) adapter->gartEntries[first + i] = adapter->gartSaveTable[i];
    ZtgmReleaseGartLock(&adapter->gartLockWord);
  }
  const uint32_t id = adapter->deviceId;
  const uint32_t control = mmioRead32(adapter, kMmioGartControl);
  // The control register is set according to the high byte of the device id. The 0x61 chips get no
  // write at all, while 0x90, 0x11 and 0x81 chips keep their current bits and have bit 0 added.
  if ((id & 0xFF00) == 0x6100) return;
  if ((id & 0xFF00) == 0x9000) {
    mmioWrite32(adapter, kMmioGartControl, control | ((adapter->chipOptionByte & 1) ? 1u : 0x4000001u));
  } else if ((id & 0xFF00) == 0x1100 || (id & 0xFF00) == 0x8100) {
    mmioWrite32(adapter, kMmioGartControl, control | 1u);
  } else {
    // The remaining chips get a value built from the adapter's own words, not from what the
    // register holds; a control word of zero is replaced by 8 and stays so.
    if (!adapter->gartControlWord) adapter->gartControlWord = 8;
    mmioWrite32(adapter, kMmioGartControl,
                adapter->gartControlWord | adapter->gartBaseWords[adapter->gartBaseSelector ? 1 : 0]);
  }
}

void ZtgmRestoreSeqAddressRegisters(AdapterContext* adapter) {
  writeSeqAddressPair(adapter, adapter->seqAddress[0], adapter->seqAddress[1], false);
}

void ZtgmProgramSeqAddressRegisters(AdapterContext* adapter) {
  // The second address is the first one past the buffer, start plus size. The true argument sets
  // bit 6 of CRT 0x56, which the restore above clears.
  writeSeqAddressPair(adapter, adapter->seqGartBufferGpu, adapter->seqGartBufferGpu + adapter->seqGartBufferSize, true);
}

BOOLEAN ZtgmIsChipAlive(AdapterContext* adapter) {
  if (!adapter->vgaRegWindow || !adapter->mmioBase) return FALSE;
  const uint8_t chip = READ_REGISTER_UCHAR(adapter->mmioBase + kMmioChipEnable);
  if (!(READ_REGISTER_UCHAR(adapter->vgaRegWindow + kVgaEnable) & 1)) return FALSE;
  // Writes an index and reads it back to see whether the sequencer answers. A wrong value is still
  // accepted if bit 1 of the chip enable byte is set.
  WRITE_REGISTER_UCHAR(adapter->vgaRegWindow + kSeqIndex, 8);
  if (READ_REGISTER_UCHAR(adapter->vgaRegWindow + kSeqIndex) != 8 && !(chip & 2)) return FALSE;
  if (adapter->familyDeviceId == 0x6122) return TRUE;
  // Both start at 0, so a clock that cannot be read fails the range test. The limits are exclusive
  // of 100 and 5000: 101 and 4999 pass.
  ULONG mclk = 0, eclk = 0;
  ZtgmGetClock(adapter, CBIOS_CLOCK_MCLK, &mclk);
  ZtgmGetClock(adapter, CBIOS_CLOCK_ECLK, &eclk);
  return mclk >= 101 && mclk <= 4999 && eclk >= 101 && eclk <= 4999;
}

// ---------------------------------------------------------------- display outputs
ULONG ZtgmSetChildPowerState(AdapterContext* adapter, ULONG state, ULONG deviceBit, ULONG biosDevice) {
  const bool useMutex = (adapter->featureFlags & kFeatureDevicePowerMutex) && adapter->outputSwitchMutex;
  if (useMutex) KeWaitForSingleObject(adapter->outputSwitchMutex, Executive, KernelMode, FALSE, nullptr);
  if (!(adapter->featureFlags & kFeatureDevicePowerService)) {
    CBiosInt10Regs regs = {};
    regs.Eax = 0x4F10;
    // VBE/PM takes the subfunction in BL, 1 to set the state, and the state in BH. Standby,
    // suspend and off are all sent as 4, which is off.
    regs.Ebx = state == kPowerStateOn ? 0x0001 : 0x0401;
    ZtgmCBiosInt10(adapter, &regs);
  } else {
    // Split-channel outputs are the display code's; every output here is
    // powered on channel 0.
    ZtgmBiosSetDevicePower(adapter, state, biosDevice, 0);
    DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit);
    if ((adapter->featureFlags & kFeatureCompanionDevice) && context) {
      if (adapter->featureFlags & kFeatureCompanionDevice0) {
        ZtgmBiosSetDevicePower(adapter, state, 0, 0);
      } else {
        // Finds the IGA that drives this output and applies the same state to what the other one
        // shows. With the bit in entry 1, own is 1 and entry 0 is the companion; a device on
        // neither IGA counts as being on entry 0.
        const int own = (adapter->igaCurrentDevices[1] & deviceBit) ? 1 : 0;
        const uint32_t other = adapter->igaCurrentDevices[own ^ 1];
        if (other) ZtgmBiosSetDevicePower(adapter, state, ZtgmDeviceBitToBiosDeviceId(other), 0);
      }
    }
  }
  if (useMutex) KeReleaseMutex(adapter->outputSwitchMutex, FALSE);
  return 0;
}

// The result of the power service is dropped here and in ZtgmIgaDevicesOn; both return 1 whatever
// happens.
ULONG ZtgmIgaDevicesOff(AdapterContext* adapter) {
  ZtgmSetIgaDevicesPower(adapter, 0);
  return 1;
}

ULONG ZtgmIgaDevicesOn(AdapterContext* adapter) {
  ZtgmSetIgaDevicesPower(adapter, 1);
  return 1;
}

void ZtgmMobileSuspendProcess(AdapterContext* adapter) {
  ZTG_PRINT(1, "Zt: ZtgmMobileSuspendProcess entering.\n");
  // The lit devices must be exactly 0x4. With a second output lit, as in 0x6, nothing is switched
  // off.
  if (adapter->platformType == 2 && adapter->litDevices == 0x4) ZtgmIgaDevicesOff(adapter);
  ZTG_PRINT(1, "Zt: ZtgmMobileSuspendProcess exiting.\n");
}

void ZtgmMobileResumeProcess(AdapterContext* adapter) {
  ZTG_PRINT(1, "Zt: ZtgmMobileResumeProcess entering.\n");
  // The word is cleared once the devices are on, so a repeated resume request does nothing.
  if (adapter->platformType == 2 && adapter->resumePendingWord) {
    ZtgmIgaDevicesOn(adapter);
    adapter->resumePendingWord = 0;
  }
  ZTG_PRINT(1, "Zt: ZtgmMobileResumeProcess exiting.\n");
}

void ZtgmResetDeviceStateRecords(AdapterContext* adapter) {
  adapter->modeSetSinceReset = 0;
  adapter->pendingPathWord = 0;
  // With the adapter On the records stay valid and only the two words above are reset.
  if (adapter->adapterPowerState != kPowerStateOn)
    std::memset(adapter->deviceStateRecords, 0, sizeof(adapter->deviceStateRecords));
}

ULONG ZtgmApplySimultaneousDevices(AdapterContext* adapter) {
  // The old values are kept because they decide, after the lookup, which records are out of date.
  const uint32_t remembered[2] = {adapter->igaOsDevices[0], adapter->igaOsDevices[1]};
  adapter->igaOsDevices[0] = 0;
  adapter->igaOsDevices[1] = 0;
  uint32_t request[9] = {};
  const uint32_t devices = adapter->igaCurrentDevices[0] | adapter->igaCurrentDevices[1];
  request[1] = request[4] = request[7] = devices;
  if (!ZtgmFindSimulDeviceEntry(adapter, devices, request)) {
    // With no matching entry both OS device words stay 0. The records are wiped only if one of the
    // words was nonzero before, since otherwise nothing changed.
    if (remembered[0] || remembered[1])
      std::memset(adapter->deviceStateRecords, 0, sizeof(adapter->deviceStateRecords));
    return 0;
  }
  for (int iga = 0; iga < 2; ++iga) {
    const uint32_t set = adapter->igaCurrentDevices[iga];
    uint32_t os = 0;
    // The answer is read as two pairs, words 4 and 5 and words 7 and 8: a device set and the OS
    // devices that belong to it. An IGA whose set matches neither gets 0, and a record is cleared
    // only if its IGA's value changed.
    if (set == request[4])
      os = request[5];
    else if (set == request[7])
      os = request[8];
    adapter->igaOsDevices[iga] = os;
    if (os != remembered[iga]) std::memset(adapter->deviceStateRecords[iga], 0, kDeviceStateRecordBytes);
  }
  return 1;
}

void ZtgmStopDisplayOutputs(AdapterContext* adapter) {
  if (adapter->hdtvLit) {
    if (DeviceContext* hdtv = ZtgmGetDeviceContextFromDeviceType(adapter, CBIOS_DEVICE_HDTV)) {
      const uint32_t saved = hdtv->tvFormat;
      // The format is replaced just for this call and put back at once, so the context keeps the
      // format that was in use.
      hdtv->tvFormat = 0x30;
      ZtgmBIOSSetTvConfiguration_OLM(adapter, hdtv);
      hdtv->tvFormat = saved;
    }
  }
  std::memset(adapter->deviceStateRecords, 0, sizeof(adapter->deviceStateRecords));
  mmioWrite32(adapter, 0x81B8, 0);
  mmioWrite32(adapter, 0x81B0, 0x80000000u);
  mmioWrite32(adapter, 0x81C8, 0);
  mmioWrite32(adapter, 0x81C0, 0x80000000u);
  ZtgmCBiosWriteReg(adapter, CBIOS_REG_CRTC_IGA1, 0x67, 0, 0xF7);
  ZtgmCBiosWriteReg(adapter, CBIOS_REG_CRTC_IGA2, 0x67, 0, 0xF7);
  ZtgmCBiosWriteReg(adapter, CBIOS_REG_CRTC_IGA1, 0x52, 0, 0xEF);
  for (ULONG iga = 0; iga < 2; ++iga) {
    // An IGA without devices is skipped; otherwise bit 31 alone would be sent as a device set.
    if (adapter->igaCurrentDevices[iga])
      ZtgmSetDevicePowerState(adapter, 0, iga, adapter->igaCurrentDevices[iga] | 0x80000000u, 0);
  }
}

// ---------------------------------------------------------------- power-setting notification
NTSTATUS ZtgmRegisterPowerSettingCallback(AdapterContext* adapter, PDEVICE_OBJECT physicalDeviceObject) {
  if (!adapter) return STATUS_INVALID_PARAMETER;
  // The adapter itself is the callback context, so it must outlive the registration.
  // ZtgmUnregisterPowerSettingCallback ends it through the handle stored here.
  return PoRegisterPowerSettingCallback(physicalDeviceObject, &kPowerPolicySetting, ZtGPowerModeCallback_mrd, adapter,
                                        &adapter->powerSettingRegistration);
}

ULONG ZtgmUnregisterPowerSettingCallback(AdapterContext* adapter) {
  if (adapter && adapter->powerSettingRegistration) {
    PoUnregisterPowerSettingCallback(adapter->powerSettingRegistration);
    adapter->powerSettingRegistration = nullptr;
  }
  return 0;
}

NTSTATUS ZtGPowerModeCallback_mrd(LPCGUID SettingGuid, PVOID Value, ULONG ValueLength, PVOID Context) {
  ZTG_PRINT(0, "ZtGPowerModeCallback_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(Context);
  if (!adapter || !adapter->dynamicClockSupported) return STATUS_NOT_IMPLEMENTED;
  // A different setting, a length other than 4 or a missing value is accepted and ignored.
  if (!SettingGuid || std::memcmp(SettingGuid, &kPowerPolicySetting, sizeof(GUID)) != 0 || ValueLength != 4 || !Value)
    return STATUS_SUCCESS;
  uint32_t value;
  std::memcpy(&value, Value, sizeof(value));
  // Only the request is stored here; no clock is changed. Values 1 and 0xFFFF both become 0xFFFF
  // and need autoPolicySupported, 2 becomes 1, and others are kept, so 0 stays 0 and 3 stays 3.
  if (value == 1 || value == 0xFFFF) {
    if (!adapter->autoPolicySupported) return STATUS_NOT_IMPLEMENTED;
    adapter->requestedPowerPolicy = 0xFFFF;
  } else if (value == 2) {
    adapter->requestedPowerPolicy = 1;
  } else {
    adapter->requestedPowerPolicy = value;
  }
  return STATUS_SUCCESS;
}
