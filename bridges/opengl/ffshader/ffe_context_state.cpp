// Creation and release of the fixed-function emulation's context state.
#include "ffshader/ffe_context_state.h"

#include "context/gl_context.h"
#include "hw/programs/hw_arb_programs.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

// Only drops the pointers and frees nothing, so whatever owns the tables must release them itself.
void clearSelectionTables(HwContext* hw) {
  FfeProgramSelection& sel = hw->programSelection;
  sel.vertexInputMap = nullptr;
  sel.pixelInputMap = nullptr;
  // The loop variable is a reference to the pointer, so the assignment empties the array entry and
  // not a copy.
  for (const void*& table : sel.samplerTables) table = nullptr;
  sel.missingStages = 0;
  sel.missingLogged = 0;
}

}  // namespace

void ffeInitProgramState(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  // Without a hardware context the default records are not made either, although making them needs
  // only gc.
  if (!hw) return;
  clearSelectionTables(hw);
  hwEnsureDefaultProgramRecords(gc);
}

void ffeFreeProgramState(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (hw) clearSelectionTables(hw);
}

void hwEnsureDefaultProgramRecords(GlContext* gc) {
  for (uint32_t t = 0; t < kArbTargetCount; ++t) {
    ArbProgramObject& program = gc->arb.defaults[t];
    // An existing record is kept, so repeated calls neither leak nor reset it.
    if (program.hwRecord || !gc->services.calloc) continue;
    auto* record = static_cast<ArbHwProgram*>(gc->services.calloc(gc, 1, sizeof(ArbHwProgram)));
    // The other target still gets its try, and a later call retries this one because hwRecord
    // stays null.
    if (!record) continue;
    record->target = t;  // the defaults are held by target: 0 vertex, 1 fragment
    program.hwRecord = record;
  }
}

}  // namespace zticd
