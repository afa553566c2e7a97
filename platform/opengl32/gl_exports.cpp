// The OpenGL 1.1 entry points the runtime exports under their standard names.
// Each jumps through its slot of the calling thread's client table with the
// arguments unchanged: one TEB load, one indexed load and, in optimised
// builds, an indirect tail jump.
//
// gl11_functions.inc holds the first 336 lines (slots 0-335) of the GL
// function list; the build extracts it from include/gl_functions.inc.
// Definitions are checked against the declarations of <GL/gl.h>.
#include "runtime_internal.h"

#include <GL/gl.h>

namespace {

constexpr int exportedSlots = 0
#define GL_FUNC(...) +1
#include "gl11_functions.inc"
#undef GL_FUNC
    ;
static_assert(exportedSlots == ztplat::runtimeGlClientEntryCount, "slots 0-335 are exported");

}  // namespace

extern "C" {

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes)                      \
  __attribute__((visibility("default"))) Ret gl##Name params {                        \
    static_assert(slot < ztplat::runtimeGlClientEntryCount, "only OpenGL 1.1 slots"); \
    return reinterpret_cast<Ret(*) types>(ztplat::runtimeEntry(slot)) args;            \
  }
#include "gl11_functions.inc"
#undef GL_FUNC

}  // extern "C"
