// Placeholders for the vertex-path variants that do not exist yet: typed
// functions that do nothing. The module that implements one deletes its line
// from the pending list.
#include "icd/gc_vertex_families.h"

namespace zticd {

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret rec##Name types {}
#include "icd/pending/rec_pending.inc"
#undef GL_FUNC

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret cmp##Name types {}
#include "icd/pending/cmp_pending.inc"
#undef GL_FUNC

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret cur##Name types {}
#include "icd/pending/cur_pending.inc"
#undef GL_FUNC

}  // namespace zticd
