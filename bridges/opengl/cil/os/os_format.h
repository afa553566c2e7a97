// The driver's own small formatter (used for the assembler's error texts).
#pragma once

#include <cstdarg>
#include <cstdint>

namespace zticd {

// Formats into `output`, which holds `outputSize` bytes; the text never
// passes the buffer and is always NUL-terminated (cut when it does not fit).
// Returns the address of the terminating NUL, or null when there is no room
// even for it (null output or size 0).
//   %d  signed 32-bit decimal
//   %x  unsigned 32-bit as exactly 8 upper-case hexadecimal digits
//   %s  a string (a null string writes "(null)")
//   %f  a double narrowed to single precision: integer part, '.', up to six
//       fraction digits without trailing zeros (at least one); values at or
//       beyond +-2e9 and NaN write "LARGE"
//   %c  for any other character c writes c; a '%' ending the format is dropped
char* osFormatString(char* output, uint32_t outputSize, const char* format, ...);
char* osFormatStringV(char* output, uint32_t outputSize, const char* format, va_list args);

}  // namespace zticd
