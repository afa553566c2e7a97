// The texture units a GLSL program's samplers read: whether one unit is read
// with two different texture targets (ValidateProgram's check), and the
// per-unit sampler lists and per-stage unit targets the state validation
// reads.
#include <cstring>

#include "context/gl_context.h"
#include "shaderfe/glsl_sampler_tables.h"
#include "shaderfe/glsl_neighbours.h"

namespace zticd {

namespace {

constexpr uint32_t kStageSamplerBase[kGlslStages] = {16, 32, 0};  // vertex, geometry, fragment

// The texture target of a sampler type: 1 1D, 2 2D, 3 3D, 4 cube, 5
// rectangle, 6 1D array, 7 2D array, 8 buffer; 0 for a non-sampler type.
uint32_t targetCode(uint32_t type) {
  switch (type) {
    case 25: case 31: case 39: case 47: return 1;
    case 26: case 32: case 40: case 48: return 2;
    case 27: case 41: case 49: return 3;
    case 28: case 37: case 42: case 50: return 4;
    case 29: case 30: case 43: case 51: return 5;
    case 33: case 35: case 44: case 52: return 6;
    case 34: case 36: case 45: case 53: return 7;
    case 38: case 46: case 54: return 8;
    default: return 0;
  }
}

// Every use of a sampler element by a stage, whose unit is one of the 48:
// visit(stage, hardware index, unit, target) in sampler, element and stage
// order (vertex, geometry, fragment), until it answers true; the answer.
template <typename Visit>
bool anySamplerUse(const GlslProgramObject* p, Visit visit) {
  const GlslLinkInfo& info = p->linkInfo;
  for (uint32_t i = 0; i < info.samplerCount; ++i) {
    const GlslSamplerRecord& r = info.samplers[i];
    const uint32_t t = targetCode(r.type);
    for (uint32_t e = 0; e < r.elements && r.stages; ++e) {
      for (int s = 0; s < kGlslStages; ++s) {
        if (!r.stages[e].used[s]) continue;
        const uint32_t h = kStageSamplerBase[s] + r.stages[e].slot[s];
        if (h >= static_cast<uint32_t>(kGlslSamplerIndices)) continue;
        const int32_t u = p->samplerUnits[h];
        if (u < 0 || u >= kGlslSamplerIndices) continue;
        if (visit(s, h, u, t)) return true;
      }
    }
  }
  return false;
}

}  // namespace

void glslBuildUnitSamplerLists(GlContext* gc) {
  GlslProgramObject* p = gc->glslInUse.program;
  if (!p) return;
  std::memset(p->unitSamplerLists, 0, sizeof p->unitSamplerLists);
  uint32_t seen[kGlslSamplerIndices] = {};
  bool conflict = false;
  // unitTargets keeps the entries of units no sampler reads any more.
  anySamplerUse(p, [&](int s, uint32_t h, int32_t u, uint32_t t) {
    p->unitTargets[s][u] = t;
    UnitSamplerList& list = p->unitSamplerLists[u];
    if (list.counts[s] < static_cast<uint32_t>(kGlslSamplerIndices))
      list.samplers[s][list.counts[s]++] = static_cast<uint8_t>(h);
    if (seen[u] && seen[u] != t) conflict = true;
    seen[u] = t;
    return false;
  });
  p->textureConflict = conflict ? 1 : 0;
}

void gcBuildSamplerUnitTables(GlContext* gc) { glslBuildUnitSamplerLists(gc); }

uint32_t glslLinkCount(const GlslProgramObject* program) { return program->linkSerial; }

bool glslSamplerConflict(const GlslProgramObject* program) { return program->textureConflict != 0; }

const int32_t* glslSamplerUnits(const GlslProgramObject* program) { return program->samplerUnits; }

const uint32_t* glslStageTargets(const GlslProgramObject* program, int stage) {
  return stage >= 0 && stage < kGlslStages ? program->unitTargets[stage] : nullptr;
}

bool glslCheckTextureTargets(GlContext* gc, GlslProgramObject* p) {
  uint32_t unitTarget[kGlslSamplerIndices] = {};
  // Without a fragment stage the fixed-function texturing reads the units.
  if (!p->hasFragmentShader)
    for (int u = 0; u < kGlslSamplerIndices && u < kGcEnableTextureUnits; ++u)
      unitTarget[u] = gc->enables.units[u].enabledTargetKind;
  return anySamplerUse(p, [&](int, uint32_t, int32_t u, uint32_t t) {
    if (unitTarget[u] && unitTarget[u] != t) return true;
    unitTarget[u] = t;
    return false;
  });
}

}  // namespace zticd
