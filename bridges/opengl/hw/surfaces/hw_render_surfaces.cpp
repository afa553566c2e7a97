// Render surfaces: creation and destruction of the chip resources and views
// behind one buffer, under the adapter lock; sync companions; the software
// rasteriser's CPU mapping of a surface.
#include "hw/surfaces/hw_render_surfaces.h"

#include <cstring>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_lock.h"
#include "chip/cil_blt.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_kernel.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/state/hw_output_state.h"
#include "hw/textures/hw_texture_formats.h"
#include "hw/textures/hw_textures.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

// Creates, copies, maps and destroys the resources and views behind a buffer.
// hwCreateRenderSurface settles the sample count, takes the adapter lock and lets makeSurface turn
// the request into a ResourceShape, allocate through createResource and add views with buildViews;
// any failure there goes through releaseSurface. hwDestroyRenderSurface undoes this under the same
// lock, dropping borrowed uses and the sync companion first. Temporary copies and companions are
// bare resources from the same createResource, without views. The software lock and unlock calls
// work on a surface that already exists.
constexpr uint32_t kBindColour = 0x1;
constexpr uint32_t kBindDepth = 0x2;
constexpr uint32_t kBindStencil = 0x4;
constexpr uint32_t kBindTexture = 0x8;
constexpr uint32_t kBindShared = 0x100;
constexpr uint32_t kTemporaryPlacement = 3;  // a present's shareable copy
constexpr uint32_t kMiscMultisample = 0x2;
constexpr uint32_t kSampleSettingKeepA = 0x80000000u;
constexpr uint32_t kSampleSettingKeepB = 0x40000000u;
constexpr uint32_t kTargetCodeCube = 3;
constexpr uint32_t kTextureKind2D = 1;  // TextureTargetKind values
constexpr uint32_t kTextureKind3D = 2;
constexpr uint32_t kTextureKindCube = 3;
constexpr uint32_t kTextureKindRectangle = 4;

// What a resource of a surface is made with.
struct ResourceShape {
  uint32_t dimension;
  uint32_t width;
  uint32_t height;
  uint32_t levels;
  uint32_t faces;
  uint32_t bind;
  uint32_t misc;
  // Stays 0 unless multisampling is on with at least two samples, whereas multisample below
  // carries the request's enable value as it is.
  uint32_t samples;
  uint32_t multisample;
  uint32_t format;
};

AdapterInfo* infoOf(const RenderSurfaceRequest* request) {
  return request->adapter ? request->adapter->info : nullptr;
}

// Prefers the head of the current hardware context and falls back to the adapter's own record, so
// surfaces can be made and destroyed without a context. Null means that neither exists.
HwContextHead* recordFor(GlContext* gc, AdapterInfo* info) {
  HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
  if (hw) return hwHeadOf(hw);
  return info ? &info->adapterContext : nullptr;
}

// Both arguments must be non-null, and the unlock must get the same pair, since the lock functions
// come from the record's service table.
void lockAdapter(HwContextHead* record, AdapterInfo* info) { record->services.lock(&info->adapterLock.cs); }
void unlockAdapter(HwContextHead* record, AdapterInfo* info) { record->services.unlock(&info->adapterLock.cs); }

// A missing buffer or format yields 0 rather than a failure.
uint32_t cilFormatOf(const SurfaceBufferDesc* buffer) {
  return buffer && buffer->format ? hwFormatTableEntry(buffer->format->id) : 0;
}

// The CilResource behind a header lies right after it in the same block.
CilResource* resourceAfter(HwResource* header) {
  return reinterpret_cast<CilResource*>(reinterpret_cast<uint8_t*>(header) + sizeof(HwResource));
}

// Makes header and resource in one zeroed block: the CIL layer is asked for the resource's size,
// the block is allocated and filled in, and only then is the resource created. Returns null with
// nothing left allocated on failure. The caller owns the header and gives it back through
// destroyResource.
HwResource* createResource(HwContextHead* record, const ResourceShape& s, uint32_t placementCode) {
  // One subresource per level and face; a cube with three levels has 3 * 6 = 18.
  const uint32_t subresources = s.levels * s.faces;
  CilSizeRequest size = {};
  // The usage, layout and dimension given here must match those stored in the resource later,
  // because the block is sized from them.
  size.usage = s.bind;
  size.layout = s.misc;
  size.dimension = s.dimension;
  size.subresourceCount = subresources;
  size.depth = 1;
  const uint32_t resourceBytes = cilGetResourceSize(&record->device, &size);
  // Summed in 64 bits because the allocator takes a 32-bit size; a wrapped sum would give a block
  // too small for the resource.
  const uint64_t total = uint64_t{sizeof(HwResource)} + resourceBytes;
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* header = static_cast<HwResource*>(record->services.calloc(nullptr, 1, static_cast<uint32_t>(total)));
  if (!header) return nullptr;
  // Both links point back at the head itself, which is how an empty circular list looks; the
  // zeroed block alone would leave them null.
  header->listHead[0] = header->listHead[1] = header->listHead;
  CilResource* r = resourceAfter(header);
  header->resource = r;
  r->placement = hwMapSurfaceModeCode(placementCode);
  r->dimension = s.dimension;
  r->width = s.width;
  r->height = s.height;
  r->depth = 1;
  r->mipLevels = s.levels;
  r->arraySize = s.faces;
  r->subresourceCount = subresources;
  r->sampleCount = s.samples;
  r->sampleQuality = s.multisample;
  r->instanceCount = 1;
  r->usage = s.bind;
  r->layout = s.misc;
  r->format = s.format;
  CilResourceCreateRequest create = {};
  create.resource = r;
  if (cilCreateResource(&record->device, &create) < 0) {
    // Creation failed, so there is no CIL resource to destroy and only the block goes back.
    record->services.free(nullptr, header);
    return nullptr;
  }
  return header;
}

// Takes the pointer by reference and clears it, so a second call does nothing. The resource is
// destroyed before the free because it lives inside the same block. Companions and sync handles
// are not handled here; hwDestroySurfaceSyncCompanion does that.
void destroyResource(HwContextHead* record, HwResource*& header) {
  if (!header) return;
  if (header->resource) cilDestroyResource(&record->device, header->resource);
  record->services.free(nullptr, header);
  header = nullptr;
}

void freeView(HwContextHead* record, CilViewDesc*& view) {
  record->services.free(nullptr, view);
  view = nullptr;
}

// Releases everything of a surface, views before the resources they name.
void releaseSurface(HwContextHead* record, HwSurface* surface) {
  if (!surface) return;
  if (surface->faceLevelViews) {
    // Relies on the counts that makeSurface stores before any view exists, so a partly filled
    // array is released correctly too.
    const uint32_t count = surface->faceCount * surface->levelCount;
    for (uint32_t i = 0; i < count; ++i) freeView(record, surface->faceLevelViews[i]);
    record->services.free(nullptr, surface->faceLevelViews);
    surface->faceLevelViews = nullptr;
    // Without this the alias would be freed a second time just below.
    surface->renderTargetView = nullptr;  // it was the last entry of the array
  }
  freeView(record, surface->renderTargetView);
  freeView(record, surface->depthStencilView);
  freeView(record, surface->textureView);
  freeView(record, surface->twinTextureView);
  destroyResource(record, surface->twinResource);
  destroyResource(record, surface->resource);
  record->services.free(nullptr, surface);
}

uint32_t dimensionOfTargetCode(uint32_t code) {
  switch (code) {
    case 2:
      return kCilDimVolume;
    case kTargetCodeCube:
      return kCilDimCube;
    default:  // 2D, rectangle, other
      return kCilDimTex2D;
  }
}

// Unlike the dimension mapping above, this keeps rectangles apart from 2D: code 4 has the 2D
// dimension but its own view kind.
uint32_t textureKindOfTargetCode(uint32_t code) {
  switch (code) {
    case 2:
      return kTextureKind3D;
    case kTargetCodeCube:
      return kTextureKindCube;
    case 4:
      return kTextureKindRectangle;
    default:
      return kTextureKind2D;
  }
}

// The sample-count setting's override, then the effective count.
void applySampleSetting(const HwContextHead* record, RenderSurfaceRequest* request) {
  // Changes the caller's request in place, so the values makeSurface reads are already the
  // effective ones.
  const uint32_t setting = record->device.settings.ZTGDW_D3D_MultiSampleCount;
  if (setting == 0) {
    request->multisampleEnable = 0;
    request->sampleCount = 0;
  } else if (setting != kSampleSettingKeepA && setting != kSampleSettingKeepB) {
    // Any other value switches multisampling on whatever the request said: a setting of 4 turns a
    // single-sampled request into four samples. With a setting of 1 the enable is set, but
    // makeSurface still leaves the sample count at 0.
    request->multisampleEnable = 1;
    request->sampleCount = setting;
  }
}

// Makes the views each kind needs and returns false as soon as a required one is missing. Views
// made up to then stay in the surface, and makeSurface hands them to releaseSurface.
bool buildViews(HwContextHead* record, const RenderSurfaceRequest* request, HwSurface* s, uint32_t format) {
  switch (request->kind) {
    case kSurfacePrimary:
    case kSurfaceColor:
      s->renderTargetView = hwCreateRenderTargetViewOn(record, s->resource, format, 0, 0, 0, 1);
      if (!s->renderTargetView) return false;
      s->textureView = hwCreateTextureViewOn(record, s->resource, format, kTextureKind2D, 1, 1);
      return s->textureView != nullptr;
    case kSurfaceDepth:
      s->depthStencilView = hwCreateDepthStencilViewOn(record, s->resource, format, 0, 0, 0, 1);
      if (!s->depthStencilView) return false;
      s->textureView = hwCreateTextureViewOn(record, s->resource, format, kTextureKind2D, 1, 1);
      return s->textureView != nullptr;
    case kSurfaceStencil:
      // No texture view follows, as a stencil surface is created without the texture bind flag.
      s->depthStencilView = hwCreateDepthStencilViewOn(record, s->resource, format, 0, 0, 0, 1);
      return s->depthStencilView != nullptr;
    case kSurfaceRenderTexture: {
      const uint32_t count = s->faceCount * s->levelCount;
      s->faceLevelViews = static_cast<CilViewDesc**>(record->services.calloc(nullptr, count, sizeof(CilViewDesc*)));
      if (!s->faceLevelViews) return false;
      // A view that cannot be made leaves its entry empty; the others are
      // still made.
      for (uint32_t f = 0; f < s->faceCount; ++f)
        for (uint32_t m = 0; m < s->levelCount; ++m)
          s->faceLevelViews[f * s->levelCount + m] = hwCreateRenderTargetViewOn(record, s->resource, format, f, m, 0, 1);
      s->textureView = hwCreateTextureViewOn(record, s->resource, format, textureKindOfTargetCode(request->textureTarget),
                                             s->faceCount, s->levelCount);
      if (!s->textureView) return false;
      // Borrowed from the array, not a view of its own. It can be null if that last view could not
      // be made, and the surface still counts as built.
      s->renderTargetView = s->faceLevelViews[count - 1];
      return true;
    }
    case kSurfaceTextureTwin:
      s->renderTargetView = hwCreateRenderTargetViewOn(record, s->resource, format, 0, 0, 0, 1);
      if (!s->renderTargetView) return false;
      // The twin is rendered to through the first resource and sampled through the second, so the
      // two views name different resources.
      s->twinTextureView = hwCreateTextureViewOn(record, s->twinResource, format, kTextureKind2D, 1, 1);
      return s->twinTextureView != nullptr;
    default:
      return false;
  }
}

// Makes the surface of a request; null on failure with nothing left.
HwSurface* makeSurface(HwContextHead* record, AdapterInfo* info, const RenderSurfaceRequest* request) {
  ResourceShape shape = {};
  shape.dimension = kCilDimTex2D;
  shape.width = request->buffer->width;
  shape.height = request->buffer->height;
  shape.levels = 1;
  shape.faces = 1;
  shape.format = cilFormatOf(request->buffer);
  shape.multisample = request->multisampleEnable;
  if (request->multisampleEnable && request->sampleCount >= 2) {
    shape.misc |= kMiscMultisample;
    const uint32_t chip = info->chipClass;
    // These chip classes get four samples for any multisampled request, so asking for 2 or 8 gives
    // 4 alike.
    shape.samples = (chip == 13 || chip == 14 || chip == 16) ? 4 : request->sampleCount;
  }
  switch (request->kind) {
    case kSurfacePrimary:
    case kSurfaceColor:
      // Opening an existing allocation (a shared primary, a source
      // surface's allocation) is not offered by this back end yet.
      if (request->kind == kSurfacePrimary && request->shared) return nullptr;
      // These refusals come before anything is allocated, so a plain return is enough.
      if (request->kind == kSurfaceColor && request->sourceSurface && request->sourceSurface->resource) return nullptr;
      shape.bind = kBindColour | kBindTexture | (request->shared ? kBindShared : 0);
      if (request->kind == kSurfacePrimary) {
        const DisplayRecord* display = request->displayOutput >= 0 && request->displayOutput < kMaxDisplaySources
                                           ? request->adapter->displays[request->displayOutput]
                                           : nullptr;
        // A primary takes its size from the display and ignores the buffer's, so it cannot be made
        // for an output without a display record.
        if (!display) return nullptr;
        shape.width = display->width;
        shape.height = display->height;
      }
      break;
    case kSurfaceDepth:
      shape.bind = kBindDepth | kBindTexture;
      break;
    case kSurfaceStencil:
      shape.bind = kBindStencil;
      break;
    case kSurfaceRenderTexture:
      // Only a named allocation is opened: handle 0 would name the
      // display's primary, which is no storage for a texture.
      if (request->shared && request->sharedHandle) return nullptr;
      shape.faces = request->textureTarget == kTargetCodeCube ? 6 : 1;
      // A level count of 0 means one level, which keeps the subresource count and the view array
      // from being empty.
      shape.levels = request->levelCount ? request->levelCount : 1;
      shape.dimension = dimensionOfTargetCode(request->textureTarget);
      shape.bind = kBindColour | kBindTexture;
      break;
    case kSurfaceTextureTwin:
      shape.bind = kBindColour | kBindTexture;
      break;
    default:
      return nullptr;
  }
  auto* s = static_cast<HwSurface*>(record->services.calloc(nullptr, 1, sizeof(HwSurface)));
  if (!s) return nullptr;
  // Must be set before buildViews, which sizes its view array from them.
  s->levelCount = shape.levels;
  s->faceCount = shape.faces;
  s->resource = createResource(record, shape, info->surfaceResourceKind);
  bool made = s->resource != nullptr;
  if (made && request->kind == kSurfaceTextureTwin) {
    // Uses the same shape, so the twin matches the first resource in size, format and samples.
    s->twinResource = createResource(record, shape, info->surfaceResourceKind);
    made = s->twinResource != nullptr;
  }
  if (made) made = buildViews(record, request, s, shape.format);
  if (!made) {
    releaseSurface(record, s);
    return nullptr;
  }
  return s;
}

}  // namespace

// Codes 1 and 3 share a placement, so a temporary copy, made with code 3, gets 2. Unknown codes, 0
// included, give 1.
uint32_t hwMapSurfaceModeCode(uint32_t code) {
  switch (code) {
    case 1:
    case 3:
      return 2;
    case 2:
      return 4;
    case 4:
      return 6;
    default:
      return 1;
  }
}

// Returns 1 on success and 0 on failure. The kinds from kSurfaceNone4 to kSurfaceNone7 need no
// storage and succeed at once, leaving the buffer's surface untouched.
uint8_t hwCreateRenderSurface(GlContext* gc, RenderSurfaceRequest* request, uint32_t) {
  if (!request || !request->buffer) return 0;
  if (request->kind >= kSurfaceNone4 && request->kind <= kSurfaceNone7) return 1;
  AdapterInfo* info = infoOf(request);
  HwContextHead* record = recordFor(gc, info);
  if (!record || !info) return 0;
  applySampleSetting(record, request);
  lockAdapter(record, info);
  HwSurface* surface = makeSurface(record, info, request);
  // Stored only on success; after a failure the buffer keeps the pointer it had.
  if (surface) request->buffer->surface = surface;
  // Runs whether or not the surface was made, and still inside the adapter lock.
  if (record->cmContext) cmSubmitBuffer(record->cmContext);
  unlockAdapter(record, info);
  return surface ? 1 : 0;
}

void hwDestroyRenderSurface(GlContext* gc, RenderSurfaceRequest* request) {
  if (!request || !request->buffer || !request->buffer->surface) return;
  AdapterInfo* info = infoOf(request);
  HwContextHead* record = recordFor(gc, info);
  if (!record || !info) return;
  lockAdapter(record, info);
  HwSurface* surface = request->buffer->surface;
  // A texture still sampling the surface as its image lets go of it first.
  hwTakeBackBorrowedSurface(surface);
  // Has to come before releaseSurface, which frees the header holding the companion pointer and
  // the sync handle without looking at either.
  if (surface->resource && surface->resource->companion) hwDestroySurfaceSyncCompanion(record, surface->resource);
  releaseSurface(record, surface);
  unlockAdapter(record, info);
  // Makes a repeated destroy return at the first check instead of using freed memory.
  request->buffer->surface = nullptr;
}

// Returns a new resource that the caller owns; out, when given, receives the same pointer, not a
// second resource. It is null after any failure.
HwResource* hwCopyToTemporary(const HwSurface* surface, HwContext* hw, HwResource** out, DrawableDevice*) {
  if (out) *out = nullptr;
  const CilResource* source = surface && surface->resource ? surface->resource->resource : nullptr;
  if (!hw || !source) return nullptr;
  HwContextHead* record = hwHeadOf(hw);
  // A shareable colour copy of the surface's first level: one level, one
  // sample, no depth or texture use, in the placement of the third kind.
  ResourceShape shape = {};
  shape.dimension = kCilDimTex2D;
  shape.width = source->width;
  shape.height = source->height;
  shape.levels = 1;
  shape.faces = 1;
  // Other usage bits of the source are carried over. A source usage of 0x9, colour and texture,
  // becomes 0x101, colour and shared.
  shape.bind = (source->usage & ~(kBindDepth | kBindStencil | kBindTexture)) | kBindColour | kBindShared;
  shape.format = source->format;
  HwResource* temporary = createResource(record, shape, kTemporaryPlacement);
  if (!temporary) return nullptr;
  CilBltDesc blt = {};
  blt.source = const_cast<CilResource*>(source);
  blt.target = temporary->resource;
  const int32_t w = static_cast<int32_t>(source->width), h = static_cast<int32_t>(source->height);
  blt.sourceBox = {0, 0, w, h, 0, 1};
  blt.targetBox = {0, 0, w, h, 0, 1};
  if (cilBlt(&hw->device, &blt) < 0) {
    // The copy is useless without its contents, so it is destroyed before out is ever set.
    destroyResource(record, temporary);
    return nullptr;
  }
  if (out) *out = temporary;
  return temporary;
}

// Adds a shareable single-sampled resource of the same size and format, and one sync object for
// each of the two headers. Nothing is reported to the caller; a failed creation shows only as a
// null companion.
void hwCreateSurfaceSyncCompanion(GlContext* gc, HwResource* colour) {
  HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
  if (!hw || !colour || !colour->resource) return;
  HwContextHead* record = hwHeadOf(hw);
  const CilResource* r = colour->resource;
  AdapterInfo* info = hw->adapter ? hw->adapter->info : nullptr;
  ResourceShape shape = {};
  shape.dimension = kCilDimTex2D;
  shape.width = r->width;
  shape.height = r->height;
  shape.levels = 1;
  shape.faces = 1;
  shape.bind = kBindShared | kBindTexture | kBindColour;
  shape.format = r->format;
  // Without adapter information the placement code is 0, which hwMapSurfaceModeCode turns into 1.
  colour->companion = createResource(record, shape, info ? info->surfaceResourceKind : 0);
  if (!colour->companion) return;
  colour->syncObject = cmCreateSyncObject(record->cmContext);
  colour->companion->syncObject = cmCreateSyncObject(record->cmContext);
}

namespace {

// A handle of 0 means there is no object. A missing kernel entry or a failing call is only
// printed, and the handle is cleared in either case, so the destruction is not tried again.
void destroySyncObject(uint32_t& handle) {
  if (!handle) return;
  D3DKMT_DESTROYSYNCHRONIZATIONOBJECT args = {};
  args.hSyncObject = handle;
  if (!osKernelThunks.D3DKMTDestroySynchronizationObject ||
      osKernelThunks.D3DKMTDestroySynchronizationObject(&args) != 0)
    osDebugPrint(-1, "Error: Destroy SyncObj failed!\n");
  handle = 0;
}

}  // namespace

void hwDestroySurfaceSyncCompanion(HwContextHead* record, HwResource* header) {
  if (!record || !header) return;
  if (HwResource* companion = header->companion) {
    // The handle lives in the companion's header, so it must be read before the next call frees
    // that header.
    destroySyncObject(companion->syncObject);
    destroyResource(record, header->companion);
  }
  // Outside the block above, so the header's own object goes away even when there is no companion.
  destroySyncObject(header->syncObject);
}

// Maps the buffer's resource for the processor and returns the address and row pitch through data
// and pitch. The buffer codes are OpenGL's: 0x1901 is GL_STENCIL_INDEX, 0x1902 is
// GL_DEPTH_COMPONENT, and anything else is treated as colour. E_FAIL means there was no context or
// no resource to lock.
HRESULT hwLockSurfaceForSoftware(GlContext* gc, SurfaceBufferDesc* buffer, uint32_t bufferCode, void** data,
                                 uint32_t* pitch) {
  HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
  if (!hw || !buffer || !buffer->surface || !buffer->surface->resource) return E_FAIL;
  const CilViewDesc* current = bufferCode == 0x1901   ? hw->stencilView
                               : bufferCode == 0x1902 ? hw->depthStencilView
                                                      : hw->colorTargetViews[0];
  // Comes before the lock, so that clears still waiting on depth or stencil are dealt with before
  // the processor gets at the memory. Colour skips this.
  if (bufferCode == 0x1901 || bufferCode == 0x1902) hwLoadPendingDepthStencilClears(hw);
  // The cached draw path sends the draw alone: after the processor's access
  // to the depth surface the next draw is prepared in full, so that a later
  // lock of the surface waits for it. A cached draw after a software depth
  // write ran only after the next software write, and its pixels came back
  // over that write.
  if (bufferCode == 0x1902) gc->hw.drawFlag = kHwDrawPathNormal;
  CilLockRequest lock = {};
  lock.resource = buffer->surface->resource->resource;
  // The bound view only chooses the subresource; the memory is that of the buffer's own surface.
  // With no view bound, subresource 0 is locked.
  lock.subresource = current ? current->subresource : 0;
  lock.address = data;
  lock.rowPitch = pitch;
  return cilLockSubresource(&hw->device, &lock);
}

// Returns silently under the same conditions that make the lock give E_FAIL, so calling it after
// such a failure does nothing.
void hwUnlockSurfaceForSoftware(GlContext* gc, SurfaceBufferDesc* buffer) {
  HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
  if (!hw || !buffer || !buffer->surface || !buffer->surface->resource) return;
  CilUnlockRequest unlock = {buffer->surface->resource->resource, 0, 0};
  cilUnlockSubresource(&hw->device, &unlock);
}

}  // namespace zticd
