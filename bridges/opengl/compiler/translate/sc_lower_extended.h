// Lowering of the system's own extended operations (ids 643-675, written
// by the GLSL front end for built-in functions the published instruction
// set lacks): natural exponential and logarithm, sign, floating modulo,
// linear mix, step, smooth step, normalisation of two to four components,
// any and all of booleans, the single-word operations and the signed
// division of sign-and-magnitude values.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

#define ZT_SC_EXTENDED_LOWERINGS(X)                                                                             \
  X(scLowerInternal643) X(scLowerInternal644) X(scLowerInternal645) X(scLowerInternal646) X(scLowerInternal647) \
  X(scLowerInternal648) X(scLowerInternal649) X(scLowerInternal651) X(scLowerInternal652) X(scLowerInternal653) \
  X(scLowerInternal654) X(scLowerInternal655) X(scLowerInternal660) X(scLowerInternal661) X(scLowerInternal662) \
  X(scLowerInternal663) X(scLowerInternal665) X(scLowerInternal667) X(scLowerInternal668) X(scLowerInternal669) \
  X(scLowerInternal674) X(scLowerInternal675)

// Each returns 1 when every emission succeeded (the single-word ones the
// emitter's answer), else 0.
#define ZT_SC_DECLARE_EXTENDED_LOWERING(name) uint32_t name(ScCompileOptions*, ScInstr*, ScMachineInstr**);
ZT_SC_EXTENDED_LOWERINGS(ZT_SC_DECLARE_EXTENDED_LOWERING)
#undef ZT_SC_DECLARE_EXTENDED_LOWERING

}  // namespace zticd
