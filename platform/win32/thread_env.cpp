// The thread environment block, the last-error value, process and thread
// ids, and thread-local storage slots.
#include <base/identity.h>

#include <mutex>
#include <vector>

#include "win32_internal.h"

extern "C" {
WINBASEAPI __thread TEB ztCurrentTeb __attribute__((tls_model("initial-exec")));
}

namespace ztwin {

namespace {

constexpr DWORD kTlsSlotCount = sizeof(((TEB*)nullptr)->TlsSlots) / sizeof(PVOID);

// Threads whose TLS slots may hold values, so that TlsFree can clear a
// slot in every thread before the index is handed out again.
struct TebList {
  std::mutex lock;
  std::vector<TEB*> tebs;
  bool slotUsed[kTlsSlotCount] = {};
};

TebList& tebList() {
  static TebList* list = new TebList;  // never destroyed: threads may outlive main
  return *list;
}

struct TebRegistration {
  bool registered = false;
  void ensure() {
    if (registered) return;
    TebList& list = tebList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.tebs.push_back(&ztCurrentTeb);
    registered = true;
  }
  ~TebRegistration() {
    if (!registered) return;
    TebList& list = tebList();
    std::lock_guard<std::mutex> guard(list.lock);
    for (size_t i = 0; i < list.tebs.size(); ++i) {
      if (list.tebs[i] == &ztCurrentTeb) {
        list.tebs[i] = list.tebs.back();
        list.tebs.pop_back();
        break;
      }
    }
  }
};

thread_local TebRegistration tTebRegistration;

}  // namespace

DWORD currentThreadId() {
  DWORD id = ztCurrentTeb.ThreadId;
  if (id == 0) {
    id = ztplat::identityThreadId();
    ztCurrentTeb.ThreadId = id;
  }
  return id;
}

}  // namespace ztwin

using namespace ztwin;

extern "C" {

PTEB WINAPI NtCurrentTeb(void) {
  currentThreadId();
  return &ztCurrentTeb;
}

DWORD WINAPI GetLastError(void) { return ztCurrentTeb.LastErrorValue; }

void WINAPI SetLastError(DWORD code) { ztCurrentTeb.LastErrorValue = code; }

DWORD WINAPI GetCurrentProcessId(void) { return ztplat::identityProcessId(); }

DWORD WINAPI GetCurrentThreadId(void) { return currentThreadId(); }

// The pseudo-handles Windows uses for "this process" and "this thread".
HANDLE WINAPI GetCurrentProcess(void) { return (HANDLE)(LONG_PTR)-1; }

HANDLE WINAPI GetCurrentThread(void) { return (HANDLE)(LONG_PTR)-2; }

DWORD WINAPI TlsAlloc(void) {
  TebList& list = tebList();
  std::lock_guard<std::mutex> guard(list.lock);
  for (DWORD i = 0; i < kTlsSlotCount; ++i) {
    if (!list.slotUsed[i]) {
      list.slotUsed[i] = true;
      // A fresh index reads as null in every thread.
      for (TEB* teb : list.tebs) teb->TlsSlots[i] = nullptr;
      SetLastError(ERROR_SUCCESS);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL WINAPI TlsFree(DWORD index) {
  TebList& list = tebList();
  std::lock_guard<std::mutex> guard(list.lock);
  if (index >= kTlsSlotCount || !list.slotUsed[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  list.slotUsed[index] = false;
  for (TEB* teb : list.tebs) teb->TlsSlots[index] = nullptr;
  return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD index) {
  if (index >= kTlsSlotCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Success clears the last error so that a stored null can be told apart.
  SetLastError(ERROR_SUCCESS);
  return ztCurrentTeb.TlsSlots[index];
}

BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
  if (index >= kTlsSlotCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  tTebRegistration.ensure();
  ztCurrentTeb.TlsSlots[index] = value;
  return TRUE;
}

}  // extern "C"
