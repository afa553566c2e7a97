// Resource data update: writes a run of CPU bytes (or the bytes of a staging
// allocation) into a GPU allocation with commands of the current command
// buffer. Small writes travel inside the buffer (the inline memory write or
// 2D host-data blits); large ones go through a staging allocation and the
// copy engine or a 2D-engine copy.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

struct CilUpdateRequest {
  CilAllocRecord* target;
  uint32_t targetOffset;
  uint32_t flags;  // bits 0-7 kind (13, 18, 22: 2D routines); 0x100 sync with the 3D engine; 0x200 defer it
  CilAllocRecord* staging;  // an allocation that holds the data already, or null
  uint32_t sourceOffset;
  uint32_t descriptorSlotBase;
  uint32_t descriptorSlotKind;
  uint32_t sourceFlags;  // 0x100 sync (copy engine); 0x200 the source is an array of view pointers
  const void* source;
  uint32_t force2D;
  uint32_t targetSlotMode;  // bit 0: the copy engine references the target with kind 0x70 | (mode >> 1) & 0xF
  uint32_t byteCount;
  uint32_t repeatLength;
};

constexpr uint32_t kCilDefaultInlineUploadLimit = 4096;
constexpr uint32_t kCilUpdateSync = 0x100;
constexpr uint32_t kCilUpdateDeferSync = 0x200;
constexpr HRESULT kCilUpdateOddOffsets = static_cast<HRESULT>(0x80004001u);

// The cursor is optional: with one the commands go there (the caller
// reserved the room) and nothing is committed here.
HRESULT cilUpdateResourceData(CilUpdateRequest* request, CilDevice* device, uint32_t** cursor);

HRESULT cilUploadByCopyEngine(CilDevice* device, CilUpdateRequest* request, uint32_t** cursor);
HRESULT cilUploadBy2DCopy(CilDevice* device, CilUpdateRequest* request, uint32_t** cursor);
HRESULT cilUploadInlineWrite(CilDevice* device, CilUpdateRequest* request, uint32_t** cursor);
HRESULT cilUploadInline2D(CilDevice* device, CilUpdateRequest* request, uint32_t** cursor);

// A staging allocation holding the request's bytes at the target offset's
// position within 64 bytes; the request then names it. The record belongs
// to the caller.
HRESULT cilCreateUploadStaging(CilUpdateRequest* request, CilDevice* device, CilAllocRecord* record);

// Descriptor mode (source flag 0x200): the source is an array of texture-view
// pointers. Writes byteCount / 16 entries of four descriptor words at the
// cursor, entry i from view pointer descriptorBase + i, each with a reference
// of the request's descriptor slot kind at its first dword (slot value
// descriptor slot base + descriptorBase + i; a missing view leaves a null
// reference and 0x10000000, 0, 0, 0). Returns the new cursor.
constexpr uint32_t kCilUpdateViewSource = 0x200;
uint32_t* cilWriteViewDescriptors(const CilUpdateRequest* request, CilDevice* device, uint32_t descriptorBase,
                                  uint32_t* cursor);

}  // namespace zticd
