// What a chip-interface device sets up when its context first opens: the
// default-state buffer with the chip's register defaults and the four 64 KB
// buffers behind it, one of which receives the driver's constant block.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/alloc_thunks.h"

namespace zticd {

// The device's default-state buffer and its four 64 KB buffers; one heap
// block per device, made by the first post-open. A record whose allocation
// is null is missing.
struct CilDefaultBuffers {
  CilAllocRecord defaultState;
  CilAllocRecord constants[4];
};

// Allocation flags of the five buffers.
constexpr uint32_t kCilDefaultBufferFlags = 0x13;
// The resource-update flags of the constant block copied into the first
// 64 KB buffer.
constexpr uint32_t kCilConstantBlockUpdateFlags = 0x10D;
// Driver id of the references to the default-state buffer.
constexpr uint32_t kCilDefaultStateDriverId = 62;

// Allocates what is missing: the default-state buffer (with its state image
// and register defaults) and the four 64 KB buffers. The first failing
// status; when one of the four cannot be allocated, those made are given
// back so that the next post-open tries again. A device without kernel
// access has no GPU memory: 0x80004005 and nothing made.
HRESULT cilDevicePostOpen(CilDevice* device);
// Writes the register defaults into the default-state buffer and points the
// chip at them; does nothing while the device's register-defaults switch is
// off. 0x80004005 when command space cannot be had or the device has no
// default-state buffer.
HRESULT cilLoadRegisterDefaults(CilDevice* device);
// Gives back the five buffers and their block (device destruction).
void cilFreeDefaultBuffers(CilDevice* device);

}  // namespace zticd
