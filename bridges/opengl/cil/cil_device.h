// The chip-interface device (`CilDevice`): the per-context device the back
// end draws through, and the process-wide chip-class records it points at.
// Groups that later work fills in are appended in their place.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_settings.h"

namespace zticd {

struct CmContext;
struct ProfileRecord;
struct CilAllocRecord;
struct CilSlotPool;
struct CilQuery;
struct CilTimestampList;
struct CilDefaultBuffers;

// Chip classes of the adapters this driver knows. Class 2 (device ids whose
// low byte is below 0x10) has no chip-class record and no device.
enum : uint32_t {
  kCilChipClass2 = 2,
  kCilChipClass13 = 13,
  kCilChipClass14 = 14,
  kCilChipClass16 = 16,
};

constexpr uint32_t kCilAdapterDescriptionSize = 84;
constexpr uint32_t kCilSamplerDefaultCount = 4;

struct CilSamplerDefault {
  const void* value;
  float first;
  float second;
};

constexpr uint32_t kCilTileClassCount = 5;
struct CilTileGeometry {
  uint32_t widthBytes;
  uint32_t rows;
};

// One per chip class and process. The clock, segment and flag words are the
// kernel driver's answers to its chip-class escapes.
struct CilChipClassRecord {
  uint32_t chipClass;
  uint32_t two;        // always 2
  uint32_t unitSize;   // the class's unit, shifted by the adapter's shift byte
  uint32_t memorySize; // the adapter information's memory-size word
  uint32_t clock0;     // escape {2, 1}, dword 4
  uint32_t escape21Word6;
  uint32_t segmentMode;  // escape {2, 2}
  uint32_t clock1;       // escape {2, 4}, dword 4
  uint32_t partnerSegmentB;  // escape {2, 5}: four results
  uint32_t extraSegmentA;
  uint32_t flagWord;
  uint32_t escape25Word7;
  uint8_t adapterDescription[kCilAdapterDescriptionSize];
  CilSamplerDefault samplerDefaults[kCilSamplerDefaultCount];
  uint16_t contextStateSizes[3];
  // Tiles of 16 KB: per bytes-per-pixel class (1, 2, 4, 8, 16 bytes) the
  // tile width in bytes and height in rows, and the narrowest tile in pixels.
  CilTileGeometry tileGeometry[kCilTileClassCount];
  uint32_t tileMinimumWidth;
};

// The chip limits record: one per chip class and process, 27 words filled
// by the chip rendering layer (cilInitChipLimits); the settings reader
// changes the flags and the texel prefetch count.
struct CilChipCaps {
  uint32_t limits[23];          // words 0-22 (22 is never written)
  uint32_t flags;               // word 23: kCilCapsSuperThreading, ...
  uint32_t texelPrefetchCount;  // word 24; 0: the chip has no texel prefetch
  uint32_t word25;
  uint32_t word26;
};
static_assert(sizeof(CilChipCaps) == 27 * 4);

constexpr uint32_t kCilControlWordCount = 36;
constexpr uint32_t kCilEngineCount = 12;
constexpr uint32_t kCilBoundSlotCount = 64;
constexpr uint32_t kCilNamedOptionCount = 49;
constexpr uint32_t kCilClass14SlotCount = 36;
// The default hardware state image of the chip rendering layer, in dwords.
constexpr uint32_t kCilDefaultStateImageDwords = 371;
// The chip rendering layer's packet templates: the 64-dword block and the
// 19 dwords after it.
constexpr uint32_t kCilPacketTemplateDwords = 64 + 19;

struct OsIndexList;
// The adapter's named-option callback: nonzero when it knows the option,
// with the value's address (for "DWORD_HWCHIPTYPE" the value) in *value.
using CilOptionCallback = uint32_t (*)(void* context, const char* name, const void** value);

// A bound slot: the allocation record bound there and whether the resource
// that owns it is still in use by a draw that has not been flushed.
struct CilBoundSlot {
  CilAllocRecord* allocation;
  uint32_t resourceInUse;
};

struct CilDevice {
  // Identity.
  uint32_t clientKind;  // kCilClientKindGl
  uint32_t requestWords[3];
  CmContext* cmContext;  // null for a device without kernel access
  uint32_t osVersion;    // 0x600 or 0x601
  // Profile and chip records in force.
  ProfileRecord* profile;
  CilChipClassRecord* chipClass;
  CilChipCaps* caps;
  const CilSamplerDefault* samplerDefaults;
  // Settings.
  CilSettings settings;
  // Multi-GPU state.
  uint32_t gpuCount;
  uint32_t linkedGpuCount;
  // The device's index in the allocation records' instance arrays.
  uint32_t deviceIndex;
  // Nonzero when the adapter asks that the alternative library's hook is not
  // called after a flush.
  uint32_t adapterHookSkip;
  // Command words written as they are by the packet builders (numbered 0-35).
  uint32_t controlWords[kCilControlWordCount];
  // Engine fences: bit e set while engine e owes a wait or a flush.
  uint32_t waitPending;
  uint32_t flushPending;
  uint32_t fenceValue[kCilEngineCount];
  uint32_t flushValue[kCilEngineCount];
  uint32_t syncPending;  // engine 1 must be fenced before the next draw
  // Bound slots whose query resources are retired by the pipeline flush.
  uint64_t pendingSlotMask;
  CilBoundSlot boundSlots[kCilBoundSlotCount];
  // Queries.
  CilSlotPool* queryPool;
  uint32_t deviceSlotBlock;
  uint32_t deviceSlotIndex;
  uint32_t* deviceSlotAddress;  // CPU address of the device slot
  uint32_t fenceWriteHeader;
  uint32_t querySequence;  // numbers occlusion-type queries; low 10 bits used
  uint32_t queryFence;     // the device fence counter
  uint32_t predicateActive;
  // Per-draw timestamps (null: nothing recorded) and the frame they belong to.
  CilTimestampList* timestamps;
  uint32_t frameNumber;
  // Allocation placement: the linked-adapter word and the cache-off word
  // (non-zero: no cached allocations).
  uint32_t linkedAdapter;
  uint32_t cacheOff;
  // Device creation and set-up (cil_device_create.cpp).
  uint32_t requestTail[2];     // the creation request's remaining words
  CilSlotPool* gpuSlotPool;    // the process-wide pool this device holds
  uint32_t namedOptionsPresent;
  const void* namedOptions[kCilNamedOptionCount];  // value pointers (chip type: the value)
  uint32_t engineWords[8];     // base, second base, running, second running: engine 0 then 1 in each pair
  uint32_t escape13Value;
  OsIndexList* multiGpuList;   // more than one GPU only
  uint32_t multiGpuConstant;   // 4 with more than one GPU
  int64_t postCreateWords[2];  // -1 after post-create
  uint32_t class14SlotFlags[kCilClass14SlotCount];
  uint32_t class14SlotWords[kCilClass14SlotCount];
  void* optionContext;         // the adapter's named-option callback and its context
  CilOptionCallback optionCallback;
  uint32_t countedInProcess;   // 1 once the process-wide device count includes this device
  // Resources: bytes of per-GPU payload per subresource and GPU.
  uint32_t perGpuStride;
  // Allocations of destroyed resources that wait for the fence of the last
  // buffer that used them.
  struct CilRetiredAllocations* retired;
  // Default state (cil_device_open.cpp): the register-defaults switch (on for
  // devices with kernel access), the chip rendering layer's default hardware
  // state image and the buffers post-open creates.
  uint32_t registerDefaultsOn;
  uint32_t defaultStateImage[kCilDefaultStateImageDwords];
  CilDefaultBuffers* defaultBuffers;
  // The chip rendering layer's packet templates (written once at creation)
  // and its count of engine-mode restores.
  uint32_t packetTemplates[kCilPacketTemplateDwords];
  uint64_t modeRestoreCount;
  // Hardware surface slots (cil_surface_slots.cpp): the used mask (reached
  // through the pointer), the owner of each slot, the slots last bound for a
  // write, how many slots the release and recycle loops visit, and the lock
  // taken around them on chip family 0xA0000.
  uint64_t surfaceSlotsUsed;
  uint64_t* surfaceSlotUsedMask;
  CilAllocRecord* surfaceSlotOwners[kCilBoundSlotCount];
  uint64_t surfaceSlotWriteMask;
  uint32_t surfaceSlotCount;
  volatile LONG surfaceSlotLock;
  // Command-buffer refills seen (cilNoteCommandBufferRefill).
  uint32_t refillCount;
  // Resource data update: the inline-upload limit (low 30 bits), the
  // deferred-sync word (bit 0 copy-engine sync done, bit 1 a 2D upload
  // pending) and the fast-clear enables of colour targets 0 and 1 (bit 18
  // of their format words).
  uint32_t inlineUploadLimit;
  uint32_t deferredSync;
  uint32_t fastClearEnables[2];
  // Draw-time bindings: the per-draw counter.
  uint64_t perDrawCounter;
  // Query slots: the counter mode and register-snapshot kind last selected.
  uint32_t counterMode;
  uint32_t snapshotKind;
  // The pool of the counter slots' 512-byte areas (created at the first slot).
  CilSlotPool* counterPool;
  // Bindings made stale by GPU writes (cilMarkResourceWritten): the binding
  // bytes of the first and second set and the twelve mask words.
  uint8_t staleBindingBytes[2];
  uint32_t staleBindingMasks[12];
  // The identification word beside the chip family (0x40002: buffer copies
  // address from the first slice's offset).
  uint32_t familyIdWord;
  // The 3D-engine blit: the device's 20,480-byte blit buffer (programs,
  // constants and vertices at fixed offsets; null until it is made) and the
  // mark that a blit draw was emitted.
  CilAllocRecord* blitBuffer;
  uint32_t blit3dEmitted;
  // Second planes of render targets: set once an attach failed; from then on
  // no plane is attached on this device.
  uint32_t planesDisabled;
  // Clears: nonzero while fast clears are not to be recorded; the companion
  // fill's command template (ten set-up dwords, then the five dwords of one
  // fill packet) and the five dwords that wait for engine 5 before a partial
  // fill.
  uint32_t fastClearInhibit;
  uint32_t fillTemplate[15];
  uint32_t engine5SyncWords[5];
  // Set by a companion fill of 64-byte units: its set-up turned colour
  // targets 0 and 1 off. Whoever binds the targets binds them again and
  // clears it.
  uint32_t fillTurnedTargetsOff;
  // The adapter capability record's feature word (bit 2: the initial state
  // carries the sampling table); 0 while no capability record was read.
  uint32_t adapterFeatureWord;
  // The chip description's scratch multiplier: how many copies of a
  // program's scratch the chip runs at once (0 counts as 1 while no chip
  // description gives it).
  uint32_t scratchMultiplier;
  // The staging copy that blits from user memory reuse (one plain 2D image,
  // replaced by a larger one when a source does not fit, destroyed with the
  // device), the usage and state bits of the source it was made for, and
  // whether a blit queued since its last fill still reads it.
  struct CilResource* userMemoryStage;
  uint32_t userMemoryStageUsage;
  uint32_t userMemoryStageState;
  uint32_t userMemoryStageBusy;
  // 3D-engine blit draws written so far: each loads the default state image
  // over the engine's whole state, which a draw of the back end in the same
  // command stream then finds changed.
  uint64_t blt3dDrawCount;
  // A draw left a colour mask other than every channel in the back end's
  // control of target 0 (22:41 bits 10-13), which the default state image
  // does not write: the next 3D-engine blit writes every channel again.
  uint32_t blitChannelMaskStale;
};

// True when the device maps its slot pools only while an address is asked for.
inline bool cilMapsOnDemand(const CilDevice* device) { return device->settings.ZTGDW_DefaultPoolSettings == 1; }
inline uint32_t cilChipClassOf(const CilDevice* device) {
  return device->chipClass ? device->chipClass->chipClass : 0;
}

}  // namespace zticd
