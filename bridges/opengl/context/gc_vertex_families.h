// The vertex-path families written into the 190 vertex-attribute slots of
// the dispatch copies: rec<Name> (the vertex cache records), cmp<Name> (it
// compares with a recording) and cur<Name> (outside glBegin/glEnd: current
// values only). Each has the GL signature of its slot.
#pragma once

#include "dispatch/gl_entry_decls.h"

namespace zticd {

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret rec##Name params;                                         \
  Ret cmp##Name params;                                         \
  Ret cur##Name params;
#include "context/gc_vertex_slots.inc"
#undef GL_FUNC

}  // namespace zticd
