// DxgkDdiRenderKm: the graphics kernel's GDI operations (BitBlt,
// ColorFill, AlphaBlend, StretchBlt, TransparentBlt, ClearTypeBlend) drawn
// with the 2D engine where it does them exactly, else handed to the 3D
// engine; resumable per command and sub-rectangle when the DMA buffer or
// the patch list runs out.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/blit_builder.h"
#include "gpu/engine_2d.h"
#include "gpu/render_patch.h"

namespace {

constexpr uint32_t kRoom3D = 1556;
constexpr uint32_t kRoom2D = 144;
constexpr uint32_t kWorkAreaBytes = 1828;
constexpr uint32_t kPatchesPerRect = 12;
constexpr LONG kNarrowRows = 8191;
constexpr uint32_t kSystemStaging = 2;
constexpr uint32_t kSystemExisting = 5;
constexpr uint32_t kCommandHead = 8;  // opcode and record size

// BitBlt rows 1-4 and ColorFill rows 1-6; the last row of each takes the
// explicit code.
constexpr uint8_t kBitBltRops[] = {0xCC, 0x66, 0x88, 0xEE};
constexpr uint8_t kColorFillRops[] = {0xF0, 0x5A, 0xA5, 0x55, 0xA0, 0xFA};

bool ropOf(uint32_t rop, const uint8_t* table, uint32_t rows, uint32_t* code) {
  const uint32_t value = rop & 0xFFFF;
  if (value >= 1 && value <= rows) {
    *code = table[value - 1];
    return true;
  }
  if (value == rows + 1) {
    *code = (rop >> 16) & 0xFF;
    return true;
  }
  return false;
}

LONG widthOf(const RECT& r) { return r.right - r.left; }
LONG heightOf(const RECT& r) { return r.bottom - r.top; }
bool sameSize(const RECT& a, const RECT& b) { return widthOf(a) == widthOf(b) && heightOf(a) == heightOf(b); }

bool systemMemory(const KmdAllocation* a) {
  return a && (a->gdiSurfaceType == kSystemStaging || a->gdiSurfaceType == kSystemExisting);
}

// The blend colour of a ClearType blend: the second colour from Windows 7's
// build 7072 on.
uint32_t blendColour(const DXGK_GDIARG_CLEARTYPEBLEND& a) {
  RTL_OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  RtlGetVersion(&v);
  const bool newer = v.dwMajorVersion > 6 || v.dwMinorVersion > 1 || v.dwBuildNumber >= 7072;
  return newer ? a.Color2 : a.Color;
}

// The decoded operation of one command record: its rectangles, sub-rectangles
// and which engine draws it.
struct Operation {
  RenderKmOp op;
  uint32_t subRects;
  const RECT* subRectList;
  bool use3D;
};

size_t argumentBytes(uint32_t opcode) {
  switch (opcode) {
    case DXGK_GDIOP_BITBLT: return sizeof(DXGK_GDIARG_BITBLT);
    case DXGK_GDIOP_COLORFILL: return sizeof(DXGK_GDIARG_COLORFILL);
    case DXGK_GDIOP_ALPHABLEND: return sizeof(DXGK_GDIARG_ALPHABLEND);
    case DXGK_GDIOP_STRETCHBLT: return sizeof(DXGK_GDIARG_STRETCHBLT);
    case DXGK_GDIOP_TRANSPARENTBLT: return sizeof(DXGK_GDIARG_TRANSPARENTBLT);
    case DXGK_GDIOP_CLEARTYPEBLEND: return sizeof(DXGK_GDIARG_CLEARTYPEBLEND);
    default: return 0;
  }
}

KmdAllocation* allocationAt(const DXGKARG_RENDER* args, uint32_t index, bool* ok) {
  if (!args->pAllocationList || index >= args->AllocationListSize) {
    *ok = false;
    return nullptr;
  }
  auto* a = static_cast<KmdAllocation*>(args->pAllocationList[index].hDeviceSpecificAllocation);
  if (!a) *ok = false;
  return a;
}

// Fills the operation from a command; STATUS_INVALID_PARAMETER for a Rop
// outside the tables or an allocation index the list does not hold.
NTSTATUS decode(const DXGKARG_RENDER* args, const DXGK_RENDERKM_COMMAND* c, Operation* o) {
  std::memset(o, 0, sizeof(*o));
  RenderKmOp& op = o->op;
  op.opcode = c->OpCode;
  op.command = c;
  bool ok = true;
  auto copyOf = [&](const RECT& src, const RECT& dst, uint32_t srcIndex, uint32_t dstIndex, uint32_t n,
                    const RECT* list) {
    op.sourceRect = src;
    op.targetRect = dst;
    op.sourceIndex = srcIndex;
    op.targetIndex = dstIndex;
    op.source = allocationAt(args, srcIndex, &ok);
    op.target = allocationAt(args, dstIndex, &ok);
    o->subRects = n;
    o->subRectList = list;
  };
  switch (c->OpCode) {
    case DXGK_GDIOP_BITBLT: {
      const DXGK_GDIARG_BITBLT& a = c->Command.BitBlt;
      if (!ropOf(a.Rop, kBitBltRops, 4, &op.rop)) {
        ZTG_PRINT(0, "ZtGRenderKM_mrd() Invalid RenderKM BitBlt ROP found.\n");
        return STATUS_INVALID_PARAMETER;
      }
      copyOf(a.SrcRect, a.DstRect, a.SrcAllocationIndex, a.DstAllocationIndex, a.NumSubRects, a.pSubRects);
      op.sourcePitch = a.SrcPitch;
      op.targetPitch = a.DstPitch;
      if (ok) o->use3D = op.source->bitsPerElement == 8 || op.target->bitsPerElement == 8;
      break;
    }
    case DXGK_GDIOP_COLORFILL: {
      const DXGK_GDIARG_COLORFILL& a = c->Command.ColorFill;
      if (!ropOf(a.Rop, kColorFillRops, 6, &op.rop)) {
        ZTG_PRINT(0, "ZtGRenderKM_mrd() Invalid RenderKM ColorFill ROP found.\n");
        return STATUS_INVALID_PARAMETER;
      }
      op.targetRect = a.DstRect;
      op.targetIndex = a.DstAllocationIndex;
      op.target = allocationAt(args, a.DstAllocationIndex, &ok);
      op.colour = a.Color;
      o->subRects = a.NumSubRects;
      o->subRectList = a.pSubRects;
      break;
    }
    case DXGK_GDIOP_ALPHABLEND: {
      const DXGK_GDIARG_ALPHABLEND& a = c->Command.AlphaBlend;
      copyOf(a.SrcRect, a.DstRect, a.SrcAllocationIndex, a.DstAllocationIndex, a.NumSubRects, a.pSubRects);
      op.rop = 0xCC;
      op.sourcePitch = a.SrcPitch;
      op.targetPitch = a.DstPitch;
      op.constantAlpha = a.SourceConstantAlpha;
      op.alphaFormat = a.AlphaFormat;
      o->use3D = !sameSize(a.SrcRect, a.DstRect) || (a.SourceConstantAlpha != 255 && a.AlphaFormat != 0);
      break;
    }
    case DXGK_GDIOP_STRETCHBLT: {
      const DXGK_GDIARG_STRETCHBLT& a = c->Command.StretchBlt;
      copyOf(a.SrcRect, a.DstRect, a.SrcAllocationIndex, a.DstAllocationIndex, a.NumSubRects, a.pSubRects);
      op.rop = 0xCC;
      op.sourcePitch = a.SrcPitch;
      op.targetPitch = a.DstPitch;
      o->use3D = !sameSize(a.SrcRect, a.DstRect);
      break;
    }
    case DXGK_GDIOP_TRANSPARENTBLT: {
      const DXGK_GDIARG_TRANSPARENTBLT& a = c->Command.TransparentBlt;
      copyOf(a.SrcRect, a.DstRect, a.SrcAllocationIndex, a.DstAllocationIndex, a.NumSubRects, a.pSubRects);
      op.rop = 0xCC;
      op.sourcePitch = a.SrcPitch;
      op.targetPitch = a.DstPitch;
      op.colourKey = a.Color;
      op.honorAlpha = a.Flags & DXGK_TRANSPARENTBLT_HONORALPHA;
      if (ok) o->use3D = !sameSize(a.SrcRect, a.DstRect) || op.source->swizzled != op.target->swizzled;
      break;
    }
    case DXGK_GDIOP_CLEARTYPEBLEND: {
      const DXGK_GDIARG_CLEARTYPEBLEND& a = c->Command.ClearTypeBlend;
      op.rop = 0xCC;
      op.targetRect = a.DstRect;
      op.sourceRect = RECT{a.DstRect.left + a.DstToAlphaOffsetX, a.DstRect.top + a.DstToAlphaOffsetY,
                           a.DstRect.right + a.DstToAlphaOffsetX, a.DstRect.bottom + a.DstToAlphaOffsetY};
      op.sourceIndex = a.AlphaSurfAllocationIndex;
      op.targetIndex = a.DstAllocationIndex;
      op.source = allocationAt(args, a.AlphaSurfAllocationIndex, &ok);
      op.target = allocationAt(args, a.DstAllocationIndex, &ok);
      op.sourcePitch = static_cast<int32_t>(a.AlphaSurfPitch);
      op.colour = a.Color;
      op.blendColour = blendColour(a);
      // A gamma table is read from the gamma surface: it must be in the
      // list, and the table (512 bytes each) inside the surface.
      if (a.Gamma != kClearTypeNoGamma) {
        const KmdAllocation* gamma = allocationAt(args, a.GammaSurfAllocationIndex, &ok);
        if (gamma && gamma->size && (uint64_t{a.Gamma} + 1) * kClearTypeGammaTableBytes > gamma->size) ok = false;
      }
      o->subRects = a.NumSubRects;
      o->subRectList = a.pSubRects;
      o->use3D = true;
      break;
    }
    default: break;
  }
  return ok ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

// 2D operand pitch: the operation's pitch for a system-memory surface.
uint32_t pitchFor(const KmdAllocation* a, int32_t given) {
  return systemMemory(a) ? static_cast<uint32_t>(given) : a->pitch;
}

uint32_t transparentKeyMask(const RenderKmOp* op) {
  const uint32_t f = op->source->format;
  if (f == 81 || f == 87) return 0x00FFFFFFu;
  if ((f == 28 || f == 80) && !op->honorAlpha) return 0x00FFFFFFu;
  return 0xFFFFFFFFu;
}

}  // namespace

NTSTATUS ZtGRenderKM2D_mrd(KmdContext* context, RenderKmOp* op) {
  ZTG_PRINT(2, "ZtGRenderKM2D_mrd() entered.\n");
  (void)context;
  Dma2DWriter* w = op->dma;
  const bool fill = op->opcode == DXGK_GDIOP_COLORFILL;
  const bool bitblt = op->opcode == DXGK_GDIOP_BITBLT;
  // A system-memory surface below row 8,191 is addressed from its top row
  // (the patched address moves down, the rectangle up) so that the narrow
  // row field of the engine reaches it; such a rectangle writes its
  // addresses again.
  RECT src = op->sourceRect, dst = op->targetRect;
  uint32_t sourceOffset = 0, targetOffset = 0;
  bool first = op->first;
  const uint32_t srcPitch = fill ? 0 : pitchFor(op->source, op->sourcePitch);
  const uint32_t dstPitch = bitblt ? pitchFor(op->target, op->targetPitch) : op->target->pitch;
  if (!fill && systemMemory(op->source) && src.bottom >= kNarrowRows + 1) {
    sourceOffset = static_cast<uint32_t>(src.top) * srcPitch;
    src.bottom -= src.top;
    src.top = 0;
    first = true;
  }
  if (bitblt && systemMemory(op->target) && dst.bottom >= kNarrowRows + 1) {
    targetOffset = static_cast<uint32_t>(dst.top) * dstPitch;
    dst.bottom -= dst.top;
    dst.top = 0;
    first = true;
  }
  if (first) {
    Ztgm2DPut(w, 0x55004802u);
    Ztgm2DPutAddress(w, op->targetIndex, 2, 2, targetOffset, true);
    Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 1));
    Ztgm2DPut(w, 0xFFFFFFFFu);
  }
  uint32_t word;
  if (fill) {
    if (first) {
      Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 4));
      Ztgm2DPut(w, op->colour);
      Ztgm2DPut(w, Ztgm2DRegPacketHeader(2, kBlock2D, 2));
      Ztgm2DPut(w, 0xFFFFFFFFu);
      Ztgm2DPut(w, 0xFFFFFFFFu);
    }
    word = 0x59000000u | op->rop << 16 | 0x2780u | (first ? 0x8000u : 0u);
  } else {
    word = 0x59000000u | op->rop << 16 | 0x2100u | (first ? 0x9000u : 0u);
    if (op->opcode == DXGK_GDIOP_TRANSPARENTBLT) {
      ZTG_PRINT(3, "ZtGRenderKM2D_mrd() DXGK_GDIOP_TRANSPARENTBLT.\n");
      word |= 0x10;
      if (first) {
        Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 8));
        Ztgm2DPut(w, transparentKeyMask(op));
        Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 9));
        Ztgm2DPut(w, op->colourKey);
      }
    } else if (op->opcode == DXGK_GDIOP_ALPHABLEND) {
      ZTG_PRINT(3, "ZtGRenderKM2D_mrd() DXGK_GDIOP_ALPHABLEND.\n");
      if (op->constantAlpha != 255) {
        word |= 0x1;
        if (first) {
          Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 4));
          Ztgm2DPut(w, op->constantAlpha << 24);
          Ztgm2DPut(w, Ztgm2DRegPacketHeader(2, kBlock2D, 2));
          Ztgm2DPut(w, 0xFFFFFFFFu);
          Ztgm2DPut(w, 0xFFFFFFFFu);
        }
      }
      if (op->alphaFormat != 0) word |= 0x2;
      if ((word & 3) == 3)
        ZTG_PRINT(0, "ZtGRenderKM2D_mrd() Constant & per Pixel Alpha Blend not supported by 2D engine.\n");
    } else if (bitblt && op->rop != 0xCC) {
      ZTG_PRINT(3, "ZtGRenderKM2D_mrd() DXGK_GDIOP_BITBLT ROP = 0x%x.\n", op->rop);
    }
  }
  Ztgm2DPut(w, word);
  if (first) {
    Ztgm2DPutAddress(w, op->targetIndex, 2, 2, targetOffset, true);
    Ztgm2DPut(w, Ztgm2DDescriptor(op->target->swizzled, op->target->format, dstPitch));
    if (!fill) {
      Ztgm2DPutAddress(w, op->sourceIndex, 1, 1, sourceOffset, false);
      Ztgm2DPut(w, Ztgm2DDescriptor(op->source->swizzled, op->source->format, srcPitch));
    }
  }
  if (!fill) Ztgm2DPut(w, Ztgm2DPoint(src.left, src.top, true));
  Ztgm2DPut(w, Ztgm2DPoint(dst.left, dst.top, true));
  Ztgm2DPut(w, Ztgm2DSize(static_cast<uint32_t>(widthOf(dst)), static_cast<uint32_t>(heightOf(dst)), true));
  return STATUS_SUCCESS;
}

NTSTATUS ZtGRenderKM_mrd(const HANDLE hContext, DXGKARG_RENDER* args) {
  ZTG_PRINT(2, "ZtGRenderKM_mrd() entered.\n");
  auto* context = static_cast<KmdContext*>(hContext);
  if (!context || !context->device || !args) return STATUS_INVALID_PARAMETER;
  if (!args->pDmaBuffer || args->DmaSize == 0) {
    ZTG_PRINT(0, "ZtGRenderKM_mrd() DMA buffer too small.\n");
    return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  }
  AdapterContext* adapter = context->device->adapter;
  DmaBufferPrivateData* pd = nullptr;
  if (args->pDmaBufferPrivateData && args->DmaBufferPrivateDataSize >= sizeof(DmaBufferPrivateData)) {
    pd = static_cast<DmaBufferPrivateData*>(args->pDmaBufferPrivateData);
    std::memset(pd, 0, sizeof(*pd));
    pd->flags = 2;
    pd->buffer = args->pDmaBuffer;
    pd->hwContextBufferId = 0;
  }
  auto* start = static_cast<uint8_t*>(args->pDmaBuffer);
  const uint8_t* end = start + args->DmaSize;
  const D3DDDI_PATCHLOCATIONLIST* patchEnd =
      args->pPatchLocationListOut ? args->pPatchLocationListOut + args->PatchLocationListOutSize : nullptr;
  Dma2DWriter w{adapter, start, static_cast<uint32_t*>(args->pDmaBuffer), args->pPatchLocationListOut,
                args->pAllocationList, 0};
  const auto* stream = static_cast<const uint8_t*>(args->pCommand);
  uint32_t offset = args->MultipassOffset >> 16;
  uint32_t firstRect = args->MultipassOffset & 0xFFFF;
  void* workArea = nullptr;
  BlitRequest request{};
  NTSTATUS status = STATUS_SUCCESS;
  uint32_t resume = 0;
  while (status == STATUS_SUCCESS && stream && offset + kCommandHead <= args->CommandLength) {
    const auto* c = reinterpret_cast<const DXGK_RENDERKM_COMMAND*>(stream + offset);
    const uint32_t size = c->CommandSize;
    // A record must hold its own arguments and lie inside the stream.
    if (size < kCommandHead || size > args->CommandLength - offset) {
      ZTG_PRINT(0, "ZtGRenderKM_mrd() Invalid RenderKM command found.\n");
      status = STATUS_INVALID_PARAMETER;
      break;
    }
    if (c->OpCode == DXGK_GDIOP_ESCAPE) {
      offset += size;
      firstRect = 0;
      continue;
    }
    const size_t need = argumentBytes(c->OpCode);
    if (need == 0 || size < offsetof(DXGK_RENDERKM_COMMAND, Command) + need) {
      ZTG_PRINT(0, "ZtGRenderKM_mrd() Invalid RenderKM command found.\n");
      status = STATUS_INVALID_PARAMETER;
      break;
    }
    Operation o;
    status = decode(args, c, &o);
    if (status != STATUS_SUCCESS) break;
    const uint32_t count = o.subRects ? o.subRects : 1;
    bool first = true;
    for (uint32_t i = firstRect; i < count; ++i) {
      RECT dst = o.op.targetRect, src = o.op.sourceRect;
      if (o.subRectList) {
        const RECT& sub = o.subRectList[i];
        src = RECT{src.left + sub.left - dst.left, src.top + sub.top - dst.top, src.left + sub.right - dst.left,
                   src.top + sub.bottom - dst.top};
        dst = sub;
      }
      if (widthOf(dst) <= 0 || heightOf(dst) <= 0) continue;
      const uint32_t room = o.use3D ? kRoom3D : kRoom2D;
      const bool patchShort = !w.patch || static_cast<size_t>(patchEnd - w.patch) < kPatchesPerRect;
      if (static_cast<size_t>(end - reinterpret_cast<uint8_t*>(w.write)) < room || patchShort) {
        resume = offset << 16 | i;
        status = STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
        break;
      }
      if (o.use3D && !workArea) {
        workArea = ZtgmAllocPool(ZTGM_POOL_NONPAGED, kWorkAreaBytes, ZTGM_POOL_TAG);
        if (!workArea) {
          status = STATUS_INSUFFICIENT_RESOURCES;
          break;
        }
      }
      RenderKmOp op = o.op;
      op.sourceRect = src;
      op.targetRect = dst;
      op.clipRect = dst;
      op.first = first;
      op.workArea = workArea;
      op.request = &request;
      op.dma = &w;
      w.splitOffset = Ztgm2DOffset(&w);
      status = o.use3D ? ZtGRenderKM3D_mrd(context, &op) : ZtGRenderKM2D_mrd(context, &op);
      if (status != STATUS_SUCCESS) break;
      first = src.bottom > kNarrowRows || dst.bottom > kNarrowRows;
    }
    if (status != STATUS_SUCCESS) break;
    offset += size;
    firstRect = 0;
  }
  if (workArea) ZtgmFreePool(workArea);
  args->MultipassOffset = status == STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER ? resume : 0;
  const uint32_t used = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(w.write) - start);
  args->pDmaBuffer = w.write;
  args->DmaSize -= used;
  args->pPatchLocationListOut = w.patch;
  if (pd) args->pDmaBufferPrivateData = static_cast<uint8_t*>(args->pDmaBufferPrivateData) + sizeof(DmaBufferPrivateData);
  return status;
}
