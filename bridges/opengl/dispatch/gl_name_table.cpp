// The GL name table and the argument sizes of every slot, from the GL
// function list.
#include "dispatch/gl_entry_decls.h"

namespace zticd {
namespace {

// The list must hold one line per slot, numbered 0, 1, 2, ... in order:
// every table of GL entry points is indexed by these numbers.
constexpr int kListedSlots[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) slot,
#include "gl_functions.inc"
#undef GL_FUNC
};
static_assert(sizeof(kListedSlots) / sizeof(kListedSlots[0]) == kGlSlotCount,
              "the GL function list has one line per slot");

constexpr bool slotsInOrder() {
  for (int k = 0; k < kGlSlotCount; ++k) {
    if (kListedSlots[k] != k) return false;
  }
  return true;
}
static_assert(slotsInOrder(), "the GL function list is numbered in slot order");

}  // namespace

extern const char* const GlNameTable[kGlSlotCount] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) #Name,
#include "gl_functions.inc"
#undef GL_FUNC
};

extern const uint8_t glArgBytes[kGlSlotCount] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) argBytes,
#include "gl_functions.inc"
#undef GL_FUNC
};

}  // namespace zticd
