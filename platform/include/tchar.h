/* The C run-time's generic-text names: _TCHAR and _T("...") follow _UNICODE
 * (with TEXT of <windows.h>, which follows UNICODE); _tWinMain and _tmain
 * name the program's entry points. */
#ifndef ZT_TCHAR_H
#define ZT_TCHAR_H

#include "win/types.h"

#ifdef _UNICODE
typedef WCHAR _TCHAR;
#ifdef __cplusplus
#define __T(x) ((const WCHAR*)u##x)
#else
#define __T(x) u##x
#endif
#define _tWinMain wWinMain
#define _tmain wmain
#else
typedef char _TCHAR;
#define __T(x) x
#define _tWinMain WinMain
#define _tmain main
#endif
#define _T(x) __T(x)
#define _TEXT(x) __T(x)

#endif
