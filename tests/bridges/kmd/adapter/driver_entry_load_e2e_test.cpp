// The built driver library through the graphics-kernel stand-in: loading,
// the registered table and one adapter's start, stop and removal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

TEST(DriverLoad, LibraryRegistersAndRunsAnAdapter) {
  regReset();
  ASSERT_EQ(dxgkLoadDriver("libZtKmd.so"), STATUS_SUCCESS);
  const DRIVER_INITIALIZATION_DATA* table = dxgkDriverTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Version, 0x2005u);
  void* words[1 + DXGK_DDI_SLOT_COUNT];
  std::memcpy(words, table, sizeof(words));
  int filled = 0;
  for (int slot = 1; slot <= DXGK_DDI_SLOT_COUNT; ++slot) filled += words[slot] != nullptr;
  EXPECT_EQ(filled, 62);

  dxgkClearPnpLog();
  DxgkAdapter* a = nullptr;
  ASSERT_EQ(dxgkAddAdapter(nullptr, &a), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  // The default board's video BIOS reports three outputs (CRT, DVI, HDMI):
  // three children, two sources.
  EXPECT_EQ(dxgkSourceCount(a), 2u);
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(dxgkLiveMappings(a), 0u);
  ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  dxgkUnloadDriver();
  EXPECT_EQ(dxgkPnpLog(), (std::vector<std::string>{"AddDevice", "LinkDevice", "StartDevice", "StopDevice", "RemoveDevice", "Unload"}));
  EXPECT_EQ(ntosPoolBlocks(0x745A), 0u);
}

}  // namespace
