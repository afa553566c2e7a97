// The shrink state of a device: the window, step sizes and step counts
// with which the picture is placed and shrunk on the device, recomputed
// before each display controller mode set.
#pragma once

#include <cstdint>

struct AdapterContext;
struct DeviceContext;
struct ZtSetModeParam;

void ZtgmComputeScaling(AdapterContext* adapter, const ZtSetModeParam* param, DeviceContext* context);
// The horizontal step and start of a custom-mode device.
void ZtgmComputeHorizontalStep(AdapterContext* adapter, const ZtSetModeParam* param, DeviceContext* context);
