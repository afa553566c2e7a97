// Adapter initialisation: the hardware discovery of the start sequence (PCI
// identity, chip identification, access ranges, register mapping, feature
// and capability switches, hardware information) and the adapter
// initialisation `ZtgmInitialize`.
#pragma once

#include <cstdint>

#include "adapter_context.h"
#include "ztgm_os.h"

// Vendors of the adapter's PCI function.
constexpr uint16_t kVendorZtg = 0x5A74;
// Equal to kHostVendorSelfBridge in adapter_lifecycle.cpp, where a host with this vendor id skips
// the chain GART fill and the peer aperture test; change both together.
constexpr uint16_t kVendorZtgBridge = 0x1D0B;
constexpr uint16_t kSubsystemVendorPolling = 0x10CF;

// Adapter feature flags set at start.
constexpr uint32_t kFeatureBaseBits = 0x3780;
constexpr uint32_t kFeatureCModelNonKnownChip = 0x8;
constexpr uint32_t kFeatureCModel = 0x8000;
// Overlaps other flags: 0x201C808 contains 0x8000 (kFeatureCModel) and 0x8
// (kFeatureCModelNonKnownChip), as does 0x18808 below. Those two bits alone therefore do not tell
// a C-model run from one of these chips.
constexpr uint32_t kFeatureChips13To16 = 0x201C808;
constexpr uint32_t kFeatureChip13Polling = 0x200000;
constexpr uint32_t kFeatureChips17To18 = 0x18808;
constexpr uint32_t kFeatureEmulationPlatform = 0x40000;
constexpr uint32_t kFeatureSurroundModes = 0x80000;
constexpr uint32_t kFeatureTimeMeasure = 0x400000;
constexpr uint32_t kFeatureDevicePolling = 0x4000000;
// Teardown tests this same bit under the name kFeatureFlagSimultaneous to decide whether the
// simultaneous-device table is saved before it is freed.
constexpr uint32_t kFeatureSimultaneousDevices = 0x8000000;
constexpr uint32_t kFeatureSimultaneousMode3 = 0x10000000;
constexpr uint32_t kFeatureCloneViewRotation = 0x20000000;
constexpr uint32_t kFeatureShrinkKeepsAspect = 0x40000000;
constexpr uint32_t kFeatureReportScaling = 0x80000000;

// StartDevice ignores this result and goes on, so later code has to cope with a null mmioBase or
// cbiosExtension.
uint32_t ZtgmInitAdapterHardware(AdapterContext* adapter);
uint32_t ZtgmGetPciCfgInfo(AdapterContext* adapter);
BOOLEAN ZtgmGetVgaAccessRanges(AdapterContext* adapter);
uint32_t ZtgmGetPciAccessRanges(AdapterContext* adapter);
uint32_t ZtgmEnablePortIO(AdapterContext* adapter);
uint32_t ZtgmEnableMemoryIO(AdapterContext* adapter);
uint32_t ZtgmReadFeatureSwitches(AdapterContext* adapter);
void ZtgmReadCapabilitySwitches(AdapterContext* adapter);
uint32_t ZtgmWriteHardwareInformation(AdapterContext* adapter);
// Returns zero on failure; StartDevice then skips the aperture mapping and the engine setup and
// reports a failed start.
uint32_t ZtgmInitialize(AdapterContext* adapter);
void ZtgmEnableLinearAddressing(AdapterContext* adapter);
void ZtgmClearLinearControlBit1(AdapterContext* adapter);
void ZtgmReadMemoryBusInfo(AdapterContext* adapter);
NTSTATUS ZtgmRegQueryValueCallback(HANDLE deviceExtension, PVOID context, PCWSTR valueName, PVOID valueData,
                                   ULONG valueLength);
uint32_t ZtgmIncrementRegistryCounter(AdapterContext* adapter, PCWSTR valueName);
