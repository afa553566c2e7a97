// Stand-ins of stub_pixel_neighbours.h.
#include "pixel/stub_pixel_neighbours.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/drawable_device.h"
#include "context/gl_context.h"

namespace zticd {

int32_t mtqPixelTypeBytes(int32_t type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: case GL_BITMAP: case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV: case kPxTypeLuminance4Alpha4:
      return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_HALF_FLOAT: case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV: case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV:
      return 2;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_10_10_10_2: case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_24_8: case GL_UNSIGNED_INT_10F_11F_11F_REV: case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: case kPxTypeUnorm24Low: case kPxTypeWord3FFFF:
    case kPxTypeDepth24High:
      return 4;
    case 0x1FFFFF: case 0x2FFFFF: case 0x5FFFFF: case 0x6FFFFF: case 0x9FFFFF: case 0xAFFFFF:
      return 8;
    case 0x3FFFFF: case 0x4FFFFF: case 0x7FFFFF: case 0x8FFFFF: case 0xBFFFFF: case 0xCFFFFF:
      return 16;
    default:
      return 0;
  }
}

float icdUbyteToFloatTable[256];

namespace {
struct FillUbyteTable {
  FillUbyteTable() {
    const double rcp255 = static_cast<double>(1.0f / 255.0f);
    for (int i = 0; i < 256; ++i) icdUbyteToFloatTable[i] = static_cast<float>(i * rcp255);
  }
} fillUbyteTable;
}  // namespace

int32_t pxDrawStencilBits(const GlContext* gc) { return static_cast<int32_t>(gc->visual.stencilBits); }
int32_t pxDrawIndexBits(const GlContext* gc) { return static_cast<int32_t>(gc->visual.colorBits); }

int32_t pxReadDrawableHeight(const GlContext* gc) { return gc->readDevice ? gc->readDevice->lastHeight : 0; }
bool pxReadDrawableBottomUp(const GlContext* gc) {
  return gc->readFramebufferName == 0 && gc->readDevice && gc->readDevice->yInverted != 0;
}

uint8_t pxStubPackedImages = 0;
bool pxPackedImagesActive(const GlContext*) { return pxStubPackedImages != 0; }

namespace {
void passRgba(const PixelTransfer* t, const void* in, void* out) {
  if (t->spanPixels > 0 && in != out)
    std::memmove(out, in, static_cast<size_t>(t->spanPixels) * 4 * sizeof(float));
}
}  // namespace

void pxColorTableStage(GlContext*, PixelTransfer* t, const void* in, void* out) { passRgba(t, in, out); }
void pxPostConvColorTableStage(GlContext*, PixelTransfer* t, const void* in, void* out) { passRgba(t, in, out); }
void pxPostMatrixColorTableStage(GlContext*, PixelTransfer* t, const void* in, void* out) { passRgba(t, in, out); }

void nopArgBytes24(const TextureLevel*, const TextureObject*, int32_t, int32_t, int32_t, uint8_t*) {}

}  // namespace zticd
