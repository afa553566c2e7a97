// gcImmediateTable: the immediate implementation im<Name> of every slot,
// which context creation copies into dispatch copies A, B and C.
#include "dispatch/gl_entry_decls.h"

namespace zticd {

// Placeholders for immediate implementations that do not exist yet: a typed
// no-op returning 0. The module that implements im<Name> deletes the line.
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret im##Name types { return static_cast<Ret>(0); }
#include "dispatch/pending/im_pending.inc"
#undef GL_FUNC

// Slots that do not hold their own im<Name>. The colour-index forms other than
// Indexd and Indexi have no effect: they hold their no-op. The others share
// the implementation of a slot with the same argument layout.
#define ZT_IM_OTHER_Indexdv , reinterpret_cast<GlProc>(&nopIndexdv)
#define ZT_IM_OTHER_Indexf , reinterpret_cast<GlProc>(&nopIndexf)
#define ZT_IM_OTHER_Indexfv , reinterpret_cast<GlProc>(&nopIndexfv)
#define ZT_IM_OTHER_Indexiv , reinterpret_cast<GlProc>(&nopIndexiv)
#define ZT_IM_OTHER_Indexs , reinterpret_cast<GlProc>(&nopIndexs)
#define ZT_IM_OTHER_Indexsv , reinterpret_cast<GlProc>(&nopIndexsv)
#define ZT_IM_OTHER_Indexub , reinterpret_cast<GlProc>(&nopIndexub)
#define ZT_IM_OTHER_Indexubv , reinterpret_cast<GlProc>(&nopIndexubv)
#define ZT_IM_OTHER_GetQueryObjectuiv , reinterpret_cast<GlProc>(&imGetQueryObjectiv)
#define ZT_IM_OTHER_GetQueryObjectui64vEXT , reinterpret_cast<GlProc>(&imGetQueryObjecti64vEXT)
#define ZT_IM_OTHER_VertexAttribI1ui , reinterpret_cast<GlProc>(&imVertexAttribI1i)
#define ZT_IM_OTHER_VertexAttribI2ui , reinterpret_cast<GlProc>(&imVertexAttribI2i)
#define ZT_IM_OTHER_VertexAttribI3ui , reinterpret_cast<GlProc>(&imVertexAttribI3i)
#define ZT_IM_OTHER_VertexAttribI4ui , reinterpret_cast<GlProc>(&imVertexAttribI4i)
#define ZT_IM_OTHER_VertexAttribI1uiv , reinterpret_cast<GlProc>(&imVertexAttribI1iv)
#define ZT_IM_OTHER_VertexAttribI2uiv , reinterpret_cast<GlProc>(&imVertexAttribI2iv)
#define ZT_IM_OTHER_VertexAttribI3uiv , reinterpret_cast<GlProc>(&imVertexAttribI3iv)
#define ZT_IM_OTHER_VertexAttribI4iv , reinterpret_cast<GlProc>(&imVertexAttrib4fv)
#define ZT_IM_OTHER_VertexAttribI4uiv , reinterpret_cast<GlProc>(&imVertexAttrib4fv)
#define ZT_IM_OTHER_ClearBufferuiv , reinterpret_cast<GlProc>(&imClearBufferiv)
#define ZT_IM_OTHER_ClearBufferfv , reinterpret_cast<GlProc>(&imClearBufferiv)
#define ZT_IM_OTHER_ClearColorIuiEXT , reinterpret_cast<GlProc>(&imClearColorIiEXT)
#define ZT_IM_OTHER_GetLocalConstantBooleanvEXT , reinterpret_cast<GlProc>(&imGetInvariantBooleanvEXT)

// ZT_IM_ENTRY(Name): ZT_IM_OTHER_<Name> when it is defined, else im<Name>. A
// defined ZT_IM_OTHER_<Name> expands to a leading comma, which moves its entry
// into the second argument of ZT_IM_SECOND.
#define ZT_IM_SECOND(a, b, ...) b
#define ZT_IM_SELECT(...) ZT_IM_SECOND(__VA_ARGS__)
#define ZT_IM_ENTRY(Name) ZT_IM_SELECT(ZT_IM_OTHER_##Name, reinterpret_cast<GlProc>(&im##Name), ~)

extern const GlDispatchTable gcImmediateTable = {
    kGlClientEntryCount,
    {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) ZT_IM_ENTRY(Name),
#include "gl_functions.inc"
#undef GL_FUNC
    },
};

}  // namespace zticd
