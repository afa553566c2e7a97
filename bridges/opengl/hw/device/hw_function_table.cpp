// The defaults of the back end's function table. Each default is made for
// the exact type of its slot, so it takes the slot's arguments and returns
// the slot's result type.
#include "hw/device/hw_function_table.h"

#include <type_traits>

namespace zticd {

namespace {

template <typename Fn>
struct HwDefaults;

template <typename R, typename... A>
struct HwDefaults<R (*)(A...)> {
  using Result = R;
  static R returnsOne(A...) {
    if constexpr (std::is_pointer_v<R>) {
      return nullptr;  // no pointer-valued slot has a returns-1 default
    } else if constexpr (!std::is_void_v<R>) {
      return static_cast<R>(1);
    }
  }
  static R returnsZero(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
  static void noop(A...) {}
};

// A function slot gets the function of its kind; a data word starts at 0.
template <typename T>
void setDefault(T& slot, HwDefaultKind kind) {
  if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    switch (kind) {
      case kHwReturnsOne: slot = &HwDefaults<T>::returnsOne; return;
      case kHwReturnsZero: slot = &HwDefaults<T>::returnsZero; return;
      case kHwNoop:
        if constexpr (std::is_void_v<typename HwDefaults<T>::Result>) {
          slot = &HwDefaults<T>::noop;
        } else {
          // A slot with a result has no "returns nothing" form: it returns 0.
          slot = &HwDefaults<T>::returnsZero;
        }
        return;
      case kHwNull: slot = nullptr; return;
    }
  } else {
    slot = T{};
  }
}

}  // namespace

#define ZT_HW_NAME(slot, name, type, kind) #name,
const char* const hwFunctionSlotNames[kHwSlotCount] = {
    ZT_HW_DEVICE_SLOTS(ZT_HW_NAME) ZT_HW_BACKEND_SLOTS(ZT_HW_NAME)};
#undef ZT_HW_NAME

#define ZT_HW_KIND(slot, name, type, kind) kind,
const HwDefaultKind hwFunctionDefaultKinds[kHwSlotCount] = {
    ZT_HW_DEVICE_SLOTS(ZT_HW_KIND) ZT_HW_BACKEND_SLOTS(ZT_HW_KIND)};
#undef ZT_HW_KIND

void gcInitHwFunctionTable(HwFunctionTable* table) {
#define ZT_HW_DEVICE_DEFAULT(slot, name, type, kind) setDefault(table->device.name, kind);
#define ZT_HW_BACKEND_DEFAULT(slot, name, type, kind) setDefault(table->name, kind);
  ZT_HW_DEVICE_SLOTS(ZT_HW_DEVICE_DEFAULT)
  ZT_HW_BACKEND_SLOTS(ZT_HW_BACKEND_DEFAULT)
#undef ZT_HW_DEVICE_DEFAULT
#undef ZT_HW_BACKEND_DEFAULT
}

}  // namespace zticd
