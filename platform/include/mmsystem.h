/* The multimedia timer functions (winmm). */
#include "win/mmsystem.h"
