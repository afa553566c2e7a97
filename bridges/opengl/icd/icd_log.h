// The driver's error log: messages go to "OGLError.txt" when the error-log
// level is non-zero, else to the debugger.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include <windows.h>

namespace zticd {

struct GlContext;

constexpr uint32_t kLogBufferSize = 4096;
constexpr uint32_t kSystemErrorBufferSize = 256;
// Or-ed into the code that icdSystemError leaves as the thread's last error.
constexpr uint32_t kSystemErrorFacility = 0xC0070000u;

// The open log file, 0 until the first message of a process with a non-zero
// error-log level opens it; it then stays open until the process ends.
extern std::atomic<HANDLE> icdErrorLogFile;

void icdLogMessage(const char* prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));
void icdLogMessageV(const char* prefix, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
// Opens the log file when the level asks for it and it is not open yet.
void icdOpenErrorLog();
void icdWarning(GlContext* gc, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void icdFatalError(GlContext* gc, const char* format, ...) __attribute__((format(printf, 2, 3)));
void icdError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs "System Error:(code):name" and sets the last error to code | 0xC0070000.
void icdSystemError(uint32_t code, const char* functionName);

}  // namespace zticd
