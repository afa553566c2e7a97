// Colour tables through the exported GL functions: argument errors, loads
// and reads, the scale and bias of a load, proxies, parameters, back-end
// notifications and dirty words; and the table stage on literal spans.
#include "imaging_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

constexpr uint32_t kNoError = 0;
constexpr uint32_t kTooLarge = 0x8031;  // GL_TABLE_TOO_LARGE

// One call to glColorTable and what it must leave behind. The rows run one after another on the
// same context, so widthAfter depends on the rows before it as well as on its own call.
struct TableCall {
  const char* what;
  GLenum target, internalFormat;
  GLsizei width;
  GLenum format, type;
  uint32_t error;
  GLint widthAfter;  // GL_COLOR_TABLE_WIDTH of GL_COLOR_TABLE afterwards
};

// The order of the rows matters. A call refused for its arguments must leave the earlier table in
// place, so the width stays 4 until the "width 1" row loads a new one. Inserting or moving a row
// means working out widthAfter again for those that follow.
TEST_F(ImagingTest, ColorTableArgumentErrorsComeInTheirOrderAndChangeNothing) {
  // 65536 bytes, which is exactly 16384 RGBA byte pixels, the largest byte image in the rows. The
  // 16384 RGBA float row would need 262144 bytes, but it is refused before a load could read them.
  static const uint8_t pixels[16384 * 4] = {};
  // The texture-target pair shows the order of checks: with width 4 the target is reported as
  // GL_INVALID_ENUM, but with width 3 the width is reported first as GL_INVALID_VALUE. The two
  // 16384 rows differ in effect: the argument check keeps the old table at width 4, while the
  // storage failure empties it to 0. Stored as floats, 8192 RGBA entries or 32768 alpha entries
  // take 131072 bytes and fit, but 16384 RGBA entries take 262144 and do not.
  const TableCall cases[] = {
      {"valid", GL_COLOR_TABLE, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, kNoError, 4},
      {"width 3", GL_COLOR_TABLE, GL_RGBA, 3, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, 4},
      {"width -1", GL_COLOR_TABLE, GL_RGBA, -1, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, 4},
      {"16384 RGBA floats: argument check", GL_COLOR_TABLE, GL_RGBA, 16384, GL_RGBA, GL_FLOAT, kTooLarge, 4},
      {"texture target", GL_TEXTURE_2D, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 4},
      {"texture target, width 3", GL_TEXTURE_2D, GL_RGBA, 3, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, 4},
      {"shared palette target", 0x81FB, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 4},
      {"histogram target", GL_HISTOGRAM, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 4},
      {"legacy count 4", GL_COLOR_TABLE, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 4},
      {"float format, float textures off", GL_COLOR_TABLE, 0x8814, 4, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 4},
      {"colour-index format", GL_COLOR_TABLE, GL_RGBA, 4, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 4},
      {"half floats off", GL_COLOR_TABLE, GL_RGBA, 4, GL_RGBA, GL_HALF_FLOAT, GL_INVALID_ENUM, 4},
      {"packed byte type", GL_COLOR_TABLE, GL_RGB, 4, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, GL_INVALID_ENUM, 4},
      {"bitmap type", GL_COLOR_TABLE, GL_RGBA, 4, GL_RGBA, GL_BITMAP, GL_INVALID_ENUM, 4},
      {"width 1", GL_COLOR_TABLE, GL_RGBA, 1, GL_RGBA, GL_UNSIGNED_BYTE, kNoError, 1},
      {"width 6", GL_COLOR_TABLE, GL_RGBA, 6, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, 1},
      {"width 0 empties", GL_COLOR_TABLE, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNoError, 0},
      {"8192 RGBA bytes", GL_COLOR_TABLE, GL_RGBA, 8192, GL_RGBA, GL_UNSIGNED_BYTE, kNoError, 8192},
      {"16384 RGBA bytes: storage", GL_COLOR_TABLE, GL_RGBA, 16384, GL_RGBA, GL_UNSIGNED_BYTE, kTooLarge, 0},
      {"32768 alpha bytes", GL_COLOR_TABLE, GL_ALPHA8, 32768, GL_ALPHA, GL_UNSIGNED_BYTE, kNoError, 32768},
  };
  for (const TableCall& c : cases) {
    zticd::glColorTable(c.target, c.internalFormat, c.width, c.format, c.type, pixels);
    // The error is taken before the width query, so an error from the query cannot be mistaken for
    // one from the load.
    EXPECT_EQ(takeError(), c.error) << c.what;
    // No row expects -7, so a query that writes nothing fails the comparison instead of passing on
    // a leftover value.
    GLint width = -7;
    zticd::glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
    EXPECT_EQ(width, c.widthAfter) << c.what;
  }
  // The last row that loaded was the alpha one. The query gives back the sized internal format as
  // it was passed, GL_ALPHA8, not its base format.
  GLint format = -1;
  zticd::glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_FORMAT, &format);
  EXPECT_EQ(format, GL_ALPHA8);

  // The extension-gated types and formats.
  const struct {
    // Each row is checked with its extension off and then on. Turning it on only makes the enum
    // known: a packed type paired with the wrong format still fails, but with GL_INVALID_OPERATION
    // in place of GL_INVALID_ENUM.
    int extension;
    GLenum internalFormat, format, type;
    uint32_t off, on;
  } gated[] = {
      {kExt_GL_ARB_texture_float, 0x8814, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM, kNoError},
      {kExt_GL_ARB_texture_float, 0x881F, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM, kNoError},
      {kExt_GL_ARB_half_float_pixel, GL_RGBA, GL_RGBA, GL_HALF_FLOAT, GL_INVALID_ENUM, kNoError},
      {kExt_GL_EXT_packed_float, GL_RGB, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_INVALID_ENUM, kNoError},
      {kExt_GL_EXT_packed_float, GL_RGB, GL_RGBA, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_INVALID_ENUM,
       GL_INVALID_OPERATION},
      {kExt_GL_EXT_texture_shared_exponent, GL_RGB, GL_BGR, GL_UNSIGNED_INT_5_9_9_9_REV, GL_INVALID_ENUM,
       GL_INVALID_OPERATION},
  };
  for (const auto& g : gated) {
    setExtension(g.extension, 0);
    // The validator is called directly, without pixels, so these checks load no table and need no
    // client data.
    EXPECT_EQ(pxValidateColorTableArgs(GL_COLOR_TABLE, g.internalFormat, 4, g.format, g.type), g.off) << g.type;
    setExtension(g.extension, 1);
    EXPECT_EQ(pxValidateColorTableArgs(GL_COLOR_TABLE, g.internalFormat, 4, g.format, g.type), g.on) << g.type;
  }
  // A type without a size skips the size check and fails the type check.
  EXPECT_EQ(pxValidateColorTableArgs(GL_COLOR_TABLE, GL_RGBA, 1 << 20, GL_RGBA, 0x1234), GL_INVALID_ENUM);
  // Each refused sub-table call has a single bad argument, in turn the target, the start, the
  // count and the format, so the error can only come from that one. The last call is the accepted
  // counterpart.
  EXPECT_EQ(pxValidateColorSubTableArgs(GL_TEXTURE_2D, 0, 1, GL_RGBA, GL_FLOAT), GL_INVALID_ENUM);
  EXPECT_EQ(pxValidateColorSubTableArgs(GL_COLOR_TABLE, -1, 1, GL_RGBA, GL_FLOAT), GL_INVALID_VALUE);
  EXPECT_EQ(pxValidateColorSubTableArgs(GL_COLOR_TABLE, 0, -1, GL_RGBA, GL_FLOAT), GL_INVALID_VALUE);
  EXPECT_EQ(pxValidateColorSubTableArgs(GL_COLOR_TABLE, 0, 1, GL_DEPTH_COMPONENT, GL_FLOAT), GL_INVALID_ENUM);
  EXPECT_EQ(pxValidateColorSubTableArgs(GL_COLOR_TABLE, 0, 1, GL_RGBA, GL_INT), kNoError);
}

// Follows entries from client pixels through the stored floats and back to the client, then tries
// reads that must be refused and a load inside glBegin/glEnd.
TEST_F(ImagingTest, ColorTableLoadsConvertsAndReadsBack) {
  // The first pixel gives easy fractions: 51/255 is 0.2 and 102/255 is 0.4. The components 0 and
  // 255 must come back as exactly 0 and 1, which is why those are compared with EXPECT_EQ and the
  // fractions with a tolerance.
  const uint8_t rgba[4 * 4] = {0, 51, 102, 255, 255, 204, 153, 0, 10, 20, 30, 40, 128, 64, 32, 16};
  zticd::glColorTable(GL_COLOR_TABLE, GL_RGBA8, 4, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  ASSERT_EQ(takeError(), kNoError);
  float back[16] = {};
  zticd::glGetColorTable(GL_COLOR_TABLE, GL_RGBA, GL_FLOAT, back);
  EXPECT_EQ(takeError(), kNoError);
  EXPECT_FLOAT_EQ(back[1], 0.2f);
  EXPECT_FLOAT_EQ(back[2], 0.4f);
  EXPECT_EQ(back[3], 1.0f);
  EXPECT_EQ(back[4], 1.0f);
  EXPECT_EQ(back[7], 0.0f);
  EXPECT_FLOAT_EQ(back[8], 10.0f / 255.0f);
  uint8_t bytes[16] = {};
  zticd::glGetColorTable(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
  // Bytes go to floats and back without loss, so the rounding on the way out must undo the
  // division by 255 for all sixteen values.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), std::vector<uint8_t>(rgba, rgba + 16));

  // A luminance table from RGBA pixels keeps one float per entry; client
  // floats beyond [0, 1] are clamped.
  const float lum[4 * 4] = {0.25f, 0.5f, 0.5f, 1, 2.0f, 0, 0, 0, -1.0f, 0, 0, 0, 0.75f, 0, 0, 0};
  zticd::glColorTable(GL_POST_CONVOLUTION_COLOR_TABLE, GL_LUMINANCE, 4, GL_RGBA, GL_FLOAT, lum);
  ASSERT_EQ(takeError(), kNoError);
  // Index 1 is the post-convolution table. Index 0 holds GL_COLOR_TABLE and index 2 the
  // post-colour-matrix table, and the proxy array uses the same order.
  const ColorTableRecord& r = gc->pixel.colorTables[1];
  ASSERT_NE(r.storage, nullptr);
  EXPECT_EQ(r.readFormat, static_cast<uint32_t>(GL_LUMINANCE));
  // Luminance is taken from red alone: the reds 0.25, 2.0, -1.0 and 0.75 become 0.25, 1, 0 and
  // 0.75. The 0.5 in green and blue of the first pixel must not show up.
  EXPECT_EQ(std::vector<float>(r.storage, r.storage + 4), (std::vector<float>{0.25f, 1.0f, 0.0f, 0.75f}));

  // glGetColorTable refuses proxies and checks its format and type.
  zticd::glGetColorTable(GL_PROXY_COLOR_TABLE, GL_RGBA, GL_FLOAT, back);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  zticd::glGetColorTable(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, back);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  zticd::glGetColorTable(GL_COLOR_TABLE, GL_DEPTH_COMPONENT, GL_FLOAT, back);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));

  // Inside glBegin/glEnd nothing is done.
  gc->batch.DeferredMode = kDeferredInBegin;
  // Width 0 is used because it would empty the table if the call went through; a width still at 4
  // afterwards proves that it did nothing.
  zticd::glColorTable(GL_COLOR_TABLE, GL_RGBA8, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // The mode is put back at once, as GL calls made while it is set are refused.
  gc->batch.DeferredMode = kDeferredNone;
  EXPECT_EQ(gc->pixel.colorTables[0].width, 4);
}

// Scale and bias are applied to the entries as they are stored, not at lookup, so they have to be
// set before the load they should affect.
TEST_F(ImagingTest, ColorTableScaleAndBiasApplyWhenATableIsLoaded) {
  const float scale[4] = {0.5f, 2.0f, 1.0f, 0.25f};
  const float bias[4] = {0.25f, 0.5f, -0.5f, 0.0f};
  zticd::glColorTableParameterfv(GL_COLOR_TABLE, GL_COLOR_TABLE_SCALE, scale);
  zticd::glColorTableParameterfv(GL_COLOR_TABLE, GL_COLOR_TABLE_BIAS, bias);
  ASSERT_EQ(takeError(), kNoError);
  const float entries[2 * 4] = {0.5f, 0.1f, 0.75f, 1.0f, 1.0f, 0.5f, 0.25f, 0.5f};
  zticd::glColorTable(GL_COLOR_TABLE, GL_RGBA, 2, GL_RGBA, GL_FLOAT, entries);
  ASSERT_EQ(takeError(), kNoError);
  // The stored floats are read directly, so the test sees the scaled values without the
  // conversions of glGetColorTable.
  const float* e = gc->pixel.colorTables[0].storage;
  ASSERT_NE(e, nullptr);
  // c x scale + bias, then clamped to [0, 1].
  const float want[8] = {0.5f, 0.7f, 0.25f, 0.25f, 0.75f, 1.0f, 0.0f, 0.125f};
  // For green, 0.1 x 2 + 0.5 gives 0.7, while 0.5 x 2 + 0.5 gives 1.5 and is clamped to 1. For
  // blue, 0.25 x 1 - 0.5 gives -0.25 and is clamped to 0.
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(e[i], want[i]) << i;

  // A luminance-alpha table takes luminance through the red and alpha through
  // the alpha scale; a sub-table load scales only its entries.
  zticd::glColorTable(GL_COLOR_TABLE, GL_LUMINANCE_ALPHA, 4, GL_LUMINANCE_ALPHA, GL_FLOAT,
                      std::vector<float>(8, 0.5f).data());
  // One luminance-alpha entry for index 3, the last of the four. It becomes 1 x 0.5 + 0.25 = 0.75
  // and 1 x 0.25 + 0 = 0.25.
  const float sub[2] = {1.0f, 1.0f};
  zticd::glColorSubTable(GL_COLOR_TABLE, 3, 1, GL_LUMINANCE_ALPHA, GL_FLOAT, sub);
  ASSERT_EQ(takeError(), kNoError);
  // The pointer is fetched again because loading a new table may have replaced the storage it
  // pointed to.
  e = gc->pixel.colorTables[0].storage;
  // Entries 0 to 2 must not be scaled a second time. Only alpha can reveal that: luminance 0.5
  // maps to itself (0.5 x 0.5 + 0.25), whereas alpha would fall from 0.125 to 0.03125.
  EXPECT_EQ(std::vector<float>(e, e + 8), (std::vector<float>{0.5f, 0.125f, 0.5f, 0.125f, 0.5f, 0.125f, 0.75f, 0.25f}));
}

TEST_F(ImagingTest, ColorTableParametersAndProxies) {
  // The sizes reported do not follow the bits asked for: a component that the base format has
  // reads as 8, the others as 0. GL_ALPHA12 and GL_RGBA2 both give 8 for alpha.
  const struct {
    GLenum internalFormat;
    GLint sizes[6];  // red, green, blue, alpha, luminance, intensity
  } formats[] = {
      {GL_ALPHA12, {0, 0, 0, 8, 0, 0}},           {GL_LUMINANCE4, {0, 0, 0, 0, 8, 0}},
      {GL_LUMINANCE6_ALPHA2, {0, 0, 0, 8, 8, 0}}, {GL_INTENSITY16, {0, 0, 0, 0, 0, 8}},
      {GL_R3_G3_B2, {8, 8, 8, 0, 0, 0}},          {GL_RGB10, {8, 8, 8, 0, 0, 0}},
      {GL_RGBA2, {8, 8, 8, 8, 0, 0}},             {GL_RGBA16, {8, 8, 8, 8, 0, 0}},
  };
  // Must stay in the same order as the sizes array above, since the loop uses one index for both.
  const GLenum sizeNames[6] = {GL_COLOR_TABLE_RED_SIZE,   GL_COLOR_TABLE_GREEN_SIZE,
                               GL_COLOR_TABLE_BLUE_SIZE,  GL_COLOR_TABLE_ALPHA_SIZE,
                               GL_COLOR_TABLE_LUMINANCE_SIZE, GL_COLOR_TABLE_INTENSITY_SIZE};
  for (const auto& f : formats) {
    // A proxy load takes no pixels, so null is a valid pointer here; the call records only what a
    // real load would produce.
    zticd::glColorTable(GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE, f.internalFormat, 16, GL_RGBA, GL_FLOAT, nullptr);
    EXPECT_EQ(takeError(), kNoError) << f.internalFormat;
    for (int s = 0; s < 6; ++s) {
      GLint v = -1;
      zticd::glGetColorTableParameteriv(GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE, sizeNames[s], &v);
      EXPECT_EQ(v, f.sizes[s]) << f.internalFormat << " size " << s;
    }
    // The float query returns the enum converted to a float. Enum values this small are
    // represented exactly, so plain equality works.
    GLfloat format = 0;
    zticd::glGetColorTableParameterfv(GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE, GL_COLOR_TABLE_FORMAT, &format);
    EXPECT_EQ(format, static_cast<float>(f.internalFormat));
  }
  EXPECT_EQ(gc->pixel.proxyColorTables[2].storage, nullptr) << "proxies never allocate";
  EXPECT_TRUE(gHwCalls.empty());

  // A proxy too large is emptied without an error.
  zticd::glColorTable(GL_PROXY_COLOR_TABLE, GL_RGBA, 16384, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The same width, format and type gave kTooLarge on the real target in the argument test. For a
  // proxy the answer is given through the zero width and format instead.
  EXPECT_EQ(takeError(), kNoError);
  GLint width = -1, format = -1;
  zticd::glGetColorTableParameteriv(GL_PROXY_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
  zticd::glGetColorTableParameteriv(GL_PROXY_COLOR_TABLE, GL_COLOR_TABLE_FORMAT, &format);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(format, 0);

  // Scale and bias: set, read back in both forms; refused for proxies.
  const GLint iscale[4] = {2, -3, 0, 7};
  zticd::glColorTableParameteriv(GL_POST_CONVOLUTION_COLOR_TABLE, GL_COLOR_TABLE_SCALE, iscale);
  const GLfloat fbias[4] = {0.5f, -1.75f, 2.9f, 0.0f};
  zticd::glColorTableParameterfv(GL_POST_CONVOLUTION_COLOR_TABLE, GL_COLOR_TABLE_BIAS, fbias);
  EXPECT_EQ(takeError(), kNoError);
  GLfloat fscale[4] = {};
  zticd::glGetColorTableParameterfv(GL_POST_CONVOLUTION_COLOR_TABLE, GL_COLOR_TABLE_SCALE, fscale);
  // Integers are converted by value, without scaling or clamping, so -3 and 7 survive.
  EXPECT_EQ(std::vector<float>(fscale, fscale + 4), (std::vector<float>{2, -3, 0, 7}));
  GLint ibias[4] = {};
  zticd::glGetColorTableParameteriv(GL_POST_CONVOLUTION_COLOR_TABLE, GL_COLOR_TABLE_BIAS, ibias);
  // Floats are cut towards zero, not rounded: -1.75 gives -1 and 2.9 gives 2, where rounding would
  // give -2 and 3.
  EXPECT_EQ(std::vector<GLint>(ibias, ibias + 4), (std::vector<GLint>{0, -1, 2, 0}));
  const struct {
    GLenum target, pname;
    // Typed as a void pointer so that a row can hold either the integer array or null; the loop
    // casts it back.
    const void* params;
    uint32_t error;
  } refused[] = {
      {GL_PROXY_COLOR_TABLE, GL_COLOR_TABLE_SCALE, iscale, GL_INVALID_ENUM},
      {GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, iscale, GL_INVALID_ENUM},
      {GL_COLOR_TABLE, GL_COLOR_TABLE_SCALE, nullptr, GL_INVALID_VALUE},
      {GL_TEXTURE_2D, GL_COLOR_TABLE_SCALE, iscale, GL_INVALID_ENUM},
  };
  for (const auto& r : refused) {
    zticd::glColorTableParameteriv(r.target, r.pname, static_cast<const GLint*>(r.params));
    EXPECT_EQ(takeError(), r.error) << r.target << " " << r.pname;
  }
  // The refused calls must not have written anything. Had iscale been stored for GL_COLOR_TABLE,
  // this would read 2 instead of the default 1.
  EXPECT_EQ(gc->pixel.colorTables[0].scale[0], 1.0f);
  GLint v[4] = {};
  // Scale and bias cannot be read from a proxy either, although its width and format can.
  zticd::glGetColorTableParameteriv(GL_PROXY_COLOR_TABLE, GL_COLOR_TABLE_BIAS, v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  zticd::glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_SCALE + 0x100, v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  zticd::glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, nullptr);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  zticd::glGetColorTableParameteriv(GL_CONVOLUTION_1D, GL_COLOR_TABLE_WIDTH, v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
}

// Each accepted change must reach the back-end entry for its own table, with the arguments
// unchanged, and set that table's dirty bit. Refused calls, proxies and empty loads must do
// neither.
TEST_F(ImagingTest, ColorTableChangesTellTheBackEndAndMarkTheirDirtyBits) {
  // The template number is recorded as the slot of the call. It identifies which entry was
  // reached, so a load sent to the wrong table's entry shows up even when the arguments match.
  gc->hw.colorTable = recordCall<50, uint32_t, uint32_t, int32_t, uint32_t, uint32_t, const void*>;
  gc->hw.postConvColorTable = recordCall<52, uint32_t, uint32_t, int32_t, uint32_t, uint32_t, const void*>;
  gc->hw.postMatrixColorTable = recordCall<53, uint32_t, uint32_t, int32_t, uint32_t, uint32_t, const void*>;
  gc->hw.postConvColorSubTable = recordCall<56, uint32_t, int32_t, int32_t, uint32_t, uint32_t, const void*>;
  gc->hw.postMatrixCopyColorTable = recordCall<61, uint32_t, uint32_t, int32_t, int32_t, int32_t>;
  gc->hw.copyColorSubTable = recordCall<62, uint32_t, int32_t, int32_t, int32_t, int32_t>;
  const float entries[8 * 4] = {};
  // Recorded arguments are compared as 64-bit integers, so the client pointer is turned into one.
  // The back end must be given the caller's own pointer, not a converted copy.
  const uint64_t data = reinterpret_cast<uintptr_t>(entries);
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; the entries reach
    // them as the parameter.
    void (*call)(const float*);
    int slot;  // -1: no call
    std::vector<uint64_t> args;
    // The whole expected value of dirty word 7: 0x20 for the colour table, 0x40 for
    // post-convolution and 0x80 for post-colour-matrix.
    uint32_t word7;
  } cases[] = {
      {"colour table", [](const float* d) { zticd::glColorTable(GL_COLOR_TABLE, GL_RGB8, 8, GL_RGBA, GL_FLOAT, d); },
       50, {GL_COLOR_TABLE, GL_RGB8, 8, GL_RGBA, GL_FLOAT, data}, 0x20},
      {"post-convolution",
       [](const float* d) { zticd::glColorTable(GL_POST_CONVOLUTION_COLOR_TABLE, GL_RGBA, 4, GL_RGBA, GL_FLOAT, d); },
       52, {GL_POST_CONVOLUTION_COLOR_TABLE, GL_RGBA, 4, GL_RGBA, GL_FLOAT, data}, 0x40},
      {"post-colour-matrix",
       [](const float* d) { zticd::glColorTable(GL_POST_COLOR_MATRIX_COLOR_TABLE, GL_ALPHA, 2, GL_RGBA, GL_FLOAT, d); },
       53, {GL_POST_COLOR_MATRIX_COLOR_TABLE, GL_ALPHA, 2, GL_RGBA, GL_FLOAT, data}, 0x80},
      {"width 0: no notification",
       [](const float* d) { zticd::glColorTable(GL_COLOR_TABLE, GL_RGBA, 0, GL_RGBA, GL_FLOAT, d); }, -1, {}, 0},
      {"sub-table at the width",
       [](const float* d) { zticd::glColorSubTable(GL_POST_CONVOLUTION_COLOR_TABLE, 1, 3, GL_RGBA, GL_FLOAT, d); },
       56, {GL_POST_CONVOLUTION_COLOR_TABLE, 1, 3, GL_RGBA, GL_FLOAT, data}, 0x40},
      {"sub-table one past the width",
       [](const float* d) { zticd::glColorSubTable(GL_POST_CONVOLUTION_COLOR_TABLE, 2, 3, GL_RGBA, GL_FLOAT, d); }, -1,
       {}, 0},
      {"sub-table of a proxy",
       [](const float* d) { zticd::glColorSubTable(GL_PROXY_COLOR_TABLE, 0, 1, GL_RGBA, GL_FLOAT, d); }, -1, {}, 0},
      {"copy", [](const float*) { zticd::glCopyColorTable(GL_POST_COLOR_MATRIX_COLOR_TABLE, GL_RGBA8, 3, 5, 16); },
       61, {GL_POST_COLOR_MATRIX_COLOR_TABLE, GL_RGBA8, 3, 5, 16}, 0x80},
      {"copy to a proxy", [](const float*) { zticd::glCopyColorTable(GL_PROXY_COLOR_TABLE, GL_RGBA8, 3, 5, 16); }, -1,
       {}, 0},
      {"copy of a sub-table, unchecked range",
       [](const float*) { zticd::glCopyColorSubTable(GL_COLOR_TABLE, 100, 7, 9, 4); }, 62,
       {GL_COLOR_TABLE, 100, 7, 9, 4}, 0x20},
  };
  // The cases build on one another. The post-convolution load leaves a table of width 4, so the
  // sub-table 1 + 3 = 4 just fits and 2 + 3 = 5 does not. The width 0 case leaves GL_COLOR_TABLE
  // empty, yet the later sub-table copy starting at 100 is still passed to the back end.
  for (const auto& c : cases) {
    gHwCalls.clear();
    // Records and dirty words are both cleared for each case, otherwise bits set by an earlier
    // table would stay in word 7 and spoil the exact comparison.
    std::memset(&gc->dirty, 0, sizeof gc->dirty);
    c.call(entries);
    // The result is dropped on purpose: some cases raise an error, which must not remain pending
    // for the next one. The error codes are checked after the loop.
    takeError();
    if (c.slot < 0) {
      EXPECT_TRUE(gHwCalls.empty()) << c.what;
      EXPECT_EQ(swWord(7), 0u) << c.what;
      continue;
    }
    // An assertion that ends the test, because the next checks index the first record and there
    // would be none if the call was not made.
    ASSERT_EQ(gHwCalls.size(), 1u) << c.what;
    EXPECT_EQ(gHwCalls[0].slot, c.slot) << c.what;
    EXPECT_EQ(gHwCalls[0].args, c.args) << c.what;
    // Only this bit of word 0 is tested, so others may be set beside it; word 7 has to match
    // completely.
    EXPECT_EQ(swWord(0) & 0x80u, 0x80u) << c.what;
    EXPECT_EQ(swWord(7), c.word7) << c.what;
  }
  GLint width = 0;
  zticd::glGetColorTableParameteriv(GL_POST_COLOR_MATRIX_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
  EXPECT_EQ(width, 16) << "a copied table is allocated";
  // The sub-table errors.
  zticd::glColorSubTable(GL_POST_CONVOLUTION_COLOR_TABLE, 2, 3, GL_RGBA, GL_FLOAT, entries);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  zticd::glColorSubTable(GL_PROXY_COLOR_TABLE, 0, 1, GL_RGBA, GL_FLOAT, entries);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  // The target and format were accepted before, so the error comes from the width: 5 is not a
  // power of two.
  zticd::glCopyColorTable(GL_POST_COLOR_MATRIX_COLOR_TABLE, GL_RGBA8, 0, 0, 5);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
}

// The back end's completeness answer decides whether a copy may start. Until it is positive,
// neither the table nor the back-end copy entry is touched.
TEST_F(ImagingTest, CopiesFromAnIncompleteReadFramebufferAreRefused) {
  gc->readFramebufferName = 3;
  // Returning 0 reports the read framebuffer as incomplete; the second stub further down returns 1
  // and lets the same copy through.
  gc->hw.copyDispatch = [](GlContext*, void*) -> uint8_t { return 0; };
  gc->hw.copyColorTable = recordCall<58, uint32_t, uint32_t, int32_t, int32_t, int32_t>;
  zticd::glCopyColorTable(GL_COLOR_TABLE, GL_RGBA, 0, 0, 4);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_FRAMEBUFFER_OPERATION));
  // Width 3 alone would give GL_INVALID_VALUE, so getting the framebuffer error shows which check
  // runs first.
  zticd::glCopyColorTable(GL_COLOR_TABLE, GL_RGBA, 0, 0, 3);  // the framebuffer check comes first
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_FRAMEBUFFER_OPERATION));
  EXPECT_TRUE(gHwCalls.empty());
  gc->hw.copyDispatch = [](GlContext*, void*) -> uint8_t { return 1; };
  zticd::glCopyColorTable(GL_COLOR_TABLE, GL_RGBA, 0, 0, 4);
  EXPECT_EQ(takeError(), kNoError);
  EXPECT_EQ(gHwCalls.size(), 1u);
  gc->readFramebufferName = 0;
}

// A table of each read format over literal spans.
TEST(ColorTableStage, EachReadFormatLooksUpItsComponents) {
  auto gc = std::make_unique<GlContext>();
  auto t = std::make_unique<PixelTransfer>();
  // Three pixels with values below 0 and above 1, so that clamping of the index is covered.
  // Components a table does not replace must pass unclamped: the alpha table leaves -0.2 and 2.0
  // as they are.
  const float in[3 * 4] = {1.0f, -0.2f, 0.5f, 0.1f, 0.4f, 0.9f, 0.0f, 0.6f, 2.0f, 0.25f, 0.625f, 0.125f};
  // In these tables the tens digit names the component and the units digit the entry, so 32 is
  // blue of entry 2. A wrong component or a wrong index can be read straight from a failing
  // output.
  float lum[4] = {10, 11, 12, 13};
  float la[8] = {10, 20, 11, 21, 12, 22, 13, 23};
  float rgb[12] = {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33};
  float rgba[16] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
  const struct {
    GLenum readFormat;
    float* entries;
    std::vector<float> out;
  } cases[] = {
      // indices of 4 entries: 1.0 -> 3, -0.2 -> 0, 0.5 -> 2, 0.1 -> 0, 0.4 -> 1, 0.9 -> 3, 0.6 -> 2,
      // 2.0 -> 3, 0.25 -> 1, 0.625 -> 2, 0.125 -> 0
      {GL_ALPHA, lum, {1.0f, -0.2f, 0.5f, 10, 0.4f, 0.9f, 0.0f, 12, 2.0f, 0.25f, 0.625f, 10}},
      {GL_LUMINANCE, lum, {13, 10, 12, 0.1f, 11, 13, 10, 0.6f, 13, 11, 12, 0.125f}},
      {GL_LUMINANCE_ALPHA, la, {13, 10, 12, 20, 11, 13, 10, 22, 13, 11, 12, 20}},
      {GL_INTENSITY, lum, {13, 10, 12, 10, 11, 13, 10, 12, 13, 11, 12, 10}},
      {GL_RGB, rgb, {13, 20, 32, 0.1f, 11, 23, 30, 0.6f, 13, 21, 32, 0.125f}},
      {GL_RGBA, rgba, {13, 20, 32, 40, 11, 23, 30, 42, 13, 21, 32, 40}},
      {GL_RED, rgba, {1.0f, -0.2f, 0.5f, 0.1f, 0.4f, 0.9f, 0.0f, 0.6f, 2.0f, 0.25f, 0.625f, 0.125f}},
  };
  // Multiplying by the last index, 3, and rounding gives the indices listed above: 0.4 x 3 = 1.2
  // gives 1 and 0.625 x 3 = 1.875 gives 2. Each colour component uses its own index, so the first
  // pixel through the RGB table becomes 13, 20, 32. GL_RED is not a read format that replaces
  // anything, and its pixels come out unchanged.
  for (const auto& c : cases) {
    ColorTableRecord r = {};
    r.width = 4;
    r.storage = c.entries;
    r.readFormat = c.readFormat;
    // The span length counts pixels, not floats: 3 pixels cover the 12 floats of the input.
    t->spanPixels = 3;
    // No expected output contains -1, so a float that the lookup fails to write is noticed.
    std::vector<float> out(12, -1.0f);
    pxColorTableLookup(t.get(), &r, in, out.data());
    EXPECT_EQ(out, c.out) << c.readFormat;
    // In place.
    std::vector<float> same(in, in + 12);
    // Source and destination are the same buffer here, so a component must be read before its
    // place is overwritten.
    pxColorTableLookup(t.get(), &r, same.data(), same.data());
    EXPECT_EQ(same, c.out) << c.readFormat << " in place";
  }
  // A table without storage leaves the pixels alone.
  ColorTableRecord none = {};
  // Width and format are filled in, so the missing storage is the only reason to skip the lookup.
  none.width = 4;
  none.readFormat = GL_RGBA;
  std::vector<float> out(12, -1.0f);
  pxColorTableLookup(t.get(), &none, in, out.data());
  // Leaving pixels alone still means copying them to the destination; the -1 values must be gone.
  EXPECT_EQ(out, std::vector<float>(in, in + 12));
  // Each stage reads its own table.
  float one[1] = {0.5f};
  gc->pixel.colorTables[1].storage = one;
  // With a single entry every component finds index 0, whatever its value.
  gc->pixel.colorTables[1].width = 1;
  gc->pixel.colorTables[1].readFormat = GL_INTENSITY;
  t->spanPixels = 1;
  float p[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  // These two stages run first and must not change the pixel, since only the post-convolution
  // table has storage. If either read the wrong table, red would already be 0.5.
  pxColorTableStage(gc.get(), t.get(), p, p);
  pxPostMatrixColorTableStage(gc.get(), t.get(), p, p);
  EXPECT_EQ(p[0], 0.1f);
  pxPostConvColorTableStage(gc.get(), t.get(), p, p);
  // An intensity table replaces all four components, alpha included.
  EXPECT_EQ(std::vector<float>(p, p + 4), std::vector<float>(4, 0.5f));
  // The entry belongs to a local array that is destroyed before the context, so the pointer is
  // removed first.
  gc->pixel.colorTables[1].storage = nullptr;
}

// Runs whole images through the transfer path, first with one table enabled and then with two, to
// show that the stages are chained in order.
TEST_F(ImagingTest, EnabledColorTablesApplyInTheTransferPipeline) {
  const float table[4 * 4] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f,
                              0.8f, 0.9f, 1.0f, 0.25f, 0.5f, 0.75f, 0.125f, 0.375f};
  zticd::glColorTable(GL_COLOR_TABLE, GL_RGBA, 4, GL_RGBA, GL_FLOAT, table);
  const float lum[2] = {0.5f, 1.0f};
  zticd::glColorTable(GL_POST_COLOR_MATRIX_COLOR_TABLE, GL_LUMINANCE, 2, GL_LUMINANCE, GL_FLOAT, lum);
  ASSERT_EQ(takeError(), kNoError);
  // Loading a table does not enable it; the flag is set directly in the context.
  gc->enables.colorTable = 1;
  const std::vector<float> image = {1.0f, 0.0f, 0.5f, 0.25f, 0.4f, 0.6f, 0.9f, 1.0f};
  std::vector<float> out = transferRgba(image, 2, 1, 2, 1);
  // The first pixel 1, 0, 0.5, 0.25 selects entries 3, 0, 2 and 1, and each component takes its
  // own column: red of entry 3 is 0.5, green of entry 0 is 0.1, blue of entry 2 is 1 and alpha of
  // entry 1 is 0.7.
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.1f, 1.0f, 0.7f, 0.4f, 0.9f, 0.125f, 0.375f}));
  gc->enables.postColorMatrixColorTable = 1;  // then luminance: 0 -> 0.5, >= 0.5 -> 1.0
  out = transferRgba(image, 2, 1, 2, 1);
  // The second table works on the output of the first, not on the image: green 0.1 falls in its
  // lower entry and becomes 0.5, while red 0.5 goes to the upper one and becomes 1. A luminance
  // table leaves alpha alone, so 0.7 and 0.375 stay.
  EXPECT_EQ(out, (std::vector<float>{1.0f, 0.5f, 1.0f, 0.7f, 0.5f, 1.0f, 0.5f, 0.375f}));
}

}  // namespace
}  // namespace zticd_test
