// Component counts, the addressing of the descriptor's two memory sides
// under the pixel-store parameters, and the initialisers of each side.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "mtqueue/mtq_shadows.h"
#include "pixel/pixel_transfer.h"
#include "pixel/client_images.h"
#include "pixel/drawable_queries.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// One side's pixel-store parameters, and what the addressing computes.
struct SideParams {
  int32_t type, format;
  int32_t rowLength, imageHeight, alignment;
  int32_t skipPixels, skipRows, skipImages;
  int32_t swapBytes;
  const void* data;
  // Block sources pass false: their skips already count blocks and are used as given.
  bool blockSkipsInPixels;  // target: skips count pixels and rows, rounded up to blocks
};
// The result for one side; the two compute functions copy it into the matching descriptor fields.
struct SideAddressing {
  uintptr_t address;
  int32_t rowStride, groupBytes, imageStride, components, elementBytes;
  // 1 when the bytes can be used as they lie, without bit shifting or byte swapping.
  uint8_t plain;
  int32_t bitOffset;
};

// Shared by source, target and pxPackAddressing, so the sides follow one set of rules. Example:
// three one-byte components, row length 5 and alignment 4 give a group of 3 bytes and a row of 15,
// rounded up to 16. Skipping 2 rows and 1 pixel then starts 2 * 16 + 3 = 35 bytes after the data
// pointer.
SideAddressing address(const SideParams& p) {
  SideAddressing a{};
  const int32_t c = pxComponentCount(p.type, p.format);
  // The float-and-stencil pair is an 8-byte group of two 4-byte words, each
  // swapped on its own.
  const bool pair = p.type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV;
  const int32_t e = pair ? 4 : mtqPixelTypeBytes(p.type);
  // Packed types count as one component, so their group is the size of the type itself.
  const int32_t g = pair ? 8 : c * e;
  const bool block = pxIsBlockType(p.type);
  int32_t rows = p.rowLength, images = p.imageHeight;
  int32_t skipPixels = p.skipPixels, skipRows = p.skipRows;
  if (block) {
    // Despite its name, rows is the length of a row, here turned into blocks: 10 pixels take 3
    // blocks.
    rows = (rows + 3) / 4;
    images = (images + 3) / 4;
    if (p.blockSkipsInPixels) {
      // Rounded up as well: a skip of 5 pixels becomes 2 blocks.
      skipPixels = (skipPixels + 3) / 4;
      skipRows = (skipRows + 3) / 4;
    }
  }
  const bool bitmap = p.type == GL_BITMAP;
  // Bitmap rows take whole bytes: 10 pixels need 2. The 64-bit type keeps the product from
  // overflowing while it is computed.
  int64_t stride = bitmap ? (static_cast<int64_t>(rows) + 7) / 8 : static_cast<int64_t>(g) * rows;
  // A cleared descriptor has alignment 0: no rounding then.
  const int64_t alignment = p.alignment > 0 ? p.alignment : 1;
  // Rounds up to the next multiple and works for any positive alignment, not just powers of two.
  if (stride % alignment != 0) stride += alignment - stride % alignment;
  const int64_t imageStride = stride * images;
  // The offset is added to an integer, so a null data pointer yields the bare offset.
  const uintptr_t base = reinterpret_cast<uintptr_t>(p.data);
  if (bitmap) {
    // A skip of 11 pixels moves the address by 1 byte and leaves a bit offset of 3.
    a.address = base + static_cast<uintptr_t>(stride * skipRows + skipPixels / 8);
    a.bitOffset = skipPixels % 8;
  } else {
    a.address = base + static_cast<uintptr_t>(stride * skipRows + imageStride * p.skipImages +
                                              static_cast<int64_t>(g) * skipPixels);
    a.bitOffset = 0;
  }
  // Swapping matters only for elements of more than one byte, so byte data stays plain even with
  // the swap parameter set.
  a.plain = !(bitmap && skipPixels % 8 != 0) && !(p.swapBytes != 0 && e > 1);
  a.rowStride = static_cast<int32_t>(stride);
  a.groupBytes = g;
  a.imageStride = static_cast<int32_t>(imageStride);
  a.components = c;
  a.elementBytes = e;
  return a;
}

// Copies one pixel-store record into a side's fields. A row length or image height below 1 is
// replaced by the image's own size, so width and height have to be known before the call.
void fillStoreFields(const GlContext* gc, const PixelStoreRecord& s, int32_t width, int32_t height,
                     int32_t* alignment, int32_t* swap, int32_t* lsbFirst, int32_t* rowLength, int32_t* skipRows,
                     int32_t* skipPixels, int32_t* skipImages, int32_t* imageHeight) {
  // With packed images active the record is ignored altogether: rows follow tightly, nothing is
  // skipped and bytes are not swapped.
  if (pxPackedImagesActive(gc)) {
    *alignment = 1;
    *swap = *lsbFirst = *skipRows = *skipPixels = *skipImages = 0;
    *rowLength = width;
    *imageHeight = height;
    return;
  }
  *alignment = s.alignment;
  *swap = s.swapBytes;
  *lsbFirst = s.lsbFirst;
  *rowLength = s.rowLength < 1 ? width : s.rowLength;
  *skipRows = s.skipRows;
  *skipPixels = s.skipPixels;
  *skipImages = s.skipImages;
  *imageHeight = s.imageHeight < 1 ? height : s.imageHeight;
}

// Describes internal memory, independent of the context's pack parameters. Row length and image
// height come from t, so its size has to be set first; convolveThenEncode overwrites both and
// recomputes because its staging image is smaller.
void setTargetMemory(PixelTransfer* t, int32_t format, int32_t type, int32_t firstPixel, void* data) {
  t->targetFormat = format;
  t->targetType = type;
  t->targetData = data;
  t->targetSkipPixels = firstPixel;
  t->targetSkipRows = t->targetSkipImages = 0;
  t->targetSwapBytes = 0;
  t->targetLsbFirst = 1;
  t->targetRowLength = t->width;
  t->targetImageHeight = t->height;
  // A row of whole elements is already a multiple of the element size, so this alignment adds no
  // padding.
  t->targetAlignment = mtqPixelTypeBytes(type);
  pxComputeTargetAddressing(t);
}

}  // namespace

// Block types form one numeric range, both ends included. Row lengths and image heights of these
// types are turned into blocks of 4x4 pixels.
bool pxIsBlockType(int32_t type) { return type >= 0x1FFFFF && type <= 0xCFFFFF; }

// One element of a packed type holds a whole pixel. The two range tests rely on the consecutive
// values OpenGL gives these enums.
bool pxIsPackedType(int32_t type) {
  if (type >= GL_UNSIGNED_BYTE_3_3_2 && type <= GL_UNSIGNED_INT_10_10_10_2) return true;
  if (type >= GL_UNSIGNED_BYTE_2_3_3_REV && type <= GL_UNSIGNED_INT_2_10_10_10_REV) return true;
  switch (type) {
    case GL_UNSIGNED_INT_24_8: case GL_UNSIGNED_INT_10F_11F_11F_REV: case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: case kPxTypeLuminance4Alpha4: case kPxTypeUnorm24Low:
    case kPxTypeWord3FFFF: case kPxTypeDepth24High:
      return true;
    default:
      return pxIsBlockType(type);
  }
}

// Anything not listed counts as one component, including GL_RED, GL_ALPHA and GL_DEPTH_COMPONENT.
int32_t pxFormatComponents(int32_t format) {
  switch (format) {
    case GL_RGB: case GL_BGR: case GL_RGB_INTEGER: case GL_BGR_INTEGER:
      return 3;
    case GL_RGBA: case GL_BGRA: case GL_ABGR_EXT: case GL_RGBA_INTEGER: case GL_BGRA_INTEGER:
      return 4;
    case GL_LUMINANCE_ALPHA: case GL_LUMINANCE_ALPHA_INTEGER_EXT: case GL_RG: case GL_RG_INTEGER:
    case GL_DEPTH_STENCIL:
      return 2;
    default:
      return 1;
  }
}

// Counts the elements stored per pixel, not the channels: GL_RGBA has 4 with GL_UNSIGNED_BYTE but
// 1 with GL_UNSIGNED_SHORT_4_4_4_4. Depth-stencil is 1 here although pxFormatComponents gives 2.
int32_t pxComponentCount(int32_t type, int32_t format) {
  if (pxIsPackedType(type)) return 1;
  return format == GL_DEPTH_STENCIL ? 1 : pxFormatComponents(format);
}

// GL_RG_INTEGER lies outside the consecutive range of the other integer formats and needs its own
// test.
bool pxIsIntegerFormat(int32_t format) {
  return (format >= GL_RED_INTEGER && format <= GL_LUMINANCE_ALPHA_INTEGER_EXT) || format == GL_RG_INTEGER ||
         format == kPxFormatIntensityInteger;
}

// Derived fields are not updated by themselves: call this again after changing the source's
// format, type, data or store parameters.
void pxComputeSourceAddressing(PixelTransfer* t) {
  const SideAddressing a = address({t->srcType, t->srcFormat, t->srcRowLength, t->srcImageHeight, t->srcAlignment,
                                    t->srcSkipPixels, t->srcSkipRows, t->srcSkipImages, t->srcSwapBytes, t->srcData,
                                    false});
  t->srcAddress = reinterpret_cast<const uint8_t*>(a.address);
  t->srcRowStride = a.rowStride;
  t->srcGroupBytes = a.groupBytes;
  t->srcImageStride = a.imageStride;
  t->srcComponents = a.components;
  t->srcElementBytes = a.elementBytes;
  t->srcPlain = a.plain;
  t->srcBitOffset = a.bitOffset;
}

void pxComputeTargetAddressing(PixelTransfer* t) {
  const SideAddressing a =
      address({t->targetType, t->targetFormat, t->targetRowLength, t->targetImageHeight, t->targetAlignment,
               t->targetSkipPixels, t->targetSkipRows, t->targetSkipImages, t->targetSwapBytes, t->targetData, true});
  t->targetAddress = reinterpret_cast<uint8_t*>(a.address);
  t->targetRowStride = a.rowStride;
  t->targetGroupBytes = a.groupBytes;
  t->targetImageStride = a.imageStride;
  t->targetComponents = a.components;
  t->targetElementBytes = a.elementBytes;
  t->targetPlain = a.plain;
  t->targetBitOffset = a.bitOffset;
  // Both switches return to their defaults at every recomputation, so a caller that wants other
  // values sets them afterwards.
  t->clampAllowed = 1;
  t->rawValues = 0;
}

// Needs t->width and t->height, which stand in for an unset row length and image height.
void pxInitUnpackState(PixelTransfer* t, GlContext* gc) {
  fillStoreFields(gc, gc->pixel.store.unpack, t->width, t->height, &t->srcAlignment, &t->srcSwapBytes,
                  &t->srcLsbFirst, &t->srcRowLength, &t->srcSkipRows, &t->srcSkipPixels, &t->srcSkipImages,
                  &t->srcImageHeight);
}

void pxInitPackState(PixelTransfer* t, GlContext* gc) {
  fillStoreFields(gc, gc->pixel.store.pack, t->width, t->height, &t->targetAlignment, &t->targetSwapBytes,
                  &t->targetLsbFirst, &t->targetRowLength, &t->targetSkipRows, &t->targetSkipPixels,
                  &t->targetSkipImages, &t->targetImageHeight);
}

// Gives the start and stride of a client image under the pack parameters without needing a
// transfer descriptor.
void pxPackAddressing(const GlContext* gc, int32_t width, int32_t height, int32_t format, int32_t type, void* data,
                      uint8_t** first, int32_t* rowStride, bool* plain) {
  SideParams p{type, format, 0, 0, 0, 0, 0, 0, 0, data, true};
  int32_t lsbFirst = 0;
  fillStoreFields(gc, gc->pixel.store.pack, width, height, &p.alignment, &p.swapBytes, &lsbFirst, &p.rowLength,
                  &p.skipRows, &p.skipPixels, &p.skipImages, &p.imageHeight);
  const SideAddressing a = address(p);
  *first = reinterpret_cast<uint8_t*>(a.address);
  *rowStride = a.rowStride;
  *plain = a.plain != 0;
}

// Sets up a source that has no memory: the data pointer is null and no address is computed. Rows
// are described by a start position and a step instead.
void pxInitFramebufferSource(PixelTransfer* t, GlContext* gc, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t format) {
  const bool bottomUp = pxReadDrawableBottomUp(gc);
  t->srcX = static_cast<float>(x);
  // In a bottom-up drawable of height 100, y = 10 starts at row 89 and srcYStep walks down from
  // there.
  t->srcY = static_cast<float>(bottomUp ? pxReadDrawableHeight(gc) - y - 1 : y);
  t->srcYStep = bottomUp ? -1 : 1;
  t->width = t->srcRowLength = width;
  t->height = t->srcImageHeight = height;
  t->srcFormat = format;
  t->srcType = GL_FLOAT;
  t->srcAlignment = 1;
  t->srcSkipPixels = t->srcSkipRows = t->srcSkipImages = 0;
  t->srcSwapBytes = t->srcLsbFirst = 0;
  t->srcData = nullptr;
  t->srcElementBytes = 4;
  t->srcPlain = 0;
}

// Also sets the transfer's width and height, so it goes before the target setters that read them.
// Depth 0 makes pxTransferImage run a single image. imageDimensions is reset too;
// convolveThenEncode restores it afterwards through restoreTarget.
void pxSetSourceMemory(PixelTransfer* t, int32_t width, int32_t height, int32_t format, int32_t type,
                       const void* address) {
  t->srcFormat = format;
  t->srcType = type;
  t->width = width;
  t->height = height;
  t->srcData = address;
  t->depth = 0;
  t->srcSkipPixels = t->srcSkipRows = t->srcSkipImages = 0;
  t->srcSwapBytes = 0;
  t->srcLsbFirst = 1;
  t->srcRowLength = width;
  t->srcImageHeight = height;
  t->srcAlignment = mtqPixelTypeBytes(type);
  pxComputeSourceAddressing(t);
  t->imageDimensions = 0;
}

void pxSetTargetMemory(PixelTransfer* t, int32_t format, int32_t type, void* address) {
  setTargetMemory(t, format, type, 0, address);
  t->imageDimensions = 0;
}

// Unlike pxSetTargetMemory, this leaves imageDimensions untouched.
void pxSetTargetMemoryAt(PixelTransfer* t, int32_t format, int32_t type, int32_t firstPixel, void* address) {
  setTargetMemory(t, format, type, firstPixel, address);
}

void pxSetSourceClientImage(PixelTransfer* t, GlContext* gc, int32_t width, int32_t height, int32_t format,
                            int32_t type, const void* address) {
  t->width = width;
  t->height = height;
  t->srcFormat = format;
  t->srcType = type;
  t->srcData = address;
  t->depth = 0;
  // Comes after the size, which it uses as a fallback, and before the addressing, which reads the
  // fields it fills.
  pxInitUnpackState(t, gc);
  pxComputeSourceAddressing(t);
}

// Takes the image size from t, so the source side has to be set first.
void pxSetTargetClientImage(PixelTransfer* t, GlContext* gc, int32_t format, int32_t type, void* address) {
  t->targetFormat = format;
  t->targetType = type;
  t->targetData = address;
  pxInitPackState(t, gc);
  pxComputeTargetAddressing(t);
  t->targetX = 0.0f;
  t->zoomX = 1.0f;
}

// Stops at spanBufferA, so the members from there on keep their contents. Alignments become 0,
// which the addressing treats as no rounding.
void pxClearTransfer(PixelTransfer* t) { std::memset(t, 0, offsetof(PixelTransfer, spanBufferA)); }

// A full list is left unchanged and the stage is not added; false reports this.
bool pxAppendStage(PixelTransfer* t, PxStageFn stage) {
  if (t->stageCount < 0 || t->stageCount >= kPxStageSlots) return false;
  t->stages[t->stageCount++] = stage;
  return true;
}

// The product is formed in 64 bits, so a large width cannot wrap around and seem to fit. Negative
// sizes never fit.
bool pxSpanFits(const PixelTransfer* t, int32_t workingPixelBytes) {
  if (t->spanPixels < 0 || workingPixelBytes < 0) return false;
  return static_cast<int64_t>(t->spanPixels) * workingPixelBytes <= kPxSpanBufferBytes;
}

// An index outside the table counts as a run of one pixel.
int32_t pxZoomRun(const PixelTransfer* t, int32_t i) {
  return i >= 0 && i < kPxZoomRunEntries ? t->zoomRuns[i] : 1;
}

}  // namespace zticd
