// The software rasteriser's vertex: the unpacked form of one vertex of the
// batch the back end hands over, and the routines that bind that batch,
// choose the routine that cuts it into primitives and unpack its vertices.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

constexpr int kSwVertexTextureSets = 8;

struct SwVertex {
  float x, y, z;  // window position as the batch delivers it
  float invW;     // 1/w of clip space
  float w;        // 1 / invW
  float* color;           // the primary colour in use
  float* secondaryColor;  // the secondary colour in use
  float frontColor[4];
  float backColor[4];
  float frontSecondaryColor[4];
  float backSecondaryColor[4];
  float texCoord[kSwVertexTextureSets][4];
  float fogCoord;
  float pointSize;
  int32_t edgeFlag;  // 1: the edge that starts here is a boundary edge
};

// Where each attribute lies in a batch vertex: slot 0 point size, 1 primary
// colour, 2 secondary colour, 3 back primary colour, 4 back secondary
// colour, 5 fog coordinate, 6-13 texture sets 0-7. Byte offsets; an absent
// attribute has present 0.
constexpr int kSwAttrPointSize = 0;
constexpr int kSwAttrColor = 1;
constexpr int kSwAttrSecondaryColor = 2;
constexpr int kSwAttrBackColor = 3;
constexpr int kSwAttrBackSecondaryColor = 4;
constexpr int kSwAttrFog = 5;
constexpr int kSwAttrTexture = 6;
constexpr int kSwAttrSlots = 14;
struct SwBatchAttributes {
  uint32_t offset[kSwAttrSlots];
  uint8_t present[kSwAttrSlots];
  uint8_t textureComponents[kSwVertexTextureSets];  // 1 to 4
  uint8_t textureSets;                              // sets carried, from unit 0 without a gap
  uint8_t pad[3];
};

// attributeMask bits.
constexpr uint32_t kSwHasPosition = 0x1;
constexpr uint32_t kSwHasPointSize = 0x2;
constexpr uint32_t kSwHasColor = 0x4;
constexpr uint32_t kSwHasSecondaryColor = 0x8;
constexpr uint32_t kSwHasFog = 0x10;

bool swBindVertexBatch(GlContext* gc);
void swChoosePrimitive(GlContext* gc, uint32_t mode);
void swFetchVertex(GlContext* gc, const uint8_t* batchVertex, SwVertex* v, int32_t edgeFlag);
// Copies a whole record; the copy's colour pointers designate its own
// front colours.
void swCopyVertex(SwVertex* to, const SwVertex* from);

// The no-op primitive routine of a batch wholly outside one clip plane.
void nopArgBytes4(GlContext* gc);

}  // namespace zticd
