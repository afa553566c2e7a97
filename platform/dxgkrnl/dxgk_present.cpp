// The graphics kernel's present side: the primary surface of each display
// source (made on the graphics kernel's own device at first use and shown
// at once), presents through the driver's Present with multipass
// continuation, patching and submission, flips that program the scan-out
// through SetVidPnSourceAddress once their buffer completed, GDI copies and
// fills of a primary through RenderKm on the graphics kernel's own context,
// and what a display source shows.
#include <cstring>

#include "adapter_control.h"
#include "dxgk/dxgk_present.h"
#include "dxgk_state.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

constexpr uint32_t kSystemProcess = 4;
// The mode a source is taken to have until one has been set for it.
constexpr uint32_t kModeWidth = 1024;
constexpr uint32_t kModeHeight = 768;
// Bound for the per-source arrays of an adapter: primary, shown and sourceModes.
constexpr uint32_t kMaxSources = 4;
// Limit of one wait, not of a whole present: a run over several buffers waits anew before each of
// them.
constexpr uint32_t kWaitMs = 2000;
// Marks a submission as a flip. runMultipass submits such a buffer even when the driver wrote no
// bytes into it.
constexpr UINT kSubmitFlip = 0x2;

// Runs the rest of the scope as the graphics kernel's own process.
struct SystemProcess {
  // The process that was current on entry, put back by the destructor on every way out of the
  // scope, early returns included.
  uint32_t saved;
  SystemProcess() : saved(dxgkSwapCallingProcess(kSystemProcess)) {}
  ~SystemProcess() { dxgkSwapCallingProcess(saved); }
};

// A handle that exists but names another type of object gives null, just like an unknown one, so
// callers need a single check.
DxgkObject* allocationOf(DxgkState& s, D3DKMT_HANDLE h) {
  auto it = s.objects.find(h);
  return it != s.objects.end() && it->second.type == DxgkObjectType::Allocation ? &it->second : nullptr;
}

// Segment ids count from 1 and 0 means no segment. With segment 2 based at 0x10000000 and an
// offset of 0x2000 the result is 0x10002000. An id outside the table gives 0.
uint64_t addressOf(const DxgkObject& o) {
  const DxgkAdapter* a = o.adapter;
  if (!a || o.segmentId == 0 || o.segmentId > a->segments.size()) return 0;
  return static_cast<uint64_t>(a->segments[o.segmentId - 1].BaseAddress.QuadPart) + o.offset;
}

// The segment id sits in bits 1 to 5 of the flags, so segment 3 gives 6; bit 0, the write flag,
// stays clear. A null object gives an all-zero entry, which a present uses for a source or target
// it does not have.
DXGK_ALLOCATIONLIST listEntry(const DxgkObject* o) {
  DXGK_ALLOCATIONLIST e{};
  if (!o) return e;
  e.hDeviceSpecificAllocation = o->driverHandle;
  e.Flags = (o->segmentId & 0x1F) << 1;
  e.PhysicalAddress.QuadPart = static_cast<LONGLONG>(addressOf(*o));
  return e;
}

// The surface size the driver describes for an allocation.
bool surfaceSize(DxgkState& s, DxgkAdapter* a, const DxgkObject* o, LONG* width, LONG* height) {
  // Width and height are written only on success. A driver without DescribeAllocation can't have
  // its rectangles checked, so its presents are refused.
  if (!o || !s.table.DxgkDdiDescribeAllocation) return false;
  DXGKARG_DESCRIBEALLOCATION d{};
  d.hAllocation = o->driverHandle;
  if (s.table.DxgkDdiDescribeAllocation(a->miniportContext, &d) != STATUS_SUCCESS) return false;
  *width = static_cast<LONG>(d.Width);
  *height = static_cast<LONG>(d.Height);
  return true;
}

UINT dmaBytesFor(const DxgkObject* c) {
  // A dmaLimit of 0 means no limit, and one above the buffer's size has no effect: for 65536
  // bytes, a limit of 4096 gives 4096, while 0 or 100000 gives 65536.
  const auto size = static_cast<UINT>(c->dmaBuffers.empty() ? 0 : c->dmaBuffers[0].bytes.size());
  return c->dmaLimit && c->dmaLimit < size ? c->dmaLimit : size;
}

// Right and bottom are exclusive, so on a width of 1024 a right edge of 1024 passes and 1025
// fails. Empty rectangles pass; inverted ones don't.
bool inside(const RECT& r, LONG width, LONG height) {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width && r.bottom <= height;
}

void showSource(DxgkState& s, DxgkAdapter* a, uint32_t source, D3DKMT_HANDLE h, UINT flags) {
  DxgkObject* o = allocationOf(s, h);
  // With an unknown handle or no DDI nothing changes, and the source's shown entry keeps its
  // earlier surface.
  if (!o || !s.table.DxgkDdiSetVidPnSourceAddress) return;
  DXGKARG_SETVIDPNSOURCEADDRESS args{};
  args.VidPnSourceId = source;
  args.PrimarySegment = o->segmentId;
  args.PrimaryAddress.QuadPart = static_cast<LONGLONG>(addressOf(*o));
  args.hAllocation = o->driverHandle;
  args.Flags = flags;
  s.table.DxgkDdiSetVidPnSourceAddress(a->miniportContext, &args);
  a->shown[source] = h;
}

// Runs a present-type DDI until it has written everything: each buffer it
// fills is patched and submitted, and the next call resumes where the last
// one stopped. Returns the last fence submitted (0: none).
template <typename Call>
NTSTATUS runMultipass(DxgkObject* c, D3DKMT_HANDLE hContext, DXGK_ALLOCATIONLIST* list, uint32_t listSize,
                      UINT submitFlags, uint32_t source, uint32_t interval, uint32_t* fence, Call call) {
  // One patch entry for each 16 bytes of buffer and 16 to spare: 4096 bytes give 272 entries. The
  // list is reused by every pass.
  std::vector<D3DDDI_PATCHLOCATIONLIST> patches((c->dmaBuffers.empty() ? 0 : c->dmaBuffers[0].bytes.size()) / 16 + 16);
  uint32_t multipass = 0;
  for (;;) {
    // A present runs after the context's earlier work, into a buffer the
    // chip is done with.
    if (c->lastFence && dxgkWaitForFence(c->adapter, c->lastFence, kWaitMs) != STATUS_SUCCESS) return STATUS_TIMEOUT;
    const NTSTATUS taken = dxgkTakeDmaBuffer(c);
    if (taken != STATUS_SUCCESS) return taken;
    // Fetched again on each pass, because the take above may have made another buffer the current
    // one.
    DxgkDmaBuffer& dma = dxgkDmaOf(c);
    // Clears what an earlier submission left, so the driver starts each pass with zeroed private
    // data.
    std::fill(dma.privateData.begin(), dma.privateData.end(), 0);
    uint8_t* dmaEnd = dma.bytes.data();
    uint8_t* privateEnd = dma.privateData.data();
    D3DDDI_PATCHLOCATIONLIST* patchEnd = patches.data();
    const NTSTATUS st = call(&multipass, &dmaEnd, &privateEnd, &patchEnd, patches.data(), patches.size());
    // The insufficient-buffer status is not a failure: it means that this buffer is full and more
    // is to come, so it is submitted and the loop goes on. Any other status ends the run without
    // submitting this pass; buffers of earlier passes are already on their way.
    if (st != STATUS_SUCCESS && st != STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER) return st;
    // The driver reports how much it wrote by advancing its pointers. One moved back before the
    // start, say by 16 bytes, turns into 0xFFFFFFF0 here and fails the size check below.
    const auto dmaBytes = static_cast<uint32_t>(dmaEnd - dma.bytes.data());
    const auto privateBytes = static_cast<uint32_t>(privateEnd - dma.privateData.data());
    const auto patchCount = static_cast<uint32_t>(patchEnd - patches.data());
    if (dmaBytes > dma.bytes.size() || privateBytes > dma.privateData.size() || patchCount > patches.size())
      return STATUS_INVALID_PARAMETER;  // the driver moved a pointer past its buffer
    // A pass without bytes is skipped, which leaves the fence of the pass before it, or 0 if
    // nothing was submitted.
    if (dmaBytes || (submitFlags & kSubmitFlip))
      *fence = dxgkSubmitContextDma(c, hContext, dmaBytes, privateBytes, list, listSize, patches.data(), patchCount,
                                    st, submitFlags, source, interval);
    if (st == STATUS_SUCCESS) return STATUS_SUCCESS;
    // A buffer the driver could not put anything into would never end.
    if (dmaBytes == 0) return st;
  }
}

}  // namespace

bool dxgkKernelContext(DxgkAdapter* a, D3DKMT_HANDLE* device, D3DKMT_HANDLE* context) {
  if (!a || a->state != DxgkPnpState::Started) return false;
  // Made at the first call and reused from then on.
  if (!a->kernelContext) {
    // The handles must belong to the system process, not to the application whose request happened
    // to come first.
    SystemProcess system;
    D3DKMT_HANDLE hAdapter = 0, hDevice = 0, hContext = 0;
    if (dxgkOpenAdapter(a, &hAdapter) != STATUS_SUCCESS) return false;
    DXGK_CONTEXTINFO info{};
    if (dxgkCreateDevice(hAdapter, 0, &hDevice) != STATUS_SUCCESS ||
        dxgkCreateContext(hDevice, DxgkContextRequest{}, &hContext, &info) != STATUS_SUCCESS)
      return false;
    // Stored only once both exist, so a nonzero kernelContext implies a valid kernelDevice.
    a->kernelDevice = hDevice;
    a->kernelContext = hContext;
  }
  *device = a->kernelDevice;
  *context = a->kernelContext;
  return true;
}

void dxgkShowSource(DxgkAdapter* a, uint32_t source, D3DKMT_HANDLE h, UINT flags) {
  if (a && source < kMaxSources) showSource(dxgkState(), a, source, h, flags);
}

DxgkSourceMode dxgkSourceMode(const DxgkAdapter* a, uint32_t source) {
  // A width of 0 means that no mode has been set; the default answers for that, for a null adapter
  // and for a source out of range.
  if (a && source < kMaxSources && a->sourceModes[source].width)
    return DxgkSourceMode{a->sourceModes[source].width, a->sourceModes[source].height};
  return DxgkSourceMode{kModeWidth, kModeHeight};
}

D3DKMT_HANDLE dxgkPrimarySurface(DxgkAdapter* a, uint32_t source) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  // Source 0 is accepted even if the driver reported no sources at all, hence the maximum with 1.
  if (!a || source >= kMaxSources || source >= std::max<ULONG>(a->sources, 1)) return 0;
  // The stored handle counts only while its allocation still exists; otherwise a new surface is
  // made and takes its place.
  if (a->primary[source] && allocationOf(s, a->primary[source])) return a->primary[source];
  D3DKMT_HANDLE device = 0, context = 0;
  if (!dxgkKernelContext(a, &device, &context)) return 0;
  SystemProcess system;
  D3DKMDT_SHAREDPRIMARYSURFACEDATA data{};
  const DxgkSourceMode mode = dxgkSourceMode(a, source);
  data.Width = mode.width;
  data.Height = mode.height;
  data.Format = D3DDDIFMT_X8R8G8B8;
  // The rate is a fraction over 1, and 60/1 stands in when the mode carries no frequency.
  data.RefreshRate = D3DDDI_RATIONAL{a->sourceModes[source].frequency ? a->sourceModes[source].frequency : 60, 1};
  data.VidPnSourceId = source;
  D3DKMT_HANDLE h = 0;
  if (dxgkCreateStandardAllocation(device, D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE, &data, &h) !=
      STATUS_SUCCESS)
    return 0;
  a->primary[source] = h;
  // A new primary is put on the screen at once, without waiting for a vertical blank.
  showSource(s, a, source, h, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE | DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE);
  return h;
}

// Unlike dxgkPrimarySurface this creates nothing: 0 means that no surface has been shown on the
// source yet.
D3DKMT_HANDLE dxgkShownSurface(const DxgkAdapter* a, uint32_t source) {
  return a && source < kMaxSources ? a->shown[source] : 0;
}

NTSTATUS dxgkPresent(const DxgkPresentRequest& r) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  auto it = s.objects.find(r.context);
  // A context handle works only in the process that owns it; from another one it is treated as
  // unknown.
  if (it == s.objects.end() || it->second.type != DxgkObjectType::Context || it->second.process != dxgkCallingProcess())
    return STATUS_INVALID_HANDLE;
  DxgkObject* c = &it->second;
  DxgkAdapter* a = c->adapter;
  if (!a || a->state != DxgkPnpState::Started) return STATUS_INVALID_DEVICE_STATE;
  if (!s.table.DxgkDdiPresent) return STATUS_NOT_SUPPORTED;
  const uint32_t kind = r.flags & (DXGK_PRESENT_BLT | DXGK_PRESENT_COLORFILL | DXGK_PRESENT_FLIP);
  // Exactly one of the three kinds must be set. None leaves 0, and two together, such as a copy
  // with a flip, equal none of the single values.
  if (kind != DXGK_PRESENT_BLT && kind != DXGK_PRESENT_COLORFILL && kind != DXGK_PRESENT_FLIP)
    return STATUS_INVALID_PARAMETER;
  if (r.subRects.size() > kDxgkMaxPresentSubRects || r.vidPnSource >= std::max<ULONG>(a->sources, 1))
    return STATUS_INVALID_PARAMETER;
  // The source (copies and flips) and the target are allocations of the
  // context's device; the target defaults to the source's primary surface.
  DxgkObject* source = nullptr;
  if (kind != DXGK_PRESENT_COLORFILL) {
    source = allocationOf(s, r.source);
    if (!source || source->device != c->device) return STATUS_INVALID_HANDLE;
  }
  DxgkObject* target = nullptr;
  if (kind != DXGK_PRESENT_FLIP) {
    D3DKMT_HANDLE t = r.destination;
    if (t) {
      target = allocationOf(s, t);
      if (!target || target->device != c->device) return STATUS_INVALID_HANDLE;
    } else {
      // Takes pnpLock a second time on this thread, which needs a recursive lock. The primary
      // belongs to the graphics kernel's own device, so the device check made for a named target
      // does not apply to it.
      target = allocationOf(s, dxgkPrimarySurface(a, r.vidPnSource));
      if (!target) return STATUS_INVALID_DEVICE_STATE;
    }
  }
  // Rectangles must lie inside their surfaces: nothing is drawn outside one.
  LONG tw = 0, th = 0, sw = 0, sh = 0;
  if (target && !surfaceSize(s, a, target, &tw, &th)) return STATUS_INVALID_PARAMETER;
  if (source && !surfaceSize(s, a, source, &sw, &sh)) return STATUS_INVALID_PARAMETER;
  if (kind == DXGK_PRESENT_FLIP) {
    const DxgkSourceMode mode = dxgkSourceMode(a, r.vidPnSource);
    // A flipped surface has to cover the whole mode: at 1024x768 one of 1280x768 passes and one of
    // 800x600 does not.
    if (sw < static_cast<LONG>(mode.width) || sh < static_cast<LONG>(mode.height)) return STATUS_INVALID_PARAMETER;
  } else {
    if (!inside(r.dstRect, tw, th)) return STATUS_INVALID_PARAMETER;
    if (source && !inside(r.srcRect, sw, sh)) return STATUS_INVALID_PARAMETER;
    for (const RECT& sub : r.subRects) {
      if (!inside(sub, tw, th)) return STATUS_INVALID_PARAMETER;
      if (!source) continue;
      // Sub-rectangles are in target coordinates, so each is moved by the distance between the two
      // main rectangles before it is checked against the source. With srcRect.left 20 and
      // dstRect.left 100, a sub-rectangle from 110 to 150 reads the source from 30 to 70.
      const RECT from{r.srcRect.left + sub.left - r.dstRect.left, r.srcRect.top + sub.top - r.dstRect.top,
                      r.srcRect.left + sub.right - r.dstRect.left, r.srcRect.top + sub.bottom - r.dstRect.top};
      if (!inside(from, sw, sh)) return STATUS_INVALID_PARAMETER;
    }
  }
  // The order is fixed by the Present DDI: index 0 is unused, 1 is the source and 2 the target. A
  // fill leaves entry 1 empty and a flip entry 2.
  DXGK_ALLOCATIONLIST list[3] = {DXGK_ALLOCATIONLIST{}, listEntry(source), listEntry(target)};
  const std::vector<RECT> subs = r.subRects;  // the graphics kernel's own copy
  uint32_t fence = 0;
  const UINT submitFlags = kind == DXGK_PRESENT_FLIP ? kSubmitFlip : 0;
  NTSTATUS st = runMultipass(
      c, r.context, list, 3, submitFlags, r.vidPnSource, r.flipInterval, &fence,
      [&](uint32_t* multipass, uint8_t** dmaEnd, uint8_t** privateEnd, D3DDDI_PATCHLOCATIONLIST** patchEnd,
          D3DDDI_PATCHLOCATIONLIST* patches, size_t patchCount) {
        DXGKARG_PRESENT p{};
        // Start and size are filled in anew for each pass, from the buffer runMultipass has just
        // taken; MultipassOffset carries the driver's place from one pass to the next.
        p.pDmaBuffer = dxgkDmaOf(c).bytes.data();
        p.DmaSize = dmaBytesFor(c);
        p.pDmaBufferPrivateData = dxgkDmaOf(c).privateData.data();
        p.DmaBufferPrivateDataSize = static_cast<UINT>(dxgkDmaOf(c).privateData.size());
        p.pAllocationList = list;
        p.AllocationListSize = 3;
        p.pPatchLocationListOut = patches;
        p.PatchLocationListOutSize = static_cast<UINT>(patchCount);
        p.MultipassOffset = *multipass;
        p.Color = r.color;
        p.DstRect = r.dstRect;
        p.SrcRect = r.srcRect;
        p.SubRectCnt = static_cast<UINT>(subs.size());
        p.pDstSubRects = subs.empty() ? nullptr : subs.data();
        p.FlipInterval = r.flipInterval;
        p.Flags = r.flags;
        // The driver moves the pointers in p past what it wrote; they are copied out afterwards so
        // that runMultipass can work out the sizes.
        const NTSTATUS status = s.table.DxgkDdiPresent(c->driverHandle, &p);
        *multipass = p.MultipassOffset;
        *dmaEnd = static_cast<uint8_t*>(p.pDmaBuffer);
        *privateEnd = static_cast<uint8_t*>(p.pDmaBufferPrivateData);
        *patchEnd = p.pPatchLocationListOut;
        return status;
      });
  if (st != STATUS_SUCCESS) return st;
  // The fence is that of the last buffer, so both surfaces count as busy until the whole present
  // is done. With nothing submitted their old fences stay.
  if (fence) {
    if (source) source->busyFence = fence;
    if (target) target->busyFence = fence;
  }
  ++a->presents;
  if (kind == DXGK_PRESENT_FLIP) {
    // The flip's buffer completes, then the source's scan-out moves: at once
    // for interval 0, else at the controller's next vertical blank.
    if (fence) dxgkWaitForFence(a, fence, kWaitMs);
    showSource(s, a, r.vidPnSource, r.source, r.flipInterval == 0 ? DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE : 0);
  }
  return STATUS_SUCCESS;
}

namespace {

constexpr uint32_t kMaxGdiSurfaces = 4;

// The allocation list is the primary twice (indexes 0 and 1), then the
// `count` surfaces of `extra` (indexes 2 on).
NTSTATUS runGdi(DxgkAdapter* a, uint32_t source, const DXGK_RENDERKM_COMMAND& command,
                const D3DKMT_HANDLE* extra = nullptr, uint32_t count = 0) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!s.table.DxgkDdiRenderKm) return STATUS_NOT_SUPPORTED;
  // Keeps the surfaces within the fixed list below, which has room for the two primary entries and
  // these four.
  if (count > kMaxGdiSurfaces || (count && !extra)) return STATUS_INVALID_PARAMETER;
  const D3DKMT_HANDLE primary = dxgkPrimarySurface(a, source);
  D3DKMT_HANDLE device = 0, hContext = 0;
  // The primary is made on demand, so the first GDI call on a source may also create and show its
  // surface. No primary or no started adapter ends here.
  if (!primary || !dxgkKernelContext(a, &device, &hContext)) return STATUS_INVALID_DEVICE_STATE;
  DxgkObject* c = &s.objects[hContext];
  DxgkObject* surface = allocationOf(s, primary);
  DXGK_ALLOCATIONLIST list[2 + kMaxGdiSurfaces] = {listEntry(surface), listEntry(surface)};
  for (uint32_t i = 0; i < count; ++i) {
    DxgkObject* o = allocationOf(s, extra[i]);
    if (!o) return STATUS_INVALID_HANDLE;
    // Surface i lands at index 2 + i, which is the number a command has to use for it.
    list[2 + i] = listEntry(o);
  }
  uint32_t fence = 0;
  const NTSTATUS st = runMultipass(
      c, hContext, list, 2 + count, 0, source, 0, &fence,
      [&](uint32_t* multipass, uint8_t** dmaEnd, uint8_t** privateEnd, D3DDDI_PATCHLOCATIONLIST** patchEnd,
          D3DDDI_PATCHLOCATIONLIST* patches, size_t patchCount) {
        DXGKARG_RENDER r{};
        r.pCommand = &command;
        r.CommandLength = sizeof(command);
        r.pDmaBuffer = dxgkDmaOf(c).bytes.data();
        r.DmaSize = dmaBytesFor(c);
        r.pDmaBufferPrivateData = dxgkDmaOf(c).privateData.data();
        r.DmaBufferPrivateDataSize = static_cast<UINT>(dxgkDmaOf(c).privateData.size());
        r.pAllocationList = list;
        r.AllocationListSize = 2 + count;
        r.pPatchLocationListOut = patches;
        r.PatchLocationListOutSize = static_cast<UINT>(patchCount);
        r.MultipassOffset = *multipass;
        // Counts calls of the DDI, not GDI operations: a fill that needs three buffers adds 3.
        ++a->renderKmCalls;
        const NTSTATUS status = s.table.DxgkDdiRenderKm(c->driverHandle, &r);
        *multipass = r.MultipassOffset;
        *dmaEnd = static_cast<uint8_t*>(r.pDmaBuffer);
        *privateEnd = static_cast<uint8_t*>(r.pDmaBufferPrivateData);
        *patchEnd = r.pPatchLocationListOut;
        return status;
      });
  if (st != STATUS_SUCCESS) return st;
  // GDI returns once the engine drew.
  return fence ? dxgkWaitForFence(a, fence, kWaitMs) : STATUS_SUCCESS;
}

// Inside the source's primary at its current mode.
bool onPrimary(const DxgkAdapter* a, uint32_t source, const RECT& r) {
  const DxgkSourceMode mode = dxgkSourceMode(a, source);
  return inside(r, static_cast<LONG>(mode.width), static_cast<LONG>(mode.height));
}

}  // namespace

NTSTATUS dxgkGdiBitBlt(DxgkAdapter* a, uint32_t source, const RECT& from, POINT to, uint32_t rop3) {
  // The target takes its size from the source rectangle: (0,0)-(100,50) copied to (200,300) covers
  // (200,300)-(300,350).
  const RECT dst{to.x, to.y, to.x + (from.right - from.left), to.y + (from.bottom - from.top)};
  if (!onPrimary(a, source, from) || !onPrimary(a, source, dst)) return STATUS_INVALID_PARAMETER;
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_BITBLT;
  c.CommandSize = sizeof(c);
  c.Command.BitBlt.SrcRect = from;
  c.Command.BitBlt.DstRect = dst;
  // Indexes 0 and 1 both name the primary, so this copies within one surface, and the two
  // rectangles may overlap.
  c.Command.BitBlt.SrcAllocationIndex = 0;
  c.Command.BitBlt.DstAllocationIndex = 1;
  // A plain copy, 0xCC, has the short code 1. Any other ROP3 goes in bits 16 to 23 beside the code
  // 5, so 0x5A becomes 0x005A0005.
  c.Command.BitBlt.Rop = rop3 == 0xCC ? 1u : (5u | (rop3 & 0xFF) << 16);
  return runGdi(a, source, c);
}

NTSTATUS dxgkGdiColorFill(DxgkAdapter* a, uint32_t source, const RECT& rect, uint32_t colour) {
  if (!onPrimary(a, source, rect)) return STATUS_INVALID_PARAMETER;
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_COLORFILL;
  c.CommandSize = sizeof(c);
  c.Command.ColorFill.DstRect = rect;
  // A fill has no source, so only the second primary entry is used.
  c.Command.ColorFill.DstAllocationIndex = 1;
  c.Command.ColorFill.Color = colour;
  c.Command.ColorFill.Rop = 1;  // pattern copy
  return runGdi(a, source, c);
}

NTSTATUS dxgkGdiAlphaBlend(DxgkAdapter* a, uint32_t source, const RECT& from, const RECT& to, uint8_t constantAlpha,
                           uint8_t alphaFormat) {
  // Both rectangles must lie on the primary, but they need not be the same size.
  if (!onPrimary(a, source, from) || !onPrimary(a, source, to)) return STATUS_INVALID_PARAMETER;
  DXGK_RENDERKM_COMMAND c{};
  c.OpCode = DXGK_GDIOP_ALPHABLEND;
  c.CommandSize = sizeof(c);
  c.Command.AlphaBlend.SrcRect = from;
  c.Command.AlphaBlend.DstRect = to;
  c.Command.AlphaBlend.SrcAllocationIndex = 0;
  c.Command.AlphaBlend.DstAllocationIndex = 1;
  c.Command.AlphaBlend.SourceConstantAlpha = constantAlpha;
  c.Command.AlphaBlend.AlphaFormat = alphaFormat;
  return runGdi(a, source, c);
}

// Passes the command on as it is, with no rectangle check. Its allocation indexes must fit the
// list: 0 and 1 for the primary, then the given surfaces from 2 on.
NTSTATUS dxgkGdiRenderKm(DxgkAdapter* a, uint32_t source, const DXGK_RENDERKM_COMMAND& command,
                         const D3DKMT_HANDLE* surfaces, uint32_t count) {
  return runGdi(a, source, command, surfaces, count);
}

NTSTATUS dxgkLimitPresentDma(D3DKMT_HANDLE hContext, uint32_t bytes) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  auto it = s.objects.find(hContext);
  if (it == s.objects.end() || it->second.type != DxgkObjectType::Context) return STATUS_INVALID_HANDLE;
  // Takes effect from the next buffer the context fills. A small value makes the driver split its
  // work over several passes, and 0 lifts the limit.
  it->second.dmaLimit = bytes;
  return STATUS_SUCCESS;
}

uint32_t dxgkRenderKmCalls(const DxgkAdapter* a) { return a ? a->renderKmCalls : 0; }
uint32_t dxgkPresents(const DxgkAdapter* a) { return a ? a->presents : 0; }

namespace {

// Pixels of 32 bits in a row of the surface a controller scans out, by its
// stride register: a tiled surface's tile columns of 64, or a linear pitch.
uint32_t scanoutRowPixels(ZtAdapter* hardware, uint32_t controller) {
  const uint32_t stride = adapterScanoutStride(hardware, controller);
  // Bit 31 marks a tiled surface. A stride of 0x80000200 leaves 0x200, which is 16 tile columns
  // and so 1024 pixels.
  if (stride & 0x80000000u) return ((stride & 0x3FFFFFFFu) >> 5) * 64;
  // A linear stride is in bytes, 4 to a pixel, and its low six bits are ignored: 0x1000 gives 1024
  // pixels.
  return (stride & 0x7FFFFFC0u) / 4;
}

}  // namespace

bool dxgkReadDisplaySource(DxgkAdapter* a, uint32_t source, uint32_t* width, uint32_t* height,
                           std::vector<uint32_t>* pixels) {
  // Asking for the primary creates and shows it if the source has none yet, so reading a fresh
  // source starts its picture.
  if (!a || !a->hardware || !dxgkPrimarySurface(a, source)) return false;
  const DxgkSourceMode mode = dxgkSourceMode(a, source);
  // A monitor fed another picture than the source's (a packed-pixel
  // monitor's converted picture) shows rows as wide as its controller's
  // stride when they are narrower than the mode's.
  uint32_t w = mode.width;
  const uint32_t row = scanoutRowPixels(a->hardware, source);
  // A row of 0 keeps the mode's width, and a longer row never widens the picture: at a mode width
  // of 1024 a row of 768 gives 768, while 2048 leaves 1024.
  if (row && row < w) w = row;
  if (width) *width = w;
  if (height) *height = mode.height;
  // Source k is shown by display controller k until the VidPN code lands.
  return adapterReadScanout(a->hardware, source, w, mode.height, 32, pixels);
}

}  // namespace ztplat
