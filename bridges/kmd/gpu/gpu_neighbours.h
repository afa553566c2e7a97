// Services of the adapter services and the control interfaces that the
// execution core calls.
#pragma once

#include <ntddk/ntddk.h>

struct AdapterContext;
struct KmdDevice;

// Raises (1) or restores (0) the clock levels for video playback.
void ZtgmSetVideoClockLevel(AdapterContext* adapter, ULONG level);
// Releases the event a device registered through a user-mode-driver escape.
void ZtgmUnregisterDeviceEvent(KmdDevice* device, PVOID reserved1, PVOID reserved2);

// The GART of one adapter (the chain-wide forms are the GART services').
BOOLEAN ZtgmMapApertureSegmentPages(AdapterContext* adapter, PMDL mdl, ULONG pages, ULONG firstEntry,
                                    ULONG firstMdlPage, ULONG coherent);
BOOLEAN ZtgmUnmapApertureSegmentPages(AdapterContext* adapter, ULONG pages, ULONG firstEntry, ULONGLONG dummyPhysical,
                                      UCHAR highBits);

// Fences and the retired fence list (submission and interrupt code).
BOOLEAN ZtgmNotifyFenceProgress(AdapterContext* adapter);
void ZtgmFreeRetiredEntries(AdapterContext* adapter);
