// The graphics kernel's ACPI notifications (DxgkDdiNotifyAcpiEvent): dock,
// display-switch hot key, AC power and lid.
#include "acpi_methods.h"
#include "adapter_lifecycle.h"

namespace {

// Sorts each notification by event type and code, re-queries the matching ACPI method and updates
// the adapter's dock or lid state. The display-switch and lid branches can also answer through the
// caller's flag word, asking the graphics kernel to change the display mode or poll the children.
// Unrecognised events change no state and still return success.
constexpr UCHAR kPort80NotifyEnter = 30;
constexpr UCHAR kPort80NotifyExit = 31;

constexpr ULONG kEventDock = 0x77;
constexpr ULONG kEventDisplaySwitch = 0x80;
constexpr ULONG kPowerEventAc = 1;
constexpr ULONG kPowerEventLid = 4;

// A display switch this long after the last present-path update changes the
// display mode (milliseconds).
constexpr uint32_t kDisplaySwitchQuietMs = 2000;

constexpr uint32_t kMethodDock = ACPI_METHOD_NAME('Z', 't', 'D', 'K');
constexpr uint32_t kMethodLid = ACPI_METHOD_NAME('Z', 't', 'L', 'D');
constexpr uint32_t kMethodAc = ACPI_METHOD_NAME('Z', 't', 'P', 'R');

void onLid(AdapterContext* adapter, PULONG flags) {
  // The old state must be read before the query overwrites it, since the close test below needs
  // both values. If the query fails, lidState keeps its old value.
  const uint32_t previous = adapter->lidState;
  ULONG status = 0;
  if (ZtgmQueryACPIMethodStatus(adapter, kMethodLid, &status, 0, nullptr)) {
    adapter->lidState = status;
    ZTG_PRINT(0, "ZtgNotifyAcpiEvent: Lid power status = %01x \n", static_cast<unsigned>(status));
  }
  if (!adapter->lidFollow) return;
  // The marker is set only on a change from non-zero to 0 while the adapter is not powered down. A
  // state going 1 to 0 sets it; 0 to 0 or 0 to 1 clears it.
  if (adapter->lidState != 0 || previous == 0 || adapter->poweredDown) {
    adapter->acpi.childPowerMarker &= ~kLidCloseMarker;
  } else {
    // The lid has just closed on a running adapter.
    adapter->acpi.childPowerMarker |= kLidCloseMarker;
    LARGE_INTEGER now;
    ZtgmQuerySystemTime(&now);
    // The stored time stays in 100 ns units; the division by 10000 only gives the log line
    // milliseconds.
    adapter->acpi.lidCloseTime = now.QuadPart;
    ZTG_PRINT(0, "ZtgNotifyAcpiEvent:TimeBeginLidClose0x%d .\n",
              static_cast<int>(static_cast<uint32_t>(now.QuadPart / 10000)));
  }
  // On version 0x600 the caller's flag word is left as it was.
  if (adapter->osVersion >= 0x601 && flags) *flags = DXGK_ACPI_POLL_DISPLAY_CHILDREN;
}

}  // namespace

NTSTATUS ZtgNotifyAcpiEvent(const PVOID MiniportDeviceContext, DXGK_EVENT_TYPE EventType, ULONG Event, PVOID,
                            PULONG AcpiFlags) {
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  ZTG_PRINT(2, "ZtGNotifyAcpiEvent() entered.\n");
  if (!adapter) return STATUS_INVALID_PARAMETER;
  // The exit code is written at the common end, so a branch that returned early would leave the
  // enter code showing.
  ZtgmWritePort80Code(adapter, kPort80NotifyEnter);

  if ((EventType == DxgkAcpiEvent || EventType == DxgkDockingEvent) && Event == kEventDock) {
    ULONG status = 0;
    if (ZtgmQueryACPIMethodStatus(adapter, kMethodDock, &status, 0, nullptr)) {
      adapter->acpi.dockingStatus = status;
      ZTG_PRINT(0, "ZtgNotifyAcpiEvent: docking status = %01x \n", static_cast<unsigned>(status));
    }
  } else if (EventType == DxgkAcpiEvent && Event == kEventDisplaySwitch) {
    LARGE_INTEGER now;
    ZtgmQuerySystemTime(&now);
    const uint32_t elapsedMs =
        static_cast<uint32_t>(static_cast<uint64_t>(now.QuadPart - adapter->acpi.lastPresentPathTime)) / 10000u;
    ULONG flags = 0;
    // The limit itself does not count: 2000 leaves the flags at 0, while 2001 asks for a mode
    // change and, from version 0x601, a poll of the children as well.
    if (elapsedMs > kDisplaySwitchQuietMs) {
      flags = DXGK_ACPI_CHANGE_DISPLAY_MODE;
      if (adapter->osVersion >= 0x601) flags |= DXGK_ACPI_POLL_DISPLAY_CHILDREN;
    }
    if (AcpiFlags) *AcpiFlags = flags;
  } else if (EventType == DxgkPowerStateEvent && Event == kPowerEventAc) {
    ULONG status = 0;
    // The AC value is only logged; neither the adapter state nor the status mask changes here.
    if (ZtgmQueryACPIMethodStatus(adapter, kMethodAc, &status, 0, nullptr)) {
      ZTG_PRINT(0, "ZtgNotifyAcpiEvent: AC Power status = %01x \n", static_cast<unsigned>(status));
    }
  } else if (EventType == DxgkPowerStateEvent && Event == kPowerEventLid) {
    onLid(adapter, AcpiFlags);
  }

  ZtgmWritePort80Code(adapter, kPort80NotifyExit);
  return STATUS_SUCCESS;
}
