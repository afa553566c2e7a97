// Client images under the unpack pixel-store state into tightly packed
// buffers, and the polygon stipple into client memory under the pack
// state. While a display list whose images are already packed executes,
// the store values are the packed defaults.
#include "pixel/client_images.h"

#include <GL/gl.h>

#include <cstring>

#include "context/gl_context.h"
#include "mtqueue/mtq_shadows.h"
#include "pixel/pixel_transfer.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

bool pxPackedImagesActive(const GlContext* gc) { return gc->dl.executing != nullptr; }

namespace {

// The store values in effect for one copy, taken once so that the copy loops need not ask whether
// a list is executing.
struct Store {
  int32_t alignment, swapBytes, lsbFirst, rowLength, skipRows, skipPixels;
};

Store storeOf(GlContext* gc, const PixelStoreRecord& r) {
  if (pxPackedImagesActive(gc)) return {1, 0, 0, 0, 0, 0};
  // An alignment of 0 or less becomes 1, because alignUp divides by it.
  return {r.alignment > 0 ? r.alignment : 1, r.swapBytes, r.lsbFirst, r.rowLength, r.skipRows, r.skipPixels};
}

// 10 bytes at alignment 4 become 12, while 12 stay 12. The remainder is used, so the alignment
// need not be a power of two.
inline int64_t alignUp(int64_t bytes, int64_t alignment) {
  return bytes % alignment ? bytes + alignment - bytes % alignment : bytes;
}

// Swaps nibbles, then pairs, then neighbouring bits: 0x01 goes to 0x10, 0x40 and finally 0x80.
inline uint8_t reverseBits(uint8_t v) {
  v = static_cast<uint8_t>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
  v = static_cast<uint8_t>((v & 0xCC) >> 2 | (v & 0x33) << 2);
  return static_cast<uint8_t>((v & 0xAA) >> 1 | (v & 0x55) << 1);
}
// The byte with its k highest bits set.
inline uint8_t topBits(int32_t k) { return static_cast<uint8_t>(0xFF00u >> k); }

// Works on bits, c of them a pixel. Bytes are reversed as they are read when the low bit comes
// first, so all shifting assumes the first pixel in the top bit.
void copyBitmap(const Store& s, int32_t width, int32_t height, int32_t c, const uint8_t* source, uint8_t* out) {
  const int64_t length = s.rowLength > 0 ? s.rowLength : width;
  const int64_t rowBytes = alignUp((length * c + 7) / 8, s.alignment);
  const int64_t bit = static_cast<int64_t>(c) * s.skipPixels;
  // The skip splits into whole bytes and a remainder: 11 skipped pixels of one bit start one byte
  // and p = 3 bits in.
  const int32_t p = static_cast<int32_t>(bit % 8);
  const uint8_t* row = source + rowBytes * s.skipRows + bit / 8;
  auto byteAt = [&](const uint8_t* q) { return s.lsbFirst ? reverseBits(*q) : *q; };
  for (int32_t y = 0; y < height; ++y, row += rowBytes) {
    int64_t n = static_cast<int64_t>(c) * width;
    for (const uint8_t* q = row; n > 0; ++q) {
      uint8_t v = byteAt(q);
      if (p != 0) {
        v = static_cast<uint8_t>((v & (0xFF >> p)) << p);
        // The next byte is read only when the row still needs bits from it. With p = 3 and 5 bits
        // left, the current byte holds them all and the read stops there.
        if (n > 8 - p) v = static_cast<uint8_t>(v | (byteAt(q + 1) & topBits(p)) >> (8 - p));
      }
      if (n >= 8) {
        *out++ = v;
        n -= 8;
      } else {
        *out++ = static_cast<uint8_t>(v & topBits(static_cast<int32_t>(n)));
        // A row's last partial byte has its unused low bits cleared: 3 remaining bits keep the
        // mask 0xE0.
        break;
      }
    }
  }
}

}  // namespace

void pxCopyClientImage(GlContext* gc, int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type,
                       const void* source, void* output) {
  if (width <= 0 || height <= 0) return;
  const Store s = storeOf(gc, gc->pixel.store.unpack);
  const int32_t c = pxComponentCount(static_cast<int32_t>(type), static_cast<int32_t>(format));
  const uint8_t* src = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(output);
  if (type == GL_BITMAP) {
    copyBitmap(s, width, height, c, src, out);
    return;
  }
  // The float-and-stencil pair is an 8-byte pixel of two 4-byte words, each
  // swapped on its own.
  const bool pair = type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV;
  const int64_t e = pair ? 4 : mtqPixelTypeBytes(type);
  const int64_t n = pair ? 2 : c;  // swapped words a pixel
  // A type without a size or a format without components writes nothing.
  if (e <= 0 || c <= 0) return;
  const bool swap = s.swapBytes != 0 && e > 1;
  const int64_t g = n * e;
  const int64_t length = s.rowLength > 0 ? s.rowLength : width;
  // Padding is worked out from rowLength when it is set, not from the copied width: 3-byte pixels,
  // a row length of 5 and alignment 4 give 16 bytes a row.
  const int64_t rowBytes = alignUp(g * length, s.alignment);
  const int64_t packedRow = g * width;
  const uint8_t* image = src + g * s.skipPixels + rowBytes * s.skipRows;
  // Successive images lie exactly height rows apart, and a depth of 0 or less counts as one image.
  for (int32_t z = 0; z < (depth > 0 ? depth : 1); ++z, image += rowBytes * height) {
    // Without swapping or padding the whole image is one contiguous run.
    if (!swap && rowBytes == packedRow) {
      std::memcpy(out, image, static_cast<size_t>(rowBytes * height));
      out += rowBytes * height;
      continue;
    }
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = image + rowBytes * y;
      if (!swap) {
        std::memcpy(out, row, static_cast<size_t>(packedRow));
        out += packedRow;
        continue;
      }
      // Reverses the bytes inside each element while keeping the elements in order: the 2-byte
      // elements 12 34, 56 78 come out as 34 12, 78 56.
      for (int64_t k = 0; k < n * width; ++k, row += e)
        for (int64_t b = e - 1; b >= 0; --b) *out++ = row[b];
    }
  }
}

void pxCopyClientImage2D(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type,
                         const void* source, void* output) {
  pxCopyClientImage(gc, width, height, 1, format, type, source, output);
}

void pxPackPolygonStipple(GlContext* gc, const uint8_t* stipple, uint8_t* client) {
  const Store s = storeOf(gc, gc->pixel.store.pack);
  const int64_t length = s.rowLength > 0 ? s.rowLength : 32;
  const int64_t rowBytes = alignUp((length + 7) / 8, s.alignment);
  const int32_t p = s.skipPixels % 8;
  uint8_t* row = client + rowBytes * s.skipRows + s.skipPixels / 8;
  // Reads, merges and writes back a client byte, so bits outside the mask survive. Low-bit-first
  // bytes are reversed on both sides of the merge.
  auto merge = [&](uint8_t* at, uint8_t value, uint8_t mask) {
    const uint8_t old = s.lsbFirst ? reverseBits(*at) : *at;
    const uint8_t v = static_cast<uint8_t>((value & mask) | (old & ~mask));
    *at = s.lsbFirst ? reverseBits(v) : v;
  };
  for (int32_t y = 0; y < 32; ++y, row += rowBytes) {
    const uint8_t* in = stipple + 4 * y;
    uint8_t carried = 0;
    // Each stipple byte is shifted right by p and the bits that fall off lead the next byte. With
    // p = 3 the first byte is written under mask 0x1F and the last 3 bits go into a fifth byte
    // under 0xE0.
    for (int k = 0; k < 4; ++k) {
      const uint8_t value = static_cast<uint8_t>((in[k] >> p) | carried);
      merge(row + k, value, k == 0 ? static_cast<uint8_t>(0xFF >> p) : 0xFF);
      carried = p ? static_cast<uint8_t>(in[k] << (8 - p)) : 0;
    }
    // An aligned row covers exactly four bytes, so the fifth is left untouched, not even read.
    if (p != 0) merge(row + 4, carried, topBits(p));
  }
}

}  // namespace zticd
