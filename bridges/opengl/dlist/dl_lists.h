// The list store: the share group's list table, which maps a list name to
// its DisplayList, the name commands, the freeing of lists, and what lists
// do when a context loses current or is destroyed.
#pragma once

#include <cstdint>

#include <windows.h>

#include "context/records/dl_records.h"
#include "glcore/name_table.h"

namespace zticd {

// Holds the list table's lock (the shared-object lock) for a scope: around
// a lookup that marks a list in use, its release from use, and freeing, as
// a context sharing the table on another thread may delete or replace the
// list meanwhile.
class DlTableLock {
 public:
  explicit DlTableLock(const NameTable* table) : lock_(table->lock) {
    if (lock_) EnterCriticalSection(lock_);
  }
  ~DlTableLock() {
    if (lock_) LeaveCriticalSection(lock_);
  }
  DlTableLock(const DlTableLock&) = delete;
  DlTableLock& operator=(const DlTableLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

// The list stored under a name, or null; takes no lock.
DisplayList* dlLookupList(const NameTable* table, uint32_t name);
// The list table's free callback: releases the list's resources, frees its
// resource table, its code block and the record. Always true. A list that
// is running is only marked: its last call frees it.
bool dlFreeList(GlContext* gc, void* list);
// Calls the lose-current procedure of every resource of every list.
void dlLoseCurrentLists(GlContext* gc);
// Module initialisation and destruction of a context.
void dlInitContext(GlContext* gc);
void dlFreeContext(GlContext* gc);

}  // namespace zticd
