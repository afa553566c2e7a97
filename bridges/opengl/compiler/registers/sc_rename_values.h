// Value renaming: every value of a temporary register (a web of the value
// lists one instruction defines or reads together) moves to a fresh
// register of its own, keeping its component positions, so that unrelated
// uses of one source-level temporary stop sharing a register.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// First fresh codes: general registers (scalar form: four codes a
// register), kind-1 registers.
constexpr uint32_t kScRenamedBase = 0x1EA00;
constexpr uint32_t kScRenamedKind1Base = 0xD000;

// The next fresh code: kind 1 0xD000 + n; whole-register form 0x1EA00 + n;
// per-component form 0x1EA00 + 4 n plus `component`'s low two bits.
uint32_t scNewRenamedRegister(uint32_t kind1, uint32_t component, ScCompileState* state);

// Renames the web of value list `list` of the current register file
// (built): 1 when it was renamed, 0 when it is left as it is (a value
// fixed by the program's interface, read after the program or by an
// indexed read, or two registers meeting at one component position).
int32_t scRenameValueWeb(int32_t list, ScCompileState* state);

// Renames the temporaries of register files 0 and 1: 0 or the failure code
// of a value-table build.
int32_t scRewriteTempValues(ScCompileState* state);

}  // namespace zticd
