// Framebuffer and renderbuffer objects on the chip: renderbuffer resources
// and views, application framebuffers bound as draw and read targets, the
// reaction to attachment changes, rendered-texture marks and blits.
#include "hw/surfaces/hw_framebuffers.h"

#include <algorithm>

#include <GL/gl.h>
#include <GL/glext.h>

#include "chip/cil_blt.h"
#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/texture_objects.h"
#include "glcore/name_table.h"
#include "hw/device/hw_context.h"
#include "hw/present/hw_drawables.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/textures/hw_texture_formats.h"
#include "hw/state/hw_output_state.h"
#include "hw/textures/hw_textures.h"
#include "hw/state/hw_stage_state.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

// Turns GL framebuffer state into the views that the hardware context draws to, reads from and
// blits between. Binding first prepares the attached textures, making or rebuilding resources
// until the needed views exist, and then looks those views up and installs them as draw or read
// targets. Renderbuffers get their resource and view earlier, in validation, and the lookup merely
// finds them. Changing an attachment clears the affected target at once, since views are held as
// plain pointers. Blits work from the views already installed in the hardware context, so the
// bindings must be current before one is issued.
constexpr uint32_t kBindRenderTarget = 0x1;
constexpr uint32_t kBindDepth = 0x2;
constexpr uint32_t kBindStencil = 0x4;
constexpr uint32_t kDimension2D = 3;
constexpr uint32_t kLayoutMultisample = 0x2;
constexpr uint32_t kFilterLinear = 2;
constexpr uint32_t kAllBuffersWritten = 0xFFFFFFFFu;
// TextureFormatInfo ids of the combined depth-stencil layouts.
constexpr uint32_t kFormatDepth24Stencil8 = 60;
constexpr uint32_t kFormatDepth32FStencil8 = 111;

// Can be null; the code here tests the result before using the hardware context.
HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

// Null when the context or its adapter is absent. Renderbuffer validation then falls back to chip
// class 0 and surface kind 0.
const AdapterInfo* adapterInfoOf(const HwContext* hw) { return hw && hw->adapter ? hw->adapter->info : nullptr; }

RenderbufferHwRecord* recordOf(RenderbufferObject* r) { return static_cast<RenderbufferHwRecord*>(r->backEnd); }

RenderbufferObject* renderbufferNamed(GlContext* gc, uint32_t name) {
  return static_cast<RenderbufferObject*>(gcNameTableLookup(gc->names[kNamesRenderbuffers], name));
}

TextureObject* textureNamed(GlContext* gc, uint32_t name) {
  return static_cast<TextureObject*>(gcFindAttachableTexture(gc, name));
}

// Slices of a layered attachment: six faces for cube maps, times the
// level's layers (array layers, or depth slices of a 3D level).
uint32_t layeredSlices(const TextureObject* t, const HwTextureLevel& l) {
  // Array textures take the count from layerCount, others from depth, and a zero counts as one. A
  // cube map level of depth 1 gives 6 * 1 = 6 slices; a 3D level of depth 16 gives 1 * 16 = 16.
  const bool array = t->targetKind == kTexture1DArray || t->targetKind == kTexture2DArray;
  const uint32_t layers = array ? l.layerCount : l.depth;
  return (t->targetKind == kTextureCubeMap ? 6u : 1u) * (layers ? layers : 1u);
}

// Guards the indexing of t->levels by face and level. A width of zero counts as a level without an
// image, so nothing gets attached for it.
bool levelExists(const TextureObject* t, const FramebufferAttachment& a) {
  return t->levels && a.face >= 0 && a.face < t->faceCount && a.level >= 0 && a.level < t->levelCount &&
         t->levels[a.face][a.level].width > 0;
}

// The HwTextureLevel an attachment names and the slice record of its layer.
HwTextureLevel* attachedLevel(HwTexture* h, const FramebufferAttachment& a) {
  // Level and face are not range-checked here, so callers run levelExists first. A layered
  // attachment goes through face 0, whose record holds the one view that spans the slices.
  return h && h->levels ? &h->levels[a.layered ? 0 : a.face][a.level] : nullptr;
}
HwTextureSlice* attachedSlice(HwTextureLevel* l, const FramebufferAttachment& a) {
  // The negative test comes before the cast to unsigned. A layer at or past the level's depth
  // yields no slice, and so no view.
  if (!l || !l->slices || a.layer < 0 || static_cast<uint32_t>(a.layer) >= l->depth) return nullptr;
  return &l->slices[a.layer];
}

CilViewDesc* viewOf(GlContext* gc, const FramebufferAttachment& a) { return hwAttachmentView(gc, a); }

}  // namespace

// A pure lookup that creates nothing: texture views must have been made by prepareAttachedTexture,
// renderbuffer views by hwValidateRenderbuffer. An empty attachment has neither type and falls out
// with null.
CilViewDesc* hwAttachmentView(GlContext* gc, const FramebufferAttachment& a) {
  if (a.type == GL_RENDERBUFFER) {
    RenderbufferObject* r = renderbufferNamed(gc, a.name);
    RenderbufferHwRecord* rec = r ? recordOf(r) : nullptr;
    return rec ? rec->view : nullptr;
  }
  if (a.type != GL_TEXTURE) return nullptr;
  TextureObject* t = textureNamed(gc, a.name);
  if (!t || !levelExists(t, a)) return nullptr;
  HwTextureLevel* l = attachedLevel(hwTextureOf(t), a);
  if (!l) return nullptr;
  // A layered attachment has its view on the level record, a single-layer one on the slice record;
  // the two are made and kept independently.
  if (a.layered) return l->levelView;
  HwTextureSlice* s = attachedSlice(l, a);
  return s ? s->view : nullptr;
}

namespace {

// The type test keeps two empty attachments from counting as one object. Only type and name are
// compared, not level, face or layer; when they match, callers use the depth view for stencil as
// well.
bool sameObject(const FramebufferAttachment& x, const FramebufferAttachment& y) {
  return x.type != 0 && x.type == y.type && x.name == y.name;
}

// Leaves the record itself alive but empty, so it can be filled again by validation or freed by
// hwReleaseRenderbuffer.
void releaseResource(GlContext* gc, RenderbufferHwRecord* rec) {
  HwContext* hw = hwOf(gc);
  if (rec->resource && rec->resource->resource) {
    CilResource* r = rec->resource->resource;
    // Bindings go before memory: the hardware context holds raw view pointers, and the comparisons
    // below read through those views, so they have to run while view and resource still exist.
    if (hw && (r->usage & (kBindRenderTarget | kBindDepth | kBindStencil))) {
      hwUnbindResources(hw, &r, 1);
      if (hw->readDepthView && hw->readDepthView->resource == r) hw->readDepthView = nullptr;
      if (hw->readStencilView && hw->readStencilView->resource == r) hw->readStencilView = nullptr;
    }
  }
  if (rec->view) gc->services.free(gc, rec->view);
  hwDestroyResourceBlock(gc, rec->resource);
  rec->view = nullptr;
  rec->resource = nullptr;
}

// Use flags a texture attached at a point needs.
uint32_t wantedUse(uint32_t point) {
  // Points below kAttachmentDepth are the colour attachments. Everything past the depth point is
  // treated as stencil, which fits the loop in prepareAttachedTextures that walks the attachment
  // array.
  if (point < kAttachmentDepth) return kHwTextureCreated | kHwTextureColorTarget;
  return point == kAttachmentDepth ? kHwTextureCreated | kHwTextureDepthTarget
                                   : kHwTextureCreated | kHwTextureStencilTarget;
}

// Brings one attached texture to a state where hwAttachmentView can find its view. It settles the
// use flags, then marks the view as needed, then takes one of three ways: create the resource,
// recreate it for a new use, or just add the missing view to the resource it has.
void prepareAttachedTexture(GlContext* gc, uint32_t point, const FramebufferAttachment& a) {
  TextureObject* t = textureNamed(gc, a.name);
  if (!t || !levelExists(t, a)) return;
  HwTexture* h = hwTextureOf(t);
  // A texture that was never bound has no hardware record yet; binding it makes one. If there is
  // still none, the attachment stays without a view.
  if (!h) {
    hwBindTexture(gc, t);
    h = hwTextureOf(t);
    if (!h) return;
  }
  const uint32_t levelFormat = t->levels[a.face][a.level].formatInfo ? t->levels[a.face][a.level].formatInfo->id
                                                                      : kHwNoFormat;
  const uint32_t wanted = wantedUse(point);
  const uint32_t before = h->useFlags;
  // Combined depth-stencil formats gather flags, others replace them. A depth 24 stencil 8 texture
  // attached at both points gets the depth flag on the first pass and the stencil flag on the
  // second; replacing would drop the depth use and force a rebuild on every pass.
  if ((h->useFlags & wanted) != wanted) {
    if (levelFormat == kFormatDepth24Stencil8 || levelFormat == kFormatDepth32FStencil8)
      h->useFlags |= wanted;
    else
      h->useFlags = wanted;
  }
  // Compared with the flags at entry, because a resource made for other uses has to be recreated
  // before a target view on it makes sense.
  const bool usageChanged = h->useFlags != before;
  HwTextureLevel* l = attachedLevel(h, a);
  if (!l) return;
  HwTextureSlice* slice = nullptr;
  // The marks are set ahead of the rebuild branches, which return without making a view here; the
  // mark is how the request reaches them.
  if (a.layered) {
    l->needsLevelView = 1;
  } else {
    slice = attachedSlice(l, a);
    if (slice) slice->needsView = 1;
  }
  // The resource must reach both the texture's own top level and the attached one. With
  // effectiveMaxLevel 0 and attached level 2, highest is 2 and at least 3 levels are needed, so a
  // one-level resource is replaced.
  const int32_t highest = std::max(t->effectiveMaxLevel, a.level);
  if (!h->resource || h->resourceLevels < static_cast<uint32_t>(highest) + 1 || h->resourceFormat != levelFormat) {
    hwCreateTextureResource(gc, t, levelFormat, highest < t->levelCount ? highest : t->levelCount - 1);
    return;
  }
  // Reached only when the level count and format already fit, so the change of use is the sole
  // reason to rebuild.
  if (usageChanged) {
    hwRecreateTextureResource(gc, t);
    return;
  }
  // Views take the format of the resource as it was actually made, not the format id of the
  // texture level.
  const uint32_t cil = h->resource->resource->format;
  const bool colour = point < kAttachmentDepth;
  // For a single-layer view the face selects the array layer, while a.layer is passed separately
  // as the first slice with a count of 1.
  const uint32_t layer = static_cast<uint32_t>(a.face);
  if (a.layered) {
    // An existing view is kept; making another would lose the pointer to the first, which may be
    // bound as a target.
    if (l->levelView) return;
    const uint32_t slices = layeredSlices(t, *l);
    l->levelView = colour ? hwCreateRenderTargetView(gc, h->resource, cil, 0, a.level, 0, slices)
                          : hwCreateDepthStencilView(gc, h->resource, cil, 0, a.level, 0, slices);
  } else if (slice && !slice->view) {
    slice->view = colour ? hwCreateRenderTargetView(gc, h->resource, cil, layer, a.level, a.layer, 1)
                         : hwCreateDepthStencilView(gc, h->resource, cil, layer, a.level, a.layer, 1);
  }
}

// Renderbuffer attachments are skipped, as their views come from hwValidateRenderbuffer.
void prepareAttachedTextures(GlContext* gc, FramebufferObject* f) {
  for (uint32_t i = 0; i < kFramebufferAttachments; ++i)
    if (f->attachments[i].type == GL_TEXTURE) prepareAttachedTexture(gc, i, f->attachments[i]);
}

// Expects prepared attachments: a missing view is passed on as a null target. Draw buffers
// {attachment 2, none, attachment 0} give colour[0] the view of attachment 2, colour[1] null and
// colour[2] the view of attachment 0, while attachmentSlots[2] becomes 0 and attachmentSlots[0]
// becomes 2.
void setDrawTargets(GlContext* gc, HwContext* hw, FramebufferObject* f) {
  void* colour[kHwColorTargets] = {};
  // Cleared first, so that attachments not named by a draw buffer do not keep a slot from the
  // previous framebuffer.
  for (uint8_t& slot : hw->attachmentSlots) slot = kHwNoAttachmentSlot;
  for (uint32_t slot = 0; slot < kFramebufferDrawBuffers && slot < kHwColorTargets; ++slot) {
    const uint32_t buffer = f->drawBuffers[slot];
    if (buffer < GL_COLOR_ATTACHMENT0 || buffer > GL_COLOR_ATTACHMENT7) continue;
    const uint32_t n = buffer - GL_COLOR_ATTACHMENT0;
    hw->attachmentSlots[n] = static_cast<uint8_t>(slot);
    colour[slot] = viewOf(gc, f->attachments[n]);
    // Here output n goes to target n. The pixel stage is marked dirty only where the previous
    // mapping differed, which avoids needless work when switching between application
    // framebuffers.
    if (hw->targetDrawBuffer[slot] != slot) hw->dirty.pixelStageDirty |= kHwStageOutputMapping;
    hw->targetDrawBuffer[slot] = slot;
  }
  const FramebufferAttachment& depth = f->attachments[kAttachmentDepth];
  const FramebufferAttachment& stencil = f->attachments[kAttachmentStencil];
  const bool oneObject = sameObject(depth, stencil);
  CilViewDesc* depthView = viewOf(gc, depth);
  // With one object behind both points the depth view serves for stencil too, and the flag stored
  // next tells hwBlitFramebuffer to take the stencil plane from that view's resource.
  CilViewDesc* stencilView = oneObject ? depthView : viewOf(gc, stencil);
  hw->drawDepthStencilOneObject = oneObject ? 1 : 0;
  hwSetRenderTargets(hw, f->integerFormat, f->floatFormat, 0, oneObject ? 1 : 0, colour, depthView, stencilView,
                     kAllBuffersWritten);
  hwSetDrawYFlip(hw, 0);  // application framebuffers are stored in GL row order
  // The targets no longer belong to a window, so the note of whose window buffers are bound is
  // dropped.
  hw->windowTargetsOf = nullptr;
}

// The read counterpart of setDrawTargets, with a single colour view. A read buffer outside the
// eight colour attachments, such as GL_NONE, leaves it null, and blits then skip colour.
void setReadTargets(GlContext* gc, HwContext* hw, FramebufferObject* f) {
  CilViewDesc* colour = nullptr;
  if (f->readBuffer >= GL_COLOR_ATTACHMENT0 && f->readBuffer <= GL_COLOR_ATTACHMENT7)
    colour = viewOf(gc, f->attachments[f->readBuffer - GL_COLOR_ATTACHMENT0]);
  const FramebufferAttachment& depth = f->attachments[kAttachmentDepth];
  const FramebufferAttachment& stencil = f->attachments[kAttachmentStencil];
  const bool oneObject = sameObject(depth, stencil);
  CilViewDesc* depthView = viewOf(gc, depth);
  CilViewDesc* stencilView = oneObject ? depthView : viewOf(gc, stencil);
  hwSetReadTargets(hw, colour, depthView, stencilView);
  // Kept beside the views because a later blit looks at the read modes, not at the framebuffer
  // object.
  hw->readModes[kHwReadModeInteger] = f->integerFormat;
  hw->readModes[kHwReadModeOneObject] = oneObject ? 1 : 0;
}

// Drops the stencil view from the draw targets.
void dropStencilTarget(HwContext* hw) {
  // Without a bound stencil view there is no use to give back, so a second call changes nothing.
  if (!hw->stencilView) return;
  CilResource* r = hw->stencilView->resource;
  if (r) cilDropUse(r);
  hw->stencilView = nullptr;
  hw->stencilBound = 0;
  hw->dirty.outputDirty |= kHwOutStencilBinding;
}

// The window framebuffer, name 0, has no attachments to change. One object may be bound for both
// reading and drawing, so the read test does not return and the draw side is handled as well.
void unbindChangedAttachment(GlContext* gc, FramebufferObject* f, uint32_t attachment) {
  HwContext* hw = hwOf(gc);
  if (!hw || f->name == 0) return;
  // The read side only keeps the views; the next validation sets them again.
  if (f == gc->framebuffers.read) {
    // Only the attachment currently selected for reading is held by the context; a change to
    // another colour attachment leaves the read view alone.
    if (attachment < kAttachmentDepth && f->readBuffer == GL_COLOR_ATTACHMENT0 + attachment)
      hw->readColorView = nullptr;
    if (attachment == kAttachmentDepth || attachment == kAttachmentDepthStencil) hw->readDepthView = nullptr;
    if (attachment == kAttachmentStencil || attachment == kAttachmentDepthStencil) hw->readStencilView = nullptr;
  }
  if (f != gc->framebuffers.draw) return;
  // Finds the slot by searching the draw buffers, as attachment number and slot can differ. An
  // attachment that no draw buffer names is not bound, and the search ends without doing anything.
  auto unbindColour = [&](uint32_t n) {
    for (uint32_t slot = 0; slot < kFramebufferDrawBuffers && slot < kHwColorTargets; ++slot)
      if (f->drawBuffers[slot] == GL_COLOR_ATTACHMENT0 + n) {
        hwBindColourTarget(hw, nullptr, slot);
        return;
      }
  };
  if (attachment < kAttachmentDepth) {
    unbindColour(attachment);
    return;
  }
  // The combined point matches both tests, so depth and stencil are released together.
  if (attachment == kAttachmentDepth || attachment == kAttachmentDepthStencil) hwBindDepthTarget(hw, nullptr);
  if (attachment == kAttachmentStencil || attachment == kAttachmentDepthStencil) dropStencilTarget(hw);
}

// One edge of a blit rectangle on a surface of size w x h, upper bounds
// exclusive; bottom-up surfaces count rows from the other end.
CilBltBox blitBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, int32_t h, bool bottomUp) {
  // Edges are clamped to the surface: on a width of 100, x from -5 to 120 becomes 0 to 100. For
  // bottom-up surfaces each y becomes h - y with the edge order kept, so with h = 100, y0 = 10 and
  // y1 = 30 give top 90 and bottom 70.
  CilBltBox box = {};
  box.left = std::max(0, x0);
  box.right = std::min(w, x1);
  if (bottomUp) {
    box.top = std::max(0, h - y0);
    box.bottom = std::min(h, h - y1);
  } else {
    box.top = std::max(0, y0);
    box.bottom = std::min(h, y1);
  }
  // Blits cover a single slice; a layer is chosen by the view's subresource, not by the box.
  box.front = 0;
  box.back = 1;
  return box;
}

// The size of the subresource a view names (the resource's own size when
// it has no subresource records).
void surfaceSize(const CilResource* r, uint32_t subresource, int32_t* w, int32_t* h) {
  // A view on a smaller mip level must be clamped to that level's size, not to the size of the
  // whole resource.
  if (r->subresources && subresource < r->subresourceCount) {
    *w = static_cast<int32_t>(r->subresources[subresource].width);
    *h = static_cast<int32_t>(r->subresources[subresource].height);
    return;
  }
  *w = static_cast<int32_t>(r->width);
  *h = static_cast<int32_t>(r->height);
}

// Both rectangles are in x0, y0, x1, y1 order in GL coordinates. They stay unflipped here, because
// the row flip needs the surface height, which differs between the views of one blit.
struct BlitRects {
  int32_t src[4];
  int32_t dst[4];
  uint32_t filter;
  bool readBottomUp;
  bool drawBottomUp;
};

// The resources are passed apart from the views because a stencil blit may replace the view's
// resource by its stencil plane; the subresource numbers still come from the views.
void blitViews(HwContext* hw, const CilViewDesc* from, CilResource* source, const CilViewDesc* to,
               CilResource* target, const BlitRects& r) {
  if (!source || !target) return;
  CilBltDesc d = {};
  d.source = source;
  d.target = target;
  d.sourceSubresource = from->subresource;
  d.targetSubresource = to->subresource;
  int32_t sw = 0, sh = 0, tw = 0, th = 0;
  surfaceSize(source, from->subresource, &sw, &sh);
  surfaceSize(target, to->subresource, &tw, &th);
  d.sourceBox = blitBox(r.src[0], r.src[1], r.src[2], r.src[3], sw, sh, r.readBottomUp);
  d.targetBox = blitBox(r.dst[0], r.dst[1], r.dst[2], r.dst[3], tw, th, r.drawBottomUp);
  d.filterMode = r.filter;
  cilBlt(&hw->device, &d);
}

// Application framebuffers are stored top-down; a window whose GL rows run
// against its surface rows is bottom-up.
bool windowBottomUp(const FramebufferObject* f, const DrawableDevice* d) {
  // A null framebuffer counts as the window, and without a drawable the answer is false.
  return (!f || f->name == 0) && d && d->yInverted;
}

// The stencil plane of a combined depth-stencil resource.
CilResource* stencilPlaneOf(CilResource* r) {
  // Falls back to the resource itself when it has no separate stencil plane, and passes null
  // through for blitViews to reject.
  return r && r->depthGroup && r->depthGroup->stencil ? r->depthGroup->stencil : r;
}

}  // namespace

uint32_t hwRenderbufferFormatClass(uint32_t f) {
  // The range tests rely on the numeric order of the GL enums: GL_RGBA8, for one, lies between
  // GL_RGB4 and GL_RGBA16. Formats outside these ranges are listed one by one below.
  if (f == GL_RGB || f == GL_RGBA || f == GL_R3_G3_B2 || (f >= GL_RGB4 && f <= GL_RGBA16) ||
      (f >= GL_R8 && f <= GL_RG32UI))
    return kRenderbufferClassColor;
  switch (f) {
    case GL_RGBA32F: case GL_RGB32F: case GL_RGBA16F: case GL_R11F_G11F_B10F: case GL_RGB565:
    case GL_RGBA32UI: case GL_RGB32UI: case GL_RGBA16UI: case GL_RGB16UI: case GL_RGBA8UI: case GL_RGB8UI:
    case GL_RGBA32I: case GL_RGB32I: case GL_RGBA16I: case GL_RGB16I: case GL_RGBA8I: case GL_RGB8I:
      return kRenderbufferClassColor;
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
      return kRenderbufferClassDepth;
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: case GL_DEPTH32F_STENCIL8:
      return kRenderbufferClassDepthStencil;
    case GL_STENCIL_INDEX: case GL_STENCIL_INDEX1: case GL_STENCIL_INDEX4: case GL_STENCIL_INDEX8:
    case GL_STENCIL_INDEX16:
      return kRenderbufferClassStencil;
    // Unlisted formats end here, and hwValidateRenderbuffer then refuses the renderbuffer.
    default:
      return kRenderbufferClassNone;
  }
}

int32_t hwEffectiveRenderbufferSamples(uint32_t chipClass, int32_t requested) {
  // Chip class 12 rounds up to 2, 4 or 8: a request for 3 stores 4 and one for 5 stores 8, while
  // values up to 1 or above 8 come back unchanged. Other classes know only none or four, so 2 and
  // 8 both give 4.
  if (chipClass == 12) {
    if (requested <= 1 || requested > 8) return requested;
    if (requested == 2) return 2;
    return requested <= 4 ? 4 : 8;
  }
  return requested <= 1 ? 0 : 4;
}

void hwCreateRenderbufferStorage(GlContext* gc, RenderbufferObject* r) {
  // An existing record is kept, so validation can call this each time without leaking the old one.
  if (!r || r->backEnd) return;
  r->backEnd = gc->services.calloc(gc, 1, sizeof(RenderbufferHwRecord));
}

// Rebuilds the storage from the object's current format, size and sample count, and returns 1 only
// when both resource and view exist.
uint8_t hwValidateRenderbuffer(GlContext* gc, RenderbufferObject* r) {
  HwContext* hw = hwOf(gc);
  if (!r || !hw) return 0;
  hwCreateRenderbufferStorage(gc, r);
  RenderbufferHwRecord* rec = recordOf(r);
  if (!rec) return 0;
  // The old storage goes before the new format is judged. A renderbuffer with an unsupported
  // format therefore ends with no view, and hwAttachmentView answers null for it.
  releaseResource(gc, rec);
  const AdapterInfo* info = adapterInfoOf(hw);
  r->effectiveSamples = hwEffectiveRenderbufferSamples(info ? info->chipClass : 0, r->samples);
  r->formatClass = hwRenderbufferFormatClass(r->internalFormat);
  if (r->formatClass == kRenderbufferClassNone) return 0;
  // Colour is the default; the tests below replace it for the three other classes, with the
  // combined class taking both the depth and the stencil bit.
  uint32_t bind = kBindRenderTarget;
  if (r->formatClass == kRenderbufferClassDepth) bind = kBindDepth;
  if (r->formatClass == kRenderbufferClassDepthStencil) bind = kBindDepth | kBindStencil;
  if (r->formatClass == kRenderbufferClassStencil) bind = kBindStencil;
  r->formatId = hwChooseTextureFormat(gc, r->internalFormat, 0, 0);
  HwResourceDesc d = {};
  d.placement = hwMapSurfaceModeCode(info ? info->surfaceResourceKind : 0);
  d.dimension = kDimension2D;
  d.width = static_cast<uint32_t>(r->width);
  d.height = static_cast<uint32_t>(r->height);
  d.depth = 1;
  d.levels = 1;
  d.layers = 1;
  d.samples = static_cast<uint32_t>(r->effectiveSamples);
  // Effective counts of 0 and 1 both mean a plain surface; only more than one sample selects the
  // multisample layout.
  d.multisample = r->effectiveSamples > 1 ? 1 : 0;
  d.layout = r->effectiveSamples > 1 ? kLayoutMultisample : 0;
  d.bind = bind;
  d.format = hwAdapterFormatEntry(info, r->formatId);
  rec->resource = hwCreateResourceBlock(gc, d);
  if (!rec->resource) return 0;
  // The middle branch serves depth and combined formats, since both carry the depth bit.
  // Stencil-only storage is left for the last branch.
  if (bind == kBindRenderTarget)
    rec->view = hwCreateRenderTargetView(gc, rec->resource, d.format, 0, 0, 0, 1);
  else if (bind & kBindDepth)
    rec->view = hwCreateDepthStencilView(gc, rec->resource, d.format, 0, 0, 0, 1);
  else
    rec->view = hwCreateWholeDepthStencilView(gc, rec->resource, d.format);
  if (!rec->view) {
    hwDestroyResourceBlock(gc, rec->resource);
    return 0;
  }
  return 1;
}

// Clearing backEnd after the free makes a repeated release harmless and lets a later validation
// allocate a new record.
void hwReleaseRenderbuffer(GlContext* gc, RenderbufferObject* r) {
  RenderbufferHwRecord* rec = r ? recordOf(r) : nullptr;
  if (!rec) return;
  releaseResource(gc, rec);
  gc->services.free(gc, rec);
  r->backEnd = nullptr;
}

void hwBindDrawFramebuffer(GlContext* gc, FramebufferObject*, FramebufferObject* next) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  // The targets follow the binding stored in the context, while next only says whose textures to
  // prepare. The context must already hold next for both steps to concern the same framebuffer.
  FramebufferObject* bound = gc->framebuffers.draw;
  // Preparing comes first because setDrawTargets only looks views up and would install null for a
  // texture without one.
  if (next && next->name != 0) prepareAttachedTextures(gc, next);
  if (bound && bound->name != 0)
    setDrawTargets(gc, hw, bound);
  else
    hwBindWindowDrawBuffers(gc);
}

void hwBindReadFramebuffer(GlContext* gc, FramebufferObject*, FramebufferObject* next) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  // As on the draw side, the context's own binding decides between application and window targets.
  FramebufferObject* bound = gc->framebuffers.read;
  if (next && next->name != 0) prepareAttachedTextures(gc, next);
  if (bound && bound->name != 0)
    setReadTargets(gc, hw, bound);
  else
    hwBindWindowReadBuffer(gc);
}

// A changed attachment lets go of the view of what it held at once, also
// when another image takes its place (the next validation binds that one):
// the object it came from may go with its last reference right after.
void hwTextureAttachmentChanged(GlContext* gc, FramebufferObject* f, uint32_t attachment, void*, int32_t, int32_t,
                                int32_t, uint8_t) {
  unbindChangedAttachment(gc, f, attachment);
}

void hwRenderbufferAttachmentChanged(GlContext* gc, FramebufferObject* f, uint32_t attachment, RenderbufferObject*) {
  unbindChangedAttachment(gc, f, attachment);
}

uint8_t hwCheckFramebufferStatus(GlContext* gc, void* framebuffer) {
  auto* f = static_cast<FramebufferObject*>(framebuffer);
  return f && gcCheckFramebufferCompleteness(gc, f) ? 1 : 0;
}

void hwMarkRenderedTextures(GlContext* gc, HwContext*) {
  FramebufferObject* f = gc->framebuffers.draw;
  if (!f || f->name == 0) return;
  for (const FramebufferAttachment& a : f->attachments) {
    // Levels of 32 and above are left out because they would shift past the 32-bit mask. Level 3
    // uses bit 0x8, which is set in validLevels and cleared in storedLevels.
    if (a.type != GL_TEXTURE || a.level < 0 || a.level >= 32) continue;
    TextureObject* t = textureNamed(gc, a.name);
    HwTexture* h = t ? hwTextureOf(t) : nullptr;
    if (!h) continue;
    const uint32_t bit = 1u << a.level;
    h->validLevels |= bit;
    t->storedLevels &= ~bit;
  }
}

void hwBlitFramebuffer(GlContext* gc, int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0,
                       int32_t dstY0, int32_t dstX1, int32_t dstY1, uint32_t mask, uint32_t filter) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  // Filters other than GL_LINEAR become 0. Each side gets its own row direction, so a blit between
  // a window and an application framebuffer can flip rows on one side only.
  BlitRects r = {{srcX0, srcY0, srcX1, srcY1},
                 {dstX0, dstY0, dstX1, dstY1},
                 filter == GL_LINEAR ? kFilterLinear : 0,
                 windowBottomUp(gc->framebuffers.read, gc->readDevice),
                 windowBottomUp(gc->framebuffers.draw, gc->drawDevice)};
  if ((mask & GL_COLOR_BUFFER_BIT) && hw->readColorView) {
    // One read colour buffer is copied to every bound colour target; empty slots are passed over.
    for (uint32_t t = 0; t < kHwColorTargets; ++t) {
      CilViewDesc* target = hw->colorTargetViews[t];
      if (target) blitViews(hw, hw->readColorView, hw->readColorView->resource, target, target->resource, r);
    }
  }
  if ((mask & GL_DEPTH_BUFFER_BIT) && hw->readDepthView && hw->depthStencilView)
    blitViews(hw, hw->readDepthView, hw->readDepthView->resource, hw->depthStencilView,
              hw->depthStencilView->resource, r);
  if (mask & GL_STENCIL_BUFFER_BIT) {
    // Either side may keep stencil in a combined resource. That side then uses its depth view for
    // the subresource and the stencil plane for the data, so combined and separate stencil can be
    // blitted to each other.
    const bool readOne = hw->readModes[kHwReadModeOneObject] != 0;
    const CilViewDesc* from = readOne ? hw->readDepthView : hw->readStencilView;
    const CilViewDesc* to = hw->drawDepthStencilOneObject ? hw->depthStencilView : hw->stencilView;
    if (from && to) {
      CilResource* source = readOne ? stencilPlaneOf(from->resource) : from->resource;
      CilResource* target = hw->drawDepthStencilOneObject ? stencilPlaneOf(to->resource) : to->resource;
      blitViews(hw, from, source, to, target, r);
    }
  }
  // Window buffers have no textures behind them, so only application framebuffers need their
  // levels marked.
  if (gc->framebuffers.draw && gc->framebuffers.draw->name != 0) hwMarkRenderedTextures(gc, hw);
}

}  // namespace zticd
