// Invariant and local-constant uploads of EXT_vertex_shader shaders: each
// used value slot goes to the constant register the translation gave it;
// masks are walked highest slot first.
#include "hw/programs/hw_evs_parameters.h"

#include <cstring>

#include "context/gl_context.h"
#include "ffshader/evs_translate.h"
#include "hw/device/hw_context.h"
#include "hw/programs/hw_evs_state.h"

namespace zticd {

namespace {

constexpr uint32_t kSlotWords = 8;  // 256 slots of 32 bits

// Writes the values of the used slots that `changed` selects (all: every
// used slot) and clears the changed bits walked.
void upload(HwContext* hw, EvsHwShaderRecord* rec, const uint32_t* used, uint32_t* changed, const float (*values)[4],
            uint32_t slotBase, bool all) {
  for (int32_t w = kSlotWords - 1; w >= 0; --w) {
    uint32_t bits = used[w] & (all ? ~0u : changed[w]);
    while (bits) {
      const uint32_t b = 31u - static_cast<uint32_t>(__builtin_clz(bits));
      bits &= ~(1u << b);
      const uint32_t slot = 32u * static_cast<uint32_t>(w) + b;
      const int32_t reg = rec->constantOfSlot[slotBase + slot];
      if (reg < 0 || reg >= 256) continue;
      std::memcpy(hw->vertexConstantFile[reg], values[slot], sizeof hw->vertexConstantFile[reg]);
      hw->vertexConstantBufferDirty[reg / 16] |= static_cast<uint16_t>(1u << (reg % 16));
      rec->constantsWritten = 1;
    }
    changed[w] &= ~used[w];
  }
}

EvsHwShaderRecord* recordOf(EvsShaderObject* shader) {
  return shader ? static_cast<EvsHwShaderRecord*>(shader->hwRecord) : nullptr;
}

void markWritten(HwContext* hw, const EvsHwShaderRecord* rec) {
  if (rec->constantsWritten) hw->dirty.vertexStageDirty |= 0x10;
}

}  // namespace

void evsHwUploadAll(GlContext* gc, HwContext* hw, EvsShaderObject* shader) {
  EvsHwShaderRecord* rec = recordOf(shader);
  if (!rec || !hw) return;
  rec->constantsWritten = 0;
  upload(hw, rec, rec->usedInvariants, gc->evs.invariantChangeMask, gc->evs.invariantValues, 0, true);
  upload(hw, rec, rec->usedLocalConstants, shader->localConstantChangeMask, shader->localConstantValues, 256, true);
  evsHwEvaluateState(hw, gc, shader, true);
  markWritten(hw, rec);
}

void evsHwUploadInvariants(GlContext* gc, HwContext* hw, EvsShaderObject* shader) {
  EvsHwShaderRecord* rec = recordOf(shader);
  if (!rec || !hw) return;
  upload(hw, rec, rec->usedInvariants, gc->evs.invariantChangeMask, gc->evs.invariantValues, 0, false);
  markWritten(hw, rec);
}

void evsHwUploadLocalConstants(GlContext*, HwContext* hw, EvsShaderObject* shader) {
  EvsHwShaderRecord* rec = recordOf(shader);
  if (!rec || !hw) return;
  upload(hw, rec, rec->usedLocalConstants, shader->localConstantChangeMask, shader->localConstantValues, 256, false);
  markWritten(hw, rec);
}

void evsHwRefreshParameters(EvsShaderObject* shader, GlContext* gc, HwContext* hw) {
  EvsHwShaderRecord* rec = recordOf(shader);
  if (!rec || !hw) return;
  // Invariants and local constants arrive through their own uploads when
  // they change; what a draw refreshes is the bound GL state that changed
  // and the products derived from it.
  rec->constantsWritten = 0;
  evsHwEvaluateState(hw, gc, shader, false);
  if (hw->arbDerived.pendingWord) {
    evsHwUploadDerived(gc, hw, shader);
    hw->arbDerived.pendingWord = 0;
  }
  markWritten(hw, rec);
}

}  // namespace zticd
