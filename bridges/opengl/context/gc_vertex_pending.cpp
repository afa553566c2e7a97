// Placeholders for the vertex-path variants that do not exist yet: typed
// functions that do nothing. The module that implements one deletes its line
// from the pending list.
#include "context/gc_vertex_families.h"

namespace zticd {

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret rec##Name types {}
#include "dispatch/pending/rec_pending.inc"
#undef GL_FUNC

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret cmp##Name types {}
#include "dispatch/pending/cmp_pending.inc"
#undef GL_FUNC

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret cur##Name types {}
#include "dispatch/pending/cur_pending.inc"
#undef GL_FUNC

}  // namespace zticd
