// The back end's views of its resources: render-target, depth-stencil and
// texture views. Each is allocated zeroed, gets the fields the back end owns
// and is completed by the chip layer's builder; a failed build leaves no view.
#include <cstring>

#include "chip/cil_views.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/surfaces/hw_render_surfaces.h"

namespace zticd {

namespace {

constexpr uint32_t kTargetCube = 3;  // TextureTargetKind of a cube map
constexpr uint32_t kTargetBuffer = 7;  // and of a buffer texture

using Builder = HRESULT (*)(CilDevice*, const CilViewRequest*);

// Takes over the view: a negative result from the builder frees it through the same services that
// allocated it, so a caller passes on the returned pointer and never touches its own copy again.
CilViewDesc* finish(HwContextHead* record, CilViewDesc* view, Builder build) {
  const CilViewRequest request = {kCilViewModeBackEnd, 0, view};
  if (build(&record->device, &request) < 0) {
    record->services.free(nullptr, view);
    return nullptr;
  }
  return view;
}

// Fields that targetView and textureView leave unset, such as firstSlice in a texture view, reach
// the builder as zero because of the calloc.
CilViewDesc* allocView(HwContextHead* record) {
  return static_cast<CilViewDesc*>(record->services.calloc(nullptr, 1, sizeof(CilViewDesc)));
}

// A null context, or one without a hardware context, gives null here; the view functions turn that
// into a null view, so the GlContext entry points need no check of their own.
HwContextHead* recordOf(GlContext* gc) {
  HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
  return hw ? hwHeadOf(hw) : nullptr;
}

CilViewDesc* targetView(HwContextHead* record, HwResource* header, uint32_t kind, uint32_t format,
                        uint32_t arraySlice, uint32_t level, uint32_t firstLayer, uint32_t layerCount) {
  // Tested before the allocation, so this exit has nothing to free.
  if (!record || !header || !header->resource) return nullptr;
  CilViewDesc* view = allocView(record);
  if (!view) return nullptr;
  CilResource* r = header->resource;
  view->kind = kind;
  view->resource = r;
  // A render-target view follows its resource's dimension, while a depth-stencil view is 2D
  // whatever the resource is.
  view->dimension = kind == kCilViewRenderTarget ? r->dimension : kCilDimTex2D;
  // Subresources run through all levels of one slice before the next: with 5 levels, level 1 of
  // slice 2 is 1 + 2 * 5 = 11.
  view->subresource = level + arraySlice * r->mipLevels;
  view->firstSlice = firstLayer;
  view->mipCount = 1;
  view->sliceCount = layerCount;
  view->format = format;
  // Any kind other than kCilViewRenderTarget goes to the depth-stencil builder.
  return finish(record, view, kind == kCilViewRenderTarget ? cilBuildRenderTargetView : cilBuildDepthStencilView);
}

}  // namespace

uint32_t hwTextureDimensionCode(uint32_t targetKind) {
  switch (targetKind) {
    case 0:  // 1D
    case 5:  // 1D array
      return kCilDimTex1D;
    case 2:  // 3D
      return kCilDimVolume;
    case 3:  // cube map
      return kCilDimCube;
    case 7:  // buffer
      return kCilDimBuffer;
    // Also catches any kind not listed above, so an unknown value is treated as 2D.
    default:  // 2D, rectangle, 2D array
      return kCilDimTex2D;
  }
}

CilViewDesc* hwCreateRenderTargetViewOn(HwContextHead* record, HwResource* header, uint32_t format,
                                        uint32_t arraySlice, uint32_t level, uint32_t firstLayer,
                                        uint32_t layerCount) {
  return targetView(record, header, kCilViewRenderTarget, format, arraySlice, level, firstLayer, layerCount);
}

CilViewDesc* hwCreateDepthStencilViewOn(HwContextHead* record, HwResource* header, uint32_t format,
                                        uint32_t arraySlice, uint32_t level, uint32_t firstLayer,
                                        uint32_t layerCount) {
  return targetView(record, header, kCilViewDepthStencil, format, arraySlice, level, firstLayer, layerCount);
}

namespace {

// A texture view of `texels` texels along its first axis.
CilViewDesc* textureView(HwContextHead* record, HwResource* header, uint32_t format, uint32_t targetKind,
                         uint32_t layerCount, uint32_t levelCount, uint32_t texels) {
  if (!record || !header || !header->resource) return nullptr;
  CilViewDesc* view = allocView(record);
  if (!view) return nullptr;
  CilResource* r = header->resource;
  view->kind = kCilViewTexture;
  view->resource = r;
  view->dimension = hwTextureDimensionCode(targetKind);
  // The view starts at level 0 of the first slice; hwTexImagePrepare moves the start to its base
  // level in a copy, leaving this view as it is.
  view->subresource = 0;
  view->mipCount = levelCount;
  // A cube map counts as one slice whatever layerCount says; hwTexImagePrepare, which needs the
  // faces as layers, widens its copy from 1 to 6.
  view->sliceCount = targetKind == kTargetCube ? 1 : layerCount;
  view->width1D = texels;
  view->format = format;
  return finish(record, view, cilBuildShaderResourceView);
}

}  // namespace

CilViewDesc* hwCreateTextureViewOn(HwContextHead* record, HwResource* header, uint32_t format,
                                   uint32_t targetKind, uint32_t layerCount, uint32_t levelCount) {
  // The width argument is evaluated before textureView makes its own checks, hence the test here;
  // the 0 never ends up in a view, since textureView returns null in the same cases.
  return textureView(record, header, format, targetKind, layerCount, levelCount,
                     header && header->resource ? header->resource->width : 0);
}

// The length comes from the caller rather than the resource's width: hwTexBuffer passes the GL
// level's width. It then owns the view, and a null result leaves the texture without one.
CilViewDesc* hwCreateBufferTextureView(GlContext* gc, HwResource* header, uint32_t format, uint32_t texels) {
  return textureView(recordOf(gc), header, format, kTargetBuffer, 1, 1, texels);
}

CilViewDesc* hwCreateRenderTargetView(GlContext* gc, HwResource* header, uint32_t format, uint32_t arraySlice,
                                      uint32_t level, uint32_t firstLayer, uint32_t layerCount) {
  return hwCreateRenderTargetViewOn(recordOf(gc), header, format, arraySlice, level, firstLayer, layerCount);
}

CilViewDesc* hwCreateDepthStencilView(GlContext* gc, HwResource* header, uint32_t format, uint32_t arraySlice,
                                      uint32_t level, uint32_t firstLayer, uint32_t layerCount) {
  return hwCreateDepthStencilViewOn(recordOf(gc), header, format, arraySlice, level, firstLayer, layerCount);
}

CilViewDesc* hwCreateWholeDepthStencilView(GlContext* gc, HwResource* header, uint32_t format) {
  // Slice 0, level 0 and one layer from layer 0, so the view covers subresource 0 only.
  return hwCreateDepthStencilViewOn(recordOf(gc), header, format, 0, 0, 0, 1);
}

CilViewDesc* hwCreateTextureView(GlContext* gc, HwResource* header, uint32_t format, uint32_t targetKind,
                                 uint32_t layerCount, uint32_t levelCount) {
  return hwCreateTextureViewOn(recordOf(gc), header, format, targetKind, layerCount, levelCount);
}

}  // namespace zticd
