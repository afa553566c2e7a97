// GL query objects and conditional rendering: the objects kept in the
// context's query name table, the active query of each target and the
// conditional-render state. Every measurement is the back end's, through
// the query slots of the HwFunctionTable.
// The records the GL context holds; the functions are declared in
// "glcore/query_objects.h".
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// One query object (one per name), allocated zeroed.
struct QueryObject {
  uint32_t target;  // GL enum of the last glBeginQuery
  uint32_t name;
  uint64_t result;
  uint32_t state;     // kQueryNeverBegun, kQueryActive, kQueryEnded
  uint8_t available;  // the back end sets it together with result
  void* hwObject;     // set and released by the back end
  uint32_t hwWord;
};

constexpr uint32_t kQueryNeverBegun = 0;
constexpr uint32_t kQueryActive = 1;
constexpr uint32_t kQueryEnded = 2;

// Active-query slots, one per target.
constexpr int kGcQuerySlots = 4;  // samples passed, time elapsed, primitives generated, primitives written

// Times a GL_QUERY_RESULT read asks the back end before it gives up on a
// measurement the back end never finishes.
constexpr int32_t kGcQueryResultAttempts = 1024;

struct QueryState {
  QueryObject* active[kGcQuerySlots];
  uint8_t conditionalRenderActive;
  QueryObject* conditionalRenderQuery;
  uint32_t conditionalRenderMode;
  int32_t counterBits;  // GL_QUERY_COUNTER_BITS
};

}  // namespace zticd
