// The fixture of the hardware-code tests: the library initialised, programs
// linked from vertex and fragment texts (either may be missing), and the
// token words of a stage's executable.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "ztglsl/ztglsl.h"

namespace zttest {

class GlslStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GlslCompilerConfig config{8, 16, 8, -8, 7, 1024, 64, 4, 12, 12, 12};
    OGL_Compiler_Initialize(&config);
  }
  void TearDown() override {
    for (uint32_t h : handles_) {
      OGL_Compiler_DeleteShader(h);
      OGL_Compiler_DeleteProgram(h);
    }
    OGL_Compiler_Finalize();
  }
  uint32_t link(const char* vertex, const char* fragment) {
    const uint32_t p = OGL_Compiler_CreateProgram();
    handles_.push_back(p);
    for (auto [kind, text] : {std::pair{0u, vertex}, std::pair{2u, fragment}}) {
      if (!text) continue;
      const uint32_t s = OGL_Compiler_CreateShader(kind);
      handles_.push_back(s);
      OGL_Compiler_SetShaderSource(s, text, 0, 0);
      EXPECT_EQ(OGL_Compiler_CompileShader(s, 0, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(s);
      OGL_Compiler_ProgramAttachShader(p, s);
    }
    GlslLinkInfo info{};
    EXPECT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
    return p;
  }
  static std::vector<uint32_t> tokens(const GlslExecutable* e) {
    return e ? std::vector<uint32_t>(e->code, e->code + e->codeLength) : std::vector<uint32_t>{};
  }
  std::vector<uint32_t> handles_;
};

}  // namespace zttest
