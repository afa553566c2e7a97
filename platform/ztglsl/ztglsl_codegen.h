// Code generation: a linked stage's main function as a model-4 token
// program (version token, length token, declarations, instructions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ztglsl_state.h"

namespace glslang {
class TIntermediate;
}  // namespace glslang

namespace ztglsl {

// Program kinds of the version token.
constexpr uint32_t kModel4Pixel = 0;
constexpr uint32_t kModel4Vertex = 1;

// stage: 0 vertex, 2 fragment. False with the reason (the construct and
// its line) when the stage uses something this generator does not
// translate; `failsLink` then says the refusal fails the program's link, as
// every refusal of a vertex or fragment stage does (a program left without
// code would link and draw nothing); the geometry stage, which has no
// translation, only goes without code.
bool generateStage(const glslang::TIntermediate* tree, int stage, const LinkOutput& out, std::vector<uint32_t>* code,
                   std::string* why, bool* failsLink);

}  // namespace ztglsl
