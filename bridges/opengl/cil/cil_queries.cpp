// Queries: the query pool, begin and end packets, read-back and conditional
// rendering.
#include "cil/cil_queries.h"

#include <cstring>

#include "cil/cil_device.h"
#include "chip/cil_query_slots.h"
#include "cil/cil_slot_pool.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"

namespace zticd {

namespace {

// Measures GPU work through counters that the GPU writes into pool slots, 32 bytes for each GPU.
// cilInitQueryPool comes first, since it creates the pool, the device's own fence slot and the
// fence header that the packets use. A query then takes a slot in cilInitQuery, and begin and end
// prepare that slot and emit packets for every GPU in its mask. cilGetQueryData polls the slot and
// copies the result into the query, and the state bits in flags record how far the query has come.
constexpr uint32_t kQueryTypes = 16;
constexpr uint32_t kPoolDriverId = 100;
constexpr uint32_t kClass14StateWord = 0x2000;

struct CounterRow {
  uint32_t counter, group;
};
// Counter and register group of each query type (type 0 has none).
constexpr CounterRow kCounters[kQueryTypes] = {
    {0, 0},  {11, 22}, {0, 22}, {0, 22}, {11, 22}, {13, 11}, {7, 11}, {8, 11},
    {2, 23}, {3, 23},  {4, 10}, {5, 10}, {6, 11},  {9, 3},   {10, 3}, {12, 9},
};
constexpr CounterRow kCountersClass14[kQueryTypes] = {
    {0, 0},  {1, 22}, {0, 22}, {0, 22}, {1, 22}, {3, 11}, {2, 11},  {10, 11},
    {5, 23}, {6, 23}, {7, 10}, {8, 10}, {9, 11}, {11, 3}, {12, 3},  {13, 8},
};

bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }
bool occlusionType(uint32_t type) { return type == 4 || type == 5; }
// Types 4 and 5 use offset 0 at both ends and tell begin from end by bits in counterSelect. The
// other types put the end record 16 bytes behind the begin record.
uint32_t resultOffset(uint32_t type) { return occlusionType(type) ? 0 : 16; }
// The cap matches the results array of a query, which has kCilMaxGpus entries.
uint32_t gpusOf(const CilDevice* device) { return device->gpuCount > kCilMaxGpus ? kCilMaxGpus : device->gpuCount; }

// Byte offset of a slot in its block, with the slot size rounded down to whole dwords: slot 3 of
// 64-byte slots starts at 192.
uint32_t slotOffset(const CilSlotPool* pool, uint32_t slot) { return slot * (pool->slotBytes / 4) * 4; }

// Reads a word the GPU writes until two reads agree.
uint32_t stableRead(const uint8_t* at) {
  uint32_t a = osReadChipWord(at), b = osReadChipWord(at);
  while (a != b) a = b, b = osReadChipWord(at);
  return a;
}

uint64_t read64(const uint8_t* at) { return osReadChipValue64(at); }

void write32(uint8_t* at, uint32_t v) { osWriteChipWord(at, v); }

void zeroSlot(const CilDevice* device, uint8_t* slot) {
  // Clears the share of every GPU, including the word at byte 28 that cilGetQueryData takes as the
  // sign of a finished result. A null slot is skipped.
  if (slot) std::memset(slot, 0, size_t{gpusOf(device)} * kCilQuerySlotBytesPerGpu);
}

}  // namespace

HRESULT cilInitQueryPool(uint32_t poolSize, CilDevice* device) {
  const uint32_t slotBytes = gpusOf(device) * kCilQuerySlotBytesPerGpu;
  // Catches a device without GPUs before the division below. With two GPUs a slot is 64 bytes, so
  // a 4096-byte pool has 64 slots.
  if (slotBytes == 0) return kCilFail;
  device->queryPool = cilSlotPoolCreate(poolSize, poolSize / slotBytes);
  if (!device->queryPool) return kCilOutOfMemory;
  // The device keeps one slot for itself. Ends that carry a fence write their number there, and
  // cilGetQueryData compares it.
  HRESULT status = cilSlotAlloc(device, device->queryPool, &device->deviceSlotBlock, &device->deviceSlotIndex);
  if (status < 0) {
    cilSlotPoolDestroy(device, &device->queryPool);
    return status;
  }
  uint8_t* slot = nullptr;
  cilSlotAddress(device, device->queryPool, device->deviceSlotBlock, device->deviceSlotIndex, &slot);
  zeroSlot(device, slot);
  device->deviceSlotAddress = reinterpret_cast<uint32_t*>(slot);
  cilSlotUnmap(device->queryPool, device, device->deviceSlotBlock, &slot);
  // The unmap takes the pointer by address; if it comes back null the mapping is gone, and the
  // stored address must not outlive it.
  if (!slot) device->deviceSlotAddress = nullptr;
  device->fenceWriteHeader = isClass14(device) ? 0x43005801 : 0x43000001;
  device->querySequence = 0;
  device->queryFence = 0;
  return 0;
}

HRESULT cilInitQuery(CilDevice* device, uint32_t type, uint32_t flags, CilQuery* query) {
  // This is E_INVALIDARG, returned before the query is touched or a slot is taken.
  if (type >= kQueryTypes) return static_cast<HRESULT>(0x80070057u);
  *query = {};
  HRESULT status = cilSlotAlloc(device, device->queryPool, &query->slotBlock, &query->slotIndex);
  if (status < 0) return status;
  cilSlotAddress(device, device->queryPool, query->slotBlock, query->slotIndex, &query->mapped);
  cilSlotUnmap(device->queryPool, device, query->slotBlock, &query->mapped);
  query->type = type;
  // The state bits are dropped so the query starts as never begun, whatever the caller passed.
  query->flags = flags & ~kCilQueryStateMask;
  if (type != 0) {
    const CounterRow& row = (isClass14(device) ? kCountersClass14 : kCounters)[type];
    // Type 4 outside class 14 has counter 11 and group 22, which gives 0x510B5800. Type 0 keeps 0
    // here because it writes a fence and no counter.
    query->counterSelect = 0x51000000u | (row.counter & 0xF) << 16 | (row.group & 0x1F) << 10;
    if (isClass14(device)) query->stateWord = kClass14StateWord;
  }
  // One bit for each GPU, so two GPUs give 3.
  query->gpuMask = (1u << gpusOf(device)) - 1;
  return 0;
}

void cilReleaseQuerySlot(CilDevice* device, CilQuery* query) {
  cilSlotFree(device->queryPool, query->slotBlock, query->slotIndex);
}

namespace {

HRESULT beginOrEnd(CilDevice* device, CilQuery* query, bool begin) {
  cilSlotAddress(device, device->queryPool, query->slotBlock, query->slotIndex, &query->mapped);
  const uint32_t state = query->flags & kCilQueryStateMask;
  // A second begin without an end leaves the slot uncleared and marks the query instead. Its end
  // then also writes a device fence, and the read-back waits for that. An end that follows a begin
  // must not clear the slot either, because the begin record lies there.
  if (begin && state == kCilQueryBegun)
    query->flags |= kCilQueryWaitFence;
  else if (state != kCilQueryBegun)
    zeroSlot(device, query->mapped);
  if (begin) {
    if (occlusionType(query->type)) {
      // The number has 10 bits and repeats after 1024 begins. For type 4 with sequence 5,
      // counterSelect becomes 0x512B5805.
      query->sequence = device->querySequence & 0x3FF;
      ++device->querySequence;
      query->counterSelect = query->sequence | (query->counterSelect & 0x7F3FFC00) | 0x200000;
    }
  } else if (occlusionType(query->type)) {
    // Keeps the sequence number of the begin and changes just the bits that mark the end:
    // 0x512B5805 becomes 0x516B5805.
    query->counterSelect = (query->counterSelect & 0x7F1FFFFF) | 0x600000;
  } else if (query->type == 0) {
    // A stale fence word must not pass for the new value.
    if (state == 0 && query->mapped) {
      // The first fence value is 0, which a cleared slot already contains. Writing the value
      // before it, here 0xFFFFFFFF, keeps the query from reading as passed at once.
      for (uint32_t i = 0; i < gpusOf(device); ++i)
        write32(query->mapped + i * kCilQuerySlotBytesPerGpu + 16, device->queryFence - 1);
    }
    query->sequence = device->queryFence++;
  }
  cilSlotUnmap(device->queryPool, device, query->slotBlock, &query->mapped);
  // Runs after the changes above because the packets copy counterSelect and sequence as they stand
  // now.
  const HRESULT status = begin ? cilEmitQueryPackets(device, query, 0, 0)
                               : cilEmitQueryPackets(device, query, resultOffset(query->type),
                                                     query->flags & kCilQueryWaitFence);
  query->flags = (query->flags & ~kCilQueryStateMask) | (begin ? kCilQueryBegun : kCilQueryEnded);
  return status;
}

}  // namespace

HRESULT cilBeginQuery(CilDevice* device, CilQuery* query) { return beginOrEnd(device, query, true); }
HRESULT cilEndQuery(CilDevice* device, CilQuery* query) { return beginOrEnd(device, query, false); }

HRESULT cilEmitQueryPackets(CilDevice* device, CilQuery* query, uint32_t offset, uint32_t withFence) {
  CmContext* context = device->cmContext;
  CilSlotPool* pool = device->queryPool;
  SvcAllocation* slotAllocation = pool->blocks[query->slotBlock]->allocation.allocation;
  SvcAllocation* deviceAllocation = pool->blocks[device->deviceSlotBlock]->allocation.allocation;
  const bool c14 = isClass14(device);
  const bool multi = gpusOf(device) > 1;
  const uint32_t mask = context->engineMask;
  // One device fence number for the whole end, whatever the GPU count: every
  // GPU's device slot is compared with it.
  uint32_t fenceNumber = 0;
  // Type 0 needs no device fence: its own packet is a fence write that the read-back compares with
  // sequence.
  if (withFence && query->type != 0) {
    fenceNumber = device->queryFence++;
    query->fenceNumber = fenceNumber;
  }
  HRESULT status = 0;
  for (uint32_t i = 0; i < gpusOf(device); ++i) {
    if (!(query->gpuMask & (1u << i))) continue;
    if (multi) context->engineMask = 1u << i;
    uint32_t* position = nullptr;
    // The longest case writes six dwords, two for the counter and four for the fence. Class 14
    // reserves more because the counter selection goes in front of them.
    CmSpaceRequest request = {0, c14 ? 23u : 9u, 2, 2, &position, {0, 0}};
    if (cmReserveSpace(context, &request) < 0) {
      // Packets already committed for earlier GPUs stay in the buffer; the loop ends so that the
      // engine mask is still restored below.
      status = kCilFail;
      break;
    }
    uint32_t* p = position;
    if (c14) cilEmitCounterSelection(&p, device, query->stateWord);
    // Slot 3 of 64-byte slots, GPU 1 and offset 16 give 192 + 32 + 16 = 240.
    const uint32_t at = slotOffset(pool, query->slotIndex) + i * kCilQuerySlotBytesPerGpu + offset;
    cmAddAllocationRef(context, kPoolDriverId, p, slotAllocation, 0, 1, at, 1);
    if (query->type == 0) {
      *p++ = device->fenceWriteHeader;
      *p++ = at;
      *p++ = query->sequence;
      *p++ = 0;
    } else {
      *p++ = query->counterSelect;
      *p++ = at;
      // The fence goes into the device slot behind the counter packet, at the start of this GPU's
      // share, where cilGetQueryData looks for it.
      if (withFence) {
        const uint32_t fenceAt = slotOffset(pool, device->deviceSlotIndex) + i * kCilQuerySlotBytesPerGpu;
        cmAddAllocationRef(context, kPoolDriverId, p, deviceAllocation, 0, 1, fenceAt, 1);
        *p++ = device->fenceWriteHeader;
        *p++ = fenceAt;
        *p++ = fenceNumber;
        *p++ = 0;
      }
    }
    CmSpaceRequest commit = {0, static_cast<uint32_t>(p - position), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(context, &commit);
  }
  context->engineMask = mask;
  return status;
}

uint32_t cilGetQueryData(CilDevice* device, CilQuery* query) {
  // The results were copied by an earlier call, and the slot may have been cleared since.
  if ((query->flags & kCilQueryStateMask) == kCilQueryRead) return 0;
  CilSlotPool* pool = device->queryPool;
  const uint32_t gpus = gpusOf(device);
  if (query->flags & kCilQueryWaitFence) {
    uint8_t* deviceSlot = nullptr;
    cilSlotAddress(device, pool, device->deviceSlotBlock, device->deviceSlotIndex, &deviceSlot);
    bool passed = deviceSlot != nullptr;
    for (uint32_t i = 0; passed && i < gpus; ++i) {
      if (!(query->gpuMask & (1u << i))) continue;
      // The unsigned difference accepts later numbers, since other ends overwrite the same word,
      // and it survives a wrap. Waiting for 5, a read of 4 gives 0xFFFFFFFF and has not passed,
      // while a read of 7 gives 2 and has.
      if (stableRead(deviceSlot + i * kCilQuerySlotBytesPerGpu) - query->fenceNumber > 0x7FFFFFFFu) passed = false;
    }
    if (device->deviceSlotBlock != query->slotBlock) cilSlotUnmap(pool, device, device->deviceSlotBlock, &deviceSlot);
    if (!passed) return 1;
  }
  uint8_t* slot = nullptr;
  // A slot that cannot be addressed is reported like an unfinished one, so a caller that polls
  // will keep asking.
  if (!cilSlotAddress(device, pool, query->slotBlock, query->slotIndex, &slot)) return 1;
  bool done = true;
  if (query->type == 0) {
    for (uint32_t i = 0; i < gpus; ++i) {
      if (!(query->gpuMask & (1u << i))) continue;
      // Tests for equality, because this word belongs to the query alone and no other end moves it
      // on. The flag for each GPU is stored even while others are still running.
      const bool passed = stableRead(slot + i * kCilQuerySlotBytesPerGpu + 16) == query->sequence;
      query->results[i] = {passed ? 1u : 0u, 0};
      done = done && passed;
    }
    if (done) query->flags = (query->flags & ~kCilQueryStateMask) | kCilQueryRead;
  } else {
    for (uint32_t i = 0; i < gpus; ++i) {
      // All GPUs are checked before any result is copied, so the query never holds a mix of
      // finished and unfinished counters.
      if ((query->gpuMask & (1u << i)) && stableRead(slot + i * kCilQuerySlotBytesPerGpu + 28) == 0) done = false;
    }
    if (done) {
      for (uint32_t i = 0; i < gpus; ++i) {
        if (!(query->gpuMask & (1u << i))) continue;
        const uint8_t* at = slot + i * kCilQuerySlotBytesPerGpu;
        query->results[i] = {read64(at), read64(at + 16)};
      }
      // Clearing after the copy resets the finished marks; later calls answer from the query
      // through the state test at the top.
      zeroSlot(device, slot);
      query->flags = (query->flags & ~(kCilQueryStateMask | kCilQueryWaitFence)) | kCilQueryRead;
    }
  }
  cilSlotUnmap(pool, device, query->slotBlock, &slot);
  return done ? 0 : 1;
}

namespace {

// Success returns 1, a positive HRESULT, so callers have to test the sign and not compare with 0.
HRESULT conditionalRender(CilQuery* query, CilDevice* device, uint32_t code, uint32_t predicate) {
  uint32_t* p = nullptr;
  CmSpaceRequest request = {0, 2, 0, 0, &p, {0, 0}};
  if (cmReserveSpace(device->cmContext, &request) < 0) return kCilFail;
  // The mask keeps the sequence and counter and drops the group and the begin and end bits, which
  // code replaces. From 0x516B5805 a begin makes 0x518B1405, or 0x519B1405 when the no-wait flag
  // moves up to bit 20.
  p[0] = (query->flags & kCilQueryNoWait) << 20 | (query->counterSelect & 0x7F0F83FF) | code;
  p[1] = 0;
  CmSpaceRequest commit = {0, 2, 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &commit);
  // Set after the commit, so a failed reservation leaves the device's predicate state unchanged.
  device->predicateActive = predicate;
  return 1;
}

}  // namespace

HRESULT cilBeginConditionalRender(CilQuery* query, CilDevice* device) {
  return conditionalRender(query, device, 0x801400, 1);
}
HRESULT cilEndConditionalRender(CilQuery* query, CilDevice* device) {
  return conditionalRender(query, device, 0xC01400, 0);
}

}  // namespace zticd
