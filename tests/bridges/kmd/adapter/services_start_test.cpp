// The adapter-service steps of the adapter start (ACPI status refresh and
// display-output list, GART set-up) and the NotifyAcpiEvent DDI, driven
// through the graphics-kernel stand-in.
#include <gtest/gtest.h>

#include "acpi_control.h"
#include "adapter/acpi_methods.h"
#include "adapter/adapter_context.h"
#include "adapter/driver_entry.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

// The adapter is added but not yet started, so each test can script the ACPI methods before it
// calls dxgkStartAdapter itself.
class AcpiStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unloading comes first so that a driver left over from an earlier test is gone before the
    // registry, kernel and ACPI state is reset under it.
    dxgkUnloadDriver();
    regReset();
    ntosReset();
    acpiReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &adapter_), STATUS_SUCCESS);
  }
  void TearDown() override { dxgkUnloadDriver(); }
  AdapterContext* ctx() { return static_cast<AdapterContext*>(dxgkMiniportContext(adapter_)); }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* adapter_ = nullptr;
};

TEST_F(AcpiStart, StartReadsStatusAndOutputListAndRemovalFreesIt) {
  acpiSetIntegers("ZtDK", {1});
  acpiSetIntegers("ZtLD", {0});
  acpiSetIntegers("_DOD", {0x80000100u, 0x80020110u});
  ASSERT_EQ(dxgkStartAdapter(adapter_), STATUS_SUCCESS);
  AdapterContext* c = ctx();
  // All three low bits are set here, while the test without ZtLD and _DOD gets 0x5 and so lacks
  // bit 0x2.
  EXPECT_EQ(c->acpi.statusMask, 0x7u);
  EXPECT_EQ(c->acpi.dockingStatus, 1u);
  EXPECT_EQ(c->lidState, 0u) << "a platform lid method keeps its closed lid through the initialisation";
  ASSERT_NE(c->acpiOutputList, nullptr);
  EXPECT_EQ(c->acpiOutputCount, 2u);
  std::vector<std::string> order;
  for (const AcpiCall& call : acpiCallLog()) order.push_back(call.method);
  // This keeps begin() + 5 inside the log; calls after the fifth are not compared.
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
            (std::vector<std::string>{"ZtDK", "ZtLD", "ZtPR", "_DOD", "_DOS"}));

  // The notification DDI reaches the driver.
  acpiSetIntegers("ZtDK", {0});
  // ZtDK answered 1 at the start and answers 0 now, so a dockingStatus of 0 shows that the
  // notification refreshed the status.
  ULONG flags = 0;
  EXPECT_EQ(dxgkNotifyAcpiEvent(adapter_, DxgkDockingEvent, 0x77, nullptr, &flags), STATUS_SUCCESS);
  EXPECT_EQ(c->acpi.dockingStatus, 0u);

  // Counted while the output list is still allocated, so the removal must bring the number of
  // blocks with this tag down.
  const uint32_t blocks = ntosPoolBlocks(0x745A);
  ASSERT_EQ(dxgkStopAdapter(adapter_), STATUS_SUCCESS);
  ASSERT_EQ(dxgkRemoveAdapter(adapter_), STATUS_SUCCESS);
  EXPECT_LT(ntosPoolBlocks(0x745A), blocks);
}

TEST_F(AcpiStart, WithoutLidMethodTheLidCountsAsOpen) {
  acpiRemoveMethod("ZtLD");
  acpiRemoveMethod("_DOD");
  ASSERT_EQ(dxgkStartAdapter(adapter_), STATUS_SUCCESS);
  EXPECT_EQ(ctx()->acpi.statusMask, 0x5u);
  EXPECT_EQ(ctx()->lidState, 1u);
  EXPECT_EQ(ctx()->acpiOutputList, nullptr);
}

// The start sets the GART table up where the memory layout put it; the stop
// lets it go.
TEST_F(AcpiStart, StartSetsUpTheGartTable) {
  ASSERT_EQ(dxgkStartAdapter(adapter_), STATUS_SUCCESS);
  AdapterContext* c = ctx();
  ASSERT_GT(c->gartTableSize, 0u);
  EXPECT_EQ(c->gart.ready, 1);
  EXPECT_EQ(c->gart.tablePhysical, c->gartTablePhysical);
  // An entry takes 4 bytes, so a 4 MB table holds 1048576 entries. Chip 14 gives up one entry for
  // each 4096 bytes of video memory: with 256 MB that is 65536 fewer.
  EXPECT_EQ(c->gart.entryCount, c->gartTableSize / 4 - (c->genericChipId == 14 ? c->videoMemorySize / 4096 : 0));
  EXPECT_NE(c->gart.table, nullptr);
  const uint32_t mappings = dxgkLiveMappings(adapter_);
  ASSERT_EQ(dxgkStopAdapter(adapter_), STATUS_SUCCESS);
  // The context outlives the stop and goes with the unload in TearDown, so c can still be read
  // here.
  EXPECT_EQ(c->gart.table, nullptr);
  EXPECT_EQ(c->gart.shadow, nullptr);
  EXPECT_LT(dxgkLiveMappings(adapter_), mappings);
}

}  // namespace
