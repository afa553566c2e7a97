// The hardware records of ATI_fragment_shader and EXT_vertex_shader objects
// while the translation into hardware shaders is not built: the stand-ins
// of stub_shader_translation.cpp keep only what the GL side reads back and
// never build a shader (the end of every definition fails).
#pragma once

#include <cstdint>

namespace zticd {

struct AfsHwRecordStandIn {
  uint32_t recordedGeneration;  // definitions ended
};

struct EvsHwRecordStandIn {
  uint32_t localConstantGeneration;      // advanced by each local-constant change
  uint32_t seenLocalConstantGeneration;  // the generation the last bind reported
};

}  // namespace zticd
