// The execution core's records: the driver's kernel devices, contexts,
// allocations and resources, the adapter's execution state (segments, share
// page, status and statistics blocks, stereo, playback slots, surface
// references, unswizzling ranges) and the DDIs that serve them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dxgk/dxgk_memory.h>

#include "allocation_private_data.h"
#include "umd_private_adapter_info.h"

struct AdapterContext;

// Words the chip writes into memory (the fence page, the fence buffer) are
// read as it writes them: whole 32-bit words with acquire order, so that what
// the chip wrote before a fence is seen once the fence is. The driver's own
// stores into such words are whole words with release order.
inline uint32_t ZtgmReadChipWord(const volatile uint32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
inline void ZtgmWriteChipWord(volatile uint32_t* word, uint32_t value) {
  __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

constexpr uint32_t kMaxLinkedAdapters = 4;
constexpr uint32_t kSharePageBytes = 4096;
constexpr uint32_t kStatisticsBlockBytes = 128;
constexpr uint32_t kStatusBlockBytes = 272;
constexpr uint32_t kPlaybackSlots = 32;
constexpr uint32_t kSwizzlingRanges = 16;
constexpr uint32_t kScanOutRecords = 6;
constexpr uint32_t kPatchSlotKinds = 165;

// Status block bytes this code writes.
constexpr uint32_t kStatusSurroundFlagByte = 40;
constexpr uint32_t kStatusBudgetByte = 56;
// Statistics block bytes this code writes (64-bit counters).
constexpr uint32_t kStatsTotalByte = 96;
constexpr uint32_t kStatsOtherKindsByte = 104;
constexpr uint32_t kStatsKinds78Byte = 112;
constexpr uint32_t kStatsKinds456Byte = 120;

// A hardware context image of a device (list node).
struct HwContextBuffer {
  uint32_t id;
  uint32_t used;            // set after its first restore
  uint32_t hwContextId;     // 0 = none yet
  uint32_t address;         // physical address of the context image
  uint32_t ownerNode;       // node ordinal of the contexts that may use it
  uint32_t ownerAffinity;   // engine affinity of those contexts
  HwContextBuffer* next;
};

struct KmdDevice {
  AdapterContext* adapter;
  uint32_t ownerProcessId;
  uint32_t lastPresentedSource;  // -1 at creation
  HwContextBuffer* hwContextBuffers;
  HANDLE dxgkDevice;
  PVOID sharePageUser[kMaxLinkedAdapters];
  PMDL sharePageMdl[kMaxLinkedAdapters];
  PVOID statisticsUser;
  PMDL statisticsMdl;
  PVOID statusUser;
  PMDL statusMdl;
  uint32_t windowSlotHeld;
  uint32_t windowSlotIndex;
};

struct KmdContext {
  KmdDevice* device;
  uint32_t nodeOrdinal;
  uint32_t engineAffinity;
  HwContextBuffer ownBuffer;  // id 0: the context's own context image
  uint32_t submissions;       // advanced by Render
};

struct KmdResource;

// The driver's allocation record (also the standard allocations' private
// data, 200 bytes).
struct KmdAllocation {
  uint32_t descriptor[11];
  uint32_t format;
  uint32_t priority;
  uint32_t bitsPerElement;
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
  uint32_t pitchInElements;
  uint32_t alignedHeight;
  uint32_t tilesAcross;
  uint32_t tilesDown;
  uint32_t kind;
  uint8_t swizzled;
  uint8_t standard;
  uint8_t swizzlingRanges[kSwizzlingRanges];
  uint8_t standardType;
  uint8_t gdiSurfaceType;
  uint8_t segmentId;
  uint8_t segmentDirection;
  uint8_t readSegmentSet;
  uint32_t size;
  uint32_t flags;
  uint64_t rangeAddress;
  PVOID privateStreamAddress;
  AdapterContext* adapter;
  uint32_t reservedWord;
  KmdResource* resource;
  KmdAllocation* previous;
  KmdAllocation* next;
  // GART entry + 1 of the aperture page the private stream mapping starts
  // at (0: no mapping); the mapping goes when that page is unmapped.
  uint32_t privateStreamPage;
  uint32_t spare[5];
};
static_assert(sizeof(KmdAllocation) == 200, "the allocation record is 200 bytes");
static_assert(offsetof(KmdAllocation, swizzled) == 88, "byte fields follow the eleven-word descriptor and 11 words");

struct KmdResource {
  uint32_t count;
  KmdAllocation* head;
  KmdAllocation* tail;
};

// A surface reference of the adapter with its companion word.
struct SurfaceReference {
  KmdAllocation* allocation;
  uint32_t companion;
};

struct ScanOutRecord {
  KmdAllocation* allocation;
  uint32_t sourceIndex;
  uint32_t words[4];
};

constexpr uint32_t kRingHistoryEntries = 32;

// The ring the chip's command processor reads (generic chips: a 64-byte
// control block, then the commands).
struct GpuRing {
  uint32_t* base;
  uint32_t gpuAddress;
  uint32_t sizeDwords;
  uint32_t* write;
  uint32_t freeDwords;
  uint32_t flushCounter;  // next flush packet value: starts at 1, 0 is skipped
  uint32_t lastFenceWritten;
  uint32_t readTimeouts;  // reservations given up because the read offset stood still
  uint32_t fifoFree;      // command-FIFO entries last seen free
  uint32_t syncCounters[3];  // chip 14: sync counters 1, 2 and 3
};

// A DMA buffer in flight (newest first behind the adapter's head).
struct PendingBufferRecord {
  PendingBufferRecord* previous;
  PendingBufferRecord* next;
  uint32_t flags;  // the private data's flags
  uint32_t fenceId;
  uint64_t gpuAddress;
  uint32_t lengthDwords;
  uint32_t reserved;
};

constexpr uint32_t kPendingRecordPool = 64;
constexpr uint32_t kMaxHwContextSlots = 32;
constexpr uint32_t kDefaultListDwords = 42;
constexpr uint32_t kRestoreListDwords = 14;
constexpr uint32_t kSaveListDwords = 56;
constexpr uint32_t kSlotDwords = kRestoreListDwords + kSaveListDwords;
constexpr uint32_t kHotPlugPorts = 6;
// Sources with present rectangles in the DMA buffer's record, and sources
// with a packed-pixel record.
constexpr uint32_t kPresentSources = 3;
constexpr uint32_t kPackedPixelSources = 4;

// How a source's picture is converted for its packed-pixel monitor (the
// surface record its commit fills): the converted size, bits per pixel and
// format, the look-up-table mode (1 gamma words from the palette, 4 a float
// table) and kind, the job mode (5: the whole surface each time), the scan
// orientation, the layout kind (6-8: two passes, one per output) with the
// two passes' layout codes and flip flags (low half first), the monitor's
// device bit, 2 for the second device of a pair, a second output, and the
// output buffer (0 or 1) written last.
struct PackedPixelRecord {
  uint32_t outputWidth, outputHeight;
  uint32_t valid;
  uint32_t outputBitsPerPixel;
  uint32_t lutMode;
  uint32_t jobMode;
  uint32_t lutKind;
  uint32_t orientation;
  uint32_t layoutKind;
  uint32_t passLayoutCodes;
  uint32_t flipWord;
  uint32_t outputFormat;
  uint32_t outputDevice;
  uint32_t secondOfPair;
  uint32_t secondOutput;
  uint32_t bufferIndex;
  // Set with the layout at the commit: the monitor's further answer word,
  // the buffer's row pitch in pixels and bytes, the four-part tiled flag,
  // and the source's mode (width, height, OS rotation 1-4, refresh in
  // hundredths of a hertz) and view.
  uint32_t answerWord5;
  uint32_t pitchPixels, pitchBytes;
  uint32_t fourPartTiled;
  uint32_t sourceWidth, sourceHeight, sourceRotation, sourceRefresh;
  uint32_t view;
  // A rotated present laid the primary out at the packed-pixel surface's size.
  uint32_t geometryChanged;
};

// The adapter's four-part tiled surface: the composition words (layout
// kind, the two passes' codes, the flip word), format, device, bits per
// pixel, the buffer's size, and whether a source set it.
struct PackedPixelTiledRecord {
  uint32_t layoutKind, passLayoutCodes, flipWord;
  uint32_t format, device, bitsPerPixel;
  uint32_t width, height;
  uint32_t valid;
};

// A packed-pixel output's conversions: how many are queued and not yet on
// screen, the sequence number of the last one queued, the buffer (0 or 1)
// it fills (-1: none), the buffer shown last (-1: none at the latest blank)
// and whether the latest vertical blank put a converted buffer on it.
struct PackedPixelOutputState {
  volatile LONG inFlight;
  uint32_t sequence;
  int32_t nextIndex;
  int32_t shownIndex;
  uint32_t justFlipped;
};

// Engine state word bits.
constexpr uint32_t kEngineFirstSubmission = 0x1;
constexpr uint32_t kEngineReinitPending = 0x2;
// Engine flag word bits.
constexpr uint32_t kEngineFlagInitTable = 0x1;
constexpr uint32_t kEngineFlagInterruptsOn = 0x4;
constexpr uint32_t kEngineFlagNoFifoWait = 0x8;
constexpr uint32_t kEngineFlagSyncIdle = 0x40;

// Submission, fences and interrupts of the adapter.
struct GpuEngineState {
  // Buffers the chip reaches by GPU address (set by the GART buffer set-up).
  uint8_t* fencePage;        // null: the share page itself
  uint32_t fencePageGpu;
  uint32_t* slotBuffer;      // HW context slot lists
  uint32_t slotBufferGpu;
  uint32_t secondFenceGpu;   // chip 14 with revision 0: the second fence address
  uint32_t defaultImageGpu;  // the default context image
  uint32_t* fifoWindow;      // command FIFO (MMIO + 0x10000)

  uint32_t engineState;  // kEngine*
  uint32_t engineFlags;  // kEngineFlag*
  uint32_t debugResetOnTimeout;
  uint32_t interruptOnce;
  uint8_t fenceProgressOnce;
  uint32_t suspendInProgress;

  // Fences.
  uint32_t lastCompletedDma;
  uint32_t lastCompletedPreempt;
  uint32_t lastSentDma;
  uint32_t lastSentPreempt;
  uint32_t currentSubmissionFence;
  uint32_t currentPreemptFence;
  uint32_t lastKind;  // 1 DMA buffer, 0 preemption

  // Buffers in flight.
  PendingBufferRecord* pendingHead;
  PendingBufferRecord pendingPool[kPendingRecordPool];
  PendingBufferRecord* pendingFree;
  uint32_t pendingDropped;  // records not kept because the pool was empty

  // Submission history (newest last) and the busy word.
  uint32_t historyWrite[kRingHistoryEntries];
  uint32_t historyDwords[kRingHistoryEntries];
  uint32_t historyFence[kRingHistoryEntries];
  uint32_t busy;
  uint8_t busySampleIndex;
  int64_t busySampleTime;
  uint64_t lastDmaAddress;
  uint32_t lastDmaDwords;

  // HW context slots.
  uint32_t slotCount;
  uint32_t currentSlot;
  uint32_t slotUsed;

  // Interrupts: the enable masks are also the shadows of 0x8508 and 0x854C.
  uint32_t mask1;
  uint32_t mask2;
  uint32_t interruptsEnabled;
  uint32_t vblankRequested;
  uint32_t keepEnabled;
  uint32_t engineInterruptWord;
  uint32_t keptStatus2;
  uint32_t powerState;  // 1 = D0
  uint32_t vblankReports[2];
  uint32_t idleTimeouts;
  uint32_t imageLayout;  // chip 14: bits 0-2 move the context image's state block
  int64_t hotPlugStamp[kHotPlugPorts];
  uint32_t hotPlugIgnoreMs;
  uint32_t hotPlugInterrupt;
};

// What present and scan-out read of a source's view record (the IGA that
// shows it, the second IGA of a multi-path source, its first lit device,
// depth and mode size, and whether the mode is wider or taller than 4,096
// pixels). Each VidPN commit that sets a source's mode fills them; before
// the first they stay as the adapter was created (every source on IGA1).
struct PresentViewWords {
  uint32_t igaWord;        // 0 IGA1, 1 IGA2
  uint32_t secondIgaWord;
  uint32_t firstLitDevice;
  uint32_t bitsPerPixel;
  uint32_t modeWidth;
  uint32_t modeHeight;
  uint32_t largeSource;
  uint32_t rotation;  // path rotation 1-4 of the source
};

// A display controller's shadow record (filled by mode setting, updated by
// scan-out programming).
struct IgaShadowRecord {
  uint32_t enabled;
  uint32_t active;  // the controller scans out its shadow buffer
  uint32_t width;
  uint32_t tiled;
  uint32_t latch;   // 0x80000000 for a flip at the vertical blank
  uint64_t sourceAddress;
  uint32_t bufferAddress;
  uint32_t strideWord;
  // What the shadow copies read: the controller's mode word, the moved
  // flag (bit 0), the shadow buffer's size, format and layout, the image
  // rectangle inside it (x, y, width, height) and the rectangle the
  // previous image covered (left, top, right, bottom).
  uint32_t modeWord;
  uint32_t imageFlags;
  uint32_t bufferWidth;
  uint32_t bufferHeight;
  uint32_t bufferFormat;
  uint32_t bufferTiled;
  uint32_t image[4];
  uint32_t covered[4];
};

// The overlay state that present and the escape interface's overlay
// control share.
struct OverlayState {
  uint32_t enabled;
  uint32_t visible;
  uint32_t mode;
  uint16_t sourceKind;  // 7: presented video
  uint16_t sourceRect[4];
  uint16_t targetRect[4];
  uint32_t colourKey;
  uint32_t updateState;  // 4 changed, 5 unchanged
  uint32_t geometryChanged;
  uint32_t manySubRects;
};

constexpr uint32_t kPaletteEntries = 256;
constexpr uint32_t kMaxSources = 4;

// Bit 29 of the adapter option word: clone scaling.
constexpr uint32_t kOptionCloneScaling = 1u << 29;

struct GpuPresentState {
  PresentViewWords views[kMaxSources];
  // Display-type and option words present and scan-out read (the VidPN
  // commit and the adapter services set them).
  uint32_t optionWord;   // the adapter option word: bit 10 shadow records, bit 29 clone scaling
  uint32_t surround;     // this adapter runs surround
  uint32_t splitMode;
  uint32_t viewCount;
  uint32_t packedPixelSourceMask;
  int64_t lastBusySample;
  // Per source: the last SetVidPnSourceAddress, the stride word, the
  // rotated-surface word and the packed-pixel flag.
  uint64_t sourceAddress[kMaxSources];
  uint32_t sourceSegment[kMaxSources];
  uint32_t sourceStride[kMaxSources];
  uint32_t sourceRotated[kMaxSources];
  uint32_t sourcePackedPixel[kMaxSources];
  uint32_t sourceCursorState[kMaxSources];
  // Per IGA: the latest scan-out address, the shadow record and the
  // override surface with its address.
  uint32_t latestScanOut[2];
  IgaShadowRecord shadow[2];
  KmdAllocation* overrideSurface[2];
  uint32_t overrideAddress[2];
  uint32_t currentOverrideAddress;
  uint32_t shadowBufferBase;
  uint32_t multiPathRotation;  // the rotation of a multi-path source's clone (0: none)
  // The packed-pixel path's palette copy per source (red, green, blue, 0).
  uint8_t palettes[kMaxSources][kPaletteEntries][4];
  uint8_t primaryPresented;
  OverlayState overlay;
  // Per IGA: where the scan-out starts inside the source surface (bytes).
  uint32_t scanOutStartOffset[2];
  // Packed-pixel bookkeeping of present, per source: conversion pending,
  // time of the last conversion, the presented geometry (width, height,
  // pitch, tiles across) and the last target with its handle and address.
  uint32_t conversionPending[kMaxSources];
  int64_t conversionTime[kMaxSources];
  uint32_t presentedGeometry[kMaxSources][4];
  KmdAllocation lastTarget[kMaxSources];
  HANDLE lastTargetHandle[kMaxSources];
  uint64_t lastTargetAddress[kMaxSources];
};

// The adapter's execution state (part of the AdapterContext).
// The hardware cursor: the 0x18000-byte cursor area (GPU address and CPU
// mapping, made at the first shape), per slot the buffer filled last (GPU
// and CPU address) and its format code (1 mono, 2 masked colour, 4 colour),
// the shape-changed word and each source's shape-valid word.
constexpr uint32_t kCursorAreaBytes = 0x18000;
constexpr uint32_t kCursorSlots = 2;
struct GpuPointerState {
  uint32_t areaGpu;
  uint8_t* areaCpu;
  uint32_t slotGpu[kCursorSlots];
  uint8_t* slotCpu[kCursorSlots];
  uint32_t slotFormat[kCursorSlots];
  uint32_t shapeChanged;
  uint32_t shapeValid[kMaxSources];
};

// The video overlay engines of the two display controllers: their users
// (0 or 1 each), the escape interface's cursor rule (state byte 1: its
// overlay keeps the hardware cursor off on the overlay's controller; 2: the
// cursor was switched on again), the controller that shows the overlay, the
// escape interface's overlay word per controller and owner process, and the
// event the overlay's users wait on (0: none registered).
struct GpuOverlayEngines {
  uint8_t count[2];
  uint8_t stateByte;
  uint8_t controllerByte;
  uint32_t word[2];
  uint32_t ownerProcessId;
  uint64_t notifyEvent;
};
// The overlay descriptor the client driver reads (0x8C bytes).
constexpr uint32_t kOverlayDescriptorBytes = 0x8C;

struct GpuAdapterState {
  // Segment ids (1-based; 0 = none), set by the segment query.
  uint32_t localSegmentId;
  uint32_t apertureSegmentId;
  uint32_t invisibleSegmentId;
  uint32_t systemSegmentId;
  // The system-memory segment of boards that take memory from the system.
  uint64_t systemSegmentGpuAddress;
  uint64_t systemSegmentPhysical;
  uint32_t systemSegmentSize;

  // Stereo display switches and state.
  uint32_t stereoEnabled;
  uint32_t stereoType;
  uint32_t forceVsync;
  uint32_t stereoPorts[2];
  uint8_t stereoSavedBytes[4];
  uint64_t vblankCounters[2];

  // The adapter's current hardware context (set by submission).
  KmdContext* currentContext;
  uint32_t currentBufferId;
  uint32_t currentHwContextId;
  uint32_t currentHwContextAddress;

  // Video-memory windows granted to devices, and the playback slots.
  PVOID windowMappings[2];
  uint32_t windowInUse[2];
  KmdDevice* playbackSlots[kPlaybackSlots];
  uint32_t playbackCount;
  uint32_t videoClockCapable;

  // Surface references cleared when their allocation is destroyed.
  SurfaceReference leftEye;
  SurfaceReference rightEye;
  SurfaceReference shrinkScanOut[2];
  ScanOutRecord scanOut[kScanOutRecords];
  uint32_t sourceHasScanOut[4];
  uint32_t reservedScanOut[4][2];  // the two reserved scan-out addresses of each source

  // Patching: scan-out addresses patched per display controller (newest
  // first) and the controllers' last-requested-flip histories, the split
  // base offset of the last driver-id-62 entry, the aperture mirror offset
  // (KB) and the local-memory system base.
  uint32_t patchedScanOut[2][4];
  uint32_t lastRequestedFlip[2][4];
  uint32_t splitBaseOffset;
  uint32_t apertureMirrorKb;
  uint64_t localSystemBase;
  uint32_t multiAdapterKeyWritten;

  GpuRing ring;

  // Refresh rates for DescribeAllocation.
  D3DDDI_RATIONAL currentPrimaryRefresh;
  D3DDDI_RATIONAL forcedRefresh;  // numerator 0 = none
  uint32_t viewRefresh[4];        // hundredths of a hertz, per source
  uint32_t multiPathFlag;
  uint32_t sammFlag;

  // Unswizzling ranges.
  uint32_t rangeInUse[kSwizzlingRanges];
  uint32_t rangeOffset[kSwizzlingRanges];

  // Lead adapter of its linked set.
  uint32_t chainLead;

  GpuEngineState engine;

  // Blocks every process that creates a device maps.
  alignas(16) uint8_t statisticsBlock[kStatisticsBlockBytes];
  alignas(16) uint8_t sharePage[kSharePageBytes];

  // Synchronisation counter of the chip-14 wait words in paging buffers.
  volatile LONG syncCounter;

  // Software-cursor words the submission path uses: the spin lock the
  // cursor creates (the submission lock when the clock control has none),
  // its redraw hook and the switch that turns the hook off, and each
  // source's moved flags (bits 1 and 3: redraw the whole surface).
  PKSPIN_LOCK cursorSpinLock;
  void (*cursorRedrawHook)(AdapterContext* adapter);
  uint32_t cursorRedrawDisabled;
  uint32_t cursorMovedFlags[kPresentSources];
  // The two dirty boxes {left, top, right, bottom} of each source's
  // packed-pixel record, one per output buffer; empty = {-1, -1, 0, 0}.
  uint32_t dirtyBoxes[kPackedPixelSources][2][4];
  // The packed-pixel outputs and the sequence number of the newest
  // conversion queued on any of them.
  PackedPixelOutputState packedOutputs[kPackedPixelSources];
  PackedPixelRecord packedRecords[kPackedPixelSources];
  PackedPixelTiledRecord packedTiled;
  uint32_t packedSequence;

  // The software cursor's surface descriptions (its image, the primary
  // being converted, the save area), made on first use, and each source's
  // request for a whole-surface conversion.
  struct CursorSurfaceDesc* cursorSurfaces[3];
  // The redraw's command ring, flip queues and blank counts (none until
  // the software cursor starts).
  struct CursorRedraw* cursorRedraw;
  uint32_t fullRefresh[kPresentSources];

  // Present, flip, scan-out and palette state.
  GpuPresentState present;
  GpuPointerState pointer;
  GpuOverlayEngines overlays;
};

// Clone mode: the option word's clone-scaling bit, a multi-path set and not
// one view per source; the pointer, the present's rotation and the
// scan-out's override address follow it.
inline bool ZtgmCloneMode(const GpuAdapterState& gpu) {
  return (gpu.present.optionWord & kOptionCloneScaling) && gpu.multiPathFlag && !gpu.sammFlag;
}
// A linked set spanning one desktop (surround over more than two views).
inline bool ZtgmSpanningDesktop(const GpuAdapterState& gpu) {
  return gpu.present.surround && gpu.present.viewCount > 2;
}

GpuAdapterState* ZtgmGpuState(AdapterContext* adapter);

// ---------------------------------------------------------------- overlay
// Fills the overlay descriptor for a source (nothing without one); 0.
uint32_t ZtgmFillOverlayDescriptor(AdapterContext* adapter, uint8_t* descriptor, uint32_t source);
// An overlay is on on display controller `iga` (0 or 1).
BOOLEAN ZtgmOverlayInUseOnIga(AdapterContext* adapter, uint32_t iga);

// ---------------------------------------------------------------- lookups
AdapterContext* ZtgmFindAdapter(AdapterContext* adapter, uint32_t index);
uint32_t ZtgmLinkedAdapterCount(AdapterContext* adapter);
// The patch-slot table: base slot id of each kind and the total.
uint32_t ZtgmBuildPatchSlotTable(uint32_t* bases);
// Bits per element of the driver's format code; 0 for a code past the table.
uint32_t ZtgmFormatBitsPerElement(uint32_t format);
// A swizzle tile is 16 KB whatever its shape.
constexpr uint32_t kTileBytes = 0x4000;
// Tile shape for an element size; FALSE when the size has no tile-table row.
BOOLEAN ZtgmTileShape(uint32_t bitsPerElement, uint32_t* tileWidth, uint32_t* tileHeight);
void ZtgmClearAllocationReferences(AdapterContext* adapter, KmdAllocation* allocation);
// The linked-set value "ZTGDW_VISTA_CHAIN_INFO" into the adapter and the
// graphics kernel's answer.
void ZtgmDecodeChainInfo(AdapterContext* adapter, ULONG value, DXGKARG_LINKDEVICE* linked);
// The trace switches of the event-logging DDI.
void ZtgmEtwSwitches(BOOLEAN* enable, ULONG* flags, UCHAR* level);
