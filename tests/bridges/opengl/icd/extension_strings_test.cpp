// The WGL extension string (exact text, built once per process, the adapter's
// pbuffer and render-texture bits, an exhausted heap) and the GL extension
// string of a context.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "extension_test_support.h"
#include "win32/win32_control.h"

namespace {

using namespace zticd;

// Checks the text that the two string builders produce from the enabled flags in the extension
// tables. The WGL string is a snapshot kept for the whole process, so the back end's enables must
// run before the build, and the string must be freed before another can be built. The GL string
// belongs to one context and is allocated and released through that context's services. Both
// builders read shared tables, so tests that run several cases copy the saved tables back before
// each one.
class ExtensionStringsTest : public zticd_test::ExtensionStateTest {};

// Fifteen names: the thirteen statically enabled records plus the two multisample ones that
// hwEnableExtensions switches on.
constexpr char kFullWglString[] =
    "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format WGL_ARB_buffer_region "
    "WGL_ARB_multisample WGL_ARB_make_current_read WGL_ARB_pbuffer WGL_ARB_render_texture WGL_EXT_pixel_format "
    "WGL_EXT_swap_control WGL_EXT_multisample WGL_EXT_pixel_format_packed_float WGL_EXT_framebuffer_sRGB "
    "WGL_ARB_create_context WGL_Zt_cl_sharing";

TEST_F(ExtensionStringsTest, WglStringListsTheEnabledExtensionsWithoutATrailingBlank) {
  struct Case {
    uint32_t adapterInfo;
    bool backEndEnables;
    const char* expected;
  };
  // Bit 0x100 removes WGL_ARB_pbuffer and bit 0x200 removes WGL_ARB_render_texture. 0x300
  // therefore drops both, while 0x200 alone keeps pbuffer.
  const Case cases[] = {
      {0, true, kFullWglString},
      {0x100, true,
       "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format WGL_ARB_buffer_region "
       "WGL_ARB_multisample WGL_ARB_make_current_read WGL_ARB_render_texture WGL_EXT_pixel_format "
       "WGL_EXT_swap_control WGL_EXT_multisample WGL_EXT_pixel_format_packed_float WGL_EXT_framebuffer_sRGB "
       "WGL_ARB_create_context WGL_Zt_cl_sharing"},
      {0x300, true,
       "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format WGL_ARB_buffer_region "
       "WGL_ARB_multisample WGL_ARB_make_current_read WGL_EXT_pixel_format WGL_EXT_swap_control "
       "WGL_EXT_multisample WGL_EXT_pixel_format_packed_float WGL_EXT_framebuffer_sRGB WGL_ARB_create_context "
       "WGL_Zt_cl_sharing"},
      // Without the back end's enables the multisample extensions stay off.
      {0x200, false,
       "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format WGL_ARB_buffer_region "
       "WGL_ARB_make_current_read WGL_ARB_pbuffer WGL_EXT_pixel_format WGL_EXT_swap_control "
       "WGL_EXT_pixel_format_packed_float WGL_EXT_framebuffer_sRGB WGL_ARB_create_context WGL_Zt_cl_sharing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "adapter info 0x" << std::hex << c.adapterInfo);
    // Without this the build would keep the previous case's string. The tables are restored next
    // because a build also takes refused extensions and their functions out of them.
    icdFreeWglExtensionString();
    memcpy(icdWglExtensionTable, savedWgl_, sizeof(savedWgl_));
    memcpy(icdWglProcTable, savedProcs_, sizeof(savedProcs_));
    fakeAdapterInfoFor(c.adapterInfo);
    if (c.backEndEnables) {
      HwExtensionCaps caps = {};
      hwEnableExtensions(&caps);
    }
    icdBuildWglExtensionString(&icdContext_);
    ASSERT_NE(icdWglExtensionString(), nullptr);
    EXPECT_STREQ(icdWglExtensionString(), c.expected);
    // Compares pointers, not text: both entry points hand out the one stored string, and the ARB
    // one accepts a null DC.
    EXPECT_EQ(wglGetExtensionsStringARB(nullptr), icdWglExtensionString());
    EXPECT_EQ(wglGetExtensionsStringEXT(), icdWglExtensionString());
  }
}

TEST_F(ExtensionStringsTest, WglStringIsBuiltOnceAndFreedAtProcessDetach) {
  // Null means that no string has been built yet, unlike the empty string left by a failed
  // allocation.
  EXPECT_EQ(wglGetExtensionsStringARB(nullptr), nullptr);
  EXPECT_EQ(wglGetExtensionsStringEXT(), nullptr);

  createFirstContext(0);
  const char* first = icdWglExtensionString();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, kFullWglString);

  // A later context on an adapter without pbuffers changes nothing.
  fakeAdapterInfoFor(0x300);
  icdBuildWglExtensionString(&icdContext_);
  EXPECT_EQ(icdWglExtensionString(), first);
  EXPECT_STREQ(icdWglExtensionString(), kFullWglString);
  // The second build must stop before it touches the tables. Otherwise the kept string would still
  // offer pbuffers while their functions were gone.
  EXPECT_EQ(icdWglExtensionTable[kWglExt_ARB_pbuffer].enabled, 1);
  EXPECT_NE(icdGetProcAddress("wglCreatePbufferARB"), nullptr);

  icdFreeWglExtensionString();
  EXPECT_EQ(wglGetExtensionsStringARB(nullptr), nullptr);
  icdFreeWglExtensionString();  // a second free does nothing
}

TEST_F(ExtensionStringsTest, ContextWithoutAdapterInformationKeepsEveryStaticExtension) {
  // glContext is null here, so there is no adapter to ask and neither removal bit applies. The
  // multisample names are missing because hwEnableExtensions has not run.
  IcdContext bare = {};
  icdBuildWglExtensionString(&bare);
  ASSERT_NE(icdWglExtensionString(), nullptr);
  EXPECT_STREQ(icdWglExtensionString(),
               "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format WGL_ARB_buffer_region "
               "WGL_ARB_make_current_read WGL_ARB_pbuffer WGL_ARB_render_texture WGL_EXT_pixel_format "
               "WGL_EXT_swap_control WGL_EXT_pixel_format_packed_float WGL_EXT_framebuffer_sRGB "
               "WGL_ARB_create_context WGL_Zt_cl_sharing");
}

TEST_F(ExtensionStringsTest, ExhaustedHeapLeavesAnEmptyStringAndStillClearsDisabledFunctions) {
  ztplat::win32FailHeapAlloc(1);
  createFirstContext(0x100);
  // Ends the forced failure before the checks, so that it covers only the context creation above.
  ztplat::win32FailHeapAlloc(0);
  ASSERT_NE(wglGetExtensionsStringARB(nullptr), nullptr);
  EXPECT_STREQ(wglGetExtensionsStringARB(nullptr), "");
  // Adapter bit 0x100 refuses pbuffers, and their functions must disappear even though no text
  // could be stored.
  EXPECT_EQ(icdGetProcAddress("wglCreatePbufferARB"), nullptr);
  icdFreeWglExtensionString();
  EXPECT_EQ(wglGetExtensionsStringARB(nullptr), nullptr);
}

// Stream extraction skips runs of blanks, so neither a doubled nor a trailing blank yields an
// empty name.
std::vector<std::string> splitOnBlanks(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream in(text);
  for (std::string name; in >> name;) names.push_back(name);
  return names;
}

TEST_F(ExtensionStringsTest, GlStringEndsWithABlankAndCountsItsNames) {
  // The GL builder allocates through the context's service table, and the test frees the string
  // through the same table.
  real_->services = icdServiceTableTemplate;
  struct Case {
    bool backEndEnables;
    uint32_t workarounds;
    int names;
  };
  // Three names are enabled statically and 131 after the back end's enables. Workaround bit 0x8
  // withholds 43 of them, leaving 88.
  const Case cases[] = {{false, 0, 3}, {true, 0, 131}, {true, 0x8, 88}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "names " << c.names);
    memcpy(gcExtensionTable, savedGl_, sizeof(savedGl_));
    if (c.backEndEnables) {
      HwExtensionCaps caps = {c.workarounds, 0};
      hwEnableExtensions(&caps);
    }
    ASSERT_TRUE(gcBuildExtensionString(real_.get()));
    // Copied first, because the context's buffer is released on the next line.
    std::string text = real_->limits.extensionString;
    real_->services.free(real_.get(), real_->limits.extensionString);
    real_->limits.extensionString = nullptr;

    EXPECT_EQ(real_->limits.extensionCount, static_cast<uint32_t>(c.names));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), ' ');
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // for records 0 to 2.
    EXPECT_EQ(text.rfind("WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_EXT_swap_control ", 0), 0u);
    std::vector<std::string> names = splitOnBlanks(text);
    ASSERT_EQ(names.size(), static_cast<size_t>(c.names));
    // In id order: the i-th name is the i-th enabled record.
    int i = 0;
    for (int id = 0; id < kGlExtensionCount; ++id) {
      if (!gcExtensionTable[id].enabled) continue;
      // Splitting strips blanks, so this equality also requires that no enabled record here has a
      // name stored with its own trailing blank.
      EXPECT_EQ(names[i++], gcExtensionTable[id].name);
    }
  }

  // A name stored with its own trailing blank is followed by a second one.
  memcpy(gcExtensionTable, savedGl_, sizeof(savedGl_));
  // The GL builder adds a blank after every name, so this one ends in two. The WGL names carry
  // their own separators instead.
  setGlEnabled(kExt_GL_SGIX_texture_scale_bias, 1);
  ASSERT_TRUE(gcBuildExtensionString(real_.get()));
  EXPECT_STREQ(real_->limits.extensionString,
               "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_EXT_swap_control "
               "GL_SGIX_texture_scale_bias  ");
  real_->services.free(real_.get(), real_->limits.extensionString);
  real_->limits.extensionString = nullptr;
}

// Only workaround bit 0x8000000 takes the ATI vertex-array-object and
// element-array extensions away; any other word (0x1 among them) leaves
// both offered.
TEST_F(ExtensionStringsTest, OnlyItsOwnWorkaroundBitRemovesTheAtiArrayExtensions) {
  struct Case {
    uint32_t workarounds;
    uint8_t enabled;
  };
  // 0xF7FFFFFF sets every bit except 0x8000000, so no other bit, alone or combined, may remove the
  // two extensions.
  const Case cases[] = {{0x0, 1}, {0x1, 1}, {0x8, 1}, {0x8000000, 0}, {0x8000001, 0}, {0xF7FFFFFF, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "workarounds 0x" << std::hex << c.workarounds);
    memcpy(gcExtensionTable, savedGl_, sizeof(savedGl_));
    HwExtensionCaps caps = {c.workarounds, 0};
    hwEnableExtensions(&caps);
    // Pins the names behind the literal ids, so a shifted table fails here and the flag checks
    // cannot silently read other records.
    EXPECT_STREQ(gcExtensionTable[226].name, "GL_ATI_vertex_array_object");
    EXPECT_STREQ(gcExtensionTable[229].name, "GL_ATI_element_array");
    EXPECT_EQ(gcExtensionTable[226].enabled, c.enabled);
    EXPECT_EQ(gcExtensionTable[229].enabled, c.enabled);
  }
}

}  // namespace
