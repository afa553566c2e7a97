// Final assembly as the shader objects' test answers it: a link-time wrap
// of scComputeFinalSize and scAssembleFinalCode (sc_final_assembly_double.cpp)
// counts the calls and gives the answers the test chooses, so that the
// variant cache can be driven through its hits, misses and failures.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct ScFinalAssemblyStubControl {
  uint32_t finalSize;       // scComputeFinalSize's answer (default 1)
  HRESULT assembleResult;   // scAssembleFinalCode's answer (default 0x80004005)
  uint32_t finalSizeCalls;
  uint32_t assembleCalls;
};
extern ScFinalAssemblyStubControl scFinalAssemblyStubs;
void scResetFinalAssemblyStubs();

}  // namespace zticd
