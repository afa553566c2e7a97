// The GetProcAddress thunks gpa<Name>: what DrvGetProcAddress hands out. Each
// calls slot k of the client table in force for the process, read anew at
// every call, so that a pointer taken once follows a later switch between the
// single-thread stubs and the multithread encoders.
#include "dispatch/gl_entry_decls.h"

namespace zticd {

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes)                          \
  Ret gpa##Name params {                                                                \
    const GlProc* inForce = icdCurrentClientTable.load(std::memory_order_relaxed);      \
    return reinterpret_cast<GlFn##Name*>(inForce[slot]) args;                           \
  }
#include "gl_functions.inc"
#undef GL_FUNC

extern const GlDispatchTable icdGetProcThunkTable = {
    kGlClientEntryCount,
    {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) reinterpret_cast<GlProc>(&gpa##Name),
#include "gl_functions.inc"
#undef GL_FUNC
    },
};

}  // namespace zticd
