// Vertex batches of display lists: glBegin/glEnd runs folded at glEndList
// into nodes that hold their vertices already laid out, the preparation of
// a batch's segments and index list when its list is flattened, and the
// batch's execute, release and lose-current functions.
#pragma once

#include <cstdint>

#include "context/records/dl_records.h"

namespace zticd {

constexpr uint32_t kDlBatchMaxVertices = 0xFFF9;  // 65529, a multiple of 3
constexpr uint32_t kDlBatchHeaderBytes = sizeof(DlVertexBatch);

// The fewest vertices a primitive of `mode` takes (modes 0 to 13).
uint32_t dlModeMinimum(uint32_t mode);
// The vertices of `count` that do not make a whole primitive of `mode`.
uint32_t dlModeExcess(uint32_t mode, uint32_t count);
// Whether a batch of mode `batchMode` may take a segment of `mode`.
bool dlModesMerge(uint32_t batchMode, uint32_t mode);

// Replaces the qualifying glBegin/glEnd runs of the chain being compiled by
// vertex-batch and continuation nodes.
void dlBuildVertexBatches(GlContext* gc);

// Segment `segment` of the batch whose header lies at `header` in a list
// block: `count` vertices from vertex `first`, drawn as `mode`, at `data`.
void dlPrepareBatchSegment(GlContext* gc, DlVertexBatch* header, uint32_t segment, uint32_t count, uint32_t first,
                           uint32_t mode, const void* data);
void dlAppendSegmentIndices(DlVertexBatch* header, uint32_t first, uint32_t count, uint32_t mode);

// Opcode 5.
const uint8_t* exVertexBatch(const uint8_t* payload);
// A batch node's release and lose-current functions.
void dlReleaseVertexBatch(GlContext* gc, void* header);
void dlLoseCurrentVertexBatch(GlContext* gc, void* header);

}  // namespace zticd
