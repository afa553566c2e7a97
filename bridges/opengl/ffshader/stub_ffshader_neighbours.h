// Stand-ins for what the fixed-function emulation and the hardware shader
// creation call of parts not built yet:
// - cilUploadShaderCode: the chip-interface copy of a compiled program's
//   code into GPU memory; answers E_NOTIMPL and makes nothing resident.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CilDevice;
struct ScCompileState;

// Copies the output entry's code words into GPU memory and records where
// they lie (cursor: optional reserved command space).
HRESULT cilUploadShaderCode(CilDevice* device, ScCompileState* compileState, uint32_t** cursor);
// Calls of the stand-in, for tests.
extern uint32_t cilUploadShaderCodeCalls;

}  // namespace zticd
