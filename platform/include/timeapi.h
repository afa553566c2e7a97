/* The timer functions of winmm, as the newer SDK splits them out of <mmsystem.h>. */
#include "win/mmsystem.h"
