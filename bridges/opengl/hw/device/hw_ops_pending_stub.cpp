// Placeholders for the back-end operations that do not exist yet (the lines
// of pending/hw_ops_pending.inc): each counts its call and returns what the
// GL core's default in its slot returned. The module that implements an
// operation deletes its line from the pending list.
#include "hw/device/hw_backend_ops.h"

namespace zticd {

HwPendingCalls hwPendingCalls = {};

#define HW_PENDING_OP(Name, Ret, types, result) \
  Ret Name types {                              \
    ++hwPendingCalls.count;                     \
    hwPendingCalls.last = #Name;                \
    return result;                              \
  }
#include "hw/pending/hw_ops_pending.inc"
#undef HW_PENDING_OP

}  // namespace zticd
