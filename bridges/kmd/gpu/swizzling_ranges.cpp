// The chip's sixteen unswizzling ranges: through them the CPU sees a tiled
// surface in the frame-buffer aperture as if it were linear.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "gpu/kmd_gpu.h"

namespace {

constexpr uint32_t kRangeStartRegister = 0x48C00;  // + 8 x range id
constexpr uint32_t kRangeEndRegister = 0x48C04;    // + 8 x range id
constexpr uint32_t kRangeControlRegister = 0x48C80;  // + 4 x range id
constexpr UINT kApertureLockRequest = 0xfeedcafe;
constexpr uint32_t kFormatCode112 = 112;

// Bits per element of the driver's format codes 0-153, as runs of
// {last code of the run, bits}.
struct FormatRun {
  uint8_t last;
  uint8_t bits;
};
// The runs must stay sorted by their last code, because ZtgmFormatBitsPerElement takes the first
// run whose last code is not below the format. Code 6 passes {5, 4} and stops at {8, 96}, so it
// has 96 bits.
constexpr FormatRun kFormatRuns[] = {
    {0, 8},     {1, 4},     {4, 128},   {5, 4},     {8, 96},    {9, 8},     {14, 64},   {15, 8},    {18, 64},
    {19, 32},   {22, 64},   {47, 32},   {48, 8},    {52, 16},   {53, 32},   {59, 16},   {60, 24},   {65, 8},
    {66, 1},    {67, 32},   {69, 16},   {71, 4},    {75, 8},    {77, 4},    {79, 8},    {81, 32},   {86, 16},
    {88, 32},   {89, 8},    {91, 16},   {92, 8},    {93, 128},  {94, 32},   {95, 8},    {99, 16},   {101, 32},
    {102, 64},  {107, 32},  {108, 64},  {111, 32},  {112, 64},  {113, 32},  {114, 8},   {117, 16},  {118, 8},
    {120, 32},  {121, 16},  {122, 24},  {123, 32},  {124, 24},  {125, 32},  {126, 8},   {127, 16},  {128, 128},
    {129, 96},  {131, 64},  {132, 8},   {133, 64},  {135, 32},  {137, 16},  {138, 8},   {139, 4},   {141, 8},
    {142, 4},   {143, 8},   {147, 32},  {148, 24},  {153, 32},
};

void writeRegister(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  if (adapter->mmioBase) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

// The element-size code of the range control word; false when the range
// cannot show elements of this size.
bool elementSizeCode(uint32_t bits, uint32_t format, uint32_t* code) {
  switch (bits) {
    case 1: *code = 12; return true;
    case 8: *code = 9; return true;
    case 16: *code = 8; return true;
    case 32: *code = 7; return true;
    default: break;
  }
  // Code 112 has 64 bits in the run table, so it must be tested before the plain 64-bit case, or
  // it would get 6 instead of 4. Sizes without a code, such as 4, 24 and 96 bits, end in false.
  if (format == kFormatCode112) {
    *code = 4;
    return true;
  }
  if (bits == 64) {
    *code = 6;
    return true;
  }
  if (bits == 128) {
    *code = 0;
    return true;
  }
  return false;
}

uint32_t roundUp(uint32_t value, uint32_t unit) { return (value + unit - 1) / unit * unit; }

// Bits 9-22 of the single-precision reciprocal of the row width.
uint32_t reciprocalBits(uint32_t width) {
  // The reciprocal of a power of two has an all-zero mantissa, yet width 8 gets all ones instead.
  // Width 0 yields 0 without dividing. For width 640 the mantissa is 0x4CCCCD, whose top 14 bits
  // are 0x2666.
  if (width == 8) return 0x3FFF;
  const float r = width ? 1.0f / static_cast<float>(width) : 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &r, sizeof(bits));
  return (bits >> 9) & 0x3FFF;
}

NTSTATUS acquire(AdapterContext* adapter, const DXGKARG_ACQUIRESWIZZLINGRANGE* args) {
  GpuAdapterState& gpu = adapter->gpu;
  // A local segment id of 0 refuses the request even when SegmentId is 0 too. The refusals all
  // come before the first register write and the bookkeeping, so a failed acquire changes nothing.
  if (args->SegmentId != gpu.localSegmentId || gpu.localSegmentId == 0) {
    return STATUS_GRAPHICS_UNSWIZZLING_APERTURE_UNSUPPORTED;
  }
  const uint32_t id = args->RangeId;
  if (gpu.rangeInUse[id]) return STATUS_GRAPHICS_UNSWIZZLING_APERTURE_UNAVAILABLE;
  auto* a = static_cast<KmdAllocation*>(args->hAllocation);
  const uint32_t b = ZtgmFormatBitsPerElement(a->format);
  uint32_t sizeCode = 0;
  if (!elementSizeCode(b, a->format, &sizeCode)) return STATUS_GRAPHICS_UNSWIZZLING_APERTURE_UNSUPPORTED;

  const uint32_t rotation = a->descriptor[kDescriptorRotation];
  uint32_t w, h;
  if (rotation == 2 || rotation == 4) {
    w = roundUp(a->pitchInElements, 8);
    if (a->swizzled) {
      uint32_t tileWidth = 1, tileHeight = 1;
      ZtgmTileShape(b, &tileWidth, &tileHeight);
      // The height is turned into bytes, rounded up to the tile width and turned back into
      // elements. With b = 32, height 1080 and a tile width of 64, 4320 bytes become 4352, which
      // is 1088 elements.
      h = roundUp((a->alignedHeight * (b / 4) + 1) / 2, tileWidth) * 8 / b;
    } else {
      h = roundUp(a->alignedHeight, 8);
    }
  } else {
    w = a->pitchInElements;
    h = a->alignedHeight;
  }

  const bool chip14 = adapter->genericChipId == 14;
  // Subtracting only the low words still gives the aperture offset when the two addresses straddle
  // a 4 GB boundary, since unsigned arithmetic wraps: 0x1000 - 0xFFFFF000 is 0x2000.
  const uint32_t o = static_cast<uint32_t>(args->CPUTranslatedAddress.QuadPart & 0xFFFFFFFF) -
                     static_cast<uint32_t>(adapter->apertureAddress & 0xFFFFFFFFu);
  // The offset, in units of 256 bytes on chip 14 and 128 elsewhere, starts at bit 10; below it
  // sits the height divided by 8. Offset 0x1000 with height 480 gives 0x8000 | 0x3C on the other
  // chips.
  uint32_t start = chip14 ? (o & ~0xFFu) * 4 : (o & ~0x7Fu) * 8;
  // 8192 / 8 is 0x400, which would spill into the offset at bit 10, so that height leaves the
  // field at zero.
  if (h != 0x2000) start |= h >> 3;
  const uint32_t e = (o + a->size + 0x7F) & ~0x7Fu;
  uint32_t end = chip14 ? (e & ~0xFFu) * 4 : e * 8;
  end |= w >> 3;
  // Bits 0-3 hold the size code, 4-5 the rotation, 9-22 the reciprocal and 23 the swizzled flag;
  // the tile count begins at bit 24.
  uint32_t control = ((a->tilesAcross << 15 | reciprocalBits(w)) << 9) | (a->swizzled ? 0x800000u : 0u) | sizeCode;
  if (rotation >= 2 && rotation <= 4) control |= (rotation - 1) << 4;

  // With linked adapters the registers are written only for the lock request; the range is still
  // recorded as taken below.
  if (ZtgmLinkedAdapterCount(adapter) < 2 || args->PrivateDriverData == kApertureLockRequest) {
    writeRegister(adapter, kRangeStartRegister + 8 * id, start);
    writeRegister(adapter, kRangeEndRegister + 8 * id, end);
    writeRegister(adapter, kRangeControlRegister + 4 * id, control);
  }
  gpu.rangeInUse[id] = 1;
  gpu.rangeOffset[id] = o;
  a->swizzlingRanges[id] = 1;
  a->rangeAddress = static_cast<uint64_t>(args->CPUTranslatedAddress.QuadPart);
  return STATUS_SUCCESS;
}

}  // namespace

uint32_t ZtgmFormatBitsPerElement(uint32_t format) {
  if (format > kMaxFormatCode) return 0;
  for (const FormatRun& run : kFormatRuns)
    if (format <= run.last) return run.bits;
  return 0;
}

NTSTATUS ZtGAcquireSwizzlingRange_mrd(const HANDLE hAdapter, DXGKARG_ACQUIRESWIZZLINGRANGE* args) {
  ZTG_PRINT(2, "ZtGAcquireSwizzlingRange_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args || !args->hAllocation || args->RangeId >= kSwizzlingRanges) return STATUS_INVALID_PARAMETER;
  // reciprocalBits uses floating point, which needs the thread's state saved around it in kernel
  // mode. The save receives the pointer's address and may change it, so the restore must be given
  // area, not &save.
  KFLOATING_SAVE save{};
  PVOID area = &save;
  const bool saved = ZtgmSaveFloatingPointState(&area) == STATUS_SUCCESS;
  const NTSTATUS status = acquire(adapter, args);
  if (saved) ZtgmRestoreFloatingPointState(area);
  return status;
}

NTSTATUS ZtGReleaseSwizzlingRange_mrd(const HANDLE hAdapter, const DXGKARG_RELEASESWIZZLINGRANGE* args) {
  ZTG_PRINT(2, "ZtGReleaseSwizzlingRange_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args || !args->hAllocation || args->RangeId >= kSwizzlingRanges) return STATUS_SUCCESS;
  auto* a = static_cast<KmdAllocation*>(args->hAllocation);
  const uint32_t id = args->RangeId;
  // The allocation's own mark decides: a range it does not hold, or has already released, is left
  // alone and still reports success.
  if (!a->swizzlingRanges[id]) return STATUS_SUCCESS;
  adapter->gpu.rangeInUse[id] = 0;
  a->swizzlingRanges[id] = 0;
  writeRegister(adapter, kRangeControlRegister + 4 * id, 0);
  writeRegister(adapter, kRangeEndRegister + 8 * id, 0);
  writeRegister(adapter, kRangeStartRegister + 8 * id, 0);
  return STATUS_SUCCESS;
}
