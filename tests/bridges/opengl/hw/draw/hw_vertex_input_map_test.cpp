// The vertex program's inputs mapped to the draw's elements: the GL
// attribute of each input usage, and the attribute-to-element map a
// compiled program's inputs and input table give.
#include "hw/draw/hw_vertex_input_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/driver/sc_shader_object.h"
#include "hw/device/hw_context.h"

namespace zticd {
namespace {

TEST(HwVertexInputMap, EachInputUsageReadsItsAttribute) {
  const struct {
    uint32_t usage, index;
    int32_t attribute;
  } cases[] = {
      {0, 0, 0},   {0, 1, -1},  {1, 0, 1},  {3, 0, 2},   {10, 0, 3},  {10, 1, 4},  {10, 2, -1}, {11, 0, 5},
      {4, 0, 6},   {2, 0, 7},   {5, 0, 8},  {5, 7, 15},  {5, 8, -1},  {6, 0, -1},  {12, 0, -1}, {56, 0, -1},
      // An ARB vertex program's vertex.attrib[n] (blend indices, index n).
      {2, 1, 17},  {2, 6, 22},  {2, 15, 31}, {2, 16, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.usage << "/" << c.index);
    EXPECT_EQ(hwAttributeOfInputUsage(c.usage, c.index), c.attribute);
  }
}

TEST(HwVertexInputMap, TheProgramsInputsTakeTheirRegistersElements) {
  auto* hw = static_cast<HwContext*>(std::calloc(1, sizeof(HwContext)));
  ASSERT_NE(hw, nullptr);
  HwShader shader = {};
  ScCompileState state = {};
  ScCompiledShader program = {};
  program.compileState = &state;
  hw->drawStages.vertex.bound = &shader;
  // Input registers 0, 1, 2 and 3: position, colour 1 (usage index 1 in flag
  // bits 10-15, only its z component used), generic attribute 6 (blend
  // indices 6), texture coordinate 2; the input table gives them elements 0,
  // 2, 3 and 1.
  ScMapEntry position = {}, colour = {}, generic = {}, coordinate = {};
  for (ScMapComponent& k : position.component) k = {0x0001, 0, 0, 0, 0, 0};
  colour.component[2] = {0x0401, 0, 10, 0, 0, 0};
  for (ScMapComponent& k : generic.component) k = {0x1801, 0, 2, 0, 0, 0};
  for (ScMapComponent& k : coordinate.component) k = {0x0801, 0, 5, 0, 0, 0};
  state.inputMap.entries[0] = &position;
  state.inputMap.entries[1] = &colour;
  state.inputMap.entries[2] = &generic;
  state.inputMap.entries[3] = &coordinate;
  shader.baseWords[2] = 0x25075DE0;
  shader.baseWords[3] = 0x01030200;  // bytes 0-3: 0, 2, 3, 1
  for (int32_t& e : hw->attributeElements) e = 9;
  scMapVertexInputs(hw, &program);
  EXPECT_EQ(std::vector<int32_t>(hw->attributeElements, hw->attributeElements + 32),
            (std::vector<int32_t>{0,  -1, -1, -1, 2,  -1, -1, -1, -1, -1, 1,  -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, 3,  -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(hw->dirty.vertexInputDirty & 1, 1u);

  // No compiled program (or no input table): every attribute its own element.
  scMapVertexInputs(hw, nullptr);
  EXPECT_EQ(std::vector<int32_t>(hw->attributeElements, hw->attributeElements + 17),
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1}));
  shader.baseWords[2] = 0;
  scMapVertexInputs(hw, &program);
  EXPECT_EQ(hw->attributeElements[4], 4);
  std::free(hw);
}

}  // namespace
}  // namespace zticd
