// Selection and constant uploads of ATI_fragment_shader objects. A constant
// goes to the pixel register of its own number; the walk runs from the
// highest constant down, and a write marks the register dirty, the
// builder's written flag and the pixel stage's constant bit 0x10.
#include "ffshader/afs_select.h"

#include <cstring>

#include "context/gl_context.h"
#include "ffshader/afs_translate.h"
#include "ffshader/ffe_program_select.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

constexpr uint32_t kSelectBits = 0x2000 | 0x4000;  // the enable or the binding changed
constexpr uint32_t kConstantsSent = 0x10;
constexpr uint32_t kReadableConstants = 0xFF;     // GL_CON_0_ATI to GL_CON_7_ATI

AfsHwShaderRecord* recordOf(AfsShaderObject* shader) {
  return shader ? static_cast<AfsHwShaderRecord*>(shader->hwRecord) : nullptr;
}

void upload(GlContext* gc, AfsShaderObject* shader, bool changedOnly) {
  AfsHwShaderRecord* rec = recordOf(shader);
  HwContext* hw = gc->hw.device.hwContext;
  if (!rec || !hw) return;
  rec->constantsWritten = 0;
  uint32_t mask = shader->constantsRead & ~shader->localConstantMask & kReadableConstants;
  if (changedOnly) mask &= gc->afs.globalChangeMask;
  while (mask) {
    const uint32_t n = 31u - static_cast<uint32_t>(__builtin_clz(mask));
    mask &= ~(1u << n);
    std::memcpy(hw->pixelConstantFile[n], gc->afs.globalConstants[n], sizeof hw->pixelConstantFile[n]);
    hw->pixelConstantBufferDirty[n / 16] |= static_cast<uint16_t>(1u << (n % 16));
    rec->constantsWritten = 1;
  }
  gc->afs.globalChangeMask = 0;
  if (rec->constantsWritten) hw->dirty.pixelStageDirty |= kConstantsSent;
}

}  // namespace

void afsHwUploadConstants(GlContext* gc, AfsShaderObject* shader) { upload(gc, shader, false); }
void afsHwRefreshConstants(GlContext* gc, AfsShaderObject* shader) { upload(gc, shader, true); }

bool afsHwSelectShader(GlContext* gc, uint32_t dirty) {
  HwContext* hw = gc->hw.device.hwContext;
  AfsShaderObject* shader = gc->afs.current;
  AfsHwShaderRecord* rec = recordOf(shader);
  if (!hw) return true;
  hw->boundFragmentShaderAti = shader;
  if (dirty & kSelectBits) {
    if (gc->enables.fragmentShaderAti && rec && !(shader->hwError & 1)) {
      hw->drawStages.pixel.chosen = rec->shader;
      hw->programSelection.samplerTables[2] = nullptr;
      hw->programSelection.pixelInputMap = nullptr;
    }
    afsHwUploadConstants(gc, shader);
  }
  if (rec && rec->constantsWritten) hw->dirty.pixelStageDirty |= kConstantsSent;
  return true;
}

void afsHwPrepareDraw(GlContext* gc, void* shaderObject) {
  afsHwRefreshConstants(gc, static_cast<AfsShaderObject*>(shaderObject));
}

}  // namespace zticd
