// Stand-ins for the final program assembly, which is not built yet:
// - scComputeFinalSize answers 1 (the variant needs patching: nothing can
//   tell otherwise) after copying the stage's applied key into its lookup
//   key unreduced;
// - scAssembleFinalCode answers 0x80004005 (no patch emitters).
// The control lets the shader objects' tests choose other answers.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct ScCompileState;
struct ScFinalizeContext;

struct ScFinalAssemblyStubControl {
  uint32_t finalSize;       // scComputeFinalSize's answer (default 1)
  HRESULT assembleResult;   // scAssembleFinalCode's answer (default 0x80004005)
  uint32_t finalSizeCalls;
  uint32_t assembleCalls;
};
extern ScFinalAssemblyStubControl scFinalAssemblyStubs;
void scResetFinalAssemblyStubs();

// 1 when the variant needs patching, 0 when the compiled program serves.
uint32_t scComputeFinalSize(ScFinalizeContext* context, ScCompileState* state);
// 0, 0x8007000E or 0x80004005.
HRESULT scAssembleFinalCode(ScFinalizeContext* context, ScCompileState* state);

}  // namespace zticd
