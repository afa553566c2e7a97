// Handles of kernel objects; events, mutexes (named ones shared by name
// within the process), waiting and closing.
#include <base/virtual_clock.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <vector>

#include "win32_internal.h"

namespace ztwin {

namespace {

// Handle values are multiples of 4 that are never reused, so a stale handle
// fails cleanly instead of naming a newer object.
constexpr uintptr_t kFirstHandle = 0x1000;

struct HandleTable {
  std::mutex lock;
  uintptr_t next = kFirstHandle;
  std::unordered_map<uintptr_t, KRef> objects;
  std::unordered_map<std::string, std::weak_ptr<KObject>> names;  // case-sensitive, like Windows
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // never destroyed: threads may outlive main
  return *t;
}

// Mutexes the calling thread owns, for abandonment at thread end.
struct OwnedMutexes {
  std::vector<std::weak_ptr<KObject>> list;
  ~OwnedMutexes() { mutexAbandonOwned(); }
};
thread_local OwnedMutexes tOwned;

// Creates or opens a named event or mutex. Returns the handle; *existed
// tells whether the name was already in use by an object of that kind.
HANDLE createNamed(KKind kind, LPCSTR name, KRef fresh, bool* existed) {
  *existed = false;
  if (!name || !*name) return handleInsert(std::move(fresh));
  HandleTable& t = table();
  KRef object;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.names.find(name);
    if (it != t.names.end()) object = it->second.lock();
    if (object && object->kind != kind) {
      SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to another kind of object
      return nullptr;
    }
    if (!object) {
      fresh->name = name;
      t.names[name] = fresh;
      object = std::move(fresh);
    } else {
      *existed = true;
    }
  }
  return handleInsert(std::move(object));
}

DWORD waitResultAfterTimeout(DWORD milliseconds) {
  ztplat::clockAdvance(static_cast<uint64_t>(milliseconds) * (ztplat::kClockTicksPerSecond / 1000));
  return WAIT_TIMEOUT;
}

// handleLookup for a call on the object: an unknown handle, or one of
// another kind, sets ERROR_INVALID_HANDLE.
KRef handleLookupOrFail(HANDLE handle, KKind kind) {
  KRef object = handleLookup(handle, kind);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Whether a wait on the object would end now for thread me.
bool readyLocked(const KObject& object, DWORD me) {
  if (object.kind == KKind::Mutex) return object.owner == 0 || object.owner == me;
  return object.signaled;
}

// Ends a satisfied wait on the object: an auto-reset event is reset, a mutex
// is taken. True when the mutex had been abandoned by its last owner.
bool acquireLocked(const KRef& object, DWORD me) {
  switch (object->kind) {
    case KKind::Event:
      if (!object->manualReset) object->signaled = false;
      return false;
    case KKind::Mutex: {
      bool abandoned = object->abandoned;
      object->abandoned = false;
      if (object->owner == me) {
        ++object->recursion;
      } else {
        object->owner = me;
        object->recursion = 1;
        mutexNoteOwned(object);
      }
      return abandoned;
    }
    default:
      return false;
  }
}

}  // namespace

HANDLE handleInsert(KRef object) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

KRef handleLookupAny(HANDLE handle) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

KRef handleLookup(HANDLE handle, KKind kind) {
  KRef object = handleLookupAny(handle);
  return object && object->kind == kind ? object : nullptr;
}

void mutexNoteOwned(const KRef& mutex) { tOwned.list.push_back(mutex); }

void mutexAbandonOwned() {
  DWORD me = currentThreadId();
  for (auto& weak : tOwned.list) {
    KRef m = weak.lock();
    if (!m) continue;
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->owner == me) {
      m->owner = 0;
      m->recursion = 0;
      m->abandoned = true;
      m->cv.notify_all();
    }
  }
  tOwned.list.clear();
}

DWORD waitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, bool (*other)(void*),
                     void* context) {
  if ((count == 0 && !other) || count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  KRef objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = handleLookupAny(handles[i]);
    if (!objects[i] || objects[i]->kind == KKind::File) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // The same object twice in a wait-all is refused, as Windows refuses it.
    for (DWORD j = 0; waitAll && j < i; ++j) {
      if (objects[j] == objects[i]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
    }
  }
  const DWORD me = currentThreadId();
  // The objects' locks are taken in address order, so that two wait-alls on
  // the same objects cannot deadlock.
  KObject* order[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) order[i] = objects[i].get();
  std::sort(order, order + count);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (waitAll) {
      for (DWORD i = 0; i < count; ++i) order[i]->lock.lock();
      bool all = true;
      for (DWORD i = 0; i < count && all; ++i) all = readyLocked(*objects[i], me);
      bool abandoned = false;
      if (all) {
        for (DWORD i = 0; i < count; ++i) abandoned = acquireLocked(objects[i], me) || abandoned;
      }
      for (DWORD i = count; i > 0; --i) order[i - 1]->lock.unlock();
      if (all && count > 0) return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
    } else {
      for (DWORD i = 0; i < count; ++i) {
        std::lock_guard<std::mutex> guard(objects[i]->lock);
        if (readyLocked(*objects[i], me)) return (acquireLocked(objects[i], me) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
      }
    }
    if (other && other(context)) return WAIT_OBJECT_0 + count;
    if (milliseconds == 0) return waitResultAfterTimeout(0);
    if (milliseconds != INFINITE &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(milliseconds)) {
      return waitResultAfterTimeout(milliseconds);
    }
    // The objects have a condition of their own each; a short pause between
    // looks stands for waiting on all of them at once.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace ztwin

using namespace ztwin;

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  auto event = std::make_shared<KObject>(KKind::Event);
  event->manualReset = manualReset != 0;
  event->signaled = initialState != 0;
  bool existed = false;
  HANDLE h = createNamed(KKind::Event, name, std::move(event), &existed);
  if (h) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL WINAPI SetEvent(HANDLE handle) {
  KRef event = handleLookupOrFail(handle, KKind::Event);
  if (!event) return FALSE;
  std::lock_guard<std::mutex> guard(event->lock);
  event->signaled = true;
  if (event->manualReset) event->cv.notify_all();
  else event->cv.notify_one();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE handle) {
  KRef event = handleLookupOrFail(handle, KKind::Event);
  if (!event) return FALSE;
  std::lock_guard<std::mutex> guard(event->lock);
  event->signaled = false;
  return TRUE;
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  auto mutex = std::make_shared<KObject>(KKind::Mutex);
  KRef keep = mutex;
  bool existed = false;
  HANDLE h = createNamed(KKind::Mutex, name, std::move(mutex), &existed);
  if (!h) return nullptr;
  KRef object = handleLookup(h, KKind::Mutex);
  // Ownership is only taken for a mutex this call created, as on Windows.
  if (initialOwner && !existed) {
    std::lock_guard<std::mutex> guard(object->lock);
    object->owner = currentThreadId();
    object->recursion = 1;
    mutexNoteOwned(object);
  }
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HandleTable& t = table();
  KRef object;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.names.find(name);
    if (it != t.names.end()) object = it->second.lock();
  }
  if (!object) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (object->kind != KKind::Mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return handleInsert(std::move(object));
}

BOOL WINAPI ReleaseMutex(HANDLE handle) {
  KRef mutex = handleLookupOrFail(handle, KKind::Mutex);
  if (!mutex) return FALSE;
  std::lock_guard<std::mutex> guard(mutex->lock);
  if (mutex->owner != currentThreadId()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--mutex->recursion == 0) {
    mutex->owner = 0;
    mutex->cv.notify_one();
  }
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  KRef object = handleLookupAny(handle);
  if (!object || object->kind == KKind::File) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  DWORD me = currentThreadId();
  std::unique_lock<std::mutex> guard(object->lock);
  auto ready = [&] { return readyLocked(*object, me); };
  if (!ready()) {
    if (milliseconds == 0) return waitResultAfterTimeout(0);
    if (milliseconds == INFINITE) {
      object->cv.wait(guard, ready);
    } else if (!object->cv.wait_for(guard, std::chrono::milliseconds(milliseconds), ready)) {
      return waitResultAfterTimeout(milliseconds);
    }
  }
  return acquireLocked(object, me) ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

DWORD WINAPI WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL) {
  // No asynchronous procedure calls are ever queued, so an alertable wait
  // ends as an ordinary one.
  return WaitForSingleObject(handle, milliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  return waitForObjects(count, handles, waitAll != 0, milliseconds, nullptr, nullptr);
}

DWORD WINAPI WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL) {
  return waitForObjects(count, handles, waitAll != 0, milliseconds, nullptr, nullptr);
}

DWORD WINAPI SleepEx(DWORD milliseconds, BOOL) {
  Sleep(milliseconds);
  return 0;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  HandleTable& t = table();
  KRef object;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    t.objects.erase(it);
    // A name lives while any handle to its object is open.
    if (!object->name.empty() && object.use_count() == 1) t.names.erase(object->name);
  }
  // The object (and a file's descriptor) goes when its last user lets go.
  return TRUE;
}

}  // extern "C"

