// Ordering of GPU writes and later reads of the same resource: writers mark
// the subresources they wrote with the context's write sequence; the
// emission of a read binding checks the marks and asks for a cache flush
// or a stream-output wait, which the state emission then writes.
//
// The marks live in the chip resource's subresource records (write flags
// and write sequence); a buffer also keeps a whole-resource record, which
// its reads as vertices, indices or constants check.
#pragma once

#include <cstdint>

namespace zticd {

struct CilResource;
struct HwContext;

// Write flags of a subresource.
constexpr uint32_t kHwWroteColor = 0x1;
constexpr uint32_t kHwDepthKept = 0x2;
constexpr uint32_t kHwDepthWritten = 0x4;
constexpr uint32_t kHwStencilKept = 0x8;
constexpr uint32_t kHwStencilWritten = 0x10;
constexpr uint32_t kHwWroteStreamOut = 0x20;

// Flags of hwMarkResourceWritten.
constexpr uint32_t kHwMarkColor = 0x1;
constexpr uint32_t kHwMarkDepthStencil = 0x2 | 0x4 | 0x8;
constexpr uint32_t kHwMarkDepthStencilWrote = 0x4;
constexpr uint32_t kHwMarkStreamOut = 0x10;

// Flags of hwCheckResourceReads.
constexpr uint32_t kHwReadTexture = 0x20;
constexpr uint32_t kHwReadOther = 0x40;
constexpr uint32_t kHwReadWholeResource = 0x80;

// Request bits of the device's wait and flush words (engine 5; engine 2
// for the stream-output wait).
constexpr uint32_t kHwWaitRequest = 0x20;
constexpr uint32_t kHwFlushRequest = 0x20;
constexpr uint32_t kHwStreamOutWaitRequest = 0x4;

struct HwResourceRange {
  CilResource* resource;
  uint32_t firstSubresource;
  uint32_t levelCount;
  uint32_t sliceCount;
};

void hwMarkResourceWritten(const HwResourceRange* range, HwContext* hw, uint32_t flags);
void hwCheckResourceReads(HwContext* hw, const HwResourceRange* range, uint32_t flags);
// The engine-5 wait and the flush packets; each clears its request word.
void hwEmitEngineWait(HwContext* hw);
void hwEmitEngineFlush(HwContext* hw);

}  // namespace zticd
