// Shader constants: the GPU buffer of a shader's constant block and its
// upload, through the chip rendering layer's resource update or a locked
// copy, followed by the stage's constant-update packets.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_neighbours.h"

namespace zticd {

struct CilDevice;

enum : uint32_t {
  kCilPixelShaderType = 0xFFFF,
  kCilVertexShaderType = 0xFFFE,
};

// A shader's constant block.
struct CilConstantBlock {
  uint32_t typeWord;  // 0xFFFF pixel shader, 0xFFFE vertex shader, else another stage
  const void* data;
  uint32_t size;  // bytes of constant data
  uint32_t dirty;
  uint32_t gpuPendingMask;  // GPUs whose copy is not up to date
  CilAllocRecord allocation;
};

HRESULT cilAllocConstantBuffer(CilConstantBlock* block, CilDevice* device);
HRESULT cilUploadConstants(CilDevice* device, CilConstantBlock* block, uint32_t** cursor);

}  // namespace zticd
