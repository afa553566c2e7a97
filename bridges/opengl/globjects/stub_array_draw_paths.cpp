// Stand-in for the service of stub_array_draw_paths.h.
#include "globjects/stub_array_draw_paths.h"

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

// Points the context's chosen array routines at the im entry points on each call, without looking
// at the arrays, and counts the calls.
int32_t gcSelectArrayPathsCalls = 0;

void gcSelectArrayPaths(GlContext* gc) {
  ++gcSelectArrayPathsCalls;
  gc->clientArrays.chosen = {imDrawArrays, imDrawElements, imArrayElement, imDrawArraysInstancedARB,
                             imDrawElementsInstancedARB};
}

}  // namespace zticd
