// The write of one attribute value into the vertex being built, shared by
// the immediate attribute entry points: a value of the layout goes to its
// stream; before the primitive's first vertex a new attribute extends the
// layout; in the middle of a primitive it is appended to every vertex or
// the layout is rebuilt into the fixed form.
#include <cstring>

#include "glcore/state_neighbours.h"
#include "immediate/vc_layout_changes.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint64_t bit64(int n) { return uint64_t{1} << n; }

void appendStream(VertexBatch& b, int a, int formBit, const uint32_t* stored, int k) {
  AttributeStream& s = b.streams[a];
  s.offset = static_cast<uint32_t>(b.vertexWrite - b.layoutBase);
  s.first = s.last = b.vertexWrite;
  s.components = static_cast<uint32_t>(k);
  b.primitiveLayout |= bit64(formBit);
  b.vertexWrite += k;
  std::memcpy(s.first, stored, static_cast<size_t>(k) * 4);
  b.pendingLayout |= bit64(formBit);
  b.signature = (b.signature << 6) | static_cast<uint64_t>(formBit);
}

bool sameAsCurrent(const float full[4], const float current[4]) {
  for (int i = 0; i < 4; ++i)
    if (!(full[i] == current[i])) return false;
  return true;
}

}  // namespace

bool vcWriteAttribute(GlContext* gc, int a, int b_, const uint32_t* stored, int k, const float full[4],
                      uint64_t other, int w, bool compareWords) {
  VertexBatch& b = gc->batch;
  const uint64_t formBit = bit64(b_);
  // 1. Laid out.
  if (b.primitiveLayout & formBit) {
    AttributeStream& s = b.streams[a];
    if (!(b.pendingLayout & formBit)) s.last += b.stride;
    std::memcpy(s.last, stored, static_cast<size_t>(k) * 4);
    b.pendingLayout |= formBit;
    return true;
  }
  // 2. Not consumed: the current value only (a colour with the material
  // that follows it).
  if (!(b.consumedMask & (1u << a))) {
    vcWriteCurrent(gc, a, full);
    if (a == kVcAttrColor && gc->enables.colorMaterial)
      gcSetMaterial(gc, gc->lighting.colorMaterialFace, gc->lighting.colorMaterialMode, gc->currentColor);
    return false;
  }
  // 3. The open primitive has no vertex yet.
  if (vcVertexCount(b) == b.primitiveFirst) {
    if (b.primitiveFirst != 0 || (b.pendingLayout & other)) {
      b.pendingLayout &= ~other;
      vcRestartWithNewLayout(gc);
    }
    appendStream(b, a, b_, stored, k);
    return true;
  }
  float current[4];
  vcReadCurrent(gc, a, current);
  // 4. A new attribute in the middle of a primitive.
  if (b.primitiveLayout != 0 && !(b.primitiveLayout & other)) {
    // A packed colour is added in its own form; other forms only when the
    // current value has the defaults in the components they leave out.
    bool defaults = true;
    if (b_ != kVcBitColorPacked)
      for (int i = k; i < 4; ++i)
        if (!(current[i] == (i == 3 ? 1.0f : 0.0f))) defaults = false;
    const int added = defaults || b_ == w ? b_ : w;
    if (!vcAddAttributeMidPrimitiveChecked(gc, added)) {
      appendStream(b, a, b_, stored, k);
      return true;
    }
    AttributeStream& s = b.streams[a];
    s.last += b.stride;
    if (added == b_) {
      std::memcpy(s.last, stored, static_cast<size_t>(k) * 4);
    } else {
      std::memcpy(s.last, full, 16);
    }
    b.pendingLayout |= bit64(added);
    return false;
  }
  // 5. Another form laid out, or the layout is fixed.
  const uint64_t seen = b.pendingLayout;
  if (!b.layoutFixed) {
    const bool same = compareWords ? std::memcmp(full, current, 16) == 0 : sameAsCurrent(full, current);
    if (b.primitiveLayout == 0 && same) return false;
    if (!vcRebuildLayoutMidPrimitiveChecked(gc)) {
      appendStream(b, a, b_, stored, k);
      return true;
    }
  }
  if (!(b.attributeMask & (1u << a))) return false;  // not carried by the fixed layout
  AttributeStream& s = b.streams[a];
  if (!(seen & (formBit | other))) {
    s.last = s.first + s.count * b.stride;
    ++s.count;
  }
  std::memcpy(s.last, full, s.components * 4);
  b.pendingLayout |= bit64(w);
  return false;
}

}  // namespace zticd
