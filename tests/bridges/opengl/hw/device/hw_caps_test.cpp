// What a context reports of the hardware: the limits every context gets,
// the version strings by profile and by requested version, the answers of
// glGetIntegerv and glGetString on a context of an adapter with the
// capabilities operation, and the once-per-process extension enables.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridges/opengl/context/gc_test_support.h"
#include "hw/device/hw_caps.h"
#include "icd/wgl_extension_table.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Every limit of the back end's table, read from the record.
struct LimitCase {
  // Shown when a row fails, since many rows expect the same number and the value alone would not
  // tell them apart.
  const char* name;
  // Takes the record by reference and returns a double, so that integer and float fields fit one
  // table. A double holds 32-bit integers and floats exactly, so the widening loses nothing and
  // the rows can be compared for equality.
  std::function<double(const GlLimits&)> read;
  // For a float field this has to be written with the f suffix where the number is not exact in
  // binary. 0.1f widened to double is about 0.1000000015, which is not equal to 0.1, so a plain
  // 0.1 for the line width minimum would fail.
  double value;
};

// Several rows depend on each other and have to change together. 14 mipmap levels are the sizes
// from 8192 down to 1, 13 halvings plus the base. 48 image units and 36 uniform blocks are three
// stages of 16 and of 12. 0x34000 combined uniforms are 0x4000 plain components plus 12 blocks of
// 0x10000 bytes at 4 bytes a component: 16384 + 12 * 16384 = 212992.
const LimitCase kLimitTable[] = {
    {"max clip planes", [](const GlLimits& l) { return l.maxClipPlanes; }, 6},
    {"max lights", [](const GlLimits& l) { return l.maxLights; }, 8},
    {"after max lights", [](const GlLimits& l) { return l.limitAfterMaxLights; }, 64},
    {"viewport width", [](const GlLimits& l) { return l.maxViewportWidth; }, 8192},
    {"viewport height", [](const GlLimits& l) { return l.maxViewportHeight; }, 8192},
    {"max draw buffers", [](const GlLimits& l) { return l.maxDrawBuffers; }, 8},
    {"max texture LOD bias", [](const GlLimits& l) { return l.maxTextureLodBias; }, 12},
    {"max anisotropy", [](const GlLimits& l) { return l.maxTextureMaxAnisotropy; }, 16},
    {"texture units", [](const GlLimits& l) { return l.maxTextureUnits; }, 8},
    {"texture coords", [](const GlLimits& l) { return l.maxTextureCoords; }, 8},
    {"texture size", [](const GlLimits& l) { return l.maxTextureSize; }, 8192},
    {"3D texture size", [](const GlLimits& l) { return l.max3dTextureSize; }, 8192},
    {"rectangle size", [](const GlLimits& l) { return l.maxRectangleTextureSize; }, 8192},
    {"cube map size", [](const GlLimits& l) { return l.maxCubeMapTextureSize; }, 8192},
    {"array layers", [](const GlLimits& l) { return l.maxArrayTextureLayers; }, 512},
    {"texture buffer size", [](const GlLimits& l) { return l.maxTextureBufferSize; }, 0x8000000},
    {"vertex image units", [](const GlLimits& l) { return l.maxVertexTextureImageUnits; }, 16},
    {"geometry image units", [](const GlLimits& l) { return l.maxGeometryTextureImageUnits; }, 16},
    {"image units", [](const GlLimits& l) { return l.maxTextureImageUnits; }, 16},
    {"combined image units", [](const GlLimits& l) { return l.maxCombinedTextureImageUnits; }, 48},
    {"min texel offset", [](const GlLimits& l) { return l.minProgramTexelOffset; }, -8},
    {"max texel offset", [](const GlLimits& l) { return l.maxProgramTexelOffset; }, 7},
    {"mipmap levels", [](const GlLimits& l) { return l.maxTextureLevels; }, 14},
    {"geometry varyings", [](const GlLimits& l) { return l.maxGeometryVaryingComponents; }, 124},
    {"vertex varyings", [](const GlLimits& l) { return l.maxVertexVaryingComponents; }, 124},
    {"varyings", [](const GlLimits& l) { return l.maxVaryingComponents; }, 124},
    {"geometry uniforms", [](const GlLimits& l) { return l.maxGeometryUniformComponents; }, 0x4000},
    {"geometry output vertices", [](const GlLimits& l) { return l.maxGeometryOutputVertices; }, 1024},
    {"geometry output components", [](const GlLimits& l) { return l.maxGeometryTotalOutputComponents; }, 1024},
    {"vertex uniforms", [](const GlLimits& l) { return l.maxVertexUniformComponents; }, 0x4000},
    {"fragment uniforms", [](const GlLimits& l) { return l.maxFragmentUniformComponents; }, 0x4000},
    {"vertex attribs", [](const GlLimits& l) { return l.maxVertexAttribs; }, 16},
    {"vertex program attribs", [](const GlLimits& l) { return l.vertexProgram.attribs; }, 16},
    {"fragment program attribs", [](const GlLimits& l) { return l.fragmentProgram.nativeAttribs; }, 16},
    {"vertex bindable uniforms", [](const GlLimits& l) { return l.maxVertexBindableUniforms; }, 12},
    {"fragment bindable uniforms", [](const GlLimits& l) { return l.maxFragmentBindableUniforms; }, 12},
    {"geometry bindable uniforms", [](const GlLimits& l) { return l.maxGeometryBindableUniforms; }, 12},
    {"bindable uniform size", [](const GlLimits& l) { return l.maxBindableUniformSize; }, 0x10000},
    {"vertex uniform blocks", [](const GlLimits& l) { return l.maxVertexUniformBlocks; }, 12},
    {"geometry uniform blocks", [](const GlLimits& l) { return l.maxGeometryUniformBlocks; }, 12},
    {"fragment uniform blocks", [](const GlLimits& l) { return l.maxFragmentUniformBlocks; }, 12},
    {"combined uniform blocks", [](const GlLimits& l) { return l.maxCombinedUniformBlocks; }, 36},
    {"uniform buffer bindings", [](const GlLimits& l) { return l.maxUniformBufferBindings; }, 36},
    {"uniform block size", [](const GlLimits& l) { return l.maxUniformBlockSize; }, 0x10000},
    {"combined vertex uniforms", [](const GlLimits& l) { return l.maxCombinedVertexUniformComponents; }, 0x34000},
    {"combined geometry uniforms", [](const GlLimits& l) { return l.maxCombinedGeometryUniformComponents; }, 0x34000},
    {"combined fragment uniforms", [](const GlLimits& l) { return l.maxCombinedFragmentUniformComponents; }, 0x34000},
    {"uniform offset alignment", [](const GlLimits& l) { return l.uniformBufferOffsetAlignment; }, 256},
    {"subpixel bits", [](const GlLimits& l) { return l.subpixelBits; }, 4},
    {"list nesting", [](const GlLimits& l) { return l.maxListNesting; }, 64},
    {"eval order", [](const GlLimits& l) { return l.maxEvalOrder; }, 30},
    {"attrib stack", [](const GlLimits& l) { return l.maxAttribStackDepth; }, 16},
    {"client attrib stack", [](const GlLimits& l) { return l.maxClientAttribStackDepth; }, 16},
    {"name stack", [](const GlLimits& l) { return l.maxNameStackDepth; }, 128},
    {"draw pixels through a texture", [](const GlLimits& l) { return l.drawPixelsViaTexture; }, 1},
    {"copy pixels through a texture", [](const GlLimits& l) { return l.copyPixelsViaTexture; }, 1},
    {"modelview stack", [](const GlLimits& l) { return l.maxModelviewStackDepth; }, 32},
    {"projection stack", [](const GlLimits& l) { return l.maxProjectionStackDepth; }, 16},
    {"texture stack", [](const GlLimits& l) { return l.maxTextureStackDepth; }, 16},
    {"stack after texture", [](const GlLimits& l) { return l.maxProgramMatrixStackDepth; }, 16},
    {"color matrix stack", [](const GlLimits& l) { return l.maxColorMatrixStackDepth; }, 16},
    {"pixel map table", [](const GlLimits& l) { return l.maxPixelMapTable; }, 32},
    {"after pixel map 0", [](const GlLimits& l) { return l.limitsAfterMaxPixelMapTable[0]; }, 0xFFFF},
    {"after pixel map 2", [](const GlLimits& l) { return l.limitsAfterMaxPixelMapTable[2]; }, 0xFFFF},
    {"point size min", [](const GlLimits& l) { return l.pointSizeRange[0]; }, 0.5f},
    {"point size max", [](const GlLimits& l) { return l.pointSizeRange[1]; }, 64.0f},
    {"line width min", [](const GlLimits& l) { return l.lineWidthRange[0]; }, 0.1f},
    {"line width max", [](const GlLimits& l) { return l.lineWidthRange[1]; }, 128.0f},
    {"vp instructions", [](const GlLimits& l) { return l.vertexProgram.instructions; }, 4096},
    {"fp native instructions", [](const GlLimits& l) { return l.fragmentProgram.nativeInstructions; }, 4096},
    {"vp temporaries", [](const GlLimits& l) { return l.vertexProgram.nativeTemporaries; }, 32},
    {"fp temporaries", [](const GlLimits& l) { return l.fragmentProgram.temporaries; }, 32},
    {"vp parameters", [](const GlLimits& l) { return l.vertexProgram.parameters; }, 256},
    {"fp parameters", [](const GlLimits& l) { return l.fragmentProgram.nativeParameters; }, 224},
    {"vp word after parameters", [](const GlLimits& l) { return l.vertexProgram.wordAfterParameters; }, 16},
    {"fp word after parameters", [](const GlLimits& l) { return l.fragmentProgram.wordAfterParameters; }, 16},
    {"vp address registers", [](const GlLimits& l) { return l.vertexProgram.nativeAddressRegisters; }, 1},
    {"fp address registers", [](const GlLimits& l) { return l.fragmentProgram.addressRegisters; }, 1},
    {"vp local parameters", [](const GlLimits& l) { return l.vertexProgram.localParameters; }, 96},
    {"fp local parameters", [](const GlLimits& l) { return l.fragmentProgram.localParameters; }, 24},
    {"vp env parameters", [](const GlLimits& l) { return l.vertexProgram.envParameters; }, 256},
    {"fp env parameters", [](const GlLimits& l) { return l.fragmentProgram.envParameters; }, 24},
    {"fp alu instructions", [](const GlLimits& l) { return l.fragmentProgram.nativeAluInstructions; }, 4096},
    {"fp tex instructions", [](const GlLimits& l) { return l.fragmentProgram.texInstructions; }, 32},
    {"fp tex indirections", [](const GlLimits& l) { return l.fragmentProgram.nativeTexIndirections; }, 40},
    {"fp alu instructions, not native", [](const GlLimits& l) { return l.fragmentProgram.aluInstructions; }, 4096},
    {"fp native tex instructions", [](const GlLimits& l) { return l.fragmentProgram.nativeTexInstructions; }, 32},
    {"fp tex indirections, not native", [](const GlLimits& l) { return l.fragmentProgram.texIndirections; }, 40},
    {"renderbuffer size", [](const GlLimits& l) { return l.maxRenderbufferSize; }, 8192},
    {"after renderbuffer size", [](const GlLimits& l) { return l.limitAfterMaxRenderbufferSize; }, 8192},
    {"samples", [](const GlLimits& l) { return l.maxSamples; }, 8},
    {"feedback interleaved", [](const GlLimits& l) { return l.maxTransformFeedbackInterleavedComponents; }, 64},
    {"feedback separate components", [](const GlLimits& l) { return l.maxTransformFeedbackSeparateComponents; }, 4},
    {"feedback separate attribs", [](const GlLimits& l) { return l.maxTransformFeedbackSeparateAttribs; }, 4},
    {"flag byte 0", [](const GlLimits& l) { return l.flagsAfterTransformFeedback[0]; }, 1},
    {"flag byte 2", [](const GlLimits& l) { return l.flagsAfterTransformFeedback[2]; }, 1},
    {"last limit", [](const GlLimits& l) { return l.lastLimit; }, 1024},
    // Words the back end leaves at the GL core's defaults.
    {"max elements vertices", [](const GlLimits& l) { return l.maxElementsVertices; }, 32},
    {"max elements indices", [](const GlLimits& l) { return l.maxElementsIndices; }, 0xFFFF},
    {"line width granularity", [](const GlLimits& l) { return l.lineWidthGranularity; }, 0.125f},
};

// A context record of its own, without the rest of a creation.
std::unique_ptr<GlContext> bareContext(uint32_t profile) {
  // The caller owns the record. The ES cases of the version test expect majorVersion and
  // minorVersion to be 0 after the capabilities call, so they depend on a new record starting with
  // zeros there.
  auto gc = std::make_unique<GlContext>();
  // Has to be set before hwGetCapabilities runs, which picks the version strings by it.
  gc->contextProfile = profile;
  // Lays the GL core's defaults under what the back end writes later. The last three rows of the
  // limit table are read from these defaults, so they would fail if this call were left out or
  // made after the back end's.
  gcInitLimits(&gc->limits);
  return gc;
}

// Runs the defaults and then the back end's operation on a record for each of three profiles, and
// expects the same numbers from all of them. It also shows that the operation writes over single
// fields and does not clear the record, because the rows left at the defaults must survive it.
TEST(HwCapabilitiesTest, EveryProfileGetsTheWholeLimitTableOverTheDefaults) {
  for (uint32_t profile : {kGcProfileDesktop, kGcProfileEs11, kGcProfileEs20}) {
    SCOPED_TRACE(::testing::Message() << "profile " << profile);
    // A new record for each profile, so that a field the operation skipped for one profile cannot
    // pass on the value left by the one before.
    auto gc = bareContext(profile);
    hwGetCapabilities(gc.get(), &gc->limits);
    // EXPECT and not ASSERT, so one run lists every row that is off. The comparison is exact, for
    // the float rows too.
    for (const LimitCase& c : kLimitTable) EXPECT_EQ(c.read(gc->limits), c.value) << c.name;
  }
}

// hwGetCapabilities leaves its results in two places: the strings in the limits record and the
// version numbers in the attributes of the context. That is why it takes both pointers, and why
// this test reads both. Only profile 0 ends with numbers, 3 and 1, although the record asked for
// no version.
TEST(HwCapabilitiesTest, VersionStringsAndNumbersFollowTheProfile) {
  struct Case {
    uint32_t profile;
    const char* version;
    const char* shadingLanguage;  // "" = the GL core's default kept
    int32_t major;                // 0 = the numbers are not set
    int32_t minor;
  };
  const Case cases[] = {
      {0, "3.1 19.03.19h", "1.40", 3, 1},
      {1, "OpenGL ES-CM 1.1", "", 0, 0},
      {2, "OpenGL ES 2.0 19.03.19h", "1.00", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "profile " << c.profile);
    auto gc = bareContext(c.profile);
    hwGetCapabilities(gc.get(), &gc->limits);
    // The strings are compared by content, so the back end may hand out any storage that holds the
    // same text.
    EXPECT_STREQ(gc->limits.version, c.version);
    EXPECT_STREQ(gc->limits.shadingLanguageVersion, c.shadingLanguage);
    EXPECT_EQ(gc->attributes.majorVersion, c.major);
    EXPECT_EQ(gc->attributes.minorVersion, c.minor);
    EXPECT_STREQ(gc->limits.vendor, "Zt Graphics");
    // The exact name depends on the chip class and is checked in the test of hwRendererString.
    EXPECT_STRNE(gc->limits.renderer, "");
  }
}

// Calls the chooser directly, with the requested version already in the attributes. Only the pairs
// 3.0 and 3.1 replace the strings. A major version of 3 is not enough: 3.2 leaves both strings as
// they were, just as 2.1 and 4.0 do.
TEST(HwCapabilitiesTest, RequestedVersionChoosesTheStringsOnlyForVersionThree) {
  struct Case {
    int32_t major;
    int32_t minor;
    const char* version;
    const char* shadingLanguage;
  };
  const Case cases[] = {
      {3, 1, "3.1 19.03.19h", "1.40"},
      {3, 0, "3.0 19.03.19h", "1.30"},
      {3, 2, "before", "before"},
      {2, 1, "before", "before"},
      {4, 0, "before", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.major << "." << c.minor);
    auto gc = bareContext(0);
    // A marker that no version string equals, so a case that expects "before" shows that the field
    // was not written. The record keeps a pointer to the text, and a literal lives long enough for
    // that.
    gc->limits.version = "before";
    gc->limits.shadingLanguageVersion = "before";
    // The chooser reads the request from these two fields, so they are filled before the call.
    gc->attributes.majorVersion = c.major;
    gc->attributes.minorVersion = c.minor;
    hwChooseVersionStrings(gc.get(), &gc->limits);
    EXPECT_STREQ(gc->limits.version, c.version);
    EXPECT_STREQ(gc->limits.shadingLanguageVersion, c.shadingLanguage);
  }
}

// The number is the chip class. Class 0 gets the general name, which is also what the query test
// at the end of the file expects from its context.
TEST(HwCapabilitiesTest, RendererNamesByChipClass) {
  EXPECT_STREQ(hwRendererString(13), "Zt Graphics Z13");
  EXPECT_STREQ(hwRendererString(14), "Zt Graphics Z14");
  EXPECT_STREQ(hwRendererString(16), "Zt Graphics Z16");
  EXPECT_STREQ(hwRendererString(0), "Zt Graphics Adapter");
}

// The extension tables are process-wide: the first hardware context fills
// them, and a context on an adapter whose enables would differ leaves them
// as they are.
class HwExtensionEnablesTest : public ::testing::Test {
 protected:
  // The tables are global and shared with the other tests in the process, so their contents are
  // saved before anything here touches them. The reset then makes the next hwEnableExtensionsOnce
  // count as the first one, even if an earlier test has already enabled extensions.
  void SetUp() override {
    // Copies kGlExtensionCount + 1 records, one more than the loops over names visit, so the
    // record after the last named one is saved as well. The copy is bytewise, and the table must
    // have at least that many records.
    memcpy(savedGl_, gcExtensionTable, sizeof(savedGl_));
    memcpy(savedWgl_, icdWglExtensionTable, sizeof(savedWgl_));
    hwResetExtensionEnables();
  }
  // Puts the saved bytes back and resets once more, so a later test finds the tables as they were
  // and can itself be the first to fill them.
  void TearDown() override {
    memcpy(gcExtensionTable, savedGl_, sizeof(savedGl_));
    memcpy(icdWglExtensionTable, savedWgl_, sizeof(savedWgl_));
    hwResetExtensionEnables();
  }
  GlExtensionRecord savedGl_[kGlExtensionCount + 1];
  WglExtensionRecord savedWgl_[kWglExtensionCount + 1];
};

// The return value tells whether the call filled the tables: 1 for the first call after a reset, 0
// for the calls after it. The capabilities passed in matter only when the answer is 1.
TEST_F(HwExtensionEnablesTest, TheFirstContextDecidesAndLaterContextsChangeNothing) {
  // The first number holds workaround bits, the second is the chip kind. Here one bit takes a
  // single extension away, which gives the later calls something they could change by mistake.
  const HwExtensionCaps first = {0x20000000, 13};  // no GL_EXT_stencil_two_side
  // Chosen to differ from the first in both numbers, so that a second fill with it would have
  // other extensions to decide about.
  const HwExtensionCaps later = {0x8, 12};         // no OpenGL 3 set, no LATC
  EXPECT_EQ(hwEnableExtensionsOnce(&first), 1);
  EXPECT_EQ(gcExtensionTable[kExt_GL_EXT_stencil_two_side].enabled, 0);
  EXPECT_EQ(gcExtensionTable[kExt_GL_ARB_uniform_buffer_object].enabled, 1);
  EXPECT_EQ(gcExtensionTable[kExt_GL_EXT_texture_compression_latc].enabled, 1);
  EXPECT_EQ(icdWglExtensionTable[kWglExt_ARB_multisample].enabled, 1);

  // A snapshot of the whole GL table, the extra last record included. A bytewise comparison also
  // notices a change to a field other than enabled.
  GlExtensionRecord afterFirst[kGlExtensionCount + 1];
  memcpy(afterFirst, gcExtensionTable, sizeof(afterFirst));
  EXPECT_EQ(hwEnableExtensionsOnce(&later), 0);
  // Repeating the capabilities of the first call is refused too: the function remembers that it
  // has run, not what it ran with.
  EXPECT_EQ(hwEnableExtensionsOnce(&first), 0);
  EXPECT_EQ(memcmp(afterFirst, gcExtensionTable, sizeof(afterFirst)), 0);

  // After a reset (process detach) the next context fills them again.
  hwResetExtensionEnables();
  // The reset only lets the function run again and does not clear the table. The LATC record still
  // holds the 1 raised for the first capabilities, though the second ones do not raise it. A test
  // that wants to see what one set of capabilities enables therefore has to zero the records
  // itself, as the test by name does.
  EXPECT_EQ(hwEnableExtensionsOnce(&later), 1);
  EXPECT_EQ(gcExtensionTable[kExt_GL_EXT_texture_compression_latc].enabled, 1);  // never lowered by bit 3
}

// Every extension the back end offers, by name: the first list always, the
// second unless workaround bit 0x8 is set. The extension table spells the
// two texture-compression names of the first list with "s3tc".
const char* const kOfferedAlways[] = {
    "WGL_ARB_multisample", "WGL_EXT_multisample", "GL_ARB_multitexture", "GL_EXT_polygon_offset", "GL_EXT_texture",
    "GL_EXT_subtexture", "GL_ARB_texture_compression", "GL_EXT_texture_compression_s3tc", "GL_ARB_multisample",
    "GL_ARB_texture_env_combine", "GL_EXT_texture_env_combine", "GL_ARB_texture_env_add", "GL_EXT_texture_env_add",
    "GL_EXT_texture_object", "GL_EXT_texture_env_dot3", "GL_ARB_texture_env_crossbar", "GL_ARB_texture_env_dot3",
    "GL_ARB_texture_cube_map", "GL_ARB_texture_border_clamp", "GL_ARB_texture_mirrored_repeat",
    "GL_ARB_transpose_matrix", "GL_ARB_point_parameters", "GL_ARB_point_sprite", "GL_ARB_vertex_buffer_object",
    "GL_ARB_window_pos", "GL_ARB_texture_non_power_of_two", "GL_ARB_texture_rectangle",
    "GL_EXT_texture_compression_rgtc", "GL_ARB_texture_compression_rtgc", "GL_EXT_texture_integer",
    "GL_ARB_texture_float", "GL_ARB_half_float_pixel", "GL_EXT_packed_float", "GL_EXT_abgr", "GL_EXT_bgra",
    "GL_EXT_blend_minmax", "GL_EXT_blend_subtract", "GL_EXT_compiled_vertex_array", "GL_EXT_fog_coord",
    "GL_EXT_point_parameters", "GL_EXT_separate_specular_color", "GL_EXT_secondary_color", "GL_EXT_stencil_wrap",
    "GL_EXT_texture_lod_bias", "GL_EXT_vertex_array", "GL_EXT_stencil_two_side", "GL_KTX_buffer_region",
    "GL_NV_blend_square", "GL_Zt_s3tc", "GL_SGIS_texture_edge_clamp", "GL_WIN_swap_hint",
    "GL_EXT_draw_range_elements", "GL_EXT_rescale_normal", "GL_EXT_blend_color", "GL_EXT_color_table",
    "GL_EXT_convolution", "GL_SGI_color_matrix", "GL_EXT_histogram", "GL_EXT_blend_func_separate",
    "GL_EXT_blend_equation_separate", "GL_EXT_texture3D", "GL_EXT_texture_cube_map", "GL_ARB_vertex_program",
    "GL_ARB_fragment_program", "GL_SGIS_generate_mipmap", "GL_SGIS_texture_lod", "GL_NV_texgen_reflection",
    "GL_EXT_texture_filter_anisotropic", "GL_NV_texture_rectangle", "GL_EXT_packed_pixels", "GL_ARB_occlusion_query",
    "GL_ARB_depth_texture", "GL_ARB_shadow", "GL_ARB_shadow_ambient", "GL_ATI_vertex_array_object",
    "GL_ATI_element_array", "GL_EXT_depth_bounds_test", "GL_ATI_fragment_shader", "GL_EXT_vertex_shader",
    "GL_EXT_multi_draw_arrays", "GL_SGIS_texture_border_clamp", "GL_EXT_texture_edge_clamp", "GL_ARB_imaging",
    "GL_EXT_shadow_funcs", "GL_ATI_texture_env_combine3", "GL_ATI_separate_stencil", "GL_Zt_performance_analyzer",
};
// GL_ARB_multisample is in this list and in the one above, so it stays enabled when bit 0x8 takes
// this list away. The expected names go into a set, where the repeat counts once.
const char* const kOfferedWithOpenGl3[] = {
    "GL_ARB_shader_objects", "GL_ARB_vertex_shader", "GL_ARB_fragment_shader", "GL_ARB_shading_language_100",
    "GL_EXT_bindable_uniform", "GL_EXT_gpu_shader4", "GL_EXT_geometry_shader4", "GL_ARB_geometry_shader4",
    "GL_ARB_multisample", "GL_EXT_framebuffer_object", "GL_ARB_framebuffer_object", "GL_EXT_framebuffer_blit",
    "GL_EXT_framebuffer_multisample", "GL_ATI_draw_buffers", "GL_EXT_texture_array", "GL_EXT_draw_buffers2",
    "GL_EXT_texture_buffer_object", "GL_ARB_texture_buffer_object", "GL_EXT_texture_sRGB",
    "GL_EXT_texture_shared_exponent", "GL_EXT_gpu_program_parameters", "GL_ARB_draw_buffers", "GL_EXT_draw_instanced",
    "GL_ARB_draw_instanced", "GL_ARB_color_buffer_float", "GL_EXT_timer_query", "GL_ARB_fragment_program_shadow",
    "GL_ARB_pixel_buffer_object", "GL_EXT_pixel_buffer_object", "GL_EXT_packed_depth_stencil",
    "GL_EXT_transform_feedback", "GL_ARB_map_buffer_range", "GL_ARB_half_float_vertex", "GL_ARB_texture_rg",
    "GL_ARB_vertex_array_object", "GL_EXT_framebuffer_sRGB", "GL_ARB_framebuffer_sRGB", "WGL_EXT_framebuffer_sRGB",
    "WGL_ARB_framebuffer_sRGB", "GL_ARB_depth_buffer_float", "GL_ARB_uniform_buffer_object", "GL_ARB_copy_buffer",
    "GL_ARB_compatibility", "GL_EXT_texture_compression_latc",
};

// Returns the index of the first GL record with this name, or -1. Names in the table can end in
// blanks, as in an extension string, so "GL_EXT_abgr " has to match "GL_EXT_abgr".
int32_t glRecordNamed(const std::string& name) {
  for (int i = 0; i < kGlExtensionCount; ++i) {
    // A copy, so cutting the blanks leaves the table as it is.
    std::string n = gcExtensionTable[i].name;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n == name) return i;
  }
  // The test by name takes this as the sign to look in the WGL table, so a missing name must not
  // come back as index 0, which is a real record.
  return -1;
}
// The same search over the WGL table, with the same trimming and the same -1.
int32_t wglRecordNamed(const std::string& name) {
  for (int i = 0; i < kWglExtensionCount; ++i) {
    std::string n = icdWglExtensionTable[i].name;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n == name) return i;
  }
  return -1;
}

// Checks both directions for each case: every expected name is enabled, and the names of all
// enabled records together are exactly the expected set. A new extension in the back end fails
// here until it is added to one of the two lists.
TEST_F(HwExtensionEnablesTest, EnablesExactlyTheNamedExtensions) {
  struct Case {
    const char* what;
    HwExtensionCaps caps;
    // Whether the second list is expected; it is false just for the case with bit 0x8.
    bool openGl3;
    std::vector<std::string> off;  // of the lists, disabled again
  };
  // Each case changes one thing against the first. Chip kinds 2 and 12 lose LATC where 13 keeps
  // it, and one workaround bit can remove two names, as with the ATI vertex array pair.
  const Case cases[] = {
      {"every set", {0, 13}, true, {}},
      {"no OpenGL 3 set", {0x8, 13}, false, {}},
      {"chip kind 2", {0, 2}, true, {"GL_EXT_texture_compression_latc"}},
      {"chip kind 12", {0, 12}, true, {"GL_EXT_texture_compression_latc"}},
      {"no two-sided stencil", {0x20000000, 13}, true, {"GL_EXT_stencil_two_side"}},
      {"no ATI vertex array objects", {0x8000000, 13}, true, {"GL_ATI_vertex_array_object", "GL_ATI_element_array"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the process or the case before has enabled. Without this, LATC raised by the
    // first case would still be on for chip kind 2 and the comparison would fail.
    for (int i = 0; i < kGlExtensionCount; ++i) gcExtensionTable[i].enabled = 0;
    for (int i = 0; i < kWglExtensionCount; ++i) icdWglExtensionTable[i].enabled = 0;
    // Needed in every round: without it the second case would get 0 from the enable call and end
    // the test.
    hwResetExtensionEnables();
    // ASSERT, because the checks below mean nothing if the tables were not filled.
    ASSERT_EQ(hwEnableExtensionsOnce(&c.caps), 1);
    std::set<std::string> want(std::begin(kOfferedAlways), std::end(kOfferedAlways));
    if (c.openGl3) want.insert(std::begin(kOfferedWithOpenGl3), std::end(kOfferedWithOpenGl3));
    // Taken out after both lists are in, so a case can remove a name from either one.
    for (const std::string& name : c.off) want.erase(name);
    for (const std::string& name : want) {
      // A few WGL names are records of the GL table; the others are the WGL table's.
      const int32_t glId = glRecordNamed(name);
      // The GL table is asked first and the WGL table only if the name is not there. The prefix of
      // the name does not decide, since some WGL names have their record in the GL table.
      const bool wgl = glId < 0;
      const int32_t id = wgl ? wglRecordNamed(name) : glId;
      // Guards the indexing below: a name in neither table gives -1, which would read before the
      // start of the array.
      ASSERT_GE(id, 0) << name;
      EXPECT_EQ(wgl ? icdWglExtensionTable[id].enabled : gcExtensionTable[id].enabled, 1) << name;
    }
    // Nothing else is raised.
    std::set<std::string> enabled;
    // Goes by record and not by expected name, so an enabled extension that is in neither list is
    // found too. The names are trimmed as in the searches, or they would not equal the expected
    // ones.
    for (int i = 0; i < kGlExtensionCount; ++i) {
      std::string n = gcExtensionTable[i].name;
      while (!n.empty() && n.back() == ' ') n.pop_back();
      if (gcExtensionTable[i].enabled) enabled.insert(n);
    }
    for (int i = 0; i < kWglExtensionCount; ++i) {
      std::string n = icdWglExtensionTable[i].name;
      while (!n.empty() && n.back() == ' ') n.pop_back();
      if (icdWglExtensionTable[i].enabled) enabled.insert(n);
    }
    // Compares the whole sets. A missing name was already reported by the loop above; what this
    // adds is any name that should not be on.
    EXPECT_EQ(enabled, want);
  }
}

// A context created on an adapter that offers the capabilities operation:
// glGetString and glGetIntegerv answer the back end's values.
class HwCapabilitiesQueryTest : public GlContextTest {
 protected:
  // The operation goes in after the base class has set up the adapter and before the test body
  // calls create(), so that the context is made with the back end's limits.
  void SetUp() override {
    GlContextTest::SetUp();
    adapter_.contextOps.getCapabilities = hwGetCapabilities;
  }
};

// Checks the way from a GL enum to the field behind it, where the first test reads the fields
// directly. Both must give the same numbers, so a limit changed in the back end has to be changed
// in kLimitTable and in the queries here.
TEST_F(HwCapabilitiesQueryTest, GlQueriesAnswerTheBackEndsLimitsAndStrings) {
  GlContext* gc = create();
  // Ends the test here, because everything below uses the context.
  ASSERT_NE(gc, nullptr);
  // The gl functions take no context argument and answer for the current one, so the context must
  // be current before the first query.
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(zticd::glGetString(GL_VENDOR)), "Zt Graphics");
  // The strings are those of profile 0 in the version test.
  EXPECT_STREQ(reinterpret_cast<const char*>(zticd::glGetString(GL_VERSION)), "3.1 19.03.19h");
  EXPECT_STREQ(reinterpret_cast<const char*>(zticd::glGetString(GL_SHADING_LANGUAGE_VERSION)), "1.40");
  EXPECT_STREQ(reinterpret_cast<const char*>(zticd::glGetString(GL_RENDERER)), "Zt Graphics Adapter");

  struct Query {
    GLenum pname;
    // Room for the widest answer, the two viewport dimensions. The other rows fill one element and
    // leave the second at 0, which is not compared.
    int32_t values[2];
    // How many values the query writes. It also gives the index of the guard element checked after
    // them.
    int count;
  };
  const Query queries[] = {
      {GL_MAJOR_VERSION, {3}, 1},
      {GL_MINOR_VERSION, {1}, 1},
      {GL_MAX_CLIP_PLANES, {6}, 1},
      {GL_MAX_LIGHTS, {8}, 1},
      {GL_MAX_VIEWPORT_DIMS, {8192, 8192}, 2},
      {GL_MAX_DRAW_BUFFERS, {8}, 1},
      {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, {16}, 1},
      {GL_MAX_TEXTURE_UNITS, {8}, 1},
      {GL_MAX_TEXTURE_COORDS, {8}, 1},
      {GL_MAX_TEXTURE_SIZE, {8192}, 1},
      {GL_MAX_3D_TEXTURE_SIZE, {8192}, 1},
      {GL_MAX_RECTANGLE_TEXTURE_SIZE, {8192}, 1},
      {GL_MAX_CUBE_MAP_TEXTURE_SIZE, {8192}, 1},
      {GL_MAX_ARRAY_TEXTURE_LAYERS, {512}, 1},
      {GL_MAX_TEXTURE_BUFFER_SIZE, {0x8000000}, 1},
      {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, {16}, 1},
      {GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, {16}, 1},
      {GL_MAX_TEXTURE_IMAGE_UNITS, {16}, 1},
      {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, {48}, 1},
      {GL_MIN_PROGRAM_TEXEL_OFFSET, {-8}, 1},
      {GL_MAX_PROGRAM_TEXEL_OFFSET, {7}, 1},
      {GL_MAX_GEOMETRY_VARYING_COMPONENTS_ARB, {124}, 1},
      {GL_MAX_VERTEX_VARYING_COMPONENTS_ARB, {124}, 1},
      {GL_MAX_VARYING_COMPONENTS, {124}, 1},
      {GL_MAX_GEOMETRY_UNIFORM_COMPONENTS, {0x4000}, 1},
      {GL_MAX_GEOMETRY_OUTPUT_VERTICES, {1024}, 1},
      {GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS, {1024}, 1},
      {GL_MAX_VERTEX_UNIFORM_COMPONENTS, {0x4000}, 1},
      {GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, {0x4000}, 1},
      {GL_MAX_VERTEX_ATTRIBS, {16}, 1},
      {GL_MAX_VERTEX_BINDABLE_UNIFORMS_EXT, {12}, 1},
      {GL_MAX_FRAGMENT_BINDABLE_UNIFORMS_EXT, {12}, 1},
      {GL_MAX_GEOMETRY_BINDABLE_UNIFORMS_EXT, {12}, 1},
      {GL_MAX_BINDABLE_UNIFORM_SIZE_EXT, {0x10000}, 1},
      {GL_MAX_VERTEX_UNIFORM_BLOCKS, {12}, 1},
      {GL_MAX_GEOMETRY_UNIFORM_BLOCKS, {12}, 1},
      {GL_MAX_FRAGMENT_UNIFORM_BLOCKS, {12}, 1},
      {GL_MAX_COMBINED_UNIFORM_BLOCKS, {36}, 1},
      {GL_MAX_UNIFORM_BUFFER_BINDINGS, {36}, 1},
      {GL_MAX_UNIFORM_BLOCK_SIZE, {0x10000}, 1},
      {GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS, {0x34000}, 1},
      {GL_MAX_COMBINED_GEOMETRY_UNIFORM_COMPONENTS, {0x34000}, 1},
      {GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS, {0x34000}, 1},
      {GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, {256}, 1},
      {GL_SUBPIXEL_BITS, {4}, 1},
      {GL_MAX_TEXTURE_LOD_BIAS, {12}, 1},
      {GL_MAX_LIST_NESTING, {64}, 1},
      {GL_MAX_EVAL_ORDER, {30}, 1},
      {GL_MAX_ATTRIB_STACK_DEPTH, {16}, 1},
      {GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, {16}, 1},
      {GL_MAX_MODELVIEW_STACK_DEPTH, {32}, 1},
      {GL_MAX_PROJECTION_STACK_DEPTH, {16}, 1},
      {GL_MAX_TEXTURE_STACK_DEPTH, {16}, 1},
      {GL_MAX_COLOR_MATRIX_STACK_DEPTH, {16}, 1},
      {GL_MAX_PIXEL_MAP_TABLE, {32}, 1},
      {GL_MAX_RENDERBUFFER_SIZE, {8192}, 1},
      {GL_MAX_SAMPLES, {8}, 1},
      {GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS, {64}, 1},
      {GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS, {4}, 1},
      {GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, {4}, 1},
      {GL_MAX_ELEMENTS_VERTICES, {32}, 1},
      {GL_MAX_ELEMENTS_INDICES, {0xFFFF}, 1},
  };
  for (const Query& q : queries) {
    // Prints the enum in hex, as GL headers list it: a failure for GL_MAX_LIGHTS reads "pname
    // 0xd31".
    SCOPED_TRACE(::testing::Message() << "pname 0x" << std::hex << q.pname);
    // One element more than the longest answer. No limit in the table is -77, so an element the
    // query did not write can be told from a real value.
    GLint out[3] = {-77, -77, -77};
    zticd::glGetIntegerv(q.pname, out);
    // Read from the record and not through glGetError, which would clear the error as it reports
    // it. An enum the driver does not know would show up here.
    EXPECT_EQ(gc->errorLatch, 0u);
    for (int k = 0; k < q.count; ++k) EXPECT_EQ(out[k], q.values[k]) << k;
    // Shows that the query stops after its count: out[1] for a single limit, out[2] for the
    // viewport dimensions. Writing more would overrun the buffer of an application that passes
    // just enough room.
    EXPECT_EQ(out[q.count], -77);
  }

  struct FloatQuery {
    GLenum pname;
    float low;
    float high;
  };
  // The aliased names must answer the same ranges as the plain ones. These go through glGetFloatv
  // because 0.5 and 0.1 would be lost in an integer answer.
  const FloatQuery ranges[] = {
      {GL_POINT_SIZE_RANGE, 0.5f, 64.0f},
      {GL_ALIASED_POINT_SIZE_RANGE, 0.5f, 64.0f},
      {GL_LINE_WIDTH_RANGE, 0.1f, 128.0f},
      {GL_ALIASED_LINE_WIDTH_RANGE, 0.1f, 128.0f},
  };
  for (const FloatQuery& q : ranges) {
    SCOPED_TRACE(::testing::Message() << "pname 0x" << std::hex << q.pname);
    // Starts at zero, which is none of the expected ends, so a query that writes nothing fails.
    GLfloat out[2] = {};
    zticd::glGetFloatv(q.pname, out);
    // An exact comparison of floats, which holds because the limit is handed out unchanged and not
    // calculated again.
    EXPECT_EQ(out[0], q.low);
    EXPECT_EQ(out[1], q.high);
  }
  // The deeper stacks are what the matrix stacks were made with.
  EXPECT_EQ(gc->transform.projection.depth, 16);
  // The sixteenth program matrix stack, with the depth that the limit table lists as "stack after
  // texture".
  EXPECT_EQ(gc->transform.program[15].depth, 16);
  // Called for its effect of clearing the error flag; the result is not looked at, and the checks
  // of errorLatch are already done.
  zticd::glGetError();
}

}  // namespace
}  // namespace zticd_test
