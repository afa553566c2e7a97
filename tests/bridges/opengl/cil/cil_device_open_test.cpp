// Post-open over the recording kernel: register defaults that find no room
// in the command buffer, and a linked two-GPU device whose defaults go to
// every GPU.
#include <gtest/gtest.h>

#include <algorithm>

#include "cil/cil_device_open.h"
#include "chip/cil_register_defaults.h"
#include "cil_test_device.h"

namespace zticd {
namespace {

class CilDeviceOpen : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    device->registerDefaultsOn = 1;
  }
  void TearDown() override {
    cilFreeDefaultBuffers(device.get());
    CilDeviceTest::TearDown();
  }
  // Kernel contexts with command buffers of `bytes` on `engines` engines.
  void remakeContexts(uint32_t engines, uint32_t bytes) {
    cmDestroyKernelContexts(&context);
    kernel.commandBytes = bytes;
    kernel.answerBytes = bytes;
    context.engineCount = engines;
    ASSERT_EQ(cmCreateKernelContexts(&context), 1u);
    context.sharedBlock = sharedBlock;
    kernel.renders.clear();
  }
};

// 4,000 dwords do not fit a 1,024-dword buffer: the load fails with
// 0x80004005 before any block is written, and the engine mask is kept; so
// does a load before post-open has made the buffer.
TEST_F(CilDeviceOpen, RegisterDefaultsWithoutRoomFailAndWriteNothing) {
  EXPECT_EQ(cilLoadRegisterDefaults(device.get()), static_cast<HRESULT>(0x80004005)) << "no default-state buffer yet";
  remakeContexts(1, 4096);
  ASSERT_EQ(context.engines[0].bufferSize, 1024u);
  EXPECT_EQ(cilDevicePostOpen(device.get()), static_cast<HRESULT>(0x80004005));
  ASSERT_NE(device->defaultBuffers, nullptr);
  EXPECT_NE(device->defaultBuffers->defaultState.allocation, nullptr);
  EXPECT_TRUE(kernel.renders.empty());
  EXPECT_EQ(context.engineMask, 1u);
  EXPECT_EQ(cilLoadRegisterDefaults(device.get()), static_cast<HRESULT>(0x80004005));
  device->registerDefaultsOn = 0;
  EXPECT_EQ(cilLoadRegisterDefaults(device.get()), 0);
  cmSubmitBuffer(&context);
  EXPECT_TRUE(kernel.renders.empty());
}

TEST_F(CilDeviceOpen, ALinkedDeviceWritesItsDefaultsForEveryGpuAndRestoresTheEngineMask) {
  remakeContexts(2, 0x5000);
  device->gpuCount = 2;
  device->linkedGpuCount = 2;
  ASSERT_EQ(cilDevicePostOpen(device.get()), 0);
  // Ten register blocks written with both GPUs selected; the constant block
  // behind them in room of its own, with the mask restored.
  EXPECT_EQ(context.engineMask, 1u);
  // The pointers into the default-state buffer went out once, broadcast to
  // both GPUs' kernel contexts; then each GPU got its pipeline drain, and
  // the constant block's copy went in a buffer of its own.
  ASSERT_EQ(kernel.renders.size(), 4u);
  const RenderCall& pointers = kernel.renders[0];
  // The register blocks' copies first (framed for both GPUs), the pointers last.
  const std::vector<uint32_t> words(pointers.commands.begin(), pointers.commands.begin() + pointers.commandLength / 4);
  ASSERT_GE(words.size(), 6u);
  EXPECT_EQ(words[0], 0x54005803u);
  EXPECT_EQ(std::vector<uint32_t>(words.end() - 6, words.end()),
            (std::vector<uint32_t>{0x56003418, 0x200, 0xFFFF0000, 0x56002818, 0x100, 0xFFFFFF00}));
  EXPECT_NE(kernel.renders[1].context, kernel.renders[2].context);
  EXPECT_EQ(pointers.context, kernel.renders[1].context);
  EXPECT_EQ(pointers.broadcast, (std::vector<D3DKMT_HANDLE>{kernel.renders[2].context}));
  for (uint32_t i = 1; i < 3; ++i) EXPECT_EQ(kernel.renders[i].commands[0], 0x54001808u);  // the pipeline drain
}

// The default-state buffer is the blit buffer the 3D-engine blits reference:
// post-open names it, freeing the buffers forgets it. Its block at 0x100 is
// the blit's vertex program (one end). At 0x200 is the plain copy: on class
// 14, whose blit has no input fetch, it samples texture 0 at input 0 and
// ends (at 0x500 too); on the other classes the blit's fetch leaves the
// texel in the colour registers and the copy is one end.
TEST_F(CilDeviceOpen, TheDefaultStateBufferIsTheBlitBufferWithItsPrograms) {
  remakeContexts(1, 0x5000);
  EXPECT_EQ(device->blitBuffer, nullptr);
  ASSERT_EQ(cilDevicePostOpen(device.get()), 0);
  EXPECT_EQ(device->blitBuffer, &device->defaultBuffers->defaultState);
  cilFreeDefaultBuffers(device.get());
  EXPECT_EQ(device->blitBuffer, nullptr);
  const std::vector<uint32_t> copy = {0x00000200, 0x603F8000, 0, 0x003E0048}, end = {0, 0x003E0048, 0, 0};
  for (uint32_t chipClass : {13u, 14u, 16u}) {
    SCOPED_TRACE(chipClass);
    uint32_t count = 0;
    const CilRegisterDefaultBlock* blocks = cilRegisterDefaultBlocks(chipClass, &count);
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const CilRegisterDefaultBlock& b = blocks[i];
      if (b.offset != 0x100 && b.offset != 0x200 && b.offset != 0x500) continue;
      ++seen;
      EXPECT_EQ(std::vector<uint32_t>(b.source, b.source + 4), b.offset == 0x100 || chipClass != 14 ? end : copy)
          << b.offset;
      for (uint32_t w = 4; w < b.size / 4; ++w) EXPECT_EQ(b.source[w], 0u) << b.offset << " word " << w;
    }
    EXPECT_EQ(seen, chipClass == 14 ? 3u : 2u);
  }
}

}  // namespace
}  // namespace zticd
