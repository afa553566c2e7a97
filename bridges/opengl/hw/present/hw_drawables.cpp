// Drawables and window surfaces: the back end's state and operations of a
// drawable, its surfaces and their re-creation on size changes, attaching it
// to a context, and binding the buffers glDrawBuffer and glReadBuffer choose
// as the context's render targets.
#include "hw/surfaces/hw_framebuffers.h"
#include "hw/present/hw_drawables.h"

#include <atomic>
#include <cstring>

#include "chip/cil_blt.h"
#include "chip/cil_resolve.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_destroy.h"
#include "chip/cil_surface_slots.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_make_current.h"
#include "hw/state/hw_output_state.h"
#include "hw/present/hw_present.h"
#include "hw/state/hw_raster_state.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/state/hw_stage_state.h"
#include "hw/surfaces/hw_surface_holds.h"
#include "hw/textures/hw_texture_formats.h"
#include "icd/icd_drawable.h"
#include "icd/pbuffer.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

constexpr uint32_t kGlFrontLeft = 0x400;
constexpr uint32_t kGlFrontRight = 0x401;
constexpr uint32_t kGlBackLeft = 0x402;
constexpr uint32_t kGlBackRight = 0x403;
constexpr uint32_t kGlFront = 0x404;
constexpr uint32_t kGlBack = 0x405;
constexpr uint32_t kGlLeft = 0x406;
constexpr uint32_t kGlRight = 0x407;
constexpr uint32_t kGlFrontAndBack = 0x408;
// The auxiliary names are consecutive, so a range test and a subtraction map them to a buffer:
// 0x40B minus 0x409 gives auxiliary buffer 2.
constexpr uint32_t kGlAux0 = 0x409;
constexpr uint32_t kGlAux3 = 0x40C;
constexpr uint32_t kGlTexture2D = 0x0DE1;
constexpr uint32_t kGlTexture3D = 0x806F;
constexpr uint32_t kGlTextureRectangle = 0x84F5;
constexpr uint32_t kGlTextureCubeMap = 0x8513;
// Cube faces are numbered consecutively from this one, so subtracting it yields the face index:
// 0x8517 gives face 2.
constexpr uint32_t kGlCubeMapPositiveX = 0x8515;
constexpr uint32_t kGcFlagFrontRendering = 0x80;
constexpr uint32_t kFeatureDepthHandled = 0x40000;
constexpr uint32_t kNoDepthStencilClass = 7;
// Bits of targetsChanged. The colour slots use the low bits, one per slot (1 << slot), so depth
// and stencil sit above the eight of them.
constexpr uint32_t kChangedDepth = 0x100;
constexpr uint32_t kChangedStencil = 0x200;
// A bit of renderTargetDirty, placed above the colour slot bits and their copy shifted left by
// eight.
constexpr uint32_t kRenderTargetSizeDirty = 0x10000;
constexpr uint32_t kInitialisedSubresource = 0x200000;
constexpr int kColourBuffers = 8;

// ---------------------------------------------------------------- the drawable

int32_t widthOf(const DrawableDevice* d) { return d->owner ? d->owner->width : d->lastWidth; }
// While the drawable has an owner the height is read live from it; without one the last recorded
// height stands. The width follows the same rule, and sizeDiffers compares both with the values
// the surfaces were made for.
int32_t heightOf(const DrawableDevice* d) { return d->owner ? d->owner->height : d->lastHeight; }
bool isPbuffer(const DrawableDevice* d) { return d->kind == kDrawablePbuffer; }
// Both the visual's flag and a non-zero format are needed. A visual that asks for depth but has no
// format counts as having none, so no surface is made and no depth view is bound.
bool hasDepth(const DrawableDevice* d) { return d->visual.haveDepth && d->depthFormat; }
bool hasStencil(const DrawableDevice* d) { return d->visual.haveStencil && d->stencilFormat; }
// Clamped to the four names from kGlAux0 to kGlAux3: a visual that reports 6 auxiliary buffers is
// treated as having 4.
uint32_t auxCount(const DrawableDevice* d) { return d->visual.auxBuffers < 4 ? d->visual.auxBuffers : 4; }

// Null means the drawable's colour buffers are plain surfaces: it is a window, or a pbuffer whose
// record is absent, disabled or without a target. Callers can therefore use one null test to
// choose between the two layouts.
const RenderTextureRecord* renderTextureOf(DrawableDevice* d) {
  if (!isPbuffer(d)) return nullptr;
  const RenderTextureRecord* r = icdRenderTextureOf(d);
  return r && r->enabled && r->target ? r : nullptr;
}

// The front the drawable renders into: the pbuffer's own front for pbuffers.
int frontIndex(const DrawableDevice* d) { return isPbuffer(d) ? kSurfPbufferFront : kSurfFrontLeft; }

SurfaceBufferDesc* bufferOf(DrawableDevice* d, int index) { return &d->surfaceBuffers[index]; }

// The codes do not follow the order of the cases: the rectangle is 4 and the cube map 3. An
// unknown target gives 0.
uint16_t textureCodeOf(uint32_t target) {
  switch (target) {
    case kGlTexture2D:
      return 1;
    case kGlTexture3D:
      return 2;
    case kGlTextureRectangle:
      return 4;
    case kGlTextureCubeMap:
      return 3;
    default:
      return 0;
  }
}

// The number of halvings of width and height until both are 1, plus one.
uint16_t levelCountOf(uint32_t width, uint32_t height) {
  // The base level is counted before the first halving. A 16 x 4 image goes through 8 x 2, 4 x 1,
  // 2 x 0 and 1 x 0, which gives 5 levels; a dimension that reaches zero does not stop the other
  // one. An empty image gives 1.
  uint16_t levels = 1;
  while (width > 1 || height > 1) {
    width >>= 1;
    height >>= 1;
    ++levels;
  }
  return levels;
}

// An id at or past the end of the table gives null, so a caller that stores the result in a buffer
// descriptor must expect a null format there.
const TextureFormatInfo* formatOf(GlContext* gc, uint32_t word) {
  const uint32_t id = hwChooseTextureFormat(gc, word, 0, 0);
  return id < kTextureFormatCount ? &textureFormatTable[id] : nullptr;
}

HwContext* hwOf(GlContext* gc) { return gc ? gc->hw.device.hwContext : nullptr; }

// A missing context, chip context or feature record gives 0, so a test of a feature bit simply
// fails in those cases.
uint32_t featureFlagsOf(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (hw && hw->appFeatures) return hw->appFeatures->flags;
  return 0;
}

// Fields not set here stay zero: no shared handle, no texture target and no level count. Creation
// and destruction both start from this request, so the kind given at destruction has to describe
// the surface that was created in the slot.
RenderSurfaceRequest requestFor(DrawableDevice* d, int index, uint32_t kind) {
  RenderSurfaceRequest r = {};
  r.buffer = bufferOf(d, index);
  r.kind = kind;
  r.adapter = d->adapterRecord;
  r.displayOutput = d->displaySource;
  r.multisampleEnable = d->visual.sampleBuffers & 1;
  r.sampleCount = d->visual.samples;
  return r;
}

// With a colour template, the kind, texture target, level count and sampling come from the
// template, and the buffer pointer is redirected to this slot. Without one, a plain request is
// built from the drawable.
bool createSurface(GlContext* gc, DrawableDevice* d, int index, uint32_t kind, const TextureFormatInfo* format,
                   const RenderSurfaceRequest* colourTemplate, bool shared) {
  RenderSurfaceRequest r = colourTemplate ? *colourTemplate : requestFor(d, index, kind);
  r.buffer = bufferOf(d, index);
  r.buffer->format = format;
  // The drawable's one shared handle goes to the front surface; createColourSurfaces passes false
  // for the other colour buffers.
  if (shared) {
    r.shared = 1;
    r.sharedHandle = d->sharedHandle;
  }
  // A surface already in the slot is kept and counts as success, so creating the same index twice
  // is harmless. The descriptor's format has been rewritten by this point even when the surface is
  // kept.
  if (r.buffer->surface) return true;
  return hwCreateRenderSurface(gc, &r, 0) != 0;
}

void destroySurface(DrawableDevice* d, int index, uint32_t kind) {
  RenderSurfaceRequest r = requestFor(d, index, kind);
  hwDestroyRenderSurface(nullptr, &r);
}

// The colour surfaces in the order they are made; false when one failed.
bool createColourSurfaces(GlContext* gc, DrawableDevice* d, const RenderSurfaceRequest& colour) {
  // The shared format is taken from the front's descriptor, so the caller must store it there
  // before calling.
  const TextureFormatInfo* format = colour.buffer->format;
  bool ok = createSurface(gc, d, frontIndex(d), colour.kind, format, &colour, true);
  const bool stereo = d->visual.stereo != 0;
  const bool doubled = d->visual.doubleBuffer != 0;
  // The call stands before "&& ok" so that it still runs after an earlier failure. One failed
  // buffer therefore does not keep the later ones from being attempted, while the result still
  // reports it.
  if (stereo) ok = createSurface(gc, d, kSurfFrontRight, colour.kind, format, &colour, false) && ok;
  if (doubled) {
    ok = createSurface(gc, d, kSurfBackLeft, colour.kind, format, &colour, false) && ok;
    if (stereo) ok = createSurface(gc, d, kSurfBackRight, colour.kind, format, &colour, false) && ok;
  }
  for (uint32_t a = 0; a < auxCount(d); ++a)
    ok = createSurface(gc, d, kSurfAux0 + static_cast<int>(a), colour.kind, format, &colour, false) && ok;
  // A stereo, double-buffered drawable has its back right surface already; createSurface then
  // finds it and returns true.
  if (d->backRightWanted) ok = createSurface(gc, d, kSurfBackRight, colour.kind, format, &colour, false) && ok;
  return ok;
}

// Depth, stencil and twin each have their own format and kind, so they pass no colour template. As
// with the colour surfaces, a failure does not stop the following ones.
bool createOtherSurfaces(GlContext* gc, DrawableDevice* d) {
  bool ok = true;
  if (hasDepth(d)) ok = createSurface(gc, d, kSurfDepth, kSurfaceDepth, formatOf(gc, d->depthFormat), nullptr, false);
  if (hasStencil(d))
    ok = createSurface(gc, d, kSurfStencil, kSurfaceStencil, formatOf(gc, d->stencilFormat), nullptr, false) && ok;
  if (d->twinFormat)
    ok = createSurface(gc, d, kSurfTwin, kSurfaceTextureTwin, formatOf(gc, d->twinFormat), nullptr, false) && ok;
  return ok;
}

// ---------------------------------------------------------------- operations

void releaseState(DrawableDevice* d) {
  // Without a free service the block stays attached. After a release the pointer is null, so a
  // second call does nothing.
  if (!d->hwState || !d->services.free) return;
  d->services.free(d->hwState);
  d->hwState = nullptr;
}

void noteDrawable(DrawableDevice*) {}
void clearAttachedObject(DrawableDevice* d) {
  if (d->hwState) d->hwState->attached = nullptr;
}
// The rectangle is dropped silently when the drawable has no state block yet. The copy's size
// comes from the destination, so the caller's array must hold four values.
void setSwapRectangle(DrawableDevice* d, const int32_t rect[4]) {
  if (!d->hwState) return;
  std::memcpy(d->hwState->swapRect, rect, sizeof d->hwState->swapRect);
  d->hwState->swapRectValid = 1;
}
// Just the validity mark is cleared; the stored coordinates stay but no longer count.
void clearSwapRectangle(DrawableDevice* d) {
  if (d->hwState) d->hwState->swapRectValid = 0;
}
void spareTwo(DrawableDevice*, void*) {}
void spareOne(DrawableDevice*) {}


// The WGL layer's device operations that end a drawable.
void destroyDeviceSurfaces(DrawableDevice* d) {
  // Surfaces retired by hwAttachDrawable are kept apart from the current ones, so destroying the
  // current set does not cover them.
  hwDestroyDrawableSurfaces(d);
  hwDestroyRetiredSurfaces(d);
}

// ---------------------------------------------------------------- targets

// The surfaces a draw-buffer enum names, in order (at most four).
uint32_t surfacesOfDrawBuffer(const DrawableDevice* d, uint32_t mode, int out[4]) {
  // Entries may name surfaces that were not created. The caller looks up each view and skips the
  // missing ones, so this function need not check for existence except where the mode itself
  // depends on stereo.
  const bool stereo = d->visual.stereo != 0;
  const int front = frontIndex(d);
  uint32_t n = 0;
  switch (mode) {
    case kGlFrontLeft: out[n++] = front; break;
    case kGlFrontRight: out[n++] = kSurfFrontRight; break;
    case kGlBackLeft: out[n++] = kSurfBackLeft; break;
    case kGlBackRight: out[n++] = kSurfBackRight; break;
    case kGlFront:
      out[n++] = front;
      if (stereo) out[n++] = kSurfFrontRight;
      break;
    case kGlBack:
      out[n++] = kSurfBackLeft;
      if (stereo) out[n++] = kSurfBackRight;
      break;
    case kGlLeft:
      out[n++] = front;
      out[n++] = kSurfBackLeft;
      break;
    case kGlRight:
      out[n++] = kSurfFrontRight;
      out[n++] = kSurfBackRight;
      break;
    // Four entries are listed whatever the visual has. On a double-buffered drawable without
    // stereo, the two right-hand ones have no surface and drop out when hwBindWindowDrawBuffers
    // looks up their views.
    case kGlFrontAndBack:
      out[n++] = front;
      out[n++] = kSurfFrontRight;
      out[n++] = kSurfBackLeft;
      out[n++] = kSurfBackRight;
      break;
    // A mode outside the known names, such as GL_NONE, leaves the count at zero, so that draw
    // buffer takes up no target slot.
    default:
      if (mode >= kGlAux0 && mode <= kGlAux3) out[n++] = kSurfAux0 + static_cast<int>(mode - kGlAux0);
      break;
  }
  return n;
}

// Reading has a single source, so the combined names resolve to one surface: front and left to the
// front surface, right to the front right, back to the back left. A result of -1 makes the caller
// bind no colour view.
int surfaceOfReadBuffer(const DrawableDevice* d, uint32_t mode) {
  switch (mode) {
    case kGlFrontLeft:
    case kGlFront:
    case kGlLeft:
      return frontIndex(d);
    case kGlFrontRight:
    case kGlRight:
      return kSurfFrontRight;
    case kGlBackLeft:
    case kGlBack:
      return kSurfBackLeft;
    case kGlBackRight:
      return kSurfBackRight;
    default:
      if (mode >= kGlAux0 && mode <= kGlAux3) return kSurfAux0 + static_cast<int>(mode - kGlAux0);
      return -1;
  }
}

// The test is on the index alone and does not say whether such a surface exists.
bool isFront(const DrawableDevice* d, int index) { return index == frontIndex(d) || index == kSurfFrontRight; }

// The colour view a surface of the drawable offers as a target.
CilViewDesc* colourViewOf(DrawableDevice* d, int index) {
  // Null when the surface was not created. For a pbuffer rendered into a texture, the view is that
  // of the record's chosen face and level instead of the whole surface's target view.
  const HwSurface* s = d->surfaceBuffers[index].surface;
  if (!s) return nullptr;
  const RenderTextureRecord* rt = renderTextureOf(d);
  if (rt && s->faceLevelViews) {
    // A face matters for cube maps alone: 0x8517 gives face 2, and other targets use face 0. A
    // negative level is read as level 0; a face or level past the surface's counts gives null.
    const uint32_t face = rt->target == kGlTextureCubeMap && rt->face >= kGlCubeMapPositiveX
                              ? rt->face - kGlCubeMapPositiveX
                              : 0;
    return hwSubresourceForBinding(s, face, rt->level > 0 ? static_cast<uint32_t>(rt->level) : 0);
  }
  return s->renderTargetView;
}

CilViewDesc* depthViewOf(DrawableDevice* d) {
  const HwSurface* s = hasDepth(d) ? d->surfaceBuffers[kSurfDepth].surface : nullptr;
  return s ? s->depthStencilView : nullptr;
}

// The stencil surface is separate from the depth surface, yet its view is also held in the
// depthStencilView field.
CilViewDesc* stencilViewOf(DrawableDevice* d) {
  const HwSurface* s = hasStencil(d) ? d->surfaceBuffers[kSurfStencil].surface : nullptr;
  return s ? s->depthStencilView : nullptr;
}

// A resource loses one use (not below zero) or gains one.
void dropUse(CilResource* r) {
  if (r) cilDropUse(r);
}
void addUse(CilResource* r) {
  if (r) cilAddUse(r);
}

// Subresources are ordered by level within each slice, so the same level of the next slice lies
// one level count further. With 4 levels, a view starting at subresource 1 with 3 slices checks 1,
// 5 and 9. A resource without subresource records gives false.
bool everySliceInitialised(const CilViewDesc* view) {
  const CilResource* r = view->resource;
  if (!r || !r->subresources) return false;
  const uint32_t levels = r->mipLevels ? r->mipLevels : 1;
  const uint32_t count = view->sliceCount ? view->sliceCount : 1;
  for (uint32_t i = 0; i < count; ++i) {
    // The index is computed in 64 bits so a large slice count cannot wrap. Slices past the last
    // record end the check without making it fail.
    const uint64_t index = uint64_t{view->subresource} + uint64_t{i} * levels;
    if (index >= r->subresourceCount) break;
    if (!(r->subresources[index].flags & kInitialisedSubresource)) return false;
  }
  return true;
}

// The format comes from the depth view, else the stencil view, else the first colour slot. The
// class, however, is the no-depth-stencil one unless a depth or stencil view is bound, so a colour
// format is recorded without being classified. The draw state is marked just when one of the two
// values changed.
void refreshDepthStencilFormat(HwContext* hw) {
  const CilViewDesc* v = hw->depthStencilView ? hw->depthStencilView
                         : hw->stencilView    ? hw->stencilView
                                              : hw->colorTargetViews[0];
  const uint32_t format = v ? v->format : 0;
  const uint32_t cls = (hw->depthStencilView || hw->stencilView) ? cilFormatClass(format) : kNoDepthStencilClass;
  if (format == hw->depthStencilFormat && cls == hw->depthStencilClass) return;
  hw->depthStencilFormat = format;
  hw->depthStencilClass = cls;
  hw->dirty.drawStateDirty |= kHwDrawStateOutputImage;
}

// The size is that of the resource behind the lowest occupied colour slot, or of the depth view
// when no colour is bound. A stencil view alone is not consulted and gives 0 x 0.
void refreshTargetSize(HwContext* hw) {
  const CilViewDesc* v = nullptr;
  for (const CilViewDesc* c : hw->colorTargetViews)
    if (c) {
      v = c;
      break;
    }
  if (!v) v = hw->depthStencilView;
  const CilResource* r = v ? v->resource : nullptr;
  const uint32_t w = r ? r->width : 0, h = r ? r->height : 0;
  if (w == hw->renderTargetWidth && h == hw->renderTargetHeight) return;
  hw->renderTargetWidth = w;
  hw->renderTargetHeight = h;
  hw->dirty.renderTargetDirty |= kRenderTargetSizeDirty;
}

// Framebuffer name 0 stands for the window's buffers; another name binds the framebuffer object
// instead.
void bindDrawSide(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  if (gc->drawFramebufferName != 0)
    hwBindDrawFramebuffer(gc, gc->framebuffers.draw, gc->framebuffers.draw);
  else
    hwBindWindowDrawBuffers(gc);
  // This test looks at the draw drawable's state whichever framebuffer was bound above, and runs
  // again on each bind so the flag follows surfaces being made or lost.
  if (hwDrawableStateValid(gc))
    gc->flags &= ~kGcFlagNoDrawSurfaces;
  else
    gc->flags |= kGcFlagNoDrawSurfaces;
}

void bindReadSide(GlContext* gc) {
  if (!hwOf(gc)) return;
  if (gc->readFramebufferName != 0)
    hwBindReadFramebuffer(gc, gc->framebuffers.read, gc->framebuffers.read);
  else
    hwBindWindowReadBuffer(gc);
}

// A drawable without a state block counts as different. Once hwDestroyDrawableSurfaces has zeroed
// the block, a drawable with a positive size differs too, which leads the next attach to create
// its surfaces.
bool sizeDiffers(const DrawableDevice* d) {
  const HwDrawableState* s = d->hwState;
  return !s || s->width != static_cast<uint32_t>(widthOf(d)) || s->height != static_cast<uint32_t>(heightOf(d));
}

}  // namespace

// ---------------------------------------------------------------- state and operations

namespace {

// The unused entries get empty functions rather than null, so the table can be called through
// without a test for them.
void installOps(DrawableDevice* d) {
  HwDrawableOps& ops = d->hwOps;
  ops.releaseState = releaseState;
  ops.computeSurfaceLayout = hwComputeSurfaceLayout;
  ops.destroySurfaces = hwDestroyDrawableSurfaces;
  ops.flushDrawable = hwFlushDrawable;
  ops.noteDrawable = noteDrawable;
  ops.clearAttachedObject = clearAttachedObject;
  ops.setSwapRectangle = setSwapRectangle;
  ops.clearSwapRectangle = clearSwapRectangle;
  ops.spare8 = spareTwo;
  ops.spare9 = spareTwo;
  ops.deleteBufferRegion = hwDeleteBufferRegion;
  ops.spare11 = spareOne;
  hwFillPresentOps(d);
}

}  // namespace

// The state block is allocated once, zeroed, and kept on later calls. The operations are installed
// even when there is no allocator or the allocation failed, which is why hwCreateDrawableSurfaces
// tests the block again after calling this.
void hwFillDrawableOps(GlContext* allocatorContext, DrawableDevice* d, uint32_t fromExisting) {
  if (!d) return;
  if (!d->hwState && d->services.calloc)
    d->hwState = static_cast<HwDrawableState*>(d->services.calloc(1, sizeof(HwDrawableState)));
  installOps(d);
  if (fromExisting && d->hwState && d->hwState->attached && (featureFlagsOf(allocatorContext) & kFeatureDepthHandled))
    d->hwState->attached->depthHandled = 1;
}

void hwFillDrawableOpsForWindow(DrawableDevice* d, HWND window) {
  if (!d) return;
  // A drawable without a window of its own (the process-wide drawable of
  // contexts bound to none, a memory DC) gets its state with its first
  // surfaces: the process-wide one never has any, and keeps no block across
  // a detach and attach of the process.
  if (window) {
    hwFillDrawableOps(nullptr, d, 0);
  } else {
    d->hwState = nullptr;
    installOps(d);
  }
  // A drawable not yet in a chain becomes a chain of one, both its first and its latest member; an
  // existing chain is left alone.
  if (!d->chainFirst) d->chainFirst = d->chainLatest = d;
  // The WGL layer's device operations that end the drawable: its surfaces
  // go with it, then its state.
  d->ops.destroy = destroyDeviceSurfaces;
  d->ops.release = releaseState;
  hwFillWindowPresentOps(d, window);
}

// Fills in sizes and pixel widths alone and creates nothing. A negative width or height becomes 0.
// It has to run before surfaces are made, because the creation request points at these
// descriptors.
void hwComputeSurfaceLayout(DrawableDevice* d) {
  const uint32_t w = static_cast<uint32_t>(widthOf(d) > 0 ? widthOf(d) : 0);
  const uint32_t h = static_cast<uint32_t>(heightOf(d) > 0 ? heightOf(d) : 0);
  auto set = [&](int index, uint32_t bits) {
    SurfaceBufferDesc& b = d->surfaceBuffers[index];
    b.width = w;
    b.height = h;
    b.bitsPerPixel = bits;
    // A 24-bit depth value occupies 4 bytes, whereas a 24-bit colour pixel takes 24 / 8 = 3 and an
    // 8-bit stencil value takes 1.
    b.bytesPerPixel = bits == 24 && (index == kSurfDepth) ? 4 : bits / 8;
  };
  for (int i = 0; i < kColourBuffers; ++i) set(i, d->visual.colorBits);
  set(kSurfPbufferFront, d->visual.colorBits);
  set(kSurfTwin, d->visual.colorBits);
  set(kSurfPrimary, d->visual.colorBits);
  set(kSurfDepth, d->visual.depthBits);
  set(kSurfStencil, d->visual.stencilBits);
}

// Needs an adapter record, and allocates the state block if the drawable has none, as one opened
// without a window does. Slots that already hold a surface keep it, so callers wanting a new size
// destroy the old surfaces first.
BOOL hwCreateDrawableSurfaces(GlContext* gc, DrawableDevice* d) {
  if (!d || !d->adapterRecord) return FALSE;
  if (!d->hwState) hwFillDrawableOps(gc, d, 0);
  if (!d->hwState) return FALSE;
  hwComputeSurfaceLayout(d);
  RenderSurfaceRequest colour = requestFor(d, frontIndex(d), kSurfaceColor);
  // Cleared first, so a drawable that no longer renders to a texture does not keep an active
  // request from its previous surfaces; hwDestroyDrawableSurfaces derives the surface kind from
  // it.
  HwRenderTextureRequest& rtt = d->hwState->renderTexture;
  rtt = {};
  const TextureFormatInfo* format = formatOf(gc, d->colorFormat);
  if (const RenderTextureRecord* rt = renderTextureOf(d)) {
    colour.kind = kSurfaceRenderTexture;
    colour.textureTarget = textureCodeOf(rt->target);
    // A mipmapped 16 x 4 pbuffer gets 5 levels, an unmipmapped one gets 1. The layout must have
    // been computed already, because the size is read from the descriptor.
    colour.levelCount = rt->mipmap ? levelCountOf(colour.buffer->width, colour.buffer->height) : 1;
    rtt.active = 1;
    rtt.target = rt->target;
    rtt.mipmapped = rt->mipmap;
    rtt.format = hwChooseTextureFormat(gc, rt->internalFormat, 0, 0);
    // When the record's internal format has no table entry, the drawable's own colour format stays
    // in use.
    if (rtt.format < kTextureFormatCount) format = &textureFormatTable[rtt.format];
    // A bound colour buffer's images take the format its surfaces have (none:
    // an id past the table, which a bind refuses).
    if (RenderTextureRecord* description = icdRenderTextureOf(d))
      description->formatId = format ? format->id : kTextureFormatCount;
  }
  // createColourSurfaces reads the format for its whole set from this descriptor, so the
  // assignment has to come before the call.
  colour.buffer->format = format;
  bool ok = createColourSurfaces(gc, d, colour);
  ok = createOtherSurfaces(gc, d) && ok;
  // Run even after a failure, so the state describes the surfaces that do exist. A FALSE result
  // can therefore go with a drawable that is marked valid.
  hwFillDrawableState(d);
  return ok ? TRUE : FALSE;
}

// Unlike hwCreateDrawableSurfaces, it refuses a drawable without a state block. Slots that still
// hold a surface are kept, so it fills in what is missing.
BOOL hwRecreateDrawableSurfaces(GlContext* gc, DrawableDevice* d) {
  if (!d || !d->adapterRecord || !d->hwState) return FALSE;
  hwComputeSurfaceLayout(d);
  RenderSurfaceRequest colour = requestFor(d, frontIndex(d), kSurfaceColor);
  colour.buffer->format = formatOf(gc, d->colorFormat);
  bool ok = createColourSurfaces(gc, d, colour);
  ok = createOtherSurfaces(gc, d) && ok;
  hwFillDrawableState(d);
  return ok ? TRUE : FALSE;
}

void hwFillDrawableState(DrawableDevice* d) {
  HwDrawableState* s = d->hwState;
  if (!s) return;
  s->width = static_cast<uint32_t>(widthOf(d) > 0 ? widthOf(d) : 0);
  s->height = static_cast<uint32_t>(heightOf(d) > 0 ? heightOf(d) : 0);
  s->colorFormat = d->colorFormat;
  s->pbufferFront = isPbuffer(d) ? bufferOf(d, kSurfPbufferFront) : nullptr;
  // The state points at the drawable's buffer descriptors, not at the surfaces in them. When
  // hwExchangeBuffers swaps surfaces between descriptors, these pointers stay correct without a
  // refill.
  s->frontLeft = bufferOf(d, frontIndex(d));
  // The seven entries are the consecutive descriptors starting at the front right one; the front
  // left has its own field.
  for (int i = 0; i < 7; ++i) s->colour[i] = bufferOf(d, kSurfFrontRight + i);
  s->hasDepth = hasDepth(d) ? 1 : 0;
  s->hasStencil = hasStencil(d) ? 1 : 0;
  s->depth = bufferOf(d, kSurfDepth);
  s->stencil = bufferOf(d, kSurfStencil);
  // Validity depends on the front surface alone, even for a double-buffered drawable or one whose
  // depth surface failed. hwDrawableStateValid reports this value.
  s->valid = s->frontLeft->surface ? 1 : 0;
  // The colour buffers' records carry their size for the WGL layer: a
  // pbuffer's buffer bound as a texture image gives its levels that size.
  for (int i = 0; i < kBufferFurtherColor; ++i) {
    const SurfaceBufferDesc* b = bufferOf(d, i == kBufferFront ? frontIndex(d) : i);
    d->buffers[i].width = b->width;
    d->buffers[i].height = b->height;
  }
  if (s->attached && (featureFlagsOf(nullptr) & kFeatureDepthHandled)) s->attached->depthHandled = 1;
}

// The caller must do this while the descriptors still hold their surfaces. hwAttachDrawable runs
// it after flushing and before retiring and destroying them.
void hwReleaseSurfaceBufferSlots(HwContext* hw, const SurfaceBufferDesc* buffers) {
  bool released = false;
  auto release = [&](HwResource* header) {
    // The compound assignment does not short-circuit, so each resource is released even when an
    // earlier one already set the flag. A negative result is not counted as a release.
    if (header && header->resource) released |= cilReleaseResourceSlots(&hw->device, header->resource) >= 0;
  };
  for (int i = 0; i < kSurfBufferCount; ++i) {
    const HwSurface* surface = buffers[i].surface;
    if (!surface) continue;
    release(surface->resource);
    release(surface->twinResource);
    // The companion hangs off the main resource header, so it is reached through that header and
    // must be skipped when there is none.
    if (surface->resource) release(surface->resource->companion);
  }
  // One submission covers the whole set, and is left out when no release was counted.
  if (released && hw->cmContext) cmSubmitBuffer(hw->cmContext);
}

void hwDestroyDrawableSurfaces(DrawableDevice* d) {
  if (!d) return;
  // Every hold on the surfaces ends with them.
  ++d->surfaceGeneration;
  // The new generation and the zeroed holder mask go together: contexts that held the old surfaces
  // find them replaced, and no stale holder is carried over to the next set.
  d->surfaceHolders = 0;
  // Read before the state block is wiped below, because the kind passed for a pbuffer's surfaces
  // depends on it.
  const bool rtt = d->hwState && d->hwState->renderTexture.active;
  // A pbuffer's slots are destroyed as render textures or plain colour surfaces. For a window, the
  // first two slots are destroyed as primary surfaces and the rest as colour surfaces.
  for (int i = 0; i < kColourBuffers; ++i) {
    const uint32_t kind = isPbuffer(d) ? (rtt ? kSurfaceRenderTexture : kSurfaceColor)
                                       : (i < 2 ? kSurfacePrimary : kSurfaceColor);
    destroySurface(d, i, kind);
  }
  destroySurface(d, kSurfPbufferFront, rtt ? kSurfaceRenderTexture : kSurfaceColor);
  destroySurface(d, kSurfPrimary, kSurfacePrimary);
  d->primaryOpen = 0;
  destroySurface(d, kSurfDepth, kSurfaceDepth);
  destroySurface(d, kSurfStencil, kSurfaceStencil);
  destroySurface(d, kSurfTwin, kSurfaceTextureTwin);
  // The attached object is not one of the surfaces, so its pointer survives the reset. The rest
  // becomes zero, which also ends validity and clears any swap rectangle.
  if (HwDrawableState* s = d->hwState) {
    HwAttachedObject* attached = s->attached;
    *s = {};
    s->attached = attached;
  }
}

// Runs without a context and discards the result. A pbuffer with an empty size or no adapter gets
// no surfaces here.
void hwSetupPbufferSurfaces(DrawableDevice* d) {
  if (d && d->adapterRecord && widthOf(d) > 0 && heightOf(d) > 0) hwCreateDrawableSurfaces(nullptr, d);
}

void hwReleaseDrawable(DrawableDevice* d) {
  if (!d) return;
  // While references remain, surfaces and state stay as they are. The last release destroys the
  // surfaces before freeing the state, because their destruction reads the state's render-texture
  // request.
  if (drawableDropRef(d) > 0) return;
  hwDestroyDrawableSurfaces(d);
  hwDestroyRetiredSurfaces(d);
  releaseState(d);
}

// ---------------------------------------------------------------- slots

void hwAttachDrawable(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  DrawableDevice* d = gc ? gc->drawDevice : nullptr;
  if (!hw) return;
  // The surfaces are re-made under the shared-object lock: another context
  // drawing to the same window holds it while it uses their views. Those
  // that another context still has bound are retired, not freed, until it
  // binds the new ones.
  SharedObjectsGuard shared(gc);
  if (d && d->adapterRecord) {
    if (isPbuffer(d)) {
      // A pbuffer is rebuilt when its size no longer matches the state; the recreate flag is
      // consulted for windows alone.
      if (sizeDiffers(d)) {
        // The order matters: the flush and the slot release find resources through the current
        // descriptors, retirement must take over surfaces still held elsewhere before they are
        // destroyed, and creation needs empty slots because createSurface keeps a surface it
        // finds. A pbuffer of zero width or height is left without surfaces.
        hwFlushDrawable(gc, d);
        hwReleaseSurfaceBufferSlots(hw, d->surfaceBuffers);
        hwRetireDrawableSurfaces(hw, d);
        hwDestroyDrawableSurfaces(d);
        if (widthOf(d) > 0 && heightOf(d) > 0) hwCreateDrawableSurfaces(gc, d);
        hw->dirty.rasterDirty |= kHwRasterDirtyDrawables;
      }
    } else if (sizeDiffers(d) || d->recreate) {
      hwFlushDrawable(gc, d);
      d->recreate = 0;
      // The reference is taken out of the count while the surfaces are replaced and put back
      // afterwards; the two adjustments must stay paired.
      drawableAdjustRefCount(d, -1);
      hwReleaseSurfaceBufferSlots(hw, d->surfaceBuffers);
      hwRetireDrawableSurfaces(hw, d);
      hwDestroyDrawableSurfaces(d);
      if (widthOf(d) > 0 && heightOf(d) > 0) hwCreateDrawableSurfaces(gc, d);
      drawableAdjustRefCount(d, 1);
      hw->dirty.rasterDirty |= kHwRasterDirtyDrawables;
    }
  }
  // Both sides are bound again even when nothing was re-created, since the drawables themselves
  // may differ from the last attach. Views that did not change are left alone by the target
  // setters.
  bindDrawSide(gc);
  bindReadSide(gc);
}

void hwUpdateDrawReadBuffers(GlContext* gc) {
  bindDrawSide(gc);
  bindReadSide(gc);
}

void hwDrawBuffer(GlContext* gc) { bindDrawSide(gc); }
void hwReadBuffer(GlContext* gc) { bindReadSide(gc); }

void hwMarkStateDirty(GlContext* gc) {
  if (HwContext* hw = hwOf(gc)) hw->dirty.rasterDirty |= 0x2;
}

bool hwDrawableStateValid(GlContext* gc) {
  const DrawableDevice* d = gc ? gc->drawDevice : nullptr;
  return d && d->hwState && d->hwState->valid;
}

// The flag is maintained by hwBindWindowDrawBuffers. A true result also establishes that the
// drawable and its state exist, which hwFrontWrittenByte relies on.
bool hwDrawsToFrontBuffer(GlContext* gc) {
  const DrawableDevice* d = gc->drawDevice;
  return (gc->flags & kGcFlagFrontRendering) != 0 && d && d->hwState;
}

// Neither pointer is tested, so the caller must know that a draw drawable with a state block is
// bound, for instance from hwDrawsToFrontBuffer.
uint8_t* hwFrontWrittenByte(GlContext* gc) { return &gc->drawDevice->hwState->frontDirty; }

// Contexts of two threads may draw into one window at once: the byte is
// stored whole.
void hwMarkDrawableWritten(GlContext* gc) {
  // Relaxed order is enough for the store itself: it keeps the byte whole but orders no other
  // memory, so the mark must not be used to publish other data.
  if (DrawableDevice* d = gc->drawDevice)
    std::atomic_ref<uint8_t>(d->writtenSincePresent).store(1, std::memory_order_relaxed);
}

void hwBindWindowDrawBuffers(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  SharedObjectsGuard shared(gc);
  DrawableDevice* d = gc->drawDevice;
  // Slots not filled below stay null, so hwSetRenderTargets unbinds whatever they held before.
  void* targets[kHwColorTargets] = {};
  uint32_t count = 0;
  bool front = false;
  if (d) {
    for (uint32_t buffer = 0; buffer < static_cast<uint32_t>(kGcDrawBuffers); ++buffer) {
      int surfaces[4];
      const uint32_t n = surfacesOfDrawBuffer(d, gc->fragment.drawBuffers[buffer], surfaces);
      for (uint32_t i = 0; i < n; ++i) {
        const int index = surfaces[i];
        CilViewDesc* view = colourViewOf(d, index);
        if (isFront(d, index)) front = true;  // also a front that does not exist
        // A missing surface takes no slot, so targets stay packed from 0. With the first draw
        // buffer set to front-and-back on a double-buffered drawable without stereo, front goes to
        // slot 0 and back left to slot 1, both mapped to draw buffer 0. Surfaces beyond the last
        // slot are dropped.
        if (!view || count >= kHwColorTargets) continue;
        // The draw buffer's clear value and colour mask go to this target.
        if (hw->targetDrawBuffer[count] != buffer) hw->dirty.pixelStageDirty |= kHwStageOutputMapping;
        hw->targetDrawBuffer[count] = buffer;
        targets[count++] = view;
      }
    }
  }
  // Saved before the flag is rewritten, so the step from front rendering to back rendering can be
  // recognised.
  const bool wasFront = (gc->flags & kGcFlagFrontRendering) != 0;
  if (front) {
    gc->flags |= kGcFlagFrontRendering;
  } else {
    gc->flags &= ~kGcFlagFrontRendering;
    // On leaving front rendering, outstanding front output is submitted and handed to the swap
    // service before the targets change. Clearing the byte afterwards keeps the same output from
    // being presented again at the next switch.
    if (wasFront && d && d->hwState && d->hwState->frontDirty) {
      hwSubmitAndFlush(hwHeadOf(hw));
      if (gc->services.swapDrawable) gc->services.swapDrawable(gc, 1);
      d->hwState->frontDirty = 0;
    }
  }
  // Counts filled slots rather than draw buffers, so one draw buffer that names two existing
  // surfaces also sets it.
  gc->multipleDrawTargets = count >= 2 ? 1 : 0;
  // The target setter comes first because the y-flip test reads the height it refreshes, and the
  // hold comes last because the setter lets go of the draw side's hold.
  hwSetRenderTargets(hw, 0, 0, d ? d->modeFlag : 0, 0, targets, d ? depthViewOf(d) : nullptr,
                     d ? stencilViewOf(d) : nullptr, d ? drawablePresentMode(d) : 0);
  // Without a bound target there are no rows to turn y against.
  hwSetDrawYFlip(hw, d && d->yInverted && hw->renderTargetHeight ? 1 : 0);
  hwHoldDrawableSurfaces(hw, kHwDrawSide, d);
}

void hwForgetReplacedWindowTargets(HwContext* hw) {
  if (!hw) return;
  if (hwDrawableSurfacesReplaced(hw, kHwDrawSide)) {
    // Slots are emptied directly, without lowering use counts as hwBindColourTarget does, because
    // the views belong to surfaces that have been replaced and must not be followed. The same
    // dirty bits are set: slot 2 gives bit 4, and renderTargetDirty gains 0x404.
    for (uint32_t t = 0; t < kHwColorTargets; ++t) {
      if (!hw->colorTargetViews[t]) continue;
      const uint32_t bit = 1u << t;
      hw->colorTargetViews[t] = nullptr;
      hw->colorTargetMask &= ~bit;
      hw->dirty.renderTargetDirty |= bit | bit << 8;
      hw->colorDirtyMasks[0] |= bit;
      hw->colorDirtyMasks[1] |= bit;
      hw->targetsChanged |= bit;
    }
    hw->depthStencilView = nullptr;
    hw->dirty.outputDirty |= kHwOutDepthBinding;
    hw->depthTargetChanged = 0;
    hw->depthContentsValid = 0;
    hw->targetsChanged |= kChangedDepth;
    hw->stencilView = nullptr;
    hw->stencilBound = 0;
    hw->dirty.outputDirty |= kHwOutStencilBinding;
    hw->targetsChanged |= kChangedStencil;
    // Letting go clears the replaced condition, so a following call finds nothing to forget.
    hwLetGoDrawableSurfaces(hw, kHwDrawSide);
  }
  if (hwDrawableSurfacesReplaced(hw, kHwReadSide)) {
    hw->readColorView = nullptr;
    hw->readDepthView = nullptr;
    hw->readStencilView = nullptr;
    hwLetGoDrawableSurfaces(hw, kHwReadSide);
  }
}

void hwRefreshWindowTargets(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  // Both answers are taken before the stale targets are forgotten, since forgetting lets go of the
  // holds that these tests depend on.
  const bool draw = hwDrawableSurfacesReplaced(hw, kHwDrawSide);
  const bool read = hwDrawableSurfacesReplaced(hw, kHwReadSide);
  if (!draw && !read) return;
  hwForgetReplacedWindowTargets(hw);
  // The window is bound again just where framebuffer 0 is current. With a framebuffer object
  // bound, the stale window views are forgotten and nothing takes their place here.
  if (draw && gc->drawFramebufferName == 0) hwBindWindowDrawBuffers(gc);
  if (read && gc->readFramebufferName == 0) hwBindWindowReadBuffer(gc);
}

void hwBindWindowReadBuffer(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  SharedObjectsGuard shared(gc);
  DrawableDevice* d = gc->readDevice;
  // Without a read drawable the three views are cleared, and the setter also ends the hold on the
  // previous drawable's surfaces.
  if (!d) {
    hwSetReadTargets(hw, nullptr, nullptr, nullptr);
    return;
  }
  const int index = surfaceOfReadBuffer(d, gc->fragment.effectiveReadBuffer);
  hwSetReadTargets(hw, index >= 0 ? colourViewOf(d, index) : nullptr, depthViewOf(d), stencilViewOf(d));
  // Must follow hwSetReadTargets, which lets go of the read side's hold.
  hwHoldDrawableSurfaces(hw, kHwReadSide, d);
}

void hwSetDrawYFlip(HwContext* hw, uint8_t flip) {
  // An unchanged flip returns early, so rebinding the same kind of target does not cause viewport,
  // scissor and front-face state to be sent again.
  if (!hw || hw->yFlip == flip) return;
  hw->yFlip = flip;
  // The flip is part of the render-target size word, turns the viewport and
  // the scissor rectangle, and decides which winding faces the front.
  hw->dirty.renderTargetDirty |= kRenderTargetSizeDirty;
  hw->dirty.rasterDirty |= kHwRasterViewport | kHwRasterScissor | kHwRasterFrontFace;
}

void hwSetRenderTargets(HwContext* hw, uint8_t noBlend, uint8_t noDither, uint8_t modeC, uint8_t modeD,
                        void* const colour[8], void* depth, void* stencil, uint32_t presentWord) {
  if (!hw) return;
  // Stale window views go first. The code below compares old views with new ones and lowers use
  // counts through the old views' resources, which must not happen for surfaces that were
  // replaced.
  hwForgetReplacedWindowTargets(hw);
  hw->presentWord = presentWord;
  if (noBlend != hw->noBlendTarget) {
    hw->noBlendTarget = noBlend;
    hw->dirty.drawStateDirty |= kHwDrawStateOutputModeA;
  }
  if (noDither != hw->noDitherTarget) {
    hw->noDitherTarget = noDither;
    hw->dirty.drawStateDirty |= kHwDrawStateOutputModeB;
  }
  if (modeC != hw->targetModeC || modeD != hw->targetModeD) {
    hw->targetModeC = modeC;
    hw->targetModeD = modeD;
    hw->dirty.drawStateDirty |= kHwDrawStateOutputImage;
  }
  // Each slot is compared, and a null entry unbinds its slot. Unchanged slots cause no dirty bits
  // and no change in use counts.
  for (uint32_t t = 0; t < kHwColorTargets; ++t) {
    auto* view = static_cast<CilViewDesc*>(colour[t]);
    if (view != hw->colorTargetViews[t]) hwBindColourTarget(hw, view, t);
  }
  hwBindDepthTarget(hw, static_cast<CilViewDesc*>(depth));
  auto* s = static_cast<CilViewDesc*>(stencil);
  // Stencil has no separate bind function, so the exchange is done here: the old resource loses a
  // use, the new one gains one, and the binding is marked for output.
  if (s != hw->stencilView) {
    if (hw->stencilView) dropUse(hw->stencilView->resource);
    if (s) addUse(s->resource);
    hw->stencilView = s;
    hw->stencilBound = s ? 1 : 0;
    hw->dirty.outputDirty |= kHwOutStencilBinding;
    hw->targetsChanged |= kChangedStencil;
  }
  // Both refreshes derive their values from the bound views, so they have to follow the colour,
  // depth and stencil changes.
  refreshDepthStencilFormat(hw);
  refreshTargetSize(hw);
  // The window's binding holds its surfaces again after this.
  hwLetGoDrawableSurfaces(hw, kHwDrawSide);
}

// Read views are stored as bare pointers: no use is counted and no dirty bit is set, unlike the
// render targets. Surfaces of a window must therefore be held by the caller afterwards.
void hwSetReadTargets(HwContext* hw, CilViewDesc* colour, CilViewDesc* depth, CilViewDesc* stencil) {
  if (!hw) return;
  hw->readColorView = colour;
  hw->readDepthView = depth;
  hw->readStencilView = stencil;
  hwLetGoDrawableSurfaces(hw, kHwReadSide);
}

void hwBindColourTarget(HwContext* hw, CilViewDesc* view, uint32_t slot) {
  if (!hw || slot >= kHwColorTargets) return;
  CilViewDesc* old = hw->colorTargetViews[slot];
  if (view == old) return;
  if (old) dropUse(old->resource);
  const uint32_t bit = 1u << slot;
  // The slot's bit is set twice, once in the low byte and once eight bits higher: slot 3 gives 0x8
  // and 0x800, together 0x808.
  hw->dirty.renderTargetDirty |= bit | bit << 8;
  hw->colorDirtyMasks[0] |= bit;
  hw->colorDirtyMasks[1] |= bit;
  hw->colorTargetViews[slot] = view;
  hw->dirty.pixelStageDirty |= kHwStageOutputMapping;  // the exports follow the targets
  if (view) {
    addUse(view->resource);
    // The mask mirrors which slots hold a view, so it has to change together with
    // colorTargetViews.
    hw->colorTargetMask |= bit;
  } else {
    hw->colorTargetMask &= ~bit;
  }
  hw->targetsChanged |= bit;
}

// Binding the current view again returns at once, so depthContentsValid is not recomputed then;
// hwRefreshDepthValid exists for that.
void hwBindDepthTarget(HwContext* hw, CilViewDesc* view) {
  if (!hw || view == hw->depthStencilView) return;
  if (hw->depthStencilView) dropUse(hw->depthStencilView->resource);
  hw->depthStencilView = view;
  hw->dirty.outputDirty |= kHwOutDepthBinding;
  hw->depthTargetChanged = 1;
  hw->targetsChanged |= kChangedDepth;
  if (view) {
    // Contents count as valid just when the slices the view covers carry the initialised mark; a
    // single unmarked slice makes the whole binding invalid.
    hw->depthContentsValid = everySliceInitialised(view) ? 1 : 0;
    addUse(view->resource);
  } else {
    hw->depthContentsValid = 0;
    // Unbinding leaves no changed target to deal with, so this mark returns to 0, while the output
    // and targetsChanged bits still record the unbinding.
    hw->depthTargetChanged = 0;
  }
}

void hwRefreshDepthValid(HwContext* hw) {
  if (!hw) return;
  // Looks at the slices' marks again for the view already bound, and gives 0 when there is none.
  hw->depthContentsValid = hw->depthStencilView && everySliceInitialised(hw->depthStencilView) ? 1 : 0;
}

bool hwRenderTargetsChanged(HwContext* hw) {
  if (!hw || !hw->targetsChanged) return false;
  // Reading consumes the change: a second call returns false until another target is bound. One
  // caller taking the answer hides it from the next.
  hw->targetsChanged = 0;
  return true;
}

// ---------------------------------------------------------------- flushing and attaching

void hwFlushDrawable(GlContext* gc, DrawableDevice* d) {
  HwContext* hw = hwOf(gc);
  if (!hw || !d) return;
  // The selections below add at most six resources: two fronts, two backs, depth and stencil.
  // Slots without a surface or resource add nothing.
  CilResource* list[7];
  uint32_t count = 0;
  auto add = [&](int index) {
    const HwSurface* s = d->surfaceBuffers[index].surface;
    if (s && s->resource && s->resource->resource && count < 7) list[count++] = s->resource->resource;
  };
  if (isPbuffer(d)) {
    add(kSurfPbufferFront);
  } else {
    add(kSurfFrontLeft);
    add(kSurfFrontRight);
  }
  if (d->visual.doubleBuffer) add(kSurfBackLeft);
  if (d->backRightWanted) add(kSurfBackRight);
  if (hasDepth(d)) add(kSurfDepth);
  if (hasStencil(d)) add(kSurfStencil);
  hwFlushSurfaceResources(hw, list, count);
}

// Detaches the resources from the command stream and the chip contexts, then unbinds and submits.
// The list's entries must not be null, as each one is dereferenced.
void hwFlushSurfaceResources(HwContext* hw, CilResource* const* list, uint32_t count) {
  if (!hw) return;
  AdapterInfo* info = hw->adapter ? hw->adapter->info : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    CilResource* r = list[i];
    if (hw->cmContext)
      for (uint32_t a = 0; a < r->allocationCount; ++a)
        if (r->allocations[a].allocation) cmForgetAllocation(hw->cmContext, r->allocations[a].allocation);
    cilReleaseResourceSlots(&hw->device, r);
    // The adapter has a chip context of its own that may hold slots for the resource. It is
    // reached under the adapter's lock, which is held for this one release and not across the
    // loop.
    if (info) {
      EnterCriticalSection(&info->adapterLock.cs);
      cilReleaseResourceSlots(&info->adapterContext.device, r);
      LeaveCriticalSection(&info->adapterLock.cs);
    }
  }
  // Unbinding comes before the submit, so none of the listed resources is left bound in the target
  // slots, texture units or depth and stencil bindings checked there.
  hwUnbindResources(hw, list, count);
  hwSubmitAndFlush(hwHeadOf(hw));
}

void hwUnbindResources(HwContext* hw, CilResource* const* resources, uint32_t count) {
  if (!hw) return;
  for (uint32_t i = 0; i < count; ++i) {
    const CilResource* r = resources[i];
    // One resource may sit in several slots and units at once, so the search does not stop at the
    // first match.
    for (uint32_t t = 0; t < kHwColorTargets; ++t) {
      CilViewDesc* v = hw->colorTargetViews[t];
      if (v && v->resource == r) hwBindColourTarget(hw, nullptr, t);
    }
    for (uint32_t u = 0; u < kHwTextureUnits; ++u) {
      const auto* v = static_cast<const CilViewDesc*>(hw->unitTextureView[u]);
      if (v && v->resource == r) {
        hw->unitTextureView[u] = nullptr;
        // The mask has 64 bits, so the shift is done on a 64-bit one; a plain int would not reach
        // units from 32 on.
        hw->dirty.textureViewDirty |= uint64_t{1} << u;
      }
    }
    if (hw->readColorView && hw->readColorView->resource == r) hw->readColorView = nullptr;
    if (hw->depthStencilView && hw->depthStencilView->resource == r) hwBindDepthTarget(hw, nullptr);
    if (hw->stencilView && hw->stencilView->resource == r) {
      // The same steps as binding a null stencil view in hwSetRenderTargets: the use is given back
      // before the pointer is cleared, since the resource is reached through it.
      dropUse(hw->stencilView->resource);
      hw->stencilView = nullptr;
      hw->stencilBound = 0;
      hw->dirty.outputDirty |= kHwOutStencilBinding;
      hw->targetsChanged |= kChangedStencil;
    }
  }
}

namespace {

// Visits the main and the twin resource of each existing surface; empty slots and headers without
// a resource are skipped. A companion resource is not visited.
template <typename Fn>
void forEachSurfaceResource(DrawableDevice* d, Fn fn) {
  for (const SurfaceBufferDesc& b : d->surfaceBuffers) {
    const HwSurface* s = b.surface;
    if (!s) continue;
    if (s->resource && s->resource->resource) fn(s->resource->resource);
    if (s->twinResource && s->twinResource->resource) fn(s->twinResource->resource);
  }
}

}  // namespace

void hwAttachDrawableSurfaces(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw || !gc->drawDevice) return;
  // Applies to the draw drawable alone; hwDetachDrawableSurfaces visits the same set to undo it.
  forEachSurfaceResource(gc->drawDevice, [&](CilResource* r) { cilBindSurfaceAsTexture(&hw->device, r); });
}

void hwDetachDrawableSurfaces(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw || !gc->drawDevice) return;
  forEachSurfaceResource(gc->drawDevice, [&](CilResource* r) { cilUnbindSurfaceAsTexture(&hw->device, r); });
}

// ---------------------------------------------------------------- for present, regions and clears

void hwCopySurfaceRect(const RECT* target, const RECT* source, HwContext* hw, const HwSurface* sourceSurface,
                       const HwSurface* targetSurface) {
  // The headers are tested here, but the resources inside them are passed on as they are. A null
  // rectangle leaves its box zeroed in the descriptor.
  if (!hw || !sourceSurface || !targetSurface || !sourceSurface->resource || !targetSurface->resource) return;
  CilBltDesc blt = {};
  blt.source = sourceSurface->resource->resource;
  blt.target = targetSurface->resource->resource;
  if (source) blt.sourceBox = {source->left, source->top, source->right, source->bottom, 0, 1};
  if (target) blt.targetBox = {target->left, target->top, target->right, target->bottom, 0, 1};
  cilBlt(&hw->device, &blt);
}

// A multisampled buffer keeps its pixels with its sample storage until it is
// resolved; the present hands the kernel the surface itself, so every face
// and level is resolved into it first (the resolve skips what is already
// resolved or was not written since).
void hwResolveDrawableBuffer(DrawableDevice* d, HwContext* hw, uint32_t front) {
  if (!d || !hw) return;
  // Any non-zero value selects the front, which for a pbuffer is its own front surface; zero
  // selects the back left.
  const SurfaceBufferDesc* b = bufferOf(d, front ? frontIndex(d) : kSurfBackLeft);
  const HwSurface* s = b ? b->surface : nullptr;
  CilResource* r = s && s->resource ? s->resource->resource : nullptr;
  if (!r || !(r->layout & kCilLayoutAntiAliased)) return;
  // Samples may hang off the colour group or the depth group; with neither there is nothing to
  // resolve.
  const bool samples = (r->colourGroup && r->colourGroup->samples) || (r->depthGroup && r->depthGroup->samples);
  if (!samples) return;
  for (uint32_t n = 0; n < r->subresourceCount; ++n) cilResolveSubresource(&hw->device, r, n, 0);
}

void hwExchangeBuffers(HwContext*, DrawableDevice* d) {
  // Exchanging is limited to an exclusive drawable with fewer than two references; otherwise the
  // surfaces stay where they are.
  if (!d || drawableRefCount(d) >= 2 || !d->exclusive) return;
  SurfaceBufferDesc* front = bufferOf(d, frontIndex(d));
  SurfaceBufferDesc* backLeft = bufferOf(d, kSurfBackLeft);
  SurfaceBufferDesc* backRight = bufferOf(d, kSurfBackRight);
  // With a wanted back right buffer the three surfaces rotate: front A, back left B and back right
  // C become front B, back left C and back right A. Sizes and formats stay with the descriptors,
  // so the surfaces must match in both.
  if (d->backRightWanted) {
    HwSurface* oldBackLeft = backLeft->surface;
    backLeft->surface = backRight->surface;
    backRight->surface = front->surface;
    front->surface = oldBackLeft;
  } else if (d->visual.doubleBuffer) {
    HwSurface* t = front->surface;
    front->surface = backLeft->surface;
    backLeft->surface = t;
  }
}

// Views are stored face by face: with 5 levels, face 2 and level 1 give entry 2 * 5 + 1 = 11. A
// surface without such a table returns its one target view and ignores face and level.
CilViewDesc* hwSubresourceForBinding(const HwSurface* s, uint32_t face, uint32_t level) {
  if (!s) return nullptr;
  if (!s->faceLevelViews) return s->renderTargetView;
  if (face >= s->faceCount || level >= s->levelCount) return nullptr;
  return s->faceLevelViews[face * s->levelCount + level];
}

BOOL hwEnsureTwinSurface(DrawableDevice* d) {
  if (!d) return FALSE;
  // A twin that exists is kept whatever its format, so repeated calls are cheap.
  if (d->surfaceBuffers[kSurfTwin].surface) return TRUE;
  // A drawable without a texture twin of its own keeps its accumulation
  // buffer there, of the accumulation format, from the first clear or
  // glAccum that needs it.
  const uint32_t format = d->twinFormat ? d->twinFormat : d->accumFormat;
  if (!format) return FALSE;
  // Brings the twin's descriptor to the drawable's current size before a surface is made from it.
  hwComputeSurfaceLayout(d);
  return createSurface(nullptr, d, kSurfTwin, kSurfaceTextureTwin, formatOf(nullptr, format), nullptr, false)
             ? TRUE
             : FALSE;
}

}  // namespace zticd
