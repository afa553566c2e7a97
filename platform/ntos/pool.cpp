// The kernel pool: tagged blocks with per-tag accounting and failure
// injection. Blocks are host heap blocks; their contents start as a fill
// pattern (the kernel does not zero pool), so code that relies on zeroed pool
// shows up in tests.
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include <sys/mman.h>

#include "ntos_internal.h"

namespace ztplat {

namespace {

constexpr unsigned char kFillByte = 0xC5;

struct PoolBlock {
  size_t bytes;
  uint32_t tag;
  POOL_TYPE type;
  size_t mappedBytes;  // non-zero: a block of whole pages in a shared mapping
};

// Blocks of a page or more live in shared mappings of their own, so that a
// driver can map them into a user process through an MDL as it can any
// pool memory; smaller blocks come from the C heap.
constexpr size_t kPoolPageBlock = 4096;

struct TagCount {
  uint64_t bytes = 0;
  uint32_t blocks = 0;
};

struct PoolState {
  std::mutex lock;
  std::unordered_map<void*, PoolBlock> blocks;
  std::map<uint32_t, TagCount> tags;
  uint64_t totalBytes = 0;
  uint64_t allocations = 0;
  uint32_t failCountdown = 0;  // 0 = off
  uint32_t failTag = 0;
};

PoolState& pool() {
  static PoolState* s = new PoolState;
  return *s;
}

bool isKnownType(POOL_TYPE type) {
  switch (type) {
    case NonPagedPool:
    case PagedPool:
    case NonPagedPoolCacheAligned:
    case PagedPoolCacheAligned:
    case NonPagedPoolNx:
      return true;
    default:
      return false;
  }
}

bool isPaged(POOL_TYPE type) { return type == PagedPool || type == PagedPoolCacheAligned; }

}  // namespace

uint64_t ntosPoolBytes(uint32_t tag) {
  std::lock_guard<std::mutex> guard(pool().lock);
  auto it = pool().tags.find(tag);
  return it == pool().tags.end() ? 0 : it->second.bytes;
}

uint32_t ntosPoolBlocks(uint32_t tag) {
  std::lock_guard<std::mutex> guard(pool().lock);
  auto it = pool().tags.find(tag);
  return it == pool().tags.end() ? 0 : it->second.blocks;
}

uint64_t ntosPoolTotalBytes() {
  std::lock_guard<std::mutex> guard(pool().lock);
  return pool().totalBytes;
}

uint32_t ntosPoolTotalBlocks() {
  std::lock_guard<std::mutex> guard(pool().lock);
  return static_cast<uint32_t>(pool().blocks.size());
}

std::vector<uint32_t> ntosPoolTags() {
  std::lock_guard<std::mutex> guard(pool().lock);
  std::vector<uint32_t> tags;
  for (const auto& entry : pool().tags) {
    if (entry.second.blocks) tags.push_back(entry.first);
  }
  return tags;
}

uint64_t ntosPoolAllocationCount() {
  std::lock_guard<std::mutex> guard(pool().lock);
  return pool().allocations;
}

void ntosFailPoolAllocation(uint32_t nth, uint32_t tag) {
  std::lock_guard<std::mutex> guard(pool().lock);
  pool().failCountdown = nth;
  pool().failTag = tag;
}

void ntosResetPools() {
  std::lock_guard<std::mutex> guard(pool().lock);
  pool().failCountdown = 0;
  pool().failTag = 0;
}

}  // namespace ztplat

using namespace ztplat;

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag) {
  if (!isKnownType(type)) return nullptr;
  if (!ntosCheckIrql(isPaged(type) ? APC_LEVEL : DISPATCH_LEVEL, "ExAllocatePoolWithTag")) return nullptr;
  if (bytes == 0) bytes = 1;  // the kernel hands out a block even for 0 bytes
  PoolState& p = pool();
  {
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.failCountdown && (p.failTag == 0 || p.failTag == tag)) {
      if (--p.failCountdown == 0) {
        p.failTag = 0;
        return nullptr;
      }
    }
  }
  void* block = nullptr;
  size_t mappedBytes = 0;
  if (bytes >= kPoolPageBlock) {
    mappedBytes = (bytes + kPoolPageBlock - 1) & ~(kPoolPageBlock - 1);
    block = ::mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
  } else {
    block = std::aligned_alloc(16, (bytes + 15) & ~size_t(15));
    if (!block) return nullptr;
  }
  std::memset(block, kFillByte, bytes);
  std::lock_guard<std::mutex> guard(p.lock);
  p.blocks[block] = PoolBlock{bytes, tag, type, mappedBytes};
  TagCount& count = p.tags[tag];
  count.bytes += bytes;
  count.blocks += 1;
  p.totalBytes += bytes;
  p.allocations += 1;
  return block;
}

void ExFreePoolWithTag(PVOID block, ULONG tag) {
  if (!block) {
    ntosViolation("ExFreePool of a null block");
    return;
  }
  ntosCheckIrql(DISPATCH_LEVEL, "ExFreePool");
  PoolState& p = pool();
  PoolBlock info{};
  {
    std::lock_guard<std::mutex> guard(p.lock);
    auto it = p.blocks.find(block);
    if (it == p.blocks.end()) {
      ntosViolation("ExFreePool of a block that is not allocated (double free or foreign pointer)");
      return;
    }
    info = it->second;
    if (tag != 0 && tag != info.tag) {
      ntosViolation("ExFreePoolWithTag with tag " + std::to_string(tag) + " for a block allocated with tag " +
                    std::to_string(info.tag));
      return;
    }
  }
  std::string what;
  if (ntosBlockHasQueuedWork(block, static_cast<char*>(block) + info.bytes, &what)) {
    ntosViolation("ExFreePool of a block that holds " + what);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(p.lock);
    p.blocks.erase(block);
    TagCount& count = p.tags[info.tag];
    count.bytes -= info.bytes;
    count.blocks -= 1;
    p.totalBytes -= info.bytes;
  }
  if (info.mappedBytes)
    ::munmap(block, info.mappedBytes);
  else
    std::free(block);
}

void ExFreePool(PVOID block) { ExFreePoolWithTag(block, 0); }
