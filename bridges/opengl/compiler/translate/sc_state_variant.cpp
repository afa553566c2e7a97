// The state-variant pass of pixel programs.
#include "compiler/input/sc_program_scan.h"
#include "compiler/translate/sc_variant_chains.h"

namespace zticd {

int32_t scApplyStateVariant(ScCompileState* s, ScCompileOptions* options) {
  if (s->kind != kScKindPixel || options->stateVariant == 0) return kScOk;
  s->registerLimit = (s->version >> 8 & 0xFF) <= 3 ? 16 : 27;
  // Valid bit and bits 1-4 clear, bits 5-12 all set.
  for (uint32_t& w : s->workspace->variantComponents) w = (w & ~0x1FFFu) | 0xFFu << 5;
  int32_t failed = kScOk;
  for (ScInstr* i = s->firstInstr; i; i = i->next)
    if (scApplyStateVariantToInstr(s, i, options) < 0) failed = kScOutOfMemory;
  return failed;
}

}  // namespace zticd
