/* Another spelling of <windows.h>: Windows file names ignore case. */
#include "windows.h"
