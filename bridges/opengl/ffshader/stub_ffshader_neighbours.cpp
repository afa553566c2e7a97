// The stand-ins of stub_ffshader_neighbours.h.
#include "ffshader/stub_ffshader_neighbours.h"

namespace zticd {

uint32_t cilUploadShaderCodeCalls = 0;

HRESULT cilUploadShaderCode(CilDevice*, ScCompileState*, uint32_t**) {
  ++cilUploadShaderCodeCalls;
  return E_NOTIMPL;
}

}  // namespace zticd
