// Services the mode code calls before their own code exists (see
// stub_modes.cpp): each records its call and does nothing else.
#pragma once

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
