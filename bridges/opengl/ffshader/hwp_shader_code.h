// The copy of a compiled program's code into GPU memory.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CilDevice;
struct ScCompileState;

// Copies the 64-bit code words of the compile state's current output entry
// into the entry's GPU code block (allocated when missing), followed by an
// 8-byte terminator of all one bits, and keeps the block in the entry. With
// a cursor, also writes the block's address dword there with its
// reference and advances the cursor by one. Negative when GPU memory could not be
// had or there is no entry.
HRESULT cilUploadShaderCode(CilDevice* device, ScCompileState* compileState, uint32_t** cursor);

}  // namespace zticd
