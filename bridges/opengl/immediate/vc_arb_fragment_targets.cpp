// The texture targets a bound ARB fragment program samples, per unit.
#include "immediate/vc_arb_fragment_targets.h"

#include <cstring>

#include "context/gl_context.h"
#include "context/records/arb_programs.h"
#include "context/records/texture_records.h"

namespace zticd {

namespace {

constexpr uint32_t kProgramUnits = sizeof(ArbProgramObject::samplerTargets) / sizeof(uint32_t);
static_assert(kProgramUnits <= static_cast<uint32_t>(kTextureUnits));

}  // namespace

const uint32_t* arbFragmentProgramTargets(GlContext* gc) {
  thread_local uint32_t table[kTextureUnits];
  // The table outlives the call, so it is cleared first: with no program bound the result is all
  // zeros, and so are the units from kProgramUnits up, which the loop does not reach.
  std::memset(table, 0, sizeof table);
  const ArbProgramObject* p = gc->arb.current[kArbTargetFragment];
  if (!p) return table;
  // Entries are kind + 1, so kTextureKinds itself is kept; a larger word becomes 0.
  for (uint32_t u = 0; u < kProgramUnits; ++u)
    table[u] = p->samplerTargets[u] <= static_cast<uint32_t>(kTextureKinds) ? p->samplerTargets[u] : 0;
  return table;
}

}  // namespace zticd
