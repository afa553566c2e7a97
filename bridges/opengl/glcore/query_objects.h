// GL query objects and conditional rendering: the objects kept in the
// context's query name table, the active query of each target and the
// conditional-render state. Every measurement is the back end's, through
// the query slots of the HwFunctionTable.
#pragma once

#include <cstdint>

#include "context/records/query_objects.h"

namespace zticd {

struct GlContext;

int32_t gcInitQueryState(GlContext* gc);
void gcReleaseQueryState(GlContext* gc);

// The 64-bit value of a query object for pname; false after a recorded error.
bool gcGetQueryObject(GlContext* gc, uint32_t id, uint32_t pname, uint64_t* value);

}  // namespace zticd
