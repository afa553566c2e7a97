// The 2D engine's command formats and their encoders, the present and
// RenderKm writers built on them, and the scan-out programming of the two
// display controllers.
#pragma once

#include <cstdint>

#include <dxgk/dxgk_present.h>

#include "gpu/kmd_gpu.h"

// ---------------------------------------------------------------- encoders
constexpr uint32_t kBlock2D = 26;
constexpr uint32_t kReg2DPlaneMask = 0x6804;
constexpr uint32_t kReg2DPattern = 0x6808;
constexpr uint32_t kReg2DForeground = 0x6810;
constexpr uint32_t kReg2DKeyMask = 0x6820;
constexpr uint32_t kReg2DKeyValue = 0x6824;

// Register-write packet header: count (1-256) registers from (block, index).
uint32_t ZtgmRegPacketHeader(uint32_t flag, uint32_t count, uint32_t block, uint32_t index);
uint32_t Ztgm2DRegPacketHeader(uint32_t count, uint32_t block, uint32_t index);
// The sync-pair word: code from a five-entry table by index.
uint32_t ZtgmCounterPacketHeader(uint32_t index, uint32_t bit, uint32_t value);
// Smallest n with 2^n >= x; -1 for 0.
int32_t ZtgmCeilLog2(uint32_t x);
BOOLEAN ZtgmIs2DFormat(uint32_t format);
uint32_t ZtgmRotationBits(uint32_t rotation);
// Operand words of a 2D command.
uint32_t Ztgm2DDescriptor(uint32_t tiled, uint32_t format, uint32_t pitch);
uint32_t Ztgm2DPoint(int32_t x, int32_t y, bool wide);
uint32_t Ztgm2DSize(uint32_t width, uint32_t height, bool wide);
uint32_t Ztgm2DWideWord(uint32_t word);

// A DMA-buffer write cursor with the patch list it fills: patch offsets
// are measured from `base`, and every entry takes the current split offset.
struct Dma2DWriter {
  AdapterContext* adapter;
  uint8_t* base;
  uint32_t* write;
  D3DDDI_PATCHLOCATIONLIST* patch;
  DXGK_ALLOCATIONLIST* list;
  uint32_t splitOffset;
};
void Ztgm2DPut(Dma2DWriter* w, uint32_t value);
// Writes a 0 dword and the patch entry that fills it: the allocation-list
// entry's WriteOperation bit is set for a target, cleared for a source, and
// the dword is patched at once when the allocation is already resident.
void Ztgm2DPutAddress(Dma2DWriter* w, uint32_t allocationIndex, uint32_t slot, uint32_t driverId,
                      uint32_t allocationOffset, bool target);
uint32_t Ztgm2DOffset(const Dma2DWriter* w);
// The patch entry for a dword already written at `dword` (inside the
// buffer from `base`), with the same WriteOperation rule and patching of
// resident allocations.
void Ztgm2DPatchDword(Dma2DWriter* w, const uint32_t* dword, uint32_t allocationIndex, uint32_t slot,
                      uint32_t driverId, uint32_t allocationOffset, bool target);

// ---------------------------------------------------------------- sub-paths of present
NTSTATUS ZtGPresentFor8bppOverlap_mrd(KmdContext* context, DXGKARG_PRESENT* present, uint8_t* dma);
NTSTATUS ZtGColorFillfor8bpp_mrd(KmdContext* context, DXGKARG_PRESENT* present);
// Surround copies: the linked set has more than one adapter, adapter 0 runs
// surround with more than two views and the target is the shared primary.
bool ZtgmPresentSurroundCopy(AdapterContext* adapter, const KmdAllocation* target);
bool ZtgmIsSharedPrimary(const KmdAllocation* a);

// ---------------------------------------------------------------- RenderKm
struct BlitRequest;
// A ClearType blend's Gamma argument: no gamma table, or the index of a
// 512-byte table of the gamma surface.
constexpr uint32_t kClearTypeNoGamma = 0xFFFFFFFFu;
constexpr uint32_t kClearTypeGammaTableBytes = 512;
// One rectangle of one GDI operation.
struct RenderKmOp {
  uint32_t opcode;
  KmdAllocation* source;
  KmdAllocation* target;
  uint32_t sourceIndex;
  uint32_t targetIndex;
  RECT sourceRect;
  RECT targetRect;
  RECT clipRect;
  uint32_t rop;
  uint32_t colour;
  uint32_t colourKey;
  uint32_t honorAlpha;
  uint32_t constantAlpha;
  uint32_t alphaFormat;
  int32_t sourcePitch;
  int32_t targetPitch;
  bool first;
  const DXGK_RENDERKM_COMMAND* command;
  uint32_t blendColour;
  void* workArea;  // 3D: the 1,828-byte work area
  Dma2DWriter* dma;
  BlitRequest* request;  // 3D: the operation's request, kept from its first rectangle on
};
NTSTATUS ZtGRenderKM2D_mrd(KmdContext* context, RenderKmOp* op);
// The same with the 3D engine: a blit program per rectangle.
NTSTATUS ZtGRenderKM3D_mrd(KmdContext* context, RenderKmOp* op);

// ---------------------------------------------------------------- scan-out
uint32_t ZtgmScanoutStrideWord(uint32_t bitsPerPixel, uint32_t format, uint32_t pitch, uint32_t tileColumns,
                               uint32_t tiled);
uint32_t ZtgmPanningBits(uint32_t x, uint32_t bitsPerPixel, uint32_t tiled);
void ZtgmProgramSourceAddress(AdapterContext* adapter, const DXGKARG_SETVIDPNSOURCEADDRESS* args);
void ZtgmProgramIgaScanout(uint32_t address, uint32_t strideWord, AdapterContext* adapter, uint32_t source,
                           uint32_t iga, BOOLEAN immediate, uint32_t format, BOOLEAN modeChange);
void ZtgmWritePackedPixelWindowRegs(AdapterContext* adapter, uint32_t output, uint32_t iga);
void ZtgmLoadIgaPalette(AdapterContext* adapter, const DXGKARG_SETPALETTE* args, uint32_t iga);
int32_t ZtgmSetModeCallback(AdapterContext* adapter, void* modeRequest, uint32_t word, uint32_t viewIndex);
// One LUT entry of a device: the red, green and blue bytes it maps to.
// One record of a colour monitor's table: its red, green and blue words
// and a fourth word that stays 0.
struct GammaLutEntry {
  uint32_t first;
  uint32_t second;
  uint32_t third;
  uint32_t fourth;
};
static_assert(sizeof(GammaLutEntry) == 16, "a colour table record");
uint32_t ZtgmBuildGammaWordsFromLut(AdapterContext* adapter, const uint8_t* palette, const GammaLutEntry* lut,
                                    uint32_t* out);
// Scan-out registers.
constexpr uint32_t kRegStartIga1 = 0x81C0;
constexpr uint32_t kRegStartIga2 = 0x81B0;
constexpr uint32_t kRegStrideIga1 = 0x81C8;
constexpr uint32_t kRegStrideIga2 = 0x81B8;
constexpr uint32_t kRegSecondChannelIga1 = 0x81D0;
constexpr uint32_t kRegSecondChannelIga2 = 0x81BC;

// ---------------------------------------------------------------- 3D, rotated and shadow presents
// A present drawn with the 3D engine; `dmaAtEntry` is where the present's
// DMA buffer started (patch offsets count from it).
NTSTATUS ZtGPresent3D_mrd(KmdContext* context, DXGKARG_PRESENT* present, uint8_t* dmaAtEntry);
NTSTATUS ZtgmPresentRotated(KmdContext* context, DXGKARG_PRESENT* present);
uint32_t ZtgmPresentShadowCopies(uint8_t* dmaAtEntry, DXGKARG_PRESENT* present, KmdContext* context);
uint32_t* ZtgmClearShadowBorders(uint32_t* dma, AdapterContext* adapter, uint32_t iga);
uint32_t* ZtgmShadowBlackFill(uint32_t* dma, const IgaShadowRecord* shadow, int32_t left, int32_t top, int32_t right,
                              int32_t bottom);
// The shadow pass's constant of the chip-14 blit.
constexpr uint32_t ZtgmChip14BlitHeader = 0x56003448;
// The blit request's six size words of the source and of the target, their
// formats and tiled flags, from the two allocations.
void ZtgmFillBlitRequest(BlitRequest* request, const KmdAllocation* source, const KmdAllocation* target);
// Chip 14, after each build of a blit program: the fence addresses, the
// cache packet and the three sync pairs (`b` the shader area's address).
void ZtgmChip14BlitSlots(AdapterContext* adapter, uint32_t* program, const uint32_t* index, uint32_t b);

// ---------------------------------------------------------------- neighbours
// The packed-pixel conversion of presented surfaces; the software cursor.
// Stand-ins until they land.
// Converts the primary of a present (its allocation-list entry 2) for
// source `source`'s packed-pixel monitor into the output buffer not written
// last, with the software cursor drawn in for the passes; `dmaAtEntry` is
// where the present's DMA buffer started.
void ZtgmPresentPackedPixel(AdapterContext* adapter, KmdContext* context, DXGKARG_PRESENT* present, uint32_t source,
                            uint8_t* dmaAtEntry);
// One conversion pass: the effect, the output, its buffer and the look-up
// table of a packed-pixel source.
struct PackedPixelJob {
  uint32_t jobMode;
  uint32_t recordSize;  // 32
  uint32_t outputWidth, outputHeight;
  uint32_t target;  // GPU address of the output buffer
  uint32_t outputFormat;
  uint32_t valid;
  uint32_t flagWord;  // bits 2-1 the source, bit 0 a table in use
  const uint32_t* lut;
  uint32_t lutKind;
  uint32_t orientation;
  uint32_t layoutCode;
  uint32_t flip;
  uint32_t dirty[4];  // left, top, right, bottom
};
uint32_t ZtgmBuildPackedPixelBlit(PackedPixelJob* job, uint8_t* dmaAtEntry, DXGKARG_PRESENT* present,
                                  KmdContext* context);
NTSTATUS ZtgmPackedPixelPass3D(KmdContext* context, PackedPixelJob* job, DXGKARG_PRESENT* present,
                               uint8_t* dmaAtEntry);
// The look-up table of kind `lutKind` of a device (set 0 or 1 by the pair
// word): 32-bit entries, or none.
const uint32_t* ZtgmPackedPixelDeviceLut(AdapterContext* adapter, uint32_t device, uint32_t set, uint32_t lutKind);
// The packed-pixel conversion of a source is due; its layout kind; its
// output is busy (a conversion in flight or a flip to its converted buffer
// issued at the latest vertical blank).
BOOLEAN ZtgmPackedPixelConversionDue(AdapterContext* adapter, uint32_t source);
uint32_t ZtgmPackedPixelLayoutKind(AdapterContext* adapter, uint32_t source);
BOOLEAN ZtgmPackedPixelOutputBusy(AdapterContext* adapter, uint32_t source);
// Queues a conversion's completion on a packed-pixel output: the next
// sequence number is recorded with the buffer (0 or 1) the conversion fills
// and a fence write of it goes to `dma`; returns the position after it
// (nothing written while the software cursor is in force).
uint32_t* ZtgmQueuePackedPixelDone(AdapterContext* adapter, uint32_t output, uint32_t* dma, uint32_t bufferIndex);
// The target takes the packed-pixel surface size of its source; FALSE, and
// the target keeps its layout, when that layout needs more memory than the
// allocation has.
BOOLEAN ZtgmApplyPackedPixelSurface(AdapterContext* adapter, KmdAllocation* target);
BOOLEAN ZtgmSoftwareCursorActive(AdapterContext* adapter);
// The rotation (1-4) of the packed-pixel surface a source is redirected
// to; 1 when it is not redirected.
uint32_t ZtgmPackedPixelOrientation(AdapterContext* adapter, uint32_t source);
// A packed-pixel output's register pair and window words (0 registers: none):
// by the controller of the output's source and the channel it was committed
// in.
struct PackedPixelOutputRegs {
  uint32_t addressRegister;
  uint32_t strideRegister;
  uint32_t firstWord;
  uint32_t secondWord;
};
void ZtgmPackedPixelOutput(AdapterContext* adapter, uint32_t output, PackedPixelOutputRegs* regs);
// The packed-pixel output index of a source's second output.
constexpr uint32_t kPackedPixelSecondOutput = 2;
// The source drives a second packed-pixel output (output 2).
BOOLEAN ZtgmPackedPixelSecondOutput(AdapterContext* adapter, uint32_t source);
// A source's packed-pixel surface: FALSE while it has none.
struct PackedPixelSurface {
  uint32_t bitsPerPixel;
  uint32_t format;
  uint32_t width;
};
BOOLEAN ZtgmPackedPixelSurfaceOf(AdapterContext* adapter, uint32_t source, PackedPixelSurface* surface);
// What the overlay descriptor reads of a display controller's mode: its
// viewport, source and target sizes, scaler state and window words. FALSE
// while the controller's mode record names no device.
struct OverlayIgaLayout {
  uint32_t viewportWidth, viewportHeight;
  uint32_t sourceWidth, sourceHeight;
  uint32_t targetWidth, targetHeight;
  uint32_t scalerState;  // bit 0x2: scaled
  uint32_t windowEnable[2];
  uint32_t windowX, windowY;
  uint32_t scaledWindow[2];
  uint32_t outerWidth, outerHeight;
  uint32_t windowWidth, windowHeight;
};
BOOLEAN ZtgmOverlayIgaLayout(AdapterContext* adapter, uint32_t controller, OverlayIgaLayout* layout);
// Stops the video frame queue: clears its started word and its two bookmarks.
void ZtgmResetVideoFrameQueue(AdapterContext* adapter);
// Where a packed-pixel source's gamma words go and the device LUT they are
// built from: TRUE only while the share buffer is mapped and the source's
// LUT mode is 1 with LUT kind 3 or 5.
BOOLEAN ZtgmPackedPixelGammaTarget(AdapterContext* adapter, uint32_t source, const GammaLutEntry** lut,
                                   uint32_t** words);
