// GLU's image scaling and mipmap building. Images are read with the unpack
// state of the pixel store and written with its pack state, as GL reads and
// writes client images; scaling is a box filter over the covered source area.
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Scales client images and builds mipmap chains by turning any supported format and type into
// tightly packed floats, filtering those, and converting back. The exported functions check sizes,
// enums and pointers first, because the helpers below them index and divide without checks of
// their own. From there the path is unpackImage, scaleFloats, then packImage, either into the
// caller's image or into a scratch buffer that uploadLevels hands to GL level by level. No state
// is kept between calls; the pixel store settings are read from the current GL context at the time
// of use.
constexpr GLenum kBgr = 0x80E0;
constexpr GLenum kBgra = 0x80E1;

// The defaults are GL's own initial pixel store values, so a default Store has no skips, no
// swapping and rows as long as the image is wide. uploadLevels builds on that and changes only the
// alignment.
struct Store {
  GLint rowLength = 0;
  GLint skipRows = 0;
  GLint skipPixels = 0;
  GLint alignment = 4;
  GLint swapBytes = 0;
};

Store readStore(bool pack) {
  Store s;
  glGetIntegerv(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, &s.rowLength);
  glGetIntegerv(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, &s.skipRows);
  glGetIntegerv(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, &s.skipPixels);
  glGetIntegerv(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &s.alignment);
  glGetIntegerv(pack ? GL_PACK_SWAP_BYTES : GL_UNPACK_SWAP_BYTES, &s.swapBytes);
  if (s.alignment <= 0) s.alignment = 1;
  return s;
}

// Returns 0 for a format that is not handled, which checkFormatType turns into an error. No format
// may have more than four components unless the sum array in scaleFloats grows with it.
int componentCount(GLenum format) {
  switch (format) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
      return 1;
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
    case kBgr:
      return 3;
    case GL_RGBA:
    case kBgra:
      return 4;
    default:
      return 0;
  }
}

// Returns 0 for a type that is not handled, packed pixel types such as GL_UNSIGNED_SHORT_5_6_5
// among them. Sizes stop at 4 because load and storeValue go through 4-byte buffers.
int typeSize(GLenum type) {
  switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
      return 1;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
      return 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Index values are plain numbers, so load and storeValue must not normalise or clamp them. Depth
// is not in this group and is scaled to the unit range like a colour.
bool isIndex(GLenum format) { return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX; }

// Byte distance between rows of a client image of `width` pixels.
size_t rowStride(const Store& s, GLint width, int components, int size) {
  // A row length set in the pixel store replaces the image width, so that a small rectangle can be
  // addressed inside a wider image.
  const size_t length = static_cast<size_t>(s.rowLength > 0 ? s.rowLength : width);
  const size_t bytes = length * static_cast<size_t>(components) * static_cast<size_t>(size);
  // Padding matters only when a component is smaller than the alignment. Three GL_RGB pixels of
  // unsigned bytes take 9 bytes, which alignment 4 rounds up to (9 + 3) / 4 * 4 = 12; with
  // GL_FLOAT components the 36 bytes are returned unchanged.
  if (size >= s.alignment) return bytes;
  const size_t a = static_cast<size_t>(s.alignment);
  return (bytes + a - 1) / a * a;
}

// Reverses the bytes in place; a size of 1 leaves the value alone, so callers need not treat byte
// types separately.
void swapped(uint8_t* p, int size) {
  for (int i = 0; i < size / 2; ++i) {
    uint8_t t = p[i];
    p[i] = p[size - 1 - i];
    p[size - 1 - i] = t;
  }
}

// One component as a float: colour components normalised as GL converts
// them, index values as they are.
float load(const uint8_t* at, GLenum type, bool index, bool swap) {
  uint8_t b[4];
  const int size = typeSize(type);
  // The copy allows a component at an unaligned address, and lets the byte swap work without
  // touching the caller's image.
  std::memcpy(b, at, static_cast<size_t>(size));
  if (swap) swapped(b, size);
  switch (type) {
    case GL_UNSIGNED_BYTE:
      return index ? b[0] : b[0] / 255.0f;
    case GL_BYTE: {
      const int8_t v = static_cast<int8_t>(b[0]);
      // Signed types map their full range onto -1 to 1: 127 gives 255 / 255 = 1, -128 gives -255 /
      // 255 = -1, and 0 gives 1 / 255 rather than 0. storeValue uses the exact inverse, so the two
      // must change together.
      return index ? v : (2.0f * v + 1.0f) / 255.0f;
    }
    case GL_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, b, 2);
      return index ? v : v / 65535.0f;
    }
    case GL_SHORT: {
      int16_t v;
      std::memcpy(&v, b, 2);
      return index ? v : (2.0f * v + 1.0f) / 65535.0f;
    }
    case GL_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, b, 4);
      // The division is done in double because a float cannot hold 4294967295 exactly.
      return index ? static_cast<float>(v) : static_cast<float>(v / 4294967295.0);
    }
    case GL_INT: {
      int32_t v;
      std::memcpy(&v, b, 4);
      return index ? static_cast<float>(v) : static_cast<float>((2.0 * v + 1.0) / 4294967295.0);
    }
    default: {
      float v;
      std::memcpy(&v, b, 4);
      return v;
    }
  }
}

double clampUnit(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }
double clampSigned(double v) { return v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v; }

// The inverse of load: colours are clamped to the type's range and rounded to the nearest step,
// then swapped if asked and copied out bytewise, so the target may be unaligned too.
void storeValue(float value, GLenum type, bool index, bool swap, uint8_t* at) {
  uint8_t b[4];
  const double v = value;
  switch (type) {
    case GL_UNSIGNED_BYTE:
      // Adding 0.5 before floor rounds to nearest: 0.5 becomes 127.5, then 128. An index keeps
      // only its low bits instead of being clamped, so 300 is stored as 44.
      b[0] = static_cast<uint8_t>(index ? static_cast<int64_t>(std::floor(v + 0.5)) & 0xFF
                                        : static_cast<int>(std::floor(clampUnit(v) * 255.0 + 0.5)));
      break;
    case GL_BYTE:
      b[0] = static_cast<uint8_t>(static_cast<int8_t>(
          index ? static_cast<int64_t>(std::floor(v + 0.5))
                : static_cast<int64_t>(std::floor((clampSigned(v) * 255.0 - 1.0) / 2.0 + 0.5))));
      break;
    case GL_UNSIGNED_SHORT: {
      const uint16_t x = static_cast<uint16_t>(index ? static_cast<int64_t>(std::floor(v + 0.5)) & 0xFFFF
                                                     : static_cast<int>(std::floor(clampUnit(v) * 65535.0 + 0.5)));
      std::memcpy(b, &x, 2);
      break;
    }
    case GL_SHORT: {
      const int16_t x = static_cast<int16_t>(
          index ? static_cast<int64_t>(std::floor(v + 0.5))
                : static_cast<int64_t>(std::floor((clampSigned(v) * 65535.0 - 1.0) / 2.0 + 0.5)));
      std::memcpy(b, &x, 2);
      break;
    }
    case GL_UNSIGNED_INT: {
      // The way through int64_t is needed because the largest result, 4294967295, does not fit a
      // signed 32-bit integer.
      const uint32_t x = static_cast<uint32_t>(index ? static_cast<int64_t>(std::floor(v + 0.5))
                                                     : static_cast<int64_t>(std::floor(clampUnit(v) * 4294967295.0 + 0.5)));
      std::memcpy(b, &x, 4);
      break;
    }
    case GL_INT: {
      const int32_t x = static_cast<int32_t>(
          index ? static_cast<int64_t>(std::floor(v + 0.5))
                : static_cast<int64_t>(std::floor((clampSigned(v) * 4294967295.0 - 1.0) / 2.0 + 0.5)));
      std::memcpy(b, &x, 4);
      break;
    }
    // Floats are written as they are, without clamping, so values outside the unit range survive
    // scaling.
    default:
      std::memcpy(b, &value, 4);
      break;
  }
  const int size = typeSize(type);
  if (swap) swapped(b, size);
  std::memcpy(at, b, static_cast<size_t>(size));
}

// A client image as width x height x components floats.
void unpackImage(const Store& s, GLenum format, GLint width, GLint height, GLenum type, const void* data,
                 float* out) {
  const int n = componentCount(format);
  const int size = typeSize(type);
  const size_t stride = rowStride(s, width, n, size);
  const bool index = isIndex(format);
  const auto* base = static_cast<const uint8_t*>(data);
  for (GLint y = 0; y < height; ++y) {
    // Skipped rows count in whole strides, padding included, while skipped pixels count in pixel
    // sizes. The output has neither skips nor padding.
    const uint8_t* row = base + static_cast<size_t>(s.skipRows + y) * stride +
                         static_cast<size_t>(s.skipPixels) * static_cast<size_t>(n * size);
    for (GLint x = 0; x < width; ++x) {
      for (int c = 0; c < n; ++c) {
        *out++ = load(row + (static_cast<size_t>(x) * n + c) * size, type, index, s.swapBytes != 0);
      }
    }
  }
}

// Mirrors unpackImage and must keep the same address arithmetic. Only the components of the
// rectangle are written; row padding and skipped areas in the target keep their contents.
void packImage(const Store& s, GLenum format, GLint width, GLint height, GLenum type, const float* in, void* data) {
  const int n = componentCount(format);
  const int size = typeSize(type);
  const size_t stride = rowStride(s, width, n, size);
  const bool index = isIndex(format);
  auto* base = static_cast<uint8_t*>(data);
  for (GLint y = 0; y < height; ++y) {
    uint8_t* row = base + static_cast<size_t>(s.skipRows + y) * stride +
                   static_cast<size_t>(s.skipPixels) * static_cast<size_t>(n * size);
    for (GLint x = 0; x < width; ++x) {
      for (int c = 0; c < n; ++c) {
        storeValue(*in++, type, index, s.swapBytes != 0, row + (static_cast<size_t>(x) * n + c) * size);
      }
    }
  }
}

// Box filter: each target pixel is the area-weighted mean of the source
// pixels its footprint covers.
void scaleFloats(int n, GLint wIn, GLint hIn, const float* in, GLint wOut, GLint hOut, float* out) {
  // The size of one target pixel's footprint in source pixels. Going from 3 to 2 pixels gives 1.5:
  // the first target pixel takes source pixel 0 with weight 1 and pixel 1 with weight 0.5, and the
  // sum is divided by 1.5. When enlarging from 2 to 4 the footprint is 0.5, so each source pixel
  // is simply repeated.
  const double sx = static_cast<double>(wIn) / wOut;
  const double sy = static_cast<double>(hIn) / hOut;
  for (GLint oy = 0; oy < hOut; ++oy) {
    const double y0 = oy * sy, y1 = (oy + 1) * sy;
    for (GLint ox = 0; ox < wOut; ++ox) {
      const double x0 = ox * sx, x1 = (ox + 1) * sx;
      double sum[4] = {0, 0, 0, 0};
      double area = 0;
      // The test against hIn keeps the loop inside the image should y1 be rounded to slightly more
      // than the source height.
      for (GLint iy = static_cast<GLint>(y0); iy < hIn && iy < y1; ++iy) {
        const double hy = std::fmin(y1, iy + 1.0) - std::fmax(y0, static_cast<double>(iy));
        if (hy <= 0) continue;
        for (GLint ix = static_cast<GLint>(x0); ix < wIn && ix < x1; ++ix) {
          const double wx = std::fmin(x1, ix + 1.0) - std::fmax(x0, static_cast<double>(ix));
          if (wx <= 0) continue;
          const float* p = in + (static_cast<size_t>(iy) * wIn + ix) * n;
          for (int c = 0; c < n; ++c) sum[c] += p[c] * wx * hy;
          area += wx * hy;
        }
      }
      float* q = out + (static_cast<size_t>(oy) * wOut + ox) * n;
      for (int c = 0; c < n; ++c) q[c] = static_cast<float>(area > 0 ? sum[c] / area : 0.0);
    }
  }
}

int checkFormatType(GLenum format, GLenum type) {
  if (componentCount(format) == 0 || typeSize(type) == 0) return GLU_INVALID_ENUM;
  return 0;
}

// The power of two nearest to v (the larger one on a tie).
GLint nearestPowerOfTwo(GLint v) {
  GLint p = 1;
  while (p * 2 <= v) p *= 2;
  // For 6, p is 4 and both distances are 2, so the result is 8; for 5 the distances are 1 and 3,
  // so it stays 4.
  return v - p >= p * 2 - v ? p * 2 : p;
}

// Uploads every level of a width x height image of floats, halving down to
// one pixel; the image is in `first`, `second` is a buffer of its size.
int uploadLevels(GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,
                 float* first, float* second, bool oneD) {
  const int n = componentCount(format);
  // Sized for level 0; later levels are never larger, so the one buffer serves them all.
  const size_t bytes = static_cast<size_t>(width) * height * n * typeSize(type);
  void* packed = std::malloc(bytes ? bytes : 1);
  if (!packed) return GLU_OUT_OF_MEMORY;
  // The caller's unpack settings are saved here and restored after the loop. The settings in
  // between must describe the same layout as the tight Store that packImage writes with.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  Store tight;
  tight.alignment = 1;
  float* level = first;
  float* next = second;
  for (GLint l = 0;; ++l) {
    packImage(tight, format, width, height, type, level, packed);
    if (oneD) {
      glTexImage1D(target, l, components, width, 0, format, type, packed);
    } else {
      glTexImage2D(target, l, components, width, height, 0, format, type, packed);
    }
    // Tested after the upload so that the one-pixel level is included. An 8 x 2 image gives levels
    // of 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    if (width == 1 && height == 1) break;
    // A side that has reached 1 stays there while the other goes on halving.
    const GLint w = width > 1 ? width / 2 : 1;
    const GLint h = height > 1 ? height / 2 : 1;
    scaleFloats(n, width, height, level, w, h, next);
    // The two buffers trade roles, as scaleFloats cannot work in place. Only local pointers are
    // exchanged; the caller still owns and frees both.
    float* t = level;
    level = next;
    next = t;
    width = w;
    height = h;
  }
  glPopClientAttrib();
  std::free(packed);
  return 0;
}

int buildMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,
                 const void* data, bool oneD) {
  if (width < 1 || height < 1) return GLU_INVALID_VALUE;
  if (int e = checkFormatType(format, type)) return e;
  if (!data) return GLU_INVALID_VALUE;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // Without this a limit left at 0 by the query would halve the sizes below down to 0.
  if (maxSize < 1) maxSize = 1;
  // Each side is rounded and limited by itself, so proportions can change: 100 x 30 becomes 128 x
  // 32, and under a limit of 64 it ends as 64 x 32.
  GLint w = nearestPowerOfTwo(width), h = oneD ? 1 : nearestPowerOfTwo(height);
  while (w > maxSize) w /= 2;
  while (h > maxSize) h /= 2;
  const int n = componentCount(format);
  const size_t inCount = static_cast<size_t>(width) * height * n;
  const size_t outCount = static_cast<size_t>(w) * h * n;
  float* source = static_cast<float*>(std::malloc(inCount * sizeof(float)));
  float* a = static_cast<float*>(std::malloc(outCount * sizeof(float)));
  float* b = static_cast<float*>(std::malloc(outCount * sizeof(float)));
  // Stands unless all three allocations succeed. The frees below run in either case, since free
  // accepts null.
  int result = GLU_OUT_OF_MEMORY;
  if (source && a && b) {
    unpackImage(readStore(false), format, width, height, type, data, source);
    // Also run when the size already fits; the footprint is then exactly one pixel and the values
    // are carried over unchanged.
    scaleFloats(n, width, height, source, w, h, a);
    result = uploadLevels(target, components, w, h, format, type, a, b, oneD);
  }
  std::free(source);
  std::free(a);
  std::free(b);
  return result;
}

}  // namespace

extern "C" {

int APIENTRY gluScaleImage(GLenum format, GLint widthin, GLint heightin, GLenum typein, const void* datain,
                           GLint widthout, GLint heightout, GLenum typeout, void* dataout) {
  if (widthin < 0 || heightin < 0 || widthout < 0 || heightout < 0) return GLU_INVALID_VALUE;
  if (int e = checkFormatType(format, typein)) return e;
  if (int e = checkFormatType(format, typeout)) return e;
  // An empty image is a success that writes nothing, even with null pointers, but only after the
  // enums were checked. buildMipmaps, in contrast, rejects a zero size.
  if (widthin == 0 || heightin == 0 || widthout == 0 || heightout == 0) return 0;
  if (!datain || !dataout) return GLU_INVALID_VALUE;
  const int n = componentCount(format);
  float* in = static_cast<float*>(std::malloc(static_cast<size_t>(widthin) * heightin * n * sizeof(float)));
  float* out = static_cast<float*>(std::malloc(static_cast<size_t>(widthout) * heightout * n * sizeof(float)));
  int result = GLU_OUT_OF_MEMORY;
  if (in && out) {
    // The source is read completely before anything is written, so the two images may overlap.
    unpackImage(readStore(false), format, widthin, heightin, typein, datain, in);
    scaleFloats(n, widthin, heightin, in, widthout, heightout, out);
    packImage(readStore(true), format, widthout, heightout, typeout, out, dataout);
    result = 0;
  }
  std::free(in);
  std::free(out);
  return result;
}

int APIENTRY gluBuild1DMipmaps(GLenum target, GLint components, GLint width, GLenum format, GLenum type,
                               const void* data) {
  // The flag selects glTexImage1D and keeps the height at 1, so that only the width is halved.
  return buildMipmaps(target, components, width, 1, format, type, data, true);
}

int APIENTRY gluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format,
                               GLenum type, const void* data) {
  return buildMipmaps(target, components, width, height, format, type, data, false);
}

}  // extern "C"
