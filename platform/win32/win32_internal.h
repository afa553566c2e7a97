// Shared internals of libwin32.so: kernel objects and their handles, the
// loader's thread notifications, failure injection and small helpers.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ztwin {

enum class KKind : uint32_t { Event = 1, Mutex, Thread, File };

// One record for every kernel object a HANDLE can name. Only the fields of
// its kind are used; lock and cv guard the state fields.
struct KObject {
  KKind kind;
  std::mutex lock;
  std::condition_variable cv;
  std::string name;  // named events and mutexes; empty otherwise
  // events and threads: signalled state (a thread is signalled once it ended)
  bool manualReset = false;
  bool signaled = false;
  // mutexes
  DWORD owner = 0;  // thread id, 0 when free
  uint32_t recursion = 0;
  bool abandoned = false;
  // threads
  DWORD threadId = 0;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspendCount = 0;
  // kind-specific body owned by the object (files), released with it
  void* body = nullptr;
  void (*destroyBody)(void* body) = nullptr;

  explicit KObject(KKind k) : kind(k) {}
  ~KObject() {
    if (destroyBody) destroyBody(body);
  }
  KObject(const KObject&) = delete;
  KObject& operator=(const KObject&) = delete;
};

using KRef = std::shared_ptr<KObject>;

HANDLE handleInsert(KRef object);
// The object behind a handle when it is of the given kind; null otherwise.
KRef handleLookup(HANDLE handle, KKind kind);
KRef handleLookupAny(HANDLE handle);

// The calling thread's id (fills the TEB on first use).
DWORD currentThreadId();

// Mutex ownership bookkeeping: a thread that ends while owning mutexes
// abandons them, so that their waiters wake with WAIT_ABANDONED.
void mutexNoteOwned(const KRef& mutex);
void mutexAbandonOwned();

// The wait of WaitForMultipleObjects: any or all of the objects, or, when
// other is given, a condition of the caller (result WAIT_OBJECT_0 + count).
DWORD waitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, bool (*other)(void*),
                     void* context);

// Sends DLL_THREAD_ATTACH or DLL_THREAD_DETACH to every loaded module.
void loaderNotifyThread(DWORD reason);
// Windows path of a module loaded through LoadLibraryA.
bool loaderModulePath(HMODULE module, std::string* path);

// Failure injection: true when this call is the one armed to fail.
bool injectFailure(std::atomic<uint32_t>& counter);
extern std::atomic<uint32_t> gFailHeapAlloc;
extern std::atomic<uint32_t> gFailHeapCreate;
extern std::atomic<uint32_t> gFailHeapReAlloc;
extern std::atomic<uint32_t> gFailInitCs;

// Copies text and its terminator into a caller's buffer with the usual
// Win32 length rule: on success the length without the terminator, when
// the buffer is too small the size needed including it.
DWORD copyOutString(const std::string& text, LPSTR buffer, DWORD size);

// Windows error code for a host errno.
DWORD errnoToWin32(int error);

// Whether the debug output also goes to stderr (ZT_DEBUG_OUTPUT=1).
bool debugEcho();

// UTF-16 text (NUL-terminated, or `units` long when units >= 0) as UTF-8;
// unpaired surrogates become U+FFFD.
std::string wideToUtf8(LPCWSTR text, int units = -1);
std::u16string utf8ToWide(const std::string& text);
// A resource name of the wide functions: an integer atom passes unchanged,
// text is converted into `storage`.
LPCSTR wideNameArgument(LPCWSTR name, std::string* storage);

}  // namespace ztwin
