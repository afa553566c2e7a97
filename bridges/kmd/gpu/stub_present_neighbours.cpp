// Stand-ins of the neighbours that present and scan-out call until they
// land: the packed-pixel outputs' registers and the video frame queue.
// Each records its call; those that answer return what a test chose
// (default: nothing to do).
#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/engine_2d.h"

// No packed-pixel output has registers until the conversion code sets them
// up; a test may give every output the same ones.
void ZtgmPackedPixelOutput(AdapterContext*, uint32_t, PackedPixelOutputRegs* regs) {
  regs->addressRegister = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelOutputAddressRegister", 0));
  regs->strideRegister = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelOutputStrideRegister", 0));
  regs->firstWord = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelOutputFirstWord", 0));
  regs->secondWord = static_cast<uint32_t>(ZtgmStubResult("ZtgmPackedPixelOutputSecondWord", 0));
}

