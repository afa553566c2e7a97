/*
 * Passes messages to an optional sink and measures wide strings, taking a null sink or string as
 * nothing to do.
 */
#include <cstdarg>
#include <cstdio>

#include "profile_types.h"

namespace ztprofile {

void profileLogWrite(const ProfileLog* log, const char* message) {
  if (log && log->write) log->write(log->context, message);
}

void profileLogPrintf(const ProfileLog* log, const char* format, ...) {
  if (!log || !log->write) return;
  char text[256];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 255 characters and the NUL.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log->write(log->context, text);
}

size_t profileWideLength(const char16_t* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

}  // namespace ztprofile
