// Query objects on the chip layer's queries, their results in submission
// order, and conditional rendering.
#include "hw/queries/hw_queries.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "glcore/query_objects.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_stage_state.h"
#include "hw/draw/hw_transform_feedback.h"
#include "hw/state/stub_hw_state_neighbours.h"

namespace zticd {

namespace {

constexpr uint32_t kGeometryStreamOutStatistics = 0x60;

inline HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }
inline HwQueryRecord* recordOf(const QueryObject* q) { return static_cast<HwQueryRecord*>(q->hwObject); }

bool isPrimitiveTarget(uint32_t target) {
  return target == GL_PRIMITIVES_GENERATED || target == GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN;
}

bool inEnded(const HwQueryLists& l, const QueryObject* q, const HwQueryRecord* r) {
  return r->listIndex >= 0 && static_cast<uint32_t>(r->listIndex) < l.endedCount && l.ended[r->listIndex] == q;
}
bool inSubmitted(const HwQueryLists& l, const QueryObject* q, const HwQueryRecord* r) {
  return r->listIndex >= 0 && static_cast<uint32_t>(r->listIndex) < l.submittedCount &&
         l.submitted[r->listIndex] == q;
}

// Takes the query out of whichever list holds it.
void unlist(HwQueryLists& l, const QueryObject* q, HwQueryRecord* r) {
  if (inEnded(l, q, r)) l.ended[r->listIndex] = nullptr;
  if (inSubmitted(l, q, r)) l.submitted[r->listIndex] = nullptr;
  r->listIndex = -1;
}

// The result of a query whose chip query has its data: the sum over the
// GPUs it counts on.
void storeResult(QueryObject* q) {
  HwQueryRecord* r = recordOf(q);
  uint64_t total = 0;
  for (uint32_t i = 0; i < kCilMaxGpus; ++i)
    if (r->query.gpuMask & (1u << i)) total += hwCounterDelta(r->query.results[i].begin, r->query.results[i].end);
  q->result = total;
  q->available = 1;
  r->beginState = kHwQueryRead;
  r->listIndex = -1;
}

// Asks the chip layer once; true when the result is in.
bool poll(HwContext* hw, QueryObject* q) { return cilGetQueryData(&hw->device, &recordOf(q)->query) == 0; }

void submit(HwContext* hw) { hwSubmitAndFlush(hwHeadOf(hw)); }

// Gives a list room for `capacity` entries, keeping its first `count`.
bool grow(GlContext* gc, QueryObject*** list, uint32_t count, uint32_t* capacityOut, uint32_t capacity) {
  auto* grown = static_cast<QueryObject**>(gc->services.alloc(gc, static_cast<uint32_t>(capacity * sizeof(QueryObject*))));
  if (!grown) return false;
  if (count) std::memcpy(grown, *list, count * sizeof(QueryObject*));
  if (*list) gc->services.free(gc, *list);
  *list = grown;
  *capacityOut = capacity;
  return true;
}

// With nothing submitted: submit and let the ended entries become the
// submitted list.
void submitAndExchange(HwContext* hw) {
  HwQueryLists& l = hw->queryLists;
  submit(hw);
  QueryObject** array = l.submitted;
  const uint32_t capacity = l.submittedCapacity;
  l.submitted = l.ended;
  l.submittedCount = l.endedCount;
  l.submittedCapacity = l.endedCapacity;
  l.cursor = 0;
  l.ended = array;
  l.endedCapacity = capacity;
  l.endedCount = 0;
}

// With queries already submitted: submit and move every ended entry behind
// them, compacting the submitted list first when the cursor has passed more
// than half of it. Nothing moves when the list cannot grow.
void submitAndAppend(GlContext* gc, HwContext* hw) {
  HwQueryLists& l = hw->queryLists;
  submit(hw);
  if (l.cursor > l.submittedCount / 2) {
    uint32_t live = 0;
    for (uint32_t i = l.cursor; i < l.submittedCount; ++i) {
      QueryObject* q = l.submitted[i];
      if (!q) continue;
      l.submitted[live] = q;
      recordOf(q)->listIndex = static_cast<int32_t>(live);
      ++live;
    }
    l.submittedCount = live;
    l.cursor = 0;
  }
  const uint32_t combined = l.submittedCount + l.endedCount;
  if (combined > l.submittedCapacity &&
      !grow(gc, &l.submitted, l.submittedCount, &l.submittedCapacity, 2 * combined))
    return;
  for (uint32_t i = 0; i < l.endedCount; ++i) {
    QueryObject* q = l.ended[i];
    if (!q) continue;
    l.submitted[l.submittedCount] = q;
    recordOf(q)->listIndex = static_cast<int32_t>(l.submittedCount);
    ++l.submittedCount;
  }
  l.endedCount = 0;
}

// Submits what the requested query needs: the ended list when nothing is
// submitted, or, when the query itself still waits in the ended list, the
// ended entries behind the submitted ones.
void submitFor(GlContext* gc, HwContext* hw, const QueryObject* q) {
  HwQueryLists& l = hw->queryLists;
  if (l.endedCount == 0) return;
  if (l.submittedCount == 0)
    submitAndExchange(hw);
  else if (inEnded(l, q, recordOf(q)))
    submitAndAppend(gc, hw);
}

void resetWhenDrained(HwQueryLists& l) {
  if (l.submittedCount != 0 && l.cursor >= l.submittedCount) l.cursor = l.submittedCount = 0;
}

// A query the full list cannot take stays in neither list: its result is
// never read, and the GL side reports the read as failed.
void append(GlContext* gc, HwQueryLists& l, QueryObject* q) {
  if (l.endedCount == l.endedCapacity &&
      !grow(gc, &l.ended, l.endedCount, &l.endedCapacity, l.endedCapacity ? 2 * l.endedCapacity : kHwQueryListStart))
    return;
  recordOf(q)->listIndex = static_cast<int32_t>(l.endedCount);
  l.ended[l.endedCount++] = q;
}

void freeRecord(GlContext* gc, HwContext* hw, QueryObject* q) {
  HwQueryRecord* r = recordOf(q);
  unlist(hw->queryLists, q, r);
  cilReleaseQuerySlot(&hw->device, &r->query);
  gc->services.free(gc, r);
  q->hwObject = nullptr;
}

}  // namespace

uint32_t hwQueryTypeOf(uint32_t glTarget) {
  switch (glTarget) {
    case GL_TIME_ELAPSED:
      return kHwQueryTypeTimeElapsed;
    case GL_SAMPLES_PASSED:
      return kHwQueryTypeSamplesPassed;
    case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN:
      return kHwQueryTypePrimitivesWritten;
    case GL_PRIMITIVES_GENERATED:
      return kHwQueryTypePrimitivesGenerated;
    default:
      return 0;
  }
}

uint64_t hwCounterDelta(uint64_t begin, uint64_t end) { return begin > end ? end - begin - 1 : end - begin; }

void hwBeginQuery(GlContext* gc, QueryObject* q) {
  HwContext* hw = hwOf(gc);
  const uint32_t type = hwQueryTypeOf(q->target);
  if (!hw || type == 0) return;
  HwQueryRecord* r = recordOf(q);
  if (r && r->glTarget != q->target) {
    freeRecord(gc, hw, q);
    r = nullptr;
  }
  if (!r) {
    r = static_cast<HwQueryRecord*>(gc->services.calloc(gc, 1, sizeof(HwQueryRecord)));
    if (!r) return;
    r->listIndex = -1;
    r->glTarget = q->target;
    if (cilInitQuery(&hw->device, type, 0, &r->query) < 0) {
      gc->services.free(gc, r);
      return;
    }
    q->hwObject = r;
  }
  if (q->target == GL_SAMPLES_PASSED && gc->gpuMask) r->query.gpuMask = gc->gpuMask;
  if (isPrimitiveTarget(q->target)) {
    ++hw->tf.activePrimitiveQueries;
    if (!hw->tf.streamOutActive) {
      hw->tf.streamOutActive = 1;
      for (int i = 0; i < kHwFeedbackBuffers; ++i) hw->tf.bindings[i] = {};
      hw->dirty.geometryStageDirty |= kGeometryStreamOutStatistics;
    }
  }
  cilBeginQuery(&hw->device, &r->query);
  r->beginState = kHwQueryBegun;
  // A restart drops the entry of the earlier measurement.
  unlist(hw->queryLists, q, r);
}

void hwEndQuery(GlContext* gc, QueryObject* q) {
  HwContext* hw = hwOf(gc);
  HwQueryRecord* r = recordOf(q);
  if (!hw || !r || r->beginState != kHwQueryBegun) return;
  if (isPrimitiveTarget(r->glTarget)) hwEndPrimitiveQuery(gc);
  cilEndQuery(&hw->device, &r->query);
  r->beginState = kHwQueryEnded;
  append(gc, hw->queryLists, q);
}

// A result the chip has not written yet leaves the lists as they are: the
// GL side asks again, and a later call goes on from the cursor.
void hwGetQueryResult(GlContext* gc, uint32_t pname, QueryObject* q) {
  HwContext* hw = hwOf(gc);
  HwQueryRecord* r = recordOf(q);
  if (!hw || !r) return;
  HwQueryLists& l = hw->queryLists;
  submitFor(gc, hw, q);
  if (pname == GL_QUERY_RESULT) {
    while (l.cursor < l.submittedCount) {
      QueryObject* e = l.submitted[l.cursor];
      if (!e) {
        ++l.cursor;
        continue;
      }
      if (!poll(hw, e)) return;
      storeResult(e);
      l.submitted[l.cursor++] = nullptr;
      if (e->name == q->name) break;
    }
    resetWhenDrained(l);
    return;
  }
  if (!inSubmitted(l, q, r) || !poll(hw, q)) return;
  const uint32_t index = static_cast<uint32_t>(r->listIndex);
  if (l.cursor > index) return;
  for (uint32_t i = l.cursor; i <= index; ++i) {
    QueryObject* e = l.submitted[i];
    if (!e || (e != q && !poll(hw, e))) continue;
    storeResult(e);
    l.submitted[i] = nullptr;
  }
  while (l.cursor < l.submittedCount && !l.submitted[l.cursor]) ++l.cursor;
  resetWhenDrained(l);
}

void hwDeleteQuery(GlContext* gc, QueryObject* q) {
  HwContext* hw = hwOf(gc);
  if (!hw || !recordOf(q)) return;
  freeRecord(gc, hw, q);
}

void hwBeginConditionalRender(GlContext* gc, QueryObject* q) {
  HwContext* hw = hwOf(gc);
  HwQueryRecord* r = recordOf(q);
  if (!hw || !r) return;
  switch (gc->queries.conditionalRenderMode) {
    case GL_QUERY_WAIT:
    case GL_QUERY_BY_REGION_WAIT:
      r->query.flags &= ~kCilQueryNoWait;
      break;
    case GL_QUERY_NO_WAIT:
    case GL_QUERY_BY_REGION_NO_WAIT:
      r->query.flags |= kCilQueryNoWait;
      break;
    default:
      break;
  }
  cilBeginConditionalRender(&r->query, &hw->device);
}

void hwEndConditionalRender(GlContext* gc, QueryObject* q) {
  HwContext* hw = hwOf(gc);
  HwQueryRecord* r = recordOf(q);
  if (!hw || !r) return;
  cilEndConditionalRender(&r->query, &hw->device);
}

void hwReleaseQueryLists(GlContext* gc, HwContext* hw) {
  HwQueryLists& l = hw->queryLists;
  for (uint32_t i = 0; i < l.endedCount; ++i)
    if (l.ended[i]) recordOf(l.ended[i])->listIndex = -1;
  for (uint32_t i = 0; i < l.submittedCount; ++i)
    if (l.submitted[i]) recordOf(l.submitted[i])->listIndex = -1;
  if (l.ended) gc->services.free(gc, l.ended);
  if (l.submitted) gc->services.free(gc, l.submitted);
  l = {};
}

}  // namespace zticd
