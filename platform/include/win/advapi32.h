/*
 * Declares the narrow-character registry calls together with the root keys, access rights and
 * value types they take. Work starts from a predefined root or a key already open: opening or
 * creating a subkey yields a handle, the value and enumeration calls take that handle, and
 * RegCloseKey ends its use. Status is the return value, while handles, names and data come back
 * through pointer parameters.
 */
#ifndef ZT_WIN_ADVAPI32_H
#define ZT_WIN_ADVAPI32_H

#include "types.h"

/* The LONG cast makes the value negative, so widening it to 64 bits extends the sign: 0x80000002
   becomes 0xFFFFFFFF80000002. Dropping the cast would change the handle's upper half. */
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

ZT_EXTERN_C_BEGIN

WINBASEAPI LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
WINBASEAPI LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
WINBASEAPI LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                                          REGSAM access, LPSECURITY_ATTRIBUTES attributes, PHKEY result,
                                          LPDWORD disposition);
/* size is in bytes and works both ways, capacity in and data length out, so set it again before
   reusing it in a loop. */
WINBASEAPI LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                           LPDWORD size);
WINBASEAPI LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                         DWORD size);
WINBASEAPI LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR name);
WINBASEAPI LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                                        LPSTR className, LPDWORD classSize, void* lastWrite);
WINBASEAPI LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                                        LPDWORD type, LPBYTE data, LPDWORD dataSize);
WINBASEAPI LSTATUS WINAPI RegCloseKey(HKEY key);

ZT_EXTERN_C_END

#endif
