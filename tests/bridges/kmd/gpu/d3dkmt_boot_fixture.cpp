/*
 * Runs the driver library on an emulated board and gives the tests plain functions to drive it and
 * look inside. A boot loads the driver, starts an adapter and publishes it in g_adapter;
 * adapter-wide functions pass that pointer on or ask it for the chip behind it, while functions
 * that take an allocation or context handle leave the lookup to the graphics kernel. The GDI
 * functions each describe one operation on the primary and send it through RenderKm. Shutting down
 * clears g_adapter and counts what stayed behind.
 */
#include "d3dkmt_boot_fixture.h"

#include "adapter/adapter_lifecycle.h"
#include "adapter_control.h"
#include "command_window_control.h"
#include "dxgk/dxgk_present.h"
#include "dxgkrnl_control.h"
#include "gpu/kmd_gpu.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {
// Set only once the adapter has started, and null again from shutdown or the beginning of the next
// boot. Several functions below test it and answer with an empty result.
ztplat::DxgkAdapter* g_adapter = nullptr;
}

// The old driver is unloaded before the registry is reset and the boards are destroyed, so a case
// that never shut down does not leak state into the next one.
bool d3dkmtBootDriver() {
  ztplat::dxgkUnloadDriver();
  ztplat::regReset();
  // Cleared before any step that can fail: after a failed boot the functions that test for null do
  // nothing instead of using the earlier adapter.
  g_adapter = nullptr;
  // The board as it is at power-on, also after an earlier boot of the same
  // process.
  // Boards an earlier case added go too.
  while (ztplat::adapterCount() != 0) ztplat::adapterDestroy(ztplat::adapterAt(0));
  if (ztplat::dxgkLoadDriver("libZtKmd.so") != STATUS_SUCCESS) return false;
  ztplat::DxgkAdapter* a = nullptr;
  // The start is tried only when the add succeeded, because only then is `a` taken as filled in.
  if (ztplat::dxgkAddAdapter(nullptr, &a) != STATUS_SUCCESS || ztplat::dxgkStartAdapter(a) != STATUS_SUCCESS)
    return false;
  g_adapter = a;
  // The chip finds the GART where the driver laid it out.
  const auto* c = static_cast<const AdapterContext*>(ztplat::dxgkMiniportContext(a));
  // Read from the driver's own context, so this has to follow the successful start.
  const AdapterGartState& gart = c->gart;
  // The table lies either in the frame buffer or in system memory. In the first case its address
  // is the aperture plus an offset: 0xD0000000 and 0x0FF00000 give 0xDFF00000. In the second the
  // physical address is used as it is.
  ztplat::adapterSetGart(ztplat::dxgkAdapterHardware(a),
                         gart.useFrameBufferLocation ? c->apertureAddress + gart.frameBufferOffset : gart.tablePhysical,
                         gart.entryCount, 0, c->videoMemorySize);
  return true;
}

uint32_t d3dkmtLiveHandles() { return ztplat::dxgkLiveHandles(); }

D3dkmtLeftovers d3dkmtShutDownDriver() {
  // Handles are counted before the unload, pool blocks after it. The first number thus shows what
  // the program left open, the second what the driver still held once it was gone.
  D3dkmtLeftovers left{ztplat::dxgkLiveHandles(), 0};
  ztplat::dxgkSetCallingProcess(0);
  ztplat::dxgkUnloadDriver();
  g_adapter = nullptr;
  left.poolBlocks = ztplat::ntosPoolBlocks(0x745A);
  return left;
}

// Joins the graphics kernel's placement with the driver's private record. The view is written only
// after both lookups succeeded, so on false it keeps its old content.
bool d3dkmtAllocationView(uint32_t hAllocation, D3dkmtAllocationView* view) {
  ztplat::DxgkPlacement placement;
  if (!ztplat::dxgkAllocationPlacement(hAllocation, &placement)) return false;
  const auto* record = static_cast<const KmdAllocation*>(ztplat::dxgkDriverHandle(hAllocation));
  if (!record) return false;
  view->segmentId = placement.segmentId;
  view->offset = placement.offset;
  // Size and alignment are narrowed to 32 bits; values below 4 GiB come through exactly.
  view->size = static_cast<uint32_t>(placement.info.Size);
  view->alignment = static_cast<uint32_t>(placement.info.Alignment);
  view->preferredSegment = placement.info.PreferredSegment;
  view->readSegmentSet = placement.info.SupportedReadSegmentSet;
  view->writeSegmentSet = placement.info.SupportedWriteSegmentSet;
  view->flags = placement.info.Flags;
  view->priority = placement.priority;
  view->format = record->format;
  view->width = record->width;
  view->height = record->height;
  view->pitch = record->pitch;
  return true;
}

void d3dkmtSetProcess(uint32_t processId) { ztplat::dxgkSetCallingProcess(processId); }
void d3dkmtAdvanceClock(uint32_t ms) { ztplat::ntosAdvanceClock(ms); }
int64_t d3dkmtClockMs() {
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  // System time counts in units of 100 ns, 10000 to the millisecond: 25000000 gives 2500.
  return now.QuadPart / 10000;
}
bool d3dkmtWatchdog() { return ztplat::dxgkCheckTimeouts(g_adapter); }
bool d3dkmtContextGuilty(uint32_t hContext) { return ztplat::dxgkContextGuilty(hContext); }

void d3dkmtSetChipThroughput(uint64_t dwordsPerMs) {
  if (g_adapter) ztplat::adapterSetEngineThroughput(ztplat::dxgkAdapterHardware(g_adapter), dwordsPerMs);
}

uint32_t d3dkmtEngineStatus() {
  // Without an adapter the answer is 0, the same as for a running engine.
  return g_adapter ? ztplat::adapterEngineStatus(ztplat::dxgkAdapterHardware(g_adapter), nullptr) : 0;
}

uint64_t d3dkmtGpuAddress(uint32_t hAllocation) { return ztplat::dxgkAllocationAddress(hAllocation); }
size_t d3dkmtRecordBytes() { return ztplat::dxgkRecordBytes(g_adapter); }
void d3dkmtClearChipLogs() {
  if (!g_adapter) return;
  ztplat::ZtAdapter* chip = ztplat::dxgkAdapterHardware(g_adapter);
  ztplat::adapterClearExecutedCommands(chip);
  ztplat::adapterClearDrawLog(chip);
  ztplat::adapterCommandWindowClear(chip);
}
uint32_t d3dkmtPoolBlocks() { return ztplat::ntosPoolBlocks(0x745A); }

// Handed out as an integer so that a test can keep it after the allocation is destroyed and pass
// it to d3dkmtAdapterRefersTo.
uintptr_t d3dkmtDriverRecord(uint32_t hAllocation) {
  return reinterpret_cast<uintptr_t>(ztplat::dxgkDriverHandle(hAllocation));
}

bool d3dkmtAdapterRefersTo(uintptr_t record) {
  if (!g_adapter || !record) return false;
  const auto* adapter = static_cast<const AdapterContext*>(ztplat::dxgkMiniportContext(g_adapter));
  // The pointer is only compared, never followed, so the record may already be freed. A later
  // allocation may reuse the address and would then match.
  const auto* a = reinterpret_cast<const KmdAllocation*>(record);
  const GpuAdapterState& gpu = adapter->gpu;
  bool refers = gpu.leftEye.allocation == a || gpu.rightEye.allocation == a || gpu.shrinkScanOut[0].allocation == a ||
                gpu.shrinkScanOut[1].allocation == a;
  for (const ScanOutRecord& r : gpu.scanOut) refers |= r.allocation == a;
  return refers;
}

bool d3dkmtReadDisplay(uint32_t source, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels) {
  return ztplat::dxgkReadDisplaySource(g_adapter, source, width, height, pixels);
}
int32_t d3dkmtSetPointerShape(uint32_t flags, uint32_t width, uint32_t height, uint32_t pitch, const void* pixels) {
  DXGKARG_SETPOINTERSHAPE a{};
  a.Flags = flags;
  a.Width = width;
  a.Height = height;
  a.Pitch = pitch;
  a.pPixels = pixels;
  return ztplat::dxgkSetPointerShape(g_adapter, a);
}
int32_t d3dkmtSetPointerPosition(int32_t x, int32_t y, bool visible) {
  DXGKARG_SETPOINTERPOSITION a{};
  a.X = x;
  a.Y = y;
  // Hiding the pointer still passes the position on; only the flag differs.
  a.Flags = visible ? DXGK_POINTERPOSITION_VISIBLE : 0;
  return ztplat::dxgkSetPointerPosition(g_adapter, a);
}
uint64_t d3dkmtScanoutAddress(uint32_t controller) {
  return ztplat::adapterScanoutAddress(ztplat::dxgkAdapterHardware(g_adapter), controller);
}
uint32_t d3dkmtRenderKmCalls() { return ztplat::dxgkRenderKmCalls(g_adapter); }
bool d3dkmtGdiAlphaBlend(const int32_t from[4], const int32_t to[4], uint8_t constantAlpha, uint8_t alphaFormat) {
  return ztplat::dxgkGdiAlphaBlend(g_adapter, 0, RECT{from[0], from[1], from[2], from[3]}, RECT{to[0], to[1], to[2], to[3]},
                                   constantAlpha, alphaFormat) == STATUS_SUCCESS;
}
namespace {
// A copy of the primary onto itself (indexes 0 and 1 of the list).
template <typename Args>
void primaryCopy(Args* a, const int32_t from[4], const int32_t to[4]) {
  // The four numbers are left, top, right and bottom, in the order of RECT. The template serves
  // each operation whose arguments have these four fields.
  a->SrcRect = RECT{from[0], from[1], from[2], from[3]};
  a->DstRect = RECT{to[0], to[1], to[2], to[3]};
  a->SrcAllocationIndex = 0;
  a->DstAllocationIndex = 1;
}
}  // namespace
bool d3dkmtGdiStretchBlt(const int32_t from[4], const int32_t to[4]) {
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_STRETCHBLT;
  c.CommandSize = sizeof(c);
  primaryCopy(&c.Command.StretchBlt, from, to);
  c.Command.StretchBlt.Mode = 3;  // COLORONCOLOR
  // No surfaces of its own: both indexes name the primary's entries.
  return ztplat::dxgkGdiRenderKm(g_adapter, 0, c, nullptr, 0) == STATUS_SUCCESS;
}
bool d3dkmtGdiTransparentBlt(const int32_t from[4], const int32_t to[4], uint32_t key, bool honorAlpha) {
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_TRANSPARENTBLT;
  c.CommandSize = sizeof(c);
  primaryCopy(&c.Command.TransparentBlt, from, to);
  c.Command.TransparentBlt.Color = key;
  c.Command.TransparentBlt.Flags = honorAlpha ? DXGK_TRANSPARENTBLT_HONORALPHA : 0;
  return ztplat::dxgkGdiRenderKm(g_adapter, 0, c, nullptr, 0) == STATUS_SUCCESS;
}
bool d3dkmtGdiClearTypeBlend(const D3dkmtClearType& b) {
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_CLEARTYPEBLEND;
  c.CommandSize = sizeof(c);
  DXGK_GDIARG_CLEARTYPEBLEND& a = c.Command.ClearTypeBlend;
  a.DstRect = RECT{b.to[0], b.to[1], b.to[2], b.to[3]};
  // The allocation list: the primary twice, the alpha surface, then the
  // gamma surface and the target when there are.
  D3DKMT_HANDLE surfaces[3] = {b.alpha};
  // An index is 2 plus the position in `surfaces`, taken before `count` grows. With gamma surface
  // and target these get 3 and 4; with a target alone it gets 3.
  uint32_t count = 1;
  a.AlphaSurfAllocationIndex = 2;
  if (b.gammaSurface) {
    a.GammaSurfAllocationIndex = 2 + count;
    surfaces[count++] = b.gammaSurface;
  }
  // Entry 1 is the primary, the destination unless a target replaces it.
  a.DstAllocationIndex = 1;
  if (b.target) {
    a.DstAllocationIndex = 2 + count;
    surfaces[count++] = b.target;
  }
  a.DstToAlphaOffsetX = b.alphaOffset[0];
  a.DstToAlphaOffsetY = b.alphaOffset[1];
  a.AlphaSurfPitch = b.alphaPitch;
  a.Color = b.colour;
  a.Color2 = b.blendColour;
  a.Gamma = b.gamma;
  return ztplat::dxgkGdiRenderKm(g_adapter, 0, c, surfaces, count) == STATUS_SUCCESS;
}
uint32_t d3dkmtSubmittedFence() { return ztplat::dxgkSubmittedFence(g_adapter); }
bool d3dkmtLimitPresentDma(uint32_t hContext, uint32_t bytes) {
  return ztplat::dxgkLimitPresentDma(hContext, bytes) == STATUS_SUCCESS;
}
bool d3dkmtWaitIdle() { return ztplat::dxgkWaitForIdle(g_adapter, 2000) == STATUS_SUCCESS; }
uint32_t d3dkmtPrimarySurface(uint32_t source) { return ztplat::dxgkPrimarySurface(g_adapter, source); }

std::vector<D3dkmtDraw> d3dkmtDraws() {
  std::vector<D3dkmtDraw> out;
  if (!g_adapter) return out;
  for (const ztplat::AdapterDraw& d : ztplat::adapterDrawLog(ztplat::dxgkAdapterHardware(g_adapter))) {
    // Starts without a colour target; the loop fills it in when a reference has that role, and
    // otherwise address 0 and false remain.
    D3dkmtDraw draw{d.count, 0, false, d.fragments, d.stop};
    for (const ztplat::AdapterGpuReference& r : d.references) {
      if (r.role != ztplat::kRefColour0) continue;
      draw.colourTarget = r.gpuAddress;
      draw.colourTargetLocal = r.place == ztplat::kGpuLocal;
    }
    out.push_back(draw);
  }
  return out;
}
