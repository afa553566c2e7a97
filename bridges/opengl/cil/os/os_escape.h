// Private escapes to the kernel driver: the records, the sender and the
// rewriting towards the alternative library.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <win/d3dkmthk.h>

#include "cil/cm_context.h"

namespace zticd {

struct AdapterRecordHead;

// The 24-byte form: type, code and four arguments.
struct UmdEscape24 {
  uint32_t type;
  uint32_t code;
  uint32_t args[4];  // words 2 to 5
};
static_assert(sizeof(UmdEscape24) == 24, "the short escape record is 24 bytes");

// The 40-byte form: type, code, one argument, then answer words 4 to 9.
struct UmdEscape40 {
  uint32_t type;  // 1 general, 2 device set-up
  uint32_t code;
  uint32_t argument;
  uint32_t zero;
  uint32_t answer[6];  // words 4 to 9
};
static_assert(sizeof(UmdEscape40) == 40, "the escape record is 40 bytes");
static_assert(offsetof(UmdEscape40, answer) == 16, "answers start at word 4");

// The 520-byte counter form: request word, a zero word, 512 answer bytes.
struct UmdEscape520 {
  uint32_t request;  // 0 when a counter begins, 1 when it ends
  uint32_t zero;
  uint8_t answer[512];
};
static_assert(sizeof(UmdEscape520) == 520, "the counter escape record is 520 bytes");

// The 16-byte form the alternative library takes.
struct VmiEscape {
  uint32_t code;
  uint32_t value1;  // the argument on the way in, the first answer back
  uint32_t value2;  // the second answer
  uint32_t zero;
};
static_assert(sizeof(VmiEscape) == 16, "the alternative escape record is 16 bytes");

constexpr uint32_t kEscapeGeneral = 1;
constexpr uint32_t kEscapeDeviceSetup = 2;

struct EscapeRequest {
  CmContext* context;
  uint32_t engine;  // 0 or 1
  uint32_t spare;
  void* record;
  uint32_t size;
};

// Sends the record on the context's adapter, device and the engine's kernel
// context. The status of D3DKMTEscape, or 0 for an escape that the
// alternative-library rules answer or drop.
NTSTATUS osEscape(const EscapeRequest* request);

// Sends a 40-byte {type, code} escape with one argument; the answer words
// land in *escape (zeroed first).
NTSTATUS osEscape40(CmContext* context, uint32_t engine, uint32_t type, uint32_t code, uint32_t argument,
                    UmdEscape40* escape);

// Page-write tracking: the layout, and attaching (code 3) or detaching
// (code 4) the tracking directory and handle array.
struct PageTableLayout {
  uint32_t slots;
  uint32_t wordBytes;  // 4 or 8
};
NTSTATUS osQueryPageTableLayout(CmContext* context, PageTableLayout* layout);
NTSTATUS osPageTableEscape(CmContext* context, uint32_t code, void* directory, void* handles);

}  // namespace zticd

namespace zticd {

// Page-write tracking of client memory. The directory and the handle array
// (slots x wordBytes bytes each, zeroed) belong to the caller; the kernel
// driver fills them on an attach and maps one tracking table per slot.
struct PageTracker {
  CmContext* context;
  PageTableLayout layout;
  void* directory;
  void* handles;
  uint32_t stopped;  // 1 once a lookup missed twice: every page counts as written
};

// Bit 6 of a tracking word: the page was written since the bit was cleared.
constexpr uint64_t kPageWrittenBit = 0x40;

// 1 when the page holding `address` was written since its bit was last
// cleared (or tracking has stopped), else 0. A missing table or a tracking
// word of 0 sends one refresh (code 3); missing again stops tracking.
uint32_t osPageWritten(PageTracker* tracker, uintptr_t address);
// Clears the written bit of the page holding `address`, when tracked.
void osPageTaken(PageTracker* tracker, uintptr_t address);
// The tracking word (layout.wordBytes bytes) of the page holding `address`,
// or null when its slot has no table; sends nothing.
void* osPageTrackingWord(const PageTracker* tracker, uintptr_t address);

}  // namespace zticd
