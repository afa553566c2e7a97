// The CPU copies of the blit: both subresources locked for the processor
// and the elements copied raw (no stretch, no conversion), in linear or
// tiled layout, with vertical mirroring, and the edge replication of tiled
// storage rounded up past the subresource.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cil/alloc_manager.h"
#include "chip/cil_blt.h"
#include "chip/cil_blt_common.h"
#include "cil/cil_format.h"
#include "cil/cil_resource_lock.h"
#include "cil/cil_resource_neighbours.h"

namespace zticd {

namespace {

// A tiled side with this bit set cannot be copied as one block; wholeCopyFits sends it to the
// element-wise path.
constexpr uint32_t kSubSmallSlice = 0x1;
// Marks storage that is larger than the subresource; replicateEdges does nothing without it.
constexpr uint32_t kSubOddStorage = 0x80;
// Both sides of a copy must agree on this bit, and the companion allocations of depth shadows are
// copied only when both have it.
constexpr uint32_t kSubLayoutBit = 0x100;
constexpr uint32_t kUnlockFlags = 0x1800;
constexpr uint32_t kFormatStencilLow = 149;  // depth in the high bits, stencil in the low byte
constexpr uint32_t kMmLockForWrite = 0x82;

// Bits 19-22 of the layout. The copies here test for two values: 5 moves the stencil to byte 3 of
// an element, and 9 makes a linear target clear bytes 4-7.
uint32_t sampleModeOf(const CilResource* r) { return (r->layout >> 19) & 0xF; }

// One locked side of a copy.
struct Side {
  CilResource* r;
  uint32_t n;
  const CilSubresource* sub;
  // Address returned by the lock, valid until the matching unlock. The volume copy works out the
  // address of every other slice from it.
  uint8_t* base;
  bool tiled;
  uint32_t step;  // pixels per element
  // The slice being copied: its place inside a packed mip tail (null: the
  // subresource's first slice).
  const CilSliceRecord* slice = nullptr;
};

// May still return null when the subresource has no slice records; callers then take the slice
// origin as (0, 0).
const CilSliceRecord* sliceOf(const Side& s) { return s.slice ? s.slice : s.sub->slices; }

// Columns to advance per copied element. With paired pixels one element covers two columns; with
// 1-bit pixels one copied byte covers eight, so columns 0, 8, 16 name bytes 0, 1, 2.
uint32_t stepOf(const CilResource* r) {
  if (r->layout & kCilBltPairs) return 2;
  return r->bitsPerElement == 1 ? 8 : 1;
}

// An element's offset splits into a row part and a column part: every bit
// of a tiled address comes from one bit of the row or of the column, and the
// tile number adds the row of tiles and the column of tiles, so
// elementAt(row, column) = base + rowPart(row) + columnPart(column).
size_t rowPart(const Side& s, uint32_t row) {
  // The slice's y goes into the row part and its x into the column part, so each is counted once
  // when the two are added. A linear side ignores the slice place, because its base already points
  // at the slice.
  if (s.tiled) {
    const CilSliceRecord* c = sliceOf(s);
    return cilTiledOffset((c ? c->y : 0) + row, 0, s.r->bitsPerElement, s.sub->pitchInTiles, s.r->layout);
  }
  return size_t{row} * s.sub->rowPitch;
}
size_t columnPart(const Side& s, uint32_t column) {
  // A pair is addressed by its even column: columns 4 and 5 both give 4, so a box starting on an
  // odd column still reads and writes whole pairs.
  if (s.r->layout & kCilBltPairs) column &= ~1u;
  if (s.tiled) {
    const CilSliceRecord* c = sliceOf(s);
    return cilTiledOffset(0, (c ? c->x : 0) + column, s.r->bitsPerElement, s.sub->pitchInTiles, s.r->layout);
  }
  return size_t{s.r->bitsPerElement} * column / 8;
}

// Full address of one element in a single call, equal to base + rowPart + columnPart. It serves
// the paths that visit single elements, while copyColumnRuns keeps the two parts apart to reuse
// them.
uint8_t* elementAt(const Side& s, uint8_t* base, uint32_t row, uint32_t column) {
  if (s.r->layout & kCilBltPairs) column &= ~1u;
  if (s.tiled) {
    const CilSliceRecord* c = sliceOf(s);
    return base + cilTiledOffset((c ? c->y : 0) + row, (c ? c->x : 0) + column, s.r->bitsPerElement,
                                 s.sub->pitchInTiles, s.r->layout);
  }
  return base + size_t{row} * s.sub->rowPitch + size_t{s.r->bitsPerElement} * column / 8;
}

// Gate for both entry points, run before anything is locked. Widths must match and may not be
// negative, while heights are compared by magnitude because bottom < top means a vertically
// mirrored box. An empty box passes and copies no elements.
bool rawCopyAccepted(const CilBltDesc* d) {
  if (!d || !d->source || !d->target) return false;
  const CilSubresource* ss = cilBltSub(d->source, d->sourceSubresource);
  const CilSubresource* ts = cilBltSub(d->target, d->targetSubresource);
  if (!ss || !ts) return false;
  const uint32_t sf = d->source->format, tf = d->target->format;
  // Formats may differ if the target is the remapped copy format of the source, or if the convert
  // flag is set; the elements are copied raw in each case.
  const bool formats = sf == tf || tf == cilRemapCopyFormat(sf) || (d->flags & kCilBltConvert);
  return formats && d->sourceBox.right - d->sourceBox.left == d->targetBox.right - d->targetBox.left &&
         std::abs(d->sourceBox.bottom - d->sourceBox.top) == std::abs(d->targetBox.bottom - d->targetBox.top) &&
         ((ss->flags ^ ts->flags) & kSubLayoutBit) == 0 && d->sourceBox.right >= d->sourceBox.left &&
         d->targetBox.right >= d->targetBox.left;
}

// The size code handed to cilCopyPixelElement. The 96-bit layout on either side wins over the bit
// counts; otherwise the narrower element decides, so a 32-bit source and a 24-bit target copy 3
// bytes per element.
uint32_t sizeCodeOf(const CilResource* a, const CilResource* b) {
  if ((a->layout | b->layout) & kCilBlt96Bit) return 96;
  return std::min(a->bitsPerElement, b->bitsPerElement);
}

// Locks both sides: a failed target lock releases the source.
HRESULT lockBoth(CilDevice* device, const CilBltDesc* d, uint32_t sourceFlags, uint32_t targetFlags, Side* s, Side* t) {
  void* sourceBase = nullptr;
  void* targetBase = nullptr;
  CilLockRequest source = {d->source, d->sourceSubresource, sourceFlags, nullptr, &sourceBase, nullptr, nullptr};
  HRESULT status = cilLockSubresource(device, &source);
  if (status < 0) return status;
  // A lock that succeeds without giving an address counts as a failure. The source is locked at
  // this point, so control falls through to the common undo below.
  if (!sourceBase) status = kCilLockInvalidRegion;
  if (status >= 0) {
    CilLockRequest target = {d->target, d->targetSubresource, targetFlags, nullptr, &targetBase, nullptr, nullptr};
    status = cilLockSubresource(device, &target);
    // The target lock did succeed here, so it is released on the spot; the source is released by
    // the shared failure branch after it.
    if (status >= 0 && !targetBase) {
      CilUnlockRequest undo = {d->target, d->targetSubresource, kUnlockFlags};
      cilUnlockSubresource(device, &undo);
      status = kCilLockInvalidRegion;
    }
  }
  if (status < 0) {
    CilUnlockRequest undo = {d->source, d->sourceSubresource, kUnlockFlags};
    cilUnlockSubresource(device, &undo);
    return status;
  }
  *s = {d->source, d->sourceSubresource, cilBltSub(d->source, d->sourceSubresource), static_cast<uint8_t*>(sourceBase),
        (d->source->layout & kCilBltTiled) != 0, stepOf(d->source)};
  *t = {d->target, d->targetSubresource, cilBltSub(d->target, d->targetSubresource), static_cast<uint8_t*>(targetBase),
        (d->target->layout & kCilBltTiled) != 0, stepOf(d->target)};
  return 0;
}

void unlockBoth(CilDevice* device, const CilBltDesc* d) {
  CilUnlockRequest source = {d->source, d->sourceSubresource, kUnlockFlags};
  CilUnlockRequest target = {d->target, d->targetSubresource, kUnlockFlags};
  cilUnlockSubresource(device, &source);
  cilUnlockSubresource(device, &target);
}

// Stored size of an edge of rounded-up tiled storage.
uint32_t storedExtent(uint32_t size) {
  // Worked values: 3 becomes 4, 5 becomes 8 and 13 becomes 16, while 1, 2, 4 and multiples of 8
  // stay as they are.
  if (size == 3) return 4;
  if (size > 4 && size % 8) return (size + 7) / 8 * 8;
  return size;
}

// The stencil plane of a tiled depth resource kept in its partner: read
// into the target's elements (source plane) or written out of the
// source's (target plane).
enum PlaneMode { kNoPlane, kSourcePlane, kTargetPlane };
struct Partner {
  PlaneMode mode = kNoPlane;
  CilResource* r = nullptr;
  const CilSubresource* sub = nullptr;
  // Stays null until the partner is locked; cilCpuBlt uses that to decide whether there is a
  // partner lock to release.
  uint8_t* base = nullptr;
  uint32_t stencilOffset = 4;  // byte of the stencil inside a depth element
};

// Takes row and column in the coordinates of the side that owns the plane, so both are addressed
// by the same pair of numbers.
uint8_t* partnerElement(const Partner& p, uint32_t row, uint32_t column) {
  const CilSliceRecord* c = p.sub->slices;
  return p.base + cilPixelOffset(column, row, p.r->layout, p.sub->rowPitch, c ? c->y : 0, p.r->bitsPerElement,
                                 p.sub->pitchInTiles);
}

// One element of an element-wise copy, with the partner plane's stencil.
void copyElement(const Side& s, const Side& t, const Partner& p, uint8_t* to, const uint8_t* from, uint32_t sy,
                 uint32_t sx, uint32_t ty, uint32_t tx, uint32_t code) {
  const bool lowStencil = s.r->format == kFormatStencilLow;
  // At least one byte is moved even if the partner's elements are narrower than 8 bits.
  const uint32_t partnerBytes = p.r ? std::max(1u, p.r->bitsPerElement / 8) : 0;
  switch (p.mode) {
    case kNoPlane:
      if (!lowStencil) cilCopyPixelElement(to, from, t.r->layout, code);
      return;
    case kSourcePlane: {
      if (lowStencil) {
        uint32_t word = 0;
        std::memcpy(&word, from, 4);
        // Moves the depth up one byte so the low byte is free for the stencil: 0x00123456 becomes
        // 0x12345600, and a stencil of 0x7F written to byte 0 then gives 0x1234567F.
        word <<= 8;
        cilCopyPixelElement(to, reinterpret_cast<const uint8_t*>(&word), t.r->layout, code);
      } else {
        cilCopyPixelElement(to, from, t.r->layout, code);
      }
      // Clears the second half of the element before the stencil goes in. In the other order a
      // stencil at byte 4 would be wiped out.
      if (sampleModeOf(t.r) == 9 && !t.tiled) std::memset(to + 4, 0, 4);
      // Must follow the depth copy, which may cover the stencil's byte: with an offset of 3, a
      // 4-byte depth copy writes over it.
      std::memcpy(to + (lowStencil ? 0 : p.stencilOffset), partnerElement(p, sy, sx), partnerBytes);
      return;
    }
    case kTargetPlane:
      cilCopyPixelElement(to, lowStencil ? from + 1 : from, t.r->layout, code);
      // The split direction: one source element feeds two places, the depth going to the target
      // and the stencil to the partner at the target's row and column.
      std::memcpy(partnerElement(p, ty, tx), from + (lowStencil ? 0 : p.stencilOffset), partnerBytes);
      return;
  }
}

// The widest group of 1, 2, 4 or 8 columns of 32-bit elements, each group
// starting at a multiple of it, whose elements follow one another on both
// sides (a tiled side keeps a few columns of a row side by side).
uint32_t contiguousGroup(const size_t* source, const size_t* target, uint32_t n) {
  // Tries the widest group first. Byte offsets 0, 4, 8, 12, 32, 36, 40, 44 fail for 8 because of
  // the jump at the fifth column, but pass for 4, since the first column of a group may lie
  // anywhere. A count that is not a multiple of the group rules it out, so 12 columns give 4 at
  // best.
  for (uint32_t group = 8; group > 1; group /= 2) {
    if (n % group) continue;
    bool whole = true;
    for (uint32_t j = 0; j < n && whole; ++j)
      if (j % group) whole = source[j] == source[j - 1] + 4 && target[j] == target[j - 1] + 4;
    if (whole) return group;
  }
  return 1;
}

// One row's columns of 32-bit elements, `Group` elements a copy.
template <uint32_t Group>
void copyGroups(uint8_t* to, const uint8_t* from, const size_t* target, const size_t* source, uint32_t n) {
  // Only the first offset of each group is used; contiguousGroup must have shown that the rest
  // follow it and that n is a multiple of Group, or the last copy would run past the columns.
  for (uint32_t j = 0; j < n; j += Group) std::memcpy(to + target[j], from + source[j], 4 * Group);
}

constexpr uint32_t kRowBatch = 4;

// The same columns of kRowBatch rows, group by group.
template <uint32_t Group>
void copyRowBatch(uint8_t* const* to, const uint8_t* const* from, const size_t* target, const size_t* source,
                  uint32_t n) {
  // The rows form the inner loop, so the same group of columns is finished in all four rows before
  // the next group is touched.
  for (uint32_t j = 0; j < n; j += Group)
    for (uint32_t k = 0; k < kRowBatch; ++k) std::memcpy(to[k] + target[j], from[k] + source[j], 4 * Group);
}

// The element-wise copy without a partner plane, a run of columns at a time:
// the column parts of both sides are worked out once per run and each row
// adds its own row parts to them.
void copyColumnRuns(const CilBltDesc* d, const Side& s, const Side& t, uint8_t* sourceBase, uint8_t* targetBase,
                    bool mirrorSource, bool mirrorTarget) {
  // Bounds the offset tables on the stack; wider boxes take several runs. At one pixel per
  // element, 1300 columns are copied as runs of 512, 512 and 276, each over the full height of the
  // box.
  constexpr uint32_t kRun = 512;
  const CilBltBox& a = d->sourceBox;
  const CilBltBox& b = d->targetBox;
  const uint32_t rows = static_cast<uint32_t>(std::abs(b.bottom - b.top));
  const uint32_t code = sizeCodeOf(s.r, t.r);
  const bool lowStencil = s.r->format == kFormatStencilLow;
  const uint32_t right = static_cast<uint32_t>(b.right);
  size_t sourceColumns[kRun], targetColumns[kRun];
  uint32_t sx = static_cast<uint32_t>(a.left);
  for (uint32_t tx = static_cast<uint32_t>(b.left); tx < right;) {
    uint32_t n = 0;
    // Each side advances by its own step, and the target's right edge ends the run. Entry n of
    // both tables therefore describes the same element, even when the sides hold a different
    // number of pixels per element.
    for (; n < kRun && tx < right; ++n, tx += t.step, sx += s.step) {
      sourceColumns[n] = columnPart(s, sx);
      targetColumns[n] = columnPart(t, tx);
    }
    if (lowStencil) continue;  // a stencil-only element has nothing of its own to copy
    // Grouping is limited to 4-byte elements because contiguousGroup and the group copies assume
    // that size.
    const uint32_t group = code == 32 ? contiguousGroup(sourceColumns, targetColumns, n) : 1;
    uint32_t i = 0;
    if (code == 32 && group >= 4) {
      // Four rows at a time: a tiled side keeps four rows of a group of
      // columns in one cache line, which is then read or written whole.
      for (; i + kRowBatch <= rows; i += kRowBatch) {
        const uint8_t* from[kRowBatch];
        uint8_t* to[kRowBatch];
        for (uint32_t k = 0; k < kRowBatch; ++k) {
          const uint32_t r = i + k;
          // In a mirrored box top is the exclusive edge, so the walk starts at top - 1 and goes
          // up: top 8 and bottom 0 visit rows 7 to 0. If both sides are mirrored the two flips
          // cancel out.
          const uint32_t sy = mirrorSource ? static_cast<uint32_t>(a.top - 1) - r : static_cast<uint32_t>(a.top) + r;
          const uint32_t ty = mirrorTarget ? static_cast<uint32_t>(b.top - 1) - r : static_cast<uint32_t>(b.top) + r;
          from[k] = sourceBase + rowPart(s, sy);
          to[k] = targetBase + rowPart(t, ty);
        }
        if (group == 8)
          copyRowBatch<8>(to, from, targetColumns, sourceColumns, n);
        else
          copyRowBatch<4>(to, from, targetColumns, sourceColumns, n);
      }
    }
    for (; i < rows; ++i) {
      const uint32_t sy = mirrorSource ? static_cast<uint32_t>(a.top - 1) - i : static_cast<uint32_t>(a.top) + i;
      const uint32_t ty = mirrorTarget ? static_cast<uint32_t>(b.top - 1) - i : static_cast<uint32_t>(b.top) + i;
      const uint8_t* from = sourceBase + rowPart(s, sy);
      uint8_t* to = targetBase + rowPart(t, ty);
      if (code == 32) {
        // The group is turned into a template argument here so that each memcpy has a size fixed
        // at compile time.
        switch (group) {
          case 8: copyGroups<8>(to, from, targetColumns, sourceColumns, n); break;
          case 4: copyGroups<4>(to, from, targetColumns, sourceColumns, n); break;
          case 2: copyGroups<2>(to, from, targetColumns, sourceColumns, n); break;
          default: copyGroups<1>(to, from, targetColumns, sourceColumns, n); break;
        }
      } else {
        for (uint32_t j = 0; j < n; ++j)
          cilCopyPixelElement(to + targetColumns[j], from + sourceColumns[j], t.r->layout, code);
      }
    }
  }
}

// Rows [0, rows) of one plane of the copy; source and target bases are
// those of the current slice.
void copyPlane(const CilBltDesc* d, const Side& s, const Side& t, uint8_t* sourceBase, uint8_t* targetBase,
               bool mirrorSource, bool mirrorTarget, const Partner& partner = Partner{}) {
  const CilBltBox& a = d->sourceBox;
  const CilBltBox& b = d->targetBox;
  const uint32_t rows = static_cast<uint32_t>(std::abs(b.bottom - b.top));
  const uint32_t code = sizeCodeOf(s.r, t.r);
  // Whole rows can be copied only if both sides are linear, have equal element sizes and need no
  // stencil split or merge.
  const bool elementwise =
      s.tiled || t.tiled || s.r->bitsPerElement != t.r->bitsPerElement || partner.mode != kNoPlane;
  // A copy inside one resource stays with the loop below, which goes row by row and left to right.
  // The column runs visit elements in another order, which would change the result for overlapping
  // boxes.
  if (elementwise && partner.mode == kNoPlane && s.r != t.r) {
    copyColumnRuns(d, s, t, sourceBase, targetBase, mirrorSource, mirrorTarget);
    return;
  }
  for (uint32_t i = 0; i < rows; ++i) {
    const uint32_t sy = mirrorSource ? static_cast<uint32_t>(a.top - 1) - i : static_cast<uint32_t>(a.top) + i;
    const uint32_t ty = mirrorTarget ? static_cast<uint32_t>(b.top - 1) - i : static_cast<uint32_t>(b.top) + i;
    if (elementwise) {
      uint32_t sx = static_cast<uint32_t>(a.left);
      for (uint32_t tx = static_cast<uint32_t>(b.left); tx < static_cast<uint32_t>(b.right); tx += t.step) {
        copyElement(s, t, partner, elementAt(t, targetBase, ty, tx), elementAt(s, sourceBase, sy, sx), sy, sx, ty, tx,
                    code);
        sx += s.step;
      }
      continue;
    }
    // Linear rows are copied by bytes, with the size rounded up to a whole byte. For 16-bit
    // elements, left 10 and width 100 give an offset of 20 and a length of 200.
    const uint32_t width = static_cast<uint32_t>(b.right - b.left);
    const uint32_t bits = t.r->bitsPerElement;
    std::memcpy(targetBase + size_t{ty} * t.sub->rowPitch + (size_t{bits} * b.left + 7) / 8,
                sourceBase + size_t{sy} * s.sub->rowPitch + (size_t{s.r->bitsPerElement} * a.left + 7) / 8,
                (size_t{bits} * width + 7) / 8);
  }
}

// Fills the storage a tiled subresource keeps past its right and bottom
// edges from the last real column and row.
void replicateEdges(const CilBltDesc* d, const Side& t, uint8_t* base) {
  if (!(t.sub->flags & kSubOddStorage)) return;
  const CilBltBox& b = d->targetBox;
  const uint32_t w = t.sub->width, h = t.sub->height;
  // Padding depends on the last real column and row, so a copy that touches neither edge leaves it
  // valid. Reaching either edge refreshes both.
  const bool reachesRight = static_cast<uint32_t>(std::max(b.left, b.right)) >= w;
  const bool reachesBottom = static_cast<uint32_t>(std::max(b.top, b.bottom)) >= h;
  if (!reachesRight && !reachesBottom) return;
  // Block formats count width and height in blocks of 4 pixels, but the rounding works on pixels.
  // Three blocks are 12 pixels, stored as 16, which is 4 blocks.
  const uint32_t scale = (t.r->layout & kCilBltBlocks) ? 4 : 1;
  const uint32_t storedW = storedExtent(w * scale) / scale;
  const uint32_t storedH = storedExtent(h * scale) / scale;
  const uint32_t code = sizeCodeOf(t.r, t.r);
  // Writes the last stored column from the last real one: w = 13 gives storedW = 16, so column 12
  // goes to column 15. A zero width is skipped because w - 1 would wrap.
  if (storedW > w && w)
    for (uint32_t y = 0; y < storedH; ++y)
      cilCopyPixelElement(elementAt(t, base, y, storedW - 1), elementAt(t, base, y, w - 1), t.r->layout, code);
  // Runs after the column pass, so the row it copies already has its last stored column filled and
  // the bottom right corner gets a value too.
  if (storedH > h && h) {
    if (!t.tiled) {
      std::memcpy(base + size_t{storedH - 1} * t.sub->rowPitch, base + size_t{h - 1} * t.sub->rowPitch,
                  t.sub->rowPitch);
    } else {
      for (uint32_t x = 0; x < storedW; x += t.step)
        cilCopyPixelElement(elementAt(t, base, storedH - 1, x), elementAt(t, base, h - 1, x), t.r->layout, code);
    }
  }
}

// True if one memcpy of a slice gives the same result as copying its elements. That needs equal
// slice size, pitch and element size, and the same kind of layout on both sides; a linear and a
// tiled side arrange equal bytes differently.
bool wholeCopyFits(const Side& s, const Side& t) {
  if (s.sub->sliceSize != t.sub->sliceSize || s.sub->rowPitch != t.sub->rowPitch ||
      s.r->bitsPerElement != t.r->bitsPerElement)
    return false;
  if (!s.tiled && !t.tiled) return true;
  return s.tiled && t.tiled && !((s.sub->flags | t.sub->flags) & kSubSmallSlice);
}

}  // namespace

// The size code is a bit count whose meaning can depend on the target layout. Codes 4 and 8 with
// blocks copy a whole 4x4 block, 16 x 4 bits = 8 bytes and 16 x 8 bits = 16 bytes; code 16 with
// pairs copies both pixels, 4 bytes. An unknown code copies nothing.
void cilCopyPixelElement(uint8_t* target, const uint8_t* source, uint32_t targetLayout, uint32_t sizeCode) {
  uint32_t bytes = 0;
  switch (sizeCode) {
    case 1: bytes = 1; break;
    case 4:
    case 64: bytes = 8; break;
    case 8: bytes = (targetLayout & kCilBltBlocks) ? 16 : 1; break;
    case 16: bytes = (targetLayout & kCilBltPairs) ? 4 : 2; break;
    case 24: bytes = 3; break;
    case 32: bytes = 4; break;
    case 96: bytes = 12; break;
    case 128: bytes = 16; break;
    default: return;
  }
  std::memcpy(target, source, bytes);
}

namespace {

bool depthWithShadow(const CilResource* r) { return (r->usage & kCilUsageDepth) && r->depthGroup; }

// Locks one subresource of another resource of the copy for the processor.
HRESULT lockOne(CilDevice* device, CilResource* r, uint32_t n, uint32_t flags, uint8_t** base) {
  void* out = nullptr;
  CilLockRequest lock = {r, n, flags, nullptr, &out, nullptr, nullptr};
  const HRESULT status = cilLockSubresource(device, &lock);
  if (status < 0) return status;
  // Undoes a lock that gave no address, so a failed call leaves nothing locked and *base
  // untouched.
  if (!out) {
    CilUnlockRequest undo = {r, n, kUnlockFlags};
    cilUnlockSubresource(device, &undo);
    return kCilLockInvalidRegion;
  }
  *base = static_cast<uint8_t*>(out);
  return 0;
}
void unlockOne(CilDevice* device, CilResource* r, uint32_t n) {
  CilUnlockRequest unlock = {r, n, kUnlockFlags};
  cilUnlockSubresource(device, &unlock);
}

// The first resources of two depth shadows, and their companion
// allocations, copied whole next to the main copy.
HRESULT copySeparatePlanes(CilDevice* device, const CilBltDesc* d, bool whole) {
  CilResource* s = d->source;
  CilResource* t = d->target;
  // Returning 0 means there is nothing extra to copy, and the main copy goes on. Partial boxes
  // leave the summaries as they are.
  if (!whole || !depthWithShadow(s) || !depthWithShadow(t) || !s->depthGroup->summary || !t->depthGroup->summary)
    return 0;
  CilResource* from = s->depthGroup->summary;
  CilResource* to = t->depthGroup->summary;
  const CilSubresource* toSub = cilBltSub(to, d->targetSubresource);
  if (!cilBltSub(from, d->sourceSubresource) || !toSub) return kCilLockInvalidRegion;
  uint8_t* fromBase = nullptr;
  uint8_t* toBase = nullptr;
  HRESULT status = lockOne(device, from, d->sourceSubresource, kCilLockSelf | kCilLockReadOnly, &fromBase);
  if (status < 0) return status;
  status = lockOne(device, to, d->targetSubresource, kCilLockSelf | kCilLockWriteOnly, &toBase);
  if (status < 0) {
    unlockOne(device, from, d->sourceSubresource);
    return status;
  }
  std::memcpy(toBase, fromBase, toSub->sliceSize);
  unlockOne(device, from, d->sourceSubresource);
  unlockOne(device, to, d->targetSubresource);

  CilAllocRecord* fromMemory = s->depthGroup->autoClear;
  CilAllocRecord* toMemory = t->depthGroup->autoClear;
  const CilSubresource* ss = cilBltSub(s, d->sourceSubresource);
  const CilSubresource* ts = cilBltSub(t, d->targetSubresource);
  // The summaries are already copied by now, so lacking companion memory or the layout bit ends
  // the work with success.
  if (!fromMemory || !toMemory || !fromMemory->allocation || !toMemory->allocation ||
      !(ss->flags & kSubLayoutBit) || !(ts->flags & kSubLayoutBit))
    return 0;
  MmLockRequest read = {};
  read.allocation = fromMemory->allocation;
  status = mmLock(device->cmContext, &read);
  if (status < 0) return status;
  MmLockRequest write = {};
  write.allocation = toMemory->allocation;
  write.flags = kMmLockForWrite;
  status = mmLock(device->cmContext, &write);
  // The unlock request takes the address of an array of allocations, so the pointer is kept in a
  // local that can serve as an array of one.
  SvcAllocation* fromAllocation = fromMemory->allocation;
  if (status < 0) {
    MmUnlockRequest undo = {1, &fromAllocation};
    mmUnlock(device->cmContext, &undo);
    return status;
  }
  // If either lock gives no address the contents are left alone, but both allocations are still
  // unlocked and the call succeeds.
  if (read.cpuAddress && write.cpuAddress) std::memcpy(write.cpuAddress, read.cpuAddress, toMemory->size);
  SvcAllocation* both[2] = {fromAllocation, toMemory->allocation};
  MmUnlockRequest unlock = {2, both};
  mmUnlock(device->cmContext, &unlock);
  return 0;
}

}  // namespace

int cilCpuBlt(CilDevice* device, const CilBltDesc* d) {
  if (!rawCopyAccepted(d)) return kCilBltNoPath;
  const bool mirrorSource = d->sourceBox.bottom < d->sourceBox.top;
  const bool mirrorTarget = d->targetBox.bottom < d->targetBox.top;
  const CilSubresource* ss = cilBltSub(d->source, d->sourceSubresource);
  const CilSubresource* ts = cilBltSub(d->target, d->targetSubresource);
  const int32_t height = std::abs(d->targetBox.bottom - d->targetBox.top);
  // Taking the smaller of top and bottom lets a mirrored box count as whole too; the single memcpy
  // further down excludes mirroring by its own test.
  const bool whole = d->sourceBox.left == 0 && d->targetBox.left == 0 &&
                     d->sourceBox.right == static_cast<int32_t>(ss->width) &&
                     d->targetBox.right == static_cast<int32_t>(ts->width) &&
                     std::min(d->sourceBox.top, d->sourceBox.bottom) == 0 &&
                     std::min(d->targetBox.top, d->targetBox.bottom) == 0 &&
                     height == static_cast<int32_t>(ss->height) && height == static_cast<int32_t>(ts->height);
  // Done before the main locks are taken, so a failure can return without undoing anything.
  HRESULT status = copySeparatePlanes(device, d, whole);
  if (status < 0) return status;

  const uint32_t targetFlags = kCilLockSelf | ((d->flags & kCilBltDiscardTarget) ? kCilLockDiscard : 0);
  Side s, t;
  status = lockBoth(device, d, kCilLockSelf | kCilLockReadOnly, targetFlags, &s, &t);
  if (status < 0) return status;

  // The stencil plane of a tiled depth resource lives in its partner.
  const auto planeOwner = [](const Side& side) {
    return side.tiled && (side.r->usage & kCilUsageDepth) && side.r->depthGroup && side.r->depthGroup->stencil;
  };
  Partner partner;
  // Exactly one side keeps its stencil in a partner, so each element must be merged (source owns
  // it) or split (target owns it). If both do, the two partners are copied to each other below.
  if (planeOwner(s) != planeOwner(t)) {
    const Side& owner = planeOwner(s) ? s : t;
    partner.mode = planeOwner(s) ? kSourcePlane : kTargetPlane;
    partner.r = owner.r->depthGroup->stencil;
    partner.sub = cilBltSub(partner.r, owner.n);
    partner.stencilOffset = sampleModeOf(owner.r) == 5 ? 3 : 4;
    status = partner.sub ? lockOne(device, partner.r, owner.n,
                                   kCilLockSelf | (partner.mode == kSourcePlane ? kCilLockReadOnly : kCilLockWriteOnly),
                                   &partner.base)
                         : kCilLockInvalidRegion;
    // The partner lock failed and holds nothing, so only the two main sides are released.
    if (status < 0) {
      unlockBoth(device, d);
      return status;
    }
  } else if (s.r->depthGroup && t.r->depthGroup && s.r->depthGroup->stencil && t.r->depthGroup->stencil) {
    // Copies the stencil resources with the same boxes and flags through a nested call, while the
    // main locks are held. Any failure there, including a refusal by rawCopyAccepted, ends the
    // whole copy.
    CilBltDesc pair = *d;
    pair.source = s.r->depthGroup->stencil;
    pair.target = t.r->depthGroup->stencil;
    status = cilCpuBlt(device, &pair);
    if (status < 0) {
      unlockBoth(device, d);
      return status;
    }
  }

  // A plain memcpy keeps the row order and cannot merge or split stencil, hence the mirroring and
  // partner tests.
  if (whole && !mirrorSource && !mirrorTarget && partner.mode == kNoPlane && wholeCopyFits(s, t))
    std::memcpy(t.base, s.base, t.sub->sliceSize);
  else
    copyPlane(d, s, t, s.base, t.base, mirrorSource, mirrorTarget, partner);
  // Must come after the copy and before the unlock, because it reads back the last column and row
  // just written.
  replicateEdges(d, t, t.base);
  unlockBoth(device, d);
  if (partner.base) unlockOne(device, partner.r, partner.mode == kSourcePlane ? s.n : t.n);
  return 0;
}

int cilCpuBltVolume(CilDevice* device, const CilBltDesc* d) {
  // Volumes are not mirrored: a box with bottom < top is refused here, which is why copyPlane
  // later gets false for both mirror arguments.
  if (!rawCopyAccepted(d) || d->sourceBox.back - d->sourceBox.front != d->targetBox.back - d->targetBox.front ||
      d->sourceBox.bottom < d->sourceBox.top || d->targetBox.bottom < d->targetBox.top)
    return kCilBltNoPath;
  Side s, t;
  const HRESULT status = lockBoth(device, d, kCilLockSelf | kCilLockReadOnly, kCilLockSelf | kCilLockWriteOnly, &s, &t);
  if (status < 0) return status;
  const CilBltBox& a = d->sourceBox;
  const CilBltBox& b = d->targetBox;
  // A reversed front and back gives a depth of 0; no slice is copied and the call still succeeds.
  const uint32_t depth = static_cast<uint32_t>(std::max(0, a.back - a.front));
  const bool plane = a.left == 0 && a.top == 0 && b.left == 0 && b.top == 0 &&
                     a.right == static_cast<int32_t>(s.sub->width) && a.bottom == static_cast<int32_t>(s.sub->height) &&
                     b.right == static_cast<int32_t>(t.sub->width) && b.bottom == static_cast<int32_t>(t.sub->height);
  const bool all = plane && a.front == 0 && b.front == 0 && s.sub->sliceCount == t.sub->sliceCount &&
                   depth == s.sub->sliceCount && wholeCopyFits(s, t);
  auto sliceRecord = [](const Side& side, int32_t z) -> const CilSliceRecord* {
    const CilSliceRecord* c = side.sub->slices;
    // A slice index past the records falls back to the first record, or to null if there are none.
    return c && static_cast<uint32_t>(z) < side.sub->sliceCount ? &c[z] : c;
  };
  auto sliceBase = [](const Side& side, int32_t z) {
    const CilSliceRecord* c = side.sub->slices;
    // Without a record, slices are spaced by sliceSize: with 4096 bytes, slice 3 starts at base +
    // 12288. With a record, its own address is used if it has one; otherwise its byte offset is
    // taken relative to slice 0, as base already points there.
    if (!c || static_cast<uint32_t>(z) >= side.sub->sliceCount) return side.base + size_t(z) * side.sub->sliceSize;
    if (c[z].cpuAddress) return static_cast<uint8_t*>(c[z].cpuAddress);
    return side.base + (c[z].byteOffset - c[0].byteOffset);
  };
  if (all) {
    // Treats the slices as one run of depth x sliceSize bytes, which is why all of them must be
    // covered and the counts must agree.
    std::memcpy(t.base, s.base, size_t{t.sub->sliceSize} * depth);
  } else {
    for (uint32_t z = 0; z < depth; ++z) {
      uint8_t* from = sliceBase(s, a.front + static_cast<int32_t>(z));
      uint8_t* to = sliceBase(t, b.front + static_cast<int32_t>(z));
      if (plane && wholeCopyFits(s, t)) {
        std::memcpy(to, from, t.sub->sliceSize);
        continue;
      }
      // Slices of a packed level share their tile: each has its own place.
      Side sz = s, tz = t;
      sz.slice = sliceRecord(s, a.front + static_cast<int32_t>(z));
      tz.slice = sliceRecord(t, b.front + static_cast<int32_t>(z));
      copyPlane(d, sz, tz, from, to, false, false);
    }
  }
  for (uint32_t z = 0; z < depth; ++z) replicateEdges(d, t, sliceBase(t, b.front + static_cast<int32_t>(z)));
  // Issued after the last write to the target and while both sides are still locked.
  cilEmitSurfaceSync(device, d->target, nullptr, 1);
  unlockBoth(device, d);
  return 0;
}

}  // namespace zticd
