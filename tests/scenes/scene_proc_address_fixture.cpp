// The scene table's lookup of entry points beyond GL 1.1 on the installed
// machine (apart from the picture writer, whose kernel header and the
// window header do not mix).
#include <windows.h>

#include "scene_table.h"

namespace zttest {

// The installed machine's entry points beyond GL 1.1, from the current
// context's driver.
void* sceneProcAddress(const char* name) { return reinterpret_cast<void*>(wglGetProcAddress(name)); }

}  // namespace zttest
