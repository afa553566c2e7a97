// Vertex batches in a list block: their segments and 16-bit index lists,
// built once when the list is flattened; drawing a batch and leaving the
// current values as its last vertex set them; giving back what a batch owns.
#include <GL/gl.h>

#include <cstring>

#include "context/gl_context.h"
#include "dlist/dl_save.h"
#include "dlist/dl_vertex_batches.h"
#include "glcore/state_neighbours.h"
#include "immediate/vc_draw_paths.h"

namespace zticd {

namespace {

// These numbers serve both as bit positions in a batch's attributeMask and as indices into its
// offsets and components arrays.
constexpr uint32_t kSlotPosition = 0;
constexpr uint32_t kSlotNormal = 2;
constexpr uint32_t kSlotColor = 3;
constexpr uint32_t kSlotSecondaryColor = 4;
constexpr uint32_t kSlotFogCoord = 5;
constexpr uint32_t kSlotEdgeFlag = 6;
constexpr uint32_t kSlotTexCoord0 = 8;
constexpr uint32_t kSlotGeneric0 = 16;

// The current value an attribute slot stands for, four floats wide (the
// normal three, the fog coordinate one); null for slots without one.
float* currentOf(GlContext* gc, uint32_t slot, uint32_t* width) {
  *width = 4;
  if (slot == kSlotColor) return gc->currentColor;
  if (slot == kSlotSecondaryColor) return gc->currentSecondaryColor;
  if (slot == kSlotNormal) return *width = 3, gc->currentNormal;
  if (slot == kSlotFogCoord) return *width = 1, &gc->currentFogCoord;
  // Slots 8 to 15 stand for texture units 0 to 7, so slot 10 is unit 2. A unit at or above
  // kGcEnableTextureUnits has no current value and yields null.
  if (slot >= kSlotTexCoord0 && slot < kSlotTexCoord0 + 8) {
    const uint32_t unit = slot - kSlotTexCoord0;
    return unit < kGcEnableTextureUnits ? gc->currentTexCoords[unit] : nullptr;
  }
  if (slot >= kSlotGeneric0 && slot - kSlotGeneric0 < kGcGenericAttribs) return gc->currentGenericAttribs[slot - kSlotGeneric0];
  return nullptr;
}

// Narrows each index to 16 bits, so a value above 65535 would wrap. The caller must have allocated
// enough room, as nothing here checks it.
struct IndexWriter {
  uint16_t* at;
  void put(uint32_t a) { *at++ = static_cast<uint16_t>(a); }
  void put(uint32_t a, uint32_t b) { put(a), put(b); }
  void put(uint32_t a, uint32_t b, uint32_t c) { put(a), put(b), put(c); }
};

}  // namespace

// Writing starts at indexCount, so successive segments follow one another in the same list. n must
// be at least 1, because n - 1 is unsigned. The vertex order within a triangle matters for both
// winding and flat shading.
void dlAppendSegmentIndices(DlVertexBatch* h, uint32_t a, uint32_t n, uint32_t mode) {
  IndexWriter o{const_cast<uint16_t*>(h->indexList) + h->indexCount};
  switch (mode) {
    case GL_LINES:
      for (uint32_t k = 0, m = (n - 1) / 2 + 1; k < m; ++k, a += 2) o.put(a, a + 1);
      break;
    case GL_LINE_LOOP:
      // Four vertices from 0 give 0 1, 1 2, 2 3, 3 0; two vertices give 0 1, 1 0.
      o.put(a, a + 1);
      for (uint32_t e = a + 2; e < a + n; ++e) o.put(e - 1, e);
      if (n > 2)
        o.put(a + n - 1, a);
      else
        o.put(a + 1, a);
      break;
    case GL_LINE_STRIP:
      o.put(a, a + 1);
      for (uint32_t e = a + 2; e < a + n; ++e) o.put(e - 1, e);
      break;
    case GL_TRIANGLES:
      for (uint32_t k = 0, m = (n - 1) / 3 + 1; k < m; ++k, a += 3) o.put(a, a + 1, a + 2);
      break;
    case GL_TRIANGLE_STRIP:
      o.put(a, a + 1, a + 2);
      for (uint32_t j = 3; j < n; ++j) {
        const uint32_t e = a + j;
        // Odd triangles swap their first two vertices to keep the winding of the strip: from 0, j
        // = 3 gives 2 1 3 and j = 4 gives 2 3 4.
        if (j & 1)
          o.put(e - 1, e - 2, e);
        else
          o.put(e - 2, e - 1, e);
      }
      break;
    case GL_TRIANGLE_FAN:
      o.put(a, a + 1, a + 2);
      for (uint32_t e = a + 3; e < a + n; ++e) o.put(a, e - 1, e);
      break;
    case GL_QUADS:
      // Quad 0 1 2 3 becomes 0 1 3 and 1 2 3; both end on vertex 3, which supplies the quad's flat
      // colour by default.
      for (uint32_t k = 0, m = (n - 1) / 4 + 1; k < m; ++k, a += 4) o.put(a, a + 1, a + 3), o.put(a + 1, a + 2, a + 3);
      break;
    case GL_QUAD_STRIP:
      // The test keeps n - 3 from wrapping. Six vertices from 0 give 0 1 3, 2 0 3, 2 3 5, 4 2 5.
      if (n > 2)
        for (uint32_t k = 0, m = (n - 3) / 2 + 1; k < m; ++k, a += 2) o.put(a, a + 1, a + 3), o.put(a + 2, a, a + 3);
      break;
    case GL_POLYGON:
      // A polygon takes its flat colour from its first vertex, so a comes last in each triangle,
      // unlike in the fan.
      o.put(a + 1, a + 2, a);
      for (uint32_t e = a + 3; e < a + n; ++e) o.put(e - 1, e, a);
      break;
    default: break;
  }
  h->indexCount = static_cast<uint32_t>(o.at - h->indexList);
}

void dlPrepareBatchSegment(GlContext* gc, DlVertexBatch* h, uint32_t segment, uint32_t count, uint32_t first,
                           uint32_t mode, const void* data) {
  const uint32_t m = h->mode;
  // Independent primitives run on across segments, so the whole batch counts as one primitive
  // range and gets no index list.
  if (m == GL_POINTS || m == GL_LINES || m == GL_TRIANGLES || m == GL_QUADS) {
    h->primitiveCount = 1;
    return;
  }
  if (segment == 0) {
    // Room for three 2-byte indices per vertex of the whole batch: a strip of n vertices needs 3(n
    // - 2), a line loop 2n. Segment 0 must come first, as it allocates for the later ones, which
    // return early if there is no list.
    h->indexList = static_cast<uint16_t*>(gc->services.alloc(gc, 6 * h->vertexCount));
    if (!h->indexList) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  } else if (!h->indexList) {
    return;
  }
  if (h->primitiveCount > 1 && m >= GL_TRIANGLE_STRIP) {
    if (segment == 0) {
      auto* starts = static_cast<const void**>(gc->services.alloc(gc, sizeof(void*) * h->primitiveCount));
      // The batch gets both arrays or neither; if the second allocation fails, the first is freed.
      auto* counts = starts ? static_cast<uint32_t*>(gc->services.alloc(gc, 4 * h->primitiveCount)) : nullptr;
      if (!counts) {
        if (starts) gc->services.free(gc, starts);
        return gcSetContextError(gc, GL_OUT_OF_MEMORY);
      }
      h->primitiveData = starts;
      h->primitiveCounts = counts;
      // The vertices of segment 0 start right behind the header, so its data argument is not used
      // here.
      starts[0] = h + 1;
      counts[0] = count;
    } else if (h->primitiveData) {
      const_cast<const void**>(h->primitiveData)[segment] = data;
      const_cast<uint32_t*>(h->primitiveCounts)[segment] = count;
    }
  }
  dlAppendSegmentIndices(h, first, count, mode);
}

const uint8_t* exVertexBatch(const uint8_t* payload) {
  GlContext* gc = gcCurrent();
  auto* h = reinterpret_cast<DlVertexBatch*>(const_cast<uint8_t*>(payload));
  // The draw comes before the current values are overwritten below.
  vcDrawListBatch(gc, h);
  // The stride counts floats, and the product is formed in 64 bits. The batch must hold at least
  // one vertex.
  const float* last = reinterpret_cast<const float*>(h + 1) + uint64_t{h->stride} * (h->vertexCount - 1);
  uint32_t slots = h->attributeMask & ~((1u << kSlotPosition) | (1u << kSlotEdgeFlag));
  for (; slots; slots &= slots - 1) {
    const uint32_t slot = static_cast<uint32_t>(__builtin_ctz(slots));
    uint32_t width;
    float* current = currentOf(gc, slot, &width);
    if (!current) continue;
    const float* v = last + h->offsets[slot];
    // Components the batch lacks take these defaults: a two-component texture coordinate becomes
    // (s, t, 0, 1), a three-component colour gets alpha 1.
    float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const uint32_t n = h->components[slot];
    // A colour of one component is four packed unsigned bytes in the space of one float.
    if (slot == kSlotColor && n == 1) {
      uint8_t bytes[4];
      std::memcpy(bytes, v, 4);
      for (int c = 0; c < 4; ++c) value[c] = dlNormUnsignedByte(bytes[c]);
    } else {
      std::memcpy(value, v, 4 * (n < 4 ? n : 4));
    }
    std::memcpy(current, value, 4 * width);
  }
  if ((h->attributeMask & (1u << kSlotEdgeFlag)) && h->edgeFlags)
    gc->currentEdgeFlag = h->edgeFlags[h->vertexCount - 1];
  // This must follow the loop, since it hands on the currentColor just stored there.
  if ((h->attributeMask & (1u << kSlotColor)) && gc->enables.colorMaterial)
    gcSetMaterial(gc, gc->lighting.colorMaterialFace, gc->lighting.colorMaterialMode, gc->currentColor);
  // The next node follows the vertices: stride 8 and 100 vertices skip 3200 bytes after the
  // header.
  return payload + kDlBatchHeaderBytes + 4 * uint64_t{h->stride} * h->vertexCount;
}

void dlReleaseVertexBatch(GlContext* gc, void* payload) {
  auto* h = static_cast<DlVertexBatch*>(payload);
  const auto release = [gc](const void* block) {
    if (block) gc->services.free(gc, const_cast<void*>(block));
  };
  release(h->primitiveData);
  release(h->primitiveCounts);
  release(h->indexList);
  release(h->edgeFlags);
  // Clearing the pointers makes a second release of the same batch do nothing. The header itself
  // is not freed here.
  h->primitiveData = nullptr;
  h->primitiveCounts = nullptr;
  h->indexList = nullptr;
  h->edgeFlags = nullptr;
  if (h->vertexBuffer) gc->hw.releaseVertexArrayResource(gc, h->vertexBuffer);
  if (h->indexBuffer) gc->hw.releaseVertexArrayResource(gc, h->indexBuffer);
  if (h->drawObject && gc->hw.callArrayHook) gc->hw.callArrayHook(h->drawObject, 0);
  h->vertexBuffer = nullptr;
  h->indexBuffer = nullptr;
  h->drawObject = nullptr;
}

// Gives up the buffers but leaves the index list, edge flags and segment arrays in place, unlike
// dlReleaseVertexBatch.
void dlLoseCurrentVertexBatch(GlContext* gc, void* payload) {
  auto* h = static_cast<DlVertexBatch*>(payload);
  // The back end takes the pair of buffers the holders name, destroys both
  // and clears them; the holders stay for the batch's next upload.
  HwBatchBuffers kept = {h->vertexBuffer ? *h->vertexBuffer : nullptr, h->indexBuffer ? *h->indexBuffer : nullptr};
  if (!(kept.vertexBuffer || kept.indexBuffer) || !gc->hw.releaseArrayObject) return;
  gc->hw.releaseArrayObject(gc, &kept, 1);
  // Stores what the back end left in the pair, so a holder does not keep the address of a
  // destroyed buffer.
  if (h->vertexBuffer) *h->vertexBuffer = kept.vertexBuffer;
  if (h->indexBuffer) *h->indexBuffer = kept.indexBuffer;
}

}  // namespace zticd
