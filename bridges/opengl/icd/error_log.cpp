// The driver's error log and the WGL layer's "System Error" reporter.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "icd/icd_log.h"
#include "icd/icd_process.h"

namespace zticd {

std::atomic<HANDLE> icdErrorLogFile{nullptr};

namespace {

// Serialises only the first open of the log file: the file is opened without
// sharing, so a second open would fail, and the thread that lost the race
// must still find the handle of the first one.
std::mutex errorLogOpenMutex;

constexpr char kWarningPrefix[] = "OGL WARNING:";
constexpr char kErrorPrefix[] = "OGL ERR:";

}  // namespace

void icdOpenErrorLog() {
  if (errorLogLevel == 0 || icdErrorLogFile.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(errorLogOpenMutex);
  if (icdErrorLogFile.load(std::memory_order_relaxed)) return;
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof(security);
  security.lpSecurityDescriptor = nullptr;
  security.bInheritHandle = FALSE;
  // Never through a link: the log would truncate whatever it points at.
  HANDLE file = CreateFileA("OGLError.txt", GENERIC_WRITE, 0, &security, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // A failed open leaves the log closed; the next message tries again.
  if (file != INVALID_HANDLE_VALUE && file != nullptr) icdErrorLogFile.store(file, std::memory_order_release);
}

void icdLogMessageV(const char* prefix, const char* format, va_list args) {
  char text[kLogBufferSize];
  size_t used = 0;
  if (prefix) {
    used = strnlen(prefix, sizeof(text) - 1);
    memcpy(text, prefix, used);
  }
  text[used] = '\0';
  // Bounded: text that does not fit is cut at the end of the buffer.
  vsnprintf(text + used, sizeof(text) - used, format, args);
  icdOpenErrorLog();
  HANDLE file = icdErrorLogFile.load(std::memory_order_acquire);
  if (file) {
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  } else {
    OutputDebugStringA(text);
  }
}

void icdLogMessage(const char* prefix, const char* format, ...) {
  va_list args;
  va_start(args, format);
  icdLogMessageV(prefix, format, args);
  va_end(args);
}

void icdWarning(GlContext*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  icdLogMessageV(kWarningPrefix, format, args);
  va_end(args);
}

void icdFatalError(GlContext*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  icdLogMessageV(kErrorPrefix, format, args);
  va_end(args);
  abort();
}

void icdError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  icdLogMessageV(kErrorPrefix, format, args);
  va_end(args);
}

void icdSystemError(uint32_t code, const char* functionName) {
  char text[kSystemErrorBufferSize];
  snprintf(text, sizeof(text), "System Error:(%d):%s", static_cast<int32_t>(code), functionName ? functionName : "");
  icdLogMessage(nullptr, "%s", text);
  SetLastError(code | kSystemErrorFacility);
}

}  // namespace zticd
