/*
 * Reduces a kernel context's buffer query to one bool.
 */
#include "hw_context_kernel_probe.h"

#include "dxgkrnl_control.h"

bool hwProbeKernelContextLive(uint32_t hContext) {
  ztplat::DxgkContextBuffers buffers;
  // A nonzero status short-circuits, so buffers is read only after success.
  return ztplat::dxgkContextBuffers(hContext, &buffers) == 0 && buffers.commandBuffer != nullptr;
}
