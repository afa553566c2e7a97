// Query objects (glGenQueries .. glGetQueryObject*) and conditional
// rendering. The objects live in the context's query name table; the back
// end measures through the query slots of the HwFunctionTable.
#include "glcore/query_objects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "glcore/name_table.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"

namespace zticd {

namespace {

// Implements the query entry points and conditional rendering on top of the context's query name
// table. imGenQueries only reserves names; the first imBeginQuery on a name allocates its
// QueryObject, stores it in the table and puts it in the active slot of its target. Ending the
// query empties the slot, after which gcGetQueryObject fetches the result from the back end and
// keeps it in the object. Conditional rendering holds a plain pointer to a query that is not being
// measured, so imBeginQuery refuses that name and gcQueryDestructor detaches the object before
// freeing it.
constexpr int kSlotSamplesPassed = 0;
constexpr int kSlotTimeElapsed = 1;
constexpr int32_t kQueryCounterBits = 40;

inline NameTable* queryTable(GlContext* gc) { return gc->names[kNamesQueries]; }

// The slot of a target, or -1 (GL_INVALID_ENUM) when the target is unknown
// or its extension is off.
int targetSlot(GLenum target) {
  // The result indexes queries.active directly, so a caller has to reject -1 before using it.
  switch (target) {
    case GL_SAMPLES_PASSED:
      return kSlotSamplesPassed;
    case GL_TIME_ELAPSED_EXT:
      return gcExtensionTable[kExt_GL_EXT_timer_query].enabled ? kSlotTimeElapsed : -1;
    case GL_PRIMITIVES_GENERATED:
      return gcExtensionTable[kExt_GL_EXT_transform_feedback].enabled ? 2 : -1;
    case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN:
      return gcExtensionTable[kExt_GL_EXT_transform_feedback].enabled ? 3 : -1;
    default:
      return -1;
  }
}

// Null means the call came at a point where it is not allowed; the entry points then return
// without touching any state.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

inline bool occlusionOrTimerActive(const GlContext* gc) {
  return gc->queries.active[kSlotSamplesPassed] || gc->queries.active[kSlotTimeElapsed];
}

// Searches the slots of all targets, because one object can be measured for only one target at a
// time. Name 0 never matches, as imBeginQuery puts no object with that name in a slot.
bool nameIsActive(const GlContext* gc, GLuint id) {
  for (const QueryObject* q : gc->queries.active)
    if (q && q->name == id) return true;
  return false;
}

// The slot must hold a query: q is used without a null check. endQuery tests this first, and
// gcQueryDestructor calls only for a slot that holds its object.
void endQueryIn(GlContext* gc, int slot) {
  QueryObject* q = gc->queries.active[slot];
  // Work deferred while the query was active has to reach the back end before the measurement
  // closes, or it would be missing from the result.
  gcFlushDeferred(gc);
  gc->hw.endQuery(gc, q);
  // From here gcGetQueryObject accepts the object; while the state is kQueryActive it refuses
  // every read.
  q->state = kQueryEnded;
  gc->queries.active[slot] = nullptr;
}

// Shared by imEndQuery and imEndQueryNV. The target is checked before the slot, so an unknown
// target gives GL_INVALID_ENUM and a known target with nothing to end gives GL_INVALID_OPERATION.
void endQuery(GLenum target) {
  GlContext* gc = enter();
  if (!gc) return;
  const int slot = targetSlot(target);
  if (slot < 0) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  const QueryObject* q = gc->queries.active[slot];
  if (!q || q->state != kQueryActive) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  endQueryIn(gc, slot);
}

}  // namespace

int32_t gcInitQueryState(GlContext* gc) {
  gc->queries = {};
  // Set after the reset above, which would otherwise clear it. imGetQueryiv reports this one value
  // for both targets it accepts.
  gc->queries.counterBits = kQueryCounterBits;
  return 1;
}

// At destruction nothing is measured any more: the slots let go before the
// name table destroys the objects.
void gcReleaseQueryState(GlContext* gc) {
  // Kept across the reset, so that only the slots and the conditional-render fields are cleared.
  // No back end call is made here, and a destructor that runs later finds no slot or conditional
  // render pointing at its object.
  const int32_t bits = gc->queries.counterBits;
  gc->queries = {};
  gc->queries.counterBits = bits;
}

// The query table's destructor: a query still active on a slot is ended and
// one that conditional rendering uses is detached first, so that no slot
// keeps the freed object.
bool gcQueryDestructor(GlContext* gc, void* object) {
  // The order matters: the back end is told to end the measurement and the conditional render
  // while the object is still whole, then drops its own data through deleteQuery, and only then is
  // the memory freed.
  auto* q = static_cast<QueryObject*>(object);
  for (int slot = 0; slot < kGcQuerySlots; ++slot)
    if (gc->queries.active[slot] == q) endQueryIn(gc, slot);
  if (gc->queries.conditionalRenderQuery == q) {
    // This hook and deleteQuery may be absent, and the context's fields are cleared either way.
    // endQuery, by contrast, is called without such a test and must be present.
    if (gc->hw.endConditionalRender) gc->hw.endConditionalRender(gc, q);
    gc->queries.conditionalRenderQuery = nullptr;
    gc->queries.conditionalRenderMode = 0;
    gc->queries.conditionalRenderActive = 0;
  }
  if (gc->hw.deleteQuery) gc->hw.deleteQuery(gc, q);
  gc->services.free(gc, q);
  return true;
}

// Hands out a run of consecutive names and creates no objects. With n = 3 and first = 5 the caller
// receives 5, 6 and 7.
void imGenQueries(GLsizei n, GLuint* ids) {
  GlContext* gc = enter();
  if (!gc || !ids) return;
  if (n < 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (occlusionOrTimerActive(gc)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (n == 0) return;
  const uint32_t first = gcNameTableGenNames(queryTable(gc), gc, static_cast<uint32_t>(n));
  // 0 is never a valid query name, so the table can use it to report that no run of n names was
  // found; ids is then left untouched.
  if (first == 0) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  for (GLsizei i = 0; i < n; ++i) ids[i] = first + static_cast<uint32_t>(i);
}

// Name 0 is skipped without an error. The count and the active-query checks come before the loop,
// so a refused call deletes nothing.
void imDeleteQueries(GLsizei n, const GLuint* ids) {
  GlContext* gc = enter();
  if (!gc) return;
  if (n < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (occlusionOrTimerActive(gc)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (!ids || n <= 0) return;
  // One flush before the loop is enough: deferred work that still relies on these objects goes out
  // before the first of them is destroyed.
  gcFlushDeferred(gc);
  NameTable* table = queryTable(gc);
  for (GLsizei i = 0; i < n; ++i) {
    if (ids[i] == 0) continue;
    gcNameTableFreeNames(table, gc, ids[i], 1);
    gcNameTableDeleteName(table, gc, ids[i]);
  }
}

GLboolean imIsQuery(GLuint id) {
  GlContext* gc = enter();
  if (!gc) return GL_FALSE;
  return gcNameTableIsName(queryTable(gc), id) ? GL_TRUE : GL_FALSE;
}

void imBeginQuery(GLenum target, GLuint id) {
  GlContext* gc = enter();
  if (!gc) return;
  const int slot = targetSlot(target);
  if (slot < 0) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  // A query that steers conditional rendering must not be restarted, since that would wipe the
  // result the back end is deciding by.
  const QueryObject* used = gc->queries.conditionalRenderQuery;
  if (gc->queries.active[slot] || nameIsActive(gc, id) || (used && used->name == id)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  // Name 0 has no object.
  if (id == 0) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gcFlushDeferred(gc);
  NameTable* table = queryTable(gc);
  // A name without an object is not an error: it was either reserved by imGenQueries or chosen by
  // the application, and both get their object here.
  auto* q = static_cast<QueryObject*>(gcNameTableLookup(table, id));
  if (!q) {
    q = static_cast<QueryObject*>(gc->services.calloc(gc, 1, sizeof(QueryObject)));
    if (!q) {
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return;
    }
    // nameIsActive and imGetQueryiv read the name from the object rather than from the table, so
    // it has to be set before the object reaches a slot.
    q->name = id;
    // An object the table cannot hold is freed again.
    if (!gcNameTableStore(table, gc, id, q)) {
      gc->services.free(gc, q);
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return;
    }
    gcNameTableMarkUsed(table, gc, id);
  }
  // Runs for new and reused objects alike. Clearing available is what stops a reused query from
  // returning its previous result, and the target recorded here is the one
  // imBeginConditionalRender checks later.
  q->target = target;
  q->result = 0;
  q->available = 0;
  q->state = kQueryActive;
  // The object is complete and in its slot before the back end is called, so the hook sees
  // consistent context state.
  gc->queries.active[slot] = q;
  gc->hw.beginQuery(gc, q);
}

void imEndQuery(GLenum target) { endQuery(target); }
void imBeginQueryNV(GLuint id) { imBeginQuery(GL_SAMPLES_PASSED, id); }
void imEndQueryNV() { endQuery(GL_SAMPLES_PASSED); }

void imGetQueryiv(GLenum target, GLenum pname, GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  const int slot = targetSlot(target);
  if (slot != kSlotSamplesPassed && slot != kSlotTimeElapsed) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (pname == GL_QUERY_COUNTER_BITS) {
    *params = gc->queries.counterBits;
  } else if (pname == GL_CURRENT_QUERY) {
    // An idle target reports 0, which cannot be confused with a query because no object has that
    // name.
    const QueryObject* q = gc->queries.active[slot];
    *params = q ? static_cast<GLint>(q->name) : 0;
  } else {
    gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

// A GL_QUERY_RESULT read asks the back end until the result is available,
// but gives up (GL_INVALID_OPERATION, nothing written) when the back end
// never finishes the measurement, for instance after its object failed.
bool gcGetQueryObject(GlContext* gc, uint32_t id, uint32_t pname, uint64_t* value) {
  // The commands being measured may still be deferred, so they are sent first; otherwise a wait
  // for the result could not finish. Callers have already been through enter().
  gcFlushDeferred(gc);
  auto* q = static_cast<QueryObject*>(gcNameTableLookup(queryTable(gc), id));
  // A name that was reserved but never begun has no object and is refused here too.
  if (!q || q->state == kQueryActive) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return false;
  }
  if (pname == GL_QUERY_RESULT) {
    // The back end fills in result and available on the object itself. A result already there
    // costs no call; otherwise at most kGcQueryResultAttempts calls are made before the error.
    for (int32_t attempt = 0; !q->available; ++attempt) {
      if (attempt == kGcQueryResultAttempts) {
        gcSetContextError(gc, GL_INVALID_OPERATION);
        return false;
      }
      gc->hw.getQueryResult(gc, GL_QUERY_RESULT, q);
    }
    *value = q->result;
    return true;
  }
  if (pname == GL_QUERY_RESULT_AVAILABLE) {
    // Asks once and does not wait. Once available is set, later reads answer from the object until
    // imBeginQuery clears it.
    if (!q->available) gc->hw.getQueryResult(gc, GL_QUERY_RESULT_AVAILABLE, q);
    *value = q->available ? 1 : 0;
    return true;
  }
  gcSetContextError(gc, GL_INVALID_ENUM);
  return false;
}

void imGetQueryObjectiv(GLuint id, GLenum pname, GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  uint64_t value = 0;
  // A refused query writes nothing.
  if (gcGetQueryObject(gc, id, pname, &value)) *params = static_cast<GLint>(static_cast<uint32_t>(value));
}

// Returns the full 64-bit value, where imGetQueryObjectiv passes on only the low 32 bits.
void imGetQueryObjecti64vEXT(GLuint id, GLenum pname, GLint64* params) {
  GlContext* gc = enter();
  if (!gc) return;
  uint64_t value = 0;
  if (gcGetQueryObject(gc, id, pname, &value)) *params = static_cast<GLint64>(value);
}

void imBeginConditionalRender(GLuint id, GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return;
  // The range test works because the four mode enums have consecutive values.
  if (mode < GL_QUERY_WAIT || mode > GL_QUERY_BY_REGION_NO_WAIT) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  // Conditional renders do not nest, and a query still being measured has no final result to
  // decide by.
  if (nameIsActive(gc, id) || gc->queries.conditionalRenderActive) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  auto* q = static_cast<QueryObject*>(gcNameTableLookup(queryTable(gc), id));
  if (!q) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (q->target != GL_SAMPLES_PASSED) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gcFlushDeferred(gc);
  // The query, mode and flag are stored before the hook runs, so the back end can read the mode
  // from the context. The flush above keeps earlier drawing unconditional.
  gc->queries.conditionalRenderQuery = q;
  gc->queries.conditionalRenderMode = mode;
  gc->queries.conditionalRenderActive = 1;
  if (gc->hw.beginConditionalRender) gc->hw.beginConditionalRender(gc, q);
}

void imEndConditionalRender() {
  GlContext* gc = enter();
  if (!gc) return;
  if (!gc->queries.conditionalRenderActive) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  // Deferred drawing issued inside the conditional section goes out while the condition still
  // applies.
  gcFlushDeferred(gc);
  // The hook needs the query pointer, so the fields are cleared only afterwards.
  if (gc->hw.endConditionalRender) gc->hw.endConditionalRender(gc, gc->queries.conditionalRenderQuery);
  gc->queries.conditionalRenderQuery = nullptr;
  gc->queries.conditionalRenderMode = 0;
  gc->queries.conditionalRenderActive = 0;
}

}  // namespace zticd
