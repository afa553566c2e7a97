// Threads: CreateThread runs the routine on a new host thread, between the
// DLL_THREAD_ATTACH and DLL_THREAD_DETACH notifications of the loaded
// modules (only threads started here get them, as the host has no loader
// notifications).
#include <base/identity.h>
#include <pthread.h>
#include <sched.h>

#include <climits>

#include "win32_internal.h"

namespace ztwin {

namespace {

constexpr SIZE_T kStackGranularity = 0x10000;
constexpr SIZE_T kDefaultStackReserve = 0x100000;  // 1 MiB, Windows' default

struct StartBlock {
  KRef thread;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

void* threadMain(void* arg) {
  StartBlock* block = static_cast<StartBlock*>(arg);
  KRef self = std::move(block->thread);
  LPTHREAD_START_ROUTINE start = block->start;
  LPVOID parameter = block->parameter;
  delete block;

  ztplat::identityAdoptThreadId(self->threadId);
  currentThreadId();
  {
    std::unique_lock<std::mutex> guard(self->lock);
    self->cv.wait(guard, [&] { return self->suspendCount == 0; });
  }
  loaderNotifyThread(DLL_THREAD_ATTACH);
  DWORD exitCode = start(parameter);
  loaderNotifyThread(DLL_THREAD_DETACH);
  mutexAbandonOwned();
  {
    std::lock_guard<std::mutex> guard(self->lock);
    self->exitCode = exitCode;
    self->signaled = true;
    self->cv.notify_all();
  }
  return nullptr;
}

// Windows treats the size as the committed size unless told it is the
// reservation; the reservation is never below the default.
size_t hostStackSize(SIZE_T requested, DWORD flags) {
  if (requested == 0) return 0;
  SIZE_T size = (requested + kStackGranularity - 1) & ~(kStackGranularity - 1);
  if (!(flags & STACK_SIZE_PARAM_IS_A_RESERVATION) && size < kDefaultStackReserve) size = kDefaultStackReserve;
  if (size < static_cast<SIZE_T>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
  return size;
}

KRef threadOf(HANDLE handle) { return handleLookup(handle, KKind::Thread); }

}  // namespace

}  // namespace ztwin

using namespace ztwin;

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<KObject>(KKind::Thread);
  thread->threadId = ztplat::identityAllocateThreadId();
  thread->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (size_t size = hostStackSize(stackSize, flags)) pthread_attr_setstacksize(&attr, size);
  auto* block = new StartBlock{thread, start, parameter};
  pthread_t host;
  int rc = pthread_create(&host, &attr, threadMain, block);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete block;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = thread->threadId;
  return handleInsert(std::move(thread));
}

DWORD WINAPI ResumeThread(HANDLE handle) {
  KRef thread = threadOf(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> guard(thread->lock);
  DWORD previous = thread->suspendCount;
  if (previous > 0 && --thread->suspendCount == 0) thread->cv.notify_all();
  return previous;
}

BOOL WINAPI GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  KRef thread = threadOf(handle);
  if (!thread || !exitCode) {
    SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(thread->lock);
  *exitCode = thread->signaled ? thread->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD WINAPI GetThreadId(HANDLE handle) {
  if (handle == GetCurrentThread()) return currentThreadId();
  KRef thread = threadOf(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return thread->threadId;
}

BOOL WINAPI SetThreadPriority(HANDLE handle, int) {
  // Priorities are accepted and ignored: the host schedules as it likes.
  if (handle != GetCurrentThread() && !threadOf(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
