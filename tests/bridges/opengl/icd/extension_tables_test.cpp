// The extension tables as shipped: sizes, terminators, the records' text and
// static enables, the slot ranges, the aliases, and the back end's enables.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "extension_test_support.h"
#include "gl_extension_lists.h"
#include "dispatch/gl_entry_decls.h"
#include "icd/wgl_ext_entries.h"

namespace {

using namespace zticd;

// Compares the extension tables with lists written out by hand, so an inserted, renamed or moved
// record shows up as a mismatch. A name's dispatch slot is found by a linear search of
// GlNameTable, with -1 for an unknown name, and this ties slot ranges and aliases to the dispatch
// order. The plain tests only read the tables and expect their static flags. The tests that call
// hwEnableExtensions change those flags for the whole process, so they use a fixture that puts the
// tables back afterwards.
int32_t nameSlot(const char* name) {
  for (int k = 0; k < kGlSlotCount; ++k)
    if (strcmp(GlNameTable[k], name) == 0) return k;
  return -1;
}

TEST(ExtensionTablesTest, EveryTableHasItsSizeIdsAndTerminator) {
  // Each id equals its index, which lets code use the kWglExt_ constants directly as subscripts.
  for (int i = 0; i < kWglExtensionCount; ++i) {
    EXPECT_EQ(icdWglExtensionTable[i].id, i);
    ASSERT_NE(icdWglExtensionTable[i].name, nullptr);
  }
  // The terminator sits one past the last record and carries the extension count as its id, so the
  // array has kWglExtensionCount + 1 elements.
  EXPECT_EQ(icdWglExtensionTable[kWglExtensionCount].id, 28);

  for (int i = 0; i < kWglProcCount; ++i) {
    EXPECT_GE(icdWglProcTable[i].extensionId, 0);
    EXPECT_LT(icdWglProcTable[i].extensionId, 28);
    EXPECT_NE(icdWglProcTable[i].function, nullptr) << icdWglProcTable[i].name;
  }
  EXPECT_EQ(kWglProcCount, 26);
  // This table ends with the extension count 28, not with its own length 26: the end mark is an
  // extension id that no real record can have.
  EXPECT_EQ(icdWglProcTable[kWglProcCount].extensionId, 28);

  for (int i = 0; i < kGlExtensionCount; ++i) {
    EXPECT_EQ(gcExtensionTable[i].id, i);
    ASSERT_NE(gcExtensionTable[i].name, nullptr);
  }
  // The literal pins the size. The constant and gcExtensionCount are separate symbols and must
  // agree.
  EXPECT_EQ(kGlExtensionCount, 325);
  EXPECT_EQ(gcExtensionCount, 325);
  EXPECT_EQ(gcExtensionTable[kGlExtensionCount].id, 325);

  EXPECT_EQ(kGlAliasCount, 405);
  for (int i = 0; i < kGlAliasCount; ++i) {
    EXPECT_GE(gcAliasTable[i].extensionId, 0);
    EXPECT_LT(gcAliasTable[i].extensionId, 325);
  }
  // As in the WGL function table, the end mark is the extension count, 325, and not the 405
  // aliases.
  EXPECT_EQ(gcAliasTable[kGlAliasCount].extensionId, 325);
}

TEST(ExtensionTablesTest, WglRecordsCarryTheirNamesAndStaticEnables) {
  struct Row {
    const char* name;
    uint8_t enabled;
  };
  // The blank at the end of a name is the separator in the joined WGL string. The last record has
  // none, which is why that string ends without a blank. Both multisample records start at 0 and
  // are raised by hwEnableExtensions.
  const Row rows[kWglExtensionCount] = {
      {"WGL_ARB_extensions_string ", 1},  {"WGL_EXT_extensions_string ", 1},
      {"WGL_ARB_pixel_format ", 1},       {"WGL_ARB_buffer_region ", 1},
      {"WGL_ARB_multisample ", 0},        {"WGL_ARB_make_current_read ", 1},
      {"WGL_ARB_pbuffer ", 1},            {"WGL_ARB_render_texture ", 1},
      {"WGL_EXT_display_color_table ", 0}, {"WGL_EXT_pixel_format ", 1},
      {"WGL_EXT_make_current_read ", 0},  {"WGL_EXT_pbuffer ", 0},
      {"WGL_EXT_swap_control ", 1},       {"WGL_EXT_depth_float ", 0},
      {"WGL_NV_vertex_array_range ", 0},  {"WGL_3DFX_multisample ", 0},
      {"WGL_EXT_multisample ", 0},        {"WGL_OML_sync_control ", 0},
      {"WGL_I3D_digital_video_control ", 0}, {"WGL_I3D_gamma ", 0},
      {"WGL_I3D_genlock ", 0},            {"WGL_I3D_image_buffer ", 0},
      {"WGL_I3D_swap_frame_lock ", 0},    {"WGL_I3D_swap_frame_usage ", 0},
      {"WGL_EXT_pixel_format_packed_float ", 1}, {"WGL_EXT_framebuffer_sRGB ", 1},
      {"WGL_ARB_create_context ", 1},     {"WGL_Zt_cl_sharing", 1},
  };
  // The array is sized by kWglExtensionCount, so a row missing from the list would leave a null
  // name and fail here.
  for (int i = 0; i < kWglExtensionCount; ++i) {
    EXPECT_STREQ(icdWglExtensionTable[i].name, rows[i].name) << "record " << i;
    EXPECT_EQ(icdWglExtensionTable[i].enabled, rows[i].enabled) << "record " << i;
  }
}

// Converts any function pointer to FARPROC for comparison with the table. The step through void
// (*)() avoids GCC's warning about casts between unrelated function types and leaves the address
// unchanged.
template <typename Fn>
FARPROC proc(Fn* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

TEST(ExtensionTablesTest, WglProcRecordsNameTheirExtensionAndFunction) {
  struct Row {
    int32_t extensionId;
    const char* name;
    FARPROC function;
  };
  // The first column is an index into the WGL extension table, and several functions can share
  // one: refusing extension 6 concerns all five pbuffer functions. Rows follow table order, which
  // is not sorted by id (0, 1, 12, 12, 3 and so on), so a search must not stop at a larger id.
  const Row rows[kWglProcCount] = {
      {0, "wglGetExtensionsStringARB", proc(&wglGetExtensionsStringARB)},
      {1, "wglGetExtensionsStringEXT", proc(&wglGetExtensionsStringEXT)},
      {12, "wglSwapIntervalEXT", proc(&wglSwapIntervalEXT)},
      {12, "wglGetSwapIntervalEXT", proc(&wglGetSwapIntervalEXT)},
      {3, "wglCreateBufferRegionARB", proc(&wglCreateBufferRegionARB)},
      {3, "wglDeleteBufferRegionARB", proc(&wglDeleteBufferRegionARB)},
      {3, "wglSaveBufferRegionARB", proc(&wglSaveBufferRegionARB)},
      {3, "wglRestoreBufferRegionARB", proc(&wglRestoreBufferRegionARB)},
      {2, "wglGetPixelFormatAttribivARB", proc(&wglGetPixelFormatAttribivARB)},
      {2, "wglGetPixelFormatAttribfvARB", proc(&wglGetPixelFormatAttribfvARB)},
      {2, "wglChoosePixelFormatARB", proc(&wglChoosePixelFormatARB)},
      // The EXT names give the ARB functions.
      {9, "wglGetPixelFormatAttribivEXT", proc(&wglGetPixelFormatAttribivARB)},
      {9, "wglGetPixelFormatAttribfvEXT", proc(&wglGetPixelFormatAttribfvARB)},
      {9, "wglChoosePixelFormatEXT", proc(&wglChoosePixelFormatARB)},
      {6, "wglCreatePbufferARB", proc(&wglCreatePbufferARB)},
      {6, "wglGetPbufferDCARB", proc(&wglGetPbufferDCARB)},
      {6, "wglReleasePbufferDCARB", proc(&wglReleasePbufferDCARB)},
      {6, "wglDestroyPbufferARB", proc(&wglDestroyPbufferARB)},
      {6, "wglQueryPbufferARB", proc(&wglQueryPbufferARB)},
      {5, "wglMakeContextCurrentARB", proc(&wglMakeContextCurrentARB)},
      {5, "wglGetCurrentReadDCARB", proc(&wglGetCurrentReadDCARB)},
      {7, "wglBindTexImageARB", proc(&wglBindTexImageARB)},
      {7, "wglReleaseTexImageARB", proc(&wglReleaseTexImageARB)},
      {7, "wglSetPbufferAttribARB", proc(&wglSetPbufferAttribARB)},
      {26, "wglCreateContextAttribsARB", proc(&wglCreateContextAttribsARB)},
      {27, "wglInitializeInterfaceForCL", proc(&wglInitializeInterfaceForCL)},
  };
  for (int i = 0; i < kWglProcCount; ++i) {
    EXPECT_EQ(icdWglProcTable[i].extensionId, rows[i].extensionId) << "record " << i;
    EXPECT_STREQ(icdWglProcTable[i].name, rows[i].name) << "record " << i;
    EXPECT_EQ(icdWglProcTable[i].function, rows[i].function) << rows[i].name;
  }
}

TEST(ExtensionTablesTest, GlRecordsKeepTheirNamesAndOnlyTheFirstThreeStartEnabled) {
  struct Row {
    int32_t id;
    const char* name;
  };
  // A sample with the irregular spellings, which must stay exactly as they are because the text
  // goes into the string that applications read.
  const Row rows[] = {
      {0, "WGL_ARB_extensions_string"},
      {2, "WGL_EXT_swap_control"},
      {3, "GL_Zt_s3tc"},
      {15, "ARB_vertex_blend"},  // listed without a prefix
      {44, "WGL_ARB_framebuffer_sRGB"},
      {56, "GL_SGI_color_matrix"},
      {93, "GL_SGIX_texture_scale_bias "},  // stored with one trailing blank
      {96, "GL_SGIX_reference_plane "},
      {104, "GL_SGIX_texture_add_env "},
      {105, "GL_EXT_color_subtable "},
      {124, "GL_EXT_cull_vertex "},
      {161, "GL_APPLE_transform_hint "},
      {182, "GL_NV_texgen_emboss "},
      {199, "GLX_MESA_release_buffers"},
      {281, "GL_EXT_vertex_array_setXXX"},
      {287, "GL_SGI_color_matrix"},  // listed twice
      {310, "GL_Zt_performance_analyzer"},
      {315, "GL_ARB_texture_compression_rtgc"},
      {320, "WGL_EXT_framebuffer_sRGB"},
      {324, "GL_ARB_copy_buffer"},
  };
  for (const Row& row : rows) EXPECT_STREQ(gcExtensionTable[row.id].name, row.name) << "record " << row.id;

  // The seven names counted below are all among the rows above (93, 96, 104, 105, 124, 161 and
  // 182), so a stray blank on any other record changes the total.
  int trailingBlanks = 0;
  for (int i = 0; i < kGlExtensionCount; ++i) {
    const char* name = gcExtensionTable[i].name;
    size_t n = strlen(name);
    // Also makes the index n - 1 below valid.
    ASSERT_GT(n, 1u);
    if (name[n - 1] == ' ') ++trailingBlanks;
    EXPECT_EQ(gcExtensionTable[i].enabled, i < 3 ? 1 : 0) << "record " << i;
  }
  EXPECT_EQ(trailingBlanks, 7);
}

TEST(ExtensionTablesTest, SlotRangesBelongToTwentySixRecords) {
  struct Row {
    int32_t id;
    const char* first;
    const char* last;
  };
  // Both ends of a range are inclusive. A record with a single function, such as 239 or 266, names
  // the same slot twice.
  const Row rows[] = {
      {4, "LockArraysEXT", "UnlockArraysEXT"},
      {25, "ProgramStringARB", "IsProgramARB"},
      {29, "DeleteObjectARB", "GetObjectParameterivARB"},
      {41, "DrawArraysInstancedARB", "DrawElementsInstancedARB"},
      {42, "IsRenderbuffer", "FramebufferTextureLayer"},
      {45, "ProgramParameteriARB", "FramebufferTextureFaceARB"},
      {224, "GenFragmentShadersATI", "SetFragmentShaderConstantATI"},
      {226, "NewObjectBufferATI", "GetVariantArrayObjectivATI"},
      {227, "VariantbvEXT", "GetLocalConstantFloatvEXT"},
      {229, "ElementPointerATI", "DrawRangeElementArrayATI"},
      {234, "BeginQueryNV", "EndQueryNV"},
      {239, "ActiveStencilFaceEXT", "ActiveStencilFaceEXT"},
      {258, "StencilFuncSeparateATI", "StencilFuncSeparateATI"},
      {259, "VertexAttribArrayObjectATI", "GetVertexAttribArrayObjectivATI"},
      {266, "DepthBoundsEXT", "DepthBoundsEXT"},
      {284, "NewBufferRegion", "BufferRegionEnabled"},
      {293, "UniformBufferEXT", "GetUniformOffsetEXT"},
      {297, "ClearColorIiEXT", "ClearColorIuiEXT"},
      {305, "ProgramEnvParameters4fvEXT", "ProgramLocalParameters4fvEXT"},
      {309, "GetQueryObjecti64vEXT", "GetQueryObjectui64vEXT"},
      {310, "GetNumOfCounters", "GetCounter"},
      {312, "BindBufferOffsetEXT", "BindBufferOffsetEXT"},
      {313, "MapBufferRange", "FlushMappedBufferRange"},
      {314, "TexBufferARB", "TexBufferARB"},
      {318, "BindVertexArray", "IsVertexArray"},
      {323, "GetUniformIndices", "UniformBlockBinding"},
  };
  // Marks the records checked by name, so that the last loop can require all the others to have no
  // range.
  bool hasRange[kGlExtensionCount] = {};
  for (const Row& row : rows) {
    hasRange[row.id] = true;
    EXPECT_EQ(gcExtensionTable[row.id].firstSlot, nameSlot(row.first)) << "record " << row.id;
    EXPECT_EQ(gcExtensionTable[row.id].lastSlot, nameSlot(row.last)) << "record " << row.id;
  }
  // Slots looked up by name move along with GlNameTable; these literals do not, so they catch a
  // shift of the table itself. Record 42 covers 749 to 768, which is twenty slots.
  EXPECT_EQ(gcExtensionTable[4].firstSlot, 747);
  EXPECT_EQ(gcExtensionTable[42].firstSlot, 749);
  EXPECT_EQ(gcExtensionTable[42].lastSlot, 768);
  // A record without functions of its own has -1 at both ends. Slot 0 is a valid index and could
  // not mean "none".
  for (int i = 0; i < kGlExtensionCount; ++i) {
    if (hasRange[i]) continue;
    EXPECT_EQ(gcExtensionTable[i].firstSlot, -1) << "record " << i;
    EXPECT_EQ(gcExtensionTable[i].lastSlot, -1) << "record " << i;
  }
}

TEST(ExtensionTablesTest, AliasesNameACoreSlotAndAreGroupedByExtension) {
  for (int i = 0; i < kGlAliasCount; ++i) {
    const GlAliasRecord& alias = gcAliasTable[i];
    // A canonical name that is missing from GlNameTable would leave its alias with no slot to
    // resolve to.
    EXPECT_GE(nameSlot(alias.canonical), 0) << alias.alias << " -> " << alias.canonical;
    // Aliases are stored without the "gl" prefix, like the names in GlNameTable.
    EXPECT_NE(strncmp(alias.alias, "gl", 2), 0) << alias.alias;
  }

  struct Row {
    int index;
    int32_t extensionId;
    const char* alias;
    const char* canonical;
  };
  // Indexes 33 and 34 mark a border between groups: multitexture fills 0 to 33, which matches its
  // count of 34 below, and transpose_matrix starts at 34. Index 404 is the last of the 405
  // records.
  const Row rows[] = {
      {0, kExt_GL_ARB_multitexture, "ActiveTextureARB", "ActiveTexture"},
      {33, kExt_GL_ARB_multitexture, "MultiTexCoord4fvARB", "MultiTexCoord4fv"},
      {34, kExt_GL_ARB_transpose_matrix, "LoadTransposeMatrixdARB", "LoadTransposeMatrixd"},
      {38, kExt_GL_ARB_multisample, "SampleCoverageARB", "SampleCoverage"},
      {103, kExt_GL_ARB_vertex_program, "ProgramStringARB", "ProgramStringARB"},  // (itself)
      {147, kExt_GL_ARB_shader_objects, "DetachObjectARB", "DetachShader"},
      {404, kExt_GL_ARB_color_buffer_float, "ClampColorARB", "ClampColor"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(gcAliasTable[row.index].extensionId, row.extensionId) << "alias " << row.index;
    EXPECT_STREQ(gcAliasTable[row.index].alias, row.alias) << "alias " << row.index;
    EXPECT_STREQ(gcAliasTable[row.index].canonical, row.canonical) << "alias " << row.index;
  }

  // Aliases per extension, a few groups of every size; and the named
  // canonical names of the groups that give them.
  struct Group {
    int32_t extensionId;
    int count;
  };
  // The count of 0 for texture_compression_s3tc is deliberate: an extension can have a record and
  // no alias at all.
  const Group groups[] = {
      {kExt_GL_ARB_multitexture, 34},       {kExt_GL_ARB_vertex_program, 62},
      {kExt_GL_ARB_shader_objects, 39},     {kExt_GL_ARB_vertex_shader, 46},
      {kExt_GL_EXT_gpu_shader4, 34},        {kExt_GL_EXT_framebuffer_object, 19},
      {kExt_GL_KTX_buffer_region, 10},      {kExt_GL_NV_occlusion_query, 7},
      {kExt_GL_EXT_blend_subtract, 1},      {kExt_GL_EXT_blend_minmax, 1},
      {kExt_GL_EXT_texture_compression_s3tc, 0},
  };
  for (const Group& group : groups) {
    int count = 0;
    // The comparison adds 1 or 0, so records are counted wherever they stand in the table.
    for (int i = 0; i < kGlAliasCount; ++i) count += gcAliasTable[i].extensionId == group.extensionId;
    EXPECT_EQ(count, group.count) << gcExtensionTable[group.extensionId].name;
  }

  struct Named {
    const char* alias;
    const char* canonical;
  };
  // A canonical name is not always free of a suffix. GenOcclusionQueriesNV leads to GenQueries,
  // but BeginOcclusionQueryNV leads to BeginQueryNV, which has a slot of its own.
  const Named named[] = {
      {"GenOcclusionQueriesNV", "GenQueries"},          {"BeginOcclusionQueryNV", "BeginQueryNV"},
      {"GetOcclusionQueryuivNV", "GetQueryObjectuiv"}, {"NewBufferRegionEXT", "NewBufferRegion"},
      {"DrawArraysInstancedEXT", "DrawArraysInstancedARB"}, {"TexBufferEXT", "TexBufferARB"},
      {"IsEnabledIndexedEXT", "IsEnabledi"},           {"FramebufferTextureLayerARB", "FramebufferTextureLayer"},
      {"GetAttachedObjectsARB", "GetAttachedShaders"},
  };
  for (const Named& n : named) {
    bool found = false;
    // Stops at the first record with this alias, since the same alias may be listed under more
    // than one extension.
    for (int i = 0; i < kGlAliasCount && !found; ++i) {
      if (strcmp(gcAliasTable[i].alias, n.alias) != 0) continue;
      found = true;
      EXPECT_STREQ(gcAliasTable[i].canonical, n.canonical) << n.alias;
    }
    // Separates an alias that is absent from one that leads to the wrong name.
    EXPECT_TRUE(found) << n.alias;
  }
}

// Runs hwEnableExtensions with chosen capabilities. The base fixture restores the tables, so
// raised flags do not reach the tests that expect the static ones. Enabled records are counted by
// adding up the flags, which works because a flag is 0 or 1.
class ExtensionEnablesTest : public zticd_test::ExtensionStateTest {
 protected:
  static int enabledGlCount() {
    int count = 0;
    for (int i = 0; i < kGlExtensionCount; ++i) count += gcExtensionTable[i].enabled;
    return count;
  }
};

TEST_F(ExtensionEnablesTest, WorkaroundWordAndChipKindDecideTheEnables) {
  struct Case {
    uint32_t workarounds;
    uint32_t chipKind;
    int enabledCount;  // the three static records included
    bool openGl3;
    bool latc;
    bool stencilTwoSide;
    bool atiVertexArrayObject;
  };
  // The counts add up from 131. Chip kinds 2 and 12 lose latc (130), while kind 3 does not. Bit
  // 0x8 leaves 88 and already excludes latc, so kind 2 takes nothing more. Bit 0x20000000 removes
  // stencil_two_side (130) and 0x8000000 the two ATI records (129). All three bits together give
  // 88 - 1 - 2 = 85.
  const Case cases[] = {
      {0, 0, 131, true, true, true, true},
      {0, 2, 130, true, false, true, true},
      {0, 12, 130, true, false, true, true},
      {0, 3, 131, true, true, true, true},
      {0x8, 0, 88, false, false, true, true},
      {0x8, 2, 88, false, false, true, true},
      {0x20000000, 0, 130, true, true, false, true},
      {0x8000000, 0, 129, true, true, true, false},
      {0x28000008, 0, 85, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "workarounds 0x" << std::hex << c.workarounds << " chip " << std::dec
                                      << c.chipKind);
    // Flags raised by one case would stay up in the next. Without this copy the 0x8 cases would
    // still count the OpenGL 3 set left by the earlier ones.
    memcpy(gcExtensionTable, savedGl_, sizeof(savedGl_));
    memcpy(icdWglExtensionTable, savedWgl_, sizeof(savedWgl_));
    HwExtensionCaps caps = {c.workarounds, c.chipKind};
    hwEnableExtensions(&caps);

    EXPECT_EQ(enabledGlCount(), c.enabledCount);
    // The WGL multisample pair is raised in every case, so it depends on neither the workaround
    // word nor the chip kind.
    EXPECT_EQ(icdWglExtensionTable[kWglExt_ARB_multisample].enabled, 1);
    EXPECT_EQ(icdWglExtensionTable[kWglExt_EXT_multisample].enabled, 1);
    // In both lists, so on whatever the workaround word says.
    EXPECT_EQ(gcExtensionTable[kExt_GL_ARB_multisample].enabled, 1);
    EXPECT_EQ(gcExtensionTable[kExt_GL_ARB_multitexture].enabled, 1);
    EXPECT_EQ(gcExtensionTable[kExt_GL_Zt_performance_analyzer].enabled, 1);
    EXPECT_EQ(gcExtensionTable[kExt_GL_SGI_color_matrix].enabled, 1);
    // Only one of the two records named GL_SGI_color_matrix is raised, so the name appears once in
    // the GL string.
    EXPECT_EQ(gcExtensionTable[kExt_GL_SGI_color_matrix_2].enabled, 0);
    // Having aliases does not mean being offered: this extension has seven and still stays off.
    EXPECT_EQ(gcExtensionTable[kExt_GL_NV_occlusion_query].enabled, 0);
    EXPECT_EQ(gcExtensionTable[kExt_GL_ARB_shader_objects].enabled, c.openGl3);
    EXPECT_EQ(gcExtensionTable[kExt_GL_ARB_compatibility].enabled, c.openGl3);
    EXPECT_EQ(gcExtensionTable[kExt_WGL_ARB_framebuffer_sRGB].enabled, c.openGl3);
    EXPECT_EQ(gcExtensionTable[kExt_WGL_EXT_framebuffer_sRGB].enabled, c.openGl3);
    EXPECT_EQ(gcExtensionTable[kExt_GL_EXT_texture_compression_latc].enabled, c.latc);
    EXPECT_EQ(gcExtensionTable[kExt_GL_EXT_stencil_two_side].enabled, c.stencilTwoSide);
    EXPECT_EQ(gcExtensionTable[kExt_GL_ATI_vertex_array_object].enabled, c.atiVertexArrayObject);
    EXPECT_EQ(gcExtensionTable[kExt_GL_ATI_element_array].enabled, c.atiVertexArrayObject);
  }
}

TEST_F(ExtensionEnablesTest, LaterAdaptersRaiseButNeverLowerTheProcessWideFlags) {
  HwExtensionCaps full = {0, 0};
  // On fresh tables these values would give 88 names without latc. After the full set they change
  // nothing, so the count stays at 131.
  HwExtensionCaps reduced = {0x8, 2};
  hwEnableExtensions(&full);
  hwEnableExtensions(&reduced);
  // Bit 3 skips the OpenGL 3 set but does not take it back; only the three
  // named clearings lower a flag.
  EXPECT_EQ(gcExtensionTable[kExt_GL_ARB_shader_objects].enabled, 1);
  EXPECT_EQ(gcExtensionTable[kExt_GL_EXT_texture_compression_latc].enabled, 1);
  EXPECT_EQ(enabledGlCount(), 131);

  // The stencil bit is one of the clearings, so it lowers a flag that an earlier call raised.
  HwExtensionCaps stencil = {0x20000000, 0};
  hwEnableExtensions(&stencil);
  EXPECT_EQ(gcExtensionTable[kExt_GL_EXT_stencil_two_side].enabled, 0);
  // A clearing is not permanent either: the next call without the bit raises the flag again, so
  // this flag follows the latest call.
  hwEnableExtensions(&full);
  EXPECT_EQ(gcExtensionTable[kExt_GL_EXT_stencil_two_side].enabled, 1);
}

}  // namespace

namespace zticd_test {
namespace {

TEST(ExtensionListsTest, EveryGlExtensionNameByIdAndNoUnexpectedRepeat) {
  constexpr int kListed = sizeof(kGlExtensionNames) / sizeof(kGlExtensionNames[0]);
  // Checks the reference list at compile time, so a row lost from the list is not mistaken for a
  // fault in the table.
  static_assert(kListed == 325);
  ASSERT_EQ(zticd::kGlExtensionCount, kListed);
  std::map<std::string, int> firstId;
  for (int i = 0; i < kListed; ++i) {
    EXPECT_EQ(zticd::gcExtensionTable[i].id, i);
    EXPECT_STREQ(zticd::gcExtensionTable[i].name, kGlExtensionNames[i]) << "record " << i;
    // emplace keeps an existing entry, so for a repeated name the iterator still leads to the
    // first id that used it.
    auto [at, inserted] = firstId.emplace(zticd::gcExtensionTable[i].name, i);
    // GL_SGI_color_matrix is listed twice (ids 56 and 287); no other name is.
    if (!inserted) {
      EXPECT_STREQ(zticd::gcExtensionTable[i].name, "GL_SGI_color_matrix") << "record " << i;
      EXPECT_EQ(at->second, 56);
      EXPECT_EQ(i, 287);
    }
  }
}

TEST(ExtensionListsTest, EveryAliasRecordInTableOrderOncePerExtension) {
  constexpr int kListed = sizeof(kGlAliasRows) / sizeof(kGlAliasRows[0]);
  static_assert(kListed == 405);
  ASSERT_EQ(zticd::kGlAliasCount, kListed);
  // The key pairs the extension with the alias text. The same alias may therefore appear under two
  // extensions, but a repeat within one extension fails.
  std::set<std::pair<int, std::string>> seen;
  for (int i = 0; i < kListed; ++i) {
    const zticd::GlAliasRecord& record = zticd::gcAliasTable[i];
    // Rows are compared by position, so swapping two records fails even when the set of aliases is
    // unchanged.
    EXPECT_EQ(record.extensionId, kGlAliasRows[i].extensionId) << "alias " << i;
    EXPECT_STREQ(record.alias, kGlAliasRows[i].alias) << "alias " << i;
    EXPECT_STREQ(record.canonical, kGlAliasRows[i].canonical) << "alias " << i;
    EXPECT_TRUE(seen.emplace(record.extensionId, record.alias).second)
        << record.alias << " twice for extension " << record.extensionId;
  }
  EXPECT_EQ(zticd::gcAliasTable[kListed].extensionId, zticd::kGlExtensionCount);
}

}  // namespace
}  // namespace zticd_test
