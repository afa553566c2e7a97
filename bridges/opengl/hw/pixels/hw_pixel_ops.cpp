// Pixel operations on the chip: the bracket that chooses the procedure set
// of each operation, and the read-back of framebuffer rectangles into
// temporary images for the pixel path.
#include "hw/pixels/hw_pixel_ops.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "chip/cil_blt.h"
#include "chip/cil_cpu_read.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "chip/cil_views.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "glcore/pixel_ops.h"
#include "glcore/raster_position.h"
#include "globjects/buffer_objects.h"
#include "hw/buffers/hw_buffers.h"
#include "pixel/client_images.h"
#include "context/gc_neighbours.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_encoders.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/draw/hw_draw_stages.h"
#include "hw/present/hw_drawables.h"
#include "hw/state/hw_emit_state.h"
#include "hw/state/hw_output_state.h"
#include "hw/draw/hw_vertex_capture.h"
#include "hw/draw/hw_vertex_streams.h"
#include "hw/device/hw_driver.h"
#include "hw/pixels/hw_pixel_transfers.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/surfaces/hw_accumulation_surfaces.h"
#include "ffshader/ffe_pixel_cache.h"
#include "ffshader/ffe_vertex_key.h"
#include "pixel/pixel_transfer.h"
#include "pixel/read_straight.h"

namespace zticd {

namespace {

constexpr uint32_t kDriverTypeUnorm24Low = 0x2FFFF;
// Bit of the output-state key's second byte that the software path sets.
constexpr uint8_t kKey1SoftwarePixels = 0x40;
// The scratch words of the context that hold the two temporary images.
constexpr int kImageSlot = 0;
constexpr int kStencilImageSlot = 1;

constexpr HwReadBackFormat kReadBackFormats[] = {
    {2, 16, GL_FLOAT, 2, GL_RGBA},
    {11, 8, GL_UNSIGNED_SHORT, 11, GL_RGBA},
    {20, 8, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 20, GL_DEPTH_STENCIL},
    {24, 4, GL_UNSIGNED_INT_10_10_10_2, 24, GL_RGBA},
    {28, 4, GL_UNSIGNED_BYTE, 80, GL_BGRA},
    {29, 4, GL_UNSIGNED_BYTE, 29, GL_RGBA},
    {35, 4, GL_UNSIGNED_SHORT, 35, GL_RG},
    {40, 4, GL_FLOAT, 40, GL_DEPTH_COMPONENT},
    {45, 4, kDriverTypeUnorm24Low, 45, GL_DEPTH_COMPONENT},
    {49, 2, GL_UNSIGNED_BYTE, 49, GL_RG},
    {55, 2, GL_UNSIGNED_SHORT, 55, GL_DEPTH_COMPONENT},
    {56, 2, GL_UNSIGNED_SHORT, 56, GL_RED},
    {61, 1, GL_UNSIGNED_BYTE, 61, GL_RED},
    {80, 4, GL_UNSIGNED_BYTE, 80, GL_BGRA},
    {82, 2, GL_UNSIGNED_SHORT_5_6_5, 82, GL_RGB},
    {84, 2, GL_UNSIGNED_SHORT_5_5_5_1, 84, GL_RGBA},
    {85, 2, GL_UNSIGNED_SHORT_4_4_4_4, 85, GL_RGBA},
    {132, 1, GL_UNSIGNED_BYTE, 132, GL_STENCIL_INDEX},
    {149, 4, GL_UNSIGNED_INT_24_8, 149, GL_DEPTH_STENCIL},
};

constexpr uint64_t kBltRawCopy = 0x10;
constexpr uint64_t kBltFromSurface = 0x20;
constexpr uint32_t kCilRgba8 = 28;
constexpr uint32_t kCilBgra8 = 80;

// Exchanges bytes 0 and 2 of each whole 4-byte pixel, a word at a time.
void swapRedBlue(void* image, uint32_t bytes) {
  auto* p = static_cast<uint8_t*>(image);
  for (uint32_t i = 0; i + 3 < bytes; i += 4) {
    uint32_t w;
    std::memcpy(&w, p + i, 4);
    w = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
    std::memcpy(p + i, &w, 4);
  }
}

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

bool readUpsideDown(const GlContext* gc) {
  return gc->readFramebufferName == 0 && gc->readDevice && gc->readDevice->yInverted;
}

CilResource* resourceOf(const CilViewDesc* view) { return view ? view->resource : nullptr; }

// Depth and stencil are one object when no separate stencil surface is
// bound beside the depth surface.
bool depthStencilOneObject(const HwContext* hw) {
  return !hw->readStencilView || resourceOf(hw->readStencilView) == resourceOf(hw->readDepthView);
}

CilResource* stencilSourceOf(const HwContext* hw, const CilViewDesc** view) {
  CilResource* depth = resourceOf(hw->readDepthView);
  if (depth && depth->depthGroup && depth->depthGroup->stencil && depthStencilOneObject(hw)) {
    *view = hw->readDepthView;
    return depth->depthGroup->stencil;
  }
  *view = hw->readStencilView;
  return resourceOf(hw->readStencilView);
}

// The subresource a read takes: the attachment's view names it on a user
// framebuffer; the window has one.
uint32_t subresourceOf(const GlContext* gc, const CilViewDesc* view) {
  return gc->readFramebufferName != 0 && view ? view->subresource : 0;
}

uint32_t alignmentOf(uint32_t pitch) {
  if (pitch % 8 == 0) return 8;
  if (pitch % 4 == 0) return 4;
  return pitch % 2 == 0 ? 2 : 1;
}

// The read images are the context's kept ones: a pixel operation's end only
// lets go of them.
void freeImages(GlContext* gc) {
  for (int slot : {kImageSlot, kStencilImageSlot}) gc->scratch[slot] = nullptr;
  PixelTransfer& t = gc->pixel.transferDescriptor;
  t.srcSurface = nullptr;
  t.srcStencilSurface = nullptr;
  t.srcSurfaceWidth = t.srcSurfaceHeight = t.srcSurfaceSkipPixels = t.srcSurfaceSkipRows = 0;
}

// The kept image of `slot` grown to at least `bytes`; null when no room.
void* keptImage(GlContext* gc, HwContext* hw, int slot, uint32_t bytes) {
  if (hw->readImages[slot] && hw->readImageBytes[slot] >= bytes) return hw->readImages[slot];
  if (hw->readImages[slot]) gc->services.free(gc, hw->readImages[slot]);
  hw->readImages[slot] = gc->services.alloc(gc, bytes);
  hw->readImageBytes[slot] = hw->readImages[slot] ? bytes : 0;
  return hw->readImages[slot];
}

// Copies the clipped area of one subresource into the kept image of `slot`,
// tightly packed in the table's copy format; null on failure.
void* readImage(GlContext* gc, int slot, CilResource* source, uint32_t sub, const HwReadClip& c,
                const HwReadBackFormat& f) {
  HwContext* hw = hwOf(gc);
  const uint32_t pitch = f.bytesPerPixel * static_cast<uint32_t>(c.width);
  const uint32_t bytes = pitch * static_cast<uint32_t>(c.height);
  void* image = keptImage(gc, hw, slot, bytes);
  if (!image) return nullptr;
  CilSizeRequest size = {};
  size.layout = kCilLayoutUserMemory;
  size.dimension = kCilDimTex2D;
  size.subresourceCount = 1;
  size.depth = 1;
  const uint32_t blockBytes = cilGetResourceSize(&hw->device, &size);
  if (!hw->readImageResource) hw->readImageResource = gc->services.calloc(gc, 1, blockBytes);
  void* block = hw->readImageResource;
  if (!block) return nullptr;
  std::memset(block, 0, blockBytes);
  auto* r = static_cast<CilResource*>(block);
  r->placement = 1;
  r->dimension = kCilDimTex2D;
  r->width = static_cast<uint32_t>(c.width);
  r->height = static_cast<uint32_t>(c.height);
  r->depth = r->mipLevels = r->arraySize = r->subresourceCount = 1;
  r->sampleCount = r->instanceCount = 1;
  r->layout = kCilLayoutUserMemory;
  r->format = f.copyFormat;
  r->bitsPerElement = 8 * f.bytesPerPixel;
  const CilUserMemory user = {r->width, r->height, 1, image, pitch, bytes};
  CilResourceCreateRequest create = {};
  create.resource = r;
  create.userMemory = &user;
  bool ok = cilCreateResource(&hw->device, &create) >= 0;
  if (ok) {
    CilBltDesc d = {};
    d.source = source;
    d.sourceSubresource = sub;
    d.target = r;
    d.sourceBox.left = c.x;
    d.sourceBox.right = c.x + c.width;
    if (readUpsideDown(gc)) {
      const int32_t h = static_cast<int32_t>(source->height);
      d.sourceBox.top = h - c.y - c.height;
      d.sourceBox.bottom = h - c.y;
    } else {
      d.sourceBox.top = c.y;
      d.sourceBox.bottom = c.y + c.height;
    }
    d.sourceBox.back = 1;
    d.targetBox = {0, 0, c.width, c.height, 0, 1};
    // The pixel path reads the image as soon as this returns: the CPU copy
    // of the blit entries, raw; an R, G, B, A surface then has its red and
    // blue bytes exchanged for the B, G, R, A copy.
    d.flags = kBltRawCopy | kBltFromSurface;
    ok = cilCpuBlt(&hw->device, &d) >= 0;
    if (ok && source->format == kCilRgba8 && f.copyFormat == kCilBgra8) swapRedBlue(image, bytes);
    cilDestroyResource(&hw->device, r);
  }
  return ok ? image : nullptr;
}

// A colour read wholly on an 8-bit R, G, B, A or B, G, R, A surface that the
// pixel path would only copy: the surface's elements go straight into the
// application's memory, bottom row first. False when it does not apply
// (nothing written).
bool readStraight(GlContext* gc, CilResource* source, uint32_t sub, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t format, uint32_t type, void* pixels) {
  if (source->format != kCilRgba8 && source->format != kCilBgra8) return false;
  if (x < 0 || y < 0 || int64_t{x} + width > int64_t{source->width} || int64_t{y} + height > int64_t{source->height})
    return false;
  PxStraightRead plan = {};
  if (!pxPlanStraightRead(gc, width, height, format, type, pixels, &plan)) return false;
  CilCpuReadRequest q = {};
  q.source = source;
  q.subresource = sub;
  q.left = x;
  q.width = width;
  q.height = height;
  if (readUpsideDown(gc)) {
    // Stored rows run downward: the box's top stored row is the
    // rectangle's top row.
    q.top = static_cast<int32_t>(source->height) - y - height;
    q.target = plan.firstRow + static_cast<int64_t>(height - 1) * plan.rowStride;
    q.targetPitch = -static_cast<int64_t>(plan.rowStride);
  } else {
    q.top = y;
    q.target = plan.firstRow;
    q.targetPitch = plan.rowStride;
  }
  q.form = plan.floats ? kCilReadRgbFloats : kCilReadBytes;
  // The surface's first byte is red (R, G, B, A) or blue (B, G, R, A).
  q.exchangeRedBlue = (source->format == kCilBgra8) == (plan.redFirst != 0);
  q.opaque = plan.opaque;
  q.byteToFloat = plan.byteToFloat;
  return cilCpuReadRows(&hwOf(gc)->device, &q) >= 0;
}

void useSoftware(GlContext* gc) { gc->deviceProcs = &gc->swHooks; }
void useHardware(GlContext* gc) { gc->deviceProcs = &gc->hw.device; }

}  // namespace

bool hwReadBackFormatOf(uint32_t surfaceFormat, HwReadBackFormat* out) {
  for (const HwReadBackFormat& f : kReadBackFormats)
    if (f.surfaceFormat == surfaceFormat) {
      *out = f;
      return true;
    }
  return false;
}

bool hwClipReadRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t surfaceWidth,
                    uint32_t surfaceHeight, HwReadClip* out) {
  if (width <= 0 || height <= 0) return false;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + width, surfaceWidth);
  const int64_t y1 = std::min<int64_t>(int64_t{y} + height, surfaceHeight);
  if (x0 >= x1 || y0 >= y1) return false;
  *out = {static_cast<int32_t>(x0),      static_cast<int32_t>(y0),      static_cast<int32_t>(x1 - x0),
          static_cast<int32_t>(y1 - y0), static_cast<int32_t>(x0 - x), static_cast<int32_t>(y0 - y)};
  return true;
}

uint8_t hwNoPixelPath(GlContext*, int32_t, int32_t, uint32_t, uint32_t, const void*) { return 0; }
uint8_t hwNoPixelPath(GlContext*, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }

uint8_t hwReadPixels(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, void* pixels) {
  HwContext* hw = hwOf(gc);
  if (!hw) return 0;
  freeImages(gc);
  hw->pixelRead = {};
  const CilViewDesc* view = nullptr;
  CilResource* source = nullptr;
  CilResource* stencil = nullptr;
  const CilViewDesc* stencilView = nullptr;
  switch (format) {
    case GL_STENCIL_INDEX:
      source = stencilSourceOf(hw, &view);
      break;
    case GL_DEPTH_COMPONENT:
      view = hw->readDepthView;
      source = resourceOf(view);
      break;
    case GL_DEPTH_STENCIL:
      view = hw->readDepthView;
      source = resourceOf(view);
      if (!depthStencilOneObject(hw)) {
        stencilView = hw->readStencilView;
        stencil = resourceOf(stencilView);
        if (!stencil) return 0;
      }
      break;
    default:
      view = hw->readColorView;
      source = resourceOf(view);
      break;
  }
  if (!source) return 0;
  if (format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL)
    hwLoadPendingDepthStencilClears(hw);
  HwReadClip clip = {};
  // Nothing of the rectangle on the surface: nothing to hand over, and the
  // application's memory stays as it was.
  if (!hwClipReadRect(x, y, width, height, source->width, source->height, &clip)) return 1;
  // Read straight into the application's memory: nothing to hand over.
  if (!stencil && view == hw->readColorView &&
      readStraight(gc, source, subresourceOf(gc, view), x, y, width, height, format, type, pixels))
    return 1;
  HwReadBackFormat f = {};
  if (!hwReadBackFormatOf(source->format, &f)) return 0;
  void* image = readImage(gc, kImageSlot, source, subresourceOf(gc, view), clip, f);
  if (!image) return 0;
  gc->scratch[kImageSlot] = image;
  PixelTransfer& t = gc->pixel.transferDescriptor;
  const uint32_t pitch = f.bytesPerPixel * static_cast<uint32_t>(clip.width);
  t.srcSurface = image;
  t.srcRowStride = static_cast<int32_t>(pitch);
  t.srcSurfaceAlignment = static_cast<int32_t>(alignmentOf(pitch));
  t.srcSurfaceFormat = static_cast<int32_t>(f.glFormat);
  t.srcSurfaceType = static_cast<int32_t>(f.glType);
  t.srcSurfaceWidth = clip.width;
  t.srcSurfaceHeight = clip.height;
  t.srcSurfaceSkipPixels = clip.skipX;
  t.srcSurfaceSkipRows = clip.skipY;
  hw->pixelRead.images[0] = {image, pitch, 1, f.glFormat, f.glType};
  if (stencil) {
    HwReadBackFormat s = {};
    void* second = hwReadBackFormatOf(stencil->format, &s) ? readImage(gc, kStencilImageSlot, stencil, subresourceOf(gc, stencilView),
                                                                       clip, s)
                                                           : nullptr;
    if (!second) {
      freeImages(gc);
      hw->pixelRead = {};
      return 0;
    }
    gc->scratch[kStencilImageSlot] = second;
    t.srcStencilSurface = second;
    hw->pixelRead.images[1] = {second, s.bytesPerPixel * static_cast<uint32_t>(clip.width), 1, s.glFormat,
                               s.glType};
  }
  hw->pixelRead.clip = clip;
  return 1;
}

void hwBeginPixelOp(GlContext* gc, uint32_t operation, uint32_t, int32_t, int32_t) {
  switch (operation) {
    case kPixelOpDraw:
      if (gc->pixel.store.unpackBufferBinding != 0) {
        useHardware(gc);
        gc->hw.device.drawPixels = hwDrawPixelsFromBuffer;
      } else {
        useSoftware(gc);
      }
      break;
    case kPixelOpRead:
      useHardware(gc);
      gc->hw.device.readPixels = gc->pixel.store.packBufferBinding != 0 ? hwReadPixelsToBuffer : hwReadPixels;
      break;
    case kPixelOpCopy:
      useSoftware(gc);
      break;
    case kPixelOpBitmap:
      if (gc->renderMode == GL_RENDER)
        useHardware(gc);
      else
        useSoftware(gc);
      break;
    default:
      break;
  }
}

void hwEndPixelOp(GlContext* gc, uint32_t operation) {
  freeImages(gc);
  HwContext* hw = hwOf(gc);
  if (hw) hw->pixelRead = {};
  // A clear batch the operation ran (the expansion pass of a depth read
  // over a fast clear) wrote over the engine's depth and stencil state: the
  // next draw is prepared in full, which writes it again; the cached path
  // would send none of it.
  if (hw && hw->device.modeRestoreCount != hw->modeRestoresSeen) gc->hw.drawFlag = kHwDrawPathNormal;
  if (gc->deviceProcs == &gc->swHooks) {
    if (hw) hw->outputKey.flags1 &= static_cast<uint8_t>(~kKey1SoftwarePixels);
    useHardware(gc);
  }
  gc->hw.device.readPixels = hwReadPixels;
  gc->hw.device.drawPixels = hwNoPixelPath;
  const bool front = hwDrawsToFrontBuffer(gc);
  if (front) *hwFrontWrittenByte(gc) = 1;
  if (operation == kPixelOpDraw || operation == kPixelOpCopy || operation == kPixelOpBitmap)
    hwMarkDrawableWritten(gc);
  if (hwSettings.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW && front && hw) {
    hwSubmitAndFlush(hwHeadOf(hw));
    if (gc->services.swapDrawable) gc->services.swapDrawable(gc, 1);
    *hwFrontWrittenByte(gc) = 0;
  }
}

namespace {

// The colour buffer glAccum reads or writes: the front one when the buffer
// selection names the front.
bool frontSelected(const GlContext* gc) {
  const uint32_t b = gc->drawBuffer;
  return b == GL_FRONT_LEFT || b == GL_FRONT_RIGHT || b == GL_FRONT;
}

// The quad over the whole viewport, texture coordinates on units 0 and 1.
void accumQuad(GlContext* gc) {
  static constexpr float kCorners[4][4] = {
      {-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f, 0.0f}};
  gcActiveEntryAs<void (*)(GLenum)>(gc, kGlSlotBegin)(GL_QUADS);
  // glBegin may switch the dispatch copy: the vertex entries are the ones
  // in force inside it.
  const auto texCoord = gcActiveEntryAs<void (*)(GLenum, GLfloat, GLfloat)>(gc, kGlSlotMultiTexCoord2f);
  const auto vertex = gcActiveEntryAs<void (*)(GLfloat, GLfloat)>(gc, kGlSlotVertex2f);
  for (const auto& c : kCorners) {
    texCoord(GL_TEXTURE0, c[2], c[3]);
    texCoord(GL_TEXTURE1, c[2], c[3]);
    vertex(c[0], c[1]);
  }
  gcActiveEntryAs<void (*)()>(gc, kGlSlotEnd)();
}

// The staged constant slot of c11, the fog parameters.
constexpr uint32_t kAccumValueSlot = 9;
// Position, texture coordinates 0 and 1, and the colour: the fixed-function
// vertex program reads the colour, whose element would otherwise have no
// format and the chip would refuse the draw.
constexpr uint32_t kAccumConsumedAttributes = 0x309;
// Texture units 0 and 1.
constexpr uint64_t kAccumUnits = 0x3;

bool copyAccumulationToTwin(HwContext* hw, const HwAccumSurfaces& a) {
  if (!a.twin) return false;
  CilBltDesc d = {};
  d.source = a.surface;
  d.target = a.twin;
  d.sourceBox = {0, 0, static_cast<int32_t>(a.surface->width), static_cast<int32_t>(a.surface->height), 0, 1};
  d.targetBox = d.sourceBox;
  d.flags = kBltRawCopy;
  return cilBlt(&hw->device, &d) >= 0;
}

}  // namespace

uint32_t hwAccumOpCode(uint32_t op) {
  switch (op) {
    case GL_ACCUM: return 1;
    case GL_LOAD: return 2;
    case GL_MULT: return 3;
    case GL_ADD: return 4;
    case GL_RETURN: return 5;
    default: return 0;
  }
}

void hwAccum(GlContext* gc, uint32_t op, float value) {
  HwContext* hw = hwOf(gc);
  const uint32_t code = hwAccumOpCode(op);
  if (!hw || code == 0) return;
  HwAccumSaveRecord save = {};
  hwAccumSaveState(gc, &save);
  hwAccumSetupState(gc);
  if (op != GL_RETURN) {
    gcActiveEntryAs<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>(gc, kGlSlotColorMask)(1, 1, 1, 1);
    gcActiveEntryAs<void (*)(GLenum, GLenum)>(gc, kGlSlotClampColor)(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
  }
  gc->errorLatch = save.error;
  if (gc->dirty.gl.words[0] != 0) gcValidateState(gc);
  // The fixed-function pixel stage draws the op's accumulation program, with
  // the value in c11.x (the fog parameters' register, put back after).
  FfeFragmentState& pixel = hw->ffeFragment;
  const float fogParameter = pixel.staged[kAccumValueSlot][0];
  pixel.accumulation = 1;
  pixel.accumMode = code;
  pixel.keyChanged = 1;
  hw->drawStages.ffFragmentKeyChanged = 1;
  pixel.staged[kAccumValueSlot][0] = value;
  pixel.stagedMask |= 1u << kAccumValueSlot;
  ffeUploadFragmentConstants(hw);
  CilViewDesc* savedTarget = hw->colorTargetViews[0];
  void* savedUnits[2] = {hw->unitTextureView[0], hw->unitTextureView[1]};
  HwAccumSurfaces a = {};
  if (hwAccumulationSurfaces(gc, &a)) {
    const bool twinRead = op != GL_LOAD;
    if (!twinRead || copyAccumulationToTwin(hw, a)) {
      CilViewDesc* colour = hwDrawableColourTexture(gc, frontSelected(gc));
      CilViewDesc* target = op == GL_RETURN ? hwDrawableColourTarget(gc, frontSelected(gc)) : a.target;
      void* unit0 = twinRead ? a.twinTexture : nullptr;
      void* unit1 = op == GL_ACCUM || op == GL_LOAD ? colour : nullptr;
      hwBindColourTarget(hw, target, 0);
      hw->unitTextureView[0] = unit0;
      hw->unitTextureView[1] = unit1;
      hw->dirty.textureViewDirty |= kAccumUnits;
      // The quad's corners are clip coordinates: the program's matrices are
      // set aside around it.
      const GLenum matrixMode = gc->transform.matrixMode;
      for (GLenum m : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
        gcActiveEntryAs<void (*)(GLenum)>(gc, kGlSlotMatrixMode)(m);
        gcActiveEntryAs<void (*)()>(gc, kGlSlotPushMatrix)();
        gcActiveEntryAs<void (*)()>(gc, kGlSlotLoadIdentity)();
      }
      // The quad's vertices keep their position and both coordinate sets,
      // whatever the units' enables say.
      gc->batch.consumedOverride = 1;
      gc->batch.consumedOverrideMask = kAccumConsumedAttributes;
      gc->consumedAttributesStale = 1;
      // The fixed-function vertex program hands the pixel stage the
      // coordinates of the units the application enabled, generated or
      // moved by its texture matrices: units 0 and 1 carry the quad's as
      // given, and the application's key comes back after the draw.
      const FfeVertexKey vertexKey = hw->ffeVertex.key;
      ffeSetPassThroughCoordinates(&hw->ffeVertex, static_cast<uint32_t>(kAccumUnits));
      hw->drawStages.ffVertexKeyChanged = 1;
      accumQuad(gc);
      // The quad is drawn now, while the pixel stage is in accumulation mode.
      gcFlushDeferred(gc);
      gc->batch.consumedOverride = 0;
      gc->consumedAttributesStale = 1;
      if (gc->hw.flush) gc->hw.flush(gc);
      hw->ffeVertex.key = vertexKey;
      hw->ffeVertex.keyChanged = 1;
      hw->drawStages.ffVertexKeyChanged = 1;
      for (GLenum m : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        gcActiveEntryAs<void (*)(GLenum)>(gc, kGlSlotMatrixMode)(m);
        gcActiveEntryAs<void (*)()>(gc, kGlSlotPopMatrix)();
      }
      gcActiveEntryAs<void (*)(GLenum)>(gc, kGlSlotMatrixMode)(matrixMode);
    }
  }
  hwBindColourTarget(hw, savedTarget, 0);
  hw->unitTextureView[0] = savedUnits[0];
  hw->unitTextureView[1] = savedUnits[1];
  hw->dirty.textureViewDirty |= kAccumUnits;
  pixel.accumulation = 0;
  pixel.accumMode = 0;
  pixel.keyChanged = 1;
  hw->drawStages.ffFragmentKeyChanged = 1;
  pixel.staged[kAccumValueSlot][0] = fogParameter;
  pixel.stagedMask |= 1u << kAccumValueSlot;
  ffeUploadFragmentConstants(hw);
  hwAccumRestoreState(gc, &save);
}

void hwRasterPosBegin(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  gc->noDraw = 0;
  if (!hwEnsureDrawBindingTable(gc, hw)) return;
  hwChooseDrawEncoder(gc, hw);
  hw->drawParameters.hwRasterises = 0;
  hw->drawParameters.quadTriangles = 0;
  hwBindShaderStages(hw, gc);
  hwSetupVertexStreams(gc, hw);
  hwFinalizeShaderStages(hw);
  if (hwRenderTargetsChanged(hw)) hwBindRenderTargets(hw);
  hwBeginFeedbackCapture(gc, hw);
  if (!gc->noDraw) {
    hwEmitState(gc, hw);
    gc->currentDrawMode = GL_POINTS;
    hwEncodeDrawPoints(gc);
    hwCommitCommandSpace(hw);
    hwReadFeedbackCapture(gc, hw);
  }
  useSoftware(gc);
}

void hwRasterPosEnd(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  useHardware(gc);
  if (!hw) return;
  hw->drawParameters.hwRasterises = 1;
  hwEndFeedbackCapture(gc, hw);
}

// ---------------------------------------------------------------- bitmaps

namespace {

constexpr uint32_t kCilR8 = 61;
constexpr uint32_t kBitmapPlacement = 6;
// The pixel stage's bitmap mode in the feature word.
constexpr uint32_t kFeatureBitmap = 0x10;
constexpr uint32_t kBitmapAttribs = GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT | GL_LIGHTING_BIT |
                                    GL_POLYGON_STIPPLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT;

uint32_t rowBytesOf(int32_t width) { return (static_cast<uint32_t>(width) + 7) / 8; }

bool plainUnpack(const PixelStoreRecord& u, int32_t width) {
  const uint32_t alignment = static_cast<uint32_t>(std::max(u.alignment, 1));
  return rowBytesOf(width) % alignment == 0 && u.rowLength == 0 && u.skipRows == 0 && u.skipPixels == 0 &&
         u.lsbFirst == 0;
}

// Bytes a bitmap of width x height takes under the unpack state, from its
// address on.
uint64_t bitmapExtent(const PixelStoreRecord& u, int32_t width, int32_t height) {
  const uint64_t alignment = static_cast<uint64_t>(std::max(u.alignment, 1));
  const uint64_t pixels = static_cast<uint64_t>(u.rowLength > 0 ? u.rowLength : width);
  const uint64_t row = ((pixels + 7) / 8 + alignment - 1) / alignment * alignment;
  const uint64_t skipPixels = static_cast<uint64_t>(std::max(u.skipPixels, 0));
  const uint64_t skipRows = static_cast<uint64_t>(std::max(u.skipRows, 0));
  return (skipRows + static_cast<uint64_t>(height) - 1) * row + (skipPixels + static_cast<uint64_t>(width) + 7) / 8;
}

void expandBitmap(const uint8_t* bits, int32_t width, int32_t height, uint8_t* out) {
  const uint32_t row = rowBytesOf(width);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      *out++ = (bits[static_cast<uint32_t>(y) * row + static_cast<uint32_t>(x) / 8] >> (7 - x % 8)) & 1 ? 0xFF : 0;
}

void freeBitmapTexture(GlContext* gc, HwBitmapTexture* t) {
  if (!t) return;
  if (t->resource) cilDestroyResource(&hwOf(gc)->device, t->resource);
  gc->services.free(gc, t);
}

// One block: the entry, its view, its resource record and its bytes.
HwBitmapTexture* makeBitmapTexture(GlContext* gc, int32_t width, int32_t height, const uint8_t* bytes) {
  HwContext* hw = hwOf(gc);
  CilSizeRequest size = {};
  size.usage = kCilUsageTexture;
  size.dimension = kCilDimTex2D;
  size.subresourceCount = 1;
  size.depth = 1;
  const uint32_t resourceBytes = (cilGetResourceSize(&hw->device, &size) + 7) & ~7u;
  const uint32_t pixels = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  const uint32_t head = (sizeof(HwBitmapTexture) + sizeof(CilViewDesc) + 7) & ~7u;
  auto* block = static_cast<uint8_t*>(gc->services.calloc(gc, 1, head + resourceBytes + pixels));
  if (!block) return nullptr;
  auto* t = reinterpret_cast<HwBitmapTexture*>(block);
  t->width = width;
  t->height = height;
  t->view = reinterpret_cast<CilViewDesc*>(block + sizeof(HwBitmapTexture));
  auto* r = reinterpret_cast<CilResource*>(block + head);
  t->bytes = block + head + resourceBytes;
  std::memcpy(t->bytes, bytes, pixels);
  r->placement = kBitmapPlacement;
  r->dimension = kCilDimTex2D;
  r->width = static_cast<uint32_t>(width);
  r->height = static_cast<uint32_t>(height);
  r->depth = r->mipLevels = r->arraySize = r->subresourceCount = 1;
  r->sampleCount = r->instanceCount = 1;
  r->usage = kCilUsageTexture;
  r->format = kCilR8;
  r->bitsPerElement = 8;
  CilResourceCreateRequest create = {};
  create.resource = r;
  if (cilCreateResource(&hw->device, &create) < 0) {
    gc->services.free(gc, block);
    return nullptr;
  }
  t->resource = r;
  // The bytes go up through a system-memory resource over them.
  CilSizeRequest userSize = {};
  userSize.layout = kCilLayoutUserMemory;
  userSize.dimension = kCilDimTex2D;
  userSize.subresourceCount = 1;
  userSize.depth = 1;
  void* userBlock = gc->services.calloc(gc, 1, cilGetResourceSize(&hw->device, &userSize));
  bool ok = userBlock != nullptr;
  if (ok) {
    auto* u = static_cast<CilResource*>(userBlock);
    u->placement = 1;
    u->dimension = kCilDimTex2D;
    u->width = r->width;
    u->height = r->height;
    u->depth = u->mipLevels = u->arraySize = u->subresourceCount = 1;
    u->sampleCount = u->instanceCount = 1;
    u->layout = kCilLayoutUserMemory;
    u->format = kCilR8;
    u->bitsPerElement = 8;
    const CilUserMemory user = {r->width, r->height, 1, t->bytes, r->width, pixels};
    CilResourceCreateRequest userCreate = {};
    userCreate.resource = u;
    userCreate.userMemory = &user;
    ok = cilCreateResource(&hw->device, &userCreate) >= 0;
    if (ok) {
      CilBltDesc d = {};
      d.source = u;
      d.target = r;
      d.sourceBox = {0, 0, width, height, 0, 1};
      d.targetBox = d.sourceBox;
      d.flags = kBltRawCopy;
      // Done when this returns: the bytes of a texture that does not enter
      // the cache go with it after the draw.
      ok = cilCpuBlt(&hw->device, &d) >= 0;
      cilDestroyResource(&hw->device, u);
    }
    gc->services.free(gc, userBlock);
  }
  if (ok) {
    CilViewDesc& v = *t->view;
    v.kind = kCilViewTexture;
    v.resource = r;
    v.dimension = 2;
    v.mipCount = v.sliceCount = 1;
    v.format = kCilR8;
    CilViewRequest request = {kCilViewModeBackEnd, 0, &v};
    ok = cilBuildShaderResourceView(&hw->device, &request) >= 0;
  }
  if (!ok) {
    freeBitmapTexture(gc, t);
    return nullptr;
  }
  return t;
}

HwBitmapTexture* cachedBitmap(HwContext* hw, int32_t width, int32_t height, const uint8_t* bytes) {
  if (width > kHwBitmapCacheSide || height > kHwBitmapCacheSide) return nullptr;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (HwBitmapTexture* t = hw->bitmapCache; t; t = t->next)
    if (t->width == width && t->height == height && std::memcmp(t->bytes, bytes, n) == 0) return t;
  return nullptr;
}

void drawBitmapQuad(GlContext* gc, HwContext* hw, const HwBitmapTexture* t, float xorig, float yorig) {
  const auto cap = [gc](int slot, GLenum c) { gcActiveEntryAs<void (*)(GLenum)>(gc, slot)(c); };
  if (gc->hw.transformFeedbackHookA) gc->hw.transformFeedbackHookA(gc, 1, 1);
  const float raster[4] = {gc->rasterPos.color[0], gc->rasterPos.color[1], gc->rasterPos.color[2],
                           gc->rasterPos.color[3]};
  // The raster position of a top-down window counts its rows from the top;
  // the quad is placed in GL's bottom-up window coordinates.
  const float rx = gc->rasterPos.windowPosition[0];
  const float ry = gcRasterYFlipped(gc) ? gcRasterFlipHeight(gc) - gc->rasterPos.windowPosition[1]
                                        : gc->rasterPos.windowPosition[1];
  const float z = gc->rasterPos.windowPosition[2];
  gcActiveEntryAs<void (*)(GLbitfield)>(gc, kGlSlotPushAttrib)(kBitmapAttribs);
  for (GLenum m : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
    gcActiveEntryAs<void (*)(GLenum)>(gc, kGlSlotMatrixMode)(m);
    gcActiveEntryAs<void (*)()>(gc, kGlSlotPushMatrix)();
    gcActiveEntryAs<void (*)()>(gc, kGlSlotLoadIdentity)();
  }
  for (GLenum c : {GLenum(GL_LIGHTING), GLenum(GL_CULL_FACE), GLenum(GL_POLYGON_STIPPLE),
                   GLenum(GL_VERTEX_PROGRAM_ARB), GLenum(GL_VERTEX_SHADER_EXT)})
    cap(kGlSlotDisable, c);
  for (GLenum i = 0; i < 6; ++i) cap(kGlSlotDisable, GL_CLIP_PLANE0 + i);
  gcActiveEntryAs<void (*)(GLenum, GLenum)>(gc, kGlSlotPolygonMode)(GL_FRONT_AND_BACK, GL_FILL);
  const DrawableDevice* draw = gc->drawDevice;
  gcActiveEntryAs<void (*)(GLint, GLint, GLsizei, GLsizei)>(gc, kGlSlotViewport)(0, 0, draw ? draw->lastWidth : 0,
                                                                      draw ? draw->lastHeight : 0);
  gcActiveEntryAs<void (*)(GLdouble, GLdouble)>(gc, kGlSlotDepthRange)(0.0, 1.0);
  gcActiveEntryAs<void (*)(const GLfloat*)>(gc, kGlSlotColor4fv)(raster);
  CilViewDesc* savedView = hw->bitmapPatternTexture.view;
  hw->bitmapPatternTexture.view = t->view;
  hw->featureFlags |= kFeatureBitmap;
  hw->dirty.drawStateDirty |= kHwDrawStateBitmapPattern;
  // The bitmap's window rectangle in whole pixels; row 0 of the bitmap is
  // its bottom row.
  const float x0 = std::floor(rx - xorig), y0 = std::floor(ry - yorig);
  const float zc = 2.0f * z - 1.0f;
  const int32_t w = t->width, h = t->height;
  // The quads cover the set bits only, so that a clear bit leaves its pixel
  // as it was: one quad a run of set bits, shared by the rows above it that
  // hold the same bits. Their fragments carry the raster position's texture
  // coordinates, as a bitmap's fragments do.
  const auto corner = [&](int32_t x, int32_t y) {
    // glBegin put the copy of the open primitive in force, and a vertex may
    // change it again: each call takes its entry from the copy in force.
    gcActiveEntryAs<void (*)(GLfloat, GLfloat, GLfloat)>(gc, kGlSlotVertex3f)(
        gcWindowToClipX(gc, 1.0f, x0 + static_cast<float>(x)), gcWindowToClipY(gc, 1.0f, y0 + static_cast<float>(y)),
        zc);
  };
  gcActiveEntryAs<void (*)(GLenum)>(gc, kGlSlotBegin)(GL_QUADS);
  for (uint32_t u = 0; u < kGcRasterTexCoordSets; ++u)
    gcActiveEntryAs<void (*)(GLenum, const GLfloat*)>(gc, kGlSlotMultiTexCoord4fv)(GL_TEXTURE0 + u,
                                                                                 gc->rasterPos.texCoords[u]);
  const size_t stride = static_cast<size_t>(w);
  for (int32_t r = 0; r < h;) {
    const uint8_t* row = t->bytes + static_cast<size_t>(r) * stride;
    int32_t rows = 1;
    while (r + rows < h && std::memcmp(row, row + static_cast<size_t>(rows) * stride, stride) == 0) ++rows;
    for (int32_t x = 0; x < w;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      int32_t end = x + 1;
      while (end < w && row[end]) ++end;
      corner(x, r);
      corner(end, r);
      corner(end, r + rows);
      corner(x, r + rows);
      x = end;
    }
    r += rows;
  }
  gcActiveEntryAs<void (*)()>(gc, kGlSlotEnd)();
  if (gc->hw.flush) gc->hw.flush(gc);
  hw->featureFlags &= ~kFeatureBitmap;
  hw->bitmapPatternTexture.view = savedView;
  hw->dirty.drawStateDirty |= kHwDrawStateBitmapPattern;
  for (GLenum m : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    gcActiveEntryAs<void (*)(GLenum)>(gc, kGlSlotMatrixMode)(m);
    gcActiveEntryAs<void (*)()>(gc, kGlSlotPopMatrix)();
  }
  gcActiveEntryAs<void (*)()>(gc, kGlSlotPopAttrib)();
  if (gc->hw.transformFeedbackHookB) gc->hw.transformFeedbackHookB(gc, 1, 1);
}

}  // namespace

void hwReleaseReadImages(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  freeImages(gc);
  for (int slot : {kImageSlot, kStencilImageSlot}) {
    if (hw->readImages[slot]) gc->services.free(gc, hw->readImages[slot]);
    hw->readImages[slot] = nullptr;
    hw->readImageBytes[slot] = 0;
  }
  if (hw->readImageResource) gc->services.free(gc, hw->readImageResource);
  hw->readImageResource = nullptr;
}

void hwReleaseBitmapCache(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  while (HwBitmapTexture* t = hw->bitmapCache) {
    hw->bitmapCache = t->next;
    freeBitmapTexture(gc, t);
  }
  hw->bitmapCacheCount = 0;
}

void hwBitmap(GlContext* gc, int32_t width, int32_t height, float xorig, float yorig, float, float,
              const uint8_t* bitmap, void* unpackBuffer) {
  HwContext* hw = hwOf(gc);
  if (!hw || width <= 0 || height <= 0) return;
  const PixelStoreRecord& u = gc->pixel.store.unpack;
  const uint8_t* bits = bitmap;
  HwBuffer* locked = nullptr;
  if (unpackBuffer) {
    auto* b = static_cast<BufferObject*>(unpackBuffer);
    const uint64_t offset = reinterpret_cast<uintptr_t>(bitmap);
    const uint64_t size = b->size > 0 ? static_cast<uint64_t>(b->size) : 0;
    // A bitmap past the buffer's end is refused before anything is read.
    if (offset > size || bitmapExtent(u, width, height) > size - offset) {
      gcSetContextError(gc, GL_INVALID_OPERATION);
      return;
    }
    if (b->shadow && b->shadowCurrent) {
      bits = b->shadow + offset;
    } else {
      HwBuffer** slot = hwBufferObjectStorage(b);
      HwBufferLock lock = {slot ? *slot : nullptr, 0, nullptr, 0};
      if (!lock.buffer || !hwLockBuffer(hw, &lock) || !lock.address) return;
      locked = lock.buffer;
      bits = static_cast<const uint8_t*>(lock.address) + offset;
    }
  }
  const uint32_t pixels = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  const uint32_t tight = rowBytesOf(width) * static_cast<uint32_t>(height);
  const bool repack = !plainUnpack(u, width);
  auto* scratch = static_cast<uint8_t*>(gc->services.alloc(gc, pixels + (repack ? tight : 0)));
  if (scratch) {
    if (repack) {
      pxCopyClientImage(gc, width, height, 1, GL_COLOR_INDEX, GL_BITMAP, bits, scratch + pixels);
      bits = scratch + pixels;
    }
    expandBitmap(bits, width, height, scratch);
  }
  if (locked) {
    const HwBufferUnlock unlock = {locked, 0};
    hwUnlockBuffer(hw, &unlock);
  }
  if (!scratch) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  HwBitmapTexture* t = cachedBitmap(hw, width, height, scratch);
  bool temporary = false;
  if (!t) {
    t = makeBitmapTexture(gc, width, height, scratch);
    if (t && width < kHwBitmapCacheSide && height < kHwBitmapCacheSide &&
        hw->bitmapCacheCount < kHwBitmapCacheEntries) {
      t->next = hw->bitmapCache;
      hw->bitmapCache = t;
      ++hw->bitmapCacheCount;
    } else {
      temporary = t != nullptr;
    }
  }
  gc->services.free(gc, scratch);
  if (!t) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  drawBitmapQuad(gc, hw, t, xorig, yorig);
  if (temporary) freeBitmapTexture(gc, t);
}

}  // namespace zticd
