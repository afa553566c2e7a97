// Binding of the video-BIOS library to an adapter: the driver's callbacks,
// the search for a BIOS image (shadow copy at the top of video memory, the
// legacy ROM window, the PCI ROM, the container file "KXROM.bin"), the
// per-adapter library extension, the library version and the optional
// tunnel information.
#pragma once

#include <cstdint>

#include <ztbios/ztbios.h>

#include "adapter_context.h"

constexpr uint32_t kBiosShadowImageBytes = 0x20000;
constexpr uint32_t kBiosImageBytes = 0x10000;
constexpr uint32_t kBiosCallbackPoolTag = 0x4243745A;  // "ZtCB" in memory order
constexpr uint32_t kBiosImageNameOffset = 0x65;
constexpr uint32_t kBiosImageNameChars = 8;
constexpr uint32_t kBiosTunnelBufferBytes = 256;
constexpr uint32_t kBiosLegacyRomWindow = 0xC0000;

// One busy-wait step of the library's stall callback. A table entry so that
// the split into steps can be observed; the default is the kernel's stall.
typedef void (*ZtgmStallStepFn)(ULONG microseconds);
extern ZtgmStallStepFn ZtgmBiosStallStep;

// The driver's maximum print level: the library's debug text is printed at
// no more than this level.
constexpr uint32_t kBiosMaxPrintLevel = 2;

// The callback block handed to CBiosSetCallBackFunctions: every slot filled
// with the driver's routine (Size included).
void ZtgmFillCBiosCallbacks(CBiosCallbacks* callbacks);
// Slot 2: busy-waits in 50-microsecond steps, then the remainder.
void ZtgmCbStallMicroseconds(uint32_t microseconds);
// Slot 12: zero-filled non-paged pool with the library's own tag.
void* ZtgmCbAllocPool(uint32_t size);

// 1 when the library is bound (also when only the tunnel step failed);
// 0 when no valid image was found or the extension size was unavailable.
ULONG ZtgmInitCBios(AdapterContext* adapter);
// Copies a valid 128 KB shadow image into the buffer; TRUE on success.
BOOLEAN ZtgmGetShadowVBIOSImage(AdapterContext* adapter, PUCHAR buffer);
// Replaces the 64 KB image buffer with the matching, checksum-valid image of
// the container file; the buffer is zeroed when none is found.
void ZtgmLoadVbiosFromFile(AdapterContext* adapter, PUCHAR image);
// Pure checks of an image: the shadow header (TRUE when valid; the two
// header values are stored when given) and the option-ROM checksum.
BOOLEAN ZtgmCheckShadowHeader(const UCHAR* secondHalf, uint16_t* value16, uint32_t* value32);
BOOLEAN ZtgmBiosImageChecksumValid(const UCHAR* image, ULONG bytes);
