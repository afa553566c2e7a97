// The WGL layer's registries (contexts, drawables, window data, pbuffers),
// the message hooks and the WGL extension string, as far as the process and
// thread life calls them.
#pragma once

#include <windows.h>

#include "icd/icd_services.h"

namespace zticd {

struct IcdContext;
struct IcdDrawable;
struct IcdThreadRecord;

// Process detach: every context but the dummy one is made not current and
// destroyed; FALSE when one could not be.
BOOL icdDeleteAllContexts();
// Process detach: one reference of every drawable is released.
void icdReleaseAllDrawables();
// Process detach: every registered pbuffer is destroyed.
void icdDestroyAllPbuffers();
// Process detach: frees every window-data record.
void icdFreeWindowData();
// Frees the WGL extension string and clears its pointer.
void icdFreeWglExtensionString();

// Drawable bindings of a context that a thread release drops.
void icdUnbindContextDrawables(IcdDrawable* draw, IcdDrawable* read, IcdContext* context);
// Releases one reference; TRUE when that freed the drawable (its lock is then
// the caller's to delete).
BOOL icdReleaseDrawable(IcdDrawable* drawable);
// The lock record of a drawable.
IcdLock* icdDrawableLock(IcdDrawable* drawable);

// The calling thread's message hooks.
BOOL attachMessageHook(IcdThreadRecord* record);
BOOL detachMessageHook(IcdThreadRecord* record);

}  // namespace zticd
