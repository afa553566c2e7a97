// The form every table of GL entry points takes: a count (always 336, the
// OpenGL 1.1 set the runtime may take from a client table) followed by one
// entry per slot of the GL name table.
#pragma once

#include <atomic>
#include <cstdint>

namespace zticd {

constexpr int kGlSlotCount = 810;
constexpr int kGlClientEntryCount = 336;

using GlProc = void (*)();

struct GlDispatchTable {
  int32_t count;
  GlProc slots[kGlSlotCount];
};

// The GL function names without the "gl" prefix, in slot order.
extern const char* const GlNameTable[kGlSlotCount];
// Bytes of arguments each function takes under the 32-bit stdcall convention
// (4 per integer, enumerant, float or pointer, 8 per double).
extern const uint8_t glArgBytes[kGlSlotCount];

// The six static tables.
extern const GlDispatchTable icdClientStubTable;
extern const GlDispatchTable icdMtClientTable;
extern const GlDispatchTable icdGetProcThunkTable;
extern const GlDispatchTable gcImmediateTable;
extern GlDispatchTable gcSaveTable;
extern const GlDispatchTable gcNoopTable;

// The shared no-op entry that takes one 32-bit argument and returns 0; its
// address ends the threaded code of every display list.
uint32_t nopReturnZeroArgBytes4(uint32_t);

// The client table in force for the whole process: the function array of
// icdClientStubTable or icdMtClientTable. Every make-current stores it and
// the thunks of any thread read it without a lock: one word, the last store
// wins, and both tables it can name are constant.
extern std::atomic<const GlProc*> icdCurrentClientTable;

}  // namespace zticd
