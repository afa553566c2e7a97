/* Generic-text names: each names the wide form when UNICODE is defined and
 * the ANSI form otherwise, as the SDK maps them. */
#ifndef ZT_WIN_GENERIC_NAMES_H
#define ZT_WIN_GENERIC_NAMES_H

#include "types.h"
#include "kernel32.h"
#include "user32.h"
#include "gdi32.h"
#include "wgl.h"

#ifdef UNICODE
/* The ## operator pastes its operand before macros are expanded, so GetMessage becomes
   ZT_AW(GetMessage) and then GetMessageW, and the name inside the parentheses isn't replaced a
   second time. UNICODE also picks TCHAR in types.h, so it has to be settled before the first
   include; the include guards keep a later change from having any effect. */
#define ZT_AW(name) name##W
/* These are typedefs, not macros, so they obey scope and leave same-named members alone. The two
   branches define the same set of names; one added to a single branch would break the other build. */
typedef WNDCLASSW WNDCLASS;
typedef PWNDCLASSW PWNDCLASS;
typedef LPWNDCLASSW LPWNDCLASS;
typedef WNDCLASSEXW WNDCLASSEX;
typedef PWNDCLASSEXW PWNDCLASSEX;
typedef LPWNDCLASSEXW LPWNDCLASSEX;
typedef CREATESTRUCTW CREATESTRUCT;
typedef LPCREATESTRUCTW LPCREATESTRUCT;
typedef DEVMODEW DEVMODE;
typedef PDEVMODEW PDEVMODE;
typedef LPDEVMODEW LPDEVMODE;
typedef DISPLAY_DEVICEW DISPLAY_DEVICE;
typedef PDISPLAY_DEVICEW PDISPLAY_DEVICE;
typedef LPDISPLAY_DEVICEW LPDISPLAY_DEVICE;
typedef MONITORINFOEXW MONITORINFOEX;
typedef LPMONITORINFOEXW LPMONITORINFOEX;
typedef LOGFONTW LOGFONT;
typedef PLOGFONTW PLOGFONT;
typedef LPLOGFONTW LPLOGFONT;
#else
/* In this branch CreateEvent turns into CreateEventA, which takes LPCSTR, matching the narrow
   TCHAR of types.h. */
#define ZT_AW(name) name##A
typedef WNDCLASSA WNDCLASS;
typedef PWNDCLASSA PWNDCLASS;
typedef LPWNDCLASSA LPWNDCLASS;
typedef WNDCLASSEXA WNDCLASSEX;
typedef PWNDCLASSEXA PWNDCLASSEX;
typedef LPWNDCLASSEXA LPWNDCLASSEX;
typedef CREATESTRUCTA CREATESTRUCT;
typedef LPCREATESTRUCTA LPCREATESTRUCT;
typedef DEVMODEA DEVMODE;
typedef PDEVMODEA PDEVMODE;
typedef LPDEVMODEA LPDEVMODE;
typedef DISPLAY_DEVICEA DISPLAY_DEVICE;
typedef PDISPLAY_DEVICEA PDISPLAY_DEVICE;
typedef LPDISPLAY_DEVICEA LPDISPLAY_DEVICE;
typedef MONITORINFOEXA MONITORINFOEX;
typedef LPMONITORINFOEXA LPMONITORINFOEX;
typedef LOGFONTA LOGFONT;
typedef PLOGFONTA PLOGFONT;
typedef LPLOGFONTA LPLOGFONT;
#endif

/* kernel32 */
#define LoadLibrary ZT_AW(LoadLibrary)
/* Macros don't reach inside string literals, so a lookup by name through GetProcAddress must spell
   out the suffix, as in "GetModuleHandleA". */
#define GetModuleHandle ZT_AW(GetModuleHandle)
#define GetModuleFileName ZT_AW(GetModuleFileName)
#define OutputDebugString ZT_AW(OutputDebugString)
#define CreateEvent ZT_AW(CreateEvent)
#define CreateMutex ZT_AW(CreateMutex)
#define GetEnvironmentVariable ZT_AW(GetEnvironmentVariable)
#define GetCommandLine ZT_AW(GetCommandLine)
#define lstrlen ZT_AW(lstrlen)
#define lstrcpy ZT_AW(lstrcpy)
#define lstrcpyn ZT_AW(lstrcpyn)
#define lstrcat ZT_AW(lstrcat)
#define lstrcmp ZT_AW(lstrcmp)
#define lstrcmpi ZT_AW(lstrcmpi)

/* user32 */
#define RegisterClass ZT_AW(RegisterClass)
/* The function and its structure switch together: under UNICODE this is RegisterClassExW, which
   takes the WNDCLASSEXW that WNDCLASSEX then names. */
#define RegisterClassEx ZT_AW(RegisterClassEx)
#define UnregisterClass ZT_AW(UnregisterClass)
#define LoadIcon ZT_AW(LoadIcon)
#define LoadCursor ZT_AW(LoadCursor)
#define CreateWindowEx ZT_AW(CreateWindowEx)
/* The pasted token is scanned again, so this works whether the suffixed name is a function or
   itself a macro with arguments. */
#define CreateWindow ZT_AW(CreateWindow)
#define DefWindowProc ZT_AW(DefWindowProc)
#define GetWindowLongPtr ZT_AW(GetWindowLongPtr)
#define SetWindowLongPtr ZT_AW(SetWindowLongPtr)
#define GetWindowLong ZT_AW(GetWindowLong)
#define SetWindowLong ZT_AW(SetWindowLong)
#define SetWindowText ZT_AW(SetWindowText)
#define SendMessage ZT_AW(SendMessage)
#define PostMessage ZT_AW(PostMessage)
#define PostThreadMessage ZT_AW(PostThreadMessage)
#define PeekMessage ZT_AW(PeekMessage)
#define GetMessage ZT_AW(GetMessage)
#define DispatchMessage ZT_AW(DispatchMessage)
#define MessageBox ZT_AW(MessageBox)
#define ChangeDisplaySettings ZT_AW(ChangeDisplaySettings)
#define ChangeDisplaySettingsEx ZT_AW(ChangeDisplaySettingsEx)
#define EnumDisplaySettings ZT_AW(EnumDisplaySettings)
#define EnumDisplaySettingsEx ZT_AW(EnumDisplaySettingsEx)
#define EnumDisplayDevices ZT_AW(EnumDisplayDevices)
#define GetMonitorInfo ZT_AW(GetMonitorInfo)

/* gdi32 */
#define CreateDC ZT_AW(CreateDC)
/* Being object-like, these macros replace the bare identifier wherever it stands, C++ members
   included. A class with a GetObject method must see this header in both its declaration and its
   callers, or in neither, or the names stop matching. */
#define GetObject ZT_AW(GetObject)
#define CreateFont ZT_AW(CreateFont)
#define CreateFontIndirect ZT_AW(CreateFontIndirect)

/* opengl32 */
#define wglUseFontBitmaps ZT_AW(wglUseFontBitmaps)
#define wglUseFontOutlines ZT_AW(wglUseFontOutlines)

#endif
