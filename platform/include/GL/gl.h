/* The system's GL header, with the keywords a Windows compiler knows
 * (__stdcall, __declspec): under _WIN32 it spells its functions with them,
 * as it does on Windows. */
#include "../win/conventions.h"
#include_next <GL/gl.h>
