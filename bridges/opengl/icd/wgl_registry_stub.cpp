// Stand-ins for the registries and the message hooks until the context,
// drawable, pbuffer and hook code lands: no context but the dummy one, no
// drawable, no pbuffer and no window data exist yet, and hooks need window
// messages, which the platform does not offer yet.
#include "icd/wgl_registry.h"

namespace zticd {

BOOL icdDeleteAllContexts() { return TRUE; }
void icdReleaseAllDrawables() {}
void icdDestroyAllPbuffers() {}
void icdFreeWindowData() {}

void icdUnbindContextDrawables(IcdDrawable*, IcdDrawable*, IcdContext*) {}
BOOL icdReleaseDrawable(IcdDrawable*) { return FALSE; }
IcdLock* icdDrawableLock(IcdDrawable*) { return nullptr; }

BOOL attachMessageHook(IcdThreadRecord*) { return TRUE; }
BOOL detachMessageHook(IcdThreadRecord*) { return TRUE; }

}  // namespace zticd
