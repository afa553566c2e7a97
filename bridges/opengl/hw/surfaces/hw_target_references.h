// The allocation reference of a bound colour target: the surface address
// its register list carries is patched to the surface's place when the
// command buffer is submitted.
#pragma once

#include <cstdint>

namespace zticd {

struct HwContext;
struct CilViewDesc;
struct CilResource;

// The allocation-reference slot kinds of the bound targets, the registers
// their addresses go to, and the view word 0 bit that says the surface
// keeps a compression companion.
constexpr uint32_t kHwRefColourTarget = 48, kHwRefColourCompanion = 49, kHwRefDepth = 50, kHwRefStencil = 52,
                   kHwRefDepthCompanion = 54;
constexpr uint32_t kHwColourBaseRegister = 0x587c, kHwColourCompanionRegister = 0x58bc;
constexpr uint32_t kHwDepthBaseRegister = 0x1c2c, kHwStencilBaseRegister = 0x1c1c,
                   kHwDepthCompanionBaseRegister = 0x181c;
constexpr uint32_t kHwViewCompanion = 0x1;

// The index of the value word of the register `regOffset` (the header's
// low 16 bits) in a register list of `count` words; -1 when the list does
// not write it.
int32_t hwListValueWord(const uint32_t* list, uint32_t count, uint32_t regOffset);

// Registers the reference for target `slot` at the command cursor, before
// the view's register list is copied there: slot kind 48, the word that
// follows the base register's header, the slice's byte offset in the
// allocation. Without a command manager, an allocation or a base register
// in the list nothing is registered.
void hwAddColourTargetReference(HwContext* hw, uint32_t slot, const CilViewDesc* view);

// The reference of the target's compression companion: slot kind 49 at the
// value word of 0x58bc in the view's register list, the companion's slice
// offset. Nothing without a companion with an allocation or without the
// register in the list.
void hwAddCompanionTargetReference(HwContext* hw, uint32_t slot, const CilViewDesc* view);

// The same for one surface of a depth-stencil view: slot kind `kind` (50
// depth, 52 stencil, 54 the depth companion) at the value word of
// `baseRegister` (0x1c2c, 0x1c1c, 0x181c) in the view's register list, the
// offset of the view's slice in the surface's allocation.
void hwAddDepthTargetReference(HwContext* hw, uint32_t kind, const CilViewDesc* view, const CilResource* surface,
                               uint32_t baseRegister);

// Registers a null reference at the command cursor: slot `slot` of slot
// kind `kind` (48 colour, 49 colour companion, 55 fast clear, 50 depth, 54
// depth companion, 52 stencil) is unbound, and the command buffer's slot
// table forgets what it held there. No command word is written; without a
// command manager nothing is registered.
void hwAddNullTargetReference(HwContext* hw, uint32_t kind, uint32_t slot);

// In a new command buffer: writes the base address register of every bound
// colour target (and of its compression companion) and depth, stencil and
// depth-companion surface again at the
// command cursor, each with its reference, so that the buffer lists every
// surface its draws write (the chip keeps the registers; the kernel learns
// from the list which submission uses the surface).
void hwReferenceBoundTargets(HwContext* hw);

}  // namespace zticd
