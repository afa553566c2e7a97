// The no-op entries nop<Name>: one per slot, with the slot's exact signature,
// so each takes the function's arguments and returns 0 of its result type
// (nothing for void). gcNoopTable is what a thread without a real current
// context runs; other tables use single entries where a function must do
// nothing.
#include "dispatch/gl_entry_decls.h"

namespace zticd {

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret nop##Name types { return static_cast<Ret>(0); }
#include "gl_functions.inc"
#undef GL_FUNC

uint32_t nopReturnZeroArgBytes4(uint32_t) { return 0; }

extern const GlDispatchTable gcNoopTable = {
    kGlClientEntryCount,
    {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) reinterpret_cast<GlProc>(&nop##Name),
#include "gl_functions.inc"
#undef GL_FUNC
    },
};

}  // namespace zticd
