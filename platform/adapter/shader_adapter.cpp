// The shader core on the adapter: programs and texels are read through the
// engine's view of memory (local memory and the GART), and a word the core
// cannot interpret stops the engine with the core's line in the status log.
#include <cstring>
#include <mutex>

#include "adapter_engine.h"
#include "shader_core.h"

namespace ztplat {

namespace {

// Reads the aligned words that cover [address, address + bytes).
bool engineRead(void* context, uint64_t address, void* out, uint32_t bytes) {
  AdapterEngine* e = static_cast<AdapterEngine*>(context);
  uint8_t* dst = static_cast<uint8_t*>(out);
  uint64_t first = address & ~3ull, end = address + bytes;
  for (uint64_t a = first; a < end; a += 4) {
    uint32_t v;
    if (!adapterEngineRead32(e, a, &v)) return false;
    uint8_t b[4];
    memcpy(b, &v, 4);
    for (uint32_t i = 0; i < 4; i++) {
      uint64_t at = a + i;
      if (at >= address && at < end) dst[at - address] = b[i];
    }
  }
  return true;
}

ShaderMemory engineMemory(AdapterEngine* e) {
  ShaderMemory m;
  m.context = e;
  m.read = engineRead;
  return m;
}

}  // namespace

bool adapterLoadShader(ZtAdapter* adapter, uint64_t address, uint8_t form, ShaderProgram* program, ShaderFault* fault) {
  std::lock_guard g(adapterRegisterLock(adapter));
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return false;
  if (shaderLoadProgram(engineMemory(e), address, form, program, fault)) return true;
  adapterEngineStop(e, kEngineShaderStopped, fault->text);
  return false;
}

bool adapterRunShader(ZtAdapter* adapter, const ShaderProgram& program, ShaderInvocation* inv, ShaderFault* fault) {
  std::lock_guard g(adapterRegisterLock(adapter));
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return false;
  inv->memory = engineMemory(e);
  if (shaderRun(program, inv, fault)) return true;
  adapterEngineStop(e, kEngineShaderStopped, fault->text);
  return false;
}

}  // namespace ztplat
