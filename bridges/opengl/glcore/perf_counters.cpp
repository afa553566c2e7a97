// glGetNumOfCounters .. glGetCounter of the performance-analyzer extension.
#include "glcore/perf_counters.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "glcore/name_table.h"
#include "glcore/state_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// The counter argument packs two values: the low 16 bits are the counter number, the high 16 bits
// a sub-selector kept in the object. 0x00030012 gives number 18 and sub-selector 3.
constexpr uint32_t kCounterNumberMask = 0xFFFF;
// Counter numbers 0 to 15 go to group 0, numbers from 16 up to group 1.
constexpr uint32_t kGroupFirstHigh = 16;

// A null result means the caller returns at once, touching neither its arguments nor the counter
// state.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

inline NameTable* counterTable(GlContext* gc) { return gc->names[kNamesCounters]; }

}  // namespace

int32_t gcInitCounterState(GlContext* gc) {
  gc->counters = {};
  return 1;
}

// Empties the active slots but frees no object, since the objects belong to the counter name
// table. gcCounterDestructor finds running counters through these slots, so once they are cleared
// it no longer ends a measurement before freeing its object.
void gcReleaseCounterState(GlContext* gc) { gc->counters = {}; }

// The counter table's destructor: an active counter is ended first so that
// no slot keeps the freed object.
bool gcCounterDestructor(GlContext* gc, void* object) {
  // The order matters: the measurement is ended, then the back end lets go of its part, and only
  // then is the memory freed, because both back-end calls still take the object. Returning true
  // tells the table to clear its slot.
  auto* c = static_cast<CounterObject*>(object);
  for (CounterObject*& slot : gc->counters.active) {
    if (slot != c) continue;
    if (gc->hw.endCounter) gc->hw.endCounter(gc, c);
    c->state = 2;
    slot = nullptr;
  }
  if (gc->hw.releaseCounter) gc->hw.releaseCounter(gc, c);
  gc->services.free(gc, c);
  return true;
}

GLint imGetNumOfCounters() {
  GlContext* gc = enter();
  if (!gc) return -1;
  // Without a back-end count the answer is 0; -1 is kept for a call made where enter() refuses it.
  return gc->hw.getNumOfCounters ? static_cast<GLint>(gc->hw.getNumOfCounters()) : 0;
}

// An index beyond the back end's records is refused rather than handed on.
const void* imGetCounterInfo(GLuint index) {
  GlContext* gc = enter();
  if (!gc) return nullptr;
  // A back end without a count procedure leaves count at 0, so any index is refused below.
  const uint32_t count = gc->hw.getNumOfCounters ? gc->hw.getNumOfCounters() : 0;
  if (index >= count || !gc->hw.getCounterInfo) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  return gc->hw.getCounterInfo(index);
}

void imGenCounters(GLsizei n, GLuint* ids) {
  GlContext* gc = enter();
  if (!gc) return;
  // A null ids is an error even when n is 0, because this test comes before the early return for
  // an empty request.
  if (n < 0 || !ids) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (n == 0) return;
  // Names come as one consecutive run, so only the first is returned: n = 3 with first = 5 fills
  // ids with 5, 6, 7. No object exists yet; imBeginCounter creates it on first use.
  const uint32_t first = gcNameTableGenNames(counterTable(gc), gc, static_cast<uint32_t>(n));
  if (first == 0) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  for (GLsizei i = 0; i < n; ++i) ids[i] = first + static_cast<uint32_t>(i);
}

void imDeleteCounters(GLsizei n, const GLuint* ids) {
  GlContext* gc = enter();
  if (!gc) return;
  if (n < 0 || !ids) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  NameTable* table = counterTable(gc);
  for (GLsizei i = 0; i < n; ++i) {
    // Name 0 is skipped without an error; it never stands for a counter object, and imGetCounter
    // uses it for the context values.
    if (ids[i] == 0) continue;
    gcNameTableFreeNames(table, gc, ids[i], 1);
    gcNameTableDeleteName(table, gc, ids[i]);
  }
}

void imBeginCounter(GLuint counter, GLuint id, GLuint mode) {
  GlContext* gc = enter();
  if (!gc) return;
  const uint32_t k = counter & kCounterNumberMask;
  if (k >= kGcCounterSlots) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  // Two rules are kept here: a counter number measures for one object at a time, and, by the loop
  // below, an object sits in at most one slot.
  if (gc->counters.active[k]) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  for (const CounterObject* c : gc->counters.active) {
    if (c && c->name == id) {
      gcSetContextError(gc, GL_INVALID_OPERATION);
      return;
    }
  }
  gcFlushDeferred(gc);
  NameTable* table = counterTable(gc);
  auto* c = static_cast<CounterObject*>(gcNameTableLookup(table, id));
  if (!c) {
    // The object is made on the first begin of a name. Zeroed memory means it starts with no
    // result pointer and available at 0.
    c = static_cast<CounterObject*>(gc->services.calloc(gc, 1, sizeof(CounterObject)));
    if (!c) {
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return;
    }
    c->name = id;
    c->group = k >= kGroupFirstHigh ? 1 : 0;
    // An object the table cannot hold is freed again.
    if (!gcNameTableStore(table, gc, id, c)) {
      gc->services.free(gc, c);
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return;
    }
    // The name may not have come from imGenCounters, so it is reserved here to keep a later Gen
    // from handing it out. This follows the store, so a failed store reserves nothing.
    gcNameTableMarkUsed(table, gc, id);
  }
  c->counter = k;
  c->subSelector = counter >> 16;
  c->mode = mode;
  // State 1 is a running measurement, 2 an ended one; imEndCounter requires 1 and imGetCounter
  // refuses it.
  c->state = 1;
  gc->counters.active[k] = c;
  if (gc->hw.beginCounter) gc->hw.beginCounter(gc, c);
}

void imEndCounter(GLuint counter) {
  GlContext* gc = enter();
  if (!gc) return;
  const uint32_t k = counter & kCounterNumberMask;
  if (k >= kGcCounterSlots) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  CounterObject* c = gc->counters.active[k];
  if (!c || c->state != 1) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gcFlushDeferred(gc);
  if (gc->hw.endCounter) gc->hw.endCounter(gc, c);
  c->state = 2;
  // Clearing available makes the next imGetCounter ask the back end again instead of taking an
  // earlier measurement as finished.
  c->available = 0;
  gc->counters.active[k] = nullptr;
}

// Called by imGetCounter for name 0. The caller's storage must fit the value: pname 46 writes a
// float, 40, 44 and 45 write a uint32_t. An unknown pname, or 41 to 43 without a back-end
// procedure, leaves params untouched and records no error.
void gcGetContextCounter(GlContext* gc, uint32_t pname, void* params) {
  gcFlushDeferred(gc);
  switch (pname) {
    case 40:
      *static_cast<uint32_t*>(params) = vcLastArrayDrawMode(gc);
      return;
    case 41:
    case 42:
    case 43:
      if (gc->hw.counterValue) gc->hw.counterValue(gc, pname, params);
      return;
    case 44:
      *static_cast<uint32_t*>(params) = texActiveUnitParameter(gc, GL_TEXTURE_MIN_FILTER);
      return;
    case 45:
      *static_cast<uint32_t*>(params) = texActiveUnitParameter(gc, GL_TEXTURE_MAG_FILTER);
      return;
    case 46:
      *static_cast<float*>(params) = texActiveUnitMaxAnisotropy(gc);
      return;
    default:
      return;
  }
}

// A read waits for the back end, but a measurement it never finishes (its
// object was never created, say) ends with GL_INVALID_OPERATION.
void imGetCounter(GLuint id, GLenum pname, void* params) {
  GlContext* gc = enter();
  if (!gc) return;
  if (id == 0) {
    gcGetContextCounter(gc, pname, params);
    return;
  }
  auto* c = static_cast<CounterObject*>(gcNameTableLookup(counterTable(gc), id));
  // A name that was generated but never begun has no object yet, so it fails here just like a
  // counter that is still running.
  if (!c || c->state == 1) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (pname != GL_QUERY_RESULT) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  // The destination is stored in the object before polling, because getCounter receives only the
  // context and the object.
  c->result = params;
  if (c->available) return;
  // The limit is tested before each call, so getCounter runs at most kGcCounterReadAttempts times;
  // without that procedure the read fails at once instead of looping forever.
  for (int32_t attempt = 0; !c->available; ++attempt) {
    if (attempt == kGcCounterReadAttempts || !gc->hw.getCounter) {
      gcSetContextError(gc, GL_INVALID_OPERATION);
      return;
    }
    gc->hw.getCounter(gc, c);
  }
}

}  // namespace zticd
