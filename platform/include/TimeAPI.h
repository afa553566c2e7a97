/* Another spelling of <timeapi.h>: Windows file names ignore case. */
#include "timeapi.h"
