// Evaluators through the runtime: map argument errors change nothing, stored
// control points read back through glGetMap, and evaluated values of known
// Bezier curves and patches reach the vertex entries of the active dispatch
// copy (recorded here in place of the vertex path).
#include "gl_state_support.h"

#include <functional>
#include <vector>

namespace {

// Slots of the GL function list that evaluated values go through.
constexpr int kSlotBegin = 7;
constexpr int kSlotColor4fv = 30;
constexpr int kSlotEnd = 43;
constexpr int kSlotNormal3fv = 57;
constexpr int kSlotTexCoord1fv = 97;
constexpr int kSlotTexCoord2fv = 105;
constexpr int kSlotVertex3fv = 137;
constexpr int kSlotVertex4fv = 145;

struct Call {
  int slot;
  float v[4];
};
std::vector<Call> calls;

void record(int slot, const float* v, int n) {
  Call c = {slot, {0, 0, 0, 0}};
  for (int i = 0; i < n; ++i) c.v[i] = v[i];
  calls.push_back(c);
}
void APIENTRY recBegin(GLenum mode) { calls.push_back({kSlotBegin, {static_cast<float>(mode), 0, 0, 0}}); }
void APIENTRY recEnd() { calls.push_back({kSlotEnd, {0, 0, 0, 0}}); }
void APIENTRY recColor4fv(const GLfloat* v) { record(kSlotColor4fv, v, 4); }
void APIENTRY recNormal3fv(const GLfloat* v) { record(kSlotNormal3fv, v, 3); }
void APIENTRY recTexCoord1fv(const GLfloat* v) { record(kSlotTexCoord1fv, v, 1); }
void APIENTRY recTexCoord2fv(const GLfloat* v) { record(kSlotTexCoord2fv, v, 2); }
void APIENTRY recVertex3fv(const GLfloat* v) { record(kSlotVertex3fv, v, 3); }
void APIENTRY recVertex4fv(const GLfloat* v) { record(kSlotVertex4fv, v, 4); }

void* failRealloc(zticd::GlContext*, void*, uint32_t) { return nullptr; }

class EvaluatorTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    calls.clear();
    zticd::GlProc* slots = gc_->dispatch[zticd::kDispatchA].slots;
    slots[kSlotBegin] = reinterpret_cast<zticd::GlProc>(recBegin);
    slots[kSlotEnd] = reinterpret_cast<zticd::GlProc>(recEnd);
    slots[kSlotColor4fv] = reinterpret_cast<zticd::GlProc>(recColor4fv);
    slots[kSlotNormal3fv] = reinterpret_cast<zticd::GlProc>(recNormal3fv);
    slots[kSlotTexCoord1fv] = reinterpret_cast<zticd::GlProc>(recTexCoord1fv);
    slots[kSlotTexCoord2fv] = reinterpret_cast<zticd::GlProc>(recTexCoord2fv);
    slots[kSlotVertex3fv] = reinterpret_cast<zticd::GlProc>(recVertex3fv);
    slots[kSlotVertex4fv] = reinterpret_cast<zticd::GlProc>(recVertex4fv);
  }

  // The vertices recorded, as (x, y, z).
  std::vector<std::vector<float>> vertices() const {
    std::vector<std::vector<float>> out;
    for (const Call& c : calls)
      if (c.slot == kSlotVertex3fv) out.push_back({c.v[0], c.v[1], c.v[2]});
    return out;
  }
  std::vector<float> order(GLenum target) {
    GLfloat v[2] = {-1, -1};
    glGetMapfv(target, GL_ORDER, v);
    return {v[0], v[1]};
  }
};

// A cubic curve in x-y: (0,0) (1,2) (3,2) (4,0), stored with stride 5.
const GLfloat kCubic[20] = {0, 0, 0, 9, 9, 1, 2, 0, 9, 9, 3, 2, 0, 9, 9, 4, 0, 0, 9, 9};

TEST_F(EvaluatorTest, FreshContextHoldsTheDefaultMaps) {
  const struct {
    GLenum target;
    int count;
    float coeff[4];
  } cases[] = {
      {0x0D90, 4, {1, 1, 1, 1}}, {0x0D91, 1, {1}},          {0x0D92, 3, {0, 0, 1}},       {0x0D93, 1, {0}},
      {0x0D96, 4, {0, 0, 0, 1}}, {0x0D97, 3, {0, 0, 0}},    {0x0D98, 4, {0, 0, 0, 1}},    {0x0DB0, 4, {1, 1, 1, 1}},
      {0x0DB2, 3, {0, 0, 1}},    {0x0DB4, 2, {0, 0}},       {0x0DB8, 4, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    GLfloat coeff[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    glGetMapfv(c.target, 0x0A00, coeff);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(coeff[i], c.coeff[i]);
    EXPECT_EQ(coeff[c.count], 7.0f);  // nothing beyond the k values
    GLfloat domain[4] = {};
    glGetMapfv(c.target, 0x0A02, domain);
    EXPECT_EQ(domain[0], 0.0f);
    EXPECT_EQ(domain[1], 1.0f);
    GLint ord[2] = {};
    glGetMapiv(c.target, 0x0A01, ord);
    EXPECT_EQ(ord[0], 1);
    if (c.target >= 0x0DB0) EXPECT_EQ(ord[1], 1);
  }
  EXPECT_EQ(takeError(), 0u);
  // Vertex 3 evaluates to the origin and colour to white anywhere.
  glEnable(GL_MAP1_VERTEX_3);
  glEnable(GL_MAP1_COLOR_4);
  glEvalCoord1f(0.3f);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].slot, kSlotColor4fv);
  EXPECT_EQ(calls[0].v[0], 1.0f);
  EXPECT_EQ(calls[0].v[3], 1.0f);
  EXPECT_EQ(calls[1].slot, kSlotVertex3fv);
  EXPECT_EQ(calls[1].v[0], 0.0f);
  EXPECT_EQ(calls[1].v[2], 0.0f);
}

TEST_F(EvaluatorTest, RefusedCallsRecordTheirErrorAndKeepTheMaps) {
  glMap1f(GL_MAP1_VERTEX_3, 2.0f, 4.0f, 5, 4, kCubic);
  const GLfloat plane[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, plane);
  ASSERT_EQ(takeError(), 0u);
  const GLfloat pts[64 * 4] = {};
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {"map1 target below", [&] { glMap1f(0x0D8F, 0, 1, 3, 2, pts); }, 0x0500},
      {"map1 target above", [&] { glMap1f(0x0D99, 0, 1, 3, 2, pts); }, 0x0500},
      {"map1 with map2 target", [&] { glMap1f(0x0DB7, 0, 1, 3, 2, pts); }, 0x0500},
      {"map1 u1 = u2", [&] { glMap1f(0x0D97, 1, 1, 3, 2, pts); }, 0x0501},
      {"map1 order 0", [&] { glMap1f(0x0D97, 0, 1, 3, 0, pts); }, 0x0501},
      {"map1 order 31", [&] { glMap1f(0x0D97, 0, 1, 3, 31, pts); }, 0x0501},
      {"map1 stride 2 < k 3", [&] { glMap1f(0x0D97, 0, 1, 2, 2, pts); }, 0x0501},
      {"map1d order 31", [&] { const GLdouble d[4 * 31] = {}; glMap1d(0x0D97, 0, 1, 4, 31, d); }, 0x0501},
      {"map2 target", [&] { glMap2f(0x0D97, 0, 1, 6, 2, 0, 1, 3, 2, pts); }, 0x0500},
      {"map2 uorder 31", [&] { glMap2f(0x0DB7, 0, 1, 6, 31, 0, 1, 3, 2, pts); }, 0x0501},
      {"map2 vorder 0", [&] { glMap2f(0x0DB7, 0, 1, 6, 2, 0, 1, 3, 0, pts); }, 0x0501},
      {"map2 v1 = v2", [&] { glMap2f(0x0DB7, 0, 1, 6, 2, 2, 2, 3, 2, pts); }, 0x0501},
      {"map2 u1 = u2", [&] { glMap2f(0x0DB7, 3, 3, 6, 2, 0, 1, 3, 2, pts); }, 0x0501},
      {"map2 vstride < k", [&] { glMap2f(0x0DB7, 0, 1, 6, 2, 0, 1, 2, 2, pts); }, 0x0501},
      {"map2 ustride < k", [&] { glMap2f(0x0DB7, 0, 1, 2, 2, 0, 1, 3, 2, pts); }, 0x0501},
      {"mesh1 fill", [] { glEvalMesh1(0x1B02, 0, 1); }, 0x0500},
      {"mesh2 mode", [] { glEvalMesh2(0x1B03, 0, 1, 0, 1); }, 0x0500},
      {"getmap query", [] { GLfloat v[4]; glGetMapfv(0x0D97, 0x0A03, v); }, 0x0500},
      {"getmap target", [] { GLfloat v[4]; glGetMapfv(0x0D99, 0x0A01, v); }, 0x0500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(order(GL_MAP1_VERTEX_3)[0], 4.0f);
    EXPECT_EQ(order(GL_MAP2_VERTEX_3), (std::vector<float>{2.0f, 2.0f}));
    GLfloat domain[2] = {};
    glGetMapfv(GL_MAP1_VERTEX_3, GL_DOMAIN, domain);
    EXPECT_EQ(domain[0], 2.0f);
    EXPECT_EQ(domain[1], 4.0f);
    GLfloat coeff[12] = {};
    glGetMapfv(GL_MAP1_VERTEX_3, GL_COEFF, coeff);
    EXPECT_EQ(coeff[3], 1.0f);
    EXPECT_EQ(coeff[4], 2.0f);
    EXPECT_EQ(coeff[9], 4.0f);
  }
  EXPECT_TRUE(calls.empty());
  // Inside glBegin/glEnd the setters and glGetMap are refused; EvalCoord is legal.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, pts);
  EXPECT_EQ(takeError(), 0x0502u);
  glMapGrid1f(5, 0, 1);
  EXPECT_EQ(takeError(), 0x0502u);
  GLfloat v[2] = {-1, -1};
  glGetMapfv(GL_MAP1_VERTEX_3, GL_ORDER, v);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(v[0], -1.0f);
  glEvalCoord1f(0.5f);
  EXPECT_EQ(takeError(), 0u);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_EQ(order(GL_MAP1_VERTEX_3)[0], 4.0f);
  EXPECT_EQ(gc_->evaluators.grid1.n, 1);
}

TEST_F(EvaluatorTest, StoredControlPointsReadBackPackedInEveryType) {
  glMap1f(GL_MAP1_VERTEX_3, 0.5f, -2.5f, 5, 4, kCubic);
  // Two rows of three points of three values: vstride 4, ustride 13.
  GLfloat grid[26];
  for (int i = 0; i < 26; ++i) grid[i] = 100.0f + i;
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 13, 2, 1, 3, 4, 3, grid);
  const GLdouble colour[8] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.5, -1.5, 0.0};
  glMap1d(GL_MAP1_COLOR_4, 0.0, 1.0, 4, 2, colour);
  ASSERT_EQ(takeError(), 0u);

  GLfloat coeff[32] = {};
  glGetMapfv(GL_MAP1_VERTEX_3, GL_COEFF, coeff);
  const float packed1[12] = {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(coeff[i], packed1[i]) << i;
  glGetMapfv(GL_MAP2_VERTEX_3, GL_COEFF, coeff);
  const float packed2[18] = {100, 101, 102, 104, 105, 106, 108, 109, 110,
                             113, 114, 115, 117, 118, 119, 121, 122, 123};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(coeff[i], packed2[i]) << i;
  GLdouble dv[8] = {};
  glGetMapdv(GL_MAP1_COLOR_4, GL_COEFF, dv);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dv[i], colour[i]) << i;
  GLint iv[8] = {};
  glGetMapiv(GL_MAP1_COLOR_4, GL_COEFF, iv);
  const GLint rounded[8] = {0, 1, 1, 1, 2, 3, -2, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(iv[i], rounded[i]) << i;
  // The domain rounds half away from zero; orders come back as they are.
  glGetMapiv(GL_MAP1_VERTEX_3, GL_DOMAIN, iv);
  EXPECT_EQ(iv[0], 1);
  EXPECT_EQ(iv[1], -3);
  glGetMapiv(GL_MAP2_VERTEX_3, GL_ORDER, iv);
  EXPECT_EQ(iv[0], 2);
  EXPECT_EQ(iv[1], 3);
  glGetMapdv(GL_MAP2_VERTEX_3, GL_DOMAIN, dv);
  EXPECT_EQ(dv[0], 0.0);
  EXPECT_EQ(dv[1], 1.0);
  EXPECT_EQ(dv[2], 1.0);
  EXPECT_EQ(dv[3], 3.0);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(EvaluatorTest, FailedControlPointAllocationKeepsTheOldMap) {
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 5, 2, kCubic);
  ASSERT_EQ(takeError(), 0u);
  auto realloc = gc_->services.realloc;
  gc_->services.realloc = failRealloc;
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 5, 4, kCubic);
  const GLfloat plane[36] = {};
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 9, 3, 0, 1, 3, 3, plane);
  gc_->services.realloc = realloc;
  EXPECT_EQ(takeError(), 0x0505u);
  EXPECT_EQ(order(GL_MAP1_VERTEX_3)[0], 2.0f);
  EXPECT_EQ(order(GL_MAP2_VERTEX_3), (std::vector<float>{1.0f, 1.0f}));
  // The old line from (0,0,0) to (1,2,0) still evaluates.
  glEnable(GL_MAP1_VERTEX_3);
  glEvalCoord1f(0.5f);
  ASSERT_EQ(vertices().size(), 1u);
  EXPECT_FLOAT_EQ(vertices()[0][0], 0.5f);
  EXPECT_FLOAT_EQ(vertices()[0][1], 1.0f);
}

TEST_F(EvaluatorTest, CubicCurveEvaluatesToTheBezierPointsAndRestoresCurrentValues) {
  glMap1f(GL_MAP1_VERTEX_3, 2.0f, 4.0f, 5, 4, kCubic);
  const GLfloat colours[8] = {0, 0, 0, 1, 1, 0.5f, 0, 1};
  glMap1f(GL_MAP1_COLOR_4, 2.0f, 4.0f, 4, 2, colours);
  const GLfloat tex[2] = {0, 8};
  glMap1f(GL_MAP1_TEXTURE_COORD_1, 2.0f, 4.0f, 1, 2, tex);
  glEnable(GL_MAP1_VERTEX_3);
  glEnable(GL_MAP1_COLOR_4);
  glEnable(GL_MAP1_TEXTURE_COORD_1);
  ASSERT_EQ(takeError(), 0u);
  const float colourBefore[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::memcpy(gc_->currentColor, colourBefore, sizeof colourBefore);
  const struct {
    float u;
    float x, y;
    float r, g, s;
  } cases[] = {
      {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {3.0f, 2.0f, 1.5f, 0.5f, 0.25f, 4.0f},
      {2.5f, 0.90625f, 1.125f, 0.25f, 0.125f, 2.0f},
      {4.0f, 4.0f, 0.0f, 1.0f, 0.5f, 8.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.u);
    calls.clear();
    glEvalCoord1f(c.u);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].slot, kSlotColor4fv);
    EXPECT_FLOAT_EQ(calls[0].v[0], c.r);
    EXPECT_FLOAT_EQ(calls[0].v[1], c.g);
    EXPECT_EQ(calls[1].slot, kSlotTexCoord1fv);
    EXPECT_FLOAT_EQ(calls[1].v[0], c.s);
    EXPECT_EQ(calls[2].slot, kSlotVertex3fv);
    EXPECT_FLOAT_EQ(calls[2].v[0], c.x);
    EXPECT_FLOAT_EQ(calls[2].v[1], c.y);
    EXPECT_EQ(std::memcmp(gc_->currentColor, colourBefore, sizeof colourBefore), 0);
    EXPECT_EQ(gc_->currentTexCoords[0][0], 0.0f);
  }
  // The double form converts and evaluates the same.
  calls.clear();
  const GLdouble u = 3.0;
  glEvalCoord1dv(&u);
  ASSERT_EQ(vertices().size(), 1u);
  EXPECT_FLOAT_EQ(vertices()[0][0], 2.0f);
  // Vertex 4 wins over vertex 3.
  const GLfloat hom[8] = {0, 0, 0, 1, 2, 4, 6, 2};
  glMap1f(GL_MAP1_VERTEX_4, 2.0f, 4.0f, 4, 2, hom);
  glEnable(GL_MAP1_VERTEX_4);
  calls.clear();
  glEvalCoord1f(3.0f);
  ASSERT_EQ(calls.back().slot, kSlotVertex4fv);
  EXPECT_FLOAT_EQ(calls.back().v[1], 2.0f);
  EXPECT_FLOAT_EQ(calls.back().v[3], 1.5f);
  EXPECT_EQ(vertices().size(), 0u);
}

TEST_F(EvaluatorTest, GridPointsAndOneDimensionalMeshes) {
  const GLfloat line[6] = {0, 0, 0, 1, 0, 0};  // x = u
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, line);
  glEnable(GL_MAP1_VERTEX_3);
  glMapGrid1f(3, 0.1f, 0.7f);
  glEvalPoint1(3);
  glEvalPoint1(1);
  ASSERT_EQ(vertices().size(), 2u);
  EXPECT_EQ(vertices()[0][0], 0.7f);  // exactly the end of the grid
  EXPECT_NEAR(vertices()[1][0], 0.3f, 1e-6);

  calls.clear();
  glMapGrid1f(2, 0, 1);
  glEvalMesh1(0x1B01, 0, 2);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].slot, kSlotBegin);
  EXPECT_EQ(calls[0].v[0], 3.0f);  // GL_LINE_STRIP
  EXPECT_EQ(calls[1].v[0], 0.0f);
  EXPECT_EQ(calls[2].v[0], 0.5f);
  EXPECT_EQ(calls[3].v[0], 1.0f);
  EXPECT_EQ(calls[4].slot, kSlotEnd);
  calls.clear();
  glEvalMesh1(0x1B00, 1, 1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].v[0], 0.0f);  // GL_POINTS
  EXPECT_EQ(calls[1].v[0], 0.5f);
  // A grid of no segments draws nothing.
  calls.clear();
  glMapGrid1f(0, 0, 1);
  glEvalMesh1(0x1B01, 0, 2);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(takeError(), 0u);
}

// A patch quadratic in u, linear in v: x = u, y = v, z = 2u(1 - u).
const GLfloat kPatch[18] = {0, 0, 0, 0, 1, 0, 0.5f, 0, 1, 0.5f, 1, 1, 1, 0, 0, 1, 1, 0};

TEST_F(EvaluatorTest, PatchEvaluatesToTheBezierPoints) {
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 3, 0, 1, 3, 2, kPatch);
  glEnable(GL_MAP2_VERTEX_3);
  ASSERT_EQ(takeError(), 0u);
  const struct {
    float u, v;
    float x, y, z;
  } cases[] = {
      {0.5f, 0.25f, 0.5f, 0.25f, 0.5f},
      {0.25f, 0.75f, 0.25f, 0.75f, 0.375f},
      {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
      {0.0f, 0.5f, 0.0f, 0.5f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.u);
    calls.clear();
    glEvalCoord2f(c.u, c.v);
    ASSERT_EQ(vertices().size(), 1u);
    EXPECT_FLOAT_EQ(vertices()[0][0], c.x);
    EXPECT_FLOAT_EQ(vertices()[0][1], c.y);
    EXPECT_FLOAT_EQ(vertices()[0][2], c.z);
  }
}

TEST_F(EvaluatorTest, AutomaticNormalsComeFromTheDerivatives) {
  // The plane z = 0 spanned by +x along u and +y along v.
  const GLfloat plane[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, plane);
  const GLfloat normal[3] = {1, 0, 0};
  glMap2f(GL_MAP2_NORMAL, 0, 1, 3, 1, 0, 1, 3, 1, normal);
  glEnable(GL_MAP2_VERTEX_3);
  glEnable(GL_MAP2_NORMAL);
  glEvalCoord2f(0.3f, 0.6f);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].slot, kSlotNormal3fv);
  EXPECT_EQ(calls[0].v[0], 1.0f);  // the normal map without GL_AUTO_NORMAL
  glEnable(GL_AUTO_NORMAL);
  calls.clear();
  glEvalCoord2f(0.3f, 0.6f);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].slot, kSlotNormal3fv);
  EXPECT_FLOAT_EQ(calls[0].v[0], 0.0f);
  EXPECT_FLOAT_EQ(calls[0].v[1], 0.0f);
  EXPECT_FLOAT_EQ(calls[0].v[2], 1.0f);
  EXPECT_EQ(calls[1].slot, kSlotVertex3fv);
  EXPECT_FLOAT_EQ(calls[1].v[0], 0.3f);
  EXPECT_FLOAT_EQ(calls[1].v[1], 0.6f);
  // A tilted plane z = 2x gives (-2, 0, 1) normalised; the current normal is
  // put back afterwards.
  const GLfloat tilted[12] = {0, 0, 0, 0, 1, 0, 1, 0, 2, 1, 1, 2};
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, tilted);
  calls.clear();
  glEvalCoord2f(0.5f, 0.5f);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NEAR(calls[0].v[0], -0.894427f, 1e-5);
  EXPECT_NEAR(calls[0].v[1], 0.0f, 1e-6);
  EXPECT_NEAR(calls[0].v[2], 0.447214f, 1e-5);
  EXPECT_EQ(gc_->currentNormal[2], 1.0f);
}

TEST_F(EvaluatorTest, TwoDimensionalMeshesVisitTheGridInOrder) {
  const GLfloat plane[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};  // (x, y) = (u, v)
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, plane);
  glEnable(GL_MAP2_VERTEX_3);
  using V = std::vector<std::vector<float>>;
  // Fill: two rows of quad strips; the second row's near edge is replayed.
  glMapGrid2f(2, 0, 1, 1, 0, 1);
  glEvalMesh2(0x1B02, 0, 2, 0, 1);
  EXPECT_EQ(vertices(), (V{{0, 0, 0}, {0.5f, 0, 0}, {0, 1, 0}, {0.5f, 1, 0},
                           {0.5f, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {1, 1, 0}}));
  int begins = 0;
  for (const Call& c : calls)
    if (c.slot == kSlotBegin) {
      ++begins;
      EXPECT_EQ(c.v[0], 8.0f);  // GL_QUAD_STRIP
    }
  EXPECT_EQ(begins, 2);
  // Lines over one cell: every segment once.
  calls.clear();
  glMapGrid2f(1, 0, 1, 1, 0, 1);
  glEvalMesh2(0x1B01, 0, 1, 0, 1);
  EXPECT_EQ(vertices(), (V{{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 0, 0}}));
  // Points.
  calls.clear();
  glEvalMesh2(0x1B00, 0, 1, 1, 1);
  EXPECT_EQ(vertices(), (V{{0, 1, 0}, {1, 1, 0}}));
  EXPECT_EQ(calls.front().v[0], 0.0f);  // GL_POINTS
  // No segments in v: nothing drawn.
  calls.clear();
  glMapGrid2f(1, 0, 1, 0, 0, 1);
  glEvalMesh2(0x1B02, 0, 1, 0, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
