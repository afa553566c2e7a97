// Stand-ins for what the draw-time shader stages call in modules not built
// yet: the chip layer's list of bound colour targets. Each records its call
// by name in order; the
// later module replaces its stand-ins by deleting them here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/sc_shader_object.h"

namespace zticd {

struct CilDevice;
struct ScCompiledShader;
struct CilViewDesc;
struct GlContext;
struct HwContext;
struct HwShaderState;

struct HwDrawStageNeighbourCall {
  std::string name;
  const void* subject;  // the buffer, shader or record the call was given
  uint32_t value;       // the call's flags or kind, else 0
};
extern std::vector<HwDrawStageNeighbourCall> hwDrawStageNeighbourCalls;

// Clears the call list.
void hwResetDrawStageStubs();


// Chip layer: the counted list of bound colour targets.
void cilBindRenderTargetList(CilDevice* device, uint32_t count, CilViewDesc* const* views);

}  // namespace zticd
