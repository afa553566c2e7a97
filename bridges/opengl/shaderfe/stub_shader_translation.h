// The hardware record of EXT_vertex_shader objects while their translation
// into hardware shaders is not built: the stand-ins of
// stub_shader_translation.cpp keep only what the GL side reads back and
// never build a shader (the end of every definition fails). It starts as
// every shader record does (ffshader/afs_translate.h), with an empty
// builder and no shader.
#pragma once

#include <cstdint>

#include "hw/hw_token_builder.h"

namespace zticd {

struct HwShader;

struct EvsHwRecordStandIn {
  HwShaderTokenBuilder builder;          // no buffer
  HwShader* shader;                      // null
  uint32_t localConstantGeneration;      // advanced by each local-constant change
  uint32_t seenLocalConstantGeneration;  // the generation the last bind reported
};

}  // namespace zticd
