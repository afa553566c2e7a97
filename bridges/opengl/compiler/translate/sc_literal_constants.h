// The literal constants of a compiled program (its own constant
// definitions) in a GPU constant block of their own, written after each
// compile and again for GPUs of a multi-GPU device that still lack them.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_resource.h"
#include "compiler/driver/sc_resource_usage.h"

namespace zticd {

struct CilDevice;

// What the upload reads of a compiled program: its kind, its constant
// register count, the literal masks of its usage block and the values of
// its constant groups (16 registers of four words each), and the block and
// pending-GPU mask it keeps.
struct ScLiteralConstants {
  uint32_t programKind;    // 0xFFFF pixel
  uint32_t constantCount;  // n
  const HwShaderUsage* usage;
  const uint32_t (*groupValues)[64];
  CilAllocRecord block;
  uint32_t pendingGpuMask;  // GPUs still lacking the block's data (more than one GPU only)
};

// Creates and fills the literal block: 0, or 0x8007000E when the block
// could not be had. A failed command reservation leaves the literals
// unwritten and still returns 0.
HRESULT scUploadShaderConstants(ScLiteralConstants* constants, CilDevice* device);
// Writes each run of consecutive literal registers of each group into the
// block (update kind `mode`, flag 0x100) on every GPU: 0, or 0x80004005
// without command space.
HRESULT scWriteLiteralConstants(ScLiteralConstants* constants, CilDevice* device, uint32_t mode);

}  // namespace zticd
