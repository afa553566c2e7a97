// Bounded string copies and formatting of the OS service layer. Every routine
// truncates, always terminates, and reports truncation as
// STATUS_BUFFER_OVERFLOW.
#include "ztgm_os.h"

namespace {

// Byte sizes that the bounded routines accept: non-zero and below the largest
// count the kernel's safe-string routines take.
bool sizeUsable(SIZE_T size, SIZE_T unit) { return size != 0 && size / unit <= NTSTRSAFE_MAX_CCH; }

}  // namespace

// Only a null or unusably sized buffer is refused; a null text is replaced by a literal, so the
// copy routine never gets a null source. The size is in bytes, which equals characters here.
NTSTATUS ZtgmStringCopyA(PSTR buffer, SIZE_T size, PCSTR text) {
  if (!buffer || !sizeUsable(size, 1)) return STATUS_INVALID_PARAMETER;
  // The text is copied as it is: it never acts as a format.
  return RtlStringCbCopyA(buffer, size, text ? text : "");
}

NTSTATUS ZtgmStringVFormatA(PSTR buffer, SIZE_T size, PCSTR format, va_list args) {
  // Nothing is written on this path, so after this status a caller cannot count on a terminated
  // buffer.
  if (!buffer || !sizeUsable(size, 1)) return STATUS_INVALID_PARAMETER;
  // The size check has proved room for one character, so the buffer can be terminated before
  // failing. A caller that ignores the status then reads an empty string and not stale bytes.
  if (!format) {
    buffer[0] = 0;
    return STATUS_INVALID_PARAMETER;
  }
  return RtlStringCbVPrintfA(buffer, size, format, args);
}

NTSTATUS ZtgmStringPrintfA(PSTR buffer, SIZE_T size, PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  NTSTATUS status = ZtgmStringVFormatA(buffer, size, format, args);
  va_end(args);
  return status;
}

// Despite the V in its name this takes variadic arguments and behaves as ZtgmStringPrintfA does. A
// caller that holds a va_list needs ZtgmStringVFormatA.
NTSTATUS ZtgmStringVPrintfA(PSTR buffer, SIZE_T size, PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  NTSTATUS status = ZtgmStringVFormatA(buffer, size, format, args);
  va_end(args);
  return status;
}

NTSTATUS ZtgmStringVPrintfExA(PSTR buffer, SIZE_T size, PSTR* end, SIZE_T* remaining, ULONG flags, PCSTR format,
                              va_list args) {
  // A null format is refused here without terminating the buffer, unlike in ZtgmStringVFormatA,
  // and end and remaining stay unset as well.
  if (!buffer || !sizeUsable(size, 1) || !format) return STATUS_INVALID_PARAMETER;
  return RtlStringCbVPrintfExA(buffer, size, end, remaining, flags, format, args);
}

NTSTATUS ZtgmStringVFormatW(PWSTR buffer, SIZE_T size, PCWSTR format, va_list args) {
  // sizeUsable counts whole characters only for its upper limit, so a size of 1 byte passes it.
  // The extra test makes sure that the terminator, a full WCHAR, fits.
  if (!buffer || !sizeUsable(size, sizeof(WCHAR)) || size < sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
  if (!format) {
    buffer[0] = 0;
    return STATUS_INVALID_PARAMETER;
  }
  return RtlStringCbVPrintfW(buffer, size, format, args);
}

NTSTATUS ZtgmStringPrintfW(PWSTR buffer, SIZE_T size, PCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  NTSTATUS status = ZtgmStringVFormatW(buffer, size, format, args);
  va_end(args);
  return status;
}

NTSTATUS ZtgmStringCopyW(PWSTR target, SIZE_T size, PCWSTR source) {
  if (!target || !sizeUsable(size, sizeof(WCHAR)) || size < sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
  static const WCHAR kEmpty[1] = {0};
  return RtlStringCbCopyW(target, size, source ? source : kEmpty);
}

NTSTATUS ZtgmStringCatW(PWSTR target, SIZE_T size, PCWSTR source) {
  if (!target || !sizeUsable(size, sizeof(WCHAR)) || size < sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
  // Appending nothing succeeds at once, and the target is not examined.
  if (!source) return STATUS_SUCCESS;
  return RtlStringCbCatW(target, size, source);
}

BOOLEAN ZtgmStringCatPrintfW(PWSTR target, SIZE_T size, PCWSTR format, ...) {
  // The piece is built here first, so one call appends at most 255 characters.
  WCHAR local[256];
  local[0] = 0;
  va_list args;
  va_start(args, format);
  ZtgmStringVFormatW(local, sizeof(local), format, args);
  va_end(args);
  // The result describes the append: a target too small for the whole piece gives FALSE, though it
  // then holds the part that fitted.
  return ZtgmStringCatW(target, size, local) == STATUS_SUCCESS ? TRUE : FALSE;
}
