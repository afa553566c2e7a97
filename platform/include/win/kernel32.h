/*
 * Declares the kernel32 calls, structures and constants a Windows program builds on: memory, time,
 * threads, synchronisation, files, modules and text conversion. A typical object comes from a
 * Create call as a HANDLE, is passed to the wait, read or write functions, and goes back through
 * CloseHandle; heaps have HeapDestroy and modules FreeLibrary instead. Failure shows in the return
 * value, with the reason left in the calling thread's last-error value. Critical sections and
 * condition variables are not handles: the caller provides their storage and initialises it before
 * use.
 */
#ifndef ZT_WIN_KERNEL32_H
#define ZT_WIN_KERNEL32_H

#include <string.h>

#include "types.h"
#include "seh.h"

#define ZeroMemory(destination, length) memset((destination), 0, (length))
/* The fill value comes last here but second in memset: FillMemory(p, 16, 0xFF) becomes memset(p,
   0xFF, 16). Lengths are in bytes, not elements. */
#define FillMemory(destination, length, fill) memset((destination), (fill), (length))
/* This is memcpy, so source and destination must not overlap; MoveMemory is the one for shifting
   data within a buffer. */
#define CopyMemory(destination, source, length) memcpy((destination), (source), (length))
#define MoveMemory(destination, source, length) memmove((destination), (source), (length))
#define SecureZeroMemory ZeroMemory

/* Code pages of the conversions. */
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

/* ---- version and system information ---- */
typedef struct _OSVERSIONINFOA {
  /* The caller sets this to the structure's size before GetVersionExA, which uses it to tell which
     layout it was given. Here that is 5 * 4 + 128 = 148 bytes. */
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

#define VER_PLATFORM_WIN32_NT 2
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_AMD_X8664 8664

typedef struct _SYSTEM_INFO {
  /* The union and its inner struct are named, so the architecture is read as
     info.u.s.wProcessorArchitecture. It shares storage with the low half of dwOemId on a
     little-endian machine. */
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    } s;
  } u;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  /* One bit stands for one processor: eight active processors numbered from 0 give 0xFF. */
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

/* Error codes: win/winerror.h (through types.h). */

/* ---- DLL entry reasons ---- */
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

/* The result matters for DLL_PROCESS_ATTACH, where FALSE makes the load fail; for the other
   reasons it is ignored. */
typedef BOOL (WINAPI *PDLLMAIN)(HINSTANCE module, DWORD reason, LPVOID reserved);
/* A placeholder signature: cast the pointer to the function's real type before calling it, or
   arguments and result won't be passed correctly. */
typedef INT_PTR (WINAPI *FARPROC)(void);

/* ---- synchronisation ---- */
typedef struct _CRITICAL_SECTION {
  /* The state hangs off this pointer, so a byte copy would refer to the same lock. Keep the
     structure at one address from initialisation to DeleteCriticalSection. */
  void* Impl;          /* owned by the stand-in */
  LONG LockCount;
  LONG RecursionCount;
  DWORD OwningThread;
  DWORD SpinCount;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

typedef struct _CONDITION_VARIABLE {
  void* Impl;
} CONDITION_VARIABLE, *PCONDITION_VARIABLE;

/* Has the same bits as WAIT_FAILED, but this one is a timeout passed in and the other a result
   handed back. */
#define INFINITE 0xFFFFFFFFu
/* A wait on several handles returns this plus an index: 2 means handles[2] ended the wait. */
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
/* Abandoned mutexes are reported as this plus the index. With at most 64 handles the results run
   from 0x80 to 0xBF, just below WAIT_IO_COMPLETION at 0xC0, so the ranges don't collide. */
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define MAXIMUM_WAIT_OBJECTS 64
#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define EVENT_ALL_ACCESS 0x001F0003u

/* ---- heaps ---- */
#define HEAP_NO_SERIALIZE 0x00000001u
/* With this flag a failed allocation raises a ZtSehException instead of returning NULL, so a NULL
   check alone won't catch it. */
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
/* Makes HeapReAlloc fail rather than move the block, for callers that hold other pointers into it. */
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u
#define HEAP_CREATE_ENABLE_EXECUTE 0x00040000u

/* ---- files ---- */
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
/* The five dispositions are exclusive choices, not bits to combine, unlike the access and share
   values above. */
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
/* Can also be the low half of a real size. When sizeHigh is passed, this value means failure only
   if GetLastError reports an error too; INVALID_SET_FILE_POINTER works the same way. */
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

/* Left incomplete, so callers can pass a pointer, usually NULL, but can't create one from this
   header. */
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

/* ---- threads ---- */
typedef DWORD (WINAPI *LPTHREAD_START_ROUTINE)(LPVOID parameter);
/* Test the result of TlsAlloc against this and not against zero, because 0 is a usable index. */
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
/* GetExitCodeThread gives this for a running thread. A thread that itself returns 259 looks the
   same, so wait on the handle to learn whether it has ended. */
#define STILL_ACTIVE 259

/* ---- structured exceptions: the stand-in raises them as C++ exceptions ---- */
#define STATUS_NO_MEMORY ((DWORD)0xC0000017u)
#define STATUS_INVALID_PARAMETER ((DWORD)0xC000000Du)

/* C linkage keeps the exported names unmangled, so C and C++ callers link to the same symbols. */
ZT_EXTERN_C_BEGIN

WINBASEAPI BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
WINBASEAPI void WINAPI GetSystemInfo(LPSYSTEM_INFO info);
WINBASEAPI void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status);

/* The value is kept per thread in the TEB. Read it straight after the failing call, since a later
   call may overwrite it. */
WINBASEAPI DWORD WINAPI GetLastError(void);
WINBASEAPI void WINAPI SetLastError(DWORD code);

WINBASEAPI DWORD WINAPI GetCurrentProcessId(void);
WINBASEAPI DWORD WINAPI GetCurrentThreadId(void);
WINBASEAPI HANDLE WINAPI GetCurrentProcess(void);
WINBASEAPI HANDLE WINAPI GetCurrentThread(void);

/* Elapsed seconds are the difference of two counts divided by the frequency: 25,000 counts at
   10,000,000 per second are 2.5 ms. */
WINBASEAPI BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
WINBASEAPI BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
/* Wraps after about 49.7 days. Subtract as DWORD to stay correct across the wrap: 0x00000010 -
   0xFFFFFFF0 = 0x20, which is 32 ms. */
WINBASEAPI DWORD WINAPI GetTickCount(void);
WINBASEAPI void WINAPI Sleep(DWORD milliseconds);
WINBASEAPI BOOL WINAPI SwitchToThread(void);

WINBASEAPI void WINAPI OutputDebugStringA(LPCSTR text);

WINBASEAPI DWORD WINAPI TlsAlloc(void);
WINBASEAPI BOOL WINAPI TlsFree(DWORD index);
/* NULL may be a stored value or a failure; the last error tells them apart. */
WINBASEAPI LPVOID WINAPI TlsGetValue(DWORD index);
WINBASEAPI BOOL WINAPI TlsSetValue(DWORD index, LPVOID value);

WINBASEAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
WINBASEAPI BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
WINBASEAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);
/* The owning thread may enter again without blocking, but has to leave as many times as it entered
   before another thread gets in. */
WINBASEAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
WINBASEAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs);
WINBASEAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);

WINBASEAPI void WINAPI InitializeConditionVariable(PCONDITION_VARIABLE cv);
/* The caller holds cs on entry; it is released during the sleep and taken again before the return,
   also on a timeout. Wakeups can be spurious, so test the condition in a loop. */
WINBASEAPI BOOL WINAPI SleepConditionVariableCS(PCONDITION_VARIABLE cv, PCRITICAL_SECTION cs, DWORD milliseconds);
WINBASEAPI void WINAPI WakeConditionVariable(PCONDITION_VARIABLE cv);
WINBASEAPI void WINAPI WakeAllConditionVariable(PCONDITION_VARIABLE cv);

/* With manualReset TRUE the event stays set until ResetEvent; with FALSE, one released waiter
   resets it. Failure gives NULL. */
WINBASEAPI HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
WINBASEAPI BOOL WINAPI SetEvent(HANDLE event);
WINBASEAPI BOOL WINAPI ResetEvent(HANDLE event);
WINBASEAPI HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
WINBASEAPI HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
WINBASEAPI BOOL WINAPI ReleaseMutex(HANDLE mutex);
WINBASEAPI DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
WINBASEAPI DWORD WINAPI WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
WINBASEAPI DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
WINBASEAPI DWORD WINAPI WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll,
                                                 DWORD milliseconds, BOOL alertable);
WINBASEAPI DWORD WINAPI SleepEx(DWORD milliseconds, BOOL alertable);
WINBASEAPI BOOL WINAPI CloseHandle(HANDLE handle);

/* Increment and Decrement return the new value, while the exchange forms return the old one: from
   5, InterlockedIncrement returns 6 but InterlockedExchangeAdd with 1 returns 5. */
WINBASEAPI LONG WINAPI InterlockedIncrement(LONG volatile* value);
WINBASEAPI LONG WINAPI InterlockedDecrement(LONG volatile* value);
WINBASEAPI LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value);
/* The new value comes before the expected one. The store took place exactly when the returned old
   value equals comparand. */
WINBASEAPI LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
WINBASEAPI LONG WINAPI InterlockedExchangeAdd(LONG volatile* target, LONG value);

WINBASEAPI HANDLE WINAPI HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
WINBASEAPI BOOL WINAPI HeapDestroy(HANDLE heap);
WINBASEAPI LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
/* On failure the old block stays valid, so keep its pointer until the result is known to be
   non-NULL. */
WINBASEAPI LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
WINBASEAPI BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block);
WINBASEAPI SIZE_T WINAPI HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
WINBASEAPI HANDLE WINAPI GetProcessHeap(void);

/* Failure is INVALID_HANDLE_VALUE, not NULL as with events, mutexes and threads. */
WINBASEAPI HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                                     DWORD disposition, DWORD flags, HANDLE templateFile);
/* At the end of a file this succeeds with zero bytes read, so a read loop has to check the count
   as well as the result. */
WINBASEAPI BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
WINBASEAPI BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
WINBASEAPI DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
WINBASEAPI DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
WINBASEAPI BOOL WINAPI FlushFileBuffers(HANDLE file);
WINBASEAPI BOOL WINAPI DeleteFileA(LPCSTR name);
WINBASEAPI BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES attributes);
WINBASEAPI DWORD WINAPI GetFileAttributesA(LPCSTR name);
WINBASEAPI DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer);
WINBASEAPI BOOL WINAPI SetCurrentDirectoryA(LPCSTR name);
WINBASEAPI UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);
WINBASEAPI UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
WINBASEAPI DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
WINBASEAPI DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
/* All bits are set, including FILE_ATTRIBUTE_DIRECTORY, so compare with this before testing single
   attributes or a missing path looks like a directory. */
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u

/* The loader: modules are shared objects; DllMain receives the process and
 * thread notifications that Windows' loader would send. */
WINBASEAPI HMODULE WINAPI LoadLibraryA(LPCSTR name);
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE module);
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
WINBASEAPI HMODULE WINAPI GetModuleHandleA(LPCSTR name);

/* Wide forms: names are converted to UTF-8 and the ANSI forms do the work. */
WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR name);
WINBASEAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR name);
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
WINBASEAPI void WINAPI OutputDebugStringW(LPCWSTR text);
WINBASEAPI HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                      LPCWSTR name);
WINBASEAPI HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
WINBASEAPI DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
/* ANSI is UTF-8 here (CP_ACP and CP_UTF8 convert alike). */
WINBASEAPI int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR wide, int units);
/* A byte count of 0 asks for the size needed, and units of -1 means the text is terminated and the
   terminator counts. For the single unit U+00E9 that gives 3: two UTF-8 bytes and the zero. */
WINBASEAPI int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int units, LPSTR text, int bytes,
                                          LPCSTR defaultChar, LPBOOL usedDefault);
WINBASEAPI int WINAPI lstrlenA(LPCSTR text);
WINBASEAPI int WINAPI lstrlenW(LPCWSTR text);
WINBASEAPI LPSTR WINAPI lstrcpyA(LPSTR to, LPCSTR from);
WINBASEAPI LPWSTR WINAPI lstrcpyW(LPWSTR to, LPCWSTR from);
/* The limit includes the terminator: copying "hello" with units 4 stores "hel" and a zero. */
WINBASEAPI LPSTR WINAPI lstrcpynA(LPSTR to, LPCSTR from, int units);
WINBASEAPI LPWSTR WINAPI lstrcpynW(LPWSTR to, LPCWSTR from, int units);
WINBASEAPI LPSTR WINAPI lstrcatA(LPSTR to, LPCSTR from);
WINBASEAPI LPWSTR WINAPI lstrcatW(LPWSTR to, LPCWSTR from);
WINBASEAPI int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);
WINBASEAPI int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b);
WINBASEAPI int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);
WINBASEAPI int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b);
/* The program's command line, rebuilt from its arguments. */
WINBASEAPI LPSTR WINAPI GetCommandLineA(void);
WINBASEAPI LPWSTR WINAPI GetCommandLineW(void);
WINBASEAPI ULONGLONG WINAPI GetTickCount64(void);
WINBASEAPI void WINAPI ExitProcess(UINT exitCode);

/* The entry points of a GUI program, as the SDK declares them. Nothing here
 * calls them: a program's main does, the way the C run-time's GUI start-up
 * would (GetModuleHandle(NULL), no previous instance, the command line after
 * the program's name, SW_SHOWDEFAULT). */
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

/* The returned handle is the caller's to close; closing it doesn't stop the thread. With
   CREATE_SUSPENDED the start routine waits for ResumeThread. */
WINBASEAPI HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                      LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId);
WINBASEAPI DWORD WINAPI ResumeThread(HANDLE thread);
WINBASEAPI BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
WINBASEAPI DWORD WINAPI GetThreadId(HANDLE thread);
WINBASEAPI BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);

ZT_EXTERN_C_END

#endif
