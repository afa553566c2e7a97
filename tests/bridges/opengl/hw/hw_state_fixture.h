// A GL context and its HwContext made of zeroed memory, with a chip record
// and limits, for the tests of state validation, the dirty-state mapping
// and the output-merger emission. The neighbour stand-ins start empty.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "chip/cil_output_state.h"
#include "chip/cil_resource_update.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/state/stub_hw_state_neighbours.h"
#include "cil/os/os_hash_table.h"

namespace zticd {

class HwStateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    gc_ = static_cast<GlContext*>(std::calloc(1, sizeof(GlContext)));
    hw_ = static_cast<HwContext*>(std::calloc(1, sizeof(HwContext)));
    gc_->hw.device.hwContext = hw_;
    hw_->device.caps = &caps_;
    chip_.chipClass = kCilChipClass13;
    hw_->device.chipClass = &chip_;
    // As device creation leaves it: small resource updates travel inline,
    // and the prepared control words are there.
    hw_->device.inlineUploadLimit = kCilDefaultInlineUploadLimit;
    cilFillControlWords(&hw_->device);
    gc_->limits.maxClipPlanes = 6;
    gc_->limits.maxTextureLevels = 14;
    gc_->polygonFrontMode = gc_->polygonBackMode = 0x1B02;  // GL_FILL
    gc_->currentDrawMode = 4;                           // GL_TRIANGLES
    gc_->depthFunc = 0x201;                                 // GL_LESS
    gc_->shadeModel = 0x1D01;                               // GL_SMOOTH
    hw_->device.settings.ZTGDW_OGL_AnisotropicFilter = 0x80000000u;
    hw_->device.settings.ZTGDW_OGL_MipmapLOD = 0x40000000u;
    hwResetStateStubs();
  }
  void TearDown() override {
    hwResetStateStubs();
    std::free(hw_);
    std::free(gc_);
  }
  uint32_t* glWord(int k) { return &gc_->dirty.gl.words[k]; }
  void clearGlDirty() { gc_->dirty = {}; }
  std::vector<std::string> callNames() const {
    std::vector<std::string> names;
    for (const HwStateNeighbourCall& c : hwStateNeighbourCalls) names.push_back(c.name);
    return names;
  }
  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
  CilChipCaps caps_ = {};
  CilChipClassRecord chip_ = {};
};

// The output-state image the chip layer prepares for a key whose
// depth/stencil word is `depthStencil`: the depth and stencil unit word,
// then the skip over the rest of the 34 words.
inline std::vector<uint32_t> outputImageOf(uint32_t unitWord) {
  std::vector<uint32_t> w = {0x25001801u, unitWord, 0x31u, 0x0040001Eu};
  w.resize(34, 0);
  return w;
}

// Puts the entry of the context's current key into its output-state cache
// as the chip layer builds it, with `extraFlags` added: the flags a chip
// layer gives a key (alpha override, inverted depth sense) that this one
// does not.
inline void prepareOutputEntry(HwContext* hw, uint32_t extraFlags) {
  OutputStateKey key = hw->outputKey;
  key.spare[0] = key.spare[1] = 0;
  uint32_t index = 0;
  const uint32_t result = osHashLookupInsert(&key, hw->outputStateCache, &index);
  ASSERT_TRUE(result == kOsHashInserted || result == kOsHashFound);
  auto* entry = static_cast<OutputStateEntry*>(osHashPayload(hw->outputStateCache, index));
  entry->key = key;
  cilBuildOutputStateEntry(entry, &hw->device);
  entry->flags |= extraFlags;
}

}  // namespace zticd
