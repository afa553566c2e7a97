// Power management of the adapter: the power-state transitions of the
// adapter and its display outputs with what survives a loss of power, the
// clock levels with the power policy, and the bus and chip checks of the
// power-up. Also declares the neighbour services these call.
#pragma once

#include <cstdint>

#include "acpi_methods.h"
#include "adapter_context.h"
#include "ddi_table.h"
#include "thermal_fan.h"
#include "ztgm_os.h"

// ---------------------------------------------------------------- power state codes
constexpr uint32_t kPowerStateOn = 1;
// On to Off are 1 to 4, the same numbers as PowerDeviceD0 to PowerDeviceD3, so the DDI casts its
// argument straight to one of these codes. Renumbering them would break that cast.
constexpr uint32_t kPowerStateStandby = 2;
constexpr uint32_t kPowerStateSuspend = 3;
constexpr uint32_t kPowerStateOff = 4;
// Hibernate and shutdown have no device power state of their own. The DDI picks them from the
// power action when a device leaves D0, so a D3 request becomes 4, 5 or 6 depending on why the
// power goes away.
constexpr uint32_t kPowerStateHibernate = 5;
constexpr uint32_t kPowerStateShutdown = 6;
// ZtgmSetPowerState compares the device id with this value after translating it; any other id is
// handled as a display output and must then be a single supported device bit.
constexpr uint32_t kPowerAdapterUid = 0xFFFFFFFFu;

// Power flag word (`powerFlags`).
constexpr uint32_t kPowerFlagRepost = 0x1;
// The sleep flags remember which power-down the adapter went through until powerUp clears them.
// While any bit of the flag word is set, powering on a single output first runs the adapter's
// power-up again.
constexpr uint32_t kPowerFlagStandby = 0x10;
constexpr uint32_t kPowerFlagSuspend = 0x20;
constexpr uint32_t kPowerFlagHibernate = 0x40;
constexpr uint32_t kPowerFlagOff = 0x80;
constexpr uint32_t kPowerFlagPowerUp = 0x100;
// Covers bits 4 to 11, that is the sleep flags and the power-up flag, but not kPowerFlagRepost in
// bit 0. Clearing the mask therefore leaves a pending repost in place, for example 0x181 becomes
// 0x001.
constexpr uint32_t kPowerFlagStateMask = 0xFF0;

// Adapter feature flags read by the power and clock code.
constexpr uint32_t kFeatureBridgeLink = 0x200000;
constexpr uint32_t kFeatureNoLanes = 0x100000;
constexpr uint32_t kFeatureFixedMiddleLevel = 0x800000;
constexpr uint32_t kFeatureVideoClock = 0x1000000;
// The flag alone does not turn the locking on: ZtgmSetChildPowerState takes the mutex only if
// outputSwitchMutex exists as well.
constexpr uint32_t kFeatureDevicePowerMutex = 0x4000000;
// Makes a power change of one output carry over to a second BIOS device. It has an effect only
// together with kFeatureDevicePowerService and when a device context is found for the output.
constexpr uint32_t kFeatureCompanionDevice = 0x8000000;
// Refines kFeatureCompanionDevice and is read only when that one is set: the companion is then
// BIOS device 0 instead of the devices on the other IGA.
constexpr uint32_t kFeatureCompanionDevice0 = 0x10000000;
// Selects per-device power calls. Without it, output power goes through a single INT 10h request
// that names no device and knows just on and off.
constexpr uint32_t kFeatureDevicePowerService = 0x2000;

// Clock masks.
constexpr uint32_t kClockMaskMclk = 0x1;
constexpr uint32_t kClockMaskEclk = 0x2;
constexpr uint32_t kClockMaskIclk = 0x4;
constexpr uint32_t kClockMaskVoltage = 0x8;
constexpr uint32_t kClockMaskLanes = 0x10;
constexpr uint32_t kClockMaskAllAtOnce = 0x80;

// Clock-change reasons.
enum ClockReason : uint32_t {
  kReasonAmbrel = 0,
  kReasonThermal = 1,
  kReasonSuspend = 2,
  kReasonResume = 3,
  kReasonStopDevice = 4,
  kReasonVideoSpecial = 5,
  kReasonVideoNormal = 6,
  kReasonEnableAmbrel = 7,
  kReasonDisableAmbrel = 8,
  kReasonNetbookVideo = 9,
};
// Must stay one above the last enumerator: the reasons run from 0 to 9 without a gap.
constexpr uint32_t kClockReasonCount = 10;
const char* ZtgmClockReasonName(uint32_t reason);

// The power request handed to ZtgmSetPowerState: only the third word is read.
struct ZtgmPowerRequest {
  uint32_t reserved[2];
  // Sits at byte 8, after two words that the callers in the power-state code set to zero.
  uint32_t state;
};
static_assert(sizeof(ZtgmPowerRequest) == 12, "three 32-bit words");

// The video-BIOS power table's 8-byte level record.
struct ZtgmBiosClockRecord {
  uint16_t mclk;
  uint16_t eclk;
  uint16_t iclk;
  uint8_t voltage;
  uint8_t lanes;
};
// The three 16-bit values take bytes 0 to 5, voltage is byte 6 and lanes byte 7, so there is no
// padding and the struct matches the table's layout.
static_assert(sizeof(ZtgmBiosClockRecord) == 8, "an 8-byte record");

// The strap restore list handed to the video-BIOS library (52 bytes).
struct ZtgmStrapEntry {
  uint8_t type;
  uint8_t flag;
  uint8_t index;
  uint8_t value;
};
struct ZtgmStrapRestoreList {
  uint32_t word0;
  uint32_t word1;
  ZtgmStrapEntry entries[6];
  // These 16 bytes keep count at its offset: 8 for the two leading words, 24 for six 4-byte
  // entries and 16 here make 48.
  uint32_t reserved[4];
  uint32_t count;  // byte 48
};
static_assert(sizeof(ZtgmStrapRestoreList) == 52, "the strap list is 52 bytes");

// ---------------------------------------------------------------- power states
// (ZtGSetPowerState_mrd, the DDI, is declared with the DDI table.)
ULONG ZtgmSetPowerState(AdapterContext* adapter, ULONG hwDeviceId, const ZtgmPowerRequest* request);
// Asks for the On state of the whole adapter. The video-BIOS post is run on the way only if
// kPowerFlagRepost is set, and the result is that of ZtgmSetPowerState.
ULONG ZtgmRedoZTPOST(AdapterContext* adapter);
// Does nothing while an earlier save is still marked as held in savedStateByte, so repeated calls
// keep the first copy.
void ZtgmSavePowerDownState(AdapterContext* adapter);
void ZtgmRestoreRegistersAfterPost(AdapterContext* adapter);
void ZtgmRestoreRegistersAfterSleep(AdapterContext* adapter);
void ZtgmSaveGARTInfo(AdapterContext* adapter);
void ZtgmRestoreGARTInfo(AdapterContext* adapter);
void ZtgmRestoreSeqAddressRegisters(AdapterContext* adapter);
void ZtgmProgramSeqAddressRegisters(AdapterContext* adapter);
// Needs both names of the output: the driver's device bit finds the context and the IGA, the BIOS
// number goes to the power service. Always returns 0.
ULONG ZtgmSetChildPowerState(AdapterContext* adapter, ULONG state, ULONG deviceBit, ULONG biosDevice);
void ZtgmMobileSuspendProcess(AdapterContext* adapter);
void ZtgmMobileResumeProcess(AdapterContext* adapter);
ULONG ZtgmIgaDevicesOff(AdapterContext* adapter);
ULONG ZtgmIgaDevicesOn(AdapterContext* adapter);
// How much is cleared depends on adapterPowerState, so call it after that word has been updated if
// the records themselves must go.
void ZtgmResetDeviceStateRecords(AdapterContext* adapter);
// Returns 1 when a matching entry was found and 0 otherwise; either way igaOsDevices is rewritten.
ULONG ZtgmApplySimultaneousDevices(AdapterContext* adapter);
void ZtgmStopDisplayOutputs(AdapterContext* adapter);
NTSTATUS ZtgmRegisterPowerSettingCallback(AdapterContext* adapter, PDEVICE_OBJECT physicalDeviceObject);
// Can be called without a registration or twice in a row, since the handle is checked and then
// cleared.
ULONG ZtgmUnregisterPowerSettingCallback(AdapterContext* adapter);
NTSTATUS ZtGPowerModeCallback_mrd(LPCGUID SettingGuid, PVOID Value, ULONG ValueLength, PVOID Context);
// Changes hardware state: the sequencer index register is left at 8 when the test gets as far as
// writing it.
BOOLEAN ZtgmIsChipAlive(AdapterContext* adapter);
// The boot value of a register from the boot register snapshot (types 0, 1,
// 8, 10 and 7 above 0xBF are kept; others read 0).
UCHAR ZtgmBootRegisterValue(const AdapterContext* adapter, UCHAR type, UCHAR index);

// ---------------------------------------------------------------- clock levels and power policy
ULONG ZtgmSetClockLevel(AdapterContext* adapter, const ClockLevel* request, const ClockLevel* current,
                        const ClockLevel* top, ULONG reason, ULONG mask);
ULONG ZtgmRequestClockLevel(AdapterContext* adapter, const ClockLevel* level, ULONG reason, ULONG force, ULONG mask);
void ZtgmSetVideoClockLevel(AdapterContext* adapter, ULONG on);
void ZtgmApplyDefaultClockLevel(AdapterContext* adapter, ULONG index);
ULONG ZtgmProgramClockLevel(AdapterContext* adapter, const ClockLevel* next, const ClockLevel* current,
                            const ClockLevel* top, ULONG reason, ULONG mask);
void ZtgmGetDefaultClockLevle(AdapterContext* adapter);
ULONG ZtgmUpdateDefaultLevelForPolicy(AdapterContext* adapter);
BOOLEAN ZtgmIsLevelChangeDue(AdapterContext* adapter, ULONG index);
void ZtgmSetCurrentLevelIndex(AdapterContext* adapter, ULONG index);
void ZtgmResetClockLevelState(AdapterContext* adapter);
BOOLEAN ZtgmValidateClocks(AdapterContext* adapter, const ClockLevel* level);
BOOLEAN ZtgmClockLevelEquals(AdapterContext* adapter, const ClockLevel* a, const ClockLevel* b);
BOOLEAN ZtgmClockLevelRaises(AdapterContext* adapter, const ClockLevel* next, const ClockLevel* current);
ULONG ZtgmFilterClockRequest(AdapterContext* adapter, ClockLevel* request, ULONG reason);
// The power-down path passes this result as the mask argument of ZtgmSetClockLevel.
ULONG ZtgmGetClockMask(AdapterContext* adapter);
ULONG ZtgmTakeClockChangeLocks(AdapterContext* adapter);
void ZtgmReleaseClockChangeLocks(AdapterContext* adapter);
ULONG ZtgmSwitchPcieLinkWidth(AdapterContext* adapter, ULONG lanes);
ULONG ZtgmSetVoltage(AdapterContext* adapter, ULONG step);
void ZtgmStepVoltage(AdapterContext* adapter, ULONG target, ULONG mode);
void ZtgmSetOneClock(AdapterContext* adapter, const ClockLevel* next, const ClockLevel* current, const ClockLevel* top,
                     ULONG clockId, ULONG viaLibrary);
void ZtgmSetAllClocks(AdapterContext* adapter, const ClockLevel* next, const ClockLevel* current, const ClockLevel* top,
                      ULONG raising, ULONG mask);
ULONG ZtgmReadScanLine(AdapterContext* adapter, ULONG iga);
ULONG ZtgmWaitForScanLine(AdapterContext* adapter, ULONG iga);
void ZtgmClockChangeEnter(AdapterContext* adapter, KIRQL* oldIrql);
void ZtgmClockChangeLeave(AdapterContext* adapter, KIRQL oldIrql);
void ZtgmReadInitialClocks(AdapterContext* adapter);
void ZtgmBuildClockLevels(AdapterContext* adapter);
void ZtgmInitVideoClockLevel(AdapterContext* adapter);
void ZtgmReadPowerChangePlan(AdapterContext* adapter);
void ZtgmConvertBiosClockRecord(AdapterContext* adapter, ClockLevel* level, const ZtgmBiosClockRecord* record);
ULONG ZtgmGetDefaultClockFromVcp(AdapterContext* adapter, ULONG clockId, ULONG state);
NTSTATUS ZtgmUpdateRegistryForAmbrelSupport(AdapterContext* adapter);

// ---------------------------------------------------------------- power-up bus and chip checks
ULONG ZtgmCheckHwIdsOfPciCfg(AdapterContext* adapter);
ULONG ZtgmCheckPciCfgAfterResume(AdapterContext* adapter);
void ZtgmCheckAndRestoreStrapReg(AdapterContext* adapter);
// The power-up treats a return of 1 as success and clears kPowerFlagRepost only then.
ULONG ZtgmCbiosPost(AdapterContext* adapter);
ULONG ZtgmRestorePciLinkWidth(AdapterContext* adapter);
ULONG ZtgmLinkWidthFromStraps(UCHAR strap37, UCHAR strapF1);
void ZtgmFillStrapRestoreList(AdapterContext* adapter, ZtgmStrapRestoreList* list);
void ZtMResetMAC_mrd(AdapterContext* adapter, ULONG lanes);
void ZtMUnlockExtendedRegisters(AdapterContext* adapter);
void ZtgmResetMacAfterResume(AdapterContext* adapter);
void ZtgmRestoreActiveDevicePower(AdapterContext* adapter);
ULONG ZtgmReenableChip(AdapterContext* adapter);

// ---------------------------------------------------------------- neighbour services
// Display devices.
void ZtgmPauseDevicePollingThread(AdapterContext* adapter);
void ZtgmResumeDevicePollingThread(AdapterContext* adapter);
ULONG ZtgmGetDeviceOfAudioCodec(AdapterContext* adapter, ULONG codec);
ULONG ZtgmTargetBitToDeviceChannel(AdapterContext* adapter, ULONG targetBit, PULONG channel);
ULONG ZtgmTranslateDviDeviceBit(AdapterContext* adapter, ULONG deviceBit);
ULONG ZtgmDeviceBitToBiosDeviceId(ULONG deviceBit);
void ZtgmRestoreHdmiEngineRegisters(AdapterContext* adapter);
void ZtgmUpdateEldMemory(AdapterContext* adapter, ULONG device, ULONG a, ULONG b, ULONG c);
// request36 points to nine 32-bit words. The caller fills words 1, 4 and 7 before the call and
// reads words 4, 5, 7 and 8 after a nonzero return.
ULONG ZtgmFindSimulDeviceEntry(AdapterContext* adapter, ULONG devices, uint32_t* request36);
ULONG ZtgmBiosInt10SetClock(AdapterContext* adapter, ULONG clockId, ULONG clock);
// Execution core.
void ZtgmDisableInterrupts(AdapterContext* adapter);
void ZtgmEnableInterrupts(AdapterContext* adapter);
// Video-BIOS services.
ULONG ZtgmSetIgaDevicesPower(AdapterContext* adapter, ULONG on);
// Dynamic clocking and the thermal sensor.
BOOLEAN ZtgmIsAmbrelSupported(AdapterContext* adapter);
void ZtgmInitialAmbrel(AdapterContext* adapter);
void ZtgmBuildOldBiosClockLevels(AdapterContext* adapter);
// Control interfaces.
ULONG ZtgmBIOSSetTvConfiguration_OLM(AdapterContext* adapter, DeviceContext* context);
