// Services the mode code calls before their own code exists (see
// stub_modes.cpp): each records its call and does nothing else.
#pragma once

#include <ntddk/ntddk.h>

#include <cstdint>

struct AdapterContext;

// The TV technology and output configuration of a device after a mode set
// (the control code's TV settings define them).
void ZtgmInitTvTechnology(AdapterContext* adapter, uint32_t device);
void ZtSetConfiguration(AdapterContext* adapter, uint32_t device);
// Showing or hiding a source on an adapter with packed-pixel support (the
// controller's packed-pixel screen switch): answers 0 and switches nothing.
ULONG ZtgmSetPackedPixelSourceVisibility(AdapterContext* adapter, ULONG controller, ULONG visible);
// The functional-VidPN recommendation for the utility's mode, expand-state,
// device-id and topology requests (sub-codes 320, 141, 177, 206 and 185 with
// a mode): answers STATUS_NOT_IMPLEMENTED and recommends nothing.
NTSTATUS ZtgmRecommendForUtilityRequest(AdapterContext* adapter, uint32_t subCode, const uint8_t* input,
                                        uint32_t inputLength, uint32_t view);
