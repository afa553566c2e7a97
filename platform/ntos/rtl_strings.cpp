// Counted strings, UTF-8/UTF-16 conversion and the kernel's printf-style
// formatting (with its wide-text conversions), shared by DbgPrint and the
// bounded string functions.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ntos_internal.h"

namespace ztplat {

namespace {

constexpr ULONG kStringTag = 0x67727453;  // 'Strg'

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Reads the code unit at i of a narrow or wide format.
template <typename CharT>
uint32_t unitAt(const CharT* s, size_t i) {
  return static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(s[i]));
}

void pad(std::string& out, const std::string& text, int width, bool left) {
  int fill = width > static_cast<int>(text.size()) ? width - static_cast<int>(text.size()) : 0;
  if (!left) out.append(static_cast<size_t>(fill), ' ');
  out += text;
  if (left) out.append(static_cast<size_t>(fill), ' ');
}

std::string narrowText(const char* s, int precision) {
  if (!s) return "(null)";
  size_t n = std::strlen(s);
  if (precision >= 0) n = std::min(n, static_cast<size_t>(precision));
  return std::string(s, n);
}

std::string wideText(const WCHAR* s, int precision) {
  if (!s) return "(null)";
  size_t n = ntosWideLength(s);
  if (precision >= 0) n = std::min(n, static_cast<size_t>(precision));
  return ntosUtf16ToUtf8(s, n);
}

template <typename CharT>
std::string formatCore(const CharT* format, bool wideFormat, va_list args) {
  std::string out;
  if (!format) return out;
  va_list ap;
  va_copy(ap, args);
  for (size_t i = 0; unitAt(format, i);) {
    uint32_t c = unitAt(format, i);
    if (c != '%') {
      if (wideFormat) {
        // Join surrogate pairs of a wide format.
        uint32_t cp = c;
        if (c >= 0xD800 && c < 0xDC00) {
          uint32_t low = unitAt(format, i + 1);
          if (low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
          }
        }
        appendUtf8(out, cp);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    ++i;
    std::string flags;
    while (unitAt(format, i) && std::strchr("-+ #0", static_cast<int>(unitAt(format, i)))) {
      flags.push_back(static_cast<char>(unitAt(format, i)));
      ++i;
    }
    const bool left = flags.find('-') != std::string::npos;
    int width = -1, precision = -1;
    if (unitAt(format, i) == '*') {
      width = va_arg(ap, int);
      ++i;
    } else {
      while (unitAt(format, i) >= '0' && unitAt(format, i) <= '9') {
        width = (width < 0 ? 0 : width) * 10 + static_cast<int>(unitAt(format, i) - '0');
        ++i;
      }
    }
    if (unitAt(format, i) == '.') {
      ++i;
      precision = 0;
      if (unitAt(format, i) == '*') {
        precision = va_arg(ap, int);
        ++i;
      } else {
        while (unitAt(format, i) >= '0' && unitAt(format, i) <= '9') {
          precision = precision * 10 + static_cast<int>(unitAt(format, i) - '0');
          ++i;
        }
      }
    }
    // Length: 'l' is 32 bits as on the kernel's platform.
    int bits = 32;
    bool wideMod = false, narrowMod = false;
    for (;;) {
      uint32_t m = unitAt(format, i);
      if (m == 'h') {
        narrowMod = true;
        bits = unitAt(format, i + 1) == 'h' ? 8 : 16;
        i += unitAt(format, i + 1) == 'h' ? 2 : 1;
      } else if (m == 'l') {
        if (unitAt(format, i + 1) == 'l') {
          bits = 64;
          i += 2;
        } else {
          wideMod = true;
          ++i;
        }
      } else if (m == 'w') {
        wideMod = true;
        ++i;
      } else if (m == 'I') {
        if (unitAt(format, i + 1) == '6' && unitAt(format, i + 2) == '4') {
          bits = 64;
          i += 3;
        } else if (unitAt(format, i + 1) == '3' && unitAt(format, i + 2) == '2') {
          bits = 32;
          i += 3;
        } else {
          bits = 64;
          ++i;
        }
      } else if (m == 'z' || m == 'j' || m == 't' || m == 'L') {
        bits = 64;
        ++i;
      } else {
        break;
      }
    }
    uint32_t conv = unitAt(format, i);
    if (!conv) break;
    ++i;
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    char buffer[128];
    switch (conv) {
      case 'd':
      case 'i': {
        long long v = bits == 64 ? va_arg(ap, long long) : va_arg(ap, int);
        if (bits == 16) v = static_cast<short>(v);
        if (bits == 8) v = static_cast<signed char>(v);
        std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), v);
        out += buffer;
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        unsigned long long v = bits == 64 ? va_arg(ap, unsigned long long) : va_arg(ap, unsigned int);
        if (bits == 16) v = static_cast<unsigned short>(v);
        if (bits == 8) v = static_cast<unsigned char>(v);
        std::snprintf(buffer, sizeof buffer, (spec + "ll" + static_cast<char>(conv)).c_str(), v);
        out += buffer;
        break;
      }
      case 'p': {
        void* p = va_arg(ap, void*);
        std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
        pad(out, buffer, width, left);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        double v = va_arg(ap, double);
        std::snprintf(buffer, sizeof buffer, (spec + static_cast<char>(conv)).c_str(), v);
        out += buffer;
        break;
      }
      case 'c':
      case 'C': {
        uint32_t v = static_cast<uint32_t>(va_arg(ap, int));
        bool wide = conv == 'C' ? !wideFormat : wideFormat;
        if (wideMod) wide = true;
        if (narrowMod) wide = false;
        std::string text;
        if (wide) {
          appendUtf8(text, v & 0xFFFF);
        } else {
          text.push_back(static_cast<char>(v));
        }
        pad(out, text, width, left);
        break;
      }
      case 's':
      case 'S': {
        bool wide = conv == 'S' ? !wideFormat : wideFormat;
        if (wideMod) wide = true;
        if (narrowMod) wide = false;
        std::string text = wide ? wideText(va_arg(ap, const WCHAR*), precision)
                                : narrowText(va_arg(ap, const char*), precision);
        pad(out, text, width, left);
        break;
      }
      case 'Z': {
        std::string text;
        if (wideMod) {
          const UNICODE_STRING* s = va_arg(ap, const UNICODE_STRING*);
          text = (s && s->Buffer) ? ntosUnicodeStringToUtf8(s) : "(null)";
        } else {
          const ANSI_STRING* s = va_arg(ap, const ANSI_STRING*);
          text = (s && s->Buffer) ? std::string(s->Buffer, s->Length) : "(null)";
        }
        if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
        pad(out, text, width, left);
        break;
      }
      case 'n':
        (void)va_arg(ap, void*);  // never written: a format must not store through an argument
        break;
      case '%':
        out.push_back('%');
        break;
      default:
        out.push_back('%');
        appendUtf8(out, conv);
        break;
    }
  }
  va_end(ap);
  return out;
}

// Copies UTF-16 text into a bounded buffer; the NTSTATUS of the bounded
// string functions.
NTSTATUS copyBoundedW(PWSTR dest, SIZE_T cbDest, const std::u16string& text) {
  if (!dest || cbDest < sizeof(WCHAR) || cbDest > size_t(NTSTRSAFE_MAX_CCH) * sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
  size_t capacity = cbDest / sizeof(WCHAR) - 1;
  size_t n = std::min(capacity, text.size());
  for (size_t k = 0; k < n; ++k) dest[k] = static_cast<WCHAR>(text[k]);
  dest[n] = 0;
  return n < text.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

NTSTATUS copyBoundedA(PSTR dest, SIZE_T cbDest, const std::string& text, size_t* copied = nullptr) {
  if (!dest || cbDest == 0 || cbDest > size_t(NTSTRSAFE_MAX_CCH)) return STATUS_INVALID_PARAMETER;
  size_t n = std::min(cbDest - 1, text.size());
  std::memcpy(dest, text.data(), n);
  dest[n] = 0;
  if (copied) *copied = n;
  return n < text.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

}  // namespace

size_t ntosWideLength(const WCHAR* text) {
  size_t n = 0;
  if (text) {
    while (text[n]) ++n;
  }
  return n;
}

std::string ntosUtf16ToUtf8(const WCHAR* text, size_t units) {
  std::string out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::u16string ntosUtf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    size_t extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      cp = b;  // not UTF-8: keep the byte as a code unit
      extra = 0;
    }
    if (extra && i + extra >= text.size()) {
      cp = b;
      extra = 0;
    }
    bool valid = true;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (cont & 0x3F);
    }
    if (!valid) {
      cp = b;
      extra = 0;
    }
    i += 1 + extra;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string ntosUnicodeStringToUtf8(const UNICODE_STRING* s) {
  if (!s || !s->Buffer) return std::string();
  return ntosUtf16ToUtf8(s->Buffer, s->Length / sizeof(WCHAR));
}

std::string ntosFormat(const char* format, va_list args) { return formatCore(format, false, args); }

std::string ntosFormatWide(const WCHAR* format, va_list args) { return formatCore(format, true, args); }

}  // namespace ztplat

using namespace ztplat;

// ------------------------------------------------------------------ counted strings

void RtlInitUnicodeString(PUNICODE_STRING dest, PCWSTR source) {
  dest->Buffer = const_cast<PWSTR>(source);
  if (!source) {
    dest->Length = dest->MaximumLength = 0;
    return;
  }
  size_t bytes = std::min<size_t>(ntosWideLength(source) * sizeof(WCHAR), 0xFFFC);
  dest->Length = static_cast<USHORT>(bytes);
  dest->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
}

void RtlInitAnsiString(PANSI_STRING dest, PCSTR source) {
  dest->Buffer = const_cast<PCHAR>(source);
  if (!source) {
    dest->Length = dest->MaximumLength = 0;
    return;
  }
  size_t bytes = std::min<size_t>(std::strlen(source), 0xFFFE);
  dest->Length = static_cast<USHORT>(bytes);
  dest->MaximumLength = static_cast<USHORT>(bytes + 1);
}

void RtlCopyUnicodeString(PUNICODE_STRING dest, PCUNICODE_STRING source) {
  if (!source || !source->Buffer) {
    dest->Length = 0;
    return;
  }
  USHORT bytes = std::min(source->Length, dest->MaximumLength);
  bytes &= static_cast<USHORT>(~1u);
  std::memmove(dest->Buffer, source->Buffer, bytes);
  dest->Length = bytes;
  if (bytes + sizeof(WCHAR) <= dest->MaximumLength) dest->Buffer[bytes / sizeof(WCHAR)] = 0;
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING dest, PCUNICODE_STRING source) {
  if (!source || source->Length == 0) return STATUS_SUCCESS;
  if (static_cast<size_t>(dest->Length) + source->Length > dest->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
  std::memmove(reinterpret_cast<char*>(dest->Buffer) + dest->Length, source->Buffer, source->Length);
  dest->Length = static_cast<USHORT>(dest->Length + source->Length);
  if (dest->Length + sizeof(WCHAR) <= dest->MaximumLength) dest->Buffer[dest->Length / sizeof(WCHAR)] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING dest, PCWSTR source) {
  UNICODE_STRING s;
  RtlInitUnicodeString(&s, source);
  return RtlAppendUnicodeStringToString(dest, &s);
}

NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING dest, PCANSI_STRING source, BOOLEAN allocate) {
  size_t units = source->Length;
  size_t bytes = units * sizeof(WCHAR);
  if (bytes + sizeof(WCHAR) > 0xFFFE) return STATUS_INVALID_PARAMETER;
  if (allocate) {
    dest->Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), kStringTag));
    if (!dest->Buffer) return STATUS_NO_MEMORY;
    dest->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
  } else if (bytes > dest->MaximumLength) {
    return STATUS_BUFFER_OVERFLOW;
  }
  for (size_t i = 0; i < units; ++i) dest->Buffer[i] = static_cast<unsigned char>(source->Buffer[i]);
  dest->Length = static_cast<USHORT>(bytes);
  if (bytes + sizeof(WCHAR) <= dest->MaximumLength) dest->Buffer[units] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING dest, PCUNICODE_STRING source, BOOLEAN allocate) {
  size_t units = source->Length / sizeof(WCHAR);
  if (allocate) {
    dest->Buffer = static_cast<PCHAR>(ExAllocatePoolWithTag(PagedPool, units + 1, kStringTag));
    if (!dest->Buffer) return STATUS_NO_MEMORY;
    dest->MaximumLength = static_cast<USHORT>(units + 1);
  } else if (units > dest->MaximumLength) {
    return STATUS_BUFFER_OVERFLOW;
  }
  for (size_t i = 0; i < units; ++i) {
    WCHAR c = source->Buffer[i];
    dest->Buffer[i] = c < 0x100 ? static_cast<char>(c) : '?';
  }
  dest->Length = static_cast<USHORT>(units);
  if (units + 1 <= dest->MaximumLength) dest->Buffer[units] = 0;
  return STATUS_SUCCESS;
}

void RtlFreeUnicodeString(PUNICODE_STRING s) {
  if (s->Buffer) ExFreePoolWithTag(s->Buffer, kStringTag);
  s->Buffer = nullptr;
  s->Length = s->MaximumLength = 0;
}

void RtlFreeAnsiString(PANSI_STRING s) {
  if (s->Buffer) ExFreePoolWithTag(s->Buffer, kStringTag);
  s->Buffer = nullptr;
  s->Length = s->MaximumLength = 0;
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive) {
  size_t na = a->Length / sizeof(WCHAR), nb = b->Length / sizeof(WCHAR);
  for (size_t i = 0; i < std::min(na, nb); ++i) {
    WCHAR x = a->Buffer[i], y = b->Buffer[i];
    if (caseInsensitive) {
      if (x >= 'a' && x <= 'z') x = static_cast<WCHAR>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<WCHAR>(y - 32);
    }
    if (x != y) return static_cast<LONG>(x) - static_cast<LONG>(y);
  }
  return static_cast<LONG>(na) - static_cast<LONG>(nb);
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive) {
  return a->Length == b->Length && RtlCompareUnicodeString(a, b, caseInsensitive) == 0;
}

SIZE_T RtlCompareMemory(const void* a, const void* b, SIZE_T length) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  SIZE_T i = 0;
  while (i < length && x[i] == y[i]) ++i;
  return i;
}

// ------------------------------------------------------------------ bounded strings

NTSTATUS RtlStringCbCopyA(PSTR dest, SIZE_T cbDest, PCSTR source) {
  return copyBoundedA(dest, cbDest, source ? std::string(source) : std::string());
}

NTSTATUS RtlStringCbCatA(PSTR dest, SIZE_T cbDest, PCSTR source) {
  if (!dest || cbDest == 0 || cbDest > size_t(NTSTRSAFE_MAX_CCH)) return STATUS_INVALID_PARAMETER;
  size_t used = strnlen(dest, cbDest);
  if (used == cbDest) return STATUS_INVALID_PARAMETER;
  return copyBoundedA(dest + used, cbDest - used, source ? std::string(source) : std::string());
}

NTSTATUS RtlStringCbVPrintfA(PSTR dest, SIZE_T cbDest, PCSTR format, va_list args) {
  if (!dest || cbDest == 0 || cbDest > size_t(NTSTRSAFE_MAX_CCH)) return STATUS_INVALID_PARAMETER;
  return copyBoundedA(dest, cbDest, ntosFormat(format, args));
}

NTSTATUS RtlStringCbPrintfA(PSTR dest, SIZE_T cbDest, PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  NTSTATUS status = RtlStringCbVPrintfA(dest, cbDest, format, args);
  va_end(args);
  return status;
}

NTSTATUS RtlStringCbVPrintfExA(PSTR dest, SIZE_T cbDest, PSTR* destEnd, SIZE_T* cbRemaining, ULONG flags, PCSTR format,
                               va_list args) {
  if (cbDest > size_t(NTSTRSAFE_MAX_CCH)) return STATUS_INVALID_PARAMETER;
  if (!dest || cbDest == 0) {
    if ((flags & STRSAFE_IGNORE_NULLS) && cbDest == 0) {
      if (destEnd) *destEnd = dest;
      if (cbRemaining) *cbRemaining = 0;
      std::string text = ntosFormat(format ? format : "", args);
      return text.empty() ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
    }
    return STATUS_INVALID_PARAMETER;
  }
  if (!format && !(flags & STRSAFE_IGNORE_NULLS)) return STATUS_INVALID_PARAMETER;
  std::string text = ntosFormat(format ? format : "", args);
  size_t copied = 0;
  NTSTATUS status = copyBoundedA(dest, cbDest, text, &copied);
  if (!NT_SUCCESS(status)) {
    if (flags & STRSAFE_FILL_ON_FAILURE) {
      std::memset(dest, static_cast<int>(flags & 0xFF), cbDest);
      dest[cbDest - 1] = 0;
      copied = cbDest - 1;
    }
    if (flags & (STRSAFE_NULL_ON_FAILURE | STRSAFE_NO_TRUNCATION)) {
      dest[0] = 0;
      copied = 0;
    }
  } else if (flags & STRSAFE_FILL_BEHIND_NULL) {
    std::memset(dest + copied + 1, static_cast<int>(flags & 0xFF), cbDest - copied - 1);
  }
  if (destEnd) *destEnd = dest + copied;
  if (cbRemaining) *cbRemaining = cbDest - copied;
  return status;
}

NTSTATUS RtlStringCbLengthA(PCSTR s, SIZE_T cbMax, SIZE_T* cbLength) {
  if (!s || cbMax == 0 || cbMax > size_t(NTSTRSAFE_MAX_CCH)) return STATUS_INVALID_PARAMETER;
  size_t n = strnlen(s, cbMax);
  if (n == cbMax) return STATUS_INVALID_PARAMETER;
  if (cbLength) *cbLength = n;
  return STATUS_SUCCESS;
}

NTSTATUS RtlStringCbCopyW(PWSTR dest, SIZE_T cbDest, PCWSTR source) {
  std::u16string text;
  if (source) text.assign(reinterpret_cast<const char16_t*>(source), ntosWideLength(source));
  return copyBoundedW(dest, cbDest, text);
}

NTSTATUS RtlStringCbCatW(PWSTR dest, SIZE_T cbDest, PCWSTR source) {
  if (!dest || cbDest < sizeof(WCHAR) || cbDest > size_t(NTSTRSAFE_MAX_CCH) * sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
  size_t cch = cbDest / sizeof(WCHAR);
  size_t used = 0;
  while (used < cch && dest[used]) ++used;
  if (used == cch) return STATUS_INVALID_PARAMETER;
  return RtlStringCbCopyW(dest + used, (cch - used) * sizeof(WCHAR), source);
}

NTSTATUS RtlStringCbVPrintfW(PWSTR dest, SIZE_T cbDest, PCWSTR format, va_list args) {
  if (!dest || cbDest < sizeof(WCHAR) || cbDest > size_t(NTSTRSAFE_MAX_CCH) * sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
  return copyBoundedW(dest, cbDest, ntosUtf8ToUtf16(ntosFormatWide(format, args)));
}

NTSTATUS RtlStringCbPrintfW(PWSTR dest, SIZE_T cbDest, PCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  NTSTATUS status = RtlStringCbVPrintfW(dest, cbDest, format, args);
  va_end(args);
  return status;
}

NTSTATUS RtlStringCbLengthW(PCWSTR s, SIZE_T cbMax, SIZE_T* cbLength) {
  if (!s || cbMax < sizeof(WCHAR) || cbMax > size_t(NTSTRSAFE_MAX_CCH) * sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
  size_t cch = cbMax / sizeof(WCHAR), n = 0;
  while (n < cch && s[n]) ++n;
  if (n == cch) return STATUS_INVALID_PARAMETER;
  if (cbLength) *cbLength = n * sizeof(WCHAR);
  return STATUS_SUCCESS;
}
