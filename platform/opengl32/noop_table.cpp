// The runtime's own no-op table: what a thread without a client table runs.
// One typed entry per slot that takes the function's arguments and returns 0
// of its result type, generated from the GL function list.
#include "runtime_internal.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace ztplat {
namespace {

#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret noop##Name types { return static_cast<Ret>(0); }
#include "gl_functions.inc"
#undef GL_FUNC

constexpr int listedSlots = 0
#define GL_FUNC(...) +1
#include "gl_functions.inc"
#undef GL_FUNC
    ;
static_assert(listedSlots == runtimeGlSlotCount, "the GL function list has one line per slot");

}  // namespace

const RuntimeClientTable runtimeNoopTableData = {
    runtimeGlClientEntryCount,
    {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) reinterpret_cast<RuntimeGlProc>(&noop##Name),
#include "gl_functions.inc"
#undef GL_FUNC
    }};

const RuntimeClientTable* runtimeNoopTable() { return &runtimeNoopTableData; }

}  // namespace ztplat
