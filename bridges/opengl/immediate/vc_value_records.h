// The value records of the recording attribute entries and their check by
// the comparing entries. A recording entry appends one record per value it
// stores in its attribute's own stream: the opcode 0x400 + the layout bit,
// the value's word offset from the batch's first vertex, the pointer the
// value came from and, for a caller's array, the page-state word of every
// page the array touches. A comparing entry matches a call against the record
// at the replay cursor: same opcode, then either the recorded array with its
// pages unwritten since, or the same bits as the recorded vertex data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hw/device/hw_page_tracking.h"
#include "immediate/vertex_batch.h"

namespace zticd {

// Record offsets are 16 bits wide.
constexpr uint32_t kVcRecordOffsetMask = 0xFFFF;

// Appends the record of a value just stored at the attribute's `last` slot,
// with the pointer it came from and its page-state word. A value that no
// record can hold (the area full up to the end record kept free, or an
// offset past 16 bits) stops the batch from being cached instead.
inline void vcRecordValue(VertexBatch& b, int attribute, int layoutBit, const void* pointer, uint32_t pageState) {
  VcStreamRecord* r = b.recordCursor;
  if (!r) return;
  const ptrdiff_t offset = b.streams[attribute].last - b.vertexStart;
  if (!b.recordBuffer || r < b.recordBuffer || r >= b.recordBuffer + (kVcRecordCapacity - 1) ||
      offset < 0 || offset > static_cast<ptrdiff_t>(kVcRecordOffsetMask)) {
    b.recording = 0;
    return;
  }
  r->opcode = static_cast<decltype(r->opcode)>(kVcOpcodeAttributeBase + static_cast<uint32_t>(layoutBit));
  r->offset = static_cast<decltype(r->offset)>(offset);
  r->pointer = pointer;
  r->extra = pageState;
  b.recordCursor = r + 1;
}

// Whether a call of `opcode` with the W words `values` matches record r over
// the replayed vertex data `base`. `client` is the caller's array for the
// forms that pass one (null otherwise): when r holds that array and page
// tracking knows it unwritten since the record, the values are not read.
template <int W>
inline bool vcRecordMatches(const VcStreamRecord* r, const uint32_t* base, uint32_t opcode, const void* values,
                            const void* client) {
  if (!r || !base || r->opcode != opcode) return false;
  if (client && r->pointer == client && hwClientRangeUnchanged(client, W * 4, r->extra)) return true;
  return std::memcmp(base + r->offset, values, W * 4) == 0;
}

// What the immediate and recording variants of a one-width float attribute
// (the secondary colour, the fog coordinate) store: the N floats in the
// attribute's stream (the current value padded with 0, 0, 1), and when
// recording, its record. `client` is the caller's array of a pointer form,
// whose page state is taken before it is read; null otherwise.
template <int N, bool Recording>
inline void vcStoreFloatValue(GlContext* gc, int attribute, int layoutBit, const float* v, const void* client) {
  uint32_t pageState = 0;
  if (Recording && client) pageState = hwTrackClientRange(client, N * 4);
  const uint32_t* words = reinterpret_cast<const uint32_t*>(v);
  bool own = vcWriteLaidOut<N>(gc->batch, attribute, layoutBit, words);
  if (!own) {
    float full[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < N; ++i) full[i] = v[i];
    own = vcWriteAttribute(gc, attribute, layoutBit, words, N, full, 0, layoutBit);
  }
  if (Recording && own) vcRecordValue(gc->batch, attribute, layoutBit, v, pageState);
}

// The table a comparing entry re-issues a call through: the copy in force.
inline const GlProc* vcTableInForce(const GlContext* gc) {
  return gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->activeDispatch;
}

}  // namespace zticd
