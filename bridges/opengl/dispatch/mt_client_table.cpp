// icdMtClientTable: the multithread encoder mt<Name> of every slot, the
// client table handed to the runtime while a context's command queue runs.
#include "dispatch/gl_entry_decls.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {

// Calls without an encoder of their own run on the application thread once
// the render thread has executed everything queued before them: they drain
// the queue (unless it is idle) and forward to the client stub. The module
// that implements mt<Name> deletes the line.
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret mt##Name params {                                         \
    mtqSyncCurrent();                                           \
    return zticd::gl##Name args;                                \
  }
#include "dispatch/pending/mt_pending.inc"
#undef GL_FUNC

extern const GlDispatchTable icdMtClientTable = {
    kGlClientEntryCount,
    {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) reinterpret_cast<GlProc>(&mt##Name),
#include "gl_functions.inc"
#undef GL_FUNC
    },
};

}  // namespace zticd
