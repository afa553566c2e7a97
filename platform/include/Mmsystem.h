/* Another spelling of <mmsystem.h>: Windows file names ignore case. */
#include "mmsystem.h"
