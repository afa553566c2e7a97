/* The keywords a Windows compiler knows and a program's headers use:
 * calling conventions and __declspec. A Windows compiler predefines _WIN32
 * (projects add WIN32); programs and GL loaders choose their Windows road by
 * it, and their headers then spell functions with __stdcall and
 * __declspec(dllimport). x86-64 has one calling convention, so the
 * convention keywords mean nothing here; each __declspec attribute becomes
 * the host compiler's attribute of the same meaning. A compiler that knows
 * these keywords itself keeps its own. */
#ifndef ZT_WIN_CONVENTIONS_H
#define ZT_WIN_CONVENTIONS_H

#ifndef __stdcall
#define __stdcall
#endif
#ifndef __cdecl
#define __cdecl
#endif
#ifndef __fastcall
#define __fastcall
#endif
#ifndef __thiscall
#define __thiscall
#endif
#ifndef __vectorcall
#define __vectorcall
#endif
#ifndef _stdcall
#define _stdcall __stdcall
#endif
#ifndef _cdecl
#define _cdecl __cdecl
#endif
#ifndef _fastcall
#define _fastcall __fastcall
#endif

#ifndef __declspec
/* __declspec(a) names ZT_DECLSPEC_a; an attribute with arguments, such as
 * align(16), names a function-like macro. */
#define __declspec(attribute) ZT_DECLSPEC_##attribute
#define ZT_DECLSPEC_dllimport
#define ZT_DECLSPEC_dllexport __attribute__((visibility("default")))
#define ZT_DECLSPEC_noreturn __attribute__((noreturn))
#define ZT_DECLSPEC_noinline __attribute__((noinline))
#define ZT_DECLSPEC_nothrow __attribute__((nothrow))
#define ZT_DECLSPEC_selectany __attribute__((weak))
#define ZT_DECLSPEC_thread __thread
#define ZT_DECLSPEC_naked __attribute__((naked))
#define ZT_DECLSPEC_novtable
#define ZT_DECLSPEC_noalias
#define ZT_DECLSPEC_restrict
#define ZT_DECLSPEC_align(bytes) __attribute__((aligned(bytes)))
#define ZT_DECLSPEC_deprecated __attribute__((deprecated))
#endif

#endif
