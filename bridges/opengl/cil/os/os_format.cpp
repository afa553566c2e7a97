// The driver's own small formatter.
#include "os_format.h"

#include <cmath>

namespace zticd {

namespace {

// Output cursor that keeps one byte for the terminator.
struct FormatSink {
  char* next;
  char* last;  // the byte reserved for the NUL
};

inline void put(FormatSink* sink, char c) {
  if (sink->next < sink->last) *sink->next++ = c;
}

void putUnsigned(FormatSink* sink, uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) put(sink, digits[--n]);
}

void putSigned(FormatSink* sink, int32_t value) {
  if (value < 0) {
    put(sink, '-');
    putUnsigned(sink, 0u - static_cast<uint32_t>(value));
  } else {
    putUnsigned(sink, static_cast<uint32_t>(value));
  }
}

void putHex(FormatSink* sink, uint32_t value) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  for (int shift = 28; shift >= 0; shift -= 4) put(sink, kHexDigits[(value >> shift) & 0xF]);
}

void putString(FormatSink* sink, const char* text) {
  if (!text) text = "(null)";
  while (*text) put(sink, *text++);
}

void putFloat(FormatSink* sink, double argument) {
  const float narrowed = static_cast<float>(argument);
  const double v = narrowed;
  if (!(v > -2e9 && v < 2e9)) {  // also catches NaN
    putString(sink, "LARGE");
    return;
  }
  const int32_t integerPart = static_cast<int32_t>(v);
  // A value between -1 and 0 has integer part 0; write its sign explicitly so
  // that -0.5 does not read as 0.5.
  if (integerPart == 0 && v < 0) put(sink, '-');
  putSigned(sink, integerPart);
  put(sink, '.');
  uint32_t fraction = static_cast<uint32_t>(std::fabs(v - integerPart) * 1000000.0);
  if (fraction > 999999) fraction = 999999;
  char digits[6];
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  int count = 6;
  while (count > 1 && digits[count - 1] == '0') --count;
  for (int i = 0; i < count; ++i) put(sink, digits[i]);
}

}  // namespace

char* osFormatStringV(char* output, uint32_t outputSize, const char* format, va_list args) {
  if (!output || outputSize == 0) return nullptr;
  FormatSink sink{output, output + outputSize - 1};
  const char* p = format ? format : "";
  while (*p) {
    const char c = *p++;
    if (c != '%') {
      put(&sink, c);
      continue;
    }
    const char spec = *p;
    if (spec == '\0') break;  // a trailing '%' is dropped
    ++p;
    switch (spec) {
      case 'd':
        putSigned(&sink, va_arg(args, int32_t));
        break;
      case 'x':
        putHex(&sink, va_arg(args, uint32_t));
        break;
      case 's':
        putString(&sink, va_arg(args, const char*));
        break;
      case 'f':
        putFloat(&sink, va_arg(args, double));
        break;
      default:
        put(&sink, spec);
        break;
    }
  }
  *sink.next = '\0';
  return sink.next;
}

char* osFormatString(char* output, uint32_t outputSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* end = osFormatStringV(output, outputSize, format, args);
  va_end(args);
  return end;
}

}  // namespace zticd
