// The node arena of a context and the nodes carved from it: every recorded
// command is one node, taken from the arena by a pointer bump and chained in
// recording order; glEndList empties the arena in one step.
#pragma once

#include <cstdint>

#include "context/records/dl_records.h"

namespace zticd {

constexpr uint32_t kDlArenaBlockBytes = 0x40000;

// Opcodes of the error nodes and of the nodes this file knows by number.
constexpr uint16_t kDlOpNop = 0;
constexpr uint16_t kDlOpInvalidValue = 1;
constexpr uint16_t kDlOpInvalidEnum = 2;
constexpr uint16_t kDlOpInvalidOperation = 3;
constexpr uint16_t kDlOpTableTooLarge = 4;
constexpr uint16_t kDlOpVertexBatch = 5;
constexpr uint16_t kDlOpContinuation = 262;

// An arena with its first block; null (nothing left allocated) when out of
// memory.
DlArena* dlArenaCreate(GlContext* gc);
DlArenaBlock* dlArenaNewBlock(GlContext* gc, uint32_t size);
// n bytes, padded to the next multiple of 8 above n; null when no block of
// the size can be had (the arena is then unchanged). Not cleared.
void* dlArenaAlloc(DlArena* arena, uint32_t n);
// Frees every block after the first and empties the first.
void dlArenaReset(DlArena* arena);
// Resets the arena, then frees its first block and the arena itself.
void dlArenaDestroy(DlArena* arena);

// A node of payloadBytes from the context's arena with every header field 0
// but payloadBytes; the opcode is the caller's. Null with GL_OUT_OF_MEMORY
// latched when the arena cannot supply it.
DlNode* dlNodeAlloc(GlContext* gc, uint32_t payloadBytes);
// Links the node at the tail of the chain being recorded.
void dlNodeAppend(GlContext* gc, DlNode* node);
// dlNodeAlloc, the opcode set; the caller writes the payload and appends.
DlNode* dlNodeNew(GlContext* gc, uint16_t opcode, uint32_t payloadBytes);

// The error nodes, raising their error each time the list runs.
void dlRecordInvalidValue(GlContext* gc);
void dlRecordInvalidEnum(GlContext* gc);
void dlRecordInvalidOperation(GlContext* gc);
void dlRecordTableTooLarge(GlContext* gc);
// The error node of a GL error code; nothing for a code without one.
void dlRecordError(GlContext* gc, uint32_t code);

}  // namespace zticd
