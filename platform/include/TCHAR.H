/* Another spelling of <tchar.h>: Windows file names ignore case. */
#include "tchar.h"
