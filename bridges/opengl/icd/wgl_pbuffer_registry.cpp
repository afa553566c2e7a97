// The pbuffer registry: registered pbuffers and the DCs handed out for them.
#include "icd/icd_process.h"
#include "icd/wgl_registry.h"

namespace zticd {

namespace {

// Keeps the pbuffers in one singly linked list, each with a list of its own DC entries, linked
// through the records' next fields, so nothing is allocated or freed here. Registration, removal
// and the lookups by handle or DC hold pbufferListLock for their walk only; a returned record is
// no longer covered by it.
PbufferRecord* pbufferHead = nullptr;

struct PbufferListGuard {
  PbufferListGuard() { icdLock(&pbufferListLock.cs); }
  ~PbufferListGuard() { icdUnlock(&pbufferListLock.cs); }
};

}  // namespace

PbufferRecord* icdPbufferListHead() { return pbufferHead; }

void icdRegisterPbuffer(PbufferRecord* record) {
  PbufferListGuard guard;
  if (!pbufferHead) {
    record->next = nullptr;
    pbufferHead = record;
    return;
  }
  // The first record stays at the head and later ones go in right behind it: registering A, B, C
  // gives A, C, B.
  record->next = pbufferHead->next;
  pbufferHead->next = record;
}

void icdUnregisterPbuffer(PbufferRecord* record) {
  PbufferListGuard guard;
  // p addresses the link itself, so removing the head needs no special case; an unlisted record
  // changes nothing.
  for (PbufferRecord** p = &pbufferHead; *p; p = &(*p)->next) {
    if (*p == record) {
      *p = record->next;
      record->next = nullptr;
      return;
    }
  }
}

PbufferRecord* icdFindPbuffer(HANDLE handle) {
  if (!handle) return nullptr;
  PbufferListGuard guard;
  for (PbufferRecord* p = pbufferHead; p; p = p->next)
    if (p->handle == handle) return p;
  return nullptr;
}

void icdAddPbufferDC(PbufferRecord* record, PbufferDC* entry) {
  PbufferListGuard guard;
  entry->next = record->dcList;
  record->dcList = entry;
}

void icdRemovePbufferDC(PbufferDC* entry, PbufferRecord* record) {
  PbufferListGuard guard;
  for (PbufferDC** p = &record->dcList; *p; p = &(*p)->next) {
    if (*p == entry) {
      *p = entry->next;
      entry->next = nullptr;
      return;
    }
  }
}

// Takes no lock itself; icdFindPbufferOfDC calls it with pbufferListLock held.
PbufferDC* icdFindPbufferDCEntry(PbufferDC* first, HDC hdc) {
  for (PbufferDC* e = first; e; e = e->next)
    if (e->hdc == hdc) return e;
  return nullptr;
}

PbufferRecord* icdFindPbufferOfDC(HDC hdc) {
  if (!hdc) return nullptr;
  PbufferListGuard guard;
  for (PbufferRecord* p = pbufferHead; p; p = p->next)
    if (icdFindPbufferDCEntry(p->dcList, hdc)) return p;
  return nullptr;
}

LRESULT CALLBACK icdPbufferWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

int32_t icdDcPixelFormat(HDC hdc) {
  // A null DC matches no pbuffer and falls through to the GDI lookup.
  if (PbufferRecord* pbuffer = icdFindPbufferOfDC(hdc)) return pbuffer->pixelFormat;
  return icdGdiPixelFormat(hdc);
}

}  // namespace zticd
