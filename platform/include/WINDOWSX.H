/* Another spelling of <windowsx.h>: Windows file names ignore case. */
#include "windowsx.h"
