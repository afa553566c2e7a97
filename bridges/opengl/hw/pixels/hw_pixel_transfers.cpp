// Texture format pairs and pixel-buffer transfers. A buffer image is the
// tightly packed rows of width pixels from the given offset on; the pixel
// store state's row length, skips and alignment do not take part. The chip
// copies between the buffer's storage, viewed as a 2D image of the pair's
// format, and the surface.
#include "hw/pixels/hw_pixel_transfers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <utility>

#include "chip/cil_blt.h"
#include "cil/cil_device.h"
#include "cil/cil_format.h"
#include "chip/cil_resolve.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "chip/cil_views.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "globjects/buffer_objects.h"
#include "glcore/name_table.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/buffers/hw_buffer_objects.h"

namespace zticd {

namespace {

struct Pair {
  uint8_t arrangement;
  uint8_t cilFormat;
};

// Columns of the plain table, in order.
constexpr uint32_t kPlainFormats[10] = {GL_RED, GL_GREEN,     GL_BLUE,            GL_ALPHA, GL_RGB,
                                        GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_BGR,   GL_BGRA};
constexpr uint32_t kPlainTypes[7] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                     GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT};
constexpr Pair kPlainPairs[7][10] = {
    {{0, 63}, {3, 63}, {4, 63}, {5, 63}, {1, 63}, {0, 31}, {6, 63}, {7, 51}, {2, 63}, {10, 31}},
    {{0, 61}, {3, 61}, {4, 61}, {0, 65}, {1, 61}, {0, 28}, {0, 89}, {0, 117}, {2, 61}, {0, 80}},
    {{0, 58}, {3, 58}, {4, 58}, {5, 58}, {1, 58}, {0, 13}, {6, 58}, {7, 37}, {2, 58}, {10, 13}},
    {{0, 56}, {3, 56}, {4, 56}, {0, 121}, {1, 56}, {0, 11}, {0, 91}, {0, 120}, {2, 56}, {10, 11}},
    {{0, 43}, {3, 43}, {4, 43}, {5, 43}, {0, 8}, {0, 4}, {6, 43}, {7, 18}, {10, 8}, {10, 4}},
    {{0, 42}, {3, 42}, {4, 42}, {5, 42}, {0, 7}, {0, 3}, {6, 42}, {7, 17}, {10, 7}, {10, 3}},
    {{0, 41}, {3, 41}, {4, 41}, {0, 123}, {0, 6}, {0, 2}, {0, 125}, {7, 16}, {10, 6}, {10, 2}},
};

// The packed types: the pair of their first format (GL_RGBA or GL_RGB) and
// of its reversed order (GL_BGRA or GL_BGR).
struct PackedPairs {
  uint32_t type;
  uint32_t format;
  Pair straight;
  Pair reversed;
};
constexpr PackedPairs kPackedPairs[] = {
    {GL_BITMAP, GL_RGBA, {11, 25}, {0, 25}},
    {GL_UNSIGNED_BYTE_3_3_2, GL_RGBA, {11, 25}, {0, 25}},
    {GL_UNSIGNED_INT_10_10_10_2, GL_RGBA, {11, 25}, {0, 25}},
    {GL_UNSIGNED_BYTE_2_3_3_REV, GL_RGBA, {11, 25}, {0, 25}},
    {GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA, {11, 85}, {9, 85}},
    {GL_UNSIGNED_SHORT_5_5_5_1, GL_RGBA, {0, 84}, {10, 84}},
    {GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, {8, 28}, {9, 80}},
    {GL_UNSIGNED_SHORT_5_6_5, GL_RGB, {0, 82}, {9, 82}},
    {GL_UNSIGNED_SHORT_5_6_5_REV, GL_RGB, {0, 82}, {9, 82}},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RGBA, {10, 85}, {0, 85}},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RGBA, {10, 84}, {0, 84}},
    {GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, {0, 28}, {0, 80}},
    {GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGBA, {0, 24}, {0, 88}},
};

bool findPair(uint32_t format, uint32_t type, Pair* out) {
  for (int t = 0; t < 7; ++t) {
    if (kPlainTypes[t] != type) continue;
    for (int f = 0; f < 10; ++f)
      if (kPlainFormats[f] == format) {
        *out = kPlainPairs[t][f];
        return true;
      }
    return false;
  }
  for (const PackedPairs& p : kPackedPairs) {
    if (p.type != type) continue;
    const uint32_t reversed = p.format == GL_RGB ? GL_BGR : GL_BGRA;
    if (format == p.format) return *out = p.straight, true;
    if (format == reversed) return *out = p.reversed, true;
    return false;
  }
  return false;
}

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

BufferObject* boundBuffer(GlContext* gc, uint32_t name) {
  return name ? static_cast<BufferObject*>(gcNameTableLookup(gc->names[kNamesBuffers], name)) : nullptr;
}

HwBuffer* storageOf(BufferObject* b) {
  HwBuffer** slot = hwBufferObjectStorage(b);
  return slot && *slot && (*slot)->resource ? *slot : nullptr;
}

CilResource* resourceOf(const CilViewDesc* view) { return view ? view->resource : nullptr; }

// A multisampled surface keeps its pixels with its sample companion until
// it is resolved: resolved before the copy reads (write 0) or writes it.
void resolveMultisampled(HwContext* hw, CilResource* r, uint32_t sub, uint32_t write) {
  const bool companion = (r->colourGroup && r->colourGroup->samples) || (r->depthGroup && r->depthGroup->samples);
  if (companion && (r->layout & kCilLayoutAntiAliased)) cilResolveSubresource(&hw->device, r, sub, write);
}

// A 2D image over the buffer's storage: width x height pixels of the pair's
// bind format from `offset` on, rows `pitch` bytes apart (0: rows of width
// pixels).
struct BufferImage {
  HwBuffer* buffer;
  void* block;
  CilResource* resource;
  bool locked;
  void* address;  // the image's first byte in the mapping
  uint32_t pitch;
  uint32_t rowBytes;
  uint32_t rows;
};

bool openBufferImage(GlContext* gc, HwBuffer* buffer, uint32_t offset, uint32_t cilFormat, uint32_t width,
                     uint32_t height, uint32_t pitch, BufferImage* out) {
  HwContext* hw = hwOf(gc);
  *out = {buffer, nullptr, nullptr, false, nullptr, 0, 0, 0};
  HwBufferLock lock = {buffer, 0, nullptr, 0};
  if (!hwLockBuffer(hw, &lock) || !lock.address) return false;
  out->locked = true;
  CilSizeRequest size = {};
  size.layout = kCilLayoutUserMemory;
  size.dimension = kCilDimTex2D;
  size.subresourceCount = 1;
  size.depth = 1;
  out->block = gc->services.calloc(gc, 1, cilGetResourceSize(&hw->device, &size));
  if (!out->block) return false;
  auto* r = static_cast<CilResource*>(out->block);
  r->placement = 1;
  r->dimension = kCilDimTex2D;
  r->width = width;
  r->height = height;
  r->depth = r->mipLevels = r->arraySize = r->subresourceCount = 1;
  r->sampleCount = r->instanceCount = 1;
  r->layout = kCilLayoutUserMemory;
  r->format = cilFormat;
  r->bitsPerElement = cilBitsPerElement(cilFormat);
  out->rowBytes = width * r->bitsPerElement / 8;
  if (pitch < out->rowBytes) pitch = out->rowBytes;
  out->address = static_cast<uint8_t*>(lock.address) + offset;
  out->pitch = pitch;
  out->rows = height;
  const CilUserMemory user = {width, height, 1, out->address, pitch, pitch * height};
  CilResourceCreateRequest create = {};
  create.resource = r;
  create.userMemory = &user;
  if (cilCreateResource(&hw->device, &create) < 0) return false;
  out->resource = r;
  return true;
}

void closeBufferImage(GlContext* gc, BufferImage* image) {
  HwContext* hw = hwOf(gc);
  if (image->resource) cilDestroyResource(&hw->device, image->resource);
  if (image->block) gc->services.free(gc, image->block);
  if (image->locked) {
    const HwBufferUnlock unlock = {image->buffer, 0};
    hwUnlockBuffer(hw, &unlock);
  }
  *image = {};
}

int32_t span(int32_t a, int32_t b) { return a < b ? b - a : a - b; }

constexpr uint64_t kBltRawCopy = 0x10;
constexpr uint32_t kCilRgba8 = 28;
constexpr uint32_t kCilBgra8 = 80;

// Whether the buffer's pixels of format `image` go to or from a surface of
// format `surface` as they are, or (reads of 8-8-8-8 colour only) with red
// and blue exchanged.
bool copyable(uint32_t image, uint32_t surface, bool intoBuffer) {
  if (image == surface) return true;
  return intoBuffer && ((image == kCilRgba8 && surface == kCilBgra8) || (image == kCilBgra8 && surface == kCilRgba8));
}

// One copy between the buffer image and a box of a surface subresource (a
// box whose top exceeds its bottom runs upwards). The copy is done when
// this returns: the buffer's CPU mapping may be a staging copy that its
// unlock writes back.
bool bufferCopy(GlContext* gc, HwBuffer* buffer, uint32_t offset, uint32_t pitch, uint32_t cilFormat,
                CilResource* surface, uint32_t sub, const CilBltBox& box, bool intoBuffer) {
  const int32_t width = span(box.left, box.right), height = span(box.top, box.bottom);
  if (width == 0 || height == 0) return true;
  const uint32_t format = hwPairBindFormat(cilFormat);
  if (!copyable(format, surface->format, intoBuffer)) return false;
  BufferImage image = {};
  bool ok = openBufferImage(gc, buffer, offset, surface->format, static_cast<uint32_t>(width),
                            static_cast<uint32_t>(height), pitch, &image);
  if (ok) {
    CilBltBox surfaceBox = box;
    surfaceBox.front = 0;
    surfaceBox.back = 1;
    const CilBltBox imageBox = {0, 0, width, height, 0, 1};
    CilBltDesc d = {};
    d.source = intoBuffer ? surface : image.resource;
    d.sourceSubresource = intoBuffer ? sub : 0;
    d.target = intoBuffer ? image.resource : surface;
    d.targetSubresource = intoBuffer ? 0 : sub;
    d.sourceBox = intoBuffer ? surfaceBox : imageBox;
    d.targetBox = intoBuffer ? imageBox : surfaceBox;
    d.flags = kBltRawCopy;
    // Writes into the surface go through the chip's blit, which stages the
    // buffer image before the lock ends, so that they reach the surface's
    // video memory; the CPU copies reads and boxes running upwards.
    const bool cpu = intoBuffer || box.bottom < box.top;
    ok = (cpu ? cilCpuBlt(&hwOf(gc)->device, &d) : cilBlt(&hwOf(gc)->device, &d)) >= 0;
    if (ok && format != surface->format) {
      for (uint32_t row = 0; row < image.rows; ++row) {
        uint8_t* p = static_cast<uint8_t*>(image.address) + uint64_t{row} * image.pitch;
        for (uint32_t i = 0; i + 3 < image.rowBytes; i += 4) std::swap(p[i], p[i + 2]);
      }
    }
  }
  closeBufferImage(gc, &image);
  return ok;
}

// The pair of a transfer the chip does as a copy: the straight arrangement.
bool copyablePair(GlContext* gc, uint32_t format, uint32_t type, uint32_t* cilFormat) {
  uint32_t arrangement = 0;
  return hwChooseTexFormatPair(gc, format, type, &arrangement, cilFormat) && arrangement == kHwArrangeAsIs;
}

// The draw and read surfaces stored bottom-up.
bool drawUpsideDown(const GlContext* gc) {
  return gc->drawFramebufferName == 0 && gc->drawDevice && gc->drawDevice->yInverted;
}
bool readUpsideDown(const GlContext* gc) {
  return gc->readFramebufferName == 0 && gc->readDevice && gc->readDevice->yInverted;
}

}  // namespace

uint8_t hwChooseTexFormatPair(GlContext*, uint32_t format, uint32_t type, uint32_t* arrangement,
                              uint32_t* cilFormat) {
  Pair p = {};
  if (!findPair(format, type, &p)) {
    *cilFormat = 0;
    return 0;
  }
  *arrangement = p.arrangement;
  *cilFormat = p.cilFormat;
  return 1;
}

uint32_t hwPairBindFormat(uint32_t cilFormat) {
  switch (cilFormat) {
    case 89: case 126: return 61;
    case 91: case 121: case 127: return 56;
    case 123: case 125: return 42;
    default: return cilFormat;
  }
}

uint32_t hwPairPixelBytes(uint32_t format, uint32_t type) {
  Pair p = {};
  if (!findPair(format, type, &p)) return 0;
  const uint32_t elements = p.arrangement == kHwArrangeRgb || p.arrangement == kHwArrangeBgr ? 3 : 1;
  return elements * cilBitsPerElement(hwPairBindFormat(p.cilFormat)) / 8;
}

bool hwBufferImageFits(uint32_t format, uint32_t type, int32_t width, int32_t height, uint64_t offset,
                       uint64_t bufferSize) {
  if (width < 0 || height < 0) return false;
  const uint64_t bytes = uint64_t{hwPairPixelBytes(format, type)} * static_cast<uint64_t>(width) *
                         static_cast<uint64_t>(height);
  return offset <= bufferSize && bytes <= bufferSize - offset;
}

namespace {

// Where a width x height rectangle lies in a pixel buffer under one
// pixel-store record: its first byte and the bytes between its rows.
// False when it does not fit in the buffer's size from `offset` on.
bool storeLayout(const PixelStoreRecord& s, uint32_t format, uint32_t type, int32_t width, int32_t height,
                 uint64_t offset, int64_t bufferSize, uint64_t* first, uint32_t* pitch) {
  const uint64_t pixel = hwPairPixelBytes(format, type);
  if (width < 0 || height < 0 || pixel == 0 || bufferSize < 0) return false;
  const uint64_t rowLength = s.rowLength > 0 ? static_cast<uint64_t>(s.rowLength) : static_cast<uint64_t>(width);
  const uint64_t alignment = s.alignment > 0 ? static_cast<uint64_t>(s.alignment) : 1;
  uint64_t stride = rowLength * pixel;
  if (stride % alignment) stride += alignment - stride % alignment;
  const uint64_t skipRows = s.skipRows > 0 ? static_cast<uint64_t>(s.skipRows) : 0;
  const uint64_t skipPixels = s.skipPixels > 0 ? static_cast<uint64_t>(s.skipPixels) : 0;
  const uint64_t size = static_cast<uint64_t>(bufferSize);
  if (stride > 0xFFFFFFFFu || offset > size) return false;
  if (width == 0 || height == 0) return true;
  const uint64_t start = offset + skipRows * stride + skipPixels * pixel;
  const uint64_t last = start + static_cast<uint64_t>(height - 1) * stride + static_cast<uint64_t>(width) * pixel;
  if (last > size || start > 0xFFFFFFFFu) return false;
  *first = start;
  *pitch = static_cast<uint32_t>(stride);
  return true;
}

}  // namespace

uint8_t hwDrawPixelsFromBuffer(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type,
                               const void* pixels) {
  HwContext* hw = hwOf(gc);
  BufferObject* b = boundBuffer(gc, gc->pixel.store.unpackBufferBinding);
  HwBuffer* buffer = storageOf(b);
  if (!hw || !buffer) return 0;
  // The target: the stencil surface (the depth surface's stencil companion
  // when depth and stencil are one object), the depth surface, or colour
  // target 0.
  const CilViewDesc* view = format == GL_STENCIL_INDEX   ? (hw->stencilView ? hw->stencilView : hw->depthStencilView)
                            : format == GL_DEPTH_COMPONENT ? hw->depthStencilView
                                                           : hw->colorTargetViews[0];
  CilResource* target = resourceOf(view);
  if (format == GL_STENCIL_INDEX && !hw->stencilView)
    target = target && target->depthGroup ? target->depthGroup->stencil : nullptr;
  const uint32_t sub = gc->drawFramebufferName != 0 && view ? view->subresource : 0;
  uint32_t cilFormat = 0;
  if (!target || !copyablePair(gc, format, type, &cilFormat)) return 0;
  const uint64_t offset = reinterpret_cast<uintptr_t>(pixels);
  // An image past the buffer's end, or a mapped buffer, is refused before
  // anything is read.
  uint64_t first = 0;
  uint32_t pitch = 0;
  if (b->mapped || !storeLayout(gc->pixel.store.unpack, format, type, width, height, offset, b->size, &first, &pitch)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return 1;
  }
  resolveMultisampled(hw, target, sub, 1);
  const int32_t left = static_cast<int32_t>(gc->rasterPos.windowPosition[0]);
  const int32_t top = static_cast<int32_t>(gc->rasterPos.windowPosition[1]);
  const CilBltBox box = {left, top, left + width, drawUpsideDown(gc) ? top - height : top + height, 0, 1};
  return bufferCopy(gc, buffer, static_cast<uint32_t>(first), pitch, cilFormat, target, sub, box, false) ? 1 : 0;
}

uint8_t hwReadPixelsToBuffer(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                             uint32_t type, void* pixels) {
  HwContext* hw = hwOf(gc);
  BufferObject* b = boundBuffer(gc, gc->pixel.store.packBufferBinding);
  if (!hw || !b || !b->backEnd) return 0;
  HwBuffer* buffer = storageOf(b);
  if (!buffer) return 1;
  if (format == GL_STENCIL_INDEX) return 0;
  const CilViewDesc* view = format == GL_DEPTH_COMPONENT ? hw->readDepthView : hw->readColorView;
  CilResource* source = resourceOf(view);
  uint32_t cilFormat = 0;
  if (!source || !copyablePair(gc, format, type, &cilFormat)) return 0;
  const uint64_t offset = reinterpret_cast<uintptr_t>(pixels);
  // Rows land GL_PACK_ROW_LENGTH pixels apart after the skipped rows and
  // pixels; a rectangle past the buffer's end, or a mapped buffer, is
  // refused before anything is written.
  uint64_t first = 0;
  uint32_t pitch = 0;
  if (b->mapped || !storeLayout(gc->pixel.store.pack, format, type, width, height, offset, b->size, &first, &pitch)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return 1;
  }
  // Buffer row 0 is the rectangle's lowest GL row.
  CilBltBox box = {x, y, x + width, y + height, 0, 1};
  if (readUpsideDown(gc)) {
    const int32_t h = static_cast<int32_t>(source->height);
    box.top = h - y;
    box.bottom = h - y - height;
  }
  const uint32_t sub = gc->readFramebufferName != 0 ? view->subresource : 0;
  resolveMultisampled(hw, source, sub, 0);
  if (!bufferCopy(gc, buffer, static_cast<uint32_t>(first), pitch, cilFormat, source, sub, box, true)) return 0;
  b->shadowCurrent = 0;
  return 1;
}

bool hwDrawBufferRectangle(GlContext* gc, uint32_t name, uint32_t offset, uint32_t format, uint32_t type,
                           CilResource* target, uint32_t subresource, const CilBltBox* box) {
  BufferObject* b = boundBuffer(gc, name);
  HwBuffer* buffer = storageOf(b);
  uint32_t cilFormat = 0;
  if (!hwOf(gc) || !buffer || !target || !box || !copyablePair(gc, format, type, &cilFormat)) return false;
  if (!hwBufferImageFits(format, type, span(box->left, box->right), span(box->top, box->bottom), offset,
                         static_cast<uint64_t>(b->size)))
    return false;
  return bufferCopy(gc, buffer, offset, 0, cilFormat, target, subresource, *box, false);
}

}  // namespace zticd
