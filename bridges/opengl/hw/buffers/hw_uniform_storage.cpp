// GPU buffers of GLSL uniform storage.
#include "hw/buffers/hw_uniform_storage.h"

#include <cstring>

#include "chip/cil_resource_update.h"
#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_emit_state.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/textures/hw_textures.h"

namespace zticd {

namespace {

constexpr uint32_t kUpdateKind = 13;  // a 2D-engine upload

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

}  // namespace

void* hwCreateUniformStorage(GlContext* gc, uint32_t bytes) {
  auto* record = static_cast<HwUniformStorage*>(gc->services.calloc(gc, 1, sizeof(HwUniformStorage)));
  if (!record) return nullptr;
  const HwContext* hw = hwOf(gc);
  if (!hw) return record;
  const AdapterInfo* info = hw->adapter ? hw->adapter->info : nullptr;
  HwResourceDesc d = {};
  d.placement = hwMapSurfaceModeCode(info ? info->surfaceResourceKind : 0);
  d.dimension = kCilDimBuffer;
  d.width = bytes;
  d.height = d.depth = d.levels = d.layers = d.samples = 1;
  d.bind = kCilUsageBuffer80;
  record->resource = hwCreateResourceBlock(gc, d);
  record->size = record->resource ? bytes : 0;
  return record;
}

void hwReleaseUniformStorage(GlContext* gc, void* handle) {
  auto* record = static_cast<HwUniformStorage*>(handle);
  if (!record) return;
  if (record->resource && hwOf(gc)) hwDestroyResourceBlock(gc, record->resource);
  gc->services.free(gc, record);
}

void hwUpdateUniformStorage(GlContext* gc, UniformStorageHandle* handle) {
  HwContext* hw = hwOf(gc);
  BufferObject* b = handle ? handle->storage : nullptr;
  const auto* record = b ? static_cast<const HwUniformStorage*>(b->backEnd) : nullptr;
  // A storage whose buffer could not be made keeps its dirty blocks.
  if (!hw || !record || !record->resource || !record->resource->resource) return;
  uint8_t* dirty = b->uniformUsers ? b->uniformUsers->dirtyMap : nullptr;
  if (!dirty || !b->shadow) return;
  CilResource* r = record->resource->resource;
  const uint32_t rounded = (record->size + 15) & ~15u;
  const uint32_t pad = rounded - record->size;
  const uint32_t blocks = rounded / 16;
  CilUpdateRequest request = {};
  request.target = r->allocations;
  request.flags = kUpdateKind | kCilUpdateSync;
  request.source = b->shadow;
  // With two or more GPUs the copies go to the context's own ones; the
  // command manager's mask comes back as it was.
  CmContext* cm = hw->engineCount >= 2 ? hw->cmContext : nullptr;
  const uint32_t savedMask = cm ? cm->engineMask : 0;
  if (cm) cm->engineMask = hw->engineMask;
  // Inside an open reservation (the draw's) the words go where it points;
  // otherwise each run's update reserves the room its routine needs (one
  // reservation for the whole storage can be more than a command buffer
  // holds, and then there is none).
  const bool own = hw->cmdStart == nullptr;
  for (uint32_t j = 0; j < blocks;) {
    if (!dirty[j]) {
      ++j;
      continue;
    }
    uint32_t i = j;
    while (i < blocks && dirty[i]) ++i;
    request.targetOffset = 16 * j;
    request.sourceOffset = 16 * j;
    request.byteCount = 16 * (i - j) - (i == blocks ? pad : 0);
    cilUpdateResourceData(&request, &hw->device, own ? nullptr : &hw->cmdCursor);
    std::memset(dirty + j, 0, i - j);
    j = i;
  }
  if (cm) cm->engineMask = savedMask;
}

}  // namespace zticd
