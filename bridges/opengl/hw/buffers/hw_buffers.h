// Linear chip buffers: creation, growth, CPU maps, ring sub-allocation of
// streaming data, the end of CPU writes before the chip reads, and the two
// stream buffers (vertex data, index data) kept per adapter and thread slot.
#pragma once

#include <cstdint>

#include "hw/state/hw_state_records.h"

namespace zticd {

struct AdapterRecord;
struct CilResource;
struct GlContext;
struct HwContext;
struct HwResource;

// bindKind bits.
constexpr uint16_t kHwBindVertexData = 0x1;
constexpr uint16_t kHwBindIndexData = 0x2;
constexpr uint16_t kHwBindUniformData = 0x4;
constexpr uint16_t kHwBindPixelTransfer = 0x8;
constexpr uint16_t kHwBindTransformFeedback = 0x10;
constexpr uint16_t kHwBindTextureBuffer = 0x20;
constexpr uint16_t kHwBindCopy = 0x40;

// The chunk a pixel-transfer buffer is enlarged by.
constexpr uint32_t kHwPixelTransferChunk = 0x1E000;
// The stream buffers of a thread slot.
constexpr uint32_t kHwStreamBufferBytes = 0x3FFC00;
constexpr uint32_t kHwStreamBufferPlacement = 2;
// Ring map flags and the gap of ZTGDW_AvoidMemoryOverlap.
constexpr uint32_t kHwRingMapAppend = 0x6;
constexpr uint32_t kHwRingMapRestart = 0xA;
constexpr uint32_t kHwRingOverlapGap = 512;
// Patch kinds of a vertex stream buffer's range.
constexpr uint32_t kHwSlotStreamBufferBase = 62;
constexpr uint32_t kHwSlotStreamBufferLimit = 63;

// The caller fills storageSize, bindKind, dynamicFlag and placementCode;
// the rest is kept here. Buffer objects append their own fields after
// these.
struct HwBuffer {
  HwResource* resource;  // null before creation
  uint32_t storageSize;
  uint16_t bindKind;
  uint16_t dynamicFlag;  // bit 0: second bind word 0x4; bit 1: usage word 0x4000
  uint8_t written;
  uint8_t pad0[3];
  uint32_t writeCursor;
  uint32_t remaining;
  void* mappedAddress;  // while mapped in the default pool mode
  uint32_t placementCode;
  uint8_t mappedFlag;
  uint8_t pad1[3];
  // How the vertex streams and the index buffer bind the storage.
  HwBufferBinding binding;
  uint32_t allocatedSize;  // storageSize at the last (re)creation of a buffer object's storage
};

struct HwBufferLock {
  HwBuffer* buffer;
  uint32_t flags;
  void* address;   // out
  uint32_t pitch;  // out
};
struct HwBufferUnlock {
  HwBuffer* buffer;
  uint32_t flags;
};
struct HwBufferAllocRequest {
  HwBuffer** slot;
  uint32_t size;
  uint32_t offset;  // out
  void* address;    // out
};

// The stream buffers of one thread slot.
struct HwStreamBufferPair {
  HwBuffer* vertexBuffer;
  HwBuffer* indexBuffer;
  uint32_t spare;
  HwBuffer* feedbackCapture;  // the vertex capture of feedback and selection
};

// The chip resource of a created buffer (null before creation).
CilResource* hwBufferResource(const HwBuffer* buffer);

bool hwCreateBufferResource(HwContext* hw, HwBuffer** buffer);
bool hwMoveBufferResource(HwContext* hw, HwBuffer** buffer);
void hwDestroyBuffer(HwContext* hw, HwBuffer** buffer);
// The binding record of the buffer's storage as it stands (after its
// resource was created again in place).
void hwFillBufferBinding(HwBuffer* buffer);
// The context's vertex-stream and index bindings of the buffer, and their
// binding-table entries, let go: the next draw binds afresh.
void hwDetachBufferBindings(HwContext* hw, HwBuffer* buffer);
// Marks the context's stream and index bindings of the buffer to be sent
// again (new storage behind the same binding).
void hwResendBufferBindings(HwContext* hw, const HwBuffer* buffer);
bool hwLockBuffer(HwContext* hw, HwBufferLock* lock);
void hwUnlockBuffer(HwContext* hw, const HwBufferUnlock* unlock);
bool hwAllocFromBuffer(HwContext* hw, HwBufferAllocRequest* request);
void hwFinishBufferWrites(HwContext* hw, HwBuffer** slot);
bool hwCreateStreamBuffers(GlContext* gc, HwContext* hw);
void hwReleaseStreamBuffers(AdapterRecord* adapter, int32_t slot, void (*free)(void* block));
// The stream buffers of the context's thread slot; null when none exist.
HwStreamBufferPair* hwStreamBuffersOf(GlContext* gc, HwContext* hw);

}  // namespace zticd
