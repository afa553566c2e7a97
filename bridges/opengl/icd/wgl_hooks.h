// The message hooks of the WGL layer: the two hook procedures that follow
// what happens to windows rendered into, their installation on a thread
// (attachMessageHook, detachMessageHook in wgl_registry.h), and their
// installation on the thread of a window rendered into from another thread.
#pragma once

#include <windows.h>

namespace zticd {

struct IcdDrawable;

LRESULT CALLBACK icdCallWndProcHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK icdGetMessageHook(int code, WPARAM wParam, LPARAM lParam);

// Gives a drawable whose window belongs to another thread the two hooks on
// that thread, removing hooks it has on a different thread first. A hook that
// cannot be installed is reported (System Error 1114 "attachMessageHook") and
// otherwise ignored.
void icdHookWindowThread(IcdDrawable* drawable, DWORD windowThread);

}  // namespace zticd
