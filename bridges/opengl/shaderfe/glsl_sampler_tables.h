// The tables the state validation reads from the GLSL program in use: its
// sampler-to-unit table, the texture target each stage expects on each
// unit, whether two samplers of different targets share a unit, and the
// count of its links.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct GlslProgramObject;

// Rebuilds the current program's per-unit sampler lists, its per-stage
// unit targets and its target-conflict flag from its sampler records and
// their units; nothing without a program.
void glslBuildUnitSamplerLists(GlContext* gc);
// The same, as the validation asks for it when sampler bindings changed.
void gcBuildSamplerUnitTables(GlContext* gc);
// The program's link count (advanced by every successful link) and its
// target-conflict flag as the last build of its lists left it.
uint32_t glslLinkCount(const GlslProgramObject* program);
bool glslSamplerConflict(const GlslProgramObject* program);
// The sampler-to-unit table: 48 entries, 0-15 fragment, 16-31 vertex,
// 32-47 geometry samplers, 48 or more for no unit.
const int32_t* glslSamplerUnits(const GlslProgramObject* program);
// The target each stage (0 vertex, 1 geometry, 2 fragment) expects on each
// of the 48 units: the texture kind + 1, 0 for none.
const uint32_t* glslStageTargets(const GlslProgramObject* program, int stage);

}  // namespace zticd
