// The client's HW context buffers: escape {1, 6} adds a node to the
// device's list for the engine of the context it names, {1, 7} removes the
// first matching one again; Render accepts a command buffer whose header
// names a buffer registered for it and refuses any other id.
#include <dxgk/dxgk_submit.h>

#include "gpu_fixture.h"
#include "gpu/kmd_gpu.h"

namespace {

using namespace ztplat;

constexpr NTSTATUS kIllegalInstruction = static_cast<NTSTATUS>(0xC000001Du);
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);
constexpr NTSTATUS kInsufficientResources = static_cast<NTSTATUS>(0xC000009Au);

class HwContextBufferEscape : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    dev_[0] = device();
    dev_[1] = device();
    ASSERT_EQ(dxgkCreateContext(dev_[0], DxgkContextRequest{}, &ctx_[0], nullptr), STATUS_SUCCESS);
    ASSERT_EQ(dxgkCreateContext(dev_[1], DxgkContextRequest{}, &ctx_[1], nullptr), STATUS_SUCCESS);
    ASSERT_EQ(dxgkContextBuffers(ctx_[0], &b_), STATUS_SUCCESS);
  }
  // The client's 40-byte escape: type, code, the buffer id, then room for
  // the answer.
  NTSTATUS escape(int device, D3DKMT_HANDLE context, uint32_t code, uint32_t id) {
    uint32_t record[10] = {1, code, id};
    return dxgkEscape(hAdapter_, dev_[device], context, 1, record, sizeof(record));
  }
  // A 16-byte command buffer that is only the header naming `id`.
  NTSTATUS renderNaming(uint32_t id) {
    const uint32_t header[4] = {0xFFFFFFFFu, id, 0x10032009u, 0};
    std::memcpy(b_.commandBuffer, header, sizeof(header));
    return dxgkRender(ctx_[0], 0, sizeof(header), 0, 0);
  }
  uint32_t nodes(int device) const {
    const auto* context = static_cast<const KmdContext*>(dxgkDriverHandle(ctx_[device]));
    uint32_t n = 0;
    for (const HwContextBuffer* b = context->device->hwContextBuffers; b; b = b->next) ++n;
    return n;
  }

  D3DKMT_HANDLE dev_[2] = {};
  D3DKMT_HANDLE ctx_[2] = {};
  DxgkContextBuffers b_;
};

TEST_F(HwContextBufferEscape, RegisteredBufferIsAcceptedByRenderOfItsOwnContextsOnly) {
  EXPECT_EQ(renderNaming(1), kIllegalInstruction) << "nothing registered yet";
  const int32_t before = extraBlocks();
  ASSERT_EQ(escape(0, ctx_[0], 6, 1), STATUS_SUCCESS);
  ASSERT_EQ(escape(1, ctx_[1], 6, 2), STATUS_SUCCESS);
  EXPECT_EQ(nodes(0), 1u);
  EXPECT_EQ(nodes(1), 1u);
  EXPECT_EQ(extraBlocks(), before + 2) << "one pool block per node";
  ASSERT_EQ(escape(0, ctx_[0], 6, 1), STATUS_SUCCESS) << "a second add of the same id adds a second node";
  EXPECT_EQ(nodes(0), 2u);
  ASSERT_EQ(escape(0, ctx_[0], 7, 1), STATUS_SUCCESS);
  EXPECT_EQ(nodes(0), 1u) << "a remove takes the first matching node only";
  EXPECT_EQ(extraBlocks(), before + 2);

  EXPECT_EQ(renderNaming(1), STATUS_SUCCESS);
  EXPECT_EQ(renderNaming(2), kIllegalInstruction) << "buffer 2 is another device's";
  EXPECT_EQ(renderNaming(0), STATUS_SUCCESS) << "id 0: the context's own image";

  ASSERT_EQ(escape(0, ctx_[0], 7, 1), STATUS_SUCCESS);
  EXPECT_EQ(nodes(0), 0u);
  EXPECT_EQ(nodes(1), 1u);
  EXPECT_EQ(renderNaming(1), kIllegalInstruction) << "removed";
  EXPECT_EQ(escape(0, ctx_[0], 7, 1), STATUS_SUCCESS) << "no longer registered: nothing to do";
  EXPECT_EQ(escape(0, ctx_[0], 7, 2), STATUS_SUCCESS) << "another device's buffer stays";
  EXPECT_EQ(nodes(1), 1u);

  // Destroying the devices frees what is still registered.
  ASSERT_EQ(dxgkDestroyDevice(dev_[0]), STATUS_SUCCESS);
  ASSERT_EQ(dxgkDestroyDevice(dev_[1]), STATUS_SUCCESS);
  EXPECT_EQ(extraBlocks(), 0);
}

// A client cannot grow its device's list without bound: 32 nodes (the
// largest slot table) per device, the next add is refused, removing one makes
// room again, and another device keeps its own room.
TEST_F(HwContextBufferEscape, DeviceListHoldsThirtyTwoBuffers) {
  const int32_t before = extraBlocks();
  for (uint32_t id = 1; id <= 32; ++id) ASSERT_EQ(escape(0, ctx_[0], 6, id), STATUS_SUCCESS) << "id " << id;
  EXPECT_EQ(nodes(0), 32u);
  EXPECT_EQ(extraBlocks(), before + 32);
  for (uint32_t id = 33; id < 33 + 20000; id += 997) {
    EXPECT_EQ(escape(0, ctx_[0], 6, id), kInsufficientResources) << "id " << id;
  }
  EXPECT_EQ(escape(0, ctx_[0], 6, 7), kInsufficientResources) << "a repeat is a node too";
  EXPECT_EQ(nodes(0), 32u);
  EXPECT_EQ(extraBlocks(), before + 32) << "refused adds take no pool";

  EXPECT_EQ(escape(1, ctx_[1], 6, 33), STATUS_SUCCESS) << "another device has its own room";
  EXPECT_EQ(nodes(1), 1u);

  ASSERT_EQ(escape(0, ctx_[0], 7, 5), STATUS_SUCCESS);
  EXPECT_EQ(nodes(0), 31u);
  EXPECT_EQ(escape(0, ctx_[0], 6, 33), STATUS_SUCCESS) << "removal made room";
  EXPECT_EQ(escape(0, ctx_[0], 6, 34), kInsufficientResources);
  EXPECT_EQ(nodes(0), 32u);
  EXPECT_EQ(renderNaming(33), STATUS_SUCCESS);
  EXPECT_EQ(renderNaming(5), kIllegalInstruction) << "removed";

  ASSERT_EQ(dxgkDestroyDevice(dev_[0]), STATUS_SUCCESS);
  ASSERT_EQ(dxgkDestroyDevice(dev_[1]), STATUS_SUCCESS);
  EXPECT_EQ(extraBlocks(), 0);
}

// Without a context there is nothing to add to or remove from: the escape
// does nothing and succeeds; a context of another device is refused.
TEST_F(HwContextBufferEscape, RequestsWithoutAContextDoNothingAndAnotherDevicesContextIsRefused) {
  struct Row {
    int device;
    int context;  // -1: none
    uint32_t code;
    uint32_t id;
    NTSTATUS status;
  };
  const Row rows[] = {
      {0, -1, 6, 1, STATUS_SUCCESS}, {0, -1, 7, 1, STATUS_SUCCESS},
      {0, 1, 6, 1, static_cast<NTSTATUS>(0xC0000008u)},  // the graphics kernel refuses the pairing
  };
  for (const Row& row : rows) {
    EXPECT_EQ(escape(row.device, row.context < 0 ? 0 : ctx_[row.context], row.code, row.id), row.status)
        << "code " << row.code << " context " << row.context;
  }
  EXPECT_EQ(nodes(0), 0u);
  EXPECT_EQ(nodes(1), 0u);
  // Id 0 names the context's own buffer: a node like any other.
  EXPECT_EQ(escape(0, ctx_[0], 6, 0), STATUS_SUCCESS);
  EXPECT_EQ(nodes(0), 1u);
}

}  // namespace
