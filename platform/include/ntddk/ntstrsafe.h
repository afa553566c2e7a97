/* Bounded string formatting and copying (byte-counted buffers). Every
 * operation terminates the destination, returns STATUS_BUFFER_OVERFLOW when
 * it truncated and STATUS_INVALID_PARAMETER for a zero or oversized buffer
 * size. Formats follow DbgPrint; in the W forms %s and %ws take wide text and
 * %hs and %S narrow text. */
#ifndef ZT_NTSTRSAFE_H
#define ZT_NTSTRSAFE_H

#include "ntddk/ntddk.h"

#define NTSTRSAFE_MAX_CCH 2147483647
#define STRSAFE_IGNORE_NULLS 0x00000100
#define STRSAFE_FILL_BEHIND_NULL 0x00000200
#define STRSAFE_FILL_ON_FAILURE 0x00000400
#define STRSAFE_NULL_ON_FAILURE 0x00000800
#define STRSAFE_NO_TRUNCATION 0x00001000

NTKERNELAPI NTSTATUS RtlStringCbCopyA(PSTR dest, SIZE_T cbDest, PCSTR source);
NTKERNELAPI NTSTATUS RtlStringCbCatA(PSTR dest, SIZE_T cbDest, PCSTR source);
NTKERNELAPI NTSTATUS RtlStringCbPrintfA(PSTR dest, SIZE_T cbDest, PCSTR format, ...);
NTKERNELAPI NTSTATUS RtlStringCbVPrintfA(PSTR dest, SIZE_T cbDest, PCSTR format, va_list args);
NTKERNELAPI NTSTATUS RtlStringCbVPrintfExA(PSTR dest, SIZE_T cbDest, PSTR* destEnd, SIZE_T* cbRemaining, ULONG flags,
                                           PCSTR format, va_list args);
NTKERNELAPI NTSTATUS RtlStringCbLengthA(PCSTR s, SIZE_T cbMax, SIZE_T* cbLength);

NTKERNELAPI NTSTATUS RtlStringCbCopyW(PWSTR dest, SIZE_T cbDest, PCWSTR source);
NTKERNELAPI NTSTATUS RtlStringCbCatW(PWSTR dest, SIZE_T cbDest, PCWSTR source);
NTKERNELAPI NTSTATUS RtlStringCbPrintfW(PWSTR dest, SIZE_T cbDest, PCWSTR format, ...);
NTKERNELAPI NTSTATUS RtlStringCbVPrintfW(PWSTR dest, SIZE_T cbDest, PCWSTR format, va_list args);
NTKERNELAPI NTSTATUS RtlStringCbLengthW(PCWSTR s, SIZE_T cbMax, SIZE_T* cbLength);

#endif
