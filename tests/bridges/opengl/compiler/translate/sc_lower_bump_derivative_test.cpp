// BEM and the derivatives, translated from Direct3D-9 token programs (and
// the model-4 fine derivatives from handmade instructions): their machine
// instructions, and what the quad-lane reads compute on a 2x2 quad.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/translate/sc_lower_bump_derivative.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x

// word, result code, source 0 kind and code, source 1 kind and code, source 1 modifier
struct Row {
  uint32_t word, result, k0, s0, k1, s1, m1;
};

class ScLowerBumpDerivative : public ScLoweringTest {
 protected:
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (const ScMachineInstr* m : list())
      out.push_back({m->opcodeWord, m->result.registerCode, m->sources[0].kind, m->sources[0].registerCode,
                     m->sources[1].kind, m->sources[1].registerCode, m->sources[1].modifier});
    return out;
  }
  void expectRows(const std::vector<Row>& want) const {
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].word, want[i].word);
      EXPECT_EQ(got[i].result, want[i].result);
      EXPECT_EQ(got[i].k0, want[i].k0);
      EXPECT_EQ(got[i].s0, want[i].s0);
      EXPECT_EQ(got[i].k1, want[i].k1);
      EXPECT_EQ(got[i].s1, want[i].s1);
      EXPECT_EQ(got[i].m1, want[i].m1);
    }
  }
};

// bem r0.xy, r1, r2: t.xy = r2.xx * c226.xy, t.xy = r2.yy * c226.zw + t.xy,
// r0.xy = t.xy + r1.xy; the matrix constant follows the result register.
TEST_F(ScLowerBumpDerivative, BemAppliesTheStageMatrixToSourceOne) {
  ASSERT_EQ(translate({0xFFFF0104, 0x03000059, 0x80030000, 0x80E40001, 0x80E40002}), 0);
  expectRows({
      {0xD0070801, T + 0, 0, 8, 3, 904, 0},
      {0xD0070801, T + 1, 0, 8, 3, 905, 0},
      {0x80070000, T + 0, 0, 9, 3, 906, 0},
      {0x80070000, T + 1, 0, 9, 3, 907, 0},
      {0xC0070800, 0, 0, T + 0, 0, 4, 0},
      {0xC0070800, 1, 0, T + 1, 0, 5, 0},
  });
  // bem r1.x, r3, -r2.wzyx: stage 1's matrix c227, source 1 through its own
  // x and y selectors (w, z) with its negate; only x is written.
  ASSERT_EQ(translate({0xFFFF0104, 0x03000059, 0x80010001, 0x80E40003, 0x811B0002}), 0);
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].s0, 11u);   // r2.w
  EXPECT_EQ(got[1].s0, 11u);
  EXPECT_EQ(got[0].s1, 908u);  // c227.x
  EXPECT_EQ(got[2].s0, 10u);   // r2.z
  EXPECT_EQ(got[3].s1, 911u);  // c227.w
  EXPECT_EQ(got[4].word, 0xC0070800u);
  EXPECT_EQ(got[4].result, 4u);  // r1.x
  EXPECT_EQ(got[4].s1, 12u);     // r3.x
  for (const ScMachineInstr* m = first; m->next != cursor; m = m->next) EXPECT_EQ(m->sources[0].modifier, 1u);
  // The prepare handler's hint on source 1.
  ScInstr i{};
  i.operands[1].loweringHints = 0x1;
  EXPECT_EQ(scPrepareBem(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(i.operands[1].loweringHints, 0x60001u);
  EXPECT_EQ(i.operands[0].loweringHints, 0u);
  EXPECT_EQ(scPrepareDsx(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(i.operands[0].loweringHints, 0x380000u);
}

// dsx r0, r1: p = lanes(r1, 0x55), q = lanes(r1, 0), r0 = p - q; dsy with
// 0xAA. Both mark the program as reading quad lanes.
TEST_F(ScLowerBumpDerivative, DsxAndDsyReadTheirQuadLanesAndSubtract) {
  struct Case {
    uint32_t opcode, first, second;
  } cases[] = {{0x0200005B, 85, 0}, {0x0200005C, 170, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    ASSERT_EQ(translate({0xFFFF0201, c.opcode, 0x800F0000, 0x80E40001}), 0);
    std::vector<Row> want;
    for (uint32_t k = 0; k < 4; ++k) want.push_back({0x82431035, T + k, 0, 4 + k, 4, c.first, 0});
    for (uint32_t k = 0; k < 4; ++k) want.push_back({0x82431035, T + 4 + k, 0, 4 + k, 4, c.second, 0});
    for (uint32_t k = 0; k < 4; ++k) want.push_back({0xC0070800, k, 0, T + k, 0, T + 4 + k, 1});
    expectRows(want);
    EXPECT_EQ(state.modeFlags & 0x8, 0x8u);
  }
  // dsx_sat r0.x, c2: the constant is copied first; the saturation ends
  // with a move of r0 onto itself.
  ASSERT_EQ(translate({0xFFFF0201, 0x0200005B, 0x80110000, 0xA0E40002}), 0);
  const std::vector<Row> got = rows();
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0].word, 0xD003132Au);
  EXPECT_EQ(got[0].k0, 3u);
  EXPECT_EQ(got.back().word, 0xD003132Au);
  EXPECT_EQ(got.back().result, 0u);
  EXPECT_EQ(got.back().s0, 0u);
  EXPECT_EQ(got[got.size() - 2].word, 0xC0070800u);
  EXPECT_EQ(cursor->prev->result.modifier & 1, 1u);
  // without saturation, no move
  ASSERT_EQ(translate({0xFFFF0201, 0x0200005B, 0x80010000, 0x80E40001}), 0);
  EXPECT_EQ(rows().back().word, 0xC0070800u);
}

// Each derivative on a 2x2 quad of values (lane 0 top left, 1 top right,
// 2 bottom left, 3 bottom right): lane i of a quad-lane read takes the
// lane in bits 2i and 2i+1 of its pattern.
TEST_F(ScLowerBumpDerivative, EachDerivativeDiffersAlongItsAxisOnAQuad) {
  using Handler = uint32_t (*)(ScCompileOptions*, ScInstr*, ScMachineInstr**);
  const double v[4] = {1.0, 3.0, 10.0, 30.0};
  struct Case {
    const char* what;
    Handler handler;
    uint32_t first, second;
    double want[4];
  } cases[] = {
      {"dsx", scLowerDsx, 0x55, 0x00, {2, 2, 2, 2}},
      {"dsy", scLowerDsy, 0xAA, 0x00, {9, 9, 9, 9}},
      {"deriv_rtx", scLowerDerivRtx, 0xF5, 0xA0, {2, 2, 20, 20}},
      {"deriv_rty", scLowerDerivRty, 0xEE, 0x44, {9, 27, 9, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openEmpty(0xFFFF0400);
    ScInstr i{};
    i.owner = &state;
    i.operandFlags = 0x9;
    i.result[0].writeMask = 0x1;
    i.operands[0].registerNumber = 1;
    ASSERT_EQ(c.handler(&host.options, &i, &cursor), 1u);
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].s1, c.first);
    EXPECT_EQ(got[1].s1, c.second);
    for (uint32_t lane = 0; lane < 4; ++lane) {
      const double p = v[got[0].s1 >> (2 * lane) & 3], q = v[got[1].s1 >> (2 * lane) & 3];
      EXPECT_EQ(p - q, c.want[lane]) << lane;
    }
  }
}

}  // namespace
}  // namespace zticd
