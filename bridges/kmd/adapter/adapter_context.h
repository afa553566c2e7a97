// The kernel driver's record per adapter (`AdapterContext`) and the
// driver-wide adapter list and chain. One zero-filled non-paged block per
// adapter; the graphics kernel knows it as the miniport device context and
// every part of the driver reaches the adapter's state through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dxgk/dxgkrnl.h>

#include "acpi_methods.h"
#include "agp_gart.h"
#include "clock_level.h"
#include "device_detection.h"
#include "simul_devices.h"
#include "mode_records.h"
#include "mode_set.h"
#include "view_info.h"
#include "display_bandwidth.h"
#include "thermal_fan.h"
#include "gpu/kmd_gpu.h"
#include "gpu/gart_buffers.h"
#include "gpu/engine_init.h"
#include "control/control_state.h"

struct AdapterContext;

// Bytes allocated per adapter: the record itself plus room that later parts
// of the driver take for their own state.
constexpr uint32_t kAdapterContextBytes = 2400264u;

// Driver-wide limits.
constexpr uint32_t kMaxAdapters = 5;
constexpr uint32_t kProcessTableSlots = 16;
constexpr uint32_t kMaxMemoryRanges = 6;

// First flag word (`flags`).
constexpr uint32_t kAdapterFlagCreated = 0x1;
constexpr uint32_t kAdapterFlagBit3 = 0x8;
constexpr uint32_t kAdapterFlagAperturesMapped = 0x20;
// Second flag word (`flags2`).
constexpr uint32_t kAdapterFlag2Chained = 0x2;

// Feature byte (`featureByte`).
constexpr uint8_t kFeatureEdidModeOnlyIdentity = 0x01;
constexpr uint8_t kFeatureSwShrinkForCustomMode = 0x02;
constexpr uint8_t kFeaturePackedPixel = 0x04;
constexpr uint8_t kFeaturePackedPixelFlipDisabled = 0x08;
constexpr uint8_t kFeaturePackedPixel8BitAccelDisabled = 0x10;
constexpr uint8_t kFeatureForcedRebootDisabled = 0x40;

// Functions that other parts of the driver call through the adapter.
// The mode-set callback: a 96-byte mode request, a word for the IOCTL
// dispatcher and the view index; 0 on success, -1 on failure.
typedef int32_t (*AdapterSetModeFn)(AdapterContext* adapter, void* request, uint32_t word, uint32_t viewIndex);
typedef BOOLEAN (*AdapterEngineFn)(AdapterContext* adapter);
typedef void (*AdapterOverlayFn)(AdapterContext* adapter, void* request);
typedef NTSTATUS (*AdapterOverlaySwitchFn)(AdapterContext* adapter, uint32_t controller);

struct AdapterCallbackBlock {
  AdapterSetModeFn setMode;
  AdapterEngineFn waitForEngineIdle;
  AdapterOverlaySwitchFn enableOverlay;
  AdapterOverlaySwitchFn disableOverlay;
  AdapterOverlayFn programOverlay;
  void* reserved;  // always null
};

// Register accessors: after start they point at the memory-mapped forms
// (or the port forms when only the VGA I/O range is mapped).
typedef void (*RegWriteByteFn)(AdapterContext* adapter, uint32_t port, uint8_t value);
typedef void (*RegWrite16Fn)(AdapterContext* adapter, uint32_t port, uint16_t value);
typedef void (*RegWrite32Fn)(AdapterContext* adapter, uint32_t port, uint32_t value);
typedef void (*RegTransfer16Fn)(AdapterContext* adapter, uint32_t port, uint16_t* buffer, uint32_t count, bool write);
typedef uint8_t (*RegReadByteFn)(AdapterContext* adapter, uint32_t port);
typedef uint16_t (*RegRead16Fn)(AdapterContext* adapter, uint32_t port);

struct AdapterRegisterAccessors {
  RegWriteByteFn writeByte;
  RegWrite16Fn write16;
  RegWrite32Fn write32;
  RegTransfer16Fn transfer16;
  RegReadByteFn readByte;
  RegRead16Fn read16;
};

// One memory range of the adapter (start and length).
struct AdapterMemoryRange {
  uint64_t start;
  uint32_t length;
};

// Access range record (16 bytes): start, length and four bytes.
struct AdapterAccessRange {
  uint64_t start;
  uint32_t length;
  uint8_t inIoSpace;
  uint8_t visible;
  uint8_t shareable;
  uint8_t passive;
};
static_assert(sizeof(AdapterAccessRange) == 16, "access range record is 16 bytes");

// Per-process table of the clock accounting: 16 ids (0 = free).
struct AdapterProcessTable {
  uint32_t ids[kProcessTableSlots];
  uint32_t count;
};

// The fence record of the execution core (32 bytes each).
struct AdapterFenceRecord {
  uint32_t words[8];
};

// 16-byte entry of the execution core's two 4 KB tables.
struct AdapterTimeEntry {
  uint64_t time;
  uint64_t value;
};
constexpr uint32_t kAdapterTimeTableEntries = 4096 / sizeof(AdapterTimeEntry);

// Argument block of the clock-level DPC.
struct AdapterClockLevelArg {
  uint32_t level;
};

// What the adapter services read of a video present source.
struct AdapterSourceRecord {
  uint32_t colourDepth;   // bits per pixel
  uint32_t width;
  uint32_t height;
  uint8_t rotation;       // bit 1: rotated by 90 or 270 degrees
  uint32_t cloneTarget;   // DeviceType bit of the clone target, 0 when not cloned
};

// Arbitration record of the clock requests: its own index, its peer's and
// the last request.
struct ClockArbitration {
  uint32_t ownIndex;
  uint32_t peerIndex;
  ClockLevel level;
};
static_assert(sizeof(ClockArbitration) == 28, "an arbitration record is 28 bytes");

// The user-mode lock record of the execution core.
struct ZtgmUserModeLockRecord {
  volatile LONG lockWord;
  uint32_t lockedCount;  // allocations user mode holds locked
};

// One entry of the execution core's engine activity log (16 bytes): 1 when
// work was submitted, 0 when the engine reached its last fence; time 0:
// never written.
struct ZtgmEngineActivityEntry {
  uint8_t busy;
  uint8_t reserved[7];
  int64_t time;  // system time, 100 ns units
};
static_assert(sizeof(ZtgmEngineActivityEntry) == 16, "an activity entry is 16 bytes");
constexpr uint32_t kEngineActivityEntries = 256;

constexpr uint32_t kMaxClockLevels = 5;
constexpr uint32_t kDeviceStateRecordBytes = 228;
constexpr uint32_t kShareSaveBytes = 51652;

// Sizes of the start-time blocks.
constexpr uint32_t kDxgkInterfaceCopyBytes = 96;
constexpr uint32_t kDeviceInfoBytes = 56;
constexpr uint32_t kShareInfoBytes = 272;
constexpr uint32_t kEscapeIoctlTableBytes = 12000;
constexpr uint32_t kControllerBlockBytes = 224;
constexpr uint32_t kAdapterKeyPathChars = 128;
constexpr uint32_t kHistoryKeyPathChars = 360;
// Video stream table: 32 slots of 15 words.
constexpr uint32_t kVideoStreamSlots = 32;
constexpr uint32_t kVideoStreamWords = 15;
constexpr uint32_t kControllerCount = 3;

// ---------------------------------------------------------------- timeout recovery and dump

// A submitted DMA buffer as the timeout dump reads it.
struct TdrDmaBufferRecord {
  TdrDmaBufferRecord* next;
  uint32_t flags;
  uint32_t fenceId;
  uint32_t gpuAddress;      // first command dword; GART addresses begin at the end of local memory
  uint32_t lengthDwords;
  const void* owner;        // the submitting context (compared, never printed)
};

struct TdrDesktopMode {
  uint32_t width, height, bitsPerPixel, refresh;
  uint32_t colourDepth, displayFlags, sourceId, stride;
};

struct TdrDisplayState {
  uint32_t bivistaMode, displayDevices, displayOutsPreferred, sammDisplayOutsPreferred, sammEnabled;
  uint8_t iga1Status, iga2Status;
};

struct TdrPowerState {
  uint32_t suspendOrHibInProgress, powerSaveFeatureAvail;
  uint8_t batteryPowerInUse;
  uint32_t currentPowerSaveSetting, voltageScalingEnabled;
};

constexpr uint32_t kTdrFlipSlots = 4;
struct TdrFlipSlot {
  uint32_t sourceId, targetId, lastRequested, lastReported;
  uint8_t flipOnModeChange;
  uint64_t reportTime;
  uint32_t dmaLastRequested;
};
struct TdrFlipState {
  uint8_t pending;
  uint32_t requests, count;
  TdrFlipSlot slots[kTdrFlipSlots];
};

// One entry of the clock and thermal history (32 bytes).
struct TdrSensorHistoryEntry {
  int32_t engineClock, internalClock, memoryClock, lanes, voltage, zone;
  int64_t time;
};
static_assert(sizeof(TdrSensorHistoryEntry) == 32, "a history entry is 32 bytes");
constexpr uint32_t kTdrSensorHistoryEntries = 20;

struct AdapterContext {
  // ---------------------------------------------------------------- head
  DXGKRNL_INTERFACE* dxgkInterface;  // the driver's copy of the callback interface
  uint32_t osVersion;                // 0x600 on Vista (6.0), else 0x601
  uint32_t flags;                    // kAdapterFlag*
  uint32_t flags2;                   // kAdapterFlag2*
  AdapterContext* self;

  // ---------------------------------------------------------------- identity
  uint16_t vendorId;
  uint16_t deviceId;
  uint16_t subsystemVendorId;
  uint16_t subsystemId;
  uint8_t revisionByte;
  uint16_t revision16;
  uint32_t revision32;
  uint16_t pciCommand;
  uint16_t pciStatus;
  uint8_t progIf;
  uint8_t subClass;
  uint8_t baseClass;
  uint8_t cacheLineSize;
  uint8_t latencyTimer;
  uint8_t headerType;
  uint8_t bist;
  uint32_t baseAddresses[6];
  uint32_t busNumber;
  uint32_t familyDeviceId;  // 0x900F, 0x6122 or 0x110F
  uint32_t genericChipId;   // 13, 14, 16, 17 or 18
  uint32_t chipFamily;      // 2 or 5
  uint16_t hostVendorId;
  uint16_t hostDeviceId;
  uint16_t hostSubsystemVendorId;
  uint16_t hostSubsystemId;
  uint32_t hostBridgeIs8086Range;  // vendor 0x8086, device 0x2500-0x2EFF
  uint32_t pciExpress;             // always 1
  uint16_t busType;                // always 2

  // ---------------------------------------------------------------- register access
  uint8_t* mmioBase;
  uint8_t* vgaRegWindow;  // MMIO + 0x83C0, or the mapped VGA I/O range
  uint8_t* secondWindow;  // MMIO + 0x10000
  AdapterMemoryRange memoryRanges[kMaxMemoryRanges];
  uint32_t memoryRangeCount;
  uint64_t mmioPhysical;
  uint32_t mmioLength;
  uint8_t mmioInIoSpace;
  uint64_t apertureAddress;      // frame-buffer aperture (range 1)
  AdapterAccessRange vgaIoRange;  // 0x3C0, 28 bytes, I/O space
  uint8_t* mappedIoAddress;
  AdapterRegisterAccessors regAccess;
  // 1 when the legacy VGA resources were granted: the primary adapter of a
  // multi-adapter set (or the only one), mirrored in ZTGDW_BMAMM_PRIMARY_ADAPTER.
  uint32_t primaryAdapter;

  // ---------------------------------------------------------------- video-BIOS library
  void* cbiosExtension;  // handle of every CBios* call; null when not initialised
  uint32_t cbiosVersion;
  uint8_t useShadowVbios;
  uint32_t tunnelFlag;
  uint32_t tunnelInfo[17];
  uint16_t shadowHeaderValue16;
  uint32_t shadowHeaderValue32;

  // ---------------------------------------------------------------- start state
  GUID adapterGuid;
  uint32_t systemMemorySize;
  uint32_t systemMemorySizeHigh;  // kept zero
  DXGK_DEVICE_INFO* deviceInfo;   // 56-byte block filled at start
  PKMUTEX adapterMutex;           // own 32-byte non-paged block
  PKMUTEX outputSwitchMutex;      // created by the adapter initialisation
  PKSPIN_LOCK spinLockBlock;      // created by the adapter initialisation
  uint32_t rotationSupport;       // bit 0: 180, bit 1: 90, bit 2: 270
  WCHAR adapterKeyPath[kAdapterKeyPathChars];
  WCHAR historyKeyPaths[3][kHistoryKeyPathChars];
  uint32_t sourceCount;
  uint32_t childCount;
  void* acpiOutputList;     // copy of the _DOD output record (kAcpiOutputBytes, paged)
  uint32_t acpiOutputCount;  // its result count
  uint32_t vidPnTopologyWord;  // the VidPN code's topology word, cleared at start
  uint32_t supportedDeviceMask;
  uint32_t packedPixelDeviceMask;
  uint8_t featureByte;  // kFeature*
  uint32_t softwareCursorEnabled;
  uint32_t pollingThreadRunning;
  PKTHREAD fanLogThread;
  void* escapeIoctlTable;  // 12,000 bytes, paged

  // ---------------------------------------------------------------- chain
  AdapterContext* chainHead;
  AdapterContext* chainNext;
  uint32_t chainGroupId;
  uint32_t chainIndex;
  uint32_t linked;
  uint32_t linkedCount;
  uint32_t listSlot;  // index in AdapterList

  AdapterCallbackBlock callbacks;
  AdapterProcessTable processTable;
  uint32_t* shareInfo;  // 272-byte contiguous block (AdapterShareInfo)

  // ---------------------------------------------------------------- kernel objects of the start
  PKDPC hotPlugNotifyDpc;
  PKDPC hotPlugNotifyUtilityDpc;
  PKDPC hotPlugDpc;
  PKTIMER hotPlugTimer;
  PKTIMER clockPolicyTimer;
  PKDPC clockPolicyDpc;
  PKDPC clockLevelDpc;
  AdapterClockLevelArg* clockLevelArg;
  PKDPC userEventDpc;
  PKDPC videoFlipDpc;
  void* block80;
  void* block104;
  void* blocks40[2];
  void* blocks52[2];
  void* controllerBlocks[3];  // 224 bytes each
  PVOID powerSettingRegistration;
  uint32_t processNotifyRegistered;
  PDEVICE_OBJECT physicalDeviceObject;  // from AddDevice

  // ---------------------------------------------------------------- configuration
  uint32_t featureFlags;        // adapter feature flags
  uint32_t perChipWord;         // set to 1 on the known chips
  uint32_t flag20Word;          // 8 when feature flag 0x20 is clear, else 0
  uint32_t supportedCaps;       // capability words
  uint32_t activatedCaps;
  uint32_t hdmiFormatListEnable;
  uint32_t port80Output;
  uint8_t ringInPcieMemory;
  uint32_t bypassHpdNotification;
  uint32_t sharedFrameBufferSize;
  uint32_t memoryBusWidth;
  uint32_t memoryType;
  uint32_t cursorWords[3];
  uint32_t lidState;
  uint32_t lidFollow;
  uint32_t gammaLutMode;
  uint32_t hotplugDelayDuration;
  uint32_t firstModeSetDone;
  uint32_t modeSetHoldArmed;
  int64_t modeSetHoldStart;
  uint32_t powerTransitionInProgress;
  uint32_t modeSetInProgress;
  int64_t initTime;
  uint32_t kmdLoggingEnable;
  void* kmdLogRecord;
  uint32_t PowerChangePlan;  // read by the OS layer's GART lock

  // ---------------------------------------------------------------- adapter initialisation: late steps
  // Clock and power bookkeeping, reset by every adapter initialisation.
  uint32_t powerFlags;              // power transition bits (0x1 re-POST needed, 0x10-0x800 states)
  uint32_t poweredDown;             // 1 between a low-power transition and the next mode set
  uint32_t clockFrozen;             // 1 while a suspend, stop or video request holds the clocks
  uint32_t clockLastReason;
  uint32_t clockPendingReason;
  uint32_t videoFileDefaultIclk;    // ZTGDW_VIDEO_FileDefaultICLKForMeridal3GT (0 when absent)
  uint32_t videoStreams[kVideoStreamSlots][kVideoStreamWords];  // 0 in word 14: slot free
  uint32_t controllerTriples[kControllerCount][3];
  uint32_t displayPathWords[2];     // 1 on the family 2 and integrated chips, 0 on family 5
  uint32_t hdAudioDriverInstalled;  // HDAudioDriverInstalled (host bridge of vendor 0x1D0B only)
  uint32_t vipEnabledChip;          // ZTGDW_VIPEnabledChip
  uint32_t deviceHotPlug;           // hot-plug bit: DEVICEHOTPLUG absent or non-zero
  uint32_t tiledDisplayEnable;      // SerethTiledDisplayEnable (1 when absent)
  uint32_t useFakedEdid;            // useFakedEDID
  uint32_t perChipLinkFlag;         // chips 16 to 18; chip 13 with a revision behind a 0x8086 host bridge
  PKTHREAD pollingThread;           // the device polling thread (referenced)
  PKEVENT pollingEvent;             // its notification event, own non-paged block
  // Display options read at initialisation, the screen bits of the history
  // slots' views (bit i: slot i's screen on) and the extended CRTC bytes
  // saved before a mode set (0x86, 0x88, 0xBC, 0xBD).
  uint32_t bivistaInVga;             // ZTGDW_EnableBivistaInVGA
  uint32_t alwaysShrinkDevices;      // AlwaysShrinkDevices (0 when absent)
  uint32_t shrinkAdjustDevices;      // UseShrinkAdjustSizeDevices (TV when absent)
  uint32_t rotateInBivista;          // SupOneDevRotateWhenBivi, 1 or 0
  uint32_t screenBits;
  uint32_t litDevicesSaved;          // 1: litDevicesForUtility holds a saved set
  uint32_t litDevicesForUtility;     // the lit set the utility's last plain query saved
  uint8_t savedExtendedCrtc[4];
  volatile LONG pollingStopRequest;  // 1: the polling thread is to end
  volatile LONG pollingPauseCount;   // pauses in force (interlocked only)
  uint32_t pollingToggle;            // 0: the next tick polls CRT2, 1: CRT

  // ---------------------------------------------------------------- execution core fields set at start
  AdapterFenceRecord fenceRecords[6];
  uint32_t fenceProgress;
  AdapterTimeEntry timeTables[2][kAdapterTimeTableEntries];
  uint32_t timeTableCursors[2];
  int64_t timeTableLastTimes[2];
  uint32_t execWords[2];

  // ---------------------------------------------------------------- OS service layer and tracing
  // (fields the OS service layer and tracing keep per adapter go below)
  // used by the OS service layer
  volatile LONG fanLinePending;  // a fan-log line waits for the writer thread
  volatile LONG fanThreadStop;   // asks the fan-log writer thread to end

  // ---------------------------------------------------------------- video BIOS, memory layout and PCI link
  // video BIOS, memory layout and PCI link
  uint64_t apertureLength;          // frame-buffer aperture length (range 1)
  PKSPIN_LOCK cbiosSpinLock;        // the library's own 4-byte lock word (null when not allocated)
  void* resetHwBlockFunction;       // CBiosResetHWBlock, kept for the execution core
  uint8_t bootRegisterSnapshot[3104];
  uint32_t biosVersionWord;         // 0x4F14/0 BX or the VBIOS-info version word
  uint32_t biosType;                // 0, 2, 4, 5 or 7
  uint8_t biosMobile;
  uint8_t biosEmbedded;
  uint8_t biosDesktop;
  WCHAR biosVersionString[13];
  uint32_t packedPixelDeviceWords[2];
  uint32_t connectedDevices;        // DeviceType bits
  uint32_t detectedDevices;
  uint32_t deviceHistoryWord;
  uint32_t usableDevices;
  uint32_t defaultPrimaryDevice;
  uint32_t primaryDevicesValue;     // ZTGDW_PrimaryDevices
  uint32_t igaOsDevices[2];         // operating-system sets of the two display controllers
  uint32_t igaSimulDevices[2];      // simultaneous sets of the two display controllers
  uint32_t litDevices;              // devices lit at boot
  uint32_t tvLit;
  uint32_t hdtvLit;
  uint32_t hotPlugMask;
  uint32_t lcdRefresh;              // hertz x 100
  uint32_t currentClocks[2];        // kind 0 (MCLK) and kind 4 (ECLK)
  uint32_t refreshWords[4];         // 0x4F82: CX, DX (IGA 1), DI, SI (IGA 2)
  uint32_t tvOptionWord;            // bits 10-11: the two CMOS option bits
  uint32_t tvStandard;
  uint32_t tvSignal;
  uint32_t hdtvTechnology;
  uint32_t hdtvSignal;
  uint32_t displaysActivePreference;
  uint32_t memoryChannels;
  uint8_t memoryModuleFlags[2];
  DeviceHistoryRecord deviceHistory[kHistorySlots];      // the device history of the last boot
  DeviceHistoryRecord deviceHistoryCopy[kHistorySlots];  // its working copy
  uint8_t sequencer97;
  uint8_t sequencer98;
  uint32_t displayWord1;            // 0x20000 at boot
  uint32_t displayWord2;            // 0xA0000 at boot
  uint32_t displayOptionWord;       // bit 0x400: no 20 MB region
  uint8_t displayOptionByte;
  uint32_t displayOptionWord2;      // 0x200000, 0x400000 panels' and 0x800000 HDTV's fixed native timing
  // Hot plug: the port the utility notification re-examines, the last
  // DisplayPort event type, bit 31 plug-in / bit 30 plug-out for the control
  // utility, and its two event pairs ([0] the D pair, [1] the S pair; each
  // plug-in then plug-out, null when not registered).
  uint32_t pendingHpdPort;
  uint32_t lastHpdType;
  volatile LONG hotPlugStatus;
  PKEVENT utilityEvents[2][2];
  SimulDeviceTable simulTable;      // the simultaneous-device table
  uint32_t hdmiType;
  uint32_t panelOverDrive;
  uint32_t lcdAlpha, lcd2Alpha, dviAlpha, dvi2Alpha, forceSnoopOn;
  uint32_t tvHdtvAlwaysOn;
  uint32_t edidPreferred;
  uint32_t crtLcdMonitorEnable;
  uint32_t cloneRotationDegree;
  uint32_t primaryDevices;          // stored by the display code at boot
  uint32_t maxScaledWidth;          // largest scaled resolution (chip 14)
  uint32_t maxScaledHeight;
  // ---------------------------------------------------------------- display devices
  DeviceContext deviceContexts[kDeviceContextCount];  // by DeviceIndex
  uint32_t initialisedDevices;      // outputs whose context had its first set-up
  uint32_t suspendCount;            // suspend nesting count
  uint32_t* acpiIdTable;            // (ACPI display id, device bit) pairs, pool block
  uint32_t acpiIdCount;
  uint32_t acpiIdSwitch;            // a child was named by its ACPI display id
  uint32_t lastConnectedDevices;    // "LastConnectStatus", then the set at the end of the boot choice
  uint32_t activeDevices;           // chosen at boot or by the last commit
  uint32_t currentDevices;          // lit now
  uint32_t sammPreference;          // "SAMM_DisplaysActivePreference"
  uint32_t embeddedDevicePreference;  // the embedded board's device preference (firmware)
  uint32_t alwaysOnFlag;            // the firmware keeps its device lit with the CRT
  uint32_t twoIndependentViews;     // the last commit ran two independent views
  uint32_t currentSourceIndex;      // the display-controller record of the current source
  uint8_t analogOptionByte;         // bit 2: CRT scaling capabilities 9 instead of 12
  uint8_t primaryOptionByte;        // bit 1: "ZTGDW_PrimaryDevices" decides the primary of a set
  uint8_t pendingRefreshFlag;       // the control utility stored a refresh
  uint32_t ddcAddress;              // DDC address of the last EDID read
  AdapterSourceRecord sources[3];   // per video present source
  uint32_t videoMemorySize;         // V
  uint32_t videoMemorySize2;
  uint32_t seqAddress[2];           // the sequencer address pair saved at start
  uint32_t reservedTop;             // R
  uint32_t cpuVisibleSize;
  uint32_t invisibleSize;           // I
  uint32_t packedPixelOffsets[6];
  uint32_t packedPixelSizes[3];
  uint32_t gartTableSize;           // G
  uint32_t gartTableOffset;
  uint64_t gartTablePhysical;
  uint32_t pageTableSize;           // P
  uint32_t ringSize;                // chip 14 ring
  uint32_t ringOffset;
  void* ringMapped;
  void* ringWindowMapped;
  uint32_t emulationPageOffset;
  void* emulationPage;
  uint32_t cmodelScratchOffset;
  uint32_t cmodelScratchSize;
  uint32_t cursorBase;              // B
  uint32_t cursorAddresses[4];
  uint8_t busMasterOff;
  uint32_t region1MOffset;
  uint32_t region20MOffset;
  uint32_t regionC9C4Offset;
  uint32_t region2MOffsets[2];
  uint32_t region4KOffset;
  uint32_t availableMemory;         // A
  uint32_t gartMemoryMb;            // GART memory for applications, in MB (AGP services)
  uint32_t gartPagesInUse;          // GART pages the execution core already uses
  uint32_t availableMemory2;
  uint32_t pciDeviceNumber;
  uint32_t pcieLinkCaps;
  uint16_t pcieLinkStatus;
  uint32_t pcieLaneCount;
  uint32_t pcieMaxLaneCount;
  uint8_t rootPortKnown;           // the root port below was found and recorded
  uint32_t rootPortBus;
  uint32_t rootPortDevice;
  uint32_t rootPortFunction;
  uint32_t rootPortPcieCap;
  uint8_t rootPortConfig[256];
  uint8_t ownPciConfig[256];
  uint8_t powerSavedConfig[256];    // taken by the power code before power-down

  // ---------------------------------------------------------------- power states and clock levels
  // Power states (the state codes 1-6 of the power DDI).
  uint32_t adapterPowerState;       // last code applied to the adapter; 1 after start
  uint32_t adapterD0Request;        // 1 after a D0 request, else the applied low-power code
  uint32_t childD0Request;
  uint8_t savedStateByte;           // 1 while the power-down save holds valid data
  uint32_t modeSetSinceReset;       // set by the mode-set path
  uint32_t pendingPathWord;         // the mode code's pending VidPN path
  uint8_t deviceStateRecords[2][kDeviceStateRecordBytes];  // IGA1, IGA2; zero: program everything
  uint32_t igaCurrentDevices[2];    // current device sets of the two display controllers
  uint32_t outputPowerMarkers[2];   // read by the child-status query
  uint32_t stateFlagWord;           // bit 0: resumed after a power-down (execution core)
  uint32_t pointerCursorWords[2];   // per-source cursor words of the pointer DDIs
  uint32_t fanOff;                  // 1 while the fan is switched off
  uint32_t platformType;            // 2: mobile
  uint32_t resumePendingWord;       // mobile resume requested by the control interface
  uint32_t chipOptionByte;          // bit 0: GART enable writes only bit 0
  // GART entries across power loss (the live GART is the GART services').
  volatile uint32_t* gartEntries;   // live GART, null when none
  uint32_t gartPageCount;
  uint32_t* gartSaveTable;          // one word per GART page, allocated at the first save
  uint32_t gartControlWord;
  uint32_t gartBaseWords[2];
  uint8_t gartBaseSelector;
  volatile LONG gartLockWord;       // the GART lock (0 free, 1 held)
  uint32_t apertureBase;            // GART aperture base (chip 14 starts its entries there)
  // Buffers of the execution core.
  uint8_t* shareBuffer;             // shared with the user-mode drivers
  uint8_t* shareSaveBlock;          // its power-down save area (kShareSaveBytes)
  uint32_t shareSaveValid;          // the save area holds the last power-down's copy
  uint32_t seqGartBufferGpu;        // sequencer GART buffer: GPU address and size
  uint32_t seqGartBufferSize;
  uint32_t seqGartBufferPresent;
  ZtgmUserModeLockRecord* userModeLock;  // {lock word, locked allocation count}
  volatile LONG cursorShapeLock;
  uint32_t lastFenceIdClockChange;
  int64_t lastPointerActivity;      // system time of the last pointer DDI call
  // Power-setting notification.
  uint32_t currentPowerPolicy;      // 0, 1, 0xFFFF; 0xF0F: re-evaluate
  uint32_t requestedPowerPolicy;
  // Clock levels.
  ClockLevel currentClockLevel;     // the level last programmed
  ClockLevel clockLevels[kMaxClockLevels];
  ClockLevel videoClockLevel;
  ClockLevel pendingClockRequest;   // handed to the clock service
  ClockArbitration clockArbitration[2];  // 0: dynamic clocking, 1: thermal
  uint32_t clockLevelCount;
  uint32_t defaultLevelIndex;
  uint32_t currentLevelIndex;
  uint32_t dynamicClockMask;        // default 0x17
  uint32_t thermalClockMask;
  uint32_t videoClockMask;
  uint32_t ulMaxMclk, ulMaxEclk, ulMaxIclk;
  uint32_t ulCurrentMclk, ulCurrentEclk, ulCurrentIclk;
  uint32_t currentLanes;
  uint32_t voltageStepMode;         // ChangeVCoreMethod (default 4)
  uint8_t currentVoltageStep;
  uint32_t libraryVoltage;          // clock changes through the library's clock call
  uint32_t ambrelDeviceControl;     // AmbrelDeviceControl
  uint32_t dynamicClockSupported;
  uint32_t autoPolicySupported;     // the automatic power policy (dynamic clocking)
  uint32_t dynamicClockOn;
  uint32_t thermalControlOn;
  uint32_t oldBiosAmbrel;           // the video BIOS predates the power table
  uint32_t dynamicClockPort80;
  uint32_t clockTimerStarted;
  uint32_t videoClockInitDone;
  uint32_t videoStateWord;          // 1 playback clocks, 2 normal
  uint32_t dualDisplay;             // two displays driven
  uint32_t igaPixelClockMhz[2];     // DCLK of each display controller (mode code)
  uint32_t igaVerticalTotal[2];     // vertical total of each display controller (mode code)
  uint32_t thermalLevel, thermalTarget, thermalReported;
  PKEVENT clockServiceEvent;        // the control utility's clock service (plan 2)
  uint32_t modeSetHoldLength;       // seconds (60)
  // Clock-change hooks (installed by the dynamic-clock set-up).
  void (*clockChangeEnter)(AdapterContext* adapter, KIRQL* oldIrql);
  void (*clockChangeLeave)(AdapterContext* adapter, KIRQL oldIrql);

  // ---------------------------------------------------------------- ACPI methods and notifications
  AdapterAcpiState acpi;

  // ---------------------------------------------------------------- AGP and GART services
  AdapterGartState gart;

  // ---------------------------------------------------------------- thermal sensor and fan
  AdapterThermalState thermal;

  // ---------------------------------------------------------------- execution core
  GpuAdapterState gpu;
  // ---------------------------------------------------------------- dynamic clocking
  uint32_t policyJustChanged;       // a level was just handed out (plans 1 and 3)
  uint32_t policyHoldCount;         // evaluations skipped since
  int64_t busyCandidateSince[3];    // start of the current run of candidate level 0, 1, 2
  uint8_t forceHighLevel;           // skip the measurement: the policy's level
  uint8_t voltageInfoPresent;       // the library answered the voltage query
  uint8_t voltageKind;
  uint8_t voltageStepCount;
  uint8_t voltageInfoByte3;
  uint8_t voltageInfoStep;
  uint32_t bciPowerEnable;          // BCI power management, programmed by the engine start
  uint32_t bciPowerConfig;
  uint32_t bciSurgeCounts[2];
  uint32_t bciPowerValues[4];
  uint8_t powerSource[2];           // {on battery, changed}, kept by the power-state callback
  PVOID powerStateRegistration;
  // Engine activity log, appended by the execution core's submission and
  // fence paths; read (copied) by the busy-rate measurement.
  ZtgmEngineActivityEntry engineActivityLog[kEngineActivityEntries];
  volatile uint32_t engineActivityIndex;  // the newest entry

  // ---------------------------------------------------------------- timeout detection, recovery and dump
  uint32_t tdrCount;                // completed ResetFromTimeout calls
  TdrDmaBufferRecord* recordedDmaBuffers;  // submitted DMA buffers, newest last (submission keeps them)
  TdrDesktopMode desktopMode;       // the current desktop mode (mode code)
  TdrDisplayState displayState;     // display state the report prints (display code)
  TdrPowerState powerState;         // power state the report prints (power code)
  TdrFlipState flipState[2];        // flip bookkeeping of IGA 1 and IGA 2
  uint32_t lastFlipAddress;
  uint32_t blit3dCount;             // 3D blits of the kernel driver
  TdrSensorHistoryEntry sensorHistory[kTdrSensorHistoryEntries];
  // ---------------------------------------------------------------- GART buffers and engine initialisation
  ZtgmGartBufferSet gartBuffers;
  ZtgmEngineInitState engineInit;
  // ---------------------------------------------------------------- control interfaces
  ControlAdapterState control;
  // ---------------------------------------------------------------- mode lists
  ZtModeList adapterModes;          // every mode the library offers the adapter, filtered
  uint8_t largeDesktop;             // "ZTGDW_LargeDesktop": every mode valid on every device
  uint32_t boardClass;              // monitor-file kind: 2 lists packed-pixel modes in landscape
  uint32_t channelSourceMask;       // bit s: source s is committed in channel mode
  // Per source, from the last commit on a packed-pixel adapter: the output
  // its targets are a channel of, which channel (0 the output is not split,
  // 1 the first, 2 the second) and whether the source has targets.
  struct ChannelRecord {
    uint32_t device;
    uint32_t channel;
    uint32_t inUse;
  } channelRecords[3];
  uint32_t surroundingViewOn;       // surround view over the linked adapters
  uint32_t surroundingViewCount;
  uint32_t spanInUse;               // adapters the committed desktop spans (0: not spanned)
  uint32_t regeneratingChainedList; // a commit rebuilds a chained adapter's view list
  uint32_t tvControlStateWord;      // bit 29: 1080p offered on the HDTV output
  uint32_t modeStateWord;           // bit 0x400: video memory of 32 MB or less
  SpecificTimingRecord specificTimings[16];  // by DeviceIndex, set by the control interfaces
  // ---------------------------------------------------------------- views and VidPN
  ViewInfo views[kViewCount];       // the two video present sources
  DisplayBandwidthRecord bandwidth; // the display memory bandwidth and its split
  uint8_t identityOnce[16];         // by DeviceIndex: the next identity choice is kept once
  D3DKMDT_HVIDPN committedVidPn;    // the last VidPN committed
  HANDLE primaryAllocations[3];     // by source: the primary allocation of its last commit
  uint32_t previousSamm;            // the SAMM flag before the last commit
  uint32_t previousDevices;         // the current device set before a SAMM commit
  uint32_t viewPathIndex[16];       // by DeviceIndex: the path index of the device in its view
  uint32_t lastCombination[3];      // the last stored combination: devices, primary devices, display type
  ModeSetState modeSet;             // the display controllers' last mode sets
  // ---------------------------------------------------------------- monitor configuration table
  uint32_t monitorConfigCount;
  struct MonitorConfigEntry* monitorConfigTable;  // monitorConfigCount entries, null when none
  GUID deviceInterfaceGuid;         // the display adapter's device-interface class
  struct HdmiModule* hdmiModule;    // the digital output engines; null when none could be made
};

static_assert(sizeof(AdapterContext) <= kAdapterContextBytes, "the record fits the allocated block");

// The driver-wide list of served adapters: five slots and a count.
struct AdapterListTable {
  AdapterContext* slots[kMaxAdapters];
  uint32_t count;
};

// The driver-wide multi-adapter chain of started adapters.
struct AdapterChainTable {
  AdapterContext* head;
};

extern AdapterListTable AdapterList;
extern AdapterChainTable AdapterChain;
// The last adapter whose initialisation finished (null when none).
extern AdapterContext* g_ztCurrentAdapter;
// The driver-wide OS version word set by AddDevice.
extern uint32_t g_ztOsVersion;
