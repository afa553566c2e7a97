// Binding the back end's batch of transformed vertices, choosing the routine
// that draws it, and unpacking one batch vertex into a SwVertex.
#include "swrast/sw_vertex.h"

#include <GL/gl.h>

#include <cstring>

#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "swrast/sw_context.h"
#include "swrast/sw_primitives.h"

namespace zticd {

namespace {

void copy4(float* to, const uint8_t* from) { std::memcpy(to, from, 16); }

}  // namespace

void nopArgBytes4(GlContext*) {}

bool swBindVertexBatch(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const SwVertexInput& in = gc->swInput;
  if (!in.ready || !in.vertices || !in.clipCodes) return false;
  sw->allClippedOut = in.count ? in.clipAnd : 0xFFFFFFFFu;
  sw->anyClipped = in.count ? in.clipOr : 0;
  sw->clipCodes = in.clipCodes;
  if (sw->allClippedOut) return true;

  const DrawDescription& d = gc->drawDescription;
  sw->batchLayout = in.layoutFlags;
  // The batch holds the draw's vertices from its first one on: batch vertex
  // k is the draw's vertex first + k.
  const uint32_t first = d.firstVertex;
  // The edge-flag array may have a stride of its own.
  sw->edgeFlagStride = d.edgeFlagStride ? d.edgeFlagStride : 1;
  sw->edgeFlags = d.edgeFlags ? d.edgeFlags + uint64_t{first} * sw->edgeFlagStride : nullptr;
  if (d.indexCount != 0) {
    if (!d.indexPointer) {
      // Indices in a buffer object are not readable here: nothing is drawn,
      // and the draw says it was not carried out.
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return false;
    }
    sw->indexCount = d.indexCount;
    sw->notIndexed = 0;
    sw->indices = static_cast<const uint8_t*>(d.indexPointer) + d.indexOffset;
    sw->indexBias = first;
    switch (d.indexType) {
      case GL_UNSIGNED_BYTE: sw->indexSize = 1; break;
      case GL_UNSIGNED_SHORT: sw->indexSize = 2; break;
      case GL_UNSIGNED_INT: sw->indexSize = 4; break;
      default: break;
    }
  } else {
    sw->indexCount = 0;
    sw->notIndexed = 1;
  }
  sw->vertexCount = in.count;
  sw->vertexData = in.vertices;
  sw->vertexStride = in.stride;
  sw->yFlipped = in.windowYFlipped;
  sw->flipHeight = in.windowFlipHeight;
  // The face of a signed area depends on the way the vertex path turned y:
  // the polygon choice assumed the drawable's way.
  if (sw->yFlipped != sw->facesFlipped) {
    const uint8_t negative = sw->faceOfNegativeArea;
    sw->faceOfNegativeArea = sw->faceOfPositiveArea;
    sw->faceOfPositiveArea = negative;
    sw->facesFlipped = sw->yFlipped;
  }

  SwBatchAttributes& a = sw->attributes;
  for (int s = 0; s < kSwAttrSlots; ++s) {
    a.present[s] = in.present[s];
    a.offset[s] = in.offsets[s];
  }
  uint32_t mask = kSwHasPosition;
  if (a.present[kSwAttrPointSize]) mask |= kSwHasPointSize;
  if (a.present[kSwAttrColor]) mask |= kSwHasColor;
  if (a.present[kSwAttrSecondaryColor]) mask |= kSwHasSecondaryColor;
  if (a.present[kSwAttrFog]) mask |= kSwHasFog;
  a.textureSets = 0;
  for (uint32_t u = 0; u < kSwVertexTextureSets && a.present[kSwAttrTexture + u]; ++u) {
    uint32_t n = in.textureComponents[u];
    n = n < 1 ? 1 : n > 4 ? 4 : n;
    a.textureComponents[u] = static_cast<uint8_t>(n);
    mask |= (0x20u << u) | ((n - 1) << (13 + 2 * u));
    a.textureSets = static_cast<uint8_t>(u + 1);
  }
  sw->attributeMask = mask;
  sw->fetchTwoSided = gc->enables.lighting && gc->lighting.twoSide ? 1 : 0;
  sw->fetchFog = gc->enables.fog ? 1 : 0;
  // The back end keeps no clip-space copy: the clipper works from the
  // window positions.
  sw->clipSpaceVertices = nullptr;
  return true;
}

void swChoosePrimitive(GlContext* gc, uint32_t mode) {
  SwContext* sw = gc->swContext;
  if (sw->allClippedOut) {
    sw->drawPrimitive = nopArgBytes4;
    return;
  }
  if (mode > GL_POLYGON) {
    sw->drawPrimitive = nopArgBytes4;
    return;
  }
  sw->rasterFlags |= RF_PRIMITIVE;
  uint32_t row = mode + (sw->notIndexed ? 0 : 10);
  if (sw->anyClipped == 0) {
    sw->drawPrimitive = swPrimitiveTable[row];
    return;
  }
  if (gc->polygonFrontMode == GL_LINE || gc->polygonBackMode == GL_LINE) row += 20;
  sw->drawPrimitive = swClipPrimitiveTable[row];
}

void swFetchVertex(GlContext* gc, const uint8_t* p, SwVertex* v, int32_t edgeFlag) {
  const SwContext* sw = gc->swContext;
  const SwBatchAttributes& a = sw->attributes;
  v->edgeFlag = edgeFlag;
  std::memcpy(&v->x, p, 16);
  v->w = 1.0f / v->invW;
  v->color = v->frontColor;
  v->secondaryColor = v->frontSecondaryColor;
  if (a.present[kSwAttrPointSize]) {
    std::memcpy(&v->pointSize, p + a.offset[kSwAttrPointSize], 4);
  } else {
    v->pointSize = gc->pointSize;  // no sizes in the batch: the GL point size
  }
  if (a.present[kSwAttrColor]) {
    copy4(v->frontColor, p + a.offset[kSwAttrColor]);
  } else {
    // No colour in the batch: white, the GL's initial current colour.
    for (float& c : v->frontColor) c = 1.0f;
  }
  std::memcpy(v->backColor, v->frontColor, 16);
  if (a.present[kSwAttrSecondaryColor]) {
    copy4(v->frontSecondaryColor, p + a.offset[kSwAttrSecondaryColor]);
  } else {
    v->frontSecondaryColor[0] = v->frontSecondaryColor[1] = v->frontSecondaryColor[2] = 0.0f;
    v->frontSecondaryColor[3] = 1.0f;
  }
  std::memcpy(v->backSecondaryColor, v->frontSecondaryColor, 16);
  if (sw->fetchTwoSided) {
    if (a.present[kSwAttrBackColor]) copy4(v->backColor, p + a.offset[kSwAttrBackColor]);
    if (a.present[kSwAttrBackSecondaryColor]) copy4(v->backSecondaryColor, p + a.offset[kSwAttrBackSecondaryColor]);
  }
  if (a.present[kSwAttrFog] && sw->fetchFog) std::memcpy(&v->fogCoord, p + a.offset[kSwAttrFog], 4);
  for (uint32_t u = 0; u < a.textureSets; ++u) {
    float* t = v->texCoord[u];
    t[1] = 0.0f, t[2] = 0.0f, t[3] = 1.0f;
    std::memcpy(t, p + a.offset[kSwAttrTexture + u], 4u * a.textureComponents[u]);
  }
}

void swCopyVertex(SwVertex* to, const SwVertex* from) {
  std::memcpy(to, from, sizeof(SwVertex));
  to->color = to->frontColor;
  to->secondaryColor = to->frontSecondaryColor;
}

}  // namespace zticd
