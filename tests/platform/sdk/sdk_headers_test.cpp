// Every function the platform's headers declare has a definition in the
// platform's libraries: the generated table takes each one's address, so a
// declaration without a definition fails the link; the generic names of the
// ANSI/wide pairs are checked at compile time in both text modes.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

extern const void* const ztSdkFunctions[];
extern const char* const ztSdkFunctionNames[];
extern const size_t ztSdkFunctionCount;
extern const size_t ztSdkGenericCountAnsi;
extern const size_t ztSdkGenericCountWide;

namespace {

TEST(SdkHeaders, EveryDeclaredFunctionIsDefinedOnce) {
  std::set<std::string> names;
  for (size_t i = 0; i < ztSdkFunctionCount; ++i) {
    EXPECT_NE(ztSdkFunctions[i], nullptr) << ztSdkFunctionNames[i];
    EXPECT_TRUE(names.insert(ztSdkFunctionNames[i]).second) << ztSdkFunctionNames[i];
  }
  // A sample of the families the headers offer, so that a scan that finds
  // nothing cannot pass.
  for (const char* name : {"WaitForMultipleObjects", "MsgWaitForMultipleObjects", "ChangeDisplaySettingsW",
                           "EnumDisplaySettingsExA", "GetUpdateRgn", "RedrawWindow", "CreateFontA",
                           "CreateFontIndirectW", "CreateRectRgn", "wglUseFontBitmapsA", "gluPerspective",
                           "gluBuild2DMipmaps", "gluSphere", "gluErrorString"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
}

TEST(SdkHeaders, EveryPairHasItsGenericNameInBothModes) {
  EXPECT_EQ(ztSdkGenericCountAnsi, ztSdkGenericCountWide);
  EXPECT_GE(ztSdkGenericCountAnsi, 60u);
}

}  // namespace
