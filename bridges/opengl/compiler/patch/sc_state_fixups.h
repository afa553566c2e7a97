// Draw-time state fixups: a reused variant gets the literal words that hold
// GL state values (clip planes, point size, constants, fog, per-unit
// vectors, colours) rewritten from the current state.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/driver/sc_shader_stage.h"

namespace zticd {

// 1 when at least one literal word of the variant changed (its code must
// be uploaded again), else 0; 0 for a variant without fixups.
uint32_t scApplyStateFixups(ScFinalizeContext* context, ScCompiledShader* variant);

// Source masks of the vertex and pixel records.
constexpr uint32_t kScFixupPointSize = 64;
constexpr uint32_t kScFixupConstant = 128;
constexpr uint32_t kScFixupUnitVector = 16;
constexpr uint32_t kScFixupPixelValues = 256;
constexpr uint32_t kScFixupColour = 0x10000;
constexpr uint32_t kScFixupFog = 0x100000;

}  // namespace zticd
