// The cross-block optimisation: the whole program in single-assignment
// form, constants and uniform values propagated across blocks and
// functions, join blocks duplicated where that shows more constants, the
// results applied, and the blocks rebuilt when control flow changed.
#include <cstring>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/optimise/sc_constant_propagation.h"
#include "compiler/optimise/sc_join_blocks.h"

namespace zticd {

namespace {

constexpr uint32_t kBlockLimit = 2500;
constexpr uint32_t kWsFlowChanged = 0x2;

}  // namespace

int32_t scOptimiseGlobally(ScCompileState* s) {
  // The view is built for scalar-form programs only.
  if (s->modeFlags & kScModeVector) return kScOk;
  if (s->functionCount == 0 || !s->functions || !s->workspace) return kScOk;
  uint32_t total = 0;
  for (uint32_t f = 0; f < s->functionCount; ++f) total += s->functions[f].blockCount;
  if (total > kBlockLimit) return kScOk;
  ScSsaForm form;
  std::memset(&form, 0, sizeof form);
  form.state = s;
  int32_t r = scBuildSsaForm(&form, total);
  if (r != 0) {
    scFreeSsaTables(&form);
    return r;
  }
  r = scBuildValueGraph(&form);
  if (r >= 0) {
    for (;;) {
      r = scPropagateConstants(&form);
      if (r == kScOutOfMemory) break;
      const int32_t d = scDuplicateJoinBlocks(&form);
      if (d < 0) {
        r = d;
        break;
      }
      if (d == 1) {
        r = 1;
        break;
      }
    }
  }
  if (r >= 0 && scApplyConstants(&form) < 0) r = kScOutOfMemory;
  if (r >= 0 && (s->workspace->flags & kWsFlowChanged)) {
    scRetargetJumps(s);
    scResetFunctionLinks(s);
    for (uint32_t f = 0; f < s->functionCount && r >= 0; ++f) {
      int32_t e = scBuildMachineBlocks(s, f, 0);
      if (e >= 0) e = scBuildBlockGraph(s, f);
      if (e < 0) r = e;
    }
  }
  scFreeSsaTables(&form);
  scFreeValueGraph(&form);
  return r;
}

}  // namespace zticd
