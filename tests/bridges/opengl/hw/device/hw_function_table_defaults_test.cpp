// The back end's function table: slot order and names, the device
// procedures shared with the software hook table, and every default kind
// called through its slot's own type.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <type_traits>

#include "bridges/opengl/hw/zero_argument_call.h"
#include "hw/device/hw_function_table.h"

namespace zticd {
namespace {

using zticd_test::Caller;

// What a slot holds after gcInitHwFunctionTable, checked against its kind.
template <typename T>
void checkSlot(int slot, const char* name, T value, HwDefaultKind kind) {
  SCOPED_TRACE(name);
  EXPECT_STREQ(hwFunctionSlotNames[slot], name);
  EXPECT_EQ(hwFunctionDefaultKinds[slot], kind);
  if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    if (kind == kHwNull) {
      EXPECT_EQ(value, nullptr);
      return;
    }
    ASSERT_NE(value, nullptr);
    long long result = Caller<T>::call(value);
    if (kind == kHwReturnsOne) {
      EXPECT_EQ(result, 1);
    }
    if (kind == kHwReturnsZero) {
      EXPECT_EQ(result, 0);
    }
    if (kind == kHwNoop) {
      // A slot with a result has no "returns nothing" form: it returns 0.
      EXPECT_EQ(result, std::is_void_v<typename Caller<T>::Result> ? -1 : 0);
    }
  } else {
    EXPECT_EQ(kind, kHwNull);  // data words start at 0
    EXPECT_EQ(value, T{});
  }
}

TEST(HwFunctionTableDefaults, EverySlotHoldsItsDefaultKind) {
  HwFunctionTable table;
  memset(&table, 0xA5, sizeof(table));
  gcInitHwFunctionTable(&table);
  int kinds[4] = {};
#define ZT_CHECK_DEVICE(slot, name, type, kind) \
  checkSlot(slot, #name, table.device.name, kind); \
  ++kinds[kind];
#define ZT_CHECK_BACKEND(slot, name, type, kind) \
  checkSlot(slot, #name, table.name, kind);       \
  ++kinds[kind];
  ZT_HW_DEVICE_SLOTS(ZT_CHECK_DEVICE)
  ZT_HW_BACKEND_SLOTS(ZT_CHECK_BACKEND)
#undef ZT_CHECK_DEVICE
#undef ZT_CHECK_BACKEND
  // Every kind occurs; destroyContext accepts (returns 1) so that a context
  // without a back end can be destroyed.
  for (int k : kinds) EXPECT_GT(k, 0);
  EXPECT_EQ(kinds[kHwReturnsOne], 3);
  EXPECT_EQ(table.device.destroyContext(nullptr), 1);
}

TEST(HwFunctionTableDefaults, SlotOrderAndDeviceProcedures) {
  EXPECT_EQ(sizeof(HwFunctionTable), 211 * sizeof(void*));
  EXPECT_EQ(sizeof(SwHookTable), 21 * sizeof(void*));
  const struct {
    int slot;
    const char* name;
  } named[] = {{0, "makeCurrent"},      {12, "attachDrawable"},   {20, "selectDrawEncoder"},
               {184, "queryAdapterValue"}, {190, "releaseArrayObject"}, {192, "getAdapterInfo"},
               {193, "detachDrawables"}, {210, "lookupSharedRenderbuffer"}};
  for (const auto& n : named) EXPECT_STREQ(hwFunctionSlotNames[n.slot], n.name);
  EXPECT_EQ(offsetof(HwFunctionTable, getAdapterInfo), 192 * sizeof(void*));
  EXPECT_EQ(offsetof(HwFunctionTable, device) + offsetof(DeviceProcs, enumWindowMonitors), 17 * sizeof(void*));
}

}  // namespace
}  // namespace zticd
