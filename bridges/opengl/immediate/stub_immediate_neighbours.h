// What the vertex batch calls in the draw paths and the vertex cache. Until
// those land, stub_immediate_neighbours.cpp stands in for them: the draw
// records what it was given in vcDrawLog, and the cache never offers a
// recorded batch.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "immediate/vertex_batch_records.h"

namespace zticd {

struct GlContext;

// Draw paths: draws the batch's vertices (through its index list when the
// batch is indexed).
void vcDrawImmediateBatch(GlContext* gc);

// Vertex cache: starts the replay of a recorded batch at a batch start; 0
// when none is offered (the batch then starts for recording or immediate use).
int32_t vcStartReplay(GlContext* gc);
// The flush of a batch that was compared with a recorded one; 1 when the
// matched part is to be drawn.
int32_t vcFinishComparedBatch(GlContext* gc);
// A compared call that missed its record, and a compared call met by the end
// of the recorded batch.
void vcHandleCacheMiss(GlContext* gc, uint32_t opcode);
void vcFinishReplay(GlContext* gc, uint32_t opcode);
// The glBegin of the outside copy while a recorded batch is replayed.
void vcBeginReplay(GLenum mode);

// Normal-and-vertex pairing: after a latched normal, the fused glVertex3fv
// entries of the in-Begin (recording) and comparing copies.
void vcInstallNormalVertexPairing(GlContext* gc);
void vcInstallComparingNormalVertexPairing(GlContext* gc);

// The context's EXT_vertex_shader variant table (kept by the vertex-shader
// side, which fills an entry per generated variant): at most 15 entries and
// the count generated so far. Until it lands, one table stands in for every
// context and records the context it was last asked for.
constexpr uint32_t kEvsMaxVariants = 15;
constexpr uint32_t kEvsScalarComponents = 1;
constexpr uint32_t kEvsVectorComponents = 4;
constexpr uint32_t kEvsMatrixComponents = 16;  // four consecutive attributes
struct EvsVariantEntry {
  uint32_t flags;
  uint16_t firstAttribute;  // first generic vertex attribute bound
  uint32_t components;      // 1, 4 or 16
};
struct EvsVariantTable {
  EvsVariantEntry entries[kEvsMaxVariants];
  uint32_t count;  // variants generated: indices 0 to count - 1
};
const EvsVariantTable* evsVariantTable(GlContext* gc);
extern EvsVariantTable evsVariantTableStandIn;
extern GlContext* evsVariantTableAskedFor;

// What the draw stand-in was given: the last draws, newest last.
constexpr int kVcDrawLogDraws = 4;
struct VcDrawRecord {
  uint32_t mode;         // the mode the back end is asked to draw
  uint32_t batchMode;
  uint8_t indexed;
  uint32_t vertexCount;
  uint32_t indexCount;
  uint32_t stride;
  uint32_t attributeMask;
  uint64_t layoutMask;
  uint64_t signature;
  uint32_t words[kVcVertexDataBytes / 4];  // vertexCount x stride words
  uint16_t indices[kVcIndexBytes / 2];
};
struct VcDrawLog {
  uint32_t draws;  // draws since the driver was loaded
  VcDrawRecord records[kVcDrawLogDraws];  // draw k is in records[k % kVcDrawLogDraws]
};
extern VcDrawLog vcDrawLog;

}  // namespace zticd
