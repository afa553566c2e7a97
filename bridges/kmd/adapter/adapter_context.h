// The kernel driver's record per adapter (`AdapterContext`) and the
// driver-wide adapter list and chain. One zero-filled non-paged block per
// adapter; the graphics kernel knows it as the miniport device context and
// every part of the driver reaches the adapter's state through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dxgk/dxgkrnl.h>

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
typedef void (*AdapterSetModeFn)(AdapterContext* adapter, void* request);
typedef void (*AdapterEngineFn)(AdapterContext* adapter);
typedef void (*AdapterOverlayFn)(AdapterContext* adapter, void* request);

struct AdapterCallbackBlock {
  AdapterSetModeFn setMode;
  AdapterEngineFn waitForEngineIdle;
  AdapterOverlayFn enableOverlay;
  AdapterOverlayFn disableOverlay;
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

// Sizes of the start-time blocks.
constexpr uint32_t kDxgkInterfaceCopyBytes = 96;
constexpr uint32_t kDeviceInfoBytes = 56;
constexpr uint32_t kShareInfoBytes = 272;
constexpr uint32_t kEscapeIoctlTableBytes = 12000;
constexpr uint32_t kControllerBlockBytes = 224;
constexpr uint32_t kAdapterKeyPathChars = 128;
constexpr uint32_t kHistoryKeyPathChars = 360;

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
  uint32_t primaryAdapter;  // 1 when the legacy VGA resources were granted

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
  void* acpiOutputList;
  uint32_t acpiOutputCount;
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
