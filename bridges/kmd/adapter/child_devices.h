// The display outputs as the graphics kernel's child devices: the child
// relations, each child's connection and the EDID reported for it, with the
// connection rules of panels and of packed-pixel targets, and the hot-plug
// port numbering.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;

// Not in the SDK's status list of this platform layer.
#ifndef STATUS_MONITOR_NO_MORE_DESCRIPTOR_DATA
#define STATUS_MONITOR_NO_MORE_DESCRIPTOR_DATA ((NTSTATUS)0xC01D0008L)
#endif

// Port-80 progress codes of the child DDIs (entry, leave).
constexpr UCHAR kPort80ChildRelations = 24, kPort80ChildRelationsDone = 25;
constexpr UCHAR kPort80ChildStatus = 26, kPort80ChildStatusDone = 27;
constexpr UCHAR kPort80DeviceDescriptor = 28, kPort80DeviceDescriptorDone = 29;

// The request and the out record of the child-descriptor build.
struct ChildDescriptorRequest {
  uint32_t size;           // 20
  uint32_t edidLength;     // 256
  uint32_t acpiIndex;      // ACPI output index, or 0
  uint32_t acpiDisplayId;  // used when the index is 0
  uint32_t reserved;
};
static_assert(sizeof(ChildDescriptorRequest) == 20, "a child-descriptor request is 20 bytes");

constexpr uint32_t kChildDescriptorEdid = 1;  // kind: an EDID follows
struct ChildDescriptorRecord {
  uint32_t kind;
  uint32_t id;        // the device bit, or the request's ACPI display id
  uint32_t reserved;
  uint8_t edid[256];
};
static_assert(sizeof(ChildDescriptorRecord) == 268, "a child-descriptor record is 268 bytes");

// Results of the descriptor build.
constexpr ULONG kChildDescriptorBuilt = 1246;
constexpr ULONG kChildDescriptorNoOutput = 1248;
constexpr ULONG kChildDescriptorNotSupported = 123;

ULONG ZtgmGetChildDescriptor(AdapterContext* adapter, const ChildDescriptorRequest* request,
                             ChildDescriptorRecord* out);
ULONG ZtgmGetChildDescriptorByDevice(AdapterContext* adapter, const ChildDescriptorRequest* request,
                                     ChildDescriptorRecord* out, uint32_t deviceBit);

BOOLEAN ZtgmIsPanelConnected(AdapterContext* adapter, uint32_t deviceBit, uint32_t set);
BOOLEAN ZtgmIsChildReachableByPriority(AdapterContext* adapter, uint32_t targets, uint32_t childUid);
BOOLEAN ZtgmIsDeviceAllowedOnPort(AdapterContext* adapter, uint32_t set, uint32_t deviceBit, uint32_t splitCapable);

// Hot-plug interrupt bits, port indices and the library's HPD port numbers.
uint32_t ZtgmHpdInterruptToPortIndex(uint32_t interruptBits);
uint32_t ZtgmHpdInterruptToPortNumber(uint32_t interruptBits);  // 0xFFFFFFFF: no known bit
uint32_t ZtgmHpdPortToInterruptBit(uint32_t port);
uint32_t ZtgmDevicesOfHpdPort(AdapterContext* adapter, uint32_t port);

// Examines the outputs of an HPD port, tells the graphics kernel and the
// control utility of each change; 1 when the event was handled, 0 when the
// library failed or the event is one to skip.
UCHAR ZtKHPDDeviceDetect(AdapterContext* adapter, ULONG port, PULONG pluggedIn, PULONG pluggedOut);
// Tells the graphics kernel that the output of a device bit is connected
// (TRUE) or not (FALSE).
void ZtgmIndicateConnection(AdapterContext* adapter, uint32_t deviceBit, BOOLEAN connected);
// Tells the control utility of a plug-in (TRUE) or plug-out (FALSE).
void ZtgmSignalUtilityPlugEvent(AdapterContext* adapter, BOOLEAN plugIn);
// After a mode set: hot-plug interrupts of the current devices' ports are
// ignored for the window (plus the debounce).
void ZtgmSetHotPlugIgnoreWindow(AdapterContext* adapter, ULONG unused, ULONG seconds);
