// The graphics kernel's user-mode thunks as gdi32.dll exports them: each
// checks its argument record as the graphics kernel does and passes the call
// to the graphics-kernel stand-in in this process. Thunks whose work belongs
// to later areas answer STATUS_NOT_IMPLEMENTED.
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "d3dkmt_displays.h"
#include "dxgkrnl_vidpn_control.h"
#include "dxgkrnl_control.h"
#include "machine_control.h"
#include "dxgk/dxgk_present.h"
#include "win/d3dkmthk.h"

using namespace ztplat;

namespace {

// Upper bound for the caller's allocation counts, checked before a vector of that size is made.
constexpr UINT kMaxListEntries = 0x1000;
// Characters of a display device name ("\\.\DISPLAY1"), terminator included.
constexpr size_t kMaxDeviceNameChars = 32;

// The raw word of a type field that the caller may have filled with any
// value: read as a number, never as the enum it is declared as.
template <typename Enum>
UINT rawType(const Enum& field) {
  // The copy below takes four bytes from the field; an enum of another size would be read past its
  // end or in part, so it must not compile.
  static_assert(sizeof(Enum) == sizeof(UINT), "type fields are 32-bit words");
  UINT value;
  std::memcpy(&value, &field, sizeof(value));
  return value;
}

// The first thunk call of the process is a first use of the display system:
// the installed machine starts before the call is served.
inline void firstUse() {
  // Threads that arrive during the first call wait in call_once until the machine has started. The
  // thunks below call this before they look at their records, so even a call with a null record
  // starts the machine.
  static std::once_flag once;
  std::call_once(once, [] { machineEnsureStarted(); });
}

// The adapter that drives a display device, and the display's source id.
DxgkAdapter* adapterOfDisplay(const std::string& name, D3DDDI_VIDEO_PRESENT_SOURCE_ID* source) {
  std::string key;
  uint32_t index = 0;
  // Null has two causes: no display has the name, or no adapter is found under the display's key.
  // In the second case the source id has been written already.
  if (!d3dkmtDisplayAdapter(name, &key, &index)) return nullptr;
  if (source) *source = index;
  return dxgkAdapterByRegistryPath(key);
}

// Shared by the two ways of opening an adapter, by DC and by device name. The LUID is written only
// after the open succeeded; source may be null when the caller has no use for it.
NTSTATUS openDisplay(const std::string& name, D3DKMT_HANDLE* hAdapter, LUID* luid,
                     D3DDDI_VIDEO_PRESENT_SOURCE_ID* source) {
  DxgkAdapter* adapter = adapterOfDisplay(name, source);
  if (!adapter) return STATUS_INVALID_PARAMETER;
  NTSTATUS st = dxgkOpenAdapter(adapter, hAdapter);
  if (st == STATUS_SUCCESS) *luid = dxgkAdapterLuid(adapter);
  return st;
}

}  // namespace

namespace ztplat {

// The win32 side's displayModes reads this flat list back four words at a time, so the order
// width, height, bits, frequency must stay the same in both places. The list is cleared after the
// driver has answered, so a failure leaves the caller's words as they were.
bool d3dkmtListDisplayModes(const std::string& adapterKey, uint32_t source, std::vector<uint32_t>* words) {
  DxgkAdapter* a = dxgkAdapterByRegistryPath(adapterKey);
  std::vector<DxgkDisplayMode> modes;
  if (!a || !words || dxgkListDisplayModes(a, source, &modes) != STATUS_SUCCESS) return false;
  words->clear();
  for (const DxgkDisplayMode& m : modes) words->insert(words->end(), {m.width, m.height, m.bitsPerPixel, m.frequency});
  return true;
}

// The status is reduced to three numbers because the caller is kept apart from the kernel headers;
// changeDisplayMode turns 0, 1 and 2 into the DISP_CHANGE results.
int d3dkmtSetDisplayMode(const std::string& adapterKey, uint32_t source, uint32_t width, uint32_t height,
                         uint32_t bitsPerPixel, uint32_t* hertz, bool test) {
  DxgkAdapter* a = dxgkAdapterByRegistryPath(adapterKey);
  if (!hertz) return 2;
  if (!a) return 1;  // no started adapter drives the display: it keeps its modes
  const NTSTATUS st = dxgkSetDisplayMode(a, source, DxgkDisplayMode{width, height, bitsPerPixel, *hertz}, test);
  // A mode refused for the source and one refused for the target are the same answer to the
  // caller: the mode is not offered.
  if (st == STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE_MODE || st == STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET_MODE)
    return 1;
  if (st != STATUS_SUCCESS) return 2;
  // The frequency is read back from the source, since the one in force may differ from the one
  // asked for. A test changes nothing, so there is nothing new to read.
  if (!test) *hertz = dxgkSourceModeFrequency(a, source);
  return 0;
}

bool d3dkmtGdiCopy(const std::string& adapterKey, uint32_t source, const int32_t from[4], int32_t x, int32_t y) {
  DxgkAdapter* a = dxgkAdapterByRegistryPath(adapterKey);
  // The array's order, left, top, right, bottom, is the member order of RECT. A key without an
  // adapter ends the expression early and gives false.
  return a && dxgkGdiBitBlt(a, source, RECT{from[0], from[1], from[2], from[3]}, POINT{x, y}, 0xCC) == STATUS_SUCCESS;
}

bool d3dkmtGdiFill(const std::string& adapterKey, uint32_t source, const int32_t rect[4], uint32_t colour) {
  DxgkAdapter* a = dxgkAdapterByRegistryPath(adapterKey);
  return a && dxgkGdiColorFill(a, source, RECT{rect[0], rect[1], rect[2], rect[3]}, colour) == STATUS_SUCCESS;
}

}  // namespace ztplat

NTSTATUS D3DKMTOpenAdapterFromHdc(D3DKMT_OPENADAPTERFROMHDC* args) {
  firstUse();
  if (!args || !args->hDc) return STATUS_INVALID_PARAMETER;
  const std::string name = d3dkmtDcDisplay(args->hDc);
  // An empty name means the DC leads to no display device, so it is refused before the display
  // list is searched.
  if (name.empty()) return STATUS_INVALID_PARAMETER;
  D3DDDI_VIDEO_PRESENT_SOURCE_ID source = 0;
  NTSTATUS st = openDisplay(name, &args->hAdapter, &args->AdapterLuid, &source);
  // The source id goes through a local, so the record's field is changed only when the adapter was
  // opened.
  if (st == STATUS_SUCCESS) args->VidPnSourceId = source;
  return st;
}

NTSTATUS D3DKMTOpenAdapterFromDeviceName(D3DKMT_OPENADAPTERFROMDEVICENAME* args) {
  firstUse();
  if (!args || !args->pDeviceName) return STATUS_INVALID_PARAMETER;
  // The name is read up to its terminator, never past the longest name.
  std::string name;
  for (size_t i = 0;; ++i) {
    // The bound is tested before the character is read, so element 32 is never touched: 31
    // characters and a terminator pass, while 32 characters without one are refused.
    if (i == kMaxDeviceNameChars) return STATUS_INVALID_PARAMETER;
    const WCHAR c = args->pDeviceName[i];
    if (c == 0) break;
    // Display names are compared as narrow strings; a character above 0x7F would not survive the
    // cast to char unchanged, so the call is refused instead of matching a different name.
    if (c > 0x7F) return STATUS_INVALID_PARAMETER;
    name.push_back(static_cast<char>(c));
  }
  // This record has no field for a source id, hence the null.
  return openDisplay(name, &args->hAdapter, &args->AdapterLuid, nullptr);
}

NTSTATUS D3DKMTCloseAdapter(const D3DKMT_CLOSEADAPTER* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  return dxgkCloseAdapter(args->hAdapter);
}

NTSTATUS D3DKMTQueryAdapterInfo(const D3DKMT_QUERYADAPTERINFO* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  // The type is tested before the adapter handle is looked at, so an unserved type answers
  // STATUS_NOT_IMPLEMENTED even with a bad handle.
  if (rawType(args->Type) != KMTQAITYPE_UMDRIVERPRIVATE) return STATUS_NOT_IMPLEMENTED;
  return dxgkQueryUmdPrivate(args->hAdapter, args->pPrivateDriverData, args->PrivateDriverDataSize);
}

NTSTATUS D3DKMTCreateDevice(D3DKMT_CREATEDEVICE* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  // No command buffer or lists come back: the device's contexts hand them out.
  args->pCommandBuffer = nullptr;
  args->CommandBufferSize = 0;
  args->pAllocationList = nullptr;
  args->AllocationListSize = 0;
  args->pPatchLocationList = nullptr;
  args->PatchLocationListSize = 0;
  // The fields above are cleared first, so they read as empty even when the device cannot be
  // created.
  return dxgkCreateDevice(args->hAdapter, args->Flags, &args->hDevice);
}

NTSTATUS D3DKMTDestroyDevice(const D3DKMT_DESTROYDEVICE* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  return dxgkDestroyDevice(args->hDevice);
}

NTSTATUS D3DKMTCreateContext(D3DKMT_CREATECONTEXT* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  DxgkContextRequest request;
  request.nodeOrdinal = args->NodeOrdinal;
  request.engineAffinity = args->EngineAffinity;
  request.flags = args->Flags;
  request.privateData = args->pPrivateDriverData;
  request.privateDataSize = args->PrivateDriverDataSize;
  DXGK_CONTEXTINFO info{};
  NTSTATUS st = dxgkCreateContext(args->hDevice, request, &args->hContext, &info);
  // On failure there is no context to ask for buffers, so the buffer fields of the record are left
  // alone.
  if (st != STATUS_SUCCESS) return st;
  // The command buffer and lists of the sizes the driver asked for.
  DxgkContextBuffers b;
  dxgkContextBuffers(args->hContext, &b);
  args->pCommandBuffer = b.commandBuffer;
  args->CommandBufferSize = b.commandBufferSize;
  args->pAllocationList = b.allocationList;
  args->AllocationListSize = b.allocationListSize;
  args->pPatchLocationList = b.patchList;
  args->PatchLocationListSize = b.patchListSize;
  args->CommandBuffer = 0;
  return STATUS_SUCCESS;
}

NTSTATUS D3DKMTRender(D3DKMT_RENDER* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  // No command pointer is passed: the program has written into the buffers its context handed out,
  // and the call says just where the commands start, how long they are and how many list entries
  // go with them.
  NTSTATUS st = dxgkRender(args->hContext, args->CommandOffset, args->CommandLength, args->AllocationCount,
                           args->PatchLocationCount);
  // After a failed render the pNew fields keep their old contents; they are filled only for a
  // submission that was accepted.
  if (st != STATUS_SUCCESS) return st;
  // The same buffers again: the submission was copied into the DMA buffer.
  DxgkContextBuffers b;
  dxgkContextBuffers(args->hContext, &b);
  args->pNewCommandBuffer = b.commandBuffer;
  args->NewCommandBufferSize = b.commandBufferSize;
  args->pNewAllocationList = b.allocationList;
  args->NewAllocationListSize = b.allocationListSize;
  args->pNewPatchLocationList = b.patchList;
  args->NewPatchLocationListSize = b.patchListSize;
  args->NewCommandBuffer = 0;
  return STATUS_SUCCESS;
}

NTSTATUS D3DKMTPresent(const D3DKMT_PRESENT* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  // The record lies in memory the program can still write: read once.
  D3DKMT_PRESENT p;
  std::memcpy(&p, args, sizeof(p));
  // Tests the copy's count, the same one the loop below uses, so a later write to the program's
  // record cannot make the loop longer. A count of zero needs no array.
  if (p.SubRectCnt > kDxgkMaxPresentSubRects || (p.SubRectCnt && !p.pSrcSubRects)) return STATUS_INVALID_PARAMETER;
  DxgkPresentRequest r;
  r.context = p.hContext;
  r.source = p.hSource;
  r.destination = p.hDestination;
  r.vidPnSource = p.VidPnSourceId;
  r.color = p.Color;
  r.flipInterval = p.FlipInterval;
  // A windowed present copies; a flip request without a window flips.
  uint32_t kind = p.Flags & (D3DKMT_PRESENT_BLT | D3DKMT_PRESENT_COLORFILL | D3DKMT_PRESENT_FLIP);
  // Applies when both bits are set and replaces the whole value, so a colour-fill bit given along
  // with them is dropped. With a single kind the window plays no part in the choice.
  if ((kind & D3DKMT_PRESENT_BLT) && (kind & D3DKMT_PRESENT_FLIP)) kind = p.hWindow ? D3DKMT_PRESENT_BLT : D3DKMT_PRESENT_FLIP;
  r.flags = kind;
  // These three options are translated bit by bit; other bits of the caller's flags do not reach
  // the request.
  if (p.Flags & D3DKMT_PRESENT_SRCCOLORKEY) r.flags |= DXGK_PRESENT_SRCCOLORKEY;
  if (p.Flags & D3DKMT_PRESENT_LINEARTOSRGB) r.flags |= DXGK_PRESENT_LINEARTOSRGB;
  if (p.Flags & D3DKMT_PRESENT_ROTATE) r.flags |= DXGK_PRESENT_ROTATE;
  // Without given rectangles a window's present covers its client area on
  // its display, from the source's top-left corner.
  int32_t w[4] = {};
  // A window found on a display overrides the caller's source id with that display's. A null
  // handle skips the lookup, and an unknown window does not fail the present: it goes on as one
  // without a window.
  const bool haveWindow = p.hWindow && d3dkmtWindowOnDisplay(p.hWindow, w, &r.vidPnSource);
  const RECT window{w[0], w[1], w[2], w[3]};
  // A rectangle given by the caller wins over the window's client area.
  if (p.Flags & D3DKMT_PRESENT_DSTRECTVALID) {
    r.dstRect = p.DstRect;
  } else if (haveWindow) {
    r.dstRect = window;
  }
  if (p.Flags & D3DKMT_PRESENT_SRCRECTVALID) {
    r.srcRect = p.SrcRect;
  } else {
    // Gives the source the size of the destination, so the copy is not scaled: a destination of
    // 100, 50, 740, 530 yields the source 0, 0, 640, 480. It must therefore come after the
    // destination has been settled.
    r.srcRect = RECT{0, 0, r.dstRect.right - r.dstRect.left, r.dstRect.bottom - r.dstRect.top};
  }
  // Sub-rectangles name the source; the driver takes them on the target.
  for (UINT i = 0; i < p.SubRectCnt; ++i) {
    const RECT s = p.pSrcSubRects[i];
    // The shift from the source's corner to the destination's. With the source at (10, 10) and the
    // destination at (100, 50) it is 90 and 40, so the sub-rectangle 20, 20, 30, 30 becomes 110,
    // 60, 120, 70.
    const LONG dx = r.dstRect.left - r.srcRect.left, dy = r.dstRect.top - r.srcRect.top;
    r.subRects.push_back(RECT{s.left + dx, s.top + dy, s.right + dx, s.bottom + dy});
  }
  const NTSTATUS st = dxgkPresent(r);
  // The headless session saves what the present shows: a window's client
  // area, or the whole display for a flip; after the frame limit's last
  // present the program ends as ExitProcess(0) ends it.
  if (st == STATUS_SUCCESS) {
    // Limits at the largest LONG stand for the whole display, so its real size need not be known
    // here.
    const RECT shown = haveWindow && kind != D3DKMT_PRESENT_FLIP ? r.dstRect : RECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    // Zero stands for no window, which includes a handle that was not found on a display; the
    // title is then left empty without a lookup.
    const auto window = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(haveWindow ? p.hWindow : nullptr));
    const std::string title = window ? d3dkmtWindowTitle(p.hWindow) : std::string();
    // A true result means the frame limit is reached. The program ends inside this call, so the
    // presenting thread never sees the status of its last present.
    if (dxgkFramePresented(p.hContext, window, title, r.vidPnSource, shown)) {
      // Writes out the buffered output of all open streams before the exit handlers start to run.
      fflush(nullptr);
      std::exit(0);
    }
  }
  return st;
}

NTSTATUS D3DKMTDestroyContext(const D3DKMT_DESTROYCONTEXT* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  return dxgkDestroyContext(args->hContext);
}

NTSTATUS D3DKMTCreateAllocation(D3DKMT_CREATEALLOCATION* args) {
  firstUse();
  // The count is bounded before it sizes the vector below, and an empty request is an error, not a
  // success that does nothing.
  if (!args || !args->pAllocationInfo || args->NumAllocations == 0 || args->NumAllocations > kMaxListEntries)
    return STATUS_INVALID_PARAMETER;
  if (args->hResource) return STATUS_NOT_SUPPORTED;  // adding to an existing resource: not served
  std::vector<DxgkAllocationRequest> list(args->NumAllocations);
  // All entries are checked and collected before anything is created, so a refusal halfway through
  // the list leaves nothing to undo.
  for (UINT i = 0; i < args->NumAllocations; ++i) {
    const D3DDDI_ALLOCATIONINFO& a = args->pAllocationInfo[i];
    if (a.pSystemMem) return STATUS_NOT_SUPPORTED;  // existing system memory is not served
    list[i].privateData = a.pPrivateDriverData;
    list[i].privateDataSize = a.PrivateDriverDataSize;
  }
  const bool resource = (args->Flags & D3DKMT_CREATEALLOCATION_CREATE_RESOURCE) != 0;
  const bool shared = (args->Flags & D3DKMT_CREATEALLOCATION_CREATE_SHARED) != 0;
  D3DKMT_HANDLE hResource = 0, share = 0;
  NTSTATUS st = dxgkCreateAllocations(args->hDevice, args->pPrivateDriverData, args->PrivateDriverDataSize, resource,
                                      shared, list.data(), args->NumAllocations, &hResource, &share);
  if (st != STATUS_SUCCESS) return st;
  // Handles go back by position, and only after the whole batch succeeded: the caller's entry i
  // receives the handle made for request i.
  for (UINT i = 0; i < args->NumAllocations; ++i) args->pAllocationInfo[i].hAllocation = list[i].handle;
  args->hResource = hResource;
  args->hGlobalShare = share;
  return STATUS_SUCCESS;
}

NTSTATUS D3DKMTDestroyAllocation(const D3DKMT_DESTROYALLOCATION* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  return dxgkDestroyAllocations(args->hDevice, args->hResource, args->phAllocationList, args->AllocationCount);
}

NTSTATUS D3DKMTQueryResourceInfo(D3DKMT_QUERYRESOURCEINFO* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  DxgkResourceInfo info;
  NTSTATUS st = dxgkQueryResourceInfo(args->hDevice, args->hGlobalShare, &info);
  if (st != STATUS_SUCCESS) return st;
  // No runtime private data is reported. The other sizes and the count tell the caller how large
  // the buffers for D3DKMTOpenResource have to be.
  args->PrivateRuntimeDataSize = 0;
  args->TotalPrivateDriverDataSize = info.totalDriverDataSize;
  args->ResourcePrivateDriverDataSize = info.resourceDataSize;
  args->NumAllocations = info.numAllocations;
  return STATUS_SUCCESS;
}

NTSTATUS D3DKMTOpenResource(D3DKMT_OPENRESOURCE* args) {
  firstUse();
  if (!args || !args->pOpenAllocationInfo || args->NumAllocations == 0 || args->NumAllocations > kMaxListEntries)
    return STATUS_INVALID_PARAMETER;
  // Handles are collected here first, so the caller's entries are not touched when the open fails.
  std::vector<D3DKMT_HANDLE> handles(args->NumAllocations);
  NTSTATUS st = dxgkOpenResource(args->hDevice, args->hGlobalShare, handles.data(), args->NumAllocations,
                                 args->pResourcePrivateDriverData, args->ResourcePrivateDriverDataSize,
                                 args->pTotalPrivateDriverDataBuffer, args->TotalPrivateDriverDataBufferSize,
                                 &args->hResource);
  if (st != STATUS_SUCCESS) return st;
  // Each allocation's private data lies in the total buffer, one after another.
  const auto* base = static_cast<const uint8_t*>(args->pTotalPrivateDriverDataBuffer);
  // The running start of the next allocation's data: sizes of 16, 24 and 8 bytes give the offsets
  // 0, 16 and 40. The entries must be walked in the order in which the data was packed, without
  // gaps.
  UINT offset = 0;
  for (UINT i = 0; i < args->NumAllocations; ++i) {
    DxgkPlacement p;
    // The size of each piece comes from the allocation just opened, not from the caller's record.
    dxgkAllocationPlacement(handles[i], &p);
    args->pOpenAllocationInfo[i].hAllocation = handles[i];
    args->pOpenAllocationInfo[i].pPrivateDriverData = base ? base + offset : nullptr;
    args->pOpenAllocationInfo[i].PrivateDriverDataSize = p.info.PrivateDriverDataSize;
    offset += p.info.PrivateDriverDataSize;
  }
  return STATUS_SUCCESS;
}

NTSTATUS D3DKMTLock(D3DKMT_LOCK* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  // A page count or page list asks for part of an allocation and is refused before the handle is
  // looked at.
  if (args->NumPages != 0 || args->pPages) return STATUS_NOT_SUPPORTED;  // whole allocations only
  return dxgkLock(args->hDevice, args->hAllocation, &args->pData, args->Flags, args->PrivateDriverData);
}

NTSTATUS D3DKMTUnlock(const D3DKMT_UNLOCK* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  return dxgkUnlock(args->hDevice, args->phAllocations, args->NumAllocations);
}

NTSTATUS D3DKMTEscape(const D3DKMT_ESCAPE* args) {
  firstUse();
  // Another escape type counts as a bad parameter here, unlike the unserved types of
  // D3DKMTQueryAdapterInfo, which answer STATUS_NOT_IMPLEMENTED.
  if (!args || rawType(args->Type) != D3DKMT_ESCAPE_DRIVERPRIVATE) return STATUS_INVALID_PARAMETER;
  return dxgkEscape(args->hAdapter, args->hDevice, args->hContext, args->Flags, args->pPrivateDriverData,
                    args->PrivateDriverDataSize);
}

NTSTATUS D3DKMTGetDeviceState(D3DKMT_GETDEVICESTATE* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  // The handle is checked before the state type, so a bad device is reported as such even when the
  // state asked for is not served.
  NTSTATUS st = dxgkCheckDevice(args->hDevice);
  if (st != STATUS_SUCCESS) return st;
  if (rawType(args->StateType) != D3DKMT_DEVICESTATE_EXECUTION) return STATUS_NOT_IMPLEMENTED;
  // A device that passes the check is reported as active; this thunk has no other execution state
  // to give.
  args->ExecutionState = D3DKMT_DEVICEEXECUTION_ACTIVE;
  return STATUS_SUCCESS;
}

NTSTATUS D3DKMTSetAllocationPriority(const D3DKMT_SETALLOCATIONPRIORITY* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  // Priorities are set through a list of allocations; naming a resource instead is refused, not
  // ignored.
  if (args->hResource) return STATUS_NOT_SUPPORTED;
  return dxgkSetAllocationPriority(args->hDevice, args->phAllocationList, args->AllocationCount, args->pPriorities);
}

NTSTATUS D3DKMTQueryAllocationResidency(const D3DKMT_QUERYALLOCATIONRESIDENCY* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  // As with priorities, residency is asked for by allocation list and not by resource.
  if (args->hResource) return STATUS_NOT_SUPPORTED;
  return dxgkQueryResidency(args->hDevice, args->phAllocationList, args->AllocationCount, args->pResidencyStatus);
}

// The stand-in serves fence objects only; a wait pumps the adapter for at
// most two seconds of virtual time.
constexpr uint32_t kSyncWaitLimitMs = 2000;

NTSTATUS D3DKMTCreateSynchronizationObject(D3DKMT_CREATESYNCHRONIZATIONOBJECT* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  // Checked before the device is used, so no object is made for a type that cannot be served.
  if (rawType(args->Info.Type) != D3DDDI_FENCE) return STATUS_NOT_SUPPORTED;
  return dxgkCreateSyncObject(args->hDevice, &args->hSyncObject);
}

NTSTATUS D3DKMTDestroySynchronizationObject(const D3DKMT_DESTROYSYNCHRONIZATIONOBJECT* args) {
  firstUse();
  if (!args) return STATUS_INVALID_PARAMETER;
  return dxgkDestroySyncObject(args->hSyncObject);
}

NTSTATUS D3DKMTSignalSynchronizationObject(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT* args) {
  firstUse();
  // The handles lie in a fixed array inside the record, so a larger count would read past its end.
  if (!args || args->ObjectCount == 0 || args->ObjectCount > D3DDDI_MAX_OBJECT_SIGNALED) return STATUS_INVALID_PARAMETER;
  for (UINT i = 0; i < args->ObjectCount; ++i) {
    // Signals in array order and stops at the first failure. If the second of three objects fails,
    // the first stays signalled and the third is not reached.
    NTSTATUS st = dxgkSignalSyncObject(args->hContext, args->ObjectHandleArray[i]);
    if (st != STATUS_SUCCESS) return st;
  }
  return STATUS_SUCCESS;
}

NTSTATUS D3DKMTWaitForSynchronizationObject(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT* args) {
  firstUse();
  if (!args || args->ObjectCount == 0 || args->ObjectCount > D3DDDI_MAX_OBJECT_WAITED_ON) return STATUS_INVALID_PARAMETER;
  for (UINT i = 0; i < args->ObjectCount; ++i) {
    // Objects are waited for one after another and each wait has its own limit, so three objects
    // can take up to 6000 ms of virtual time. The first failure ends the call without trying the
    // rest.
    NTSTATUS st = dxgkWaitSyncObject(args->ObjectHandleArray[i], kSyncWaitLimitMs);
    if (st != STATUS_SUCCESS) return st;
  }
  return STATUS_SUCCESS;
}

// Defines a thunk that never reads its record, which is why the parameter has no name and null is
// not an error. It still counts as a first use and starts the machine.
#define ZT_D3DKMT_DEFINE_PENDING(name) \
  NTSTATUS name(const VOID*) {                   \
    firstUse();                                  \
    return STATUS_NOT_IMPLEMENTED;               \
  }
// The list macro expands the definition once for each name it holds. A thunk that gets a real body
// here must leave that list, or it would be defined twice.
ZT_D3DKMT_PENDING_THUNKS(ZT_D3DKMT_DEFINE_PENDING)
#undef ZT_D3DKMT_DEFINE_PENDING
