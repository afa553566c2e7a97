// A started default adapter behind the graphics-kernel stand-in, with the
// driver's core registered directly (so tests can read its records), an
// adapter handle and a device of this process.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/debug_print.h"
#include "adapter/driver_entry.h"
#include "adapter_control.h"
#include "allocation_private_data.h"
#include "dxgkrnl_control.h"
#include "gpu/kmd_gpu.h"
#include "ntos_control.h"
#include "registry_store.h"

// Every message the driver prints, collected through a trace controller.
inline std::string g_gpuPrinted;
// The messages printed at level 0 (failures).
inline std::string g_gpuPrintedErrors;
inline void CollectGpuPrint(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_gpuPrinted += message->Text;
  if (message->Text && message->Level == 0) g_gpuPrintedErrors += message->Text;
}
inline const ZtgmWppController g_gpuController = {CollectGpuPrint, nullptr, 0xFFFFFFFFu, 255};

// The resource-level private data both drivers recognise.
inline constexpr ResourcePrivateData kResourceData = {kResourcePrivateMarker, 0};

// A 64x16 32-bit surface of `size` bytes in local memory (segment 1),
// evictable to segment 2.
inline AllocationPrivateData localData(uint32_t size) {
  AllocationPrivateData p{};
  p.alignment = 0x1000;
  p.size = size;
  p.preferredSegment = 0x1;
  p.readSegmentSet = 0x1;
  p.writeSegmentSet = 0x1;
  p.evictionSegmentSet = 0x2;
  p.flags = 0x1;
  p.format = 81;
  p.width = 64;
  p.height = 16;
  p.pitch = 256;
  p.bitsPerElement = 32;
  p.priority = 0x78000000;
  p.kind = 1;
  return p;
}

class GpuAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::dxgkUnloadDriver();
    // The default board at power-on, and no board an earlier case added
    // (unless the case plugged its own: see removeBoards).
    if (!ownBoard_) removeBoards();
    ztplat::regReset();
    ztplat::ntosReset();
    ZtgmStubLogReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    g_gpuPrinted.clear();
    ZtgmWppStart();
    ZtgmWppAttachController(&g_gpuController);
    ASSERT_EQ(ztplat::dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    Configure();
    ASSERT_EQ(ztplat::dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(ztplat::dxgkOpenAdapter(dxgk_, &hAdapter_), STATUS_SUCCESS);
    poolBase_ = ztplat::ntosPoolBlocks(ZTGM_POOL_TAG);
  }
  void TearDown() override {
    ztplat::dxgkSetCallingProcess(0);
    ztplat::ntosFailPoolAllocation(0);
    ztplat::dxgkUnloadDriver();
  }
  // Registry values a test sets before the start.
  virtual void Configure() {}
  // Unplugs every board of the process. A fixture that plugs its own board
  // for the adapter calls it first and sets ownBoard_.
  static void removeBoards() {
    while (ztplat::adapterCount() != 0) ztplat::adapterDestroy(ztplat::adapterAt(0));
  }
  // Plugs the default board with another PCI device id as the only board,
  // for SetUp to add the adapter on; the fixture destroys it after TearDown.
  ztplat::ZtAdapter* plugOwnBoard(uint16_t deviceId) {
    ztplat::AdapterBoard board = ztplat::adapterDefaultBoard();
    board.deviceId = deviceId;
    ztplat::dxgkUnloadDriver();
    removeBoards();
    ztplat::ntosReset();
    ownBoard_ = true;
    return ztplat::adapterCreate(board);
  }

  AdapterContext* adapter() const { return static_cast<AdapterContext*>(ztplat::dxgkMiniportContext(dxgk_)); }
  std::string key() const { return ztplat::dxgkRegistryPath(dxgk_); }

  D3DKMT_HANDLE device() {
    D3DKMT_HANDLE h = 0;
    EXPECT_EQ(ztplat::dxgkCreateDevice(hAdapter_, 0, &h), STATUS_SUCCESS);
    return h;
  }
  // A private IOCTL through the I/O-request DDI, as the control utility
  // sends it; the miniport status of its status block.
  uint32_t ioRequest(uint32_t code, std::vector<uint32_t> in, void* out = nullptr, uint32_t outLength = 0) {
    STATUS_BLOCK status{};
    VIDEO_REQUEST_PACKET packet{};
    packet.IoControlCode = code;
    packet.StatusBlock = &status;
    packet.InputBuffer = in.data();
    packet.InputBufferLength = static_cast<ULONG>(in.size() * 4);
    packet.OutputBuffer = out;
    packet.OutputBufferLength = outLength;
    EXPECT_EQ(ztplat::dxgkDispatchIoRequest(hAdapter_, 0, &packet), STATUS_SUCCESS);
    return static_cast<uint32_t>(status.Status);
  }
  // Driver pool blocks beyond those the started adapter holds.
  int32_t extraBlocks() const { return static_cast<int32_t>(ztplat::ntosPoolBlocks(ZTGM_POOL_TAG) - poolBase_); }

  DRIVER_OBJECT driver_{};
  ztplat::DxgkAdapter* dxgk_ = nullptr;
  bool ownBoard_ = false;
  D3DKMT_HANDLE hAdapter_ = 0;
  uint32_t poolBase_ = 0;
};
