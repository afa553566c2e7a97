// The devices lit at boot and the activated capability word: which outputs
// the board supports and has connected, which of them the adapter lights
// when it starts, the per-output display switches read at boot, and the
// per-source recomputation of the "activated" capabilities.
#pragma once

#include <cstdint>

#include "adapter_context.h"

// Capability bits read and set here.
constexpr uint32_t kCapsHdmi = 0x400;
constexpr uint32_t kCapsHdmiDevices = 0x1F200;  // any of these outputs is HDMI-capable
// Outputs that make the default primary unnecessary when the BIOS lit them.
constexpr uint32_t kBootAnalogDevices = 0x4D;    // CRT, TV, HDTV, CRT2

// Runs once inside the adapter initialisation; returns 1.
ULONG ZtgmBootDisplayDevices(AdapterContext* adapter);
// Recomputes the activated capability word for one video present source
// (0 to 2); called whenever that source's mode changes.
void ZtgmUpdateActivatedCaps(AdapterContext* adapter, ULONG source);
