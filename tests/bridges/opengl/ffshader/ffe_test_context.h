// A GL context and its HwContext made of zeroed memory, with an allocator
// that counts live blocks, the GL defaults of lighting and the matrix
// stacks, and the fixed-function vertex record set up as context creation
// sets it up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "context/gl_context.h"
#include "ffshader/ffe_shader_cache.h"
#include "glcore/lighting_state.h"
#include "hw/device/hw_context.h"

namespace zticd {

inline int ffeTestLiveBlocks = 0;

class FfeContextFixture : public ::testing::Test {
 protected:
  static void* alloc(GlContext*, uint32_t bytes) {
    ++ffeTestLiveBlocks;
    return std::malloc(bytes);
  }
  static void* callocBlock(GlContext*, uint32_t count, uint32_t size) {
    ++ffeTestLiveBlocks;
    return std::calloc(count, size);
  }
  static void freeBlock(GlContext*, void* block) {
    if (block) --ffeTestLiveBlocks;
    std::free(block);
  }
  void SetUp() override {
    ffeTestLiveBlocks = 0;
    gc_ = static_cast<GlContext*>(std::calloc(1, sizeof(GlContext)));
    hw_ = static_cast<HwContext*>(std::calloc(1, sizeof(HwContext)));
    gc_->services.alloc = alloc;
    gc_->services.calloc = callocBlock;
    gc_->services.free = freeBlock;
    gc_->hw.device.hwContext = hw_;
    hw_->services = gc_->services;
    ASSERT_EQ(gcInitLightingState(gc_), 1);
    ffeInitContext(gc_, hw_);
    s_ = &hw_->ffeVertex;
  }
  void TearDown() override {
    ffeFreeContext(gc_, hw_);
    EXPECT_EQ(ffeTestLiveBlocks, 0);
    std::free(hw_);
    std::free(gc_);
  }
  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
  FfeVertexState* s_ = nullptr;
};

}  // namespace zticd
