// gcSaveTable: the display-list save function sv<Name> of every slot, copied
// into the compile copy of every new context. It stays writable: the display
// list module completes it once per process (the slots of functions that
// execute at once or do nothing while a list is compiled) before its first
// copy is made.
#include "dispatch/gl_entry_decls.h"

namespace zticd {

// Placeholders for save functions that do not exist yet: a typed no-op
// returning 0. The module that implements sv<Name> deletes the line.
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret sv##Name types { return static_cast<Ret>(0); }
#include "dispatch/pending/sv_pending.inc"
#undef GL_FUNC

// CompressedTexSubImage1D is recorded by the save function of
// CompressedTexImage1D (same argument layout).
#define ZT_SV_OTHER_CompressedTexSubImage1D , reinterpret_cast<GlProc>(&svCompressedTexImage1D)

// ZT_SV_ENTRY(Name): ZT_SV_OTHER_<Name> when it is defined, else sv<Name>.
#define ZT_SV_SECOND(a, b, ...) b
#define ZT_SV_SELECT(...) ZT_SV_SECOND(__VA_ARGS__)
#define ZT_SV_ENTRY(Name) ZT_SV_SELECT(ZT_SV_OTHER_##Name, reinterpret_cast<GlProc>(&sv##Name), ~)

GlDispatchTable gcSaveTable = {
    kGlClientEntryCount,
    {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) ZT_SV_ENTRY(Name),
#include "gl_functions.inc"
#undef GL_FUNC
    },
};

}  // namespace zticd
