// The client table in force on each thread. The runtime keeps its own copy per
// thread of the table a driver hands it, taking only as many entries as the
// table's count allows, so that the entry points never read past what the
// driver offered and the runtime can withdraw every copy when the driver
// unloads.
#include <pthread.h>

#include <mutex>

#include "runtime_internal.h"

namespace ztplat {
namespace {

// One thread's copy, linked into the list of all copies.
struct ThreadClientTable {
  RuntimeClientTable table;          // what the entry points jump through
  const RuntimeClientTable* source;  // the table last installed (null: none)
  ThreadClientTable* prev;
  ThreadClientTable* next;
};

std::mutex tableListLock;
ThreadClientTable* tableListHead = nullptr;

void fillNoop(RuntimeClientTable* table) { *table = runtimeNoopTableData; }

void linkCopy(ThreadClientTable* copy) {
  std::lock_guard<std::mutex> guard(tableListLock);
  copy->prev = nullptr;
  copy->next = tableListHead;
  if (tableListHead != nullptr) tableListHead->prev = copy;
  tableListHead = copy;
}

void unlinkCopy(ThreadClientTable* copy) {
  std::lock_guard<std::mutex> guard(tableListLock);
  if (copy->prev != nullptr) copy->prev->next = copy->next;
  else tableListHead = copy->next;
  if (copy->next != nullptr) copy->next->prev = copy->prev;
}

// The calling thread's copy. It stays valid for as long as the thread runs:
// a thread that ends frees it (the key's destructor), but the thread that
// ends the process keeps it, since the program's exit handlers and the
// runtime's own process end, which run after the C run-time has destroyed
// the thread's C++ thread-local objects, still make contexts not current.
// Copies still listed then are reachable from the list until the process
// is gone.
__thread ThreadClientTable* tCopy = nullptr;

void releaseThreadCopy(void* value) {
  auto* copy = static_cast<ThreadClientTable*>(value);
  if (ztCurrentTeb.glTable == &copy->table) ztCurrentTeb.glTable = nullptr;
  if (tCopy == copy) tCopy = nullptr;
  unlinkCopy(copy);
  delete copy;
}

pthread_key_t copyKey() {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    pthread_key_create(&made, releaseThreadCopy);
    return made;
  }();
  return key;
}

ThreadClientTable* callingThreadCopy() {
  if (tCopy == nullptr) {
    auto* copy = new ThreadClientTable{};
    fillNoop(&copy->table);
    copy->source = nullptr;
    linkCopy(copy);
    tCopy = copy;
    pthread_setspecific(copyKey(), copy);
  }
  return tCopy;
}

}  // namespace

void runtimeInstallClientTable(const RuntimeClientTable* table) {
  if (table == nullptr) {
    ztCurrentTeb.glTable = nullptr;
    if (tCopy != nullptr) {
      std::lock_guard<std::mutex> guard(tableListLock);
      tCopy->source = nullptr;
      fillNoop(&tCopy->table);
    }
    return;
  }
  ThreadClientTable* copy = callingThreadCopy();
  int taken = table->count;
  if (taken < 0) taken = 0;
  if (taken > runtimeGlClientEntryCount) taken = runtimeGlClientEntryCount;
  {
    std::lock_guard<std::mutex> guard(tableListLock);
    copy->source = table;
    copy->table.count = runtimeGlClientEntryCount;
    for (int k = 0; k < runtimeGlSlotCount; ++k) {
      RuntimeGlProc entry = k < taken ? table->slots[k] : nullptr;
      copy->table.slots[k] = entry != nullptr ? entry : runtimeNoopTableData.slots[k];
    }
  }
  ztCurrentTeb.glTable = &copy->table;
}

const RuntimeClientTable* runtimeInstalledClientTable() {
  return tCopy != nullptr ? tCopy->source : nullptr;
}

const RuntimeClientTable* runtimeClientTableInForce() {
  const auto* table = static_cast<const RuntimeClientTable*>(ztCurrentTeb.glTable);
  return table != nullptr ? table : &runtimeNoopTableData;
}

void runtimeClearAllClientTables() {
  std::lock_guard<std::mutex> guard(tableListLock);
  for (ThreadClientTable* copy = tableListHead; copy != nullptr; copy = copy->next) {
    copy->source = nullptr;
    fillNoop(&copy->table);
  }
}

}  // namespace ztplat
