// An immediate-mode file that reaches the WGL layer directly.
#include "icd/wgl_make_current.h"
