/* The Win32 subset that the stand-in libwin32.so implements, with the SDK's
 * names, types and values. Declarations are our own. Applications include
 * this header and link libwin32.so and libopengl32.so; with UNICODE defined
 * the generic names (RegisterClass, CreateWindowEx, ...) are the wide forms. */
#ifndef ZT_WINDOWS_H
#define ZT_WINDOWS_H

#include "win/types.h"
#include "win/teb.h"
#include "win/kernel32.h"
#include "win/advapi32.h"
#include "win/user32.h"
#include "win/gdi32.h"
#include "win/wgl.h"
#include "win/wingdi_pixel.h"
#include "win/generic_names.h"
#include "win/mmsystem.h"

#endif
