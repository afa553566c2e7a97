// Engine waits and flushes, fences, the pipeline flush and flush-and-submit.
#include "cil/cil_packets.h"

#include <bit>

#include "cil/cil_neighbours.h"
#include "chip/cil_surface_slots.h"
#include "cil/cm_context.h"
#include "cil/os/os_escape.h"
#include "cil/os/os_kernel.h"

namespace zticd {

namespace {

// Builds command words at a cursor and tracks which engines still owe a wait or a flush. The
// engine emitters take their packet fields from kCilEngines and the device's fence values, then
// clear the engine's bit in waitPending or flushPending. Chip class 14 fits a 16-bit fence into a
// single word, while the other classes use longer packets. cilFillControlWords has to run before
// the pipeline flush, which copies the prepared words by index. cilFlushAndSubmit drains each GPU
// in turn and then submits the buffer.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
constexpr uint32_t kPipelineFlushDwords = 143;
constexpr uint32_t kDrainDwords = 37;  // the full pipeline drain on every chip class

// Takes the address of the caller's pointer so that successive calls append. The room must be
// reserved beforehand.
inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }

bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }

// Bumps an engine's fence and makes it the value its flush writes.
void nextFence(CilDevice* device, uint32_t engine) {
  // A wait packet carries fenceValue and a flush packet flushValue, so this runs before the pair
  // to give both the same number.
  device->flushValue[engine] = ++device->fenceValue[engine];
}

// Of two engines that share a class-14 counter, the older takes the newer value.
void bringIntoStep(CilDevice* device, uint32_t a, uint32_t b) {
  // True means b holds the newer value, so a copies it.
  if (cilFenceIsNewer(device, device->fenceValue[a], device->fenceValue[b]))
    device->fenceValue[a] = device->fenceValue[b];
  else
    device->fenceValue[b] = device->fenceValue[a];
}

void waitAndFlush14(CilDevice* device, uint32_t engine, uint32_t** cursor) {
  cilEmitEngineWaitClass14(device, engine, cursor);
  cilEmitEngineFlushClass14(device, engine, cursor);
}

// The engine 5 and 8 flushes of the pipeline flush outside class 14.
void plainFlush(CilDevice* device, uint32_t engine, uint32_t** cursor) {
  put(cursor, 0x18040000);
  device->flushPending &= ~(1u << engine);
}

}  // namespace

// Engines 1 and 5 share class14Kind 1, and engines 2 and 6 share kind 4; cilEmitEngineWaitClass14
// names these same pairs when it evens out their fences, so the two places must agree.
const CilEngineInfo kCilEngines[kCilEngineCount] = {
    {0, 0, 0, 0, 0},  {22, 6, 0, 0, 1}, {11, 6, 0, 0, 4}, {7, 6, 0, 0, 2},  {22, 6, 0, 1, 3},  {22, 0, 1, 0, 1},
    {11, 0, 2, 0, 4}, {5, 0, 4, 0, 0},  {2, 0, 8, 0, 6},  {29, 0, 16, 0, 5}, {27, 0, 0, 0, 0}, {30, 0, 0, 0, 0},
};

CmRegWriteHeader cmMakeRegWriteHeader24(uint32_t f, uint32_t count, uint32_t group, uint32_t index) {
  // The count is stored less one in 8 bits, so it ranges from 1 to 256. For f 0, count 4, group 22
  // and index 8 the header is 0x24035820.
  const uint32_t header = 0x24000000u | (f & 1) << 24 | ((count - 1) & 0xFF) << 16 | (group & 0x1F) << 10 |
                          (index & 0xFF) << 2;
  return {header, group & 0x1F};
}

void cilFillControlWords(CilDevice* device) {
  static const uint32_t kWords[kCilControlWordCount] = {
      0x56002820, 0x56002808, 0x56002805, 0x56002818, 0x56002805, 0x56002848, 0x56003840, 0x56002805,
      0x54002806, 0x5400280A, 0x56003408, 0x56003405, 0x56003418, 0x56003405, 0x56003448, 0x56003405,
      0x54003406, 0x54005C01, 0x54002401, 0x55004802, 0x54004801, 0x54001408, 0x54001804, 0x54001802,
      0x54001803, 0x54001808, 0x54001C04, 0x54001C02, 0x54001C03, 0,          0x54005803, 0,
      0x54000802, 0x54000801, 0x56002804, 0x56003404,
  };
  for (uint32_t i = 0; i < kCilControlWordCount; ++i) device->controlWords[i] = kWords[i];
  // Words 29 and 31 are zero in the table and get a value just for class 14, the one class for
  // which cilEmitPendingSync writes them.
  if (isClass14(device)) {
    device->controlWords[18] = 0x54002001;
    device->controlWords[29] = 0x54001C40;
    device->controlWords[31] = 0x54005808;
  }
}

void cilEmitEngineWait(CilDevice* device, uint32_t e, uint32_t** cursor) {
  // An engine number outside the table writes nothing and leaves the pending masks alone, as in
  // the other engine emitters.
  if (e >= kCilEngineCount) return;
  const CilEngineInfo& info = kCilEngines[e];
  if (e <= 4) {
    put(cursor, 0x43000000u | info.group << 10);
    // Engine 4 shares group 22 with engine 1 and is told apart here: its word is 0x80000100, that
    // of engine 1 is 0x40.
    put(cursor, e << 6 | (info.fenceFlag ? 0x80000000u : 0));
    put(cursor, device->fenceValue[e]);
    put(cursor, 0);
  } else {
    put(cursor, 0x55000008);
    put(cursor, info.waitValue);
    put(cursor, 0x55200004u | info.group << 16);
    put(cursor, info.waitValue);
  }
  device->waitPending &= ~(1u << e);
}

void cilEmitEngineWaitClass14(CilDevice* device, uint32_t e, uint32_t** cursor) {
  if (e >= kCilEngineCount) return;
  // Engine 5 has kind 1, so with fence 0x12 the word is 0x44020012. The matching flush sets bit 16
  // as well and gives 0x44030012.
  put(cursor, 0x44000000u | (kCilEngines[e].class14Kind & 0xF) << 17 | (device->fenceValue[e] & 0xFFFF));
  device->waitPending &= ~(1u << e);
  // Both engines of a pair count on one class-14 counter, so the next bump of either must start
  // from the newer value or a number would be issued twice.
  bringIntoStep(device, 1, 5);
  bringIntoStep(device, 2, 6);
}

void cilEmitEngineFlush(CilDevice* device, uint32_t e, uint32_t** cursor) {
  if (e >= kCilEngineCount) return;
  const CilEngineInfo& info = kCilEngines[e];
  // Engine 3 matches no branch below: it writes no words and just loses its pending bit.
  if (e <= 4 && e != 3) {
    if (info.flushKind == 6) {
      put(cursor, device->controlWords[21]);
      put(cursor, device->controlWords[23]);
    }
    put(cursor, 0x43000000u | info.group << 10);
    // Bit 0x20 separates this packet from the wait, which otherwise has the same header and engine
    // field.
    put(cursor, e << 6 | 0x20);
    put(cursor, device->flushValue[e]);
    put(cursor, 0);
    if (info.flushKind == 6) put(cursor, device->controlWords[22]);
  } else if (e == 10) {
    put(cursor, 0x18000080);
  } else if (e == 11) {
    put(cursor, 0x18000100);
  } else if (e >= 5) {
    put(cursor, 0x18040000);
  }
  device->flushPending &= ~(1u << e);
}

void cilEmitEngineFlushClass14(CilDevice* device, uint32_t e, uint32_t** cursor) {
  if (e >= kCilEngineCount) return;
  if (e <= 9)
    put(cursor, 0x44010000u | ((kCilEngines[e].class14Kind << 17) & 0x1E0000) | (device->flushValue[e] & 0xFFFF));
  else
    put(cursor, e == 10 ? 0x18000080 : 0x18000100);
  device->flushPending &= ~(1u << e);
}

void cilEmitPendingSync(CilDevice* device, uint32_t** cursor) {
  if (!device->syncPending) return;
  // Cleared first, so one request yields one sync however many emitters call this afterwards.
  device->syncPending = 0;
  if (isClass14(device)) {
    put(cursor, device->controlWords[31]);
    put(cursor, device->controlWords[29]);
    return;
  }
  nextFence(device, 1);
  cilEmitEngineWait(device, 1, cursor);
  cilEmitEngineFlush(device, 1, cursor);
}

bool cilFenceIsNewer(const CilDevice* device, uint32_t x, uint32_t y) {
  if (isClass14(device)) {
    // The top two bits of the 16-bit fence form a quarter that decides across a wrap. With x
    // 0xFFFF and y 0x0001 the quarters are 3 and 0, and y counts as newer because 0 follows 3.
    const uint32_t ex = (x >> 14) & 3, ey = (y >> 14) & 3;
    return (ex == ey && (y & 0xFFFF) > (x & 0xFFFF)) || ey == ((ex + 1) & 3);
  }
  // The second test covers the 32-bit wrap: x 0xFFFFFFFF and y 1 differ in the top two bits, all
  // set against all clear, so y is newer although it is smaller.
  return x < y || ((x & 0xC0000000u) == 0xC0000000u && (y & 0xC0000000u) == 0);
}

void cilAddFencePatchLocations(CmContext* context, uint32_t* location, uint32_t slot) {
  cmAddPatchRef(context, 58, location, slot);
  cmAddPatchRef(context, 59, location, slot);
}

// With a null cursor the function reserves and commits its own space. With a caller's cursor it
// does neither, and the caller must have room for the fixed words plus two dwords and four patch
// references for each slot that retires.
HRESULT cilEmitPipelineFlush(CilDevice* device, uint32_t** cursor) {
  CmContext* context = device->cmContext;
  uint32_t* own = nullptr;
  uint32_t** at = cursor;
  uint32_t retireRoom = UINT32_MAX;  // dwords the slot retirement may still use
  if (!cursor) {
    // Each retired slot adds four patch references, two through cilAddFencePatchLocations and two
    // directly.
    const uint32_t patches = 4 * static_cast<uint32_t>(std::popcount(device->pendingSlotMask));
    CmSpaceRequest request = {0, kPipelineFlushDwords, 0, patches, &own, {0, 0}};
    const HRESULT status = cmReserveSpace(context, &request);
    if (status < 0) return status;
    at = &own;
  }
  uint32_t* start = *at;
  const uint32_t* w = device->controlWords;
  const bool c14 = isClass14(device);

  put(at, w[21]);
  put(at, w[24]);
  put(at, w[22]);
  cilEmitPendingSync(device, at);
  put(at, w[25]);
  put(at, w[28]);
  put(at, w[26]);
  if (c14) {
    // On class 14 each step bumps its fence first, so engine 5, which is flushed twice in this
    // sequence, gets a different number each time.
    nextFence(device, 3);
    waitAndFlush14(device, 3, at);
    nextFence(device, 4);
    waitAndFlush14(device, 4, at);
  }
  put(at, w[30]);
  if (c14) {
    nextFence(device, 5);
    waitAndFlush14(device, 5, at);
  } else {
    cilEmitEngineWait(device, 5, at);
    plainFlush(device, 5, at);
  }
  put(at, w[32]);
  put(at, w[33]);
  if (c14) {
    nextFence(device, 5);
    waitAndFlush14(device, 5, at);
    nextFence(device, 8);
    waitAndFlush14(device, 8, at);
  } else {
    cilEmitEngineWait(device, 8, at);
    plainFlush(device, 8, at);
  }

  // The reservation bounds how many slots one flush retires; the rest keep
  // their bits and retire at the next flush.
  if (!cursor) retireRoom = kPipelineFlushDwords - static_cast<uint32_t>(*at - start);
  for (uint32_t slot = 0; slot < kCilBoundSlotCount && retireRoom >= 2; ++slot) {
    const uint64_t bit = uint64_t{1} << slot;
    if (!(device->pendingSlotMask & bit)) continue;
    CilBoundSlot& bound = device->boundSlots[slot];
    // A slot whose resource is still in use keeps its pending bit, so a later flush tries it
    // again.
    if (!bound.allocation || bound.resourceInUse) continue;
    device->pendingSlotMask &= ~bit;
    CilAllocRecord* record = bound.allocation;
    for (uint32_t i = 0; record->instances && i < record->instanceCount; ++i) {
      // Gives up this device's entry in the allocation's instance array; entries of other devices
      // stay as they are.
      if (record->instances[i].value == static_cast<int32_t>(device->deviceIndex)) {
        record->instances[i] = {kCilInstanceFree, -1};
        break;
      }
    }
    bound = {};
    // Taken before the header is written, so all four patch references point at the header and not
    // at the word behind it.
    uint32_t* location = *at;
    cilAddFencePatchLocations(context, location, slot);
    cmAddPatchRef(context, 57, location, slot);
    cmAddPatchRef(context, 60, location, slot);
    // This is the layout of cmMakeRegWriteHeader24 with f 1, count 1 and group 2. The byte offset
    // is 16 per slot plus 12, so slot 2 gives 0x2500082C.
    put(at, 0x25000800u | ((slot * 16 + 12) & 0x3FC));
    put(at, 0);
    retireRoom -= 2;
  }

  if (!cursor) {
    // Commits the words really written, which may be fewer than were reserved.
    CmSpaceRequest commit = {0, static_cast<uint32_t>(own - start), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(context, &commit);
  }
  return 0;
}

HRESULT cilFlushAndSubmit(CilDevice* device) {
  CmContext* context = device->cmContext;
  const uint32_t mask = context->engineMask;
  for (uint32_t g = 0; g < device->gpuCount; ++g) {
    // Narrowing the mask to one GPU makes each drain a separate piece of the command buffer. The
    // saved mask must come back on every way out, because the context is shared with later
    // commands.
    context->engineMask = 1u << g;
    uint32_t* position = nullptr;
    CmSpaceRequest request = {0, kDrainDwords, 0, 0, &position, {0, 0}};
    const HRESULT status = cmReserveSpace(context, &request);
    // Nothing is submitted here, but drains already committed for earlier GPUs remain in the
    // buffer.
    if (status < 0) {
      context->engineMask = mask;
      return status;
    }
    uint32_t* cursor = position;
    cilEmitPipelineDrain(device, 1, &cursor);
    CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - position), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(context, &commit);
  }
  context->engineMask = mask;
  HRESULT status = cmSubmitBuffer(context);
  // The idle wait runs just when no hook is installed, and its status then replaces that of the
  // submit.
  if (!osAlternativeHook && device->settings.ZTGDW_WaitChipIdlePerDraw) {
    uint32_t word = 0;
    status = cilWaitChipIdle(device, &word);
  }
  if (osAlternativeHook && device->adapterHookSkip == 0) return static_cast<HRESULT>(osAlternativeHook(1));
  return status;
}

HRESULT cilWaitChipIdle(CilDevice* device, uint32_t* word) {
  // Commands still in the buffer have to reach the chip first, or the wait would not cover them.
  cmSubmitBuffer(device->cmContext);
  UmdEscape40 escape = {};
  const NTSTATUS status = osEscape40(device->cmContext, 0, kEscapeDeviceSetup, 3, 0, &escape);
  if (word) *word = escape.answer[0];
  return status;
}

}  // namespace zticd
