// Method table and evaluation of the ACPI stand-in.
#include <cstring>
#include <map>
#include <mutex>

#include "acpi_control.h"

namespace ztplat {

namespace {

// Answers ACPI method evaluations from a table keyed by device uid and four-character method name.
// The acpiSet* and acpiRemoveMethod calls edit that table, and acpiEvaluate checks an input
// record, looks the method up, computes the results and writes them as output arguments. The
// table, the two stored words and the call log sit in one State behind one non-recursive mutex, so
// helpers whose names end in Locked rely on the caller for locking. The defaults are installed
// when the module loads, and acpiReset brings them back.
constexpr NTSTATUS kSuccess = 0;
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);
constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023u);
constexpr NTSTATUS kBufferOverflow = static_cast<NTSTATUS>(0x80000005u);
constexpr NTSTATUS kNotFound = static_cast<NTSTATUS>(0xC0000034u);

struct Entry {
  // A tombstone: the key stays in the table, so a child's removed method does not fall back to the
  // adapter's entry.
  bool removed = false;
  AcpiMethodResult result;
};

struct State {
  std::mutex lock;
  std::map<std::pair<uint32_t, std::string>, Entry> methods;
  uint32_t tvStore = 0;      // written by SETV, read by GETV
  uint32_t deviceStore = 0;  // written by SDEV, read by GDEV
  std::vector<AcpiCall> log;
};

State& state() {
  static State* s = new State;
  return *s;
}

void setLocked(State& s, std::string_view name, std::vector<uint32_t> ints) {
  Entry e;
  e.result.integers = std::move(ints);
  s.methods[{DXGK_ACPI_DEVICE_ADAPTER, std::string(name)}] = e;
}

// An empty integer list for GETV, GDEV and ZtTM marks an answer that acpiEvaluate computes;
// integers set there later take precedence over the computed ones.
void resetLocked(State& s) {
  s.methods.clear();
  s.log.clear();
  s.tvStore = 0;
  s.deviceStore = 0;
  setLocked(s, "ZtDK", {0});
  setLocked(s, "ZtLD", {1});
  setLocked(s, "ZtPR", {1});
  setLocked(s, "ZtAS", {});
  setLocked(s, "_DOD", {0x80000100u});
  setLocked(s, "_DOS", {});
  setLocked(s, "_DGS", {0});
  setLocked(s, "GETV", {});
  setLocked(s, "GDEV", {});
  setLocked(s, "SETV", {});
  setLocked(s, "SDEV", {});
  setLocked(s, "GMMS", {1});
  setLocked(s, "ZtTM", {});
}

struct Init {
  Init() { resetLocked(state()); }
} initOnLoad;

// The first character is the lowest byte: 0x534F445F gives "_DOS".
std::string nameOf(uint32_t packed) {
  std::string n(4, ' ');
  for (int i = 0; i < 4; ++i) n[i] = static_cast<char>((packed >> (8 * i)) & 0xFF);
  return n;
}

// Reads the integer arguments of a checked input; false when the argument
// area is malformed.
bool parseArguments(const ACPI_EVAL_INPUT_BUFFER_COMPLEX* in, uint32_t inputSize, std::vector<uint32_t>* args) {
  constexpr uint32_t kHeader = 16;
  // The subtraction cannot wrap because acpiEvaluate has already refused inputs shorter than 16
  // bytes.
  if (in->Size > inputSize - kHeader) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(in) + kHeader;
  uint32_t left = in->Size;
  for (uint32_t i = 0; i < in->ArgumentCount; ++i) {
    if (left < 8) return false;
    ACPI_METHOD_ARGUMENT a;
    std::memcpy(&a, p, 8);
    uint32_t len = ACPI_METHOD_ARGUMENT_LENGTH(a.DataLength);
    if (len > left) return false;
    if (a.Type == ACPI_METHOD_ARGUMENT_INTEGER) {
      if (a.DataLength != 4) return false;
      args->push_back(a.Argument);
    } else if (a.Type != ACPI_METHOD_ARGUMENT_STRING && a.Type != ACPI_METHOD_ARGUMENT_BUFFER) {
      return false;
    } else {
      // Strings and buffers are recorded as 0, which keeps later arguments at their own positions
      // in the log.
      args->push_back(0);
    }
    p += len;
    left -= len;
  }
  // The arguments must fill the area exactly. Two integers take 16 bytes, so left goes 16, 8, 0;
  // with Size 20 it would end at 4 and the input is refused.
  return left == 0;
}

}  // namespace

void acpiReset() {
  State& s = state();
  std::lock_guard g(s.lock);
  resetLocked(s);
}

void acpiSetMethod(std::string_view name, const AcpiMethodResult& result, uint32_t deviceUid) {
  State& s = state();
  std::lock_guard g(s.lock);
  Entry e;
  e.result = result;
  s.methods[{deviceUid, std::string(name)}] = e;
}

void acpiSetIntegers(std::string_view name, std::vector<uint32_t> integers, uint32_t deviceUid) {
  AcpiMethodResult r;
  r.integers = std::move(integers);
  // Takes no lock here, since acpiSetMethod locks the same non-recursive mutex.
  acpiSetMethod(name, r, deviceUid);
}

void acpiRemoveMethod(std::string_view name, uint32_t deviceUid) {
  State& s = state();
  std::lock_guard g(s.lock);
  Entry e;
  e.removed = true;
  s.methods[{deviceUid, std::string(name)}] = e;
}

std::vector<AcpiCall> acpiCallLog() {
  State& s = state();
  std::lock_guard g(s.lock);
  return s.log;
}

void acpiClearCallLog() {
  State& s = state();
  std::lock_guard g(s.lock);
  s.log.clear();
}

NTSTATUS acpiEvaluate(uint32_t deviceUid, const void* input, uint32_t inputSize, void* output, uint32_t outputSize) {
  State& s = state();
  std::lock_guard g(s.lock);
  AcpiCall call;
  call.deviceUid = deviceUid;
  // Every return goes through this, so refused calls are logged too, with whatever fields were
  // filled in by then.
  auto finish = [&](NTSTATUS st) {
    call.status = st;
    s.log.push_back(call);
    return st;
  };

  // The input: a complex-input record with a known signature whose argument
  // area lies inside the buffer.
  if (!input || inputSize < 16) return finish(kInvalidParameter);
  const auto* in = static_cast<const ACPI_EVAL_INPUT_BUFFER_COMPLEX*>(input);
  call.signature = in->Signature;
  call.method = nameOf(in->MethodNameAsUlong);
  if (in->Signature != ACPI_EVAL_INPUT_BUFFER_COMPLEX_SIGNATURE &&
      in->Signature != ACPI_EVAL_INPUT_BUFFER_PARAMS_SIGNATURE)
    return finish(kInvalidParameter);
  if (!parseArguments(in, inputSize, &call.arguments)) return finish(kInvalidParameter);
  if (output == nullptr && outputSize != 0) return finish(kInvalidParameter);
  if (output != nullptr && outputSize < 12) return finish(kBufferTooSmall);

  // The method: the device's own entry, else the adapter's.
  auto it = s.methods.find({deviceUid, call.method});
  if (it == s.methods.end()) it = s.methods.find({DXGK_ACPI_DEVICE_ADAPTER, call.method});
  if (it == s.methods.end() || it->second.removed) return finish(kNotFound);
  const AcpiMethodResult& r = it->second.result;
  if (r.status != kSuccess) return finish(r.status);

  std::vector<uint32_t> results = r.integers;
  if (call.method == "SETV" || call.method == "SDEV") {
    // The output pointer and minimum size were checked earlier, so a call refused for those leaves
    // the stored value alone.
    if (call.arguments.size() != 1) return finish(kInvalidParameter);
    (call.method == "SETV" ? s.tvStore : s.deviceStore) = call.arguments[0];
  } else if (call.method == "GETV" && results.empty()) {
    results = {s.tvStore};
  } else if (call.method == "GDEV" && results.empty()) {
    results = {s.deviceStore};
  } else if (call.method == "ZtTM" && results.empty()) {
    uint32_t what = call.arguments.empty() ? 0 : call.arguments[0];
    if (what == 0x100) results = {90, 100, 105};
    if (what == 0x200) results = {20, 40, 60};
  }

  // A 12-byte header plus 8 bytes per integer: the three ZtTM thresholds need 36 bytes.
  uint32_t needed = 12 + 8 * static_cast<uint32_t>(results.size());
  if (!output) return finish(kSuccess);
  auto* out = static_cast<ACPI_EVAL_OUTPUT_BUFFER*>(output);
  // The method name and arguments were copied out of the input before this point, so clearing the
  // output cannot disturb them.
  std::memset(output, 0, outputSize);
  out->Signature = r.outputSignature;
  // An override changes just the reported length; the size check and the copy below still use the
  // real one.
  out->Length = r.lengthOverride >= 0 ? static_cast<ULONG>(r.lengthOverride) : needed;
  out->Count = static_cast<ULONG>(results.size());
  if (outputSize < needed) return finish(kBufferOverflow);
  uint8_t* p = static_cast<uint8_t*>(output) + 12;
  for (uint32_t v : results) {
    ACPI_METHOD_ARGUMENT a{};
    a.Type = ACPI_METHOD_ARGUMENT_INTEGER;
    a.DataLength = 4;
    a.Argument = v;
    std::memcpy(p, &a, 8);
    p += 8;
  }
  return finish(kSuccess);
}

}  // namespace ztplat
