/* Another spelling of <winerror.h>: Windows file names ignore case. */
#include "winerror.h"
