// Packet uploads: the host-data blit in bands and the tiled inline write
// (whole tiles, or runs of at most 4 KB that the tile layout keeps together).
#include "chip/cil_packet_upload.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cil/cil_format.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource_neighbours.h"
#include "chip/cil_resource_update.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

// Uploads pixels from system memory into video memory by copying them into the command buffer
// itself. Two predicates decide whether a path may be taken; the writers then follow pointers
// without testing them again, so a caller has to ask first. The untiled path cuts the rectangle
// into bands of rows and sends each as one packet sequence. The tiled path synchronises engine 5,
// writes whole tiles or smaller blocks, then synchronises engine 8. On success both finish with a
// surface sync of the target. The fence and flush state they change along the way lives in the
// device.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
constexpr uint32_t kPlacementSystem = 1;
constexpr uint32_t kNoCopyFormat = 149;
constexpr uint64_t kFormatsMayDiffer = 0x10;
constexpr uint32_t kSubLayoutBit = 0x100;
constexpr uint32_t kSubFastClearValid = 0x1;
constexpr uint32_t kSubRoundedUp = 0x80;
constexpr uint32_t kStateLockedOut = 0x40000;
constexpr uint32_t kUsageNoTiledUpload = 0x2;
constexpr uint32_t kLayoutTiled = 0x8;
constexpr uint32_t kLayoutBlocks = 0x40;
constexpr uint32_t kLayoutPairs = 0x80;
constexpr uint32_t kMaxInlineExtent = 0x1000;
constexpr uint32_t kFastClearBit = 1u << 18;
constexpr uint32_t kTileBytes = 16384;
constexpr uint32_t kTilePacketBytes = 4096;
// Dwords for one tile: four packets of a header, an address and 1024 data dwords, 4 * 1026 = 4104.
constexpr uint32_t kTileReserve = 4104;
constexpr uint32_t kRunLimit = 4096;
constexpr uint32_t kUpdateKind2D = 22;

inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }
bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }
bool isPow2(uint32_t v) { return v && !(v & (v - 1)); }

const CilSubresource* subOf(const CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? &r->subresources[n] : nullptr;
}
const CilSliceRecord* sliceOf(const CilSubresource* s) { return s && s->slices ? &s->slices[0] : nullptr; }

// The allocation record that holds a subresource.
CilAllocRecord* recordOf(const CilResource* r, const CilSubresource* s) {
  if (!r->allocations || !r->allocationRecordCount) return nullptr;
  const uint32_t index = (s->flags >> kCilSubAllocationShift) & kCilSubAllocationMask;
  return &r->allocations[index < r->allocationRecordCount ? index : 0];
}

// The location is that of the word about to be written, so the call must come before the put that
// fills it.
void reference(CilDevice* device, uint32_t kind, uint32_t* location, const CilAllocRecord* record, uint32_t offset) {
  if (record && record->allocation)
    cmAddAllocationRef(device->cmContext, kind, location, record->allocation, 0, 1, offset, 0);
}

void bumpFence(CilDevice* device, uint32_t engine) { device->flushValue[engine] = ++device->fenceValue[engine]; }

void waitEngine(CilDevice* device, uint32_t engine, uint32_t** cursor) {
  if (isClass14(device))
    cilEmitEngineWaitClass14(device, engine, cursor);
  else
    cilEmitEngineWait(device, engine, cursor);
}

void flushEngine(CilDevice* device, uint32_t engine, uint32_t** cursor) {
  if (isClass14(device))
    cilEmitEngineFlushClass14(device, engine, cursor);
  else
    cilEmitEngineFlush(device, engine, cursor);
}

HRESULT reserve(CilDevice* device, uint32_t dwords, uint32_t** at) {
  CmSpaceRequest request = {0, dwords, 0, 0, at, {0, 0}};
  if (cmReserveSpace(device->cmContext, &request) < 0 || !*at) return kFail;
  return 0;
}
void commit(CilDevice* device, const uint32_t* start, const uint32_t* end) {
  CmSpaceRequest request = {0, static_cast<uint32_t>(end - start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &request);
}

// Submit and idle options after each blit (or band of tiles).
void perBlitOptions(CilDevice* device) {
  if (device->settings.ZTGDW_KickOffPerDraw) cmSubmitBuffer(device->cmContext);
  if (device->settings.ZTGDW_WaitChipIdlePerDraw) cilFlushAndSubmit(device);
}

uint32_t widthOf(const CilBltBox& b) { return static_cast<uint32_t>(b.right - b.left); }
uint32_t heightOf(const CilBltBox& b) { return static_cast<uint32_t>(b.bottom - b.top); }

// The rectangle lies inside the subresource (no reads or writes outside it).
bool inside(const CilBltBox& b, const CilSubresource* s) {
  // The signed comparisons run first: with left at 0 or more and right above it, neither cast can
  // turn a negative edge into a large number. Right and bottom are exclusive and may equal the
  // width and height.
  return b.left >= 0 && b.top >= 0 && b.right > b.left && b.bottom > b.top &&
         static_cast<uint32_t>(b.right) <= s->width && static_cast<uint32_t>(b.bottom) <= s->height;
}

// Tile width in bytes and height in rows by bits per pixel.
struct TileGeometry {
  uint32_t widthBytes, rows;
};
// Each size yields 16384 bytes: 128 * 128, 256 * 64 or 512 * 32. Other pixel sizes return false
// and leave g unset.
bool tileGeometry(uint32_t bitsPerPixel, TileGeometry* g) {
  switch (bitsPerPixel) {
    case 8: *g = {128, 128}; return true;
    case 16:
    case 32: *g = {256, 64}; return true;
    case 64:
    case 128: *g = {512, 32}; return true;
    default: return false;
  }
}

// Bit positions of tile-byte bits 3-13: x bit n as n, y bit n as 16 + n.
constexpr uint8_t X(int n) { return static_cast<uint8_t>(n); }
constexpr uint8_t Y(int n) { return static_cast<uint8_t>(16 + n); }
constexpr uint8_t kSwizzle8[11] = {Y(0), Y(1), Y(2), X(3), Y(3), X(4), Y(4), X(5), Y(5), X(6), Y(6)};
constexpr uint8_t kSwizzle16[11] = {X(3), Y(0), Y(1), Y(2), X(4), X(5), Y(3), X(6), Y(4), X(7), Y(5)};
constexpr uint8_t kSwizzle32[11] = {X(3), Y(0), Y(1), X(4), Y(2), X(5), Y(3), X(6), Y(4), X(7), Y(5)};
constexpr uint8_t kSwizzle64[11] = {X(3), X(4), Y(0), Y(1), X(5), X(6), Y(2), X(7), Y(3), X(8), Y(4)};
constexpr uint8_t kSwizzle64B[11] = {X(3), Y(0), X(4), Y(1), X(5), X(6), Y(2), X(7), Y(3), X(8), Y(4)};
constexpr uint8_t kSwizzle128[11] = {X(3), X(4), Y(0), X(5), Y(1), X(6), Y(2), X(7), Y(3), X(8), Y(4)};

// Bits 0-2 pass straight to x and the table spreads the other eleven. With kSwizzle8, byte 77 (64
// + 8 + 4 + 1) has low bits 5, bit 3 goes to y bit 0 and bit 6 to x bit 3, so x is 13, y is 1 and
// the result is 13 + pitch.
uint32_t swizzle(const uint8_t* bits, uint32_t b, uint32_t pitch) {
  uint32_t x = b & 7, y = 0;
  for (uint32_t i = 0; i < 11; ++i) {
    const uint32_t bit = (b >> (3 + i)) & 1;
    if (bits[i] >= 16)
      y |= bit << (bits[i] - 16);
    else
      x |= bit << bits[i];
  }
  return x + y * pitch;
}

using SwizzleFn = uint32_t (*)(uint32_t, uint32_t);
SwizzleFn swizzleFor(uint32_t bitsPerPixel, bool blockTarget) {
  switch (bitsPerPixel) {
    case 8: return cilSwizzle8;
    case 16: return cilSwizzle16;
    case 32: return cilSwizzle32;
    case 64: return blockTarget ? cilSwizzle64Block : cilSwizzle64;
    case 128: return cilSwizzle128;
    default: return nullptr;
  }
}

// Gathers `bytes` tile bytes (from tile byte `first`) into the cursor in
// pieces of `piece` bytes.
void gather(uint32_t** cursor, SwizzleFn fn, const uint8_t* origin, uint32_t pitch, uint32_t first, uint32_t bytes,
            uint32_t piece) {
  auto* out = reinterpret_cast<uint8_t*>(*cursor);
  for (uint32_t b = 0; b < bytes; b += piece) std::memcpy(out + b, origin + fn(first + b, pitch), piece);
  *cursor += bytes / 4;
}

const uint8_t* cpuAddressOf(const CilResource* r, const CilSubresource* s) {
  const CilSliceRecord* slice = sliceOf(s);
  (void)r;
  return slice ? static_cast<const uint8_t*>(slice->cpuAddress) : nullptr;
}

}  // namespace

uint32_t cilSwizzle8(uint32_t b, uint32_t pitch) { return swizzle(kSwizzle8, b, pitch); }
uint32_t cilSwizzle16(uint32_t b, uint32_t pitch) { return swizzle(kSwizzle16, b, pitch); }
uint32_t cilSwizzle32(uint32_t b, uint32_t pitch) { return swizzle(kSwizzle32, b, pitch); }
uint32_t cilSwizzle64(uint32_t b, uint32_t pitch) { return swizzle(kSwizzle64, b, pitch); }
// Differs from the plain 64-bit order in tile-byte bits 4 and 5: byte 16 is 16 bytes to the right
// there, but one row down here.
uint32_t cilSwizzle64Block(uint32_t b, uint32_t pitch) { return swizzle(kSwizzle64B, b, pitch); }
uint32_t cilSwizzle128(uint32_t b, uint32_t pitch) { return swizzle(kSwizzle128, b, pitch); }

// ---------------------------------------------------------------- host-data blit

bool cilCanInlineBlit(const CilBltDesc* d, const CilDevice* device) {
  if (!d || !device || !d->source || !d->target) return false;
  const CilResource* s = d->source;
  const CilResource* t = d->target;
  const CilSubresource* ss = subOf(s, d->sourceSubresource);
  const CilSubresource* ts = subOf(t, d->targetSubresource);
  const CilSliceRecord* slice = sliceOf(ts);
  if (!ss || !ts || !slice) return false;
  if (device->settings.ZTGDW_UseCPUBlt != 0) return false;
  if (s->placement != kPlacementSystem || t->placement == kPlacementSystem) return false;
  if (s->format == kNoCopyFormat || (s->format != t->format && !(d->flags & kFormatsMayDiffer))) return false;
  const CilBltBox& sb = d->sourceBox;
  const CilBltBox& tb = d->targetBox;
  if (sb.right <= sb.left || sb.bottom <= sb.top) return false;
  if (sb.right - sb.left != tb.right - tb.left || sb.bottom - sb.top != tb.bottom - tb.top) return false;
  if ((ss->flags & kSubLayoutBit) != (ts->flags & kSubLayoutBit)) return false;
  // The band writes left and top as they stand and adds no slice origin, so a slice that starts at
  // an inner position is refused.
  if (slice->x || slice->y || slice->log2Width || slice->log2Height) return false;
  if (ss->width >= kMaxInlineExtent || ss->height >= kMaxInlineExtent) return false;
  // The band knows just these two pixel sizes: code 12 for 32 bits, code 11 and the odd-width
  // padding for 16.
  if (s->bitsPerElement != 16 && s->bitsPerElement != 32) return false;
  if ((ts->flags & kSubRoundedUp) || (s->state & kStateLockedOut) || (t->state & kStateLockedOut)) return false;
  if (device->predicateActive) return false;
  if (s->dimension != kCilDimTex2D) return false;
  if (device->settings.ZTGDW_2D_Resource_Upload == 0) return false;
  // The pixels are read from the source's memory and written inside the
  // target: both rectangles must lie within their subresources.
  return cpuAddressOf(s, ss) && inside(sb, ss) && inside(tb, ts) && recordOf(t, ts);
}

uint32_t cilInlineBandRows(uint32_t uploadLimit, uint64_t rowBytes, uint32_t rowsLeft) {
  if (!rowsLeft) return 0;
  if (!rowBytes) return rowsLeft;
  // A limit of 16384 gives 65536 - 4096 = 61440 bytes; with rows of 1024 bytes a band takes 60
  // rows, or fewer when fewer are left.
  const uint32_t budget = uploadLimit * 4u - 4096u;  // 32-bit on purpose
  const uint64_t rows = budget / rowBytes;
  // A row wider than the budget still moves: one row per band.
  return static_cast<uint32_t>(std::clamp<uint64_t>(rows, 1, rowsLeft));
}

// One self-contained sequence: target setup, position and size, the pixels, then waits and flushes
// of engines 5 and 8. A failed pipeline flush or reservation returns before any word of it is
// written.
HRESULT cilInlineBlitBand(const CilBltDesc* d, CilDevice* device) {
  const CilResource* s = d->source;
  CilResource* t = d->target;
  const CilSubresource* ss = &s->subresources[d->sourceSubresource];
  const CilSubresource* ts = &t->subresources[d->targetSubresource];
  const CilSliceRecord* slice = sliceOf(ts);
  const CilAllocRecord* record = recordOf(t, ts);
  const uint32_t p = s->bitsPerElement;
  const CilBltBox& tb = d->targetBox;
  const uint32_t width = widthOf(tb);
  const uint32_t rows = heightOf(tb);
  // An odd row of 16-bit pixels would end in the middle of a dword. Width 5 becomes w = 6, or 12
  // bytes a row.
  const bool pad = p == 16 && (width & 1);
  const uint32_t w = width + (pad ? 1 : 0);

  if (device->settings.ZTGDW_FlushPipePerDraw && cilEmitPipelineFlush(device, nullptr) < 0) return kFail;
  // Exact after padding: 5 x 3 pixels at 16 bits give 16 * 6 * 3 / 32 = 9 dwords.
  const uint64_t dataDwords = uint64_t{p} * w * rows / 32;
  uint32_t* at = nullptr;
  if (reserve(device, static_cast<uint32_t>(dataDwords + (pad ? rows : 0) + 180), &at) < 0) return kFail;
  uint32_t* start = at;

  const bool shadow0 = device->fastClearEnables[0] & kFastClearBit;
  const bool shadow1 = device->fastClearEnables[1] & kFastClearBit;
  const bool severalGpus = device->gpuCount >= 2;
  if (shadow0 || severalGpus) {
    put(&at, 0x250059A5);
    put(&at, 0);
    put(&at, 0x40000);
  }
  if (shadow1 || severalGpus) {
    put(&at, 0x250059A9);
    put(&at, 0);
    put(&at, 0x40000);
  }

  put(&at, 0x25000424);
  put(&at, 0);
  put(&at, 0x25006804);
  put(&at, 0xFFFFFFFF);
  put(&at, 0x25016830);
  const uint32_t offset = slice->byteOffset;
  reference(device, 2, at, record, offset);
  put(&at, record->addressWord + offset);
  // Pitch in the low half, 80 or 82 from bit 16, the target's kLayoutTiled bit at bit 24: an
  // untiled 32-bit target with a pitch of 1024 gives 0x00500400.
  put(&at, (ts->rowPitch & 0xFFFF) | (t->bitsPerElement == 32 ? 80u : 82u) << 16 | ((t->layout >> 3) & 1) << 24);
  const uint32_t code = p == 32 ? 12 : 11;
  put(&at, 0x59CC2000u | code << 7 | (pad ? 0x60u : 0u));
  const uint32_t left = static_cast<uint32_t>(tb.left), top = static_cast<uint32_t>(tb.top);
  // A padded band adds two clip corners, the second one inclusive. With left 10 and width 5 the
  // six pixels sent reach column 15, while the clip ends at 14, so the neighbouring target pixel
  // is kept.
  if (pad) {
    put(&at, (left & 0x3FFF) | (top & 0x3FFF) << 16);
    put(&at, ((tb.right - 1) & 0x3FFF) | ((tb.bottom - 1) & 0x3FFF) << 16);
  }
  put(&at, left | top << 16);
  put(&at, w | rows << 16);
  put(&at, 0x14000000u | (static_cast<uint32_t>(dataDwords) & 0x3FFFFFF));

  // The rows as they lie in the source; the extra pixel of a padded row is
  // clipped away, so it is sent as zero rather than read past the row.
  const uint8_t* from = cpuAddressOf(s, ss) + static_cast<size_t>(d->sourceBox.top) * ss->rowPitch +
                        static_cast<size_t>(d->sourceBox.left) * p / 8;
  const uint32_t rowBytes = p * w / 8, realBytes = p * width / 8;
  auto* out = reinterpret_cast<uint8_t*>(at);
  for (uint32_t y = 0; y < rows; ++y, from += ss->rowPitch, out += rowBytes) {
    std::memcpy(out, from, realBytes);
    if (rowBytes > realBytes) std::memset(out + realBytes, 0, rowBytes - realBytes);
  }
  at += dataDwords;

  put(&at, device->controlWords[30]);  // 0x54005803
  bumpFence(device, 5);
  waitEngine(device, 5, &at);
  flushEngine(device, 5, &at);
  bumpFence(device, 8);
  waitEngine(device, 8, &at);
  flushEngine(device, 8, &at);
  cmAddPatchRef(device->cmContext, 2, at, 0);
  // Only the shadows say whether the bit was set: with two GPUs and a clear
  // shadow it stays cleared.
  if (shadow0) {
    put(&at, 0x250059A5);
    put(&at, 0xFFFFFFFF);
    put(&at, 0x40000);
  }
  if (shadow1) {
    put(&at, 0x250059A9);
    put(&at, 0xFFFFFFFF);
    put(&at, 0x40000);
  }
  commit(device, start, at);
  perBlitOptions(device);
  return 0;
}

// Cuts the rectangle into bands and moves both boxes down together. A band that fails ends the
// upload at once: the bands before it are already committed, and the surface sync is not emitted.
HRESULT cilInlineBlit(CilDevice* device, const CilBltDesc* desc) {
  const CilResource* s = desc->source;
  const uint32_t p = s->bitsPerElement;
  // Row size is measured from column 0 to the right edge, not from left. A 32-bit box from 900 to
  // 1000 counts 4000 bytes instead of 400, which makes for shorter bands.
  const uint64_t r = static_cast<uint32_t>(desc->sourceBox.right);
  uint64_t rowBytes;
  // Right edge 10 at 16 bits: kLayoutBlocks rounds to 12 and counts four lines, 96 bytes; the
  // other two cases give 20.
  if (s->layout & kLayoutBlocks)
    rowBytes = ((r + 3) & ~uint64_t{3}) * p * 4 / 8;
  else if (s->layout & kLayoutPairs)
    rowBytes = ((r + 1) & ~uint64_t{1}) * p / 8;
  else
    rowBytes = (r * p + 7) / 8;

  const uint32_t total = heightOf(desc->targetBox);
  CilBltDesc band = *desc;
  for (uint32_t done = 0; done < total;) {
    const uint32_t rows = cilInlineBandRows(device->inlineUploadLimit, rowBytes, total - done);
    band.targetBox.top = desc->targetBox.top + static_cast<int32_t>(done);
    band.targetBox.bottom = band.targetBox.top + static_cast<int32_t>(rows);
    band.sourceBox.top = desc->sourceBox.top + static_cast<int32_t>(done);
    band.sourceBox.bottom = band.sourceBox.top + static_cast<int32_t>(rows);
    const HRESULT status = cilInlineBlitBand(&band, device);
    if (status < 0) return status;
    done += rows;
  }
  cilEmitSurfaceSync(device, desc->target, nullptr, 1);
  return 0;
}

// ---------------------------------------------------------------- tiled inline write

bool cilCanTiledWrite(const CilBltDesc* d, const CilDevice* device) {
  if (!d || !device || !d->source || !d->target) return false;
  const CilResource* s = d->source;
  const CilResource* t = d->target;
  const CilSubresource* ss = subOf(s, d->sourceSubresource);
  const CilSubresource* ts = subOf(t, d->targetSubresource);
  if (!ss || !ts || !sliceOf(ts)) return false;
  if (s->format != t->format && t->format != cilRemapCopyFormat(s->format) && !(d->flags & kFormatsMayDiffer))
    return false;
  const CilBltBox& sb = d->sourceBox;
  const CilBltBox& tb = d->targetBox;
  if (sb.right - sb.left != tb.right - tb.left || sb.bottom - sb.top != tb.bottom - tb.top) return false;
  if ((ss->flags & kSubLayoutBit) != (ts->flags & kSubLayoutBit)) return false;
  if (s->placement != kPlacementSystem || t->placement == kPlacementSystem) return false;
  if (device->settings.ZTGDW_UseCPUBlt != 0) return false;
  if ((s->usage & kUsageNoTiledUpload) || (t->usage & kUsageNoTiledUpload)) return false;
  if ((s->layout & (kLayoutPairs | kLayoutTiled)) || !(t->layout & kLayoutTiled) || (t->layout & kLayoutPairs))
    return false;
  if ((s->state & kStateLockedOut) || (t->state & kStateLockedOut)) return false;
  if (device->predicateActive) return false;
  // The block writer reads from the first byte of the source and does not look at sourceBox, so
  // the box has to be the whole subresource.
  if (sb.left != 0 || sb.top != 0 || static_cast<uint32_t>(sb.right) != ss->width ||
      static_cast<uint32_t>(sb.bottom) != ss->height)
    return false;
  const uint32_t tw = widthOf(tb), th = heightOf(tb);
  // The rectangle must be a power of two each way and start at a multiple of its own size: 64 x 64
  // at (128, 64) passes, at (32, 0) it does not. The power-of-two tests come first and keep zero
  // out of the remainders.
  if (tb.left < 0 || tb.top < 0 || !isPow2(tw) || !isPow2(th) || tb.left % tw || tb.top % th) return false;
  if (!isPow2(ss->width) || !isPow2(ss->height)) return false;
  if (s->bitsPerElement == 1 || s->bitsPerElement == 96) return false;
  if (t->dimension != kCilDimTex2D && t->dimension != kCilDimCube) return false;
  if (device->settings.ZTGDW_SW_Resource_Upload == 0) return false;
  // Only the tile layouts this path knows are written, inside the target and
  // from memory the source has.
  TileGeometry geometry;
  return tileGeometry(s->bitsPerElement, &geometry) && tileGeometry(t->bitsPerElement, &geometry) &&
         inside(tb, ts) && cpuAddressOf(s, ss) && recordOf(t, ts);
}

// Writes each 16 KB tile in a reservation of its own as four 4 KB packets. Needs a target
// rectangle that starts at the corner of a tile and covers whole tiles, which cilTiledWrite checks
// before choosing this writer.
HRESULT cilTiledWriteTiles(CilDevice* device, const CilBltDesc* d) {
  const CilResource* s = d->source;
  const CilResource* t = d->target;
  const CilSubresource* ss = &s->subresources[d->sourceSubresource];
  const CilSubresource* ts = &t->subresources[d->targetSubresource];
  const CilAllocRecord* record = recordOf(t, ts);
  const uint32_t p = t->bitsPerElement;
  TileGeometry tile;
  const SwizzleFn fn = swizzleFor(p, (t->layout & kLayoutBlocks) != 0);
  if (!tileGeometry(p, &tile) || !fn) return 0;
  const uint32_t piece = p == 8 ? 8 : p <= 32 ? 16 : 32;
  // Tiles past the rectangle's width are row padding: nothing to read.
  const uint32_t tiles = std::min(ts->pitchInTiles, widthOf(d->targetBox) * (p / 8) / tile.widthBytes);
  const uint8_t* source = cpuAddressOf(s, ss);
  const uint32_t base = sliceOf(ts)->byteOffset;
  const uint32_t rows = heightOf(d->targetBox);
  // The height is a power of two and at least one tile high on this path, so no step is partial.
  for (uint32_t done = 0; done < rows; done += tile.rows) {
    const uint32_t targetTop = static_cast<uint32_t>(d->targetBox.top) + done;
    const uint32_t sourceTop = static_cast<uint32_t>(d->sourceBox.top) + done;
    for (uint32_t n = 0; n < tiles; ++n) {
      uint32_t* at = nullptr;
      if (reserve(device, kTileReserve, &at) < 0) return kFail;
      uint32_t* start = at;
      const uint8_t* origin = source + static_cast<size_t>(sourceTop) * ss->rowPitch + n * tile.widthBytes;
      for (uint32_t k = 0; k < kTileBytes / kTilePacketBytes; ++k) {
        // For 32-bit pixels and a rowPitch of 1024, targetTop 64 gives 65536, four tiles of 16384.
        // Tile 2 and packet 3 add 32768 and 12288, so the packet lands 110592 bytes past base.
        const uint32_t offset = base + targetTop * ts->rowPitch + n * kTileBytes + k * kTilePacketBytes;
        // The same header the block writer computes for a run of 4096 bytes: 0x41440001 | 511 <<
        // 1.
        put(&at, 0x414403FF);
        cmAddAllocationRef(device->cmContext, 100, at, record->allocation, 0, 1, offset, 0);
        put(&at, record->addressWord + offset);
        gather(&at, fn, origin, ss->rowPitch, k * kTilePacketBytes, kTilePacketBytes, piece);
      }
      commit(device, start, at);
    }
    perBlitOptions(device);
  }
  return 0;
}

// Covers the rectangle with equal blocks, each a stretch of bytes that is contiguous in the tiled
// target, and sends them one by one. An error leaves the earlier blocks committed.
HRESULT cilTiledWriteBlocks(const CilBltDesc* d, CilDevice* device) {
  const CilResource* s = d->source;
  const CilResource* t = d->target;
  const CilSubresource* ss = &s->subresources[d->sourceSubresource];
  const CilSubresource* ts = &t->subresources[d->targetSubresource];
  const CilSliceRecord* slice = sliceOf(ts);
  CilAllocRecord* record = recordOf(t, ts);
  const uint32_t p = std::min(s->bitsPerElement, t->bitsPerElement);
  const uint32_t tp = t->bitsPerElement;
  const uint32_t w = widthOf(d->targetBox), h = heightOf(d->targetBox);
  const SwizzleFn fn = swizzleFor(p, (t->layout & kLayoutBlocks) != 0);
  if (!fn) return kFail;
  // The offsets of the first pixel right of the rectangle and the first one below it; bytes before
  // both lie inside. Going by kSwizzle32, 16 x 16 pixels have 64 bytes across at tile bit 10 and
  // 16 rows at bit 11, and the smaller, 1024, is 16 * 16 * 4.
  uint32_t run = std::min(cilTiledOffset(0, w, tp, ts->pitchInTiles, t->layout),
                          cilTiledOffset(h, 0, tp, ts->pitchInTiles, t->layout));
  while (run > kRunLimit) run /= 2;
  // The halving stops at 4096 bytes, the most the packet's 9-bit count can hold. Zero is refused
  // because run - 1 would wrap.
  if (!run) return kFail;
  uint32_t bw1 = 0, bh1 = 0;
  // The position of the run's last byte gives the block size after adding one. Going by
  // kSwizzle32, 32 x 8 pixels have a run of 512 bytes, which is a block of 16 x 8, so two blocks
  // are sent.
  cilTiledBlockExtent(run - 1, p, t->layout, &bw1, &bh1);
  const uint32_t bw = bw1 + 1, bh = bh1 + 1;
  // Eight bytes are contiguous in each table because the low three bits go straight to x;
  // kSwizzle128 starts with x bit 3, which makes it 16.
  const uint32_t piece = p == 128 ? 16 : 8;
  if (device->settings.ZTGDW_FlushPipePerDraw && cilEmitPipelineFlush(device, nullptr) < 0) return kFail;

  const uint8_t* source = cpuAddressOf(s, ss);
  const uint32_t left = static_cast<uint32_t>(d->targetBox.left), top = static_cast<uint32_t>(d->targetBox.top);
  for (uint32_t bx = 0; bx < w; bx += bw) {
    for (uint32_t by = 0; by < h; by += bh) {
      const uint32_t offset =
          cilTiledOffset(slice->y + top + by, slice->x + left + bx, tp, ts->pitchInTiles, t->layout) +
          slice->byteOffset;
      const uint8_t* origin = source + static_cast<size_t>(bx) * p / 8 + static_cast<size_t>(by) * ss->rowPitch;
      // Fewer than 8 bytes leave no valid count for the header, and an offset off a 16-byte
      // boundary is not sent as a packet either. Both go through the resource update, which is
      // given origin and the byte count.
      if (run < 8 || (offset & 15)) {
        CilUpdateRequest q = {};
        q.target = record;
        q.targetOffset = offset;
        q.flags = kUpdateKind2D | kCilUpdateSync;
        q.sourceFlags = kCilUpdateSync;
        q.source = origin;
        q.byteCount = run;
        const HRESULT status = cilUpdateResourceData(&q, device, nullptr);
        if (status < 0) return status;
        continue;
      }
      uint32_t* at = nullptr;
      if (reserve(device, run / 4 + 2, &at) < 0) return kFail;
      uint32_t* start = at;
      // The count is in units of eight bytes, less one: 256 bytes give 31, so the header is
      // 0x4144003F.
      put(&at, 0x41440001u | ((run / 8 - 1) & 0x1FF) << 1);
      cmAddAllocationRef(device->cmContext, 100, at, record->allocation, 0, 1, offset, 0);
      put(&at, record->addressWord + offset);
      gather(&at, fn, origin, ss->rowPitch, 0, run, piece);
      commit(device, start, at);
    }
  }
  perBlitOptions(device);
  return 0;
}

// Runs in three steps: wait for and flush engine 5, write the pixels, synchronise again. If the
// writer fails, the closing wait and the surface sync are left out.
HRESULT cilTiledWrite(CilDevice* device, const CilBltDesc* d) {
  TileGeometry tile = {};
  if (!tileGeometry(d->target->bitsPerElement, &tile)) return kFail;  // no tile layout for this pixel size
  uint32_t* at = nullptr;
  if (reserve(device, 6, &at) < 0) return kFail;
  uint32_t* start = at;
  bumpFence(device, 5);
  waitEngine(device, 5, &at);
  // On other classes the flush word is written directly, so bit 5 of flushPending has to be
  // cleared here.
  if (isClass14(device)) {
    cilEmitEngineFlushClass14(device, 5, &at);
  } else {
    put(&at, 0x18040000);
    device->flushPending &= ~0x20u;
  }
  // Must come before the writers run, as they open reservations of their own.
  commit(device, start, at);

  const CilSubresource* ts = &d->target->subresources[d->targetSubresource];
  const uint32_t tileWidth = tile.widthBytes / (d->target->bitsPerElement / 8);
  const CilBltBox& tb = d->targetBox;
  const bool whole = tb.left == 0 && tb.top == 0 && widthOf(tb) == ts->width && heightOf(tb) == ts->height;
  // Whole tiles need the full subresource and at least one tile each way. A 32-bit 64 x 64 target
  // takes the tile writer, 32 x 64 the block writer, and a set kSubFastClearValid forces blocks at
  // any size.
  const bool blocks = (ts->flags & kSubFastClearValid) || ts->width < tileWidth || ts->height < tile.rows || !whole;
  const HRESULT status = blocks ? cilTiledWriteBlocks(d, device) : cilTiledWriteTiles(device, d);
  if (status < 0) return status;

  if (reserve(device, 6, &at) < 0) return kFail;
  start = at;
  // Class 14 gives engine 5 another fence, wait and flush and raises engine 8's number; other
  // classes wait for engine 8 at the number it already has.
  if (isClass14(device)) {
    bumpFence(device, 5);
    waitEngine(device, 5, &at);
    cilEmitEngineFlushClass14(device, 5, &at);
    bumpFence(device, 8);
  }
  waitEngine(device, 8, &at);
  if (isClass14(device)) {
    cilEmitEngineFlushClass14(device, 8, &at);
  } else {
    put(&at, 0x18040000);
    device->flushPending &= ~0x100u;
  }
  commit(device, start, at);
  cilEmitSurfaceSync(device, d->target, nullptr, 1);
  return 0;
}

}  // namespace zticd
