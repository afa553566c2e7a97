// DriverEntry and the DDI table: the slots, registration through the
// graphics-kernel stand-in, and the entries that refuse until their code
// lands.
#include <gtest/gtest.h>

#include <cstring>

#include "adapter/ddi_table.h"
#include "adapter/driver_entry.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

void* slotOf(const DRIVER_INITIALIZATION_DATA& table, int slot) {
  void* words[1 + DXGK_DDI_SLOT_COUNT];
  static_assert(sizeof(words) == sizeof(table), "slot view");
  std::memcpy(words, &table, sizeof(words));
  return words[slot];
}

class DriverEntryTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    regReset();
    ntosReset();
  }
  void TearDown() override { dxgkUnloadDriver(); }

  NTSTATUS enter() {
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    static DRIVER_OBJECT driver{};
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    return ZtgDriverEntry(&driver, &registryPath);
  }
};

TEST_F(DriverEntryTable, VersionAndExactly62SlotsFilled) {
  DRIVER_INITIALIZATION_DATA table;
  std::memset(&table, 0xCD, sizeof(table));
  ZtgmFillDdiTable(&table);
  EXPECT_EQ(table.Version, 0x2005u);
  int filled = 0;
  for (int slot = 1; slot <= DXGK_DDI_SLOT_COUNT; ++slot) {
    const bool expected = slot <= 60 || slot == 68 || slot == 70;
    EXPECT_EQ(slotOf(table, slot) != nullptr, expected) << "slot " << slot;
    filled += slotOf(table, slot) != nullptr;
  }
  EXPECT_EQ(filled, 62);
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiAddDevice), reinterpret_cast<void*>(ZtGAddDevice_mrd));
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiRemoveDevice), reinterpret_cast<void*>(ZtgRemoveDevice_mrd));
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiEscape), reinterpret_cast<void*>(ZtgEscape));
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiRenderKm), reinterpret_cast<void*>(ZtGRenderKM_mrd));
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiQueryVidPnHWCapability),
            reinterpret_cast<void*>(ZtgQueryVidPnHWCapability));
}

TEST_F(DriverEntryTable, RegistersTheSameTableThroughDxgkInitialize) {
  ASSERT_EQ(enter(), STATUS_SUCCESS);
  EXPECT_EQ(dxgkInitializeCount(), 1u);
  const DRIVER_INITIALIZATION_DATA* registered = dxgkDriverTable();
  ASSERT_NE(registered, nullptr);
  DRIVER_INITIALIZATION_DATA expected;
  ZtgmFillDdiTable(&expected);
  EXPECT_EQ(std::memcmp(registered, &expected, sizeof(expected)), 0);
  // The service path is kept as a terminated copy.
  const UNICODE_STRING* copy = ZtgmDriverRegistryPath();
  ASSERT_NE(copy->Buffer, nullptr);
  EXPECT_EQ(copy->MaximumLength, copy->Length + 2);
  EXPECT_EQ(copy->Buffer[copy->Length / 2], 0);
  ZtGUnload_mrd();
  EXPECT_EQ(ZtgmDriverRegistryPath()->Buffer, nullptr);
}

TEST_F(DriverEntryTable, PendingEntriesRefuseCleanly) {
  DRIVER_INITIALIZATION_DATA t;
  ZtgmFillDdiTable(&t);
  EXPECT_EQ(t.DxgkDdiRender(nullptr, nullptr), STATUS_NOT_IMPLEMENTED);
  EXPECT_EQ(t.DxgkDdiQueryChildRelations(nullptr, nullptr, 0), STATUS_NOT_IMPLEMENTED);
  EXPECT_EQ(t.DxgkDdiIsSupportedVidPn(nullptr, nullptr), STATUS_NOT_IMPLEMENTED);
  EXPECT_EQ(t.DxgkDdiEscape(nullptr, nullptr), STATUS_NOT_IMPLEMENTED);
  // The power DDI always answers success, also without an adapter.
  EXPECT_EQ(t.DxgkDdiSetPowerState(nullptr, 0, PowerDeviceD0, PowerActionNone), STATUS_SUCCESS);
  EXPECT_EQ(t.DxgkDdiFlipOverlay(nullptr, nullptr), STATUS_SUCCESS);
  EXPECT_FALSE(t.DxgkDdiInterruptRoutine(nullptr, 0));
  // QueryInterface answers only the I2C interface.
  const GUID other = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
  QUERY_INTERFACE query{};
  query.InterfaceType = &other;
  EXPECT_EQ(t.DxgkDdiQueryInterface(nullptr, &query), STATUS_NOT_SUPPORTED);
}

}  // namespace
