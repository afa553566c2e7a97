// The client entry stubs gl<Name>: each reads the calling thread's current GL
// context, takes slot k of the context's active dispatch copy and calls it
// with its own arguments unchanged. Optimised builds turn every stub into a
// frameless tail jump: the thread-block load, the load of the active offset,
// and an indirect jump through the slot; the implementation returns straight
// to the application.
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret gl##Name params { return reinterpret_cast<GlFn##Name*>(gcActiveEntry(gcCurrent(), slot)) args; }
#include "gl_functions.inc"
#undef GL_FUNC

extern const GlDispatchTable icdClientStubTable = {
    kGlClientEntryCount,
    {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) reinterpret_cast<GlProc>(&gl##Name),
#include "gl_functions.inc"
#undef GL_FUNC
    },
};

// The process starts with the single-thread client table in force.
std::atomic<const GlProc*> icdCurrentClientTable{icdClientStubTable.slots};

}  // namespace zticd
