// Lights, light model, colour material, materials and fog through the
// runtime, read through the context's state record: argument errors leave
// the state untouched, each parameter marks exactly its dirty bits, and
// positions and directions are kept in eye coordinates.
#include "gl_state_support.h"

#include <functional>
#include <vector>

#include "glcore/state_neighbours.h"

namespace {

// Calls the GL setters for lighting, materials and fog, then inspects the context record gc_
// directly instead of asking the getters. Tests usually clear the dirty record, make a call, and
// then check the error, the exact dirty bits and the stored value. Where batching matters, a batch
// is opened first, and whether it is still open afterwards tells if the call flushed. Refused
// calls are compared through a byte copy of the whole context, so a change in any field counts.
// Tests that alter the begin mode or the visual by hand put those fields back before they end.
class LightingStateTest : public GlStateTest {
 protected:
  // Copies the raw bytes of the context, dirty record and batch fields included. Two snapshots are
  // therefore equal only if nothing at all in the context differs between them.
  std::vector<unsigned char> snapshot() const {
    const auto* p = reinterpret_cast<const unsigned char*>(gc_);
    return std::vector<unsigned char>(p, p + sizeof(zticd::GlContext));
  }
  zticd::LightingState& l() { return gc_->lighting; }
  // Exactly bits in light i's word (with bit 1 << i of word 5) and nothing else.
  ::testing::AssertionResult onlyLightDirty(int light, uint32_t bits) const {
    // The whole dirty record is compared, so a stray bit anywhere fails. For light 5 and bits 0x10
    // the expected record has lightWords[5] = 0x10, words[5] = 0x20 and words[0] = 0x20, with zero
    // everywhere else.
    zticd::GcDirtyState expected = {};
    expected.gl.lightWords[light] = bits;
    expected.gl.words[5] = 1u << light;
    expected.gl.words[0] = 0x20;
    if (std::memcmp(&gc_->dirty, &expected, sizeof expected) == 0) return ::testing::AssertionSuccess();
    // Only three words are printed; when they look right, the difference lies elsewhere in the
    // dirty record, such as another light's word.
    return ::testing::AssertionFailure() << "light word = 0x" << std::hex << gc_->dirty.gl.lightWords[light]
                                         << ", word 5 = 0x" << glWords()[5] << ", word 0 = 0x" << glWords()[0];
  }
};

TEST_F(LightingStateTest, ContextStartsWithTheDefaults) {
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  const float black[4] = {0, 0, 0, 1.0f};
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float indexes[3] = {0, 1.0f, 1.0f};
  for (const zticd::MaterialRecord* m : {&l().front, &l().back}) {
    // The compare is bytewise over four floats, so the defaults must match exactly, without a
    // tolerance.
    EXPECT_EQ(std::memcmp(m->ambient, ambient, 16), 0);
    EXPECT_EQ(std::memcmp(m->diffuse, diffuse, 16), 0);
    EXPECT_EQ(std::memcmp(m->specular, black, 16), 0);
    EXPECT_EQ(std::memcmp(m->emission, black, 16), 0);
    EXPECT_EQ(m->shininess, 0.0f);
    EXPECT_EQ(std::memcmp(m->colorIndexes, indexes, 12), 0);
  }
  EXPECT_EQ(std::memcmp(l().modelAmbient, ambient, 16), 0);
  EXPECT_EQ(l().colorControl, 0x81F9u);
  EXPECT_EQ(l().colorMaterialFace, 0x0408u);
  EXPECT_EQ(l().colorMaterialMode, 0x1602u);
  // w is 0, so the starting position is a direction along +z, and the spot points the other way.
  const float position[4] = {0, 0, 1.0f, 0};
  const float spot[4] = {0, 0, -1.0f, 0};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const zticd::LightRecord& r = l().lights[i];
    EXPECT_EQ(std::memcmp(r.ambient, black, 16), 0);
    // Only light 0 starts with white diffuse and specular; its ambient is black like that of the
    // others.
    EXPECT_EQ(std::memcmp(r.diffuse, i == 0 ? white : black, 16), 0);
    EXPECT_EQ(std::memcmp(r.specular, i == 0 ? white : black, 16), 0);
    EXPECT_EQ(std::memcmp(r.eyePosition, position, 16), 0);
    EXPECT_EQ(std::memcmp(r.eyeSpotDirection, spot, 16), 0);
    EXPECT_EQ(r.spotCutoff, 180.0f);
    EXPECT_EQ(r.constantAttenuation, 1.0f);
  }
  EXPECT_EQ(gc_->fogMode, 0x0800u);
  EXPECT_EQ(gc_->fogDensity, 1.0f);
  EXPECT_EQ(gc_->fogEnd, 1.0f);
  EXPECT_EQ(gc_->fogCoordSource, 0x8452u);
}

TEST_F(LightingStateTest, RefusedCallsRecordTheirErrorAndChangeNothing) {
  const GLfloat c[4] = {1, 2, 3, 4};
  const GLint ic[4] = {1, 2, 3, 4};
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
    // Tells at which stage the call is refused. False means the open batch survives, as for a bad
    // light number or a colour passed to a scalar form; true means the batch was already flushed
    // when the value was rejected, as for a cutoff of 91.
    bool flushesFirst;
  } cases[] = {
      {"light 8", [&c] { glLightfv(GL_LIGHT0 + 8, GL_AMBIENT, c); }, GL_INVALID_ENUM, false},
      {"light below", [&c] { glLightfv(GL_LIGHT0 - 1, GL_AMBIENT, c); }, GL_INVALID_ENUM, false},
      {"lightf colour", [] { glLightf(GL_LIGHT0, GL_AMBIENT, 1.0f); }, GL_INVALID_ENUM, false},
      {"lightiv pname", [&ic] { glLightiv(GL_LIGHT0, 0x120A, ic); }, GL_INVALID_ENUM, false},
      {"lightfv pname", [&c] { glLightfv(GL_LIGHT0, 0x120A, c); }, GL_INVALID_ENUM, true},
      {"cutoff 91", [] { glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 91.0f); }, GL_INVALID_VALUE, true},
      {"cutoff -1", [] { glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, -1.0f); }, GL_INVALID_VALUE, true},
      {"exponent 128.5", [] { glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 128.5f); }, GL_INVALID_VALUE, true},
      {"exponent -1", [] { glLighti(GL_LIGHT1, GL_SPOT_EXPONENT, -1); }, GL_INVALID_VALUE, true},
      {"constant < 0", [] { glLightf(GL_LIGHT2, GL_CONSTANT_ATTENUATION, -0.5f); }, GL_INVALID_VALUE, true},
      {"linear < 0", [] { glLightf(GL_LIGHT2, GL_LINEAR_ATTENUATION, -0.5f); }, GL_INVALID_VALUE, true},
      {"quadratic < 0", [] { glLightf(GL_LIGHT2, GL_QUADRATIC_ATTENUATION, -0.5f); }, GL_INVALID_VALUE, true},
      {"modelf ambient", [] { glLightModelf(GL_LIGHT_MODEL_AMBIENT, 1.0f); }, GL_INVALID_ENUM, false},
      {"modeliv pname", [&ic] { glLightModeliv(0x0B50, ic); }, GL_INVALID_ENUM, false},
      {"modelfv pname", [&c] { glLightModelfv(0x0B50, c); }, GL_INVALID_ENUM, true},
      {"color control", [] { glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, 0x81FB); }, GL_INVALID_ENUM, true},
      {"color material face", [] { glColorMaterial(GL_LEFT, GL_DIFFUSE); }, GL_INVALID_ENUM, false},
      {"color material mode", [] { glColorMaterial(GL_FRONT, GL_SHININESS); }, GL_INVALID_ENUM, false},
      {"fogf colour", [] { glFogf(GL_FOG_COLOR, 1.0f); }, GL_INVALID_ENUM, false},
      {"fogfv pname", [&c] { glFogfv(0x0B67, c); }, GL_INVALID_ENUM, false},
      {"fog mode", [] { glFogi(GL_FOG_MODE, 0x0802); }, GL_INVALID_ENUM, false},
      {"fog density", [] { glFogf(GL_FOG_DENSITY, -0.5f); }, GL_INVALID_VALUE, true},
      {"fog source", [] { glFogi(0x8450, 0x8453); }, GL_INVALID_ENUM, true},
      {"material face", [&c] { glMaterialfv(GL_LEFT, GL_AMBIENT, c); }, GL_INVALID_ENUM, false},
      {"material pname", [&c] { glMaterialfv(GL_FRONT, 0x1604, c); }, GL_INVALID_ENUM, false},
      {"materialf pname", [] { glMaterialf(GL_FRONT, GL_AMBIENT, 1.0f); }, GL_INVALID_ENUM, false},
  };
  for (const auto& c2 : cases) {
    SCOPED_TRACE(c2.what);
    clearDirty();
    openBatch();
    // Taken after clearDirty and openBatch, so the copy holds a clean dirty record and an open
    // batch; a refused call that marked a bit would differ from it.
    const std::vector<unsigned char> before = snapshot();
    c2.call();
    EXPECT_EQ(takeError(), c2.error);
    EXPECT_EQ(batchOpen(), !c2.flushesFirst);
    // A call that flushed first has closed the batch. Reopening it restores the batch state the
    // snapshot was taken in, so the permitted flush does not count as a change.
    openBatch();
    EXPECT_TRUE(snapshot() == before);
  }
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  // The arguments of these calls are legal, so the error comes from the begin mode alone.
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 90.0f);
  glFogf(GL_FOG_START, 2.0f);
  glColorMaterial(GL_FRONT, GL_DIFFUSE);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->batch.DeferredMode = zticd::kDeferredNone;
}

TEST_F(LightingStateTest, EachLightParameterMarksItsBitInItsOwnWord) {
  const GLfloat c[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  // The scalar values sit on limits where there are any: 128 is the largest exponent, 0 the
  // smallest attenuation, and the cutoff is tried at 90 and at 180, which is accepted although it
  // lies outside 0 to 90.
  const struct {
    GLenum pname;
    uint32_t bit;
    float value;
  } cases[] = {
      {0x1200, 0x2, 0}, {0x1201, 0x4, 0}, {0x1202, 0x8, 0}, {0x1203, 0x10, 0}, {0x1204, 0x100, 0},
      {0x1205, 0x200, 128.0f}, {0x1206, 0x400, 180.0f}, {0x1206, 0x400, 90.0f}, {0x1207, 0x20, 2.0f},
      {0x1208, 0x40, 0.0f}, {0x1209, 0x80, 3.0f},
  };
  // The first, a middle and the last light show that the word is chosen by light number.
  for (int light : {0, 5, 7}) {
    for (const auto& p : cases) {
      SCOPED_TRACE(::testing::Message() << light << " 0x" << std::hex << p.pname);
      clearDirty();
      openBatch();
      // Parameters from 0x1205 up take one value and go through the scalar form; the lower ones
      // need the vector form, as glLightf refuses a colour.
      if (p.pname >= 0x1205) glLightf(GL_LIGHT0 + light, p.pname, p.value);
      else glLightfv(GL_LIGHT0 + light, p.pname, c);
      EXPECT_EQ(takeError(), 0u);
      // An accepted change must flush, because primitives already batched have to be drawn with
      // the old light.
      EXPECT_FALSE(batchOpen());
      EXPECT_TRUE(onlyLightDirty(light, p.bit));
    }
  }
  // Reading one value from each of the three lights shows that the values went to separate
  // records.
  EXPECT_EQ(l().lights[7].spotExponent, 128.0f);
  EXPECT_EQ(l().lights[5].quadraticAttenuation, 3.0f);
  EXPECT_EQ(l().lights[0].specular[1], 0.25f);
}

TEST_F(LightingStateTest, PositionsAndSpotDirectionsAreKeptInEyeCoordinates) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -5.0f);
  // The matrix moves z by -5 times w. (1, 2, 3, 2) gives 3 - 10 = -7 and keeps w = 2 without
  // dividing. With w = 0 the translation drops out and the vector is scaled to length 1, so z = 2
  // becomes 1; the zero vector, which has no direction, becomes (0, 0, 1, 0).
  const struct {
    GLfloat given[4];
    GLfloat eye[4];
  } positions[] = {
      {{0, 0, 0, 1}, {0, 0, -5, 1}},
      {{0, 0, 2, 0}, {0, 0, 1, 0}},
      {{0, 0, 0, 0}, {0, 0, 1, 0}},
      {{1, 2, 3, 2}, {1, 2, -7, 2}},
  };
  for (const auto& p : positions) {
    glLightfv(GL_LIGHT3, GL_POSITION, p.given);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(l().lights[3].eyePosition[i], p.eye[i], 1e-5) << i;
    // The position as given is kept beside the eye copy, byte for byte.
    EXPECT_EQ(std::memcmp(l().lights[3].position, p.given, 16), 0);
  }
  // A spot direction is rotated, not translated; the normalised copy has length 1.
  glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
  // A spot direction has three components. The 7 in fourth place must not be picked up, and the
  // stored fourth value is checked to be exactly 0 below.
  const GLfloat direction[4] = {2.0f, 0.0f, 0.0f, 7.0f};
  glLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, direction);
  const float eye[4] = {0.0f, 2.0f, 0.0f, 0.0f};
  // The eye direction (0, 2, 0) divided by its length 2; the unnormalised vector is kept in a
  // field of its own.
  const float unit[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(l().lights[3].eyeSpotDirection[i], eye[i], 1e-6) << i;
    EXPECT_NEAR(l().lights[3].eyeSpotDirectionNormalized[i], unit[i], 1e-5) << i;
  }
  EXPECT_EQ(l().lights[3].eyeSpotDirection[3], 0.0f);
  glLoadIdentity();
}

TEST_F(LightingStateTest, IntegerFormsConvertColoursOntoTheUnitRange) {
  // The cast is needed because 0x80000000 is an unsigned literal and braces do not allow it to
  // narrow to a signed int.
  const GLint colour[4] = {0x7FFFFFFF, 0, static_cast<GLint>(0x80000000u), 0};
  glLightiv(GL_LIGHT0, GL_DIFFUSE, colour);
  EXPECT_FLOAT_EQ(l().lights[0].diffuse[0], 1.0f);
  // Zero does not map to 0.0: (2 * 0 + 1) / 4294967295 is about 2.33e-10. The tolerance is tight
  // enough that a plain 0.0 would fail.
  EXPECT_NEAR(l().lights[0].diffuse[1], 2.3e-10, 1e-11);
  EXPECT_FLOAT_EQ(l().lights[0].diffuse[2], -1.0f);
  // Positions convert by value, so 3 becomes 3.0 and is not scaled onto the unit range.
  const GLint position[4] = {1, 2, 3, 1};
  glLightiv(GL_LIGHT1, GL_POSITION, position);
  EXPECT_EQ(l().lights[1].position[2], 3.0f);
  // The light model's ambient colour and the fog colour follow the same conversion as a light's
  // colour.
  glLightModeliv(GL_LIGHT_MODEL_AMBIENT, colour);
  EXPECT_FLOAT_EQ(l().modelAmbient[0], 1.0f);
  glFogiv(GL_FOG_COLOR, colour);
  EXPECT_FLOAT_EQ(gc_->fogColor[2], -1.0f);
}

TEST_F(LightingStateTest, LightModelAndColourMaterial) {
  // The arguments test conversion as well as the bits. Any nonzero switch value is stored as 1,
  // here from 0.5 and from 3, and a float enum is truncated: 33274.9 becomes 33274, which is
  // 0x81FA.
  const struct {
    std::function<void()> call;
    uint32_t bit;
  } cases[] = {
      {[] { glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 0.5f); }, 0x8},
      {[] { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 3); }, 0x10},
      {[] { const GLfloat a[4] = {2, -1, 0.5f, 1}; glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a); }, 0x4},
      {[] { glLightModelf(GL_LIGHT_MODEL_COLOR_CONTROL, 33274.9f); }, 0x20},
      {[] { glColorMaterial(GL_BACK, GL_SPECULAR); }, 0x40000},
  };
  for (const auto& c : cases) {
    clearDirty();
    c.call();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_TRUE(onlyGlDirty(4, c.bit));
  }
  EXPECT_EQ(l().localViewer, 1u);
  EXPECT_EQ(l().twoSide, 1u);
  // An ambient of 2 is stored unclamped.
  EXPECT_EQ(l().modelAmbient[0], 2.0f);
  EXPECT_EQ(l().colorControl, 0x81FAu);
  EXPECT_EQ(l().colorMaterialFace, 0x0405u);
  EXPECT_EQ(l().colorMaterialMode, 0x1202u);
  // With colour material on, the current colour goes to the new face and mode.
  glEnable(GL_COLOR_MATERIAL);
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  // Written straight into the context, so no colour call can update the material before
  // glColorMaterial does.
  std::memcpy(gc_->currentColor, colour, sizeof colour);
  // Clears what glEnable marked, so that the check below sees only the bits of glColorMaterial.
  clearDirty();
  glColorMaterial(GL_FRONT, GL_EMISSION);
  EXPECT_EQ(std::memcmp(l().front.emission, colour, 16), 0);
  EXPECT_NE(std::memcmp(l().back.emission, colour, 16), 0);
  // Two bits are expected: 0x40000 for the changed face and mode, and 0x80 for the front emission
  // that received the current colour.
  EXPECT_TRUE(onlyGlDirty(4, 0x40000 | 0x80));
}

TEST_F(LightingStateTest, MaterialMasksAndColourMaterialTracking) {
  const GLfloat c[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  // A back bit is the matching front bit shifted left by six: front ambient 0x400, back ambient
  // 0x10000. Calls for both faces or for two parameters combine them, so ambient and diffuse on
  // both faces give 0x400 + 0x800 + 0x10000 + 0x20000 = 0x30C00.
  const struct {
    GLenum face, pname;
    uint32_t bits;
  } cases[] = {
      {0x0404, 0x1200, 0x400},   {0x0405, 0x1200, 0x10000}, {0x0408, 0x1201, 0x20800}, {0x0404, 0x1202, 0x100},
      {0x0405, 0x1600, 0x2000},  {0x0408, 0x1601, 0x8200},  {0x0408, 0x1602, 0x30C00}, {0x0404, 0x1603, 0x40},
      {0x0405, 0x1603, 0x1000},
  };
  for (const auto& m : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << m.face << " " << m.pname);
    clearDirty();
    // The same array serves all rows: shininess reads only the first 0.5, which is within its
    // range, and the colour indexes read three values.
    glMaterialfv(m.face, m.pname, c);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_TRUE(onlyGlDirty(4, m.bits));
  }
  // Shininess outside [0, 128] is refused and the old value stays.
  glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
  EXPECT_EQ(l().front.shininess, 128.0f);
  // Starts from a clean record so that dirtyClean below covers both refused calls, the float and
  // the integer one.
  clearDirty();
  glMaterialf(GL_FRONT, GL_SHININESS, 200.0f);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  EXPECT_EQ(l().front.shininess, 128.0f);
  glMateriali(GL_FRONT, GL_SHININESS, -1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  EXPECT_EQ(l().front.shininess, 128.0f);
  EXPECT_TRUE(dirtyClean());
  // Zero is the lower limit and is accepted, as 128 is at the upper end.
  glMateriali(GL_FRONT, GL_SHININESS, 0);
  EXPECT_EQ(l().front.shininess, 0.0f);
  EXPECT_EQ(takeError(), 0u);
  // Colour material on for (front and back, ambient and diffuse): a vector
  // call for a tracked parameter is ignored, others are stored.
  glEnable(GL_COLOR_MATERIAL);
  const GLfloat d[4] = {0.9f, 0.8f, 0.7f, 0.6f};
  // Taken after glEnable, whose own changes must not be mistaken for an effect of the ignored
  // call. Face and mode are still the defaults here, since this test has not called
  // glColorMaterial yet.
  const std::vector<unsigned char> before = snapshot();
  glMaterialfv(GL_FRONT, GL_DIFFUSE, d);
  EXPECT_TRUE(snapshot() == before);
  glMaterialfv(GL_FRONT, GL_SPECULAR, d);
  EXPECT_EQ(std::memcmp(l().front.specular, d, 16), 0);
  // For (front, diffuse) a front-and-back diffuse is not tracked.
  glColorMaterial(GL_FRONT, GL_DIFFUSE);
  const GLfloat e[4] = {0.3f, 0.3f, 0.3f, 0.3f};
  // Tracking covers only the front face, so a call naming both faces is not ignored and each face,
  // the tracked one included, takes the new value.
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, e);
  EXPECT_EQ(std::memcmp(l().front.diffuse, e, 16), 0);
  EXPECT_EQ(std::memcmp(l().back.diffuse, e, 16), 0);
  glDisable(GL_COLOR_MATERIAL);
}

TEST_F(LightingStateTest, MaterialInsideBeginDrawsFirstOnlyWithLightingOn) {
  // The call counters are looked up by mangled name, so renaming gcStateNeighbourCalls or its
  // namespace requires changing this string. The assertion ends the test before a null pointer is
  // read.
  auto* calls = static_cast<zticd::GcStateNeighbourCalls*>(driverSymbol("_ZN5zticd21gcStateNeighbourCallsE"));
  ASSERT_NE(calls, nullptr);
  const GLfloat c[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  // Counts are compared with this starting value, because earlier calls may already have raised
  // the counter.
  const int32_t before = calls->flushPrimitiveBatch;
  glMaterialfv(GL_FRONT, GL_AMBIENT, c);
  EXPECT_EQ(calls->flushPrimitiveBatch, before);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(l().front.ambient[0], 0.5f);
  // Set in the record directly, since glEnable is not allowed between glBegin and glEnd.
  gc_->enables.lighting = 1;
  glMaterialfv(GL_LEFT, GL_AMBIENT, c);  // the draw comes before the checks
  // The count rises by one although the face is refused, which fixes the order: draw first, check
  // second.
  EXPECT_EQ(calls->flushPrimitiveBatch, before + 1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  gc_->enables.lighting = 0;
  gc_->batch.DeferredMode = zticd::kDeferredNone;
}

TEST_F(LightingStateTest, FogParameters) {
  const GLfloat colour[4] = {2.0f, -1.0f, 0.5f, 1.0f};
  // The fog mode arrives as a float and is truncated: 2049.9 becomes 2049, which is 0x0801. The
  // colour lies partly outside 0 to 1 and must be stored unclamped.
  const struct {
    std::function<void()> call;
    uint32_t bit;
  } cases[] = {
      {[] { glFogf(GL_FOG_INDEX, 3.0f); }, 0x2},       {[] { glFogf(GL_FOG_DENSITY, 0.5f); }, 0x4},
      {[] { glFogi(GL_FOG_START, 2); }, 0x8},          {[] { glFogf(GL_FOG_END, 9.0f); }, 0x10},
      {[] { glFogf(GL_FOG_MODE, 2049.9f); }, 0x20},    {[&colour] { glFogfv(GL_FOG_COLOR, colour); }, 0x1},
      {[] { glFogi(0x8450, 0x8451); }, 0x40},
  };
  // Besides the single bit in word 2, each accepted fog call has to close the batch, so that
  // pending primitives keep the old fog.
  for (const auto& c : cases) {
    clearDirty();
    openBatch();
    c.call();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_FALSE(batchOpen());
    EXPECT_TRUE(onlyGlDirty(2, c.bit));
  }
  EXPECT_EQ(gc_->fogDensity, 0.5f);
  EXPECT_EQ(gc_->fogStart, 2.0f);
  EXPECT_EQ(gc_->fogEnd, 9.0f);
  EXPECT_EQ(gc_->fogMode, 0x0801u);
  EXPECT_EQ(std::memcmp(gc_->fogColor, colour, 16), 0);
  EXPECT_EQ(gc_->fogCoordSource, 0x8451u);
  // An RGBA visual has no index bits: the index is always 0.
  EXPECT_EQ(gc_->fogIndex, 0.0f);
  // Turns the visual into a colour-index one with 8 bits by hand. The index is then cut to those
  // bits: 300 & 255 = 44.
  gc_->visual.rgbaMode = 0;
  gc_->visual.colorBits = 8;
  glFogi(GL_FOG_INDEX, 300);
  EXPECT_EQ(gc_->fogIndex, 44.0f);
  gc_->visual.rgbaMode = 1;
  // The coordinate source marks the array paths stale even when unchanged.
  gc_->consumedAttributesStale = 0;
  glFogi(0x8450, 0x8451);
  EXPECT_EQ(gc_->consumedAttributesStale, 1);
}

}  // namespace
