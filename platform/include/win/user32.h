/* user32 subset of the stand-in: window classes and windows, messages and
 * message hooks, focus, display devices and monitors, system metrics and
 * the clipboard. */
#ifndef ZT_WIN_USER32_H
#define ZT_WIN_USER32_H

#include "types.h"

typedef WORD ATOM;

/* MSG carries the same four values in this order, so a message can be handed to a window procedure
   field by field. The meaning of wParam and lParam, and of the result, depends on the message. */
typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
/* The data argument is the caller's own value from EnumDisplayMonitors, passed through untouched,
   which lets a callback reach its state without globals. Returning FALSE ends the enumeration
   early. */
typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR monitor, HDC hdc, LPRECT rect, LPARAM data);


/* Packs a 16-bit id into a pointer-sized value that must not be dereferenced. The WORD cast drops
   higher bits, so 32512 becomes the pointer value 0x7F00, while 65537 would turn into id 1. */
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#ifdef UNICODE
/* The choice is made when this header is included, so UNICODE has to be defined before that. It
   also sets the pointer type of the IDI_ and IDC_ names below. Without UNICODE they are LPSTR and
   fit the A loaders; a call to a W loader then needs MAKEINTRESOURCEW. */
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#else
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#endif
/* Tells an id from a real string pointer by the bits above the low 16: 0x7F00 >> 16 is 0, so it is
   an id. A null pointer also passes this test. Test a name this way before reading it as text. */
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
/* The DWORD cast comes before the widening to WPARAM so that a high word with its top bit set is
   not sign-extended. With l = 0 and h = 0x8000 the result is 0x80000000, not 0xFFFFFFFF80000000,
   on a 64-bit build. */
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
/* Used for packed coordinates, for example x = 10 and y = 20 give 0x0014000A. A negative
   coordinate survives only as 16 bits, so the reader must take each half back as a signed short. */
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

/* Window styles. */
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
/* This is WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000). A window with only a
   border gives a nonzero result for style & WS_CAPTION, so compare the masked value with
   WS_CAPTION itself. */
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
/* Equals WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX joined: 0xC0 +
   0x08 + 0x04 + 0x02 + 0x01 = 0xCF in the third byte. WS_OVERLAPPED adds nothing because it is
   zero, and so it can't be tested with a mask. */
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_MAXIMIZE 0x01000000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
/* Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. Which meaning applies
   depends on the window: the box styles belong to windows with a caption, the other two to
   controls in a dialog. */
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_LEFT 0x00000000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_COMPOSITED 0x02000000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)
/* The smallest int, -2147483648, marks a position or size left to the system. Check for it before
   doing arithmetic on x, y, width or height, since adding to or negating it gives nonsense or
   overflows. */
#define CW_USEDEFAULT ((int)0x80000000)

/* Class styles. */
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000
#define CS_DROPSHADOW 0x00020000

/* System colours (GetSysColor; COLOR_x + 1 as a class background). */
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
/* As a class background this is written (HBRUSH)(COLOR_WINDOW + 1), that is 6. The offset is
   needed because COLOR_SCROLLBAR is 0 and would otherwise look the same as a null brush. */
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
/* Index 25 has no name here, so the values are not contiguous. A table indexed by these constants
   needs 31 entries, 0 to 30, and has to cope with the gap. */
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

/* Predefined icons and cursors (LoadIcon / LoadCursor with no instance). */
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_SHIELD MAKEINTRESOURCE(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
/* Cursor ids reuse the numbers of the icon ids: 32512 is both IDC_ARROW and IDI_APPLICATION. Only
   the function called, LoadCursor or LoadIcon, tells them apart, and the types won't catch a
   mix-up. */
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

/* Messages. */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
/* wParam holds one of the SIZE_ values below, and lParam packs the new client width in its low
   word and the height in its high word. */
#define WM_SIZE 0x0005
/* The low word of wParam is one of the WA_ values, while the high word tells whether the window is
   minimized. Mask off the high word before comparing with WA_INACTIVE. */
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
/* Made from the state of the update region rather than queued like a posted message. A handler has
   to validate the window, normally through BeginPaint and EndPaint, or the message keeps coming
   back. */
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
/* Ends a message loop: GetMessage returns 0 when it retrieves this one, so the usual loop stops
   before dispatching it and no window procedure sees it. */
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_GETDLGCODE 0x0087
#define WM_INPUT 0x00FF
/* Lower bound of the keyboard range, for use as filterMin with WM_KEYLAST as filterMax. It has the
   value of WM_KEYDOWN, so the two can't both be case labels in one switch. */
#define WM_KEYFIRST 0x0100
#define WM_DEADCHAR 0x0103
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_UNICHAR 0x0109
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
/* Lower bound of the client-area mouse range 0x0200 to 0x020E and equal to WM_MOUSEMOVE.
   WM_MOUSELAST equals WM_MOUSEHWHEEL in the same way. WM_MOUSELEAVE, at 0x02A3, lies outside a
   filter built from these bounds. */
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
/* The low word of wParam carries the MK_ key states and the high word a signed wheel distance.
   Read the high word as a short, or a turn towards the user appears as a large positive number. */
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_MOUSEHWHEEL 0x020E
#define WM_MOUSELAST 0x020E
#define WM_SIZING 0x0214
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTECHANGED 0x0311
/* Start of the range for application-defined messages. Values from WM_USER (0x0400) up to 0x7FFF
   are private to a window class, so messages passed between different classes of one program
   belong here instead. */
#define WM_APP 0x8000
/* The values stop being in ascending order from this point. Look through both runs of WM_ names
   before adding one, since a message may already be defined in the other. */
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_DISPLAYCHANGE 0x007E
/* Arrives before WM_CREATE during window creation, and WM_NCDESTROY arrives after WM_DESTROY at
   the end. State attached to a window is therefore best set up in the first and released in the
   last. */
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCACTIVATE 0x0086
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITMENUPOPUP 0x0117
#define WM_UNINITMENUPOPUP 0x0125
#define WM_POWERBROADCAST 0x0218
#define WM_USER 0x0400

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4

/* WM_SYSCOMMAND. */
#define SC_SIZE 0xF000
/* The system uses the low four bits of wParam for itself, so mask before comparing: 0xF012 &
   0xFFF0 gives 0xF010, which is SC_MOVE. A direct comparison would miss it. */
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

/* Mouse-message key states. */
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040

/* Virtual keys ('0'-'9' and 'A'-'Z' are their ASCII codes). */
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
/* Key messages carry this side-neutral code, as they do VK_CONTROL and VK_MENU. The left and right
   codes from VK_LSHIFT on serve key-state queries that need to know the side. */
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_CONVERT 0x1C
#define VK_NONCONVERT 0x1D
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_SLEEP 0x5F
/* The digits are contiguous, so VK_NUMPAD0 + 7 is VK_NUMPAD7 (0x67). These codes overlap lowercase
   ASCII: 'a' is 0x61, the same as VK_NUMPAD1, so a letter must be made uppercase before it is used
   as a virtual key. */
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
/* Function keys are contiguous up to VK_F24. Key Fn is VK_F1 + n - 1, so F12 is 0x70 + 11 = 0x7B. */
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
/* The character behind most VK_OEM_ codes depends on the keyboard layout. Take text from WM_CHAR
   rather than mapping these codes to fixed characters. */
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
/* The PBT_ values arrive in wParam of WM_POWERBROADCAST; they are events to compare for equality,
   not bits to combine. */
#define PBT_APMSUSPEND 0x0004
#define PBT_APMRESUMESUSPEND 0x0007
#define PBT_APMRESUMEAUTOMATIC 0x0012

/* Message retrieval. */
#define PM_NOREMOVE 0x0000
/* PM_NOREMOVE is zero, so peeking without this bit leaves the message queued and the next peek can
   return it again. A loop that peeks to drain the queue needs PM_REMOVE to make progress. */
#define PM_REMOVE 0x0001
/* RedrawWindow flags. */
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
/* Works against RDW_INVALIDATE, just as RDW_NOERASE does against RDW_ERASE and RDW_NOFRAME against
   RDW_FRAME. Leaving out a bit isn't the same as passing its opposite: it leaves that state as it
   is. */
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
/* The MWMO_ bits are for the flags argument of MsgWaitForMultipleObjectsEx. The form without Ex
   takes a BOOL waitAll in place of them. */
#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
/* Without this bit, input that an earlier peek has already seen but left in the queue does not end
   the wait. A loop that peeks with PM_NOREMOVE can then sleep while messages are pending. */
#define MWMO_INPUTAVAILABLE 0x0004
#define PM_NOYIELD 0x0002

/* Queue status (GetQueueStatus, MsgWaitForMultipleObjects). */
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_RAWINPUT 0x0400
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
/* Leaves out QS_SENDMESSAGE, which is the only difference from QS_ALLINPUT: 0x04BF here against
   0x04FF there. QS_ALLPOSTMESSAGE (0x0100) is in neither mask. */
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

/* Message boxes. */
#define MB_OK 0x00000000L
/* The button sets are numbers in the low four bits, not flags. Joining two of them selects a
   third: MB_OKCANCEL | MB_ABORTRETRYIGNORE is 3, which is MB_YESNOCANCEL. */
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
/* The icon is a number in bits 4 to 7, and 0x30 contains the bits of both MB_ICONHAND and
   MB_ICONQUESTION. Mask with 0xF0 and compare. For example, MB_YESNO | MB_ICONWARNING is 0x34,
   which splits into buttons 4 and icon 0x30. */
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

/* Hooks. */
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
/* The code a hook procedure acts on. For a negative code it should do no work of its own and
   return what CallNextHookEx gives. */
#define HC_ACTION 0

/* GetAncestor. */
#define GA_PARENT 1
/* Follows the parent chain only, whereas GA_ROOTOWNER also follows owners. For a dialog owned by a
   main window, GA_ROOT stops at the dialog and GA_ROOTOWNER goes on to the main window. */
#define GA_ROOT 2
#define GA_ROOTOWNER 3

/* Get/SetWindowLongPtrA indices. */
#define GWLP_WNDPROC (-4)
/* The predefined indices are negative so that zero and above remain free as byte offsets into the
   cbWndExtra storage of the window. */
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

/* SetWindowPos. */
#define SWP_NOSIZE 0x0001
/* Most of these bits switch something off. Flags of 0 therefore move, resize, restack and activate
   the window at once; a pure move needs SWP_NOSIZE, SWP_NOZORDER and SWP_NOACTIVATE. */
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_NOSENDCHANGING 0x0400
#define SWP_ASYNCWINDOWPOS 0x4000
/* The same value as a null handle, so a null insertAfter means the top of the Z order and not
   "unchanged"; SWP_NOZORDER is what leaves the order alone. */
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
/* Given as the parent when creating a message-only window. It is not a position for SetWindowPos,
   unlike the four values before it. */
#define HWND_MESSAGE ((HWND)-3)
#define HWND_BROADCAST ((HWND)0xffff)

/* ShowWindow. */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
/* Another name for SW_SHOWNORMAL, as SW_MAXIMIZE is for SW_SHOWMAXIMIZED. A switch over show
   commands can list only one name of each pair. */
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11

/* System metrics. */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
/* The virtual screen bounds all monitors, and its origin is negative when one lies left of or
   above the primary. Its right edge is this value plus SM_CXVIRTUALSCREEN, not the width alone. */
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SAMEDISPLAYFORMAT 81

/* Monitors. */
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001
/* Counts characters with the terminating null, not bytes. The same constant gives 32 bytes in the
   A structures and 64 in the W ones, so it can't serve as a byte size for the wide names. */
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

/* Display devices and settings. */
#define DISPLAY_DEVICE_ATTACHED_TO_DESKTOP 0x00000001
#define DISPLAY_DEVICE_MULTI_DRIVER 0x00000002
#define DISPLAY_DEVICE_PRIMARY_DEVICE 0x00000004
#define DISPLAY_DEVICE_MIRRORING_DRIVER 0x00000008
#define DISPLAY_DEVICE_VGA_COMPATIBLE 0x00000010
/* Has the same bit as DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, and DISPLAY_DEVICE_ATTACHED the same as
   DISPLAY_DEVICE_MULTI_DRIVER. This pair applies when StateFlags describes a monitor, the earlier
   names when it describes an adapter. */
#define DISPLAY_DEVICE_ACTIVE 0x00000001
#define DISPLAY_DEVICE_ATTACHED 0x00000002
/* Becomes 0xFFFFFFFF as a modeIndex, far from the real indices, which count up from 0. A loop over
   modes starts at 0 and stops at the first FALSE, so it doesn't run into the two special values. */
#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)
#define DM_POSITION 0x00000020L
/* The DM_ bits go into dmFields and state which DEVMODE members hold a value. Setting dmBitsPerPel
   without this bit leaves the member marked as unused. */
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ORIENTATION 0x00000001L
/* Refers to the display arm of the DEVMODE union, whereas DM_ORIENTATION refers to the printer
   arm. The two arms share storage, so a caller should not set bits from both. */
#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_DISPLAYFIXEDOUTPUT 0x20000000L
#define DM_LOGPIXELS 0x00020000L
/* ChangeDisplaySettings flags and results, EnumDisplaySettingsEx flags. */
#define CDS_UPDATEREGISTRY 0x00000001
#define CDS_TEST 0x00000002
#define CDS_FULLSCREEN 0x00000004
#define CDS_GLOBAL 0x00000008
#define CDS_SET_PRIMARY 0x00000010
#define CDS_VIDEOPARAMETERS 0x00000020
#define CDS_ENABLE_UNSAFE_MODES 0x00000100
#define CDS_DISABLE_UNSAFE_MODES 0x00000200
#define CDS_RESET 0x40000000
#define CDS_RESET_EX 0x20000000
#define CDS_NORESET 0x10000000
#define DISP_CHANGE_SUCCESSFUL 0
/* The only positive result; failures are negative and success is 0. A test for nonzero would treat
   a change that needs a restart as a failure. */
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED -1
#define DISP_CHANGE_BADMODE -2
#define DISP_CHANGE_NOTUPDATED -3
#define DISP_CHANGE_BADFLAGS -4
#define DISP_CHANGE_BADPARAM -5
#define DISP_CHANGE_BADDUALVIEW -6
#define EDS_RAWMODE 0x00000002
#define EDS_ROTATEDMODE 0x00000004

/* Clipboard formats. */
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8

/* Describes a class for RegisterClassA. There is no size member, so it can't be told apart from
   WNDCLASSEXA at run time, and it has no place for a small icon. Clear the whole structure first
   so that unused handles and byte counts are zero. */
typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  /* Bytes of storage added to each window, reached through the non-negative indices of the
     window-long functions. Holding one pointer takes sizeof(LONG_PTR) bytes, 8 on a 64-bit build. */
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  /* May be a string or a class atom packed by MAKEINTATOM-style casting, so apply the
     IS_INTRESOURCE test before treating it as text. */
  LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;

typedef VOID(CALLBACK* TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);

/* Same members and offsets as WNDCLASSA; only the two string pointers differ in type. A cast
   between the two compiles but makes the strings be read in the wrong encoding. */
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

typedef struct tagWNDCLASSEXA {
  /* The caller sets this to sizeof the structure before registering; it is 80 for the A and the W
     form alike, so the size does not reveal the character type. */
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA, *PWNDCLASSEXA, *LPWNDCLASSEXA;

typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

/* Holds the CreateWindowExW arguments in reverse order: cy comes before cx and y before x.
   Positional initialisation in the usual x, y, width, height order would swap them without a
   warning. */
typedef struct tagCREATESTRUCTW {
  /* The param argument of the create call. A window procedure finds this structure through lParam
     of WM_NCCREATE and WM_CREATE, and commonly stores this pointer under GWLP_USERDATA for later
     messages. */
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

/* BeginPaint fills this and the same structure goes back to EndPaint, so keep it unchanged for the
   whole paint. Drawing outside rcPaint is wasted work. */
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

/* One retrieved message: the first four members are the arguments for the window procedure, time
   and pt describe when and where it was posted. hwnd is null for a message posted to a thread. */
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

/* What a WH_CALLWNDPROC hook receives in lParam. */
typedef struct tagCWPSTRUCT {
  /* The members run in the opposite order to MSG, so the two structures can't be cast to each
     other or copied as a block. */
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
} CWPSTRUCT, *PCWPSTRUCT, *LPCWPSTRUCT;

typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagWINDOWINFO {
  DWORD cbSize;
  RECT rcWindow;
  RECT rcClient;
  DWORD dwStyle;
  DWORD dwExStyle;
  DWORD dwWindowStatus;
  UINT cxWindowBorders;
  UINT cyWindowBorders;
  ATOM atomWindowType;
  WORD wCreatorVersion;
} WINDOWINFO, *PWINDOWINFO, *LPWINDOWINFO;
/* Belongs in dwWindowStatus of WINDOWINFO, despite a prefix that suggests a window style. It must
   not be tested against dwStyle. */
#define WS_ACTIVECAPTION 0x0001

typedef struct tagMONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

/* Begins with the same four members as MONITORINFO, so its address can be passed as LPMONITORINFO.
   cbSize tells the two apart: 40 bytes for the short form and 72 for this one, and the device name
   is only asked for with the larger size. */
typedef struct tagMONITORINFOEXA {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  CHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXA, *LPMONITORINFOEXA;

typedef struct _DISPLAY_DEVICEA {
  /* Set by the caller to the structure size, 424 here and 840 for the wide form, before each
     enumeration starts. */
  DWORD cb;
  CHAR DeviceName[32];
  CHAR DeviceString[128];
  DWORD StateFlags;
  CHAR DeviceID[128];
  CHAR DeviceKey[128];
} DISPLAY_DEVICEA, *PDISPLAY_DEVICEA, *LPDISPLAY_DEVICEA;

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

typedef struct _devicemodeA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  /* Size of the public part only. Private driver data may follow the structure, and its length is
     in dmDriverExtra, so a full copy takes dmSize + dmDriverExtra bytes. */
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  /* Both arms take 16 bytes: eight shorts for printers, or a POINTL and two DWORDs for displays.
     Writing one arm overwrites the other, and dmFields tells which one is meaningful. */
  union {
    struct {
      short dmOrientation;
      short dmPaperSize;
      short dmPaperLength;
      short dmPaperWidth;
      short dmScale;
      short dmCopies;
      short dmDefaultSource;
      short dmPrintQuality;
    };
    struct {
      POINTL dmPosition;
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
  };
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  union {
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEA, *PDEVMODEA, *LPDEVMODEA;

/* Differs from DEVMODEA only in its two name arrays, but every member after dmDeviceName moves by
   at least 32 bytes. Converting between the forms has to go member by member. */
typedef struct _devicemodeW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  union {
    struct {
      short dmOrientation;
      short dmPaperSize;
      short dmPaperLength;
      short dmPaperWidth;
      short dmScale;
      short dmCopies;
      short dmDefaultSource;
      short dmPrintQuality;
    };
    struct {
      POINTL dmPosition;
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
  };
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  union {
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

typedef struct tagMONITORINFOEXW {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  WCHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXW, *LPMONITORINFOEXW;

typedef struct _DISPLAY_DEVICEW {
  DWORD cb;
  WCHAR DeviceName[32];
  WCHAR DeviceString[128];
  DWORD StateFlags;
  WCHAR DeviceID[128];
  WCHAR DeviceKey[128];
} DISPLAY_DEVICEW, *PDISPLAY_DEVICEW, *LPDISPLAY_DEVICEW;

#ifdef __cplusplus
/* These checks stop a C++ build when a type width or the packing changes an offset. Here the sum
   is 4 + 32 + 128 + 4 + 128 + 128 = 424. C translation units skip the block. */
static_assert(sizeof(DISPLAY_DEVICEA) == 424, "DISPLAY_DEVICEA layout");
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA layout");
/* The wide form exceeds the ANSI one by 64 bytes: two names of 32 characters, each one byte wider,
   and 156 + 64 = 220. This also relies on WCHAR having 16 bits. */
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW layout");
static_assert(sizeof(DISPLAY_DEVICEW) == 840, "DISPLAY_DEVICEW layout");
static_assert(sizeof(MONITORINFOEXW) == 104, "MONITORINFOEXW layout");
static_assert(sizeof(MONITORINFOEXA) == 72, "MONITORINFOEXA layout");
static_assert(sizeof(WINDOWINFO) == 60, "WINDOWINFO layout");
/* Holds only with 8-byte pointers: 24 bytes up to cbWndExtra, then seven pointers or handles, 24 +
   56 = 80. A 32-bit build would fail here. */
static_assert(sizeof(WNDCLASSEXA) == 80 && sizeof(WNDCLASSEXW) == 80, "WNDCLASSEX layout");
/* The members add up to 68 bytes; the 8-byte alignment of hdc rounds that up to 72. */
static_assert(sizeof(PAINTSTRUCT) == 72, "PAINTSTRUCT layout");
static_assert(sizeof(CREATESTRUCTW) == 80, "CREATESTRUCT layout");
#endif

/* Gives the functions C linkage, so C and C++ callers link to the same unmangled names. Overloads
   can't be declared inside this block. */
ZT_EXTERN_C_BEGIN

/* Classes and windows. */
WINBASEAPI ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
WINBASEAPI BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
WINBASEAPI HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
WINBASEAPI HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
WINBASEAPI HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                       int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID param);
WINBASEAPI BOOL WINAPI DestroyWindow(HWND window);
WINBASEAPI BOOL WINAPI IsWindow(HWND window);
WINBASEAPI HWND WINAPI GetDesktopWindow(void);
WINBASEAPI HWND WINAPI GetParent(HWND window);
WINBASEAPI HWND WINAPI GetAncestor(HWND window, UINT flags);
/* Returns the thread id and delivers the process id through the pointer, so the two are easily
   confused. */
WINBASEAPI DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);
WINBASEAPI BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
WINBASEAPI BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
WINBASEAPI BOOL WINAPI GetWindowInfo(HWND window, PWINDOWINFO info);
WINBASEAPI BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
WINBASEAPI BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
WINBASEAPI BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
WINBASEAPI BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
WINBASEAPI BOOL WINAPI ShowWindow(HWND window, int command);
WINBASEAPI BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
WINBASEAPI LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
WINBASEAPI LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
WINBASEAPI LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* Focus and activation. */
WINBASEAPI HWND WINAPI GetForegroundWindow(void);
WINBASEAPI BOOL WINAPI SetForegroundWindow(HWND window);
WINBASEAPI HWND WINAPI GetFocus(void);
WINBASEAPI HWND WINAPI SetFocus(HWND window);

/* Messages and hooks. */
WINBASEAPI LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Queues the message and returns, with the BOOL reporting only that it was queued. SendMessageA
   returns the handler's own result instead, so pointers to the caller's locals must not travel in
   a posted message. */
WINBASEAPI BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINBASEAPI void WINAPI PostQuitMessage(int exitCode);
WINBASEAPI BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
/* Despite the BOOL type there are three outcomes: nonzero for a message, 0 for WM_QUIT and -1 for
   an error. A loop that tests only for nonzero goes on with an unfilled MSG after an error. */
WINBASEAPI BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
/* Belongs between retrieval and dispatch: it turns key-down messages into posted character
   messages, leaving msg itself unchanged. Without it a window gets WM_KEYDOWN but no WM_CHAR. */
WINBASEAPI BOOL WINAPI TranslateMessage(const MSG* msg);
WINBASEAPI LRESULT WINAPI DispatchMessageA(const MSG* msg);
/* Keep the returned handle, since UnhookWindowsHookEx needs it. The module holding proc has to
   stay loaded until the hook is removed. */
WINBASEAPI HHOOK WINAPI SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE module, DWORD threadId);
WINBASEAPI BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);
WINBASEAPI LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

/* Display devices, settings and monitors. */
WINBASEAPI BOOL WINAPI EnumDisplayDevicesA(LPCSTR device, DWORD deviceIndex, PDISPLAY_DEVICEA displayDevice,
                                           DWORD flags);
WINBASEAPI BOOL WINAPI EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeIndex, DEVMODEA* mode);
WINBASEAPI BOOL WINAPI EnumDisplayMonitors(HDC hdc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);
WINBASEAPI BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
WINBASEAPI HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags);
WINBASEAPI HMONITOR WINAPI MonitorFromRect(const RECT* rect, DWORD flags);
WINBASEAPI int WINAPI GetSystemMetrics(int index);

/* Wide forms of the class, window and message functions: strings are
 * converted (UTF-16 to UTF-8) and the ANSI forms do the work. */
WINBASEAPI ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass);
WINBASEAPI ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass);
WINBASEAPI ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass);
WINBASEAPI BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
WINBASEAPI HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name);
WINBASEAPI HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
WINBASEAPI HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                       int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID param);
/* A macro rather than a function, so it has no address and expands to the Ex form with an extended
   style of 0. */
#define CreateWindowA(className, windowName, style, x, y, width, height, parent, menu, instance, param) \
  CreateWindowExA(0L, className, windowName, style, x, y, width, height, parent, menu, instance, param)
#define CreateWindowW(className, windowName, style, x, y, width, height, parent, menu, instance, param) \
  CreateWindowExW(0L, className, windowName, style, x, y, width, height, parent, menu, instance, param)
WINBASEAPI LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINBASEAPI LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);
WINBASEAPI LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
/* LONG has 32 bits, so this form suits styles and ids. A window procedure or a user-data pointer
   on a 64-bit build needs the LongPtr form, or its upper half is lost. */
WINBASEAPI LONG WINAPI GetWindowLongA(HWND window, int index);
WINBASEAPI LONG WINAPI GetWindowLongW(HWND window, int index);
WINBASEAPI LONG WINAPI SetWindowLongA(HWND window, int index, LONG value);
WINBASEAPI LONG WINAPI SetWindowLongW(HWND window, int index, LONG value);
WINBASEAPI BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
WINBASEAPI BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);
WINBASEAPI LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINBASEAPI BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINBASEAPI BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
WINBASEAPI BOOL WINAPI GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
WINBASEAPI LRESULT WINAPI DispatchMessageW(const MSG* msg);
/* There is no target window, so the message is retrieved with a null hwnd and DispatchMessage has
   no procedure to call for it. The receiving loop must handle it before dispatching. */
WINBASEAPI BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
WINBASEAPI BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
/* The session has no one to answer: the text goes to the debugger output
 * and the box returns its first button (IDOK, IDYES, IDRETRY, IDABORT or
 * IDCANCEL), as if it had been confirmed at once. */
WINBASEAPI int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
WINBASEAPI int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

/* Painting, sizing, timers and input. */
WINBASEAPI HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
WINBASEAPI BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
WINBASEAPI BOOL WINAPI ValidateRect(HWND window, const RECT* rect);
WINBASEAPI BOOL WINAPI UpdateWindow(HWND window);
/* Turns a wanted client rectangle into the window rectangle in place. Pass the style used for
   creation, then take the width as right - left, because left and top usually become negative. */
WINBASEAPI BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
WINBASEAPI BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
WINBASEAPI BOOL WINAPI IsWindowVisible(HWND window);
WINBASEAPI BOOL WINAPI IsIconic(HWND window);
/* Timers run on the virtual clock: WM_TIMER is due once GetTickCount()
 * has advanced by the period (GetMessage waiting for one moves the clock). */
WINBASEAPI UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
WINBASEAPI BOOL WINAPI KillTimer(HWND window, UINT_PTR id);
WINBASEAPI DWORD WINAPI GetQueueStatus(UINT flags);
/* No keyboard or mouse is attached: no key is ever down. */
WINBASEAPI SHORT WINAPI GetKeyState(int key);
WINBASEAPI SHORT WINAPI GetAsyncKeyState(int key);
WINBASEAPI HCURSOR WINAPI SetCursor(HCURSOR cursor);
/* Adjusts a display counter rather than setting a state, and returns the new count. Calls must
   balance: two hides need two shows. */
WINBASEAPI int WINAPI ShowCursor(BOOL show);
WINBASEAPI BOOL WINAPI GetCursorPos(LPPOINT point);
WINBASEAPI HWND WINAPI SetCapture(HWND window);
WINBASEAPI BOOL WINAPI ReleaseCapture(void);
WINBASEAPI DWORD WINAPI GetSysColor(int index);

/* Clipboard. */
WINBASEAPI BOOL WINAPI OpenClipboard(HWND owner);
/* Comes after OpenClipboard and before SetClipboardData, as emptying is what makes the opening
   window the owner of the contents. CloseClipboard must follow on every path, or other programs
   stay locked out. */
WINBASEAPI BOOL WINAPI EmptyClipboard(void);
/* On success the clipboard owns the handle, and the caller must no longer free or write to it. On
   failure it stays with the caller. */
WINBASEAPI HANDLE WINAPI SetClipboardData(UINT format, HANDLE data);
WINBASEAPI BOOL WINAPI CloseClipboard(void);

/* Display settings: the headless machine keeps the mode it started with.
 * A change to the current mode of a display (full-screen programs ask for
 * it) succeeds without a mode set; any other mode is DISP_CHANGE_BADMODE. */
WINBASEAPI LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
WINBASEAPI LONG WINAPI ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags);
WINBASEAPI LONG WINAPI ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags,
                                                LPVOID parameter);
WINBASEAPI LONG WINAPI ChangeDisplaySettingsExW(LPCWSTR deviceName, DEVMODEW* mode, HWND window, DWORD flags,
                                                LPVOID parameter);
WINBASEAPI BOOL WINAPI EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeIndex, DEVMODEW* mode);
WINBASEAPI BOOL WINAPI EnumDisplaySettingsExA(LPCSTR deviceName, DWORD modeIndex, DEVMODEA* mode, DWORD flags);
WINBASEAPI BOOL WINAPI EnumDisplaySettingsExW(LPCWSTR deviceName, DWORD modeIndex, DEVMODEW* mode, DWORD flags);
WINBASEAPI BOOL WINAPI EnumDisplayDevicesW(LPCWSTR device, DWORD deviceIndex, PDISPLAY_DEVICEW displayDevice,
                                           DWORD flags);
WINBASEAPI BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

/* Update regions. A window is wholly valid or wholly invalid here, so the
 * update region is its client rectangle or empty. */
WINBASEAPI BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
WINBASEAPI int WINAPI GetUpdateRgn(HWND window, HRGN region, BOOL erase);
WINBASEAPI BOOL WINAPI InvalidateRgn(HWND window, HRGN region, BOOL erase);
WINBASEAPI BOOL WINAPI ValidateRgn(HWND window, HRGN region);
/* The update area may be given as a rectangle or as a region; the region wins if both are present,
   and with neither the whole client area is meant. */
WINBASEAPI BOOL WINAPI RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);

/* Waiting for objects or for the thread's messages. */
WINBASEAPI DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                                  DWORD milliseconds, DWORD wakeMask);
/* The result is an index from the wait base: a value equal to count means messages arrived, a
   lower one names the handle that was signalled. After a message wake-up, drain the queue before
   waiting again. */
WINBASEAPI DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                                    DWORD wakeMask, DWORD flags);

ZT_EXTERN_C_END

#endif
