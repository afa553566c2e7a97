// Selection of EXT_vertex_shader objects. A selection after an enable or
// binding change installs the object's shader (whatever its build left,
// null after a failed one) with its input map, uploads every value it reads
// and sets every unit's coordinate count of the fragment key to four (the
// shader writes four-component sets); other selections upload the changed
// invariants and local constants.
#include "hw/programs/hw_evs_select.h"

#include "context/gl_context.h"
#include "ffshader/evs_translate.h"
#include "ffshader/ffe_program_select.h"
#include "hw/device/hw_context.h"
#include "hw/programs/hw_evs_parameters.h"

namespace zticd {

namespace {

constexpr uint32_t kSelectBits = 0x800 | 0x1000;  // the enable or the binding changed
constexpr uint32_t kInvariantsChanged = 0x40;
constexpr uint32_t kLocalConstantsChanged = 0x100;
constexpr uint32_t kConstantsSent = 0x10;
constexpr uint32_t kCoordinatesAllFour = 0x924924;
constexpr uint32_t kCoordinateFieldBits = 0xFFFFFF;

}  // namespace

bool evsHwSelectShader(GlContext* gc, uint32_t dirty) {
  HwContext* hw = gc->hw.device.hwContext;
  EvsShaderObject* shader = gc->evs.current;
  auto* rec = shader ? static_cast<EvsHwShaderRecord*>(shader->hwRecord) : nullptr;
  if (!hw) return true;
  hw->boundVertexShaderExt = shader;
  if (rec) rec->constantsWritten = 0;
  if (dirty & kSelectBits) {
    if (gc->enables.vertexShaderExt) {
      hw->drawStages.vertex.chosen = rec ? rec->shader : nullptr;
      hw->programSelection.vertexInputMap = rec ? reinterpret_cast<const int32_t*>(rec->inputMap) : nullptr;
      hw->programSelection.samplerTables[0] = nullptr;
    }
    evsHwUploadAll(gc, hw, shader);
    uint32_t& c = hw->ffeFragment.key.coordinates;
    c = (c & ~kCoordinateFieldBits) | kCoordinatesAllFour;
    hw->ffeFragment.keyChanged = 1;
  } else {
    if (dirty & kInvariantsChanged) evsHwUploadInvariants(gc, hw, shader);
    if (dirty & kLocalConstantsChanged) evsHwUploadLocalConstants(gc, hw, shader);
  }
  if (rec && rec->constantsWritten) hw->dirty.vertexStageDirty |= kConstantsSent;
  return true;
}

void evsHwPrepareDraw(GlContext* gc, void* shaderObject) {
  HwContext* hw = gc->hw.device.hwContext;
  evsHwRefreshParameters(static_cast<EvsShaderObject*>(shaderObject), gc, hw);
}

}  // namespace zticd
