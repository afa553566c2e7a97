/*
 * Defines the basic Windows vocabulary the other headers are written in: export and
 * calling-convention macros, fixed-width integers, handles, small shared structures and generic
 * text. Scalars are built on stdint types so their sizes match Windows whatever the host's own
 * long or wchar_t is. UNICODE decides whether TCHAR and TEXT mean the 16-bit or the narrow form,
 * so code that shares TCHAR data must agree on that setting.
 */
#ifndef ZT_WIN_TYPES_H
#define ZT_WIN_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* Marks a single declaration, while the BEGIN and END pair wraps a group. In C the pair expands to
   nothing, as linkage blocks exist only in C++. */
#define ZT_EXTERN_C extern "C"
#define ZT_EXTERN_C_BEGIN extern "C" {
#define ZT_EXTERN_C_END }
#else
#define ZT_EXTERN_C extern
#define ZT_EXTERN_C_BEGIN
#define ZT_EXTERN_C_END
#endif

/* Everything libwin32.so offers is exported with default visibility. */
#define WINBASEAPI __attribute__((visibility("default")))
#define WINUSERAPI WINBASEAPI
#define WINGDIAPI WINBASEAPI
#define WINADVAPI WINBASEAPI
#include "win/conventions.h"

/* The SDK's calling-convention names, as a Windows compiler sees them. */
#define WINAPI __stdcall
#define WINAPIV __cdecl
#define CALLBACK __stdcall
#define PASCAL __stdcall
#define NEAR
#define FAR
#ifndef APIENTRY
#define APIENTRY WINAPI
#endif
#define APIPRIVATE
#define CONST const
#define VOID void
#define UNREFERENCED_PARAMETER(p) ((void)(p))

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Four bytes wide, unlike the one-byte BOOLEAN and C++ bool, so pointers to them are not
   interchangeable. Test for nonzero rather than comparing with TRUE. */
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
/* Stays 32 bits even where the host's long has 64; with a plain long, RECT would grow from 16 to
   32 bytes. */
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef uint16_t WCHAR;
typedef float FLOAT;
/* The _PTR types are as wide as a pointer, so they can carry one through an integer; a DWORD would
   cut off the upper half on a 64-bit host. */
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef LONG HRESULT;
typedef LONG NTSTATUS;

/* Sized integers. */
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int32_t LONG32;
typedef uint32_t ULONG32;
typedef uint32_t DWORD32;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
typedef uint64_t DWORDLONG;
typedef uint8_t* PUINT8;
typedef INT32* PINT32;
typedef UINT32* PUINT32;
typedef INT64* PINT64;
typedef UINT64* PUINT64;
typedef intptr_t SSIZE_T;
typedef BYTE* PBYTE;
typedef BOOL* PBOOL;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef INT* PINT;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef UINT* LPUINT;
typedef SHORT* PSHORT;
typedef USHORT* PUSHORT;
typedef CHAR* PCHAR;
typedef UCHAR* PUCHAR;
typedef FLOAT* PFLOAT;
typedef LONGLONG* PLONGLONG;
typedef ULONGLONG* PULONGLONG;
typedef ULONG_PTR* PULONG_PTR;
typedef SIZE_T* PSIZE_T;
typedef ULONG_PTR KAFFINITY;
typedef WORD LANGID;
typedef DWORD LCID;
typedef BYTE BOOLEAN_BYTE;

/* Wide characters are 16-bit UTF-16 units, as on Windows (the host's
 * wchar_t is wider: wide literals are written u"..." or TEXT("...")). */
typedef WCHAR* PWCHAR;
typedef WCHAR* LPWCH;
typedef WCHAR* PWCH;
typedef const WCHAR* LPCWCH;
typedef const WCHAR* PCWCH;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef CHAR* PSTR;
typedef const CHAR* PCSTR;
typedef CHAR* LPCH;
typedef const CHAR* LPCCH;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef DWORD_PTR* PDWORD_PTR;
typedef ULONG* PULONG;

typedef void* HANDLE;
/* A handle type of its own: a pointer to a distinct struct. */
#define DECLARE_HANDLE(name) \
  struct name##__ {          \
    int unused;              \
  };                         \
  typedef struct name##__* name
typedef HANDLE* PHANDLE;
/* The struct tags make handle types distinct, so passing an HWND where an HDC is expected is a
   compile error, while any of them converts to the untyped HANDLE. */
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HGLRC__* HGLRC;
typedef struct HHOOK__* HHOOK;
typedef struct HMONITOR__* HMONITOR;
typedef struct HBITMAP__* HBITMAP;
/* Being void*, it accepts bitmaps, pens, brushes and fonts without a cast; going back to the
   specific type needs one in C++. */
typedef void* HGDIOBJ;
typedef struct HBRUSH__* HBRUSH;
typedef struct HPEN__* HPEN;
typedef struct HFONT__* HFONT;
typedef struct HPALETTE__* HPALETTE;
typedef struct HRGN__* HRGN;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HMENU__* HMENU;
typedef struct HACCEL__* HACCEL;
typedef struct HKL__* HKL;
typedef struct HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef int HFILE;
typedef DWORD COLORREF;
typedef LONG_PTR LRESULT;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

/* Going through LONG_PTR sets all bits at pointer width. It isn't NULL, so a plain truth test on
   the handle doesn't detect it. */
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
/* Counts the terminating zero, which leaves 259 characters for the path. */
#define MAX_PATH 260

/* Two views of the same 8 bytes: on a little-endian host a QuadPart of 0x100000002 reads as
   HighPart 1 and LowPart 2. The low half is unsigned; the sign sits in HighPart. */
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

/* By Windows convention right and bottom lie just outside the area, so the width is right - left
   with no 1 added. */
typedef struct _RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;

typedef struct _POINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | ((WORD)((BYTE)(b))) << 8))
/* The low part comes first: MAKELONG(0x5678, 0x1234) is 0x12345678. Widening to DWORD before the
   shift keeps a high half of 0x8000 or more from overflowing a signed int. */
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
/* The cast to WORD keeps bits 16 to 31 and drops anything above. The result is unsigned: a packed
   coordinate of -5 reads as 65531 until cast to SHORT. */
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))


#define MAKELONG64(a, b) ((LONGLONG)(((DWORD)(a)) | ((ULONGLONG)((DWORD)(b))) << 32))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))

typedef struct _SIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;

/* Combine the halves by shifting instead of casting the pointer to a 64-bit type, as this
   structure has only 4-byte alignment. */
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

/* Generic text: TCHAR and TEXT("...") are the wide forms when UNICODE is
 * defined, the ANSI forms otherwise. */
#ifdef UNICODE
typedef WCHAR TCHAR;
typedef WCHAR TBYTE;
#ifdef __cplusplus
/* In C++ u"..." is made of char16_t, a type distinct from the uint16_t behind WCHAR, hence the
   cast. The result is a pointer, so sizeof doesn't give the literal's length. */
#define __TEXT(quote) ((const WCHAR*)u##quote)
#else
#define __TEXT(quote) u##quote
#endif
#else
typedef char TCHAR;
typedef unsigned char TBYTE;
#define __TEXT(quote) quote
#endif
typedef TCHAR* PTCHAR;
typedef TCHAR* LPTSTR;
typedef TCHAR* PTSTR;
typedef const TCHAR* LPCTSTR;
typedef const TCHAR* PCTSTR;
/* The extra step expands a macro argument before the prefix is pasted: with NAME defined as "x",
   TEXT(NAME) gives u"x", where pasting directly would form the token uNAME. */
#define TEXT(quote) __TEXT(quote)

#include "winerror.h"

#endif
