// The mouse pointer as the graphics kernel hands it to the driver: a new
// shape and a new position of a display source's pointer (what the desktop
// does when the cursor changes or the mouse moves).
#include "dxgk/dxgk_present.h"
#include "dxgk_state.h"

namespace ztplat {

NTSTATUS dxgkSetPointerShape(DxgkAdapter* a, const DXGKARG_SETPOINTERSHAPE& shape) {
  DxgkState& s = dxgkState();
  if (!a || !a->miniportContext) return STATUS_INVALID_PARAMETER;
  if (!s.table.DxgkDdiSetPointerShape) return STATUS_NOT_SUPPORTED;
  return s.table.DxgkDdiSetPointerShape(a->miniportContext, &shape);
}

NTSTATUS dxgkSetPointerPosition(DxgkAdapter* a, const DXGKARG_SETPOINTERPOSITION& position) {
  DxgkState& s = dxgkState();
  if (!a || !a->miniportContext) return STATUS_INVALID_PARAMETER;
  if (!s.table.DxgkDdiSetPointerPosition) return STATUS_NOT_SUPPORTED;
  return s.table.DxgkDdiSetPointerPosition(a->miniportContext, &position);
}

}  // namespace ztplat
