// What the two display controllers scan out: DxgkDdiSetVidPnSourceAddress
// programs a source's address and stride into the IGAs that show it (with
// shadow buffers, packed-pixel outputs, surround views and the second IGA
// of a multi-path source); DxgkDdiSetPalette loads an IGA's DAC palette;
// the mode-set callback and the palette-to-gamma conversion.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/debug_print.h"
#include "gpu/engine_2d.h"
#include "gpu/render_patch.h"
#include "gpu/submission.h"

namespace {

// Bit in the present state's option word. While it is set, a mode change recomputes the shadow
// records and an ordinary flip only refreshes the current override address.
constexpr uint32_t kOptionShadowRecords = 1u << 10;
// Bit 31 of the start-address value. The address is written shifted right by two, so it fills bits
// 0-29 at most and never collides with this flag.
constexpr uint32_t kLatchAtBlank = 0x80000000u;
constexpr uint32_t kHalfFloat = 0x3C000000u;
constexpr uint32_t kFormatHalfFloat = 10;
// Distance in bytes from the first IGA's shadow buffer to the second's; both lie in one block that
// starts at shadowBufferBase.
constexpr uint32_t kIga2ShadowOffset = 0xA00000;
constexpr uint32_t kStereoFlipTypes[2] = {15, 16};
constexpr uint32_t kModeRequestViewWord = 7;

// The three half-float scan-out registers of each IGA.
constexpr uint32_t kHalfFloatRegs[2][3] = {{0x8180, 0x81B4, 0x81C4}, {0x81A0, 0x81A4, 0x81E8}};

// A write is dropped silently while the register window is not mapped, so callers need no check of
// their own.
void writeMmio(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  if (adapter->mmioBase) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

bool packedPixel(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }

// The scan-out buffer of a packed-pixel output for a source address: its
// scan-out record for the address, else its first reserved scan-out address.
uint32_t packedPixelBuffer(AdapterContext* adapter, uint32_t output, uint32_t address) {
  GpuAdapterState& gpu = adapter->gpu;
  // The lookup passes no allocation and FALSE for `assign`, and the high address half is 0: only
  // the low 32 bits identify the record.
  if (gpu.sourceHasScanOut[output]) return ZtgmLookupScanoutRecord(adapter, nullptr, address, 0, output, FALSE);
  return gpu.reservedScanOut[output][0];
}

// Returns 0 when the depth has no tile shape. Callers must test for that before they divide by the
// result.
uint32_t tileWidthFor(uint32_t bitsPerPixel) {
  uint32_t w = 0, h = 0;
  return ZtgmTileShape(bitsPerPixel, &w, &h) ? w : 0;
}

// The stride word of a shadow buffer: `width` pixels of the surface.
uint32_t shadowStride(const KmdAllocation* a, uint32_t width) {
  const uint32_t tw = tileWidthFor(a->bitsPerElement);
  // Rounds up so that a partly covered tile still counts: 1366 pixels with tiles 128 wide give
  // (1366 + 127) / 128 = 11 columns.
  const uint32_t columns = tw ? (width + tw - 1) / tw : 0;
  return ZtgmScanoutStrideWord(a->bitsPerElement, a->format, width * a->bitsPerElement / 8, columns, a->swizzled);
}

// Programs the IGA that shows a source; with packed-pixel support its
// output's scan-out buffer, and output 2 on the source's second IGA when the
// source drives a second output.
void programOutputs(AdapterContext* adapter, uint32_t source, uint32_t iga, const KmdAllocation* a,
                    BOOLEAN immediate, BOOLEAN modeChange) {
  // Address and stride come from the present state, not from parameters, so both must be stored
  // for the source before this runs. The allocation only supplies the format, and a null one
  // counts as format 0.
  GpuPresentState& ps = adapter->gpu.present;
  const uint32_t format = a ? a->format : 0;
  const auto address = static_cast<uint32_t>(ps.sourceAddress[source]);
  if (!packedPixel(adapter)) {
    ZtgmProgramIgaScanout(address, ps.sourceStride[source], adapter, source, iga, immediate, format, modeChange);
    return;
  }
  // With packed-pixel support the output index takes the place of the source in the call below.
  // Both outputs share the source's stride word, but each looks up its own scan-out buffer.
  ZtgmProgramIgaScanout(packedPixelBuffer(adapter, source, address), ps.sourceStride[source], adapter, source, iga,
                        immediate, format, modeChange);
  if (ZtgmPackedPixelSecondOutput(adapter, source))
    ZtgmProgramIgaScanout(packedPixelBuffer(adapter, kPackedPixelSecondOutput, address), ps.sourceStride[source],
                          adapter, kPackedPixelSecondOutput, ps.views[source].secondIgaWord, immediate, format,
                          modeChange);
}

}  // namespace

// Builds the stride register's word. A tiled surface uses only `tileColumns` and a linear one only
// `pitch`, so the unused argument may hold anything. Tiled at 32 bits with 15 columns: 0x80000000
// | 15 << 5 | 0x40000000 = 0xC00001E0.
uint32_t ZtgmScanoutStrideWord(uint32_t bitsPerPixel, uint32_t format, uint32_t pitch, uint32_t tileColumns,
                               uint32_t tiled) {
  uint32_t word;
  if (tiled) {
    word = 0x80000000u | tileColumns << 5;
    if (bitsPerPixel == 32) word |= 0x40000000u;
    if (bitsPerPixel == 64) word |= 1;
  } else {
    // Rounding to 64 bytes keeps the low six bits clear for the format flag below: a pitch of 5464
    // becomes 5504 (0x1580), and 0x1582 with the flag.
    word = (pitch + 63) & ~63u;
  }
  if (format == 10 || format == 24 || format == 28 || format == 29 || format == 87) word |= 2;
  return word;
}

// Spreads the low bits of a horizontal pixel offset over bits 16-23, to be ORed into a stride
// word. At 32 bits, x = 1366 (0x556) gives 6 << 16 | 0x10 << 18 = 0x460000; a multiple of 64 gives
// 0. Other depths than 8, 16 and 32 have no panning bits.
uint32_t ZtgmPanningBits(uint32_t x, uint32_t bitsPerPixel, uint32_t tiled) {
  switch (bitsPerPixel) {
    case 8: return tiled ? 0 : (x & 0x1F) << 16;
    case 16: return (x & 0xF) << 16 | (x & 0x70) << 17;
    case 32: return (x & 0x7) << 16 | (x & 0x38) << 18;
    default: return 0;
  }
}

void ZtgmWritePackedPixelWindowRegs(AdapterContext* adapter, uint32_t output, uint32_t iga) {
  PackedPixelOutputRegs regs{};
  ZtgmPackedPixelOutput(adapter, output, &regs);
  // The same 16-bit value goes into both register halves: a first word of 0x12 becomes 0xA012A012.
  const uint32_t w = regs.firstWord | 0xA000;
  writeMmio(adapter, 0x8190, 0x07000700u);
  writeMmio(adapter, 0x81A8, regs.secondWord);
  writeMmio(adapter, 0x81DC, w | w << 16);
  writeMmio(adapter, 0x81F8, 0x10010001u);
  if (iga == 1) {
    writeMmio(adapter, 0x81AC, regs.secondWord);
    writeMmio(adapter, 0x820C, 0x10010001u);
  }
}

void ZtgmProgramIgaScanout(uint32_t address, uint32_t strideWord, AdapterContext* adapter, uint32_t source,
                           uint32_t iga, BOOLEAN immediate, uint32_t format, BOOLEAN modeChange) {
  // Callers pass view words unchecked. Values above 1 end here, before they can index the
  // two-entry tables.
  if (iga > 1) return;
  GpuPresentState& ps = adapter->gpu.present;
  // Keeps the address as requested. The flip records further down get the address after the shadow
  // substitution, so the two differ while a shadow is active.
  ps.latestScanOut[iga] = address;
  IgaShadowRecord& shadow = ps.shadow[iga];
  // An active shadow record replaces the caller's address and stride altogether. An override
  // surface first rewrites the record, so a later call without one still finds the values it left.
  if (shadow.active) {
    if (const KmdAllocation* o = ps.overrideSurface[iga]) {
      shadow.tiled = o->swizzled;
      shadow.strideWord = shadowStride(o, shadow.width);
      shadow.bufferAddress = ps.overrideAddress[iga];
    }
    address = shadow.bufferAddress;
    strideWord = shadow.strideWord;
    if (ZtgmCloneMode(adapter->gpu)) ps.currentOverrideAddress = ps.shadowBufferBase;
  }
  // The register takes the address in dwords: 0x01000000 becomes 0x00400000 for an immediate flip
  // and 0x80400000 for one latched at the blank.
  const uint32_t value = (address >> 2) | (immediate ? 0u : kLatchAtBlank);

  // The flip records the timeout dump prints.
  TdrFlipState& f = adapter->flipState[iga];
  // Saved before the shift, because the move below carries whole slots, report times included, and
  // an immediate flip has to put the times back in their old places.
  uint64_t reportTimes[kTdrFlipSlots];
  for (uint32_t n = 0; n < kTdrFlipSlots; ++n) reportTimes[n] = f.slots[n].reportTime;
  std::memmove(&f.slots[1], &f.slots[0], (kTdrFlipSlots - 1) * sizeof(TdrFlipSlot));
  f.slots[0].sourceId = source;
  f.slots[0].lastRequested = address;
  f.slots[0].flipOnModeChange = modeChange ? 1 : 0;
  ++f.requests;
  adapter->lastFlipAddress = address;
  if (immediate) {
    // Only a flip at the vertical blank moves the report-time history.
    for (uint32_t n = 0; n < kTdrFlipSlots; ++n) f.slots[n].reportTime = reportTimes[n];
    // An immediate flip is counted at once. One at the blank is only marked pending, with its
    // request time in slot 0.
    ++f.count;
  } else {
    LARGE_INTEGER now;
    ZtgmQuerySystemTime(&now);
    f.pending = 1;
    f.slots[0].reportTime = static_cast<uint64_t>(now.QuadPart);
  }

  uint32_t addressReg = iga == 0 ? kRegStartIga1 : kRegStartIga2;
  uint32_t strideReg = iga == 0 ? kRegStrideIga1 : kRegStrideIga2;
  bool windowRegs = false;
  // Here `source` is an output index and may be the second output; the registers follow the output
  // instead of the IGA. A zero address register or an active software cursor skips the address
  // write, though the flip is already recorded above.
  if (packedPixel(adapter)) {
    PackedPixelOutputRegs regs{};
    ZtgmPackedPixelOutput(adapter, source, &regs);
    addressReg = regs.addressRegister;
    strideReg = regs.strideRegister;
    windowRegs = addressReg == 0x81D0 || addressReg == 0x81BC;
    if (addressReg && !ZtgmSoftwareCursorActive(adapter)) {
      writeMmio(adapter, addressReg, value);
      if (windowRegs) ZtgmWritePackedPixelWindowRegs(adapter, source, iga);
    }
  } else {
    writeMmio(adapter, addressReg, value);
  }
  if (modeChange) {
    // The stride reaches the hardware on mode changes only; an ordinary flip relies on the value
    // already there. The window registers take just its low 25 bits, which drops the tiled and
    // 32-bit flags in bits 31 and 30.
    if (strideReg) writeMmio(adapter, strideReg, windowRegs ? (strideWord & 0x01FFFFFFu) : strideWord);
    for (uint32_t r : kHalfFloatRegs[iga]) writeMmio(adapter, r, format == kFormatHalfFloat ? kHalfFloat : 0);
  }
  // Each IGA has its own bit in register 0x65, and the last argument is the complement of that
  // bit. The value carries the bit for a flip at the blank and is 0 for an immediate one.
  const UCHAR bit = iga == 0 ? 2 : 1;
  ZtgmCBiosWriteReg(adapter, 0, 0x65, immediate ? 0 : bit, static_cast<UCHAR>(~bit));
}

// Needs a non-null allocation and the source's new address already in `sourceAddress`. It derives
// the stride, refreshes the shadow records and only then programs the IGAs, since programming
// reads both.
void ZtgmProgramSourceAddress(AdapterContext* adapter, const DXGKARG_SETVIDPNSOURCEADDRESS* args) {
  GpuAdapterState& gpu = adapter->gpu;
  GpuPresentState& ps = gpu.present;
  const uint32_t source = args->VidPnSourceId & 3;
  const auto* a = static_cast<const KmdAllocation*>(args->hAllocation);
  const BOOLEAN modeChange = (args->Flags & DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE) != 0;
  const BOOLEAN immediate = (args->Flags & DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE) != 0;
  ps.sourceRotated[source] = a->standard ? 0 : (a->descriptor[0] >> 1) & 1;
  ps.sourceStride[source] =
      ZtgmScanoutStrideWord(a->bitsPerElement, a->format, a->pitch, a->tilesAcross, a->swizzled);
  if (packedPixel(adapter)) {
    // The output scans the source's packed-pixel surface, tiled; while the
    // source has none its allocation describes it.
    PackedPixelSurface surface = {a->bitsPerElement, a->format, a->width};
    ZtgmPackedPixelSurfaceOf(adapter, source, &surface);
    const uint32_t tw = tileWidthFor(surface.bitsPerPixel);
    const uint32_t columns = tw ? (surface.width + tw - 1) / tw : 0;
    // Passing 1 for tiled makes the pitch irrelevant: the word comes from the column count of the
    // packed-pixel surface.
    ps.sourceStride[source] = ZtgmScanoutStrideWord(surface.bitsPerPixel, surface.format, a->pitch, columns, 1);
    ps.sourcePackedPixel[source] = 1;
  }
  const PresentViewWords& view = ps.views[source];
  const uint64_t address = ps.sourceAddress[source];

  // Shadow records.
  if (ps.optionWord & kOptionShadowRecords) {
    if (modeChange) {
      for (uint32_t j = 0; j < 2; ++j) {
        // With several paths and no `sammFlag` both IGAs show the source, so both records are
        // refreshed; otherwise only the one named by its view word.
        const bool shows = (gpu.sammFlag || !gpu.multiPathFlag) ? view.igaWord == j : true;
        IgaShadowRecord& s = ps.shadow[j];
        if (!shows || !s.enabled) continue;
        s.sourceAddress = address;
        s.tiled = a->swizzled;
        s.latch = immediate ? 0 : kLatchAtBlank;
        if (const KmdAllocation* o = ps.overrideSurface[j]) {
          s.strideWord = shadowStride(o, s.width);
          s.bufferAddress = ps.overrideAddress[j];
        } else {
          s.strideWord = shadowStride(a, s.width);
          // Without an override, the first IGA scans from the base and the second from 0xA00000
          // bytes behind it.
          s.bufferAddress = ps.shadowBufferBase + (j == 1 ? kIga2ShadowOffset : 0);
        }
        if (ZtgmCloneMode(gpu)) ps.currentOverrideAddress = s.bufferAddress;
      }
    } else {
      ps.currentOverrideAddress = ps.overrideAddress[view.secondIgaWord & 1];
    }
  }

  // Each source on its own controller.
  if (gpu.sammFlag) {
    // A call for one source programs the others again too, from the address and stride last stored
    // for each.
    if (!packedPixel(adapter)) {
      for (uint32_t j = 0; j < 2; ++j)
        ZtgmProgramIgaScanout(static_cast<uint32_t>(ps.sourceAddress[j]), ps.sourceStride[j], adapter, j,
                              ps.views[j].igaWord, immediate, a->format, modeChange);
    } else {
      for (uint32_t i = 0; i < 3; ++i)
        if (ps.packedPixelSourceMask & (1u << i))
          programOutputs(adapter, i, ps.views[i].igaWord, a, immediate, modeChange);
    }
    return;
  }
  programOutputs(adapter, source, view.igaWord, a, immediate, modeChange);

  // Surround: up to four views side by side, each W pixels to the right.
  if (ps.surround && ps.splitMode) {
    // View k starts k * width pixels into the same surface. A linear surface takes the byte
    // offset: 1920 pixels at 32 bits put view 1 at 7680 bytes. A tiled one moves by whole tiles,
    // rounded down, and the panning bits in the stride word carry the low part of the offset.
    const uint32_t width = view.modeWidth, bpp = view.bitsPerPixel;
    const uint32_t tw = tileWidthFor(bpp);
    auto viewAddress = [&](uint32_t k) {
      if (!a->swizzled) return static_cast<uint32_t>(address + uint64_t{k} * width * bpp / 8);
      return static_cast<uint32_t>(address + (tw ? uint64_t{k} * width / tw : 0) * kTileBytes);
    };
    auto viewStride = [&](uint32_t k) { return ps.sourceStride[source] | ZtgmPanningBits(k * width, bpp, a->swizzled); };
    ZtgmProgramIgaScanout(viewAddress(1), viewStride(1), adapter, source, view.secondIgaWord, immediate, a->format,
                          modeChange);
    // Views 2 and 3 belong to the linked adapter: its own view words choose the IGAs and its own
    // flip records are updated, while address and stride come from this adapter. Without a linked
    // adapter they are skipped.
    if (ps.viewCount >= 3) {
      AdapterContext* linked = ZtgmFindAdapterByIndex(adapter, 1);
      if (linked && linked->mmioBase) WRITE_REGISTER_UCHAR(linked->mmioBase + 0x8867, 0xD8);
      if (linked) {
        const PresentViewWords& lv = linked->gpu.present.views[source];
        ZtgmProgramIgaScanout(viewAddress(2), viewStride(2), linked, source, lv.igaWord, immediate, a->format,
                              modeChange);
        if (ps.viewCount >= 4)
          ZtgmProgramIgaScanout(viewAddress(3), viewStride(3), linked, source, lv.secondIgaWord, immediate,
                                a->format, modeChange);
      }
    }
    return;
  }
  // The same image on the second IGA, from its shadow buffer when that record is enabled. The mask
  // keeps the record index at 0 or 1.
  if (gpu.multiPathFlag) {
    const uint32_t second = view.secondIgaWord & 1;
    const IgaShadowRecord& s = ps.shadow[second];
    if (s.enabled) {
      ZtgmProgramIgaScanout(s.bufferAddress, s.strideWord, adapter, source, second, immediate, a->format, modeChange);
    } else {
      ZtgmProgramIgaScanout(static_cast<uint32_t>(address), ps.sourceStride[source], adapter, source, second,
                            immediate, a->format, modeChange);
    }
  }
}

// Reports success on every path, null arguments included. The address and segment are stored even
// when nothing is programmed, so later calls that read them see the latest request.
NTSTATUS ZtGSetVidPnSourceAddress_mrd(const HANDLE hAdapter, const DXGKARG_SETVIDPNSOURCEADDRESS* args) {
  ZTG_PRINT(2, "ZtGSetVidPnSourceAddress_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_SUCCESS;
  GpuAdapterState& gpu = adapter->gpu;
  GpuPresentState& ps = gpu.present;
  const uint32_t source = args->VidPnSourceId & 3;
  ZtgmTraceFlipTime(TRUE);
  ZtgmWritePort80Code(adapter, 0x22);
  ps.sourceAddress[source] = static_cast<uint64_t>(args->PrimaryAddress.QuadPart);
  ps.sourceSegment[source] = args->PrimarySegment;
  // A mode change forgets everything tied to the old surfaces before programming. With the
  // overrides gone the shadow records fall back to the shadow buffers, and with the scan-out flags
  // cleared the packed-pixel outputs fall back to their reserved addresses.
  if (args->Flags & DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE) {
    gpu.leftEye = SurfaceReference{};
    gpu.rightEye = SurfaceReference{};
    ps.overrideSurface[0] = ps.overrideSurface[1] = nullptr;
    ps.overrideAddress[0] = ps.overrideAddress[1] = 0;
    if (adapter->featureByte & kFeaturePackedPixel) {
      const bool second = ZtgmPackedPixelSecondOutput(adapter, source);
      gpu.sourceHasScanOut[source] = 0;
      if (second) gpu.sourceHasScanOut[kPackedPixelSecondOutput] = 0;
      for (ScanOutRecord& r : gpu.scanOut)
        if (r.allocation && (r.sourceIndex == source || (second && r.sourceIndex == kPackedPixelSecondOutput)))
          r = ScanOutRecord{};
    }
  }
  // Without an allocation there is no stride or format to program: the
  // registers keep what they show.
  const bool stereoFlips = gpu.leftEye.allocation && gpu.rightEye.allocation &&
                           (gpu.stereoType == kStereoFlipTypes[0] || gpu.stereoType == kStereoFlipTypes[1]);
  if (args->hAllocation && !stereoFlips) ZtgmProgramSourceAddress(adapter, args);
  if (ZtgmSoftwareCursorActive(adapter)) ps.sourceCursorState[source] |= 0x2;
  ZtgmTraceFlipTime(FALSE);
  ZtgmWritePort80Code(adapter, 0x23);
  return STATUS_SUCCESS;
}

// Loads the palette through the VGA index and data ports, with `base` standing for port 0x3C0. The
// sequencer and CRTC indexes are saved first and restored last, so code that had selected a
// register there finds it still selected.
void ZtgmLoadIgaPalette(AdapterContext* adapter, const DXGKARG_SETPALETTE* args, uint32_t iga) {
  volatile UCHAR* base = adapter->vgaRegWindow;
  if (!base || !args->pLookupTable) return;
  const uint8_t savedSeq = READ_REGISTER_UCHAR(base + 4);
  const uint8_t savedCrtc = READ_REGISTER_UCHAR(base + 0x14);
  WRITE_REGISTER_UCHAR(base + 4, 0x47);
  const uint8_t g = READ_REGISTER_UCHAR(base + 5);
  // Bit 0 selects the first IGA's palette and bit 1 the second's; exactly one is left set. For g =
  // 0x41 the second IGA gives 0x42, written together with its index as 0x4247.
  const uint8_t select = iga == 1 ? static_cast<uint8_t>((g & 0xFE) | 2) : static_cast<uint8_t>((g & 0xFD) | 1);
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(base + 4), static_cast<USHORT>(select << 8 | 0x47));
  // The DAC takes 5, 6 or 8 bits a component by the source's depth; any
  // other depth writes the components whole.
  const uint32_t bpp = adapter->gpu.present.views[args->VidPnSourceId & 3].bitsPerPixel;
  // Components are shifted down to this width: 0xFF becomes 0x1F at 16 bits per pixel and 0x3F at
  // 8.
  const uint32_t width = bpp == 16 ? 5 : bpp == 8 ? 6 : 8;
  for (uint32_t i = 0; i < args->NumEntries; ++i) {
    const D3DDDI_PALETTEENTRY& e = args->pLookupTable[i];
    // The DAC expects red, green and blue in this order after the index. The index is cut to eight
    // bits, so entries past 255 would wrap to the start.
    WRITE_REGISTER_UCHAR(base + 8, static_cast<UCHAR>(args->FirstEntry + i));
    WRITE_REGISTER_UCHAR(base + 9, static_cast<UCHAR>(e.red >> (8 - width)));
    WRITE_REGISTER_UCHAR(base + 9, static_cast<UCHAR>(e.green >> (8 - width)));
    WRITE_REGISTER_UCHAR(base + 9, static_cast<UCHAR>(e.blue >> (8 - width)));
  }
  // Only a load for the second IGA puts the earlier selection back; after one for the first, the
  // first stays selected.
  if (iga == 1) WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(base + 4), static_cast<USHORT>(g << 8 | 0x47));
  WRITE_REGISTER_UCHAR(base + 4, savedSeq);
  WRITE_REGISTER_UCHAR(base + 0x14, savedCrtc);
}

NTSTATUS ZtGSetPalette_mrd(const HANDLE hAdapter, const DXGKARG_SETPALETTE* args) {
  ZTG_PRINT(2, "ZtGSetPalette_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_SUCCESS;
  GpuAdapterState& gpu = adapter->gpu;
  const uint32_t source = args->VidPnSourceId & 3;
  const uint32_t iga = gpu.present.views[source].igaWord;
  ZtgmLoadIgaPalette(adapter, args, iga);
  if (packedPixel(adapter) && args->pLookupTable) {
    // Keeps a copy in the present state, bounded by the table size. The gamma words are rebuilt
    // from this whole copy, so an update of a few entries still yields a complete set.
    for (uint32_t i = 0; i < args->NumEntries && args->FirstEntry + i < kPaletteEntries; ++i) {
      const D3DDDI_PALETTEENTRY& e = args->pLookupTable[i];
      uint8_t* slot = gpu.present.palettes[source][args->FirstEntry + i];
      slot[0] = e.red;
      slot[1] = e.green;
      slot[2] = e.blue;
      slot[3] = 0;
    }
    // The packed-pixel output's gamma words follow the palette where its
    // LUT mode asks for them.
    const GammaLutEntry* lut = nullptr;
    uint32_t* words = nullptr;
    if (ZtgmPackedPixelGammaTarget(adapter, source, &lut, &words))
      ZtgmBuildGammaWordsFromLut(adapter, &gpu.present.palettes[source][0][0], lut, words);
  }
  // When both IGAs show the one source, the other needs the same palette.
  if (gpu.multiPathFlag && !gpu.sammFlag) ZtgmLoadIgaPalette(adapter, args, iga == 1 ? 0 : 1);
  return STATUS_SUCCESS;
}

// Returns 0 on success and -1 on a null argument or a failed request. The request buffer must hold
// kModeRequestBytes, and with packed-pixel support its word 7 is overwritten with the view index.
int32_t ZtgmSetModeCallback(AdapterContext* adapter, void* modeRequest, uint32_t word, uint32_t viewIndex) {
  if (!adapter || !modeRequest) return -1;
  // The engine has to finish its work before the mode changes under it.
  ZtgmWaitForEngineIdle(adapter);
  if (packedPixel(adapter)) static_cast<uint32_t*>(modeRequest)[kModeRequestViewWord] = viewIndex;
  // Packet and status block live on this stack and the status is read right after the call, so the
  // request has to complete within ZtgmStartIO. The status starts at zero, which counts as success
  // unless the handler changes it.
  VIDEO_REQUEST_PACKET packet{};
  STATUS_BLOCK status{};
  packet.IoControlCode = kSetCurrentMode;
  packet.StatusBlock = &status;
  packet.InputBuffer = modeRequest;
  packet.InputBufferLength = kModeRequestBytes;
  ZtgmStartIO(adapter, &packet, word);
  return status.Status != 0 ? -1 : 0;
}

// Each palette byte indexes the table separately, so `lut` needs 256 entries and `out` room for
// kPaletteEntries words. A palette entry of 10, 20, 30 gives lut[10].first | lut[20].second << 8 |
// lut[30].third << 16. The fourth byte is ignored. Returns 0, with nothing written, when a pointer
// is null.
uint32_t ZtgmBuildGammaWordsFromLut(AdapterContext* adapter, const uint8_t* palette, const GammaLutEntry* lut,
                                    uint32_t* out) {
  if (!adapter || !palette || !lut || !out) return 0;
  for (uint32_t i = 0; i < kPaletteEntries; ++i) {
    const uint8_t* e = palette + 4 * i;
    out[i] = lut[e[0]].first | static_cast<uint32_t>(lut[e[1]].second) << 8 |
             static_cast<uint32_t>(lut[e[2]].third) << 16;
  }
  return 1;
}
