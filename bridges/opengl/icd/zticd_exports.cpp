// The client driver's exported interface: DllMain and the Drv* entry points.
// Everything else in the library stays hidden.
#include <windows.h>

#define ZTICD_EXPORT extern "C" __attribute__((visibility("default")))
