// The texture units as the dirty-state mapping reads them: the unit's own
// state and the texture state validation put in effect on it.
#include "hw/textures/hw_unit_textures.h"

#include "context/gl_context.h"
#include "context/records/hw_surface_records.h"
#include "globjects/texture_objects.h"
#include "hw/device/hw_context.h"
#include "hw/textures/hw_texture_formats.h"
#include "hw/textures/hw_textures.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

void describe(HwBoundTexture& d, TextureObject* t) {
  const TextureParams& p = t->params;
  const int32_t base = p.baseLevel >= 0 && p.baseLevel < t->levelCount ? p.baseLevel : 0;
  const TextureLevel& b = t->levels[0][base];
  const HwTexture* h = hwTextureOf(t);
  d = {};
  d.targetKind = static_cast<uint32_t>(t->targetKind) + 1;
  d.formatInfoId = b.formatInfo ? b.formatInfo->id : kHwNoFormat;
  d.baseFormat = b.baseFormat;
  d.width = b.width > 0 ? static_cast<uint32_t>(b.width) : 0;
  d.height = b.height > 0 ? static_cast<uint32_t>(b.height) : 0;
  d.wrap[0] = p.wrapS;
  d.wrap[1] = p.wrapT;
  d.wrap[2] = p.wrapR;
  d.minFilter = p.minFilter;
  d.magFilter = p.magFilter;
  for (int i = 0; i < 4; ++i) d.borderColor[i] = p.borderColor[i];
  d.minLod = p.minLod;
  d.maxLod = p.maxLod;
  d.baseLevel = p.baseLevel;
  d.maxLevel = p.maxLevel;
  d.maxAnisotropy = p.maxAnisotropy;
  d.depthMode = p.depthTextureMode;
  d.compareMode = p.compareMode;
  d.compareFunc = p.compareFunc;
  d.compareFailValue = p.compareFailValue;
  d.lodBias = p.lodBias;
  d.hasMipmaps = t->effectiveMaxLevel > base ? 1 : 0;
  d.resource = h && h->resource ? h->resource->resource : nullptr;
  d.defaultView = h ? h->textureView : nullptr;
  d.object = t;
}

}  // namespace

HwTextureUnitState* gcTextureUnitState(GlContext* gc, uint32_t unit) {
  HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
  if (!hw || unit >= static_cast<uint32_t>(kHwTextureUnits) || unit >= static_cast<uint32_t>(kTextureUnits))
    return nullptr;
  HwTextureUnitState& s = hw->unitStates[unit];
  const TextureUnitState& g = gc->textureUnits[unit];
  s.lodBias = g.lodBias;
  s.coordReplace = g.coordReplace;
  s.envMode = g.envMode;
  for (int i = 0; i < 4; ++i) s.envColor[i] = g.envColor[i];
  TextureObject* t = gc->textureBindings[unit].effectiveTexture;
  s.texture = nullptr;
  if (t && t->levels && t->levelCount > 0) {
    describe(hw->unitTextures[unit], t);
    s.texture = &hw->unitTextures[unit];
  }
  return &s;
}

}  // namespace zticd
