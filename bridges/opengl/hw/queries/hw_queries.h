// GL query objects on the chip layer's queries: occlusion, timer and
// primitive queries, their results collected in submission order, and
// conditional rendering through the chip's predication.
#pragma once

#include <cstdint>

#include "cil/cil_queries.h"

namespace zticd {

struct GlContext;
struct HwContext;
struct QueryObject;

// CIL query types of the GL targets.
constexpr uint32_t kHwQueryTypeTimeElapsed = 2;
constexpr uint32_t kHwQueryTypeSamplesPassed = 4;
constexpr uint32_t kHwQueryTypePrimitivesWritten = 6;
constexpr uint32_t kHwQueryTypePrimitivesGenerated = 7;

// Begin states of a query record.
constexpr uint32_t kHwQueryBegun = 1;
constexpr uint32_t kHwQueryEnded = 2;
constexpr uint32_t kHwQueryRead = 3;

// Room the ended list starts with; it doubles when full.
constexpr uint32_t kHwQueryListStart = 200;

// The back end's record behind a GL query object (QueryObject::hwObject):
// the chip layer's query followed by what the back end keeps of it.
struct HwQueryRecord {
  CilQuery query;
  uint32_t glTarget;   // the GL target it was made for
  int32_t listIndex;   // index in the ended or the submitted list; -1 in neither
  uint32_t beginState; // kHwQueryBegun, kHwQueryEnded, kHwQueryRead
  uint32_t pad;
};
static_assert(sizeof(HwQueryRecord) == 128, "a query record is 128 bytes");

// The ended list (queries ended since the last submission) and the
// submitted list (read from its cursor), kept in the HwContext.
struct HwQueryLists {
  QueryObject** ended;
  uint32_t endedCount;
  uint32_t endedCapacity;
  QueryObject** submitted;
  uint32_t submittedCount;
  uint32_t submittedCapacity;
  uint32_t cursor;
};

// The CIL query type of a GL query target; 0 for any other target.
uint32_t hwQueryTypeOf(uint32_t glTarget);
// end - begin on 64-bit values; when begin exceeds end the difference wraps
// and one more is subtracted.
uint64_t hwCounterDelta(uint64_t begin, uint64_t end);

// Slots 122-127 of the HwFunctionTable.
void hwBeginQuery(GlContext* gc, QueryObject* query);
void hwEndQuery(GlContext* gc, QueryObject* query);
// GL_QUERY_RESULT reads the submitted queries up to the requested one;
// any other parameter polls the requested one once.
void hwGetQueryResult(GlContext* gc, uint32_t pname, QueryObject* query);
void hwDeleteQuery(GlContext* gc, QueryObject* query);
void hwBeginConditionalRender(GlContext* gc, QueryObject* query);
void hwEndConditionalRender(GlContext* gc, QueryObject* query);

// Frees the two lists at context destruction.
void hwReleaseQueryLists(GlContext* gc, HwContext* hw);

}  // namespace zticd
