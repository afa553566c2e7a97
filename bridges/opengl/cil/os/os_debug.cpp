// Debug output of the OS layer.
#include "os_debug.h"

#include <cstdio>

#include <windows.h>

#include "os_files.h"

namespace zticd {

uint32_t osDebugOutputEnabled = 0;
uint32_t osLogFirstWrite = 1;

namespace {
constexpr char kLogFileName[] = "ZtDriver.out";
}

void osDebugPrint(int32_t level, const char* format, ...) {
  if (!osDebugOutputEnabled || (level & 1) == 0) return;
  va_list args;
  va_start(args, format);
  osOutputDebugString(format, args);
  va_end(args);
}

void osOutputDebugString(const char* format, va_list args) {
  char buffer[kOsDebugBufferSize];
  // vsnprintf never writes past the buffer and always terminates it, so an
  // over-long message is cut to fit.
  const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
  if (written < 0) buffer[0] = '\0';
  OutputDebugStringA(buffer);
  if (osDebugOutputEnabled) {
    // The first message of the process starts a fresh log; later ones append.
    const uint32_t append = osLogFirstWrite ? 0 : 1;
    osLogFirstWrite = 0;
    osAppendToFile(append, kLogFileName, buffer);
  }
}

}  // namespace zticd
