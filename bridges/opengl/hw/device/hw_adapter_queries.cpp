// The adapter lookups of a context, answered from its hardware context and
// adapter.
#include "hw/device/hw_adapter_queries.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "globjects/buffer_objects.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/texture_objects.h"
#include "glcore/name_table.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/surfaces/hw_framebuffers.h"
#include "hw/textures/hw_textures.h"
#include "context/gl_context.h"
#include "icd/wgl_ext_misc.h"

namespace zticd {

namespace {

// Answers questions about a context's adapter and looks up GL objects that another driver wants to
// share. The caller's request block carries the inputs in its first words and receives the answers
// in the later ones. The adapter questions go through adapterOf, which prefers the hardware
// context's adapter, falls back to the one in the context's services and can still return null.
// The shared lookups go from the name table to the object to its back-end record, and write output
// words only when they return found.
AdapterRecord* adapterOf(GlContext* gc) {
  const HwContext* hw = gc->hw.device.hwContext;
  return hw && hw->adapter ? hw->adapter : gc->services.adapter;
}

}  // namespace

void hwGetAdapterInfo(GlContext* gc, uint32_t* out) {
  const HwContext* hw = gc->hw.device.hwContext;
  // Without a hardware context or a feature record both words read 0, so the caller still gets
  // defined values.
  const HwAppFeatures* features = hw ? hw->appFeatures : nullptr;
  out[0] = features ? features->flags : 0;
  out[1] = features ? features->flags2 : 0;
}

uint8_t hwQueryAdapterValue(GlContext* gc, uint32_t, int32_t set) {
  if (set) return 1;
  const AdapterRecord* adapter = adapterOf(gc);
  const uint32_t value = adapter ? adapter->kernel.callerValue : kHwAdapterValueUnset;
  // The unset mark must be tested before the cast: narrowing keeps only the low byte, so
  // 0x80000000 would turn into 0 instead of 1.
  return value == kHwAdapterValueUnset ? 1 : static_cast<uint8_t>(value);
}

void hwGetSharingAdapter(GlContext* gc, void* out) {
  auto* request = static_cast<ClShareRequest*>(out);
  AdapterRecord* adapter = adapterOf(gc);
  request->adapterRecord = adapter;
  request->adapterInfo = adapter ? adapter->info : nullptr;
}

namespace {

uintptr_t word(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

int32_t hwLookupSharedBuffer(GlContext* gc, void* out) {
  auto* request = static_cast<ClSharedObjectRequest*>(out);
  const uintptr_t name = request->words[0];
  // Request words are pointer-wide, GL names 32 bits. A larger value is refused, because cutting
  // it down could hit another object's name.
  auto* b = name <= UINT32_MAX
                ? static_cast<BufferObject*>(gcNameTableLookup(gc->names[kNamesBuffers], static_cast<uint32_t>(name)))
                : nullptr;
  if (!b) return kGcLookupNotFound;
  // A buffer without a back-end record still counts as found; its record and resource words are
  // then 0.
  const auto* h = static_cast<const HwBuffer*>(b->backEnd);
  request->words[1] = word(b->backEnd);
  request->words[2] = word(h ? h->resource : nullptr);
  return kGcLookupFound;
}

int32_t hwLookupSharedTexture(GlContext* gc, void* out) {
  auto* request = static_cast<ClSharedObjectRequest*>(out);
  const uintptr_t name = request->words[0], target = request->words[1];
  const intptr_t level = static_cast<intptr_t>(request->words[2]);
  // An unlisted target leaves kind at -1, which skips the name lookup and ends as not found.
  int32_t kind = -1, face = 0;
  if (target == GL_TEXTURE_2D) {
    kind = kTexture2D;
  } else if (target == GL_TEXTURE_RECTANGLE) {
    kind = kTextureRectangle;
  } else if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
    kind = kTextureCubeMap;
    // The six face targets are consecutive, so POSITIVE_Y (0x8517) minus POSITIVE_X (0x8515) gives
    // face 2.
    face = static_cast<int32_t>(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
  }
  auto* t = kind >= 0 && name <= UINT32_MAX
                ? static_cast<TextureObject*>(gcNameTableLookup(gc->names[kNamesTextures], static_cast<uint32_t>(name)))
                : nullptr;
  if (!t || t->targetKind != kind || !t->levels || face >= t->faceCount || !gcIsTextureComplete(t))
    return kGcLookupNotFound;
  // levelCount is checked as well because maxLevel may lie far beyond the stored levels (GL's
  // default is 1000); without it the index below could run past the array.
  if (level < t->params.baseLevel || level > t->params.maxLevel || level >= t->levelCount)
    return kGcLookupLevelOutOfRange;
  const TextureLevel& l = t->levels[face][level];
  const HwTexture* h = hwTextureOf(t);
  request->words[3] = l.internalFormat;
  request->words[4] = static_cast<uint32_t>(l.width);
  request->words[5] = static_cast<uint32_t>(l.height);
  request->words[6] = static_cast<uint32_t>(l.depth);
  request->words[7] = word(h ? h->resource : nullptr);
  return kGcLookupFound;
}

int32_t hwLookupSharedRenderbuffer(GlContext* gc, void* out) {
  auto* request = static_cast<ClSharedObjectRequest*>(out);
  const uintptr_t name = request->words[0];
  auto* r = name <= UINT32_MAX ? static_cast<RenderbufferObject*>(
                                     gcNameTableLookup(gc->names[kNamesRenderbuffers], static_cast<uint32_t>(name)))
                               : nullptr;
  if (!r) return kGcLookupNotFound;
  // Size and format come from the GL object, so they are reported even when no hardware record
  // exists and the resource word is 0.
  const auto* rec = static_cast<const RenderbufferHwRecord*>(r->backEnd);
  request->words[1] = static_cast<uint32_t>(r->width);
  request->words[2] = static_cast<uint32_t>(r->height);
  request->words[3] = r->internalFormat;
  request->words[4] = word(rec ? rec->resource : nullptr);
  return kGcLookupFound;
}

}  // namespace zticd
