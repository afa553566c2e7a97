/* The Win32 subset that the stand-in libwin32.so implements.
 * Declarations are our own; only what the drivers and the tools call is here.
 * Applications include this header and link libwin32.so (and libopengl32.so). */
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

#endif
