// The client table in force on each thread. The runtime keeps its own copy per
// thread of the table a driver hands it, taking only as many entries as the
// table's count allows, so that the entry points never read past what the
// driver offered and the runtime can withdraw every copy when the driver
// unloads.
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

// Owns the calling thread's copy and releases it when the thread ends.
struct ThreadCopyOwner {
  ThreadClientTable* copy = nullptr;
  ~ThreadCopyOwner() {
    if (copy == nullptr) return;
    if (ztCurrentTeb.glTable == &copy->table) ztCurrentTeb.glTable = nullptr;
    unlinkCopy(copy);
    delete copy;
  }
};

thread_local ThreadCopyOwner threadCopy;

ThreadClientTable* callingThreadCopy() {
  if (threadCopy.copy == nullptr) {
    auto* copy = new ThreadClientTable{};
    fillNoop(&copy->table);
    copy->source = nullptr;
    linkCopy(copy);
    threadCopy.copy = copy;
  }
  return threadCopy.copy;
}

}  // namespace

void runtimeInstallClientTable(const RuntimeClientTable* table) {
  if (table == nullptr) {
    ztCurrentTeb.glTable = nullptr;
    if (threadCopy.copy != nullptr) {
      std::lock_guard<std::mutex> guard(tableListLock);
      threadCopy.copy->source = nullptr;
      fillNoop(&threadCopy.copy->table);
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
  return threadCopy.copy != nullptr ? threadCopy.copy->source : nullptr;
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
