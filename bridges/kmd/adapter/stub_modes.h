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
// Register bookkeeping after a mode set.
// The controllers' scaler states and the scaling sizes of a view's devices.
void ZtgmComputeIgaScalerStates(AdapterContext* adapter);
void ZtgmSetDeviceScalingSizes(AdapterContext* adapter, uint32_t view, uint32_t devices);
// The devices of every chained adapter but the lead are turned off.
void ZtgmTurnOffChainedAdapterDevices(AdapterContext* adapter);
// The functional-VidPN recommendation for the utility's mode, expand-state,
// device-id and topology requests (sub-codes 320, 141, 177, 206 and 185 with
// a mode): answers STATUS_NOT_IMPLEMENTED and recommends nothing.
NTSTATUS ZtgmRecommendForUtilityRequest(AdapterContext* adapter, uint32_t subCode, const uint8_t* input,
                                        uint32_t inputLength, uint32_t view);
