// Kernel handles and object references.
#include <unordered_map>

#include "ntos_internal.h"

namespace ztplat {

namespace {

// Two indexes to the same headers: handles by handle value, bodies by the object pointer that
// drivers see. An entry in handles stands for one reference; an entry in bodies holds none and
// must be removed by ntosUnregisterObjectBody before the object goes away.
struct HandleState {
  std::mutex lock;
  std::unordered_map<uintptr_t, NtosObjectHeader*> handles;
  std::unordered_map<const void*, NtosObjectHeader*> bodies;
  uintptr_t next = 0x1004;
};

HandleState& handleState() {
  static HandleState* s = new HandleState;
  return *s;
}

// What an opaque POBJECT_TYPE really points to here. ObReferenceObjectByHandle casts back to this
// struct, so a non-null type must come from PsThreadType or ExEventObjectType.
struct TypeTag {
  NtosObjectKind kind;
};
TypeTag gThreadType{NtosObjectKind::kThread};
TypeTag gEventType{NtosObjectKind::kEvent};
POBJECT_TYPE gThreadTypePointer = reinterpret_cast<POBJECT_TYPE>(&gThreadType);
POBJECT_TYPE gEventTypePointer = reinterpret_cast<POBJECT_TYPE>(&gEventType);

}  // namespace

// Takes over a reference the caller already holds and does not add one; ZwClose later drops it.
// Values step by 4 (0x1004, 0x1008, ...), so a closed handle's value is not handed out again by
// the next create.
HANDLE ntosCreateHandle(NtosObjectHeader* object) {
  HandleState& h = handleState();
  std::lock_guard<std::mutex> guard(h.lock);
  uintptr_t value = h.next;
  h.next += 4;
  h.handles[value] = object;
  return reinterpret_cast<HANDLE>(value);
}

NtosObjectHeader* ntosReferenceHandle(HANDLE handle, NtosObjectKind kind) {
  HandleState& h = handleState();
  std::lock_guard<std::mutex> guard(h.lock);
  auto it = h.handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == h.handles.end() || it->second->kind != kind) return nullptr;
  // Counted while the lock is held: as long as the entry is in the table its own reference keeps
  // the object alive, so a concurrent ZwClose cannot destroy it between lookup and increment.
  __atomic_add_fetch(&it->second->references, 1, __ATOMIC_SEQ_CST);
  return it->second;
}

void ntosReferenceObject(NtosObjectHeader* object) { __atomic_add_fetch(&object->references, 1, __ATOMIC_SEQ_CST); }

// The thread that brings the count to 0 runs destroy, if there is one. The caller must not use the
// object afterwards.
void ntosDereferenceObject(NtosObjectHeader* object) {
  if (__atomic_sub_fetch(&object->references, 1, __ATOMIC_SEQ_CST) == 0 && object->destroy) object->destroy(object);
}

// Returns the header without adding a reference, so the caller needs some other guarantee that the
// object stays alive.
NtosObjectHeader* ntosFindObjectByBody(const void* body) {
  HandleState& h = handleState();
  std::lock_guard<std::mutex> guard(h.lock);
  auto it = h.bodies.find(body);
  return it == h.bodies.end() ? nullptr : it->second;
}

void ntosRegisterObjectBody(const void* body, NtosObjectHeader* object) {
  std::lock_guard<std::mutex> guard(handleState().lock);
  handleState().bodies[body] = object;
}

void ntosUnregisterObjectBody(const void* body) {
  std::lock_guard<std::mutex> guard(handleState().lock);
  handleState().bodies.erase(body);
}

uint32_t ntosOpenHandleCount() {
  std::lock_guard<std::mutex> guard(handleState().lock);
  return static_cast<uint32_t>(handleState().handles.size());
}

}  // namespace ztplat

using namespace ztplat;

// Exported with the kernel's double indirection: drivers pass *PsThreadType, which is the address
// of a TypeTag.
POBJECT_TYPE* PsThreadType = &gThreadTypePointer;
POBJECT_TYPE* ExEventObjectType = &gEventTypePointer;

NTSTATUS ZwClose(HANDLE handle) {
  NtosObjectHeader* object = nullptr;
  {
    HandleState& h = handleState();
    std::lock_guard<std::mutex> guard(h.lock);
    auto it = h.handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == h.handles.end()) return STATUS_INVALID_HANDLE;
    object = it->second;
    h.handles.erase(it);
  }
  // Done after the lock is released, because destroy may call ntosUnregisterObjectBody, which
  // takes the same lock. The erased entry's reference is the one dropped here.
  ntosDereferenceObject(object);
  return STATUS_SUCCESS;
}

// On success the caller gets the body, not the header, and owns one new reference to release with
// ObfDereferenceObject. A null type accepts an object of any kind; access mask and processor mode
// are ignored.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK, POBJECT_TYPE type, KPROCESSOR_MODE, PVOID* object,
                                   PVOID) {
  if (!object) return STATUS_INVALID_PARAMETER;
  HandleState& h = handleState();
  std::lock_guard<std::mutex> guard(h.lock);
  auto it = h.handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == h.handles.end()) return STATUS_INVALID_HANDLE;
  if (type && reinterpret_cast<const TypeTag*>(type)->kind != it->second->kind) return STATUS_OBJECT_TYPE_MISMATCH;
  __atomic_add_fetch(&it->second->references, 1, __ATOMIC_SEQ_CST);
  *object = it->second->body;
  return STATUS_SUCCESS;
}

LONG_PTR ObfReferenceObject(PVOID body) {
  NtosObjectHeader* object = ntosFindObjectByBody(body);
  // A body that was never registered is tolerated: nothing is counted and 1 is returned.
  // ObfDereferenceObject answers 0 in the same case.
  if (!object) return 1;
  return __atomic_add_fetch(&object->references, 1, __ATOMIC_SEQ_CST);
}

// Returns -1 for an unregistered body, so a test can tell it from a real count.
long ztplat::ntosObjectReferences(const void* body) {
  NtosObjectHeader* object = ntosFindObjectByBody(body);
  return object ? __atomic_load_n(&object->references, __ATOMIC_ACQUIRE) : -1;
}

LONG_PTR ObfDereferenceObject(PVOID body) {
  NtosObjectHeader* object = ntosFindObjectByBody(body);
  if (!object) return 0;
  // The new count is kept in a local because destroy may free the header before the return.
  LONG left = __atomic_sub_fetch(&object->references, 1, __ATOMIC_SEQ_CST);
  if (left == 0 && object->destroy) object->destroy(object);
  return left;
}
