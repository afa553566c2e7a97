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

// Copies the whole table into an array of pointers and returns one word of it. Word 0 covers
// Version, with its padding where pointers are wider than it, so slot n is the nth function
// pointer after the version. The slot must lie between 0 and DXGK_DDI_SLOT_COUNT; the index is not
// checked here.
void* slotOf(const DRIVER_INITIALIZATION_DATA& table, int slot) {
  void* words[1 + DXGK_DDI_SLOT_COUNT];
  // Ties the array to the structure's real size, so adding or removing a table member without
  // changing DXGK_DDI_SLOT_COUNT stops the build instead of shifting the slots or overrunning the
  // copy.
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
  // Runs even when an ASSERT ends the test body early, so a registration made by enter() does not
  // reach the next test.
  void TearDown() override { dxgkUnloadDriver(); }

  // Calls the driver's entry point as a loader would, with a driver object and the service's
  // registry path, and hands back its status for the test to assert on.
  NTSTATUS enter() {
    // The array is writable because UNICODE_STRING holds a non-const Buffer, and
    // RtlInitUnicodeString only points at these characters without copying them. The cast is
    // needed because char16_t and the WCHAR type are distinct in C++.
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    static DRIVER_OBJECT driver{};
    // This descriptor is gone once enter() returns, so the driver must not keep a pointer to it;
    // the registration test reads the driver's own copy afterwards.
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    return ZtgDriverEntry(&driver, &registryPath);
  }
};

TEST_F(DriverEntryTable, VersionAndExactly62SlotsFilled) {
  DRIVER_INITIALIZATION_DATA table;
  // Filling with a nonzero pattern makes untouched slots visible: if the fill skipped slot 61, it
  // would still read as 0xCD bytes, count as filled and fail. Empty slots must therefore be
  // written as null.
  std::memset(&table, 0xCD, sizeof(table));
  ZtgmFillDdiTable(&table);
  EXPECT_EQ(table.Version, 0x2005u);
  int filled = 0;
  for (int slot = 1; slot <= DXGK_DDI_SLOT_COUNT; ++slot) {
    // Slots 1 to 60 give 60 entries, and 68 and 70 bring the total to the 62 checked after the
    // loop.
    const bool expected = slot <= 60 || slot == 68 || slot == 70;
    EXPECT_EQ(slotOf(table, slot) != nullptr, expected) << "slot " << slot;
    filled += slotOf(table, slot) != nullptr;
  }
  EXPECT_EQ(filled, 62);
  // These checks go through named members instead of slot numbers, so they also catch a member
  // that sits at the wrong place in the structure, which the numeric view alone cannot show.
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiAddDevice), reinterpret_cast<void*>(ZtGAddDevice_mrd));
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiRemoveDevice), reinterpret_cast<void*>(ZtgRemoveDevice_mrd));
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiEscape), reinterpret_cast<void*>(ZtgEscape));
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiRenderKm), reinterpret_cast<void*>(ZtGRenderKM_mrd));
  EXPECT_EQ(reinterpret_cast<void*>(table.DxgkDdiQueryVidPnHWCapability),
            reinterpret_cast<void*>(ZtgQueryVidPnHWCapability));
}

// Every one of the 62 slots holds the function the driver's table names for
// it, by slot number; the seven slots 61-67 and slot 69 stay empty.
TEST_F(DriverEntryTable, EverySlotHoldsItsNamedFunction) {
  // One expected row: the slot number, the function's address for comparison, and its name, which
  // is used only in the failure message.
  struct Slot {
    int slot;
    void* function;
    const char* name;
  };
  // The entries have different function types, so a generic lambda turns each into a plain pointer
  // that fits one array and compares with slotOf's result.
  auto fn = [](auto f) { return reinterpret_cast<void*>(f); };
  const Slot slots[] = {
      {1, fn(ZtGAddDevice_mrd), "ZtGAddDevice_mrd"},
      {2, fn(ZtGStartDevice_mrd), "ZtGStartDevice_mrd"},
      {3, fn(ZtGStopDevice_mrd), "ZtGStopDevice_mrd"},
      {4, fn(ZtgRemoveDevice_mrd), "ZtgRemoveDevice_mrd"},
      {5, fn(ZtGDispatchIoRequest), "ZtGDispatchIoRequest"},
      {6, fn(ZtgInterruptRoutine), "ZtgInterruptRoutine"},
      {7, fn(ZtgDpcRoutine), "ZtgDpcRoutine"},
      {8, fn(ZtgQueryChildRelations), "ZtgQueryChildRelations"},
      {9, fn(ZtgQueryChildStatus), "ZtgQueryChildStatus"},
      {10, fn(ZtgQueryDeviceDescriptor), "ZtgQueryDeviceDescriptor"},
      {11, fn(ZtGSetPowerState_mrd), "ZtGSetPowerState_mrd"},
      {12, fn(ZtgNotifyAcpiEvent), "ZtgNotifyAcpiEvent"},
      {13, fn(ZtGResetDevice_mrd), "ZtGResetDevice_mrd"},
      {14, fn(ZtGUnload_mrd), "ZtGUnload_mrd"},
      {15, fn(ZtGQueryInterface), "ZtGQueryInterface"},
      {16, fn(ZtGControlEtwLogging_mrd), "ZtGControlEtwLogging_mrd"},
      {17, fn(ZtgQueryAdapterInfo_mrd), "ZtgQueryAdapterInfo_mrd"},
      {18, fn(ZtGCreateDevice_mrd), "ZtGCreateDevice_mrd"},
      {19, fn(ZtGCreateAllocation_mrd), "ZtGCreateAllocation_mrd"},
      {20, fn(ZtGDestroyAllocation_mrd), "ZtGDestroyAllocation_mrd"},
      {21, fn(ZtGDescribeAllocation_mrd), "ZtGDescribeAllocation_mrd"},
      {22, fn(ZtGGetStandardAllocationDriverData_mrd), "ZtGGetStandardAllocationDriverData_mrd"},
      {23, fn(ZtGAcquireSwizzlingRange_mrd), "ZtGAcquireSwizzlingRange_mrd"},
      {24, fn(ZtGReleaseSwizzlingRange_mrd), "ZtGReleaseSwizzlingRange_mrd"},
      {25, fn(ZtGPatch_mrd), "ZtGPatch_mrd"},
      {26, fn(ZtgSubmitCommand), "ZtgSubmitCommand"},
      {27, fn(ZtGPreemptCommand_mrd), "ZtGPreemptCommand_mrd"},
      {28, fn(ZtgBuildPagingBuffer), "ZtgBuildPagingBuffer"},
      {29, fn(ZtGSetPalette_mrd), "ZtGSetPalette_mrd"},
      {30, fn(ZtGSetPointerPosition_mrd), "ZtGSetPointerPosition_mrd"},
      {31, fn(ZtGSetPointerShape_mrd), "ZtGSetPointerShape_mrd"},
      {32, fn(ZtGResetFromTimeout_mrd), "ZtGResetFromTimeout_mrd"},
      {33, fn(ZtGRestartFromTimeout_mrd), "ZtGRestartFromTimeout_mrd"},
      {34, fn(ZtgEscape), "ZtgEscape"},
      {35, fn(ZtGCollectDbgInfo_mrd), "ZtGCollectDbgInfo_mrd"},
      {36, fn(ZtgQueryCurrentFence_mrd), "ZtgQueryCurrentFence_mrd"},
      {37, fn(IsSupportedVidPn), "IsSupportedVidPn"},
      {38, fn(ZtgRecommendFunctionalVidPn), "ZtgRecommendFunctionalVidPn"},
      {39, fn(ZtgEnumVidPnCofuncModality), "ZtgEnumVidPnCofuncModality"},
      {40, fn(ZtGSetVidPnSourceAddress_mrd), "ZtGSetVidPnSourceAddress_mrd"},
      {41, fn(ZtgSetVidPnSourceVisibility), "ZtgSetVidPnSourceVisibility"},
      {42, fn(CommitVidPn), "CommitVidPn"},
      {43, fn(ZtgUpdateActiveVidPnPresentPath), "ZtgUpdateActiveVidPnPresentPath"},
      {44, fn(ZtgRecommendMonitorModes), "ZtgRecommendMonitorModes"},
      {45, fn(ZtgRecommendVidPnTopology), "ZtgRecommendVidPnTopology"},
      {46, fn(ZtgGetScanLine), "ZtgGetScanLine"},
      {47, fn(ZtGStopCapture_mrd), "ZtGStopCapture_mrd"},
      {48, fn(ZtgControlInterrupt), "ZtgControlInterrupt"},
      {49, fn(ZtgCreateOverlay), "ZtgCreateOverlay"},
      {50, fn(ZtGDestroyDevice_mrd), "ZtGDestroyDevice_mrd"},
      {51, fn(ZtGOpenAllocation_mrd), "ZtGOpenAllocation_mrd"},
      {52, fn(ZtGCloseAllocation_mrd), "ZtGCloseAllocation_mrd"},
      {53, fn(ZtgRender), "ZtgRender"},
      {54, fn(ZtGPresent_mrd), "ZtGPresent_mrd"},
      {55, fn(ZtgUpdateOverlay), "ZtgUpdateOverlay"},
      {56, fn(ZtgFlipOverlay), "ZtgFlipOverlay"},
      {57, fn(ZtgDestroyOverlay), "ZtgDestroyOverlay"},
      {58, fn(ZtgCreateContext), "ZtgCreateContext"},
      {59, fn(ZtgDestroyContext), "ZtgDestroyContext"},
      {60, fn(ZtGLinkDevice_mrd), "ZtGLinkDevice_mrd"},
      {68, fn(ZtGRenderKM_mrd), "ZtGRenderKM_mrd"},
      {70, fn(ZtgQueryVidPnHWCapability), "ZtgQueryVidPnHWCapability"}};
  // Counts rows only; a slot number listed twice would still pass here. With the eight empty slots
  // checked at the end, the rows account for slots 1 to 70.
  static_assert(sizeof(slots) / sizeof(slots[0]) == 62, "62 filled slots");
  DRIVER_INITIALIZATION_DATA table;
  std::memset(&table, 0xCD, sizeof(table));
  ZtgmFillDdiTable(&table);
  for (const Slot& s : slots) EXPECT_EQ(slotOf(table, s.slot), s.function) << "slot " << s.slot << " " << s.name;
  for (int empty : {61, 62, 63, 64, 65, 66, 67, 69}) EXPECT_EQ(slotOf(table, empty), nullptr) << "slot " << empty;
}

TEST_F(DriverEntryTable, RegistersTheSameTableThroughDxgkInitialize) {
  ASSERT_EQ(enter(), STATUS_SUCCESS);
  EXPECT_EQ(dxgkInitializeCount(), 1u);
  const DRIVER_INITIALIZATION_DATA* registered = dxgkDriverTable();
  // Fatal on purpose, since the comparison below reads through this pointer.
  ASSERT_NE(registered, nullptr);
  DRIVER_INITIALIZATION_DATA expected;
  ZtgmFillDdiTable(&expected);
  // Compares raw bytes, including any padding after Version, so the fill has to give the same
  // value to every byte of the structure on both calls.
  EXPECT_EQ(std::memcmp(registered, &expected, sizeof(expected)), 0);
  // The service path is kept as a terminated copy.
  const UNICODE_STRING* copy = ZtgmDriverRegistryPath();
  ASSERT_NE(copy->Buffer, nullptr);
  // Both lengths are in bytes and Length excludes the terminator. The path in enter() has 57
  // characters, so Length is 114, MaximumLength 116, and the terminator sits at Buffer[57].
  EXPECT_EQ(copy->MaximumLength, copy->Length + 2);
  EXPECT_EQ(copy->Buffer[copy->Length / 2], 0);
  // Calls the unload entry directly. It must drop the copied path, yet ZtgmDriverRegistryPath
  // still has to return a readable structure whose Buffer is null.
  ZtGUnload_mrd();
  EXPECT_EQ(ZtgmDriverRegistryPath()->Buffer, nullptr);
}

// Calls the entries through the filled table without registering the driver or adding an adapter,
// so each one must cope with a null adapter and reach its answer without device state.
TEST_F(DriverEntryTable, PendingEntriesRefuseCleanly) {
  DRIVER_INITIALIZATION_DATA t;
  ZtgmFillDdiTable(&t);
  EXPECT_EQ(t.DxgkDdiGetScanLine(nullptr, nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(t.DxgkDdiCreateOverlay(nullptr, nullptr), STATUS_INVALID_PARAMETER);
  // Submission never fails, also without an adapter.
  EXPECT_EQ(t.DxgkDdiSubmitCommand(nullptr, nullptr), STATUS_SUCCESS);
  // The child DDIs refuse a missing adapter.
  EXPECT_EQ(t.DxgkDdiQueryChildRelations(nullptr, nullptr, 0), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(t.DxgkDdiQueryChildStatus(nullptr, nullptr, FALSE), STATUS_INVALID_PARAMETER);
  // The child id is 1, but the adapter and the descriptor are both null, so this status does not
  // show which of the two was refused.
  EXPECT_EQ(t.DxgkDdiQueryDeviceDescriptor(nullptr, 1, nullptr), STATUS_INVALID_PARAMETER);
  // IsSupportedVidPn answers in its argument and always succeeds.
  EXPECT_EQ(t.DxgkDdiIsSupportedVidPn(nullptr, nullptr), STATUS_SUCCESS);
  // The escape DDI answers from its stand-in table; a missing request is refused.
  EXPECT_EQ(t.DxgkDdiEscape(nullptr, nullptr), STATUS_INVALID_PARAMETER);
  // The power DDI always answers success, also without an adapter.
  EXPECT_EQ(t.DxgkDdiSetPowerState(nullptr, 0, PowerDeviceD0, PowerActionNone), STATUS_SUCCESS);
  // Unlike creating an overlay, flipping one with null arguments reports success.
  EXPECT_EQ(t.DxgkDdiFlipOverlay(nullptr, nullptr), STATUS_SUCCESS);
  // FALSE tells the graphics kernel that the interrupt was not raised by this device, the fitting
  // answer when there is no adapter to ask.
  EXPECT_FALSE(t.DxgkDdiInterruptRoutine(nullptr, 0));
  // QueryInterface answers only the I2C interface.
  const GUID other = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
  QUERY_INTERFACE query{};
  // InterfaceType is a pointer, so the GUID must outlive the call. The other fields stay zero, and
  // the refusal has to come from the type alone.
  query.InterfaceType = &other;
  EXPECT_EQ(t.DxgkDdiQueryInterface(nullptr, &query), STATUS_NOT_SUPPORTED);
}

}  // namespace
