// The vertex capture's outputs on the chip: every written output of the
// bound vertex program goes to stream output through the stage linkage's
// stream-output map, and the outputs the capture reads back are recorded in
// the order the chip writes them (slot order, then component order).
#include <cstring>

#include "compiler/driver/sc_compile.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/patch/sc_stage_linkage.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_stages.h"
#include "hw/draw/hw_vertex_capture.h"

namespace zticd {

namespace {

// The output register an entry is linked by (its first written component's).
int32_t outputRegisterOf(const ScMapEntry* e) {
  for (const ScMapComponent& c : e->component)
    if (c.flags & kScComponentUsed) return c.link / 4;
  return -1;
}

}  // namespace

bool hwLinkCaptureOutputs(HwContext* hw) {
  LinkageContext linkage = hwStageLinkageContext(hw);
  const ScCompileState* vs = linkage.vertex ? linkage.vertex->compileState : nullptr;
  if (!vs || !linkage.pixel || !linkage.pixel->compileState || linkage.geometry || !vs->outputMap.header.presence)
    return false;
  // Every written component of every output, into buffer 0.
  LinkageStreamOutDecl decl;
  decl.count = 0;
  decl.packed = 0;
  for (uint32_t e = 0; e < kScOutputMapEntries && decl.count < kLinkageStreamOutEntries; ++e) {
    const ScMapEntry* entry = scLinkageOutputEntry(vs, e);
    const uint8_t mask = entry ? scLinkagePresentMask(entry) : 0;
    if (mask) decl.entries[decl.count++] = {0, 0, static_cast<int32_t>(e), mask};
  }
  linkage.streamOut = &decl;
  scRelinkContextBlock(&linkage, &hw->device, hw->contextRegisterBlock);
  ++hw->linkageBuilds;

  // The chip writes slot by slot: slot s carries the register byte s of the
  // register list names, each component its stream-output byte marks.
  const auto* words = reinterpret_cast<const uint32_t*>(hw->contextRegisterBlock + kCilContextRegisterHeadBytes);
  hw->vertexOutputs = {};
  uint32_t n = 0;
  for (uint32_t s = 0; s < 32 && n < kHwVertexOutputRegisters; ++s) {
    const uint32_t map = words[kLinkStreamOutWords + s];
    if (!(map & 0x80808080u)) continue;
    const int32_t reg = static_cast<int32_t>(words[kLinkRegisterList + s / 4] >> (8 * (s % 4)) & 0xFF);
    const ScMapEntry* entry = nullptr;
    for (uint32_t e = 0; e < kScOutputMapEntries && !entry; ++e) {
      const ScMapEntry* candidate = scLinkageOutputEntry(vs, e);
      if (candidate && outputRegisterOf(candidate) == reg) entry = candidate;
    }
    if (!entry) continue;
    HwVertexOutputRegister& out = hw->vertexOutputs.registers[n++];
    for (uint32_t k = 0; k < 4; ++k) {
      if (!(map >> (8 * k) & 0x80)) continue;
      out.writeMask |= static_cast<uint8_t>(1u << k);
      out.usage[k] = static_cast<uint8_t>(entry->component[k].usage);
      out.usageIndex[k] = static_cast<uint8_t>(entry->component[k].flags >> 10);
    }
  }
  return true;
}

void hwUnlinkCaptureOutputs(HwContext* hw) {
  LinkageContext linkage = hwStageLinkageContext(hw);
  if (scLinkStagesThroughCache(&hw->linkageCache, &linkage, &hw->device, hw->contextRegisterBlock, nullptr))
    ++hw->linkageBuilds;
}

}  // namespace zticd
