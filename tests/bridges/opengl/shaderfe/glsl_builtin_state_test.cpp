// The built-in state bindings a link makes from the library's built-in
// uniform records: the group, value and per-light and per-unit bits, and
// the slot each value's stage words land in. The link output is given as
// literal records, the form the library hands over.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "shaderfe/glsl_objects.h"
#include "shaderfe/glsl_neighbours.h"

namespace zticd_test {
namespace {

using namespace zticd;

// A built-in record: code, first used element, active size, and the
// vertex and fragment offsets (slot 1 in the fragment stage).
GlslUniformRecord builtin(uint32_t code, uint32_t vertexOffset, uint32_t fragmentOffset = 0, uint32_t first = 0,
                          uint32_t active = 1) {
  GlslUniformRecord r{};
  r.builtinState = code;
  r.firstUsedElement = first;
  r.activeSize = active;
  r.elements = active;
  r.used[0] = 1;
  r.offset[0] = vertexOffset;
  if (fragmentOffset) {
    r.used[2] = 1;
    r.slot[2] = 1;
    r.offset[2] = fragmentOffset;
  }
  r.block = -1;
  return r;
}


// Binds the records as built-ins after `listed` ordinary records.
std::unique_ptr<GlslProgramObject> bind(std::vector<GlslUniformRecord> records, uint32_t listed = 0) {
  static std::vector<GlslUniformRecord> keep;
  keep = std::move(records);
  auto p = std::make_unique<GlslProgramObject>();
  std::memset(p.get(), 0, sizeof(GlslProgramObject));
  std::memset(p->builtinMasks, 0xAB, sizeof p->builtinMasks);  // stale words from an earlier link
  p->linkInfo.uniforms = keep.data();
  p->linkInfo.listedCount = listed;
  p->linkInfo.settableCount = listed;
  p->linkInfo.totalCount = static_cast<uint32_t>(keep.size());
  glslBindBuiltinState(p.get());
  return p;
}

struct SlotWords {
  uint32_t used0, used2, slot2, offset0, offset2;
};

void expectSlots(const GlslProgramObject& p, const std::vector<std::pair<uint32_t, SlotWords>>& filled) {
  for (uint32_t s = 0; s < kGlslBuiltinSlots; ++s) {
    SlotWords want{};
    for (const auto& f : filled)
      if (f.first == s) want = f.second;
    const BuiltinStateSlot& b = p.builtinSlots[s];
    EXPECT_EQ(b.used[0], want.used0) << "slot " << s;
    EXPECT_EQ(b.used[1], 0u) << "slot " << s;
    EXPECT_EQ(b.used[2], want.used2) << "slot " << s;
    EXPECT_EQ(b.slot[2], want.slot2) << "slot " << s;
    EXPECT_EQ(b.offset[0], want.offset0) << "slot " << s;
    EXPECT_EQ(b.offset[2], want.offset2) << "slot " << s;
  }
}

void expectMasks(const GlslProgramObject& p, const std::vector<std::pair<int, uint32_t>>& words) {
  for (int w = 0; w < kGlslBuiltinMaskWords; ++w) {
    uint32_t want = 0;
    for (const auto& x : words)
      if (x.first == w) want = x.second;
    EXPECT_EQ(p.builtinMasks[w], want) << "word " << w;
  }
}

TEST(GlslBuiltinState, TheModelViewProjectionMatrixAlone) {
  auto p = bind({builtin(3, 8, 12)});
  expectMasks(*p, {{0, 0x2}, {1, 0x100}});
  expectSlots(*p, {{8, {1, 1, 1, 8, 12}}});
}

TEST(GlslBuiltinState, TextureMatricesAndClipPlanesFillOneSlotPerElement) {
  auto p = bind({builtin(4, 20, 0, 0, 2), builtin(22, 60, 0, 0, 3), builtin(201, 100, 0, 0, 2)});
  expectMasks(*p, {{0, 0x8 | 0x10}, {3, 0x3}, {4, 0x38}, {38, 0x200 | 0x2000}, {39, 0x200 | 0x2000}});
  // Every offset of element k moves by k strides, also a stage's that does not read it.
  expectSlots(*p, {{167, {1, 0, 0, 20, 0}},
                   {181, {1, 0, 0, 36, 16}},
                   {273, {1, 0, 0, 60, 0}},
                   {274, {1, 0, 0, 64, 4}},
                   {275, {1, 0, 0, 68, 8}},
                   {171, {1, 0, 0, 100, 0}},
                   {185, {1, 0, 0, 116, 16}}});
}

TEST(GlslBuiltinState, PlaneEntriesStepByOneRegister) {
  auto p = bind({builtin(189, 40, 0, 0, 3), builtin(187, 4, 0, 1, 2)});
  // gl_EyePlaneT over units 0 to 2; gl_TextureEnvColor used from unit 1 on:
  // unit 1 is marked, element 0's slot is filled.
  expectMasks(*p, {{0, 0x8}, {3, 0x7}, {38, 0x4}, {39, 0x5}, {40, 0x4}});
  expectSlots(*p, {{160, {1, 0, 0, 40, 0}}, {174, {1, 0, 0, 44, 4}}, {188, {1, 0, 0, 48, 8}}, {158, {1, 0, 0, 4, 0}}});
}

TEST(GlslBuiltinState, LightsAndTheirProducts) {
  std::vector<GlslUniformRecord> records;
  for (uint32_t m = 0; m < 3; ++m) {
    records.push_back(builtin(154 + m, 4 * m));
    records.push_back(builtin(178 + m, 40 + 4 * m));
  }
  records.push_back(builtin(40 + 12 * 7 + 11, 80));  // gl_LightSource[7].quadraticAttenuation
  records.push_back(builtin(40 + 3, 84));            // gl_LightSource[0].position
  auto p = bind(records);
  expectMasks(*p, {{0, 0x4}, {2, 0xA1}, {6, 0x8}, {11, 0x3F000}, {13, 0x800}});
  expectSlots(*p, {{116, {1, 0, 0, 0, 0}},
                   {117, {1, 0, 0, 4, 0}},
                   {118, {1, 0, 0, 8, 0}},
                   {119, {1, 0, 0, 40, 0}},
                   {120, {1, 0, 0, 44, 0}},
                   {121, {1, 0, 0, 48, 0}},
                   {151, {1, 0, 0, 80, 0}},
                   {17, {1, 0, 0, 84, 0}}});
}

TEST(GlslBuiltinState, MiscellaneousMaterialsAndUnknownCodes) {
  struct Case {
    uint32_t code, slot;
    int word;
    uint32_t bit, group;
  };
  const Case cases[] = {
      {18, 13, 1, 0x2000, 0x2},       {21, 272, 4, 0x4, 0x10},     {19, 270, 4, 0x1, 0x10},
      {23, 279, 4, 0x200, 0x10},      {29, 285, 4, 0x8000, 0x10},  {196, 286, 4, 0x10000, 0x10},
      {200, 290, 4, 0x100000, 0x10},  {30, 291, 5, 0x1, 0x20},     {39, 300, 5, 0x200, 0x20},
      {136, 301, 5, 0x400, 0x20},     {138, 303, 5, 0x1000, 0x20}, {16, 11, 1, 0x800, 0x2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto p = bind({builtin(c.code, 24)});
    expectMasks(*p, {{0, c.group}, {c.word, c.bit}});
    expectSlots(*p, {{c.slot, {1, 0, 0, 24, 0}}});
  }
  // The transform matrices in slot order.
  const uint32_t matrices[14] = {1, 10, 6, 14, 2, 11, 7, 15, 3, 12, 8, 16, 5, 18};
  for (uint32_t i = 0; i < 14; ++i) {
    SCOPED_TRACE(matrices[i]);
    auto p = bind({builtin(matrices[i], 24)});
    expectMasks(*p, {{0, 0x2}, {1, 1u << i}});
    expectSlots(*p, {{i, {1, 0, 0, 24, 0}}});
  }
  // Light 0's ambient member and ambient product; seven clip planes mark six.
  auto light = bind({builtin(40, 4), builtin(139, 8)});
  expectMasks(*light, {{0, 0x4}, {2, 0x1}, {6, 0x1001}});
  expectSlots(*light, {{14, {1, 0, 0, 4, 0}}, {26, {1, 0, 0, 8, 0}}});
  auto planes = bind({builtin(22, 0, 0, 0, 7)});
  expectMasks(*planes, {{0, 0x10}, {4, 0x1F8}});
  EXPECT_EQ(planes->builtinSlots[279].used[0], 0u) << "no seventh plane slot";
  // Codes outside the tables, and a listed record carrying a code, bind nothing.
  auto p = bind({builtin(3, 8), builtin(0, 4), builtin(202, 4), builtin(137, 4)}, 1);
  expectMasks(*p, {{0, 0x20}, {5, 0x800}});
  expectSlots(*p, {{302, {1, 0, 0, 4, 0}}});
}

}  // namespace
}  // namespace zticd_test
