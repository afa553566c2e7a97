// What the display lists call in their own later pieces: the folding of
// glBegin/glEnd runs into vertex batches, the vertex-batch playback, and the
// execute functions whose payloads come with save functions still to be
// written. Until those land, stub_dlist_neighbours.cpp stands in for them
// and counts its calls in dlNeighbourCalls, which tests read. No stand-in
// claims work it did not do: the folding leaves the chain as recorded (its
// nodes replay one by one), and an execute function that is not built yet
// ends the replay of its list instead of guessing its payload.
#pragma once

#include <cstdint>

#include "context/records/dl_records.h"

namespace zticd {

// Folds the chain's glBegin/glEnd runs into vertex-batch nodes.
void dlBuildVertexBatches(GlContext* gc);
// Prepares segment `segment` of a vertex batch whose payload was copied to
// `payload` (segment 0: the batch node; each continuation the next one).
void dlPrepareBatchSegment(GlContext* gc, DlNode* node, uint8_t* payload, uint32_t segment);
// Opcode 5.
const uint8_t* exVertexBatch(const uint8_t* payload);
// The entry of every opcode whose execute function is not built yet.
const uint8_t* dlExecuteNotBuilt(const uint8_t* payload);

struct DlNeighbourCalls {
  int32_t buildVertexBatches;
  int32_t prepareBatchSegment;
  int32_t vertexBatch;
  int32_t notBuilt;
};
extern DlNeighbourCalls dlNeighbourCalls;

}  // namespace zticd
