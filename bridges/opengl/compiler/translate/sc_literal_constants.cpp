// Literal constants of compiled programs.
#include "compiler/translate/sc_literal_constants.h"

#include <bit>

#include "cil/alloc_thunks.h"
#include "cil/cil_device.h"
#include "chip/cil_resource_update.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

// Puts a program's literal registers into a GPU constant block. The upload entry decides whether
// work is due, allocates the block on first need, then has the writer emit update commands through
// the device's command context. The writer tries one reservation for everything and falls back to
// one per register group. It widens the context's engine mask to all GPUs and must put it back on
// every exit, while the pending mask tells later uploads which GPUs still call for another write.
constexpr uint32_t kLiteralFlags = 2;
constexpr uint32_t kLiteralKind = 21;
constexpr uint32_t kModePixel = 13;
constexpr uint32_t kModeOther = 10;
constexpr uint32_t kDwordsPerRegister = 50;
constexpr uint32_t kDwordsWithLiterals = 128;
constexpr HRESULT kNoSpace = static_cast<HRESULT>(0x80004005u);

// Two groups share a map word, the even one in the low half: group 5 is bits 16 to 31 of word 2.
uint32_t literalMaskOf(const HwShaderUsage* u, uint32_t g) { return u->literalMap[g / 2] >> (16 * (g % 2)) & 0xFFFF; }
// Shifting a 32-bit one by 32 is undefined, so 32 or more GPUs take the full mask directly; two
// GPUs give 3.
uint32_t allGpus(const CilDevice* d) { return d->gpuCount >= 32 ? 0xFFFFFFFFu : (1u << d->gpuCount) - 1; }

// Writes each run of consecutive literal registers of group g at the cursor.
void writeGroupLiterals(ScLiteralConstants* c, CilDevice* device, uint32_t mode, uint32_t g, uint32_t** cursor) {
  uint32_t mask = literalMaskOf(c->usage, g);
  while (mask) {
    const uint32_t r = static_cast<uint32_t>(std::countr_zero(mask));
    // Length of the run that starts at r. Mask 0x37 gives r = 0, m = 3 and then r = 4, m = 2: two
    // updates for five registers.
    const uint32_t m = static_cast<uint32_t>(std::countr_one(mask >> r));
    CilUpdateRequest update = {};
    update.target = &c->block;
    // In bytes, 16 per register: register 4 of group 2 lands at 576.
    update.targetOffset = 16 * (16 * g + r);
    update.flags = kCilUpdateSync | mode;
    update.source = &c->groupValues[g][4 * r];
    update.byteCount = 16 * m;
    cilUpdateResourceData(&update, device, cursor);
    mask &= ~(((1u << m) - 1) << r);
  }
}

}  // namespace

HRESULT scWriteLiteralConstants(ScLiteralConstants* c, CilDevice* device, uint32_t mode) {
  CmContext* cm = device->cmContext;
  const HwShaderUsage* u = c->usage;
  uint32_t registers = 0;
  for (uint32_t w : u->literalMap) registers += static_cast<uint32_t>(std::popcount(w));
  const uint32_t extra = u->literalGroups ? kDwordsWithLiterals : 0;
  const uint32_t saved = cm->engineMask;
  cm->engineMask = allGpus(device);
  uint32_t* start = nullptr;
  // Sized by estimate: 20 literal registers ask for 1000 dwords, or 1128 when literalGroups is
  // set. The commit then passes only the distance the cursor moved.
  CmSpaceRequest request = {0, registers * kDwordsPerRegister + extra, 0, 0, &start, {0, 0}};
  if (cmReserveSpace(cm, &request) >= 0 && start) {
    uint32_t* cursor = start;
    for (uint32_t g = 0; g < 16; ++g) writeGroupLiterals(c, device, mode, g, &cursor);
    CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(cm, &commit);
    cm->engineMask = saved;
    return 0;
  }
  // More literals than one command buffer holds (a large parameter array
  // read with an index): each group's go in a reservation of their own, so
  // that none is left out.
  for (uint32_t g = 0; g < 16; ++g) {
    const uint32_t mask = literalMaskOf(u, g);
    if (!mask) continue;
    // Cleared so that the check below sees this reservation's pointer and not one from an earlier
    // attempt.
    start = nullptr;
    request = {0, static_cast<uint32_t>(std::popcount(mask)) * kDwordsPerRegister + kDwordsWithLiterals, 0, 0, &start,
               {0, 0}};
    if (cmReserveSpace(cm, &request) < 0 || !start) {
      // Groups committed in earlier rounds stay committed.
      cm->engineMask = saved;
      return kNoSpace;
    }
    uint32_t* cursor = start;
    writeGroupLiterals(c, device, mode, g, &cursor);
    CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(cm, &commit);
  }
  cm->engineMask = saved;
  return 0;
}

HRESULT scUploadShaderConstants(ScLiteralConstants* c, CilDevice* device) {
  if (device->clientKind == 0x90000 || device->clientKind == 0x90001) return 0;
  const uint32_t n = c->constantCount;
  const bool held = c->block.allocation != nullptr;
  const uint32_t gpus = device->gpuCount;
  const uint32_t current = device->cmContext ? device->cmContext->engineMask : 0;
  const bool first = !held && n > 0;
  const bool again = gpus > 1 && held && n > 0 && (c->pendingGpuMask & current);
  if (!first && !again) return 0;
  if (!held) {
    const uint32_t flags = kLiteralFlags | (device->settings.ZTGDW_D3D_UseReservedVidMM ? kCilAllocReserved : 0);
    // Rounded up to whole groups of 256 bytes: 17 constants take 512 bytes.
    CilAllocDesc desc = {(n + 15) / 16 * 256, flags, 0, kLiteralKind, nullptr, &c->block, 1, 0};
    if (cilAllocGpuMemory(&desc, device) < 0 || !c->block.allocation) return E_OUTOFMEMORY;
    if (gpus > 1) c->pendingGpuMask = allGpus(device);
  }
  scWriteLiteralConstants(c, device, c->programKind == 0xFFFF ? kModePixel : kModeOther);
  // Only the GPUs current at entry are struck off. With two GPUs and mask 1, the pending mask goes
  // from 3 to 2, and a later call under mask 2 writes again.
  if (gpus > 1) c->pendingGpuMask &= ~current;
  return 0;
}

}  // namespace zticd
