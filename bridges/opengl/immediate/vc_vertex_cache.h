// The vertex cache: batches drawn the same way at the same position of two
// consecutive frames are kept with their records, and later frames compare
// their calls with the records instead of building the batch again.
#pragma once

#include <GL/gl.h>

#include <cstdint>

namespace zticd {

struct GlContext;
struct VcCacheEntry;

// For a batch drawn while it is recorded: the entry whose buffers and draw
// object the draw may use, or 0.
VcCacheEntry* vcLookupCacheEntry(GlContext* gc);
// At a batch start with the cache usable: starts the replay of the frame's
// next entry; 0 when none is due.
int32_t vcStartReplay(GlContext* gc);
// The flush of a replayed batch: 1 when what was matched is to be drawn,
// with the counts set.
int32_t vcFinishComparedBatch(GlContext* gc);
// A compared call that missed its record (opcode 0: a replay interrupted),
// and a compared call met by the end of the recorded batch. Afterwards the
// caller re-issues its call through the table in force.
void vcHandleCacheMiss(GlContext* gc, uint32_t opcode);
void vcFinishReplay(GlContext* gc, uint32_t opcode);
// The counts of a partly matched replay, from its matched records.
void vcRecountFromRecords(GlContext* gc);
// The outside copy's glBegin while a replay is set up.
void vcBeginReplay(GLenum mode);

// The thread's fast dispatch entries: pointed at the comparing entry points
// while a batch is replayed, back at the plain entry stubs afterwards.
void vcPointFastEntriesAtComparing(GlContext* gc);
void vcRestoreFastEntries();

// Contexts bound to a thread in the process.
uint32_t vcBoundContextCount();

}  // namespace zticd
