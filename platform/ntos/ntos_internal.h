// Shared internals of the kernel stand-in (not exported).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "ntos_control.h"

namespace ztplat {

// ------------------------------------------------------------------ IRQL model
// Reports an IRQL-model violation: aborts in abort mode, records otherwise.
void ntosViolation(const std::string& message);
// Checks that the current IRQL is at most `maximum`; reports a violation
// naming the operation and returns false when it is higher.
bool ntosCheckIrql(KIRQL maximum, const char* operation);
void ntosSetCurrentIrql(KIRQL irql);

// ------------------------------------------------------------------ threads
// The record of the calling thread (system threads have theirs from
// creation; other threads get one on first use).
PKTHREAD ntosCurrentThreadRecord();
bool ntosIsSystemThread();

// ------------------------------------------------------------------ dispatcher
// One lock and one condition guard every dispatcher object's state; the
// condition is signalled whenever an object becomes signalled or the virtual
// clock moves.
std::mutex& ntosDispatcherLock();
std::condition_variable& ntosDispatcherCondition();
// Wakes waiters after a change (takes the lock briefly).
void ntosWakeWaiters();
// True when the block [begin, end) holds a queued DPC or a set timer.
bool ntosBlockHasQueuedWork(const void* begin, const void* end, std::string* what);
// Moves the virtual clock to `target` (interrupt time), firing timers due on
// the way and running the pump; used by the pump and by waits on threads
// that drive the clock.
void ntosAdvanceClockTo(uint64_t target);
void ntosResetDispatcher();
void ntosResetInterrupts();

// ------------------------------------------------------------------ time
uint64_t ntosInterruptTime();         // the virtual clock (100 ns)
int64_t ntosSystemTimeNow();          // system time (100 ns since 1601)
int64_t ntosSystemTimeFromInterrupt(uint64_t interruptTime);
// Converts a kernel due time (negative relative, positive absolute system
// time) into an interrupt time.
uint64_t ntosDueToInterruptTime(int64_t dueTime);

// ------------------------------------------------------------------ handles
enum class NtosObjectKind : uint32_t { kKey = 1, kFile, kThread, kEvent, kDevice, kCallback };
struct NtosObjectHeader {
  NtosObjectKind kind;
  LONG references;
  void (*destroy)(NtosObjectHeader* object);
  void* body;  // what ObReferenceObjectByHandle hands out
};
HANDLE ntosCreateHandle(NtosObjectHeader* object);
// Returns the referenced object for a handle of the wanted kind, or null.
NtosObjectHeader* ntosReferenceHandle(HANDLE handle, NtosObjectKind kind);
void ntosReferenceObject(NtosObjectHeader* object);
void ntosDereferenceObject(NtosObjectHeader* object);
// Finds the object header of a body pointer handed out to callers (thread
// objects, events, devices); null when the pointer is not such a body.
NtosObjectHeader* ntosFindObjectByBody(const void* body);
void ntosRegisterObjectBody(const void* body, NtosObjectHeader* object);
void ntosUnregisterObjectBody(const void* body);

// ------------------------------------------------------------------ strings
std::string ntosUtf16ToUtf8(const WCHAR* text, size_t units);
std::u16string ntosUtf8ToUtf16(std::string_view text);
std::string ntosUnicodeStringToUtf8(const UNICODE_STRING* s);
size_t ntosWideLength(const WCHAR* text);
// Kernel-style formatting into UTF-8 (wideFormat: %s means wide text).
std::string ntosFormat(const char* format, va_list args);
std::string ntosFormatWide(const WCHAR* format, va_list args);
void ntosCaptureDebug(uint32_t component, uint32_t level, const std::string& text);
void ntosResetDebug();

// ------------------------------------------------------------------ object names
// Turns a kernel object path into a registry or sandbox path. Registry:
// "\Registry\Machine\X" stays as is for the store. Files: "\??\C:\x",
// "\DosDevices\C:\x", "\SystemRoot\x" map to Windows paths for the sandbox;
// empty when the name is not a file path.
std::string ntosFileObjectNameToWindowsPath(const std::string& objectName);

// ------------------------------------------------------------------ memory
void ntosResetMemoryInjection();
void ntosResetPools();
void ntosResetHal();

}  // namespace ztplat
