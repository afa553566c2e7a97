// The topology the last commit lit, kept under the adapter's key for the
// control utility: per source the devices and the mode of their view, and
// for a set of several devices which view each is on.
#pragma once

#include <ntddk/ntddk.h>

struct AdapterContext;
struct DeviceContext;

constexpr uint32_t kTopologyNameChars = 50;
constexpr uint32_t kTopologyDataBytes = 150;

uint32_t ZtgmSaveSourceTopology(AdapterContext* adapter, uint32_t source, uint32_t currentDevices);
void ZtgmSaveCurrentTopologyAccordingToLightenedDevices(AdapterContext* adapter);
void ZtgmBuildTopologyName(AdapterContext* adapter, PWSTR name, uint32_t devices);
void ZtgmBuildTopologyData(AdapterContext* adapter, char* data, uint32_t devices);
void ZtgmAppendDeviceTopologyName(AdapterContext* adapter, PWSTR name, const DeviceContext* context, uint32_t view);
void ZtgmAppendDeviceTopologyData(AdapterContext* adapter, char* data, const DeviceContext* context);
void ZtgmAppendDeviceTopology(AdapterContext* adapter, uint32_t device, PWSTR name, char* data);
uint32_t ZtgmCountBits(AdapterContext* adapter, uint32_t value);
