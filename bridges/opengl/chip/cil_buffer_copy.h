// Copies that are not rectangles of pixels: a range of elements between two
// buffer resources (on the GPU through update requests, or through locks),
// and a whole subresource from one GPU's memory to another's.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

struct CilBufferCopyRequest {
  CilResource* source;
  CilResource* target;
  uint32_t sourceSubresource;
  uint32_t targetSubresource;
  uint32_t sourceElementOffset;
  uint32_t targetElementOffset;
  uint32_t elementCount;
};

struct CilCrossGpuCopyRequest {
  CilResource* source;
  CilResource* target;
  uint32_t sourceSubresource;
  uint32_t targetSubresource;
  uint32_t routing;  // bits 0-3 source GPU, 4-7 target GPU, bit 8 the two records below
  CilAllocRecord* sourceRecord;
  CilAllocRecord* targetRecord;
};

constexpr uint32_t kCilCrossGpuExplicitRecords = 0x100;
// derivedFlags: elements are stored interleaved in blocks.
constexpr uint32_t kCilLayoutInterleaved = 0x40000000;

int cilCopyBufferRegion(CilDevice* device, const CilBufferCopyRequest* request);
int cilCopyBufferRegionCpu(const CilBufferCopyRequest* request, CilDevice* device);
int cilCopyBufferRegionInterleave(CilDevice* device, const CilBufferCopyRequest* request);
int cilCopyAcrossGpus(CilDevice* device, const CilCrossGpuCopyRequest* request);

}  // namespace zticd
