// What the patch-emitter tests share: a program being finalised (its
// compile state, compiled shader, variant and finalisation record, with the
// vertex and geometry stages beside it), its assembly for a literal key,
// and the return of every map record and block the case took.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "compiler/patch/sc_final_assembly.h"
#include "sc_test_host.h"

namespace zticd {

class ScPatchFixture : public ::testing::Test {
 protected:
  // Selection for the applied key, then assembly: the variant's words.
  std::vector<uint64_t> assemble(uint32_t expectedMask) {
    EXPECT_EQ(scComputeFinalSize(&fc, &state), 1u);
    EXPECT_EQ(state.patch.featureMask, expectedMask);
    EXPECT_EQ(scAssembleFinalCode(&fc, &state), 0);
    if (!variant.code) return {};
    return std::vector<uint64_t>(variant.code, variant.code + variant.codeBytes / 8);
  }
  // Gives back the records of the maps that lie at these offsets of the
  // compiled shader and the variant, of the compile state's input map and
  // of the stages' output maps, and the two code blocks.
  void releaseAll(std::initializer_list<uint32_t> inputMapOffsets, std::initializer_list<uint32_t> outputMapOffsets) {
    std::vector<ScMapEntry*> records;
    auto take = [&](ScMapEntry** entries, uint32_t count) {
      for (uint32_t i = 0; i < count; ++i) records.push_back(entries[i]), entries[i] = nullptr;
    };
    for (ScCompiledShader* c : {&compiled, &variant}) {
      for (uint32_t at : inputMapOffsets)
        take(reinterpret_cast<ScInputMap*>(c->mapCopies + at)->entries, kScInputMapEntries);
      for (uint32_t at : outputMapOffsets)
        take(reinterpret_cast<ScOutputMap*>(c->mapCopies + at)->entries, kScOutputMapEntries);
    }
    take(state.inputMap.entries, kScInputMapEntries);
    take(vertex.outputMap.entries, kScOutputMapEntries);
    take(geometry.outputMap.entries, kScOutputMapEntries);
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    for (ScMapEntry* e : records)
      if (e) scReturnMapItem(host.mapPool, e);
    for (void* b : {static_cast<void*>(compiled.code), static_cast<void*>(variant.code),
                    static_cast<void*>(variant.stateFixups)})
      if (b && host.live.count(b)) host.options.free(b);
  }

  ScTestHost host;
  ScCompileState state{};
  ScCompileState vertex{};
  ScCompileState geometry{};
  ScCompiledShader compiled{};
  ScCompiledShader variant{};
  ScFinalizeContext fc{};
  uint32_t applied[37] = {};
  uint32_t lookup[37] = {};
};

}  // namespace zticd
