// Declarations of every per-slot GL entry family, all made from the one GL
// function list (gl_functions.inc), so that each family has exactly the GL
// signature of its slot:
//   gl<Name>   client entry stub: jumps through the active dispatch copy
//   gpa<Name>  GetProcAddress thunk: calls through icdCurrentClientTable
//   nop<Name>  no-op: takes the arguments, returns 0 of the result type
//   im<Name>   immediate implementation
//   sv<Name>   display-list save function
//   mt<Name>   multithread encoder
// An im/sv/mt function is defined once: by the module that implements it, or
// as a placeholder while its line is in dispatch/pending/*_pending.inc. A missing
// or doubled definition is therefore a link error.
//
// Some slots of the immediate table have no im<Name> of their own (see
// immediate_table.cpp): Indexdv, Indexf, Indexfv, Indexiv, Indexs, Indexsv,
// Indexub and Indexubv hold their no-op, and GetQueryObjectuiv,
// GetQueryObjectui64vEXT, VertexAttribI1ui..I4ui, VertexAttribI1uiv..I3uiv,
// VertexAttribI4iv, VertexAttribI4uiv, ClearBufferuiv, ClearBufferfv,
// ClearColorIuiEXT and GetLocalConstantBooleanvEXT reuse another slot's
// function. Likewise the save table's CompressedTexSubImage1D slot reuses
// svCompressedTexImage1D. Their declarations below stay undefined.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "dispatch/gl_dispatch.h"

namespace zticd {

// Slot numbers by name: kGlSlot<Name>.
enum GlSlot : int {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) kGlSlot##Name = slot,
#include "gl_functions.inc"
#undef GL_FUNC
};

// The function type of each slot: GlFn<Name>.
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) using GlFn##Name = Ret types;
#include "gl_functions.inc"
#undef GL_FUNC

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret gl##Name params;                                          \
  Ret gpa##Name params;                                         \
  Ret nop##Name params;                                         \
  Ret im##Name params;                                          \
  Ret sv##Name params;                                          \
  Ret mt##Name params;
#include "gl_functions.inc"
#undef GL_FUNC

}  // namespace zticd
