// DrvGetProcAddress's lookup: WGL functions, GL names and their aliases, slot
// ranges of disabled extensions, letter case, short and foreign names, and
// threads without a context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension_test_support.h"
#include "dispatch/gl_entry_decls.h"
#include "icd/wgl_ext_entries.h"

namespace {

using namespace zticd;

FARPROC thunk(int32_t slot) { return reinterpret_cast<FARPROC>(icdGetProcThunkTable.slots[slot]); }

template <typename Fn>
FARPROC proc(Fn* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

class ProcAddressTest : public zticd_test::ExtensionStateTest {};

TEST_F(ProcAddressTest, GlNamesFollowAliasesAndTheRangesOfDisabledExtensions) {
  struct Case {
    const char* name;
    std::vector<int32_t> enabled;  // extensions switched on besides the static three
    int32_t slot;                  // -1: not given out
  };
  const Case cases[] = {
      // Core names are always found.
      {"glNewList", {}, kGlSlotNewList},
      {"glPushClientAttrib", {}, 335},
      {"glBlendColor", {}, 336},
      {"glActiveTexture", {}, kGlSlotActiveTexture},
      {"glCopyBufferSubData", {}, 808},
      // An alias is given out only while its extension is on.
      {"glActiveTextureARB", {}, -1},
      {"glActiveTextureARB", {kExt_GL_ARB_multitexture}, kGlSlotActiveTexture},
      {"glDeleteObjectARB", {kExt_GL_ARB_shader_objects}, kGlSlotDeleteObjectARB},
      {"glProgramStringARB", {kExt_GL_ARB_vertex_program}, kGlSlotProgramStringARB},
      {"glGenOcclusionQueriesNV", {kExt_GL_NV_occlusion_query}, kGlSlotGenQueries},
      {"glNewBufferRegionEXT", {kExt_GL_KTX_buffer_region}, kGlSlotNewBufferRegion},
      {"glNewBufferRegionKTX", {}, -1},
      // A name in the slot range of a disabled extension is not given out;
      // both ends of a range count.
      {"glLockArraysEXT", {}, -1},
      {"glLockArraysEXT", {kExt_GL_EXT_compiled_vertex_array}, kGlSlotLockArraysEXT},
      {"glUnlockArraysEXT", {}, -1},
      {"glUnlockArraysEXT", {kExt_GL_EXT_compiled_vertex_array}, kGlSlotUnlockArraysEXT},
      {"glActiveStencilFaceEXT", {}, -1},
      {"glActiveStencilFaceEXT", {kExt_GL_EXT_stencil_two_side}, kGlSlotActiveStencilFaceEXT},
      {"glGetCounter", {}, -1},
      {"glGetCounter", {kExt_GL_Zt_performance_analyzer}, kGlSlotGetCounter},
      {"glBindFramebuffer", {}, -1},
      {"glBindFramebuffer", {kExt_GL_ARB_framebuffer_object}, kGlSlotBindFramebuffer},
      {"glBeginQueryNV", {}, -1},
      // Through an alias the ranges are not consulted: the EXT name gives a
      // slot of the disabled ARB range.
      {"glBindFramebufferEXT", {kExt_GL_EXT_framebuffer_object}, kGlSlotBindFramebuffer},
      {"glBindFramebufferEXT", {kExt_GL_ARB_framebuffer_object}, -1},
      {"glBeginOcclusionQueryNV", {}, -1},
      {"glBeginOcclusionQueryNV", {kExt_GL_NV_occlusion_query}, kGlSlotBeginQueryNV},
      // The first alias of a name decides: BlendEquationEXT is listed for
      // GL_EXT_blend_subtract before GL_EXT_blend_minmax.
      {"glBlendEquationEXT", {kExt_GL_EXT_blend_subtract}, kGlSlotBlendEquation},
      {"glBlendEquationEXT", {kExt_GL_EXT_blend_minmax}, -1},
      // Exact, case-sensitive names only.
      {"glactivetexture", {}, -1},
      {"glACTIVETEXTURE", {}, -1},
      {"glActiveTextureArb", {kExt_GL_ARB_multitexture}, -1},
      {"glActiveTexture ", {}, -1},
      {"glNoSuchFunction", {}, -1},
      // Any two leading characters stand for "gl"; the bare prefix and names
      // too short to hold it give nothing.
      {"GLActiveTexture", {}, kGlSlotActiveTexture},
      {"xxActiveTexture", {}, kGlSlotActiveTexture},
      {"XYActiveTextureARB", {kExt_GL_ARB_multitexture}, kGlSlotActiveTexture},
      {"XYActiveTextureARB", {}, -1},
      {"ActiveTexture", {}, -1},
      {"gl", {}, -1},
      {"g", {}, -1},
      {"", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    memcpy(gcExtensionTable, savedGl_, sizeof(savedGl_));
    for (int32_t id : c.enabled) setGlEnabled(id, 1);
    auto name = zticd_test::exactName(c.name);
    EXPECT_EQ(gcLookupProcSlot(name.get()), c.slot);
    SetLastError(0);
    EXPECT_EQ(icdGetProcAddress(name.get()), c.slot < 0 ? nullptr : thunk(c.slot));
    // A name that is not given out sets no error.
    EXPECT_EQ(GetLastError(), 0u);
  }
}

TEST_F(ProcAddressTest, CoreNamesOfExtensionSlotsFollowTheContextsVersion) {
  // The core names of functions held in an extension's slots are given while
  // the current context's version has them in its core and the slot is out
  // under its own name.
  struct Case {
    const char* name;
    int32_t major;
    int32_t minor;
    std::vector<int32_t> enabled;
    int32_t slot;  // -1: not given out
  };
  const std::vector<int32_t> gl3 = {kExt_GL_ARB_draw_instanced, kExt_GL_ARB_texture_buffer_object,
                                    kExt_GL_ARB_geometry_shader4, kExt_GL_EXT_timer_query};
  const Case cases[] = {
      {"glDrawArraysInstanced", 3, 1, gl3, 782},
      {"glDrawElementsInstanced", 3, 1, gl3, 783},
      {"glTexBuffer", 3, 1, gl3, 779},
      {"glDrawArraysInstanced", 4, 0, gl3, 782},
      // Before the version that brought them into the core.
      {"glDrawArraysInstanced", 3, 0, gl3, -1},
      {"glTexBuffer", 2, 1, gl3, -1},
      {"glDrawElementsInstanced", 0, 0, gl3, -1},
      // Newer than 3.1.
      {"glFramebufferTexture", 3, 1, gl3, -1},
      {"glFramebufferTexture", 3, 2, gl3, 777},
      {"glGetQueryObjecti64v", 3, 2, gl3, -1},
      {"glGetQueryObjectui64v", 3, 3, gl3, 785},
      {"glProgramParameteri", 4, 0, gl3, -1},
      {"glProgramParameteri", 4, 1, gl3, 776},
      // The slot's extension is off: its ARB name and its core name are not out.
      {"glDrawArraysInstanced", 3, 1, {}, -1},
      {"glDrawArraysInstancedARB", 3, 1, {}, -1},
      {"glTexBuffer", 3, 1, {kExt_GL_ARB_draw_instanced}, -1},
      // The extension names still go their own way.
      {"glDrawArraysInstancedARB", 3, 0, gl3, 782},
      {"glDrawArraysInstancedEXT", 3, 1, {kExt_GL_EXT_draw_instanced}, 782},
      {"glTexBufferEXT", 2, 1, {kExt_GL_ARB_texture_buffer_object}, 779},
      // A GL 3.1 function of the core alone: out from 3.1 on.
      {"glPrimitiveRestartIndex", 3, 1, gl3, 809},
      {"glPrimitiveRestartIndex", 3, 1, {}, 809},
      {"glPrimitiveRestartIndex", 3, 0, gl3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " at " << c.major << "." << c.minor);
    memcpy(gcExtensionTable, savedGl_, sizeof(savedGl_));
    for (int32_t id : c.enabled) setGlEnabled(id, 1);
    auto name = zticd_test::exactName(c.name);
    EXPECT_EQ(gcLookupProcSlot(name.get(), c.major, c.minor), c.slot);
    real_->attributes.majorVersion = c.major;
    real_->attributes.minorVersion = c.minor;
    EXPECT_EQ(icdGetProcAddress(name.get()), c.slot < 0 ? nullptr : thunk(c.slot));
  }
}

TEST_F(ProcAddressTest, AliasAndCoreNameGiveTheSameThunk) {
  setGlEnabled(kExt_GL_ARB_multitexture, 1);
  FARPROC core = icdGetProcAddress("glActiveTexture");
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(icdGetProcAddress("glActiveTextureARB"), core);
  EXPECT_EQ(core, thunk(374));
}

TEST_F(ProcAddressTest, WglNamesComeFromTheWglTableBeforeAnyGlLookup) {
  // Every record's name gives its function while its extension is on; the
  // EXT pixel-format names give the ARB functions.
  for (int i = 0; i < kWglProcCount; ++i) {
    auto name = zticd_test::exactName(icdWglProcTable[i].name);
    EXPECT_EQ(icdGetProcAddress(name.get()), icdWglProcTable[i].function) << icdWglProcTable[i].name;
  }
  EXPECT_EQ(icdGetProcAddress("wglChoosePixelFormatEXT"), proc(&wglChoosePixelFormatARB));
  EXPECT_EQ(icdGetProcAddress("wglGetExtensionsStringEXT"), proc(&wglGetExtensionsStringEXT));

  const char* refused[] = {"wglgetextensionsstringarb", "WGLGetExtensionsStringARB", "wglGetExtensionsStringARB ",
                           "wglGetExtensionsString", "wglSwapLayerBuffers", "w", ""};
  for (const char* name : refused) {
    auto copy = zticd_test::exactName(name);
    EXPECT_EQ(icdGetProcAddress(copy.get()), nullptr) << name;
  }
  EXPECT_EQ(icdGetProcAddress(nullptr), nullptr);
}

TEST_F(ProcAddressTest, AdapterWithoutPbuffersOrRenderTextureLosesTheirFunctions) {
  struct Case {
    uint32_t adapterInfo;
    bool pbuffer;
    bool renderTexture;
  };
  const Case cases[] = {{0, true, true}, {0x100, false, true}, {0x200, true, false}, {0x300, false, false},
                        {0xFFFFFCFF, true, true}};
  const char* pbufferNames[] = {"wglCreatePbufferARB", "wglGetPbufferDCARB", "wglReleasePbufferDCARB",
                                "wglDestroyPbufferARB", "wglQueryPbufferARB"};
  const char* renderTextureNames[] = {"wglBindTexImageARB", "wglReleaseTexImageARB", "wglSetPbufferAttribARB"};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "adapter info 0x" << std::hex << c.adapterInfo);
    icdFreeWglExtensionString();
    memcpy(icdWglExtensionTable, savedWgl_, sizeof(savedWgl_));
    memcpy(icdWglProcTable, savedProcs_, sizeof(savedProcs_));
    createFirstContext(c.adapterInfo);

    for (const char* name : pbufferNames) EXPECT_EQ(icdGetProcAddress(name) != nullptr, c.pbuffer) << name;
    for (const char* name : renderTextureNames)
      EXPECT_EQ(icdGetProcAddress(name) != nullptr, c.renderTexture) << name;
    EXPECT_EQ(icdGetProcAddress("wglGetExtensionsStringARB"), proc(&wglGetExtensionsStringARB));
    EXPECT_EQ(icdGetProcAddress("wglCreateContextAttribsARB"), proc(&wglCreateContextAttribsARB));
  }
}

TEST_F(ProcAddressTest, ReturnedWglFunctionGivesTheExtensionString) {
  createFirstContext(0);
  auto getString = reinterpret_cast<const char* (*)(HDC)>(
      reinterpret_cast<void (*)()>(icdGetProcAddress("wglGetExtensionsStringARB")));
  ASSERT_NE(getString, nullptr);
  EXPECT_EQ(getString(nullptr), icdWglExtensionString());
  EXPECT_NE(icdWglExtensionString(), nullptr);
}

TEST_F(ProcAddressTest, ThreadWithoutARealContextGetsNothingAndError6) {
  createFirstContext(0);
  setGlEnabled(kExt_GL_ARB_multitexture, 1);
  const char* names[] = {"glNewList", "glActiveTextureARB", "wglGetExtensionsStringARB", "glNoSuchFunction", "g",
                         ""};
  void* holders[] = {dummy_.get(), nullptr};
  for (void* holder : holders) {
    SCOPED_TRACE(holder ? "dummy context" : "no context at all");
    ztCurrentTeb.glContext = holder;
    for (const char* name : names) {
      SetLastError(0);
      auto copy = zticd_test::exactName(name);
      EXPECT_EQ(icdGetProcAddress(copy.get()), nullptr) << name;
      EXPECT_EQ(GetLastError(), 0xC0070006u) << name;
    }
    SetLastError(0);
    EXPECT_EQ(icdGetProcAddress(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), 0xC0070006u);
  }
  ztCurrentTeb.glContext = real_.get();
  EXPECT_EQ(icdGetProcAddress("glNewList"), thunk(kGlSlotNewList));
}

}  // namespace
