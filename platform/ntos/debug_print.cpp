// Debug output: DbgPrint and its component/level forms. Every message is
// captured for tests (the newest records are kept when the capture grows
// large); set ZT_NTOS_DEBUG_ECHO to also see them on stderr.
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "ntos_internal.h"

namespace ztplat {

namespace {

constexpr size_t kMaxRecords = 200000;

struct DebugState {
  std::mutex lock;
  std::deque<NtosDebugRecord> records;
  bool echo = std::getenv("ZT_NTOS_DEBUG_ECHO") != nullptr;
};

DebugState& debugState() {
  static DebugState* s = new DebugState;
  return *s;
}

ULONG printVa(const char* prefix, ULONG component, ULONG level, PCSTR format, va_list args) {
  std::string text = prefix ? prefix : "";
  text += ntosFormat(format, args);
  ntosCaptureDebug(component, level, text);
  return STATUS_SUCCESS;
}

}  // namespace

void ntosCaptureDebug(uint32_t component, uint32_t level, const std::string& text) {
  DebugState& d = debugState();
  std::lock_guard<std::mutex> guard(d.lock);
  if (d.records.size() >= kMaxRecords) d.records.erase(d.records.begin(), d.records.begin() + kMaxRecords / 2);
  d.records.push_back(NtosDebugRecord{component, level, text});
  // Each message is a line of its own on stderr, as a debugger shows it.
  if (d.echo && !text.empty()) std::fprintf(stderr, text.back() == '\n' ? "%s" : "%s\n", text.c_str());
}

std::string ntosDebugText() {
  DebugState& d = debugState();
  std::lock_guard<std::mutex> guard(d.lock);
  std::string all;
  for (const NtosDebugRecord& r : d.records) all += r.text;
  return all;
}

std::vector<NtosDebugRecord> ntosDebugRecords() {
  DebugState& d = debugState();
  std::lock_guard<std::mutex> guard(d.lock);
  return std::vector<NtosDebugRecord>(d.records.begin(), d.records.end());
}

void ntosClearDebugText() { ntosResetDebug(); }

void ntosResetDebug() {
  std::lock_guard<std::mutex> guard(debugState().lock);
  debugState().records.clear();
}

}  // namespace ztplat

using namespace ztplat;

ULONG DbgPrint(PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  ULONG r = printVa(nullptr, DPFLTR_DEFAULT_ID, DPFLTR_ERROR_LEVEL, format, args);
  va_end(args);
  return r;
}

ULONG DbgPrintEx(ULONG componentId, ULONG level, PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  ULONG r = printVa(nullptr, componentId, level, format, args);
  va_end(args);
  return r;
}

ULONG vDbgPrintEx(ULONG componentId, ULONG level, PCSTR format, va_list args) {
  return printVa(nullptr, componentId, level, format, args);
}

ULONG vDbgPrintExWithPrefix(PCSTR prefix, ULONG componentId, ULONG level, PCSTR format, va_list args) {
  return printVa(prefix, componentId, level, format, args);
}
