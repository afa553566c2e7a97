// Debug output of the OS layer: one printf-style formatter feeding the
// debugger and, while debug output is on, the log file "ZtDriver.out".
#pragma once

#include <cstdarg>
#include <cstdint>

namespace zticd {

// Debug-output switch: 0 when the DLL loads. No setting of the driver turns
// it on; a developer (or a test) sets it directly.
extern uint32_t osDebugOutputEnabled;
// 1 until the first message of the process has been written to the log file;
// that first write creates the file anew, later ones append.
extern uint32_t osLogFirstWrite;

// Size of the formatting buffer; longer messages are cut to fit.
constexpr uint32_t kOsDebugBufferSize = 4100;

// Prints when debug output is on and bit 0 of the level is set (callers pass
// 1 or -1).
void osDebugPrint(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats the message and sends it to the debugger and, while debug output
// is on, to "ZtDriver.out" in the current directory.
void osOutputDebugString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace zticd
