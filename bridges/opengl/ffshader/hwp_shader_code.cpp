// The copy of a compiled program's code into GPU memory.
#include "ffshader/hwp_shader_code.h"

#include "cil/alloc_thunks.h"
#include "cil/cil_device.h"
#include "cil/cm_context.h"
#include "cil/cil_locked_copy.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/ir/sc_ir.h"

namespace zticd {

namespace {

constexpr uint32_t kTerminatorBytes = 8;  // all one bits behind the code
constexpr HRESULT kNoEntry = static_cast<HRESULT>(0x80004005);

// The buffer kind of a program's code, also the slot kind of its address.
uint32_t codeKindOf(uint32_t programKind) {
  if (programKind == kScKindPixel) return 33;
  if (programKind == kScKindGeometry) return 24;
  return 18;
}

}  // namespace

HRESULT cilUploadShaderCode(CilDevice* device, ScCompileState* compileState, uint32_t** cursor) {
  ScCompiledShader* entry = compileState ? compileState->result : nullptr;
  // A device without a command manager has no GPU memory to give.
  if (!device || !device->cmContext || !entry) return kNoEntry;
  const uint32_t kind = codeKindOf(compileState->kind);
  const uint32_t codeBytes = entry->code ? entry->codeBytes : 0;
  const uint32_t needed = codeBytes + kTerminatorBytes;
  CilAllocRecord* block = &entry->codeBlock;
  if (block->allocation && block->size < needed) {
    cilFreeGpuMemory(block, device);
    block->allocation = nullptr;
  }
  if (!block->allocation) {
    *block = {};
    // CPU-visible: the code is copied in through a lock.
    CilAllocDesc desc = {needed, 0x46u, 0, kind, nullptr, block, 1, 0};
    const HRESULT status = cilAllocGpuMemory(&desc, device);
    if (status < 0) {
      block->allocation = nullptr;
      return status;
    }
  }
  const HRESULT status = cilCopyTerminatedThroughLock(device, block, entry->code, codeBytes);
  if (status < 0) return status;
  if (cursor && *cursor) {
    uint32_t* p = *cursor;
    cmAddAllocationRef(device->cmContext, kind, p, block->allocation, 0, 0, 0, 0);
    p[0] = block->addressWord;
    *cursor = p + 1;
  }
  return 0;
}

}  // namespace zticd
