// Target modes for a source mode on one device: the candidates a source
// size can be shown with, and the best of them.
#pragma once

#include <ntddk/ntddk.h>

#include "display_bandwidth.h"
#include "mode_records.h"
#include "view_info.h"

struct AdapterContext;

NTSTATUS ZtgmGetTargetModesForSource(AdapterContext* adapter, ViewInfo* views, uint32_t device, uint32_t arrangement,
                                     const ZtMode* source, ZtMode* out, uint32_t* count, uint32_t capacity,
                                     const DisplayBandwidthRecord* record, uint32_t samm, uint32_t bivista);
// The same on the adapter's own view lists.
NTSTATUS ZtgmGetTargetModesForSourceOnAdapter(AdapterContext* adapter, uint32_t device, uint32_t arrangement,
                                              const ZtMode* source, ZtMode* out, uint32_t* count, uint32_t capacity,
                                              const DisplayBandwidthRecord* record, uint32_t samm, uint32_t bivista);
NTSTATUS ZtgmChooseBestTargetMode(AdapterContext* adapter, const ZtMode* candidates, uint32_t count, uint32_t device,
                                  const ZtMode* source, ZtMode* out);
