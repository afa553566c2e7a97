// The display code's record per output (`DeviceContext`), the numbering
// schemes outputs are named in (DeviceType bits, DeviceIndex, the control
// utility's bits, ACPI indices and display ids, the video-BIOS library's
// device numbers), the two priority orders a device is picked from a set by,
// and the per-device registry value names. Sixteen contexts live inside the
// adapter record, zeroed with it; every other part of the display and mode
// code reaches one through ZtgmGetDeviceContextFromDeviceType.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

#include "mode_records.h"

struct AdapterContext;

// DeviceType bits.
constexpr uint32_t kDevCrt = 0x1, kDevLcd = 0x2, kDevTv = 0x4, kDevHdtv = 0x8, kDevDvi2 = 0x10, kDevDvi = 0x20,
                   kDevCrt2 = 0x40, kDevLcd2 = 0x100, kDevHdmi3 = 0x200, kDevDvi3 = 0x400, kDevDvi4 = 0x800,
                   kDevHdmi1 = 0x1000, kDevHdmi2 = 0x2000, kDevHdmi4 = 0x4000, kDevDp5 = 0x8000, kDevDp6 = 0x10000;
// Every single-device bit (0x80 names nothing).
constexpr uint32_t kDeviceBitsAll = 0x1FF7F;
constexpr uint32_t kDeviceContextCount = 16;

// MonitorType classes.
constexpr uint32_t kMonitorCrt = 0x1, kMonitorTv = 0x2, kMonitorHdtv = 0x4, kMonitorPanel = 0x8, kMonitorDvi = 0x10,
                   kMonitorHdmi = 0x20, kMonitorDp = 0x40;
constexpr uint32_t kMonitorTypeKeep = 0x8000;  // the packed-pixel history may not override the type

// HpdAwareness.
constexpr uint32_t kHpdNone = 1, kHpdPolled = 2, kHpdInterrupt = 4;

// Sizes of the per-output blocks.
constexpr uint32_t kDeviceEdidBytes = 256;
constexpr uint32_t kGammaRampEntries = 256;
constexpr uint32_t kMonitorConfigNameBytes = 256;
constexpr uint32_t kChannelModeBytes = 768;
constexpr uint32_t kVirtualModeTableBytes = 64;
constexpr uint32_t kTvByteTableEntries = 256;
constexpr uint32_t kNoEdidResEntries = 10;

// The class-specific tail behind the common fields. TV: the TV settings
// (standard, position, contrast, saturation and the like) with the adapter's
// TV defaults; HDTV: a few HDTV words; LCD and LCD2 none; every other output
// the CRT calibration words and, on HDMI outputs, the HDMI settings and the
// custom-mode slot. One fixed block serves every class.
struct DeviceContextTail {
  uint32_t tvDefaults[5];                  // TV: 0x103, 3, 1, 0x8007, 0x8007 at first set-up
  uint8_t tvByteTable[kTvByteTableEntries];  // TV: each entry its own index at first set-up
  uint32_t tvSettings[16];                 // TV: standard, position, contrast, saturation ...
  uint32_t hdtvWords[4];                   // HDTV: the last is 1 at first set-up
  uint32_t crtCalibration[8];              // CRT and digital outputs
  uint32_t hdmiCeaFormatCount;             // HDMI: records of the format list, CEA-861 and PC
  uint32_t hdmiPcFormatCount;
  uint32_t hdmiAudioEnabled;               // HDMI: "AudioEnabled", "AutoMode", "Format", "Signal"
  uint32_t hdmiAutoMode;
  uint32_t hdmiFormat;
  uint32_t hdmiSignal;
  uint32_t customModeSlot;
};

struct DeviceContext {
  uint32_t deviceIndex;        // 0-15
  uint32_t deviceType;         // its own device bit
  uint32_t monitorType;        // kMonitor* of the monitor found
  uint32_t monitorAttributes;  // bit 0 HDMI sink, bits 1-3 signal kinds, bit 4 sixth attribute word non-zero
  uint32_t scalingCaps;
  uint32_t modeCount;
  uint32_t customModeCount;
  ZtMode* modes;
  uint32_t supplementaryModeCount;
  ZtMode* supplementaryModes;
  uint32_t modeListWord;
  uint32_t edidValid;
  uint8_t edid[kDeviceEdidBytes];  // two 128-byte blocks
  uint32_t biosModeCount;
  ZtMode* biosModes;
  uint32_t timingWord;          // bit 1: the output uses its specific timing
  uint32_t customModesEnabled;
  uint32_t i2cPort;
  uint32_t hpdPort;             // 0, 1, 3, 4, 8, 9; 0xFFFFFFFF none
  uint32_t hpdInterruptBit;
  uint32_t ddcCiOpen;
  uint32_t nativeSize;          // X << 16 | Y
  uint32_t defaultSize;
  uint32_t refreshRate;         // hundredths of a hertz
  uint32_t tvFormat;            // TV standard or HDTV format code; HDMI: the format number
  uint32_t tvInterlaced;        // non-zero: the TV-class output's format is interlaced
  // Words of mode setting and the VidPN code.
  uint32_t igaIndex;            // 0 IGA1, else IGA2
  uint32_t viewIndex;
  uint32_t width;               // the output's current mode
  uint32_t height;
  uint32_t modeSetWords[8];
  uint32_t centerExpandMode;    // 0 centre, 2 expand
  // Words of the scaling code, then the TV and HDTV position and size words.
  uint32_t shrinkState;
  float shrinkSteps[2];
  uint32_t scalingSourceSize;   // width << 16 | height, after a mode set
  uint32_t scalingTargetSize;
  uint32_t scalingWords[2];
  uint32_t tvPositionWords[8];
  void* edidTimingTable;        // filled and read by EDID synthesis
  ZtMode preferredMode;         // the mode list's choice (bytes per pixel 4)
  ZtMode largestMode;           // the last record of the built list
  uint32_t gammaRamp16[kGammaRampEntries];
  uint32_t gammaRamp32[kGammaRampEntries];
  uint32_t identityRamps[2][kGammaRampEntries];
  uint8_t virtualModeTable[kVirtualModeTableBytes];
  uint32_t virtualModeCount;
  ZtMode* virtualModes;         // at most 8 records, paged pool
  // The output's no-EDID resolution table ("NoEdidFakeResTBL" + its name):
  // {width << 16 | height, refresh in hertz} per entry, unused entries 0.
  uint32_t noEdidResTable[kNoEdidResEntries][2];
  uint32_t fixedNativeTiming;
  uint32_t vidPnWords[7];
  uint32_t hpdAwareness;        // kHpd*
  uint32_t monitorConfigListed;
  uint32_t monitorConfigModeCount;
  uint32_t inputSignalType[2];  // first (Y) and second (Z) channel
  char monitorId[8];            // 7 characters and a terminating 0
  char monitorConfigName[kMonitorConfigNameBytes];
  // Packed-pixel monitor configuration of the output.
  uint32_t packedPixelConfig[16];
  uint32_t lutEnabled[2];       // Y, Z
  uint32_t packedPixelWord;
  uint32_t fourPartTiled;
  // A four-part tiled panel's sizes (width, height of each record) and
  // their count, at most 4, and its orientation's name.
  ZtMode tiledModes[4];
  uint32_t tiledModeCount;
  char orientationName[kMonitorConfigNameBytes];
  uint32_t splitPresent;
  uint32_t splitChannels;       // bit 0 Y in use, bit 1 Z in use
  uint32_t splitMonitorType;
  uint32_t secondChannelMonitorType;
  // Packed-pixel state of both channels.
  uint8_t channelMode[2][kChannelModeBytes];  // current monitor mode of Y and Z, name first
  uint32_t orientation[4];      // Y landscape, Y portrait, Z landscape, Z portrait
  uint32_t packedPixelWords[2];
  uint32_t landscapeSignal[2];
  uint32_t portraitSignal[2];
  uint32_t modeSetRecords[8];
  uint32_t registryRefresh;     // hundredths of a hertz
  uint32_t storedRefresh;       // the per-device refresh value; 0 none
  uint32_t tvWords[3];          // TV and CRT-calibration words
  DeviceContextTail tail;
  DeviceScaling scaling;        // written by the mode setter
  uint32_t stateWord;           // bits 22-27 scaling state; 0x200000 set by the control paths
};

// ---------------------------------------------------------------- lookup and counting
// The context of one device bit; any other value prints a message and
// yields the CRT context (never null).
DeviceContext* ZtgmGetDeviceContextFromDeviceType(AdapterContext* adapter, uint32_t deviceBit);
uint32_t ZtgmCountDeviceBits(uint32_t set);
// 0 when the set meets IGA1's devices, else 1 when it meets IGA2's, else 2.
uint32_t ZtgmGetIgaOfDevices(AdapterContext* adapter, uint32_t set);
// Sets or clears bit `bit` of an array of words; 0 without writing when the
// bit lies past the array, else 1.
uint32_t ZtgmSetBitInArray(uint32_t* words, uint32_t wordCount, uint32_t bit, uint32_t value);
uint32_t ZtgmHexStringToValue(const char* text, uint32_t length);
uint32_t ZtgmIsValueInList(uint32_t value, uint32_t count, const uint32_t* list);

// ---------------------------------------------------------------- number conversions
uint32_t ZtgmDeviceBitToDeviceIndex(uint32_t deviceBit);
uint32_t ZtgmDeviceIndexToDeviceBit(uint32_t index);
ULONG ZtgmDeviceBitToBiosDeviceId(ULONG deviceBit);
ULONG ZtgmDeviceBitToAcpiIndex(ULONG deviceBit);
uint32_t ZtgmAcpiIndexToDeviceBit(uint32_t index);
uint32_t ZtgmDeviceBitToUtilityBit(uint32_t deviceBit);
ULONG ZtgmTranslateDviDeviceBit(AdapterContext* adapter, ULONG deviceBit);
uint32_t ZtgmFromUtilityDeviceBits(uint32_t utilityBits);
uint32_t ZtgmToUtilityDeviceBits(uint32_t deviceBits);

// ---------------------------------------------------------------- ACPI display ids
// Copies the board's table of (ACPI display id, device bit) pairs into a
// pool block of the adapter; 0 when the block cannot be had.
uint32_t ZtgmInitAcpiChildIdTable(AdapterContext* adapter);
void ZtgmFreeAcpiChildIdTable(AdapterContext* adapter);
uint32_t ZtgmLookupAcpiChildId(AdapterContext* adapter, uint32_t acpiId);
uint32_t ZtgmLookupAcpiIdOfDevice(AdapterContext* adapter, uint32_t deviceBit);

// ---------------------------------------------------------------- priority orders
uint32_t ZtgmFirstDeviceByPriority(uint32_t set);
uint32_t ZtgmPickDeviceByPriority(AdapterContext* adapter, uint32_t set, uint32_t excluded);

// ---------------------------------------------------------------- set-up of a context
void ZtgmInitDeviceContext(AdapterContext* adapter, DeviceContext* context, uint32_t deviceBit);
void ZtgmReadCrtRefreshRates(AdapterContext* adapter, DeviceContext* context, uint32_t deviceBit);
void ZtgmInitDigitalDeviceContext(AdapterContext* adapter, DeviceContext* context, uint32_t deviceBit);
void ZtgmInitHdmiDeviceContext(AdapterContext* adapter, DeviceContext* context, uint32_t deviceBit);
void ZtgmInitTV(AdapterContext* adapter, uint32_t deviceBit);
void ZtgmSetDefaultMonitorType(DeviceContext* context);
void ZtgmSetDeviceExpandState(AdapterContext* adapter, DeviceContext* context, uint32_t expand);
uint32_t ZtgmReadCenterExpandMode(AdapterContext* adapter, uint32_t deviceBit);
NTSTATUS ZtgmWriteCenterExpandMode(AdapterContext* adapter, uint32_t deviceBit);
// Appends the context's device name to a wide string of `chars` characters.
void ZtgmBuildDeviceValueName(AdapterContext* adapter, const DeviceContext* context, PWSTR buffer, uint32_t chars);
// out = X, Y, refresh in hundredths of a hertz.
void ZtgmGetDevicePreferredMode(AdapterContext* adapter, uint32_t set, uint32_t* out);
uint32_t ZtgmMapTvStandardIndex(AdapterContext* adapter, uint32_t code);
// The packed size (width << 16 | height) of an HDTV format code; a code that
// names no format prints "ZT: Wrong HDTV Technology.\n" and gives 720 x 480.
uint32_t ZtgmHdtvFormatSize(uint32_t code);
void ZtgmIncSuspendCount(AdapterContext* adapter);
void ZtgmDecSuspendCount(AdapterContext* adapter);
// Gives every supported output its context's identity and hot-plug defaults
// (no hot-plug port, connection read when asked); the adapter services call
// it once the supported devices are known.
void ZtgmInitSupportedDeviceContexts(AdapterContext* adapter);

// A monitor configuration timing as the refresh calculation reads it.
struct MonitorConfigTiming {
  uint32_t dispTmgType;  // 2: STANDARD
  uint32_t dotClock;     // kHz
  uint32_t hActive, hBlanking, vActive, vBlanking;
};
// Refresh in whole hertz from a timing; 1 on success, 0 for a broken timing.
uint32_t ZtgmCalRefreshrateFromTmg(AdapterContext* adapter, uint32_t deviceBit, const MonitorConfigTiming* timing,
                                   uint32_t* out);
