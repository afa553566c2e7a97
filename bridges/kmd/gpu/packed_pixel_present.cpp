// The packed-pixel conversion of a presented primary: per source a job of
// the effect set-up (what the monitor's layout and look-up table need),
// one or two 3D passes from the primary into the output buffer that is not
// on screen, each followed by its completion packet, and the software
// cursor drawn into the primary for the passes and taken out after them.
#include <dxgk/dxgk_present.h>

#include <algorithm>
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/ztgm_os.h"
#include "gpu/blit_builder.h"
#include "gpu/engine_2d.h"
#include "gpu/gart_buffers.h"
#include "gpu/paging_buffer.h"
#include "gpu/present_geometry.h"
#include "gpu/render_patch.h"
#include "gpu/software_cursor.h"

namespace {

constexpr uint32_t kPassReserve = 0x68C;        // DMA kept by present per pass
constexpr uint32_t kCursorReserve = 0x61C;      // and for the cursor's draw and restore
constexpr uint32_t kPacketBytes = 16;           // a completion packet
constexpr uint32_t kWholeSurfaceJob = 5;
constexpr uint32_t kFloatLutJob = 3;
constexpr uint32_t kFloatLutEntries = 1024;
constexpr uint32_t kGammaWords = 256;
constexpr uint32_t kLutInUse = 0x1;
constexpr uint32_t kSourceEntry = 1, kTargetEntry = 2;
constexpr uint32_t kFormatPalettised = 126;
constexpr uint32_t kFormatIndex8 = 61;
constexpr uint32_t kFormatHalf = 56;
constexpr ULONG kLutTag = 0x7470706Cu;  // 'l','p','p','t' in memory order
// The shader area (from the shader base + 64 KB) and the look-up-table
// region of each source in it.
constexpr uint32_t kShaderAreaBytes = 0x36000;
constexpr uint32_t kLutRegionStride = 0x20000;
constexpr uint32_t kLutRecordsOffset = 0x6000;
constexpr uint32_t kLutRecordBytes = 16;

// Index-table entries of the blit program this pass writes.
enum Entry : uint32_t {
  kVertexAddress = 2, kKeyConstant = 4, kFenceAddress = 15, kSourceTexture = 16, kSourceTextureAlternate = 17,
  kSecondTexture = 19, kRangeMask = 25, kConstantBase = 26, kConstantBase2 = 27, kRangeEnd = 28,
  kVertexProgram = 29, kPixelProgram = 35, kFenceHeader = 36, kFenceLine = 37, kFenceAddress2 = 39,
  kKeyConstant2 = 43, kKeyConstant3 = 44, kConstantRange = 45, kConstantRange2 = 48, kLutRange = 49,
  kSecondConstant = 50, kLutAddress = 51, kSecondConstant2 = 52, kLutAddress2 = 53, kSourceAddress = 54,
  kTargetAddress = 59, kSourceAddress2 = 72,
};

KmdAllocation* entryAllocation(const DXGKARG_PRESENT* p, uint32_t index) {
  if (!p->pAllocationList || p->AllocationListSize <= index) return nullptr;
  return static_cast<KmdAllocation*>(p->pAllocationList[index].hDeviceSpecificAllocation);
}

uint32_t bytesPerPixel(uint32_t bitsPerPixel) { return bitsPerPixel / 8 ? bitsPerPixel / 8 : 1; }

// The pixel program of an effect's result kind (shader-area offsets).
uint32_t pixelProgramOffset(uint32_t resultKind) {
  switch (resultKind) {
    case 0: return 0xA00;
    case 1: return 0xD00;
    case 3: return 0x1100;
    case 4: return 0x1400;
    case 5: return 0x2C00;
    default: return 0x200;
  }
}

// Job modes whose table is uploaded as 16-byte records.
bool recordsUploaded(uint32_t jobMode) {
  return jobMode == 1 || jobMode == 4 || jobMode == 5 || jobMode == 6 || jobMode == 7;
}

// Copies the job's table into the source's table region of the shader
// area (16-byte records). Regions past the end of the area get nothing.
void uploadLut(AdapterContext* adapter, const PackedPixelJob* job, uint32_t region, uint32_t targetBits) {
  uint8_t* area = adapter->gartBuffers.shaderArea;
  if (!area || !(job->flagWord & kLutInUse) || !job->lut) return;
  const uint32_t offset = region + kLutRecordsOffset;
  uint8_t* to = area + offset;
  if (recordsUploaded(job->jobMode)) {
    uint32_t records = 4096;
    if (targetBits == 8) {
      records = 256;
    } else if (job->lutKind == 1) {
      records = 1024;
    } else if (job->lutKind >= 3 && job->lutKind <= 5) {
      records = 256;
    }
    if (offset + records * kLutRecordBytes > kShaderAreaBytes) return;
    auto* words = reinterpret_cast<uint32_t*>(to);
    for (uint32_t i = 0; i < records; ++i) {
      const uint32_t v = job->lut[i];
      if (job->lutKind == 3 || job->lutKind == 5) {
        words[4 * i] = v & 0xFF;
        words[4 * i + 1] = (v >> 8) & 0xFF;
        words[4 * i + 2] = (v >> 16) & 0xFF;
        words[4 * i + 3] = 0;
      } else {
        words[4 * i] = words[4 * i + 1] = words[4 * i + 2] = words[4 * i + 3] = v;
      }
    }
    return;
  }
  if (job->jobMode == kFloatLutJob) {
    const uint32_t bytes = (job->lutKind == 5 && (job->flagWord & 0x8)) ? 16384 : 4096;
    if (offset + bytes > kShaderAreaBytes) return;
    std::memcpy(to, job->lut, bytes);
  }
}

// A temporary allocation for the output buffer: the primary's record with
// the job's size and format, rows of whole 64-byte units.
void outputAllocation(KmdAllocation* out, const KmdAllocation* primary, const PackedPixelJob* job) {
  *out = *primary;
  out->width = job->outputWidth;
  out->height = job->outputHeight;
  out->format = job->outputFormat;
  out->bitsPerElement = ZtgmFormatBitsPerElement(job->outputFormat);
  const uint32_t bytes = bytesPerPixel(out->bitsPerElement);
  out->pitch = (job->outputWidth * bytes + 63) & ~63u;
  out->pitchInElements = out->pitch / bytes;
  uint32_t tileW = 0, tileH = 0;
  if (ZtgmTileShape(out->bitsPerElement, &tileW, &tileH) && tileW && tileH) {
    out->tilesAcross = (out->pitchInElements + tileW - 1) / tileW;
    out->alignedHeight = (out->height + tileH - 1) / tileH * tileH;
    out->tilesDown = out->alignedHeight / tileH;
  } else {
    out->alignedHeight = out->height;
  }
  out->flags &= ~(kAllocFlagShrinkScanOut | kAllocFlagShrinkSecond | kAllocFlagPrivateStream);
}

// Takes back the room a pass used from the present's DMA size.
void consumed(DXGKARG_PRESENT* p, const void* before) {
  const auto used = static_cast<uint32_t>(static_cast<uint8_t*>(p->pDmaBuffer) - static_cast<const uint8_t*>(before));
  p->DmaSize -= used < p->DmaSize ? used : p->DmaSize;
}

void queueDone(AdapterContext* adapter, DXGKARG_PRESENT* p, uint32_t output, uint32_t index) {
  if (p->DmaSize < kPacketBytes) return;
  void* before = p->pDmaBuffer;
  p->pDmaBuffer = ZtgmQueuePackedPixelDone(adapter, output, static_cast<uint32_t*>(p->pDmaBuffer), index);
  consumed(p, before);
}

void emptyBox(uint32_t* box) {
  box[0] = box[1] = 0xFFFFFFFFu;
  box[2] = box[3] = 0;
}

}  // namespace

NTSTATUS ZtgmPackedPixelPass3D(KmdContext* context, PackedPixelJob* job, DXGKARG_PRESENT* p, uint8_t* dmaAtEntry) {
  ZTG_PRINT(2, "ZtGPresent3D_mrd() entered.\n");
  AdapterContext* adapter = context->device->adapter;
  if (p->DmaSize < kBlitProgramBytes) {
    p->MultipassOffset = 0;
    return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  }
  KmdAllocation* source = entryAllocation(p, kSourceEntry);
  KmdAllocation* target = entryAllocation(p, kTargetEntry);
  if (!source || !target) return STATUS_INVALID_HANDLE;
  auto* work = static_cast<uint32_t*>(ZtgmAllocPool(0, kBlitWorkAreaBytes, ZTGM_POOL_TAG));
  if (!work) return STATUS_INSUFFICIENT_RESOURCES;
  uint32_t* program = work;
  uint32_t* index = work + kBlitProgramDwords;
  const uint32_t chip = adapter->genericChipId;

  BlitRequest request{};
  ZtgmFillBlitRequest(&request, source, target);
  request.sourceFormat = source->format == kFormatPalettised ? kFormatIndex8 : source->format;
  request.flags |= kBlitNoFilter;
  if (job->jobMode == 7) {
    if (request.targetFormat == 81) {
      request.targetFormat = 87;
    } else if (request.targetFormat == 87) {
      request.targetFormat = 81;
    } else if (request.targetFormat == 28) {
      request.targetFormat = 80;
    }
  }

  PresentEffectRequest effect{};
  effect.operation = job->jobMode;
  effect.flags = job->flagWord;
  effect.orientation = job->orientation;
  effect.type = job->lutKind;
  effect.layoutCode = job->layoutCode;
  effect.flip = job->flip;
  for (uint32_t i = 0; i < 4; ++i) effect.dirty[i] = static_cast<int32_t>(job->dirty[i]);
  effect.table = job->lut;
  PresentConstants constants{};
  PresentGeometry g{};
  g.inputBitsPerPixel = source->bitsPerElement;
  g.inputWidth = request.sourceWidth;
  g.inputHeight = request.sourceHeight;
  g.outputWidth = target->width;
  g.outputHeight = target->height;
  g.constants = &constants;
  ZtgmSetupPresentEffect(&effect, &g);
  const uint32_t kind = g.resultKind;
  if (g.constantSize) {
    request.flags |= kBlitPixelProgram;
    request.constants = constants.words;
  }
  request.colour = kind | static_cast<uint32_t>(g.orientationA) << 16;
  request.blendColour = g.orientationB | static_cast<uint32_t>(g.constantSize) << 16;
  if (target->bitsPerElement == 8) {
    request.targetFormat = kFormatIndex8;
  } else if (kind == 2) {
    request.targetFormat = kFormatHalf;
  }
  if (kind == 5) request.flags |= kBlitAlternateLayout;
  request.sourceRect = BlitRect{g.rectA.left, g.rectA.top, g.rectA.right, g.rectA.bottom};
  request.secondRect = BlitRect{g.rectB.left, g.rectB.top, g.rectB.right, g.rectB.bottom};
  request.targetRect = BlitRect{g.output.left, g.output.top, g.output.right, g.output.bottom};
  request.clipRect = request.targetRect;
  const uint32_t region = static_cast<uint32_t>(static_cast<uint16_t>((job->flagWord >> 1) & 3)) << 16;

  ZtgmInitBlitProgram(chip, program);
  ZtgmGetBlitProgramIndex(index);
  PVOID fp = nullptr;
  const bool saved = ZtgmSaveFloatingPointState(&fp) == STATUS_SUCCESS;
  auto* cursor = reinterpret_cast<uint8_t*>(program);
  ZtgmBuild3DBlit(&request, chip, &cursor);
  if (saved) ZtgmRestoreFloatingPointState(fp);
  ++adapter->blit3dCount;
  uploadLut(adapter, job, region, target->bitsPerElement);

  const uint32_t b = adapter->gartBuffers.shaderBase + kShaderAreaOffset;
  const uint32_t lut = b + region + kLutRecordsOffset;
  const uint32_t t = b + (kind == 5 ? 0x2A00 : 0x800);
  if (job->jobMode == 1 || (job->jobMode >= 3 && job->jobMode <= 8)) {
    program[index[kLutAddress]] = lut;
    program[index[kLutAddress2]] = lut;
    program[index[kLutRange]] = ZtgmRangeMask(lut, 0x10000);
  }
  program[index[kPixelProgram]] = b + pixelProgramOffset(kind);
  program[index[kVertexAddress]] = b;
  program[index[kConstantBase]] = b;
  program[index[kConstantBase2]] = b;
  program[index[kRangeEnd]] = b + 0xFC;
  program[index[kVertexProgram]] = b + 0x100;
  program[index[kRangeMask]] = ZtgmRangeMask(b, 256);
  program[index[kKeyConstant]] = t;
  program[index[kKeyConstant2]] = t;
  program[index[kKeyConstant3]] = t;
  program[index[kSecondConstant]] = t + 0x100;
  program[index[kSecondConstant2]] = t + 0x100;
  program[index[kConstantRange]] = ZtgmRangeMask(t, 256);
  program[index[kConstantRange2]] = ZtgmRangeMask(t + 0x100, 256);
  const bool alternate = (request.flags & kBlitAlternateLayout) != 0;
  if (alternate) {
    program[index[kFenceAddress]] = b + 0x700;
    program[index[kFenceAddress2]] = b + 0x700;
    program[index[kFenceLine]] = (b + 0x700) & 0xFFFFFF00u;
    program[index[kFenceHeader]] = ZtgmChip14BlitHeader;
  }

  Dma2DWriter w{adapter, dmaAtEntry, static_cast<uint32_t*>(p->pDmaBuffer), p->pPatchLocationListOut,
                p->pAllocationList, 0};
  w.splitOffset = Ztgm2DOffset(&w);
  uint32_t* copy = w.write;
  std::memcpy(copy, program, kBlitProgramBytes);
  w.write += kBlitProgramDwords;
  Ztgm2DPatchDword(&w, copy + index[kTargetAddress], kTargetEntry, 2, 48, 0, true);
  if (kind == 4)
    for (uint32_t k = 1; k <= 3; ++k)
      Ztgm2DPatchDword(&w, copy + index[kTargetAddress] + k, kTargetEntry, 2, 48, k * target->size, true);
  Ztgm2DPatchDword(&w, copy + index[alternate ? kSourceTextureAlternate : kSourceTexture], kSourceEntry, 1, 35, 0,
                   false);
  if (g.passFlags & 1) Ztgm2DPatchDword(&w, copy + index[kSecondTexture], kSourceEntry, 1, 35, 0, false);
  Ztgm2DPatchDword(&w, copy + index[kSourceAddress], kSourceEntry, 1, 100, 0, false);
  Ztgm2DPatchDword(&w, copy + index[kSourceAddress2], kSourceEntry, 1, 100, 0, false);
  void* before = p->pDmaBuffer;
  p->pDmaBuffer = w.write;
  consumed(p, before);
  p->pPatchLocationListOut = w.patch;
  ZtgmFreePool(work);
  return STATUS_SUCCESS;
}

uint32_t ZtgmBuildPackedPixelBlit(PackedPixelJob* job, uint8_t* dmaAtEntry, DXGKARG_PRESENT* p, KmdContext* context) {
  AdapterContext* adapter = context->device->adapter;
  KmdAllocation* primary = entryAllocation(p, kTargetEntry);
  if (!primary) return 0;
  const uint32_t s = (job->flagWord >> 1) & 3;
  // The primary as the conversion reads it: the geometry last presented
  // to it (or the software cursor's primary while the cursor is on).
  KmdAllocation input = *primary;
  const CursorSurfaceDesc* desc = adapter->gpu.cursorSurfaces[1];
  if (adapter->softwareCursorEnabled && desc) {
    input.width = desc->width;
    input.height = desc->height;
    input.pitch = desc->pitch;
    input.tilesAcross = desc->tilePitch;
  } else if (adapter->gpu.present.presentedGeometry[s][0]) {
    const uint32_t* geometry = adapter->gpu.present.presentedGeometry[s];
    input.width = geometry[0];
    input.height = geometry[1];
    input.pitch = geometry[2];
    input.tilesAcross = geometry[3];
  }
  if (input.format == kFormatPalettised) input.height /= 2;
  KmdAllocation output;
  outputAllocation(&output, primary, job);

  const PresentArgsKept kept = ZtgmKeepPresentArgs(p);
  p->pAllocationList[kSourceEntry] = kept.target;
  p->pAllocationList[kSourceEntry].hDeviceSpecificAllocation = &input;
  p->pAllocationList[kTargetEntry].hDeviceSpecificAllocation = &output;
  p->pAllocationList[kTargetEntry].PhysicalAddress.QuadPart = job->target;
  const auto ow = static_cast<LONG>(job->outputWidth), oh = static_cast<LONG>(job->outputHeight);
  p->SrcRect = RECT{0, 0, static_cast<LONG>(input.width), static_cast<LONG>(input.height)};
  p->DstRect = RECT{0, 0, ow, oh};
  p->Flags &= ~DXGK_PRESENT_ROTATE;
  RECT sub = p->DstRect;
  if (job->jobMode != kWholeSurfaceJob) {
    sub = RECT{std::min<LONG>(static_cast<LONG>(job->dirty[0]), ow), std::min<LONG>(static_cast<LONG>(job->dirty[1]), oh),
               std::min<LONG>(static_cast<LONG>(job->dirty[2]), ow), std::min<LONG>(static_cast<LONG>(job->dirty[3]), oh)};
  }
  p->SubRectCnt = 1;
  p->pDstSubRects = &sub;
  p->MultipassOffset = 0;
  D3DDDI_PATCHLOCATIONLIST* first = p->pPatchLocationListOut;
  ZtgmPackedPixelPass3D(context, job, p, dmaAtEntry);
  // The output buffer stays where it is: its address goes in now, and the
  // later patch (which sees the primary in entry 2 again) leaves it.
  ZtgmPatchEntriesNow(adapter, dmaAtEntry, first, p->pPatchLocationListOut, kTargetEntry,
                      &p->pAllocationList[kTargetEntry]);
  ZtgmRestorePresentArgs(p, kept);
  return 0;
}

void ZtgmPresentPackedPixel(AdapterContext* adapter, KmdContext* context, DXGKARG_PRESENT* p, uint32_t s,
                            uint8_t* dmaAtEntry) {
  GpuAdapterState& g = adapter->gpu;
  if (s >= kPackedPixelSources) return;
  PackedPixelRecord& r = g.packedRecords[s];
  const bool twoOutputs = r.layoutKind >= 6 && r.layoutKind <= 8;
  p->DmaSize += kPassReserve * (twoOutputs ? 2 : 1);
  if (adapter->softwareCursorEnabled) p->DmaSize += kCursorReserve;
  if (!r.outputDevice) return;
  ZtgmSoftwareCursorDraw(adapter, p, dmaAtEntry);

  const uint32_t written = 1 - (r.bufferIndex & 1);
  PackedPixelJob job{};
  job.jobMode = r.jobMode;
  job.recordSize = 32;
  job.outputWidth = r.outputWidth;
  job.outputHeight = r.outputHeight;
  job.target = g.reservedScanOut[s][written];
  job.outputFormat = r.outputFormat;
  job.valid = r.valid;
  job.flagWord = s << 1;
  job.lutKind = r.lutKind;
  job.orientation = r.orientation;
  bool refresh = false;
  for (uint32_t k = 0; k < kPresentSources; ++k) refresh = refresh || g.fullRefresh[k];
  if (refresh) {
    uint32_t w = g.present.presentedGeometry[s][0], h = g.present.presentedGeometry[s][1];
    if (r.orientation == 2 || r.orientation == 4) std::swap(w, h);
    for (uint32_t* box : g.dirtyBoxes[s]) {
      box[0] = box[1] = 0;
      box[2] = w;
      box[3] = h;
    }
    if (s < kPresentSources) g.fullRefresh[s] = 0;
  }
  if (job.jobMode != kWholeSurfaceJob) std::memcpy(job.dirty, g.dirtyBoxes[s][written], sizeof(job.dirty));

  // The look-up table: the device's own, a float copy of it, or gamma
  // words built from the palette.
  const uint32_t set = r.secondOfPair == 2 ? 1 : 0;
  DeviceContext* device = ZtgmGetDeviceContextFromDeviceType(adapter, r.outputDevice);
  const bool lutOn = device && device->lutEnabled[set];
  float* floats = nullptr;
  uint32_t* gamma = nullptr;
  if (lutOn) {
    job.flagWord |= kLutInUse;
    const uint32_t* table = ZtgmPackedPixelDeviceLut(adapter, r.outputDevice, set, r.lutKind);
    if (r.lutKind == 4 || r.lutKind == 1 || r.lutKind == 2) {
      job.lut = table;
    } else if (r.lutMode == 4) {
      job.jobMode = kFloatLutJob;
      floats = static_cast<float*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kFloatLutEntries * 4, kLutTag));
      if (floats && table) {
        PVOID fp = nullptr;
        const bool saved = ZtgmSaveFloatingPointState(&fp) == STATUS_SUCCESS;
        for (uint32_t i = 0; i < kFloatLutEntries; ++i) floats[i] = static_cast<float>(table[i]) / 255.0f;
        if (saved) ZtgmRestoreFloatingPointState(fp);
        job.lut = reinterpret_cast<const uint32_t*>(floats);
      }
    }
  }
  const bool gammaKind = r.lutKind != 1 && r.lutKind != 2 && r.lutKind != 4;
  if (gammaKind && r.lutMode == 1) {
    const uint8_t* palette = g.present.palettes[s][0];
    job.lut = reinterpret_cast<const uint32_t*>(palette);
    const auto* entries = reinterpret_cast<const GammaLutEntry*>(
        lutOn ? ZtgmPackedPixelDeviceLut(adapter, r.outputDevice, set, r.lutKind) : nullptr);
    if (entries) gamma = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kGammaWords * 4, kLutTag));
    if (gamma) {
      ZtgmBuildGammaWordsFromLut(adapter, palette, entries, gamma);
      job.lut = gamma;
    }
  }

  if ((r.lutKind == 1 || r.lutKind == 2) && twoOutputs) {
    job.layoutCode = r.passLayoutCodes & 0xFFFF;
    job.flip = (r.flipWord & 0xFFFF) ? 1 : 0;
    ZtgmBuildPackedPixelBlit(&job, dmaAtEntry, p, context);
    queueDone(adapter, p, s, written);
    job.layoutCode = r.passLayoutCodes >> 16;
    job.flip = (r.flipWord >> 16) ? 1 : 0;
    job.target = g.reservedScanOut[kPackedPixelSecondOutput][written];
    ZtgmBuildPackedPixelBlit(&job, dmaAtEntry, p, context);
    queueDone(adapter, p, kPackedPixelSecondOutput, written);
  } else {
    job.flip = r.flipWord;
    if (job.jobMode != kWholeSurfaceJob) job.layoutCode = r.layoutKind;
    ZtgmBuildPackedPixelBlit(&job, dmaAtEntry, p, context);
    queueDone(adapter, p, s, written);
  }
  ZtgmSoftwareCursorRestore(adapter, p, dmaAtEntry);

  r.bufferIndex = written;
  // The buffer just converted is up to date; the other keeps what it lacks.
  emptyBox(g.dirtyBoxes[s][written]);
  if (floats) ZtgmFreePool(floats);
  if (gamma) ZtgmFreePool(gamma);
}

uint32_t ZtgmPackedPixelLayoutKind(AdapterContext* adapter, uint32_t source) {
  return source < kPackedPixelSources ? adapter->gpu.packedRecords[source].layoutKind : 0;
}
