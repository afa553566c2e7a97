// RenderKm's 3D engine: the GDI operations the 2D engine cannot do exactly
// (stretches, constant with per-pixel alpha, colour keys across tilings,
// ClearType) drawn one rectangle at a time as a blit program. The first
// rectangle of an operation fills the request and the program's shader-area
// slots; every rectangle builds, copies the program into the DMA buffer and
// adds its patch entries. A 24-row ClearType alpha rectangle is first
// copied into the scratch buffer with the 2D engine.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/blit_builder.h"
#include "gpu/engine_2d.h"
#include "gpu/gart_buffers.h"
#include "gpu/paging_buffer.h"

namespace {

constexpr uint32_t kKorvu = 14;
constexpr uint32_t kScratchBytes = 0x100000;
constexpr uint32_t kScratchAlign = 0x4000;
constexpr uint32_t kStagedRows = 24;
constexpr uint32_t kScratchTiled = 0x1000000;
constexpr uint32_t kProgramCacheInvalidate = 0x56003418;
constexpr uint32_t kProgramCacheMask = 0xFFFFF000;
constexpr uint32_t kHonorAlphaFlags = kBlitColourConstant | kBlitAllChannels;

// Index-table entries of the blit program this path writes. The constant
// sets are a cache packet (header, address, range mask) and the register
// that points the pixel program at the constants.
enum Entry : uint32_t {
  kVertexAddress = 2, kConstantHeader = 3, kConstantAddress = 4, kConstantData = 5, kKeyConstant2 = 13,
  kKeyConstant3 = 14, kSourceTexture = 16, kSourceTextureKorvu = 17, kSecondTextureKorvu = 18, kSecondTexture = 19,
  kRangeMask = 25, kConstantBase = 26, kConstantBase2 = 27, kRangeEnd = 28, kVertexProgram = 29, kBlendControl = 31,
  kKeyProgramCache = 32, kKeyProgram = 33, kKeyProgramMask = 34, kPixelProgram = 35, kBlendFence = 40,
  kConstantRegister = 41, kConstantCache = 42,
  kConstantBuffer = 43, kConstantCacheAddress = 44, kConstantMask = 45, kSecondSetBuffer = 50, kThirdSetBuffer = 51,
  kSecondSetAddress = 52, kThirdSetAddress = 53, kSourceAddress = 54, kSecondAddress = 55, kSecondAddress2 = 56,
  kTargetAddress = 59, kBlendWord = 60, kBlendConstantHeader = 61, kBlendConstant = 62, kTargetFormat = 66,
  kSourceAddress2 = 72,
};

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

LONG widthOf(const RECT& r) { return r.right - r.left; }
LONG heightOf(const RECT& r) { return r.bottom - r.top; }

// A ClearType blend whose 24 alpha rows fit the scratch buffer from its
// 16 KB boundary and whose alpha surface is linear reads a staged copy.
bool stagesAlphaRows(AdapterContext* adapter, const RenderKmOp* op, const DXGK_GDIARG_CLEARTYPEBLEND* ct) {
  if (!ct || ct->Gamma != kClearTypeNoGamma || op->source->swizzled) return false;
  if (heightOf(op->sourceRect) != static_cast<LONG>(kStagedRows)) return false;
  const uint64_t rows = uint64_t{kStagedRows} * op->source->pitch;
  return rows <= kScratchBytes - adapter->region1MOffset % kScratchAlign;
}

// The 2D copy of the alpha rows to the scratch buffer (marked tiled there),
// then the wait for it: 72 bytes.
void stageAlphaRows(AdapterContext* adapter, const RenderKmOp* op) {
  Dma2DWriter* w = op->dma;
  const KmdAllocation* alpha = op->source;
  const uint32_t scratch = adapter->region1MOffset;
  Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 1));
  Ztgm2DPut(w, 0xFFFFFFFFu);
  Ztgm2DPut(w, 0x59CCB100u);
  Ztgm2DPut(w, scratch & ~(kScratchAlign - 1));
  Ztgm2DPut(w, (alpha->format & 0xFF) << 16 | (alpha->pitch & 0xFFFF) | kScratchTiled);
  Ztgm2DPutAddress(w, op->sourceIndex, 1, 1, 0, false);
  Ztgm2DPut(w, Ztgm2DDescriptor(alpha->swizzled, alpha->format, alpha->pitch));
  Ztgm2DPut(w, Ztgm2DPoint(op->sourceRect.left, op->sourceRect.top, true));
  Ztgm2DPut(w, 0);
  Ztgm2DPut(w, Ztgm2DSize(static_cast<uint32_t>(widthOf(op->sourceRect)), kStagedRows, true));
  const uint32_t tail[] = {0x54005803u, 0x55004802u, scratch, 0x55000008u, 1, 0x55360004u, 1, 0x18040000u};
  for (uint32_t v : tail) Ztgm2DPut(w, v);
}

// The request of an operation's rectangles: the two surfaces, the source
// pitch the operation gives (a half pitch reads the surface as twice as
// many rows of half the width), no filtering and the clip rectangle.
void fillRequest(BlitRequest* r, const RenderKmOp* op, bool clearType) {
  *r = BlitRequest{};
  ZtgmFillBlitRequest(r, op->source, op->target);
  if (op->sourcePitch != 0 || clearType) {
    r->sourcePitch = static_cast<uint32_t>(op->sourcePitch);
    if (uint64_t{r->sourcePitch} * 2 == op->source->pitch) {
      r->sourceWidth /= 2;
      r->sourceTilePitch /= 2;
      r->sourcePixelPitch /= 2;
      r->sourceHeight *= 2;
      r->sourceRows *= 2;
    }
  }
  r->flags |= kBlitNoFilter | kBlitScissorClip;
}

// The pixel program, its constants and the request's colour words by
// operation (`b` the shader area's address, `k` the chip-14 shift of the
// keyed copy's constants).
void operationSlots(const RenderKmOp* op, BlitRequest* r, uint32_t* program, const uint32_t* index, uint32_t b,
                    uint32_t k) {
  auto at = [&](uint32_t entry) -> uint32_t& { return program[index[entry]]; };
  auto blendWord = [&](uint32_t bits) { at(kBlendWord) = (at(kBlendWord) & 0xFC000000u) | bits; };
  constexpr uint32_t kSourceOver = 0x1u | 0xA0u | 0x2000u | 0x140000u;
  constexpr uint32_t kConstantOver = 0xDu | 0x1C0u | 0x1A000u | 0x380000u;
  switch (op->opcode) {
    case DXGK_GDIOP_TRANSPARENTBLT:
      r->colour = op->colourKey;
      if (op->honorAlpha) {
        r->flags |= kHonorAlphaFlags;
        at(kConstantAddress) = at(kConstantBuffer) = at(kConstantCacheAddress) = b + 0x3400;
        at(kPixelProgram) = b + 0x3100;
      } else {
        r->flags = (r->flags | kBlitColourConstant) & ~kBlitAllChannels;
        // The key's memory writes change the program's own words: the
        // packet before the key program's address invalidates the
        // instruction cache over it (as the client's keyed fill does),
        // so that the address is not read as a packet header.
        at(kKeyProgramCache) = kProgramCacheInvalidate;
        at(kKeyProgram) = at(kPixelProgram) = b + 0x300;
        at(kKeyProgramMask) = kProgramCacheMask;
        at(kConstantAddress) = b + 0x300 + k;
        at(kKeyConstant2) = b + 0x368 + k;
        at(kKeyConstant3) = b + 0x398 + k;
      }
      break;
    case DXGK_GDIOP_ALPHABLEND: {
      const uint32_t alpha = floatBits(static_cast<float>(op->constantAlpha) / 255.0f);
      at(kTargetFormat) |= 0xB0000u;
      if (op->constantAlpha != 255 && op->alphaFormat == 0) {
        blendWord(kConstantOver);
        at(kBlendConstantHeader) = ZtgmRegPacketHeader(0, 4, 22, 3);
        for (uint32_t i = 0; i < 4; ++i) at(kBlendConstant + i) = alpha;
        at(kPixelProgram) = b + 0x200;
      } else if (op->constantAlpha == 255 && op->alphaFormat != 0) {
        blendWord(kSourceOver);
        at(kPixelProgram) = b + 0x200;
      } else {
        // Both alphas (or neither): the program scales the texel by the
        // constant alpha it finds in the constant table.
        blendWord(kSourceOver);
        at(kConstantHeader) = 0x41440003u;
        for (uint32_t i = 0; i < 4; ++i) at(kConstantData + i) = alpha;
        at(kConstantAddress) = at(kConstantBuffer) = at(kConstantCacheAddress) = b + 0x3400;
        at(kConstantCache) = 0x56003408u;
        at(kConstantMask) = 0xFFFFFF00u;
        at(kConstantRegister) = 0x240034D0u;
        at(kBlendControl) = (at(kBlendControl) & ~0x1E00u) | 0x100u;
        at(kPixelProgram) = b + 0x3300;
      }
      break;
    }
    case DXGK_GDIOP_CLEARTYPEBLEND: {
      const DXGK_GDIARG_CLEARTYPEBLEND& ct = op->command->Command.ClearTypeBlend;
      r->colour = op->colour;
      r->blendColour = op->blendColour;
      if (ct.Gamma == kClearTypeNoGamma) {
        r->flags = (r->flags | kBlitBlend) & ~kBlitBlendConstants;
        at(kConstantAddress) = at(kConstantBuffer) = at(kConstantCacheAddress) = b + 0x3500;
        at(kPixelProgram) = b + 0x3600;
      } else {
        r->flags |= kBlitBlend | kBlitBlendConstants;
        at(kConstantAddress) = at(kThirdSetBuffer) = at(kThirdSetAddress) = b + 0x3400;
        at(kKeyConstant2) = b + 0x3470;
        at(kPixelProgram) = b + 0x3900;
      }
      break;
    }
    default:  // BitBlt and StretchBlt: a plain copy whatever the ROP
      at(kPixelProgram) = b + 0x200;
      break;
  }
  at(kVertexAddress) = at(kConstantBase) = at(kConstantBase2) = b;
  at(kRangeEnd) = b + 0xFC;
  at(kVertexProgram) = b + 0x100;
  at(kRangeMask) = ZtgmRangeMask(b, 256);
}

}  // namespace

NTSTATUS ZtGRenderKM3D_mrd(KmdContext* context, RenderKmOp* op) {
  ZTG_PRINT(2, "ZtGRenderKM3D_mrd() entered.\n");
  if (!op->workArea || !op->request || !op->source || !op->target || !op->command) return STATUS_INVALID_PARAMETER;
  AdapterContext* adapter = context->device->adapter;
  Dma2DWriter* w = op->dma;
  BlitRequest* r = op->request;
  auto* program = static_cast<uint32_t*>(op->workArea);
  uint32_t* index = program + kBlitProgramDwords;
  const uint32_t chip = adapter->genericChipId;
  const bool korvu = chip == kKorvu;
  const uint32_t b = adapter->gartBuffers.shaderBase + kShaderAreaOffset;
  const bool clearType = op->opcode == DXGK_GDIOP_CLEARTYPEBLEND;
  const DXGK_GDIARG_CLEARTYPEBLEND* ct = clearType ? &op->command->Command.ClearTypeBlend : nullptr;

  RECT source = op->sourceRect;
  const bool staged = op->first && stagesAlphaRows(adapter, op, ct);
  if (op->first) {
    if (staged) {
      stageAlphaRows(adapter, op);
      source = RECT{0, 0, widthOf(source), heightOf(source)};
    }
    fillRequest(r, op, clearType);
    ZtgmInitBlitProgram(chip, program);
    ZtgmGetBlitProgramIndex(index);
    operationSlots(op, r, program, index, b, korvu ? 8 : 0);
  }

  // Only the rectangle the rows were staged for reads the scratch copy (as
  // a tiled surface); any later one reads the alpha surface itself.
  r->flags = (r->flags & ~kBlitSourceTiled) | (staged || op->source->swizzled ? kBlitSourceTiled : 0u);
  r->sourceRect = BlitRect{source.left, source.top, source.right, source.bottom};
  r->targetRect = BlitRect{op->targetRect.left, op->targetRect.top, op->targetRect.right, op->targetRect.bottom};
  r->clipRect = BlitRect{op->clipRect.left, op->clipRect.top, op->clipRect.right, op->clipRect.bottom};
  ++adapter->blit3dCount;
  PVOID fp = nullptr;
  const bool saved = ZtgmSaveFloatingPointState(&fp) == STATUS_SUCCESS;
  auto* cursor = reinterpret_cast<uint8_t*>(program);
  ZtgmBuild3DBlit(r, chip, &cursor);
  if (saved) ZtgmRestoreFloatingPointState(fp);
  const bool blend = (r->flags & kBlitBlend) != 0;
  if (korvu) {
    ZtgmChip14BlitSlots(adapter, program, index, b);
    if (blend) program[index[kBlendFence]] = b + 0x710;
  }
  const uint32_t sourceTexture = index[korvu ? kSourceTextureKorvu : kSourceTexture];
  if (staged) {
    const uint32_t scratch = adapter->region1MOffset;
    program[sourceTexture] = (program[sourceTexture] & 0xFFFC0000u) | ((scratch >> 14) & 0x3FFFFu);
    program[index[kSourceAddress]] = program[index[kSourceAddress2]] = scratch;
  } else {
    program[index[kSourceAddress]] = program[index[kSourceAddress2]] = 0;
  }

  uint32_t* copy = w->write;
  std::memcpy(copy, program, kBlitProgramBytes);
  w->write += kBlitProgramDwords;
  Ztgm2DPatchDword(w, copy + index[kTargetAddress], op->targetIndex, 2, 48, 0, true);
  if (!staged) {
    Ztgm2DPatchDword(w, copy + sourceTexture, op->sourceIndex, 1, 35, 0, false);
    Ztgm2DPatchDword(w, copy + index[kSourceAddress], op->sourceIndex, 1, 100, 0, false);
    Ztgm2DPatchDword(w, copy + index[kSourceAddress2], op->sourceIndex, 1, 100, 0, false);
  }
  if (blend) {
    // The target is also read: the blend's second source.
    Ztgm2DPatchDword(w, copy + index[korvu ? kSecondTextureKorvu : kSecondTexture], op->targetIndex, 1, 35, 0, true);
    Ztgm2DPatchDword(w, copy + index[kSecondAddress], op->targetIndex, 1, 100, 0, true);
    Ztgm2DPatchDword(w, copy + index[kSecondAddress2], op->targetIndex, 1, 100, 0, true);
  }
  if (ct && ct->Gamma != kClearTypeNoGamma) {
    const uint32_t table = ct->Gamma * kClearTypeGammaTableBytes;
    const uint32_t gamma = ct->GammaSurfAllocationIndex;
    Ztgm2DPatchDword(w, copy + index[kConstantCacheAddress], gamma, 1, 100, table, false);
    Ztgm2DPatchDword(w, copy + index[kConstantBuffer], gamma, 1, 100, table, false);
    Ztgm2DPatchDword(w, copy + index[kSecondSetAddress], gamma, 1, 100, table + 256, false);
    Ztgm2DPatchDword(w, copy + index[kSecondSetBuffer], gamma, 1, 100, table + 256, false);
  }
  return STATUS_SUCCESS;
}
