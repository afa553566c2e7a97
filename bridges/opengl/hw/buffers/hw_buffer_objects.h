// Buffer objects on the chip: the HwBuffer behind each GL buffer object, its
// storage by usage and binding point, data and sub-data writes through CPU
// locks, reads, copies on the chip, and maps (direct, or through the
// object's system-memory shadow copy).
#pragma once

#include <cstdint>

namespace zticd {

struct BufferObject;
struct GlContext;
struct HwBuffer;

// Lock flags of the buffer-object paths.
constexpr uint32_t kHwBufferLockReadOnly = 0x1;
constexpr uint32_t kHwBufferLockWriteOnly = 0x2;
constexpr uint32_t kHwBufferLockNoOverwrite = 0x4;
constexpr uint32_t kHwBufferLockDiscard = 0x8;
constexpr uint32_t kHwBufferLockDoNotWait = 0x200;
// Bytes of storage beyond the GL size.
constexpr uint32_t kHwBufferObjectPad = 16;
// Placement codes: static (one engine) and dynamic.
constexpr uint32_t kHwPlacementStatic = 4;
constexpr uint32_t kHwPlacementDynamic = 2;
// The application-feature flag that keeps every buffer dynamic.
constexpr uint32_t kHwFeatureDynamicBuffers = 0x800;

// The storage handle of a buffer object: the slot holding its HwBuffer
// (the slot stays the same when the storage moves), or null when the object
// has no storage or its data is not valid. Vertex streams, pixel-buffer
// transfers and transform feedback reach the chip storage through it.
HwBuffer** hwBufferObjectStorage(BufferObject* buffer);
// The bindKind bit of a binding index 0-9 (0 for any other index).
uint16_t hwBufferBindKind(uint32_t binding);

// The function table's buffer slots.
void hwBindBuffer(GlContext* gc, BufferObject* buffer, uint32_t binding);
uint8_t hwBufferData(GlContext* gc, BufferObject* buffer, uint32_t binding, const void* data);
uint8_t hwBufferSubData(GlContext* gc, BufferObject* buffer, uint32_t binding, int32_t offset, int32_t size,
                        const void* data);
void hwGetBufferSubData(GlContext* gc, BufferObject* buffer, int32_t offset, int32_t size, void* memory);
uint8_t hwCopyBufferSubData(GlContext* gc, BufferObject* source, BufferObject* target, int32_t sourceOffset,
                            int32_t targetOffset, int32_t size);
// Both return the CPU address of the buffer's start (the caller adds the
// map offset), or null.
void* hwMapBuffer(GlContext* gc, BufferObject* buffer);
void* hwMapBufferRange(GlContext* gc, BufferObject* buffer);
uint8_t hwUnmapBuffer(GlContext* gc, BufferObject* buffer);
// Brings the shadow copy up to date with the storage (one copy on the chip).
void hwSyncBufferForMap(GlContext* gc, BufferObject* buffer);
void hwDeleteBuffer(GlContext* gc, BufferObject* buffer);

}  // namespace zticd
