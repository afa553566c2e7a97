// One physical address space below 4 GB, shared with the device stand-ins:
// device ranges (registered by the adapter), contiguous memory and MDL pages
// (allocated here), and pages of ordinary memory that get a physical address
// on first use. Mappings are host addresses. Also MDLs and the register
// accessors, which run a register range's handlers.
#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>

#include "ntos_internal.h"

namespace ztplat {

namespace {

// Memory addresses come from [kRamFirst, kRamLimit). Device ranges may not touch that region, so
// the two kinds cannot collide.
constexpr uint64_t kRamFirst = 0x01000000ull;  // physical addresses handed out to memory
constexpr uint64_t kRamLimit = 0x80000000ull;
constexpr uint64_t kFourGb = 0x100000000ull;
constexpr ULONG kMdlTag = 0x206C644D;  // 'Mdl '
// Contiguous memory is filled with this byte, so code that reads it before writing does not find
// zeroes.
constexpr unsigned char kFillByte = 0xC7;

// A half-open range [base, base + size) that maps linearly onto host. A non-null ops marks a
// register range, whose accesses go to handlers instead of to the host bytes.
struct PhysRange {
  uint64_t base = 0;
  uint64_t size = 0;
  uint8_t* host = nullptr;
  const NtosRegisterOps* ops = nullptr;
  void* context = nullptr;
  bool ram = false;      // physical addresses taken from the memory region
  bool adopted = false;  // a page of ordinary memory, given an address on first use
};

// All fields are guarded by lock, and functions ending in Locked expect the caller to hold it.
// Each byHost entry must name a live byPhys entry, because host lookups use at(), which throws
// when the key is missing.
struct MemState {
  std::mutex lock;
  std::map<uint64_t, PhysRange> byPhys;
  std::map<uintptr_t, uint64_t> byHost;  // host start -> physical base
  std::map<uint64_t, uint64_t> freeRam;  // base -> size
  // Nothing at or above this address has been handed out yet. It only grows; returned space goes
  // to freeRam instead.
  uint64_t nextRam = kRamFirst;
  std::unordered_map<void*, uint64_t> contiguous;  // host -> bytes
  // Counts contiguous memory and MDL pages in whole pages. Adopted pages are left out, as their
  // memory belongs to someone else.
  uint64_t allocatedBytes = 0;
  // 0 means off; n makes the nth allocation from now fail. Contiguous and MDL page allocations
  // share this count.
  uint32_t failCountdown = 0;
  uint32_t probeFailCountdown = 0;
  uint32_t mappedIo = 0;
  uint32_t lastIoCache = 0xFFFFFFFFu;
};

MemState& mem() {
  static MemState* s = new MemState;
  return *s;
}

// The last range that starts at or below the address is the only candidate. With ranges
// 0x1000-0x2000 and 0x5000-0x6000, a lookup of 0x2800 steps back to the first and fails its end
// test. The pointer is good only while the lock is held.
const PhysRange* findPhysLocked(MemState& m, uint64_t physical) {
  auto it = m.byPhys.upper_bound(physical);
  if (it == m.byPhys.begin()) return nullptr;
  --it;
  const PhysRange& r = it->second;
  return physical < r.base + r.size ? &r : nullptr;
}

// Same search by host address: byHost gives the physical base, and byPhys holds the range with its
// size.
const PhysRange* findHostLocked(MemState& m, uintptr_t host) {
  auto it = m.byHost.upper_bound(host);
  if (it == m.byHost.begin()) return nullptr;
  --it;
  const PhysRange& r = m.byPhys.at(it->second);
  return host < reinterpret_cast<uintptr_t>(r.host) + r.size ? &r : nullptr;
}

// Stored ranges do not overlap each other, so two neighbours decide: the first that starts at or
// after base, and the one before it. For base 0x3000, a range 0x2000-0x4000 is caught by the
// second test.
bool overlapsLocked(MemState& m, uint64_t base, uint64_t size) {
  auto it = m.byPhys.lower_bound(base);
  if (it != m.byPhys.end() && it->first < base + size) return true;
  if (it != m.byPhys.begin()) {
    --it;
    if (it->second.base + it->second.size > base) return true;
  }
  return false;
}

// Takes physical space for memory; 0 when none fits.
uint64_t allocRamLocked(MemState& m, uint64_t size, uint64_t low, uint64_t high, uint64_t boundary) {
  // Limits apply to the last byte, so high is inclusive. A block may not cross a multiple of
  // boundary: with boundary 0x10000, base 0xF000 and size 0x2000, the first byte gives quotient 0
  // and the last gives 1, so it is refused. Boundary 0 switches the test off.
  auto fits = [&](uint64_t base) {
    if (base < low || base + size - 1 > high) return false;
    if (boundary && (base / boundary) != ((base + size - 1) / boundary)) return false;
    return !overlapsLocked(m, base, size);
  };
  // Returned pieces are tried first, lowest address first, at each page step inside a piece.
  for (auto it = m.freeRam.begin(); it != m.freeRam.end(); ++it) {
    for (uint64_t base = it->first; base + size <= it->first + it->second; base += 0x1000) {
      if (!fits(base)) continue;
      // The piece is copied before erase invalidates the iterator, then what is left on either
      // side goes back. Taking 0x1000 at 0x01001000 from a piece at 0x01000000 of size 0x4000
      // leaves 0x1000 at 0x01000000 and 0x2000 at 0x01002000.
      uint64_t start = it->first, total = it->second;
      m.freeRam.erase(it);
      if (base > start) m.freeRam[start] = base - start;
      if (base + size < start + total) m.freeRam[base + size] = start + total - base - size;
      return base;
    }
  }
  // Nothing suitable was returned earlier, so take fresh space, starting no lower than low rounded
  // up to a page: 0x01234567 becomes 0x01235000.
  uint64_t base = std::max(m.nextRam, (low + 0xFFF) & ~uint64_t(0xFFF));
  while (base + size <= kRamLimit) {
    if (fits(base)) {
      // Space skipped to meet the limits is kept as a free piece, because nextRam moves past it
      // for good.
      if (base > m.nextRam) m.freeRam[m.nextRam] = base - m.nextRam;
      m.nextRam = std::max(m.nextRam, base + size);
      return base;
    }
    // With a boundary above one page, go straight to its next multiple: boundary 0x10000 and base
    // 0x0100F000 add 0x1000 and give 0x01010000.
    base += boundary && boundary > 0x1000 ? boundary - (base % boundary) : 0x1000;
  }
  return 0;
}

// The piece is stored as returned, without joining its neighbours. The range must already be out
// of byPhys, or the overlap test would keep refusing this space.
void freeRamLocked(MemState& m, uint64_t base, uint64_t size) { m.freeRam[base] = size; }

// Drops both index entries, byHost first because its key comes from the byPhys record. Physical
// space and host memory are left to the caller, and an unknown base is ignored.
void removeRangeLocked(MemState& m, uint64_t base) {
  auto it = m.byPhys.find(base);
  if (it == m.byPhys.end()) return;
  if (it->second.host) m.byHost.erase(reinterpret_cast<uintptr_t>(it->second.host));
  m.byPhys.erase(it);
}

// Pages of ordinary memory keep their address until a range with host
// memory of its own (device memory, contiguous memory, MDL pages) is laid
// over them: the memory they stood for was freed and given out again, and a
// page left inside the new range would hide the rest of it from lookups by
// host address (the register accessors would read plain memory).
void dropAdoptedPagesLocked(MemState& m, uintptr_t host, uint64_t size) {
  // lower_bound skips a page that starts before host but reaches into the new range. For host
  // 0x5800, the page 0x5000-0x6000 is found only by stepping back one entry.
  auto it = m.byHost.lower_bound(host);
  if (it != m.byHost.begin()) {
    auto before = std::prev(it);
    const PhysRange& r = m.byPhys.at(before->second);
    if (r.adopted && reinterpret_cast<uintptr_t>(r.host) + r.size > host) it = before;
  }
  while (it != m.byHost.end() && it->first < host + size) {
    // Base and size are copied and the iterator moved on before the removal, which destroys both
    // the map entry and the record r refers to.
    const uint64_t base = it->second;
    ++it;
    const PhysRange& r = m.byPhys.at(base);
    if (!r.adopted) continue;
    const uint64_t pageSize = r.size;
    removeRangeLocked(m, base);
    freeRamLocked(m, base, pageSize);
  }
}

void addRangeLocked(MemState& m, const PhysRange& r) {
  // This must come before the inserts. An adopted page with the same host start shares the byHost
  // key, so overwriting that key first would leave the page's byPhys entry with no host entry
  // leading to it.
  if (r.host && !r.adopted) dropAdoptedPagesLocked(m, reinterpret_cast<uintptr_t>(r.host), r.size);
  m.byPhys[r.base] = r;
  if (r.host) m.byHost[reinterpret_cast<uintptr_t>(r.host)] = r.base;
}

bool takeInjectedFailure(MemState& m) {
  // A count of 3 lets two calls pass, fails the third and ends at 0, which is off again. The first
  // test keeps 0 from wrapping around.
  if (m.failCountdown && --m.failCountdown == 0) return true;
  return false;
}

// Physical address of a host address; gives its page one when it has none.
uint64_t physicalOfLocked(MemState& m, const void* address) {
  uintptr_t host = reinterpret_cast<uintptr_t>(address);
  if (const PhysRange* r = findHostLocked(m, host)) return r->base + (host - reinterpret_cast<uintptr_t>(r->host));
  // The whole page is adopted, so other addresses in it resolve to the same physical page later. A
  // host address ending in 0x234 yields the new base plus 0x234.
  uintptr_t page = host & ~uintptr_t(0xFFF);
  uint64_t base = allocRamLocked(m, 0x1000, 0, kFourGb - 1, 0);
  // 0 can signal failure because memory addresses start at kRamFirst.
  if (!base) return 0;
  PhysRange r;
  r.base = base;
  r.size = 0x1000;
  r.host = reinterpret_cast<uint8_t*>(page);
  r.ram = true;
  r.adopted = true;
  addRangeLocked(m, r);
  return base + (host - page);
}

// The register range that holds a host address, copied out of the lock.
bool registerRangeOf(const volatile void* address, PhysRange* out) {
  // The caller gets a copy because handlers run after the lock is gone. A handler may then call
  // back into functions that take this non-recursive mutex.
  MemState& m = mem();
  std::lock_guard<std::mutex> guard(m.lock);
  const PhysRange* r = findHostLocked(m, reinterpret_cast<uintptr_t>(address));
  // Ordinary memory and device memory without handlers both give false, and the accessors then
  // touch the address directly.
  if (!r || !r->ops) return false;
  *out = *r;
  return true;
}

// The handler gets the offset from the start of its range and the access width, not the host
// address. Its result is cut down to T.
template <typename T>
T readRegister(const volatile T* reg) {
  PhysRange r;
  if (registerRangeOf(reg, &r)) {
    uint64_t offset = reinterpret_cast<uintptr_t>(reg) - reinterpret_cast<uintptr_t>(r.host);
    return static_cast<T>(r.ops->read(r.context, offset, sizeof(T)));
  }
  return *reg;
}

// Counterpart of readRegister: the offset is found the same way, and the write handler replaces
// the store, so the host bytes change only if the handler does it.
template <typename T>
void writeRegister(volatile T* reg, T value) {
  PhysRange r;
  if (registerRangeOf(reg, &r)) {
    uint64_t offset = reinterpret_cast<uintptr_t>(reg) - reinterpret_cast<uintptr_t>(r.host);
    r.ops->write(r.context, offset, sizeof(T), value);
    return;
  }
  *reg = value;
}

// Contiguous memory lives in shared anonymous mappings, so that a user view
// can alias the same pages at another address.
void* allocSharedPages(uint64_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// User views: the calling process of this machine is a 32-bit one, so its
// views of kernel buffers lie below 4 GB, in [kUserViewFirst, kUserViewLimit)
// (which also stays clear of the sanitizers' shadow memory). A view is a
// second mapping of the buffer's pages; only shared mappings (contiguous
// memory, device memory registered from a shared mapping) can be viewed.
constexpr uintptr_t kUserViewFirst = 0x10000000u;
constexpr uintptr_t kUserViewLimit = 0x7FFF0000u;
constexpr uintptr_t kUserViewStep = 0x100000u;

// The view at `at`, or null (errno EEXIST: the place is taken).
void* userViewAt(void* pages, size_t bytes, uintptr_t at) {
  // Reserve the place first. MREMAP_FIXED below replaces whatever is mapped at its target, so
  // without this inaccessible placeholder it could wipe out an unrelated mapping.
  void* hold = ::mmap(reinterpret_cast<void*>(at), bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                      -1, 0);
  if (hold == MAP_FAILED) return nullptr;
  if (hold != reinterpret_cast<void*>(at)) {  // taken as a hint only
    ::munmap(hold, bytes);
    errno = EEXIST;
    return nullptr;
  }
  // An old size of 0 makes mremap create a second mapping of shared pages and keep the first,
  // instead of moving it.
  void* view = ::mremap(pages, 0, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, hold);
  if (view == MAP_FAILED) {
    // munmap may change errno, and mapUserView relies on it to tell a taken place from a real
    // failure.
    const int error = errno;
    ::munmap(hold, bytes);
    errno = error;
    return nullptr;
  }
  return view;
}

// A requested address is granted exactly or refused, with no search for another. It must be page
// aligned and the whole view must fit the window, so 0x10000800 is refused.
void* mapUserView(void* pages, size_t bytes, uintptr_t requested) {
  if (requested) {
    if (requested % PAGE_SIZE || requested < kUserViewFirst || requested + bytes > kUserViewLimit) return nullptr;
    return userViewAt(pages, bytes, requested);
  }
  // Tries 0x10000000, then 0x10100000 and so on, until a place is free. Any error other than a
  // taken place would repeat at every address, so it ends the search.
  for (uintptr_t at = kUserViewFirst; at + bytes <= kUserViewLimit; at += kUserViewStep) {
    if (void* view = userViewAt(pages, bytes, at)) return view;
    if (errno != EEXIST) return nullptr;  // pages that cannot be viewed
  }
  return nullptr;
}

PMDL newMdl(void* virtualAddress, ULONG length) {
  // The count depends on the offset as well as the length: 0x200 bytes starting at page offset
  // 0xF00 touch two pages and need two frame numbers after the header.
  ULONG pages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(virtualAddress, length);
  size_t bytes = sizeof(MDL) + pages * sizeof(PFN_NUMBER);
  if (bytes > 0x7FFF) return nullptr;  // the size field is 16 bits
  PMDL mdl = static_cast<PMDL>(ExAllocatePoolWithTag(NonPagedPool, bytes, kMdlTag));
  if (!mdl) return nullptr;
  // Clears the flags and the frame numbers, which stay 0 until pages are described by a later
  // call.
  std::memset(mdl, 0, bytes);
  mdl->Size = static_cast<CSHORT>(bytes);
  // StartVa plus ByteOffset gives back the original address: 0x12345678 is split into 0x12345000
  // and 0x678.
  mdl->StartVa = PAGE_ALIGN(virtualAddress);
  mdl->ByteOffset = BYTE_OFFSET(virtualAddress);
  mdl->ByteCount = length;
  return mdl;
}

// Looks up each page separately, since neighbouring virtual pages need not be neighbours
// physically. Ordinary pages are adopted on the way. Physical address 0x01003000 becomes frame
// number 0x1003. Takes the memory lock, so callers must not hold it.
void fillPfns(PMDL mdl) {
  MemState& m = mem();
  std::lock_guard<std::mutex> guard(m.lock);
  ULONG pages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(MmGetMdlVirtualAddress(mdl), mdl->ByteCount);
  PPFN_NUMBER pfns = MmGetMdlPfnArray(mdl);
  for (ULONG i = 0; i < pages; ++i) {
    pfns[i] = static_cast<PFN_NUMBER>(physicalOfLocked(m, static_cast<char*>(mdl->StartVa) + size_t(i) * PAGE_SIZE) >> PAGE_SHIFT);
  }
}

}  // namespace

bool ntosRegisterPhysicalRange(uint64_t base, uint64_t size, void* hostMemory, const NtosRegisterOps* registerOps,
                               void* context) {
  // The last test catches a sum that wraps past 64 bits and would look small to the 4 GB test. A
  // range may end exactly at 4 GB.
  if (size == 0 || !hostMemory || base + size > kFourGb || base + size < base) return false;
  if (base < kRamLimit && base + size > kRamFirst) return false;  // the memory region is ours
  MemState& m = mem();
  std::lock_guard<std::mutex> guard(m.lock);
  if (overlapsLocked(m, base, size)) return false;
  const PhysRange* holder = findHostLocked(m, reinterpret_cast<uintptr_t>(hostMemory));
  // The host start may lie in an adopted page, which addRangeLocked drops, but not in a range that
  // owns its host memory.
  if (holder && !holder->adopted) return false;
  PhysRange r;
  r.base = base;
  r.size = size;
  r.host = static_cast<uint8_t*>(hostMemory);
  r.ops = registerOps;
  r.context = context;
  addRangeLocked(m, r);
  return true;
}

void ntosUnregisterPhysicalRange(uint64_t base) {
  MemState& m = mem();
  std::lock_guard<std::mutex> guard(m.lock);
  auto it = m.byPhys.find(base);
  // Memory ranges are refused here, because their own free functions must also return the physical
  // space and the byte count. The host memory of a device range stays with whoever registered it.
  if (it == m.byPhys.end() || it->second.ram) return;
  removeRangeLocked(m, base);
}

// The whole length must lie in one range. For a register range this gives the backing host memory
// and runs no handler. Unlike a lookup by host address, it adopts nothing.
void* ntosPhysicalToHost(uint64_t physical, uint64_t length) {
  MemState& m = mem();
  std::lock_guard<std::mutex> guard(m.lock);
  const PhysRange* r = findPhysLocked(m, physical);
  if (!r || physical + length > r->base + r->size) return nullptr;
  return r->host + (physical - r->base);
}

// Exactly one of buffer and source is non-null, and that picks the direction. The transfer goes
// range by range, so it may cross adjoining ranges. If it meets a gap it returns false, with the
// earlier chunks already moved. Length 0 succeeds.
static bool physicalTransfer(uint64_t physical, void* buffer, const void* source, uint64_t length) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  while (length) {
    PhysRange r;
    {
      MemState& m = mem();
      std::lock_guard<std::mutex> guard(m.lock);
      const PhysRange* found = findPhysLocked(m, physical);
      if (!found) return false;
      // Copied so that the lock is free while handlers run or bytes move.
      r = *found;
    }
    // Stop at the end of this range: 0x300 bytes from 0x01000F00 in a range ending at 0x01001000
    // move 0x100 now and 0x200 on the next round.
    uint64_t chunk = std::min(length, r.base + r.size - physical);
    uint64_t offset = physical - r.base;
    if (r.ops) {
      for (uint64_t done = 0; done < chunk;) {
        // Handlers see aligned words where possible and single bytes elsewhere. Seven bytes from
        // offset 2 become accesses of 1, 1, 4 and 1 bytes at offsets 2, 3, 4 and 8.
        uint32_t size = ((offset + done) % 4 == 0 && chunk - done >= 4) ? 4 : 1;
        if (out) {
          uint32_t v = r.ops->read(r.context, offset + done, size);
          std::memcpy(out + done, &v, size);
        } else {
          // Starts at 0 because a one-byte write fills only part of the word passed to the
          // handler.
          uint32_t v = 0;
          std::memcpy(&v, in + done, size);
          r.ops->write(r.context, offset + done, size, v);
        }
        done += size;
      }
    } else if (chunk == 4 && (offset & 3) == 0 && (reinterpret_cast<uintptr_t>(r.host) & 3) == 0) {
      // One aligned word, as a device reads or writes a fence or a status
      // word: whole, ordered after what the device wrote before it.
      auto* word = reinterpret_cast<uint32_t*>(r.host + offset);
      if (out) {
        const uint32_t v = __atomic_load_n(word, __ATOMIC_ACQUIRE);
        // The caller's buffer may be unaligned, so only the physical side is accessed as a word.
        std::memcpy(out, &v, 4);
      } else {
        uint32_t v;
        std::memcpy(&v, in, 4);
        __atomic_store_n(word, v, __ATOMIC_RELEASE);
      }
    } else if (out) {
      std::memcpy(out, r.host + offset, chunk);
    } else {
      std::memcpy(r.host + offset, in, chunk);
    }
    // The unused pointer stays null, since the null tests above choose the direction again on each
    // round.
    if (out) out += chunk;
    if (in) in += chunk;
    physical += chunk;
    length -= chunk;
  }
  return true;
}

bool ntosPhysicalRead(uint64_t physical, void* buffer, uint64_t length) {
  return physicalTransfer(physical, buffer, nullptr, length);
}

bool ntosPhysicalWrite(uint64_t physical, const void* buffer, uint64_t length) {
  return physicalTransfer(physical, nullptr, buffer, length);
}

// 1 fails the next MmProbeAndLockPages that passes its argument check, and 0 cancels a pending
// failure.
void ntosFailProbeAndLock(uint32_t nth) {
  std::lock_guard<std::mutex> guard(mem().lock);
  mem().probeFailCountdown = nth;
}

uint32_t ntosLastIoSpaceCacheType() {
  std::lock_guard<std::mutex> guard(mem().lock);
  return mem().lastIoCache;
}

void ntosFailContiguousAllocation(uint32_t nth) {
  std::lock_guard<std::mutex> guard(mem().lock);
  mem().failCountdown = nth;
}

uint64_t ntosContiguousBytes() {
  std::lock_guard<std::mutex> guard(mem().lock);
  return mem().allocatedBytes;
}

uint32_t ntosMappedIoCount() {
  std::lock_guard<std::mutex> guard(mem().lock);
  return mem().mappedIo;
}

// Clears only the injected failures and the recorded cache type. The mapping and byte counts stay,
// as they follow resources still in use.
void ntosResetMemoryInjection() {
  std::lock_guard<std::mutex> guard(mem().lock);
  mem().failCountdown = 0;
  mem().probeFailCountdown = 0;
  mem().lastIoCache = 0xFFFFFFFFu;
}

}  // namespace ztplat

using namespace ztplat;

PVOID MmAllocateContiguousMemorySpecifyCache(SIZE_T bytes, PHYSICAL_ADDRESS lowestAcceptable,
                                             PHYSICAL_ADDRESS highestAcceptable, PHYSICAL_ADDRESS boundaryMultiple,
                                             MEMORY_CACHING_TYPE cacheType) {
  if (!ntosCheckIrql(DISPATCH_LEVEL, "MmAllocateContiguousMemory")) return nullptr;
  if (bytes == 0 || cacheType < MmNonCached || cacheType >= MmMaximumCacheType) return nullptr;
  uint64_t size = ROUND_TO_PAGES(bytes);
  MemState& m = mem();
  std::lock_guard<std::mutex> guard(m.lock);
  // Placed after the argument checks, so an invalid request does not use up the countdown.
  if (takeInjectedFailure(m)) return nullptr;
  // A negative lower limit counts as 0. A negative upper limit turns into a huge unsigned value
  // and is cut to the last byte below 4 GB.
  uint64_t low = static_cast<uint64_t>(std::max<LONGLONG>(lowestAcceptable.QuadPart, 0));
  uint64_t high = std::min<uint64_t>(static_cast<uint64_t>(highestAcceptable.QuadPart), kFourGb - 1);
  uint64_t base = allocRamLocked(m, size, low, high, static_cast<uint64_t>(boundaryMultiple.QuadPart));
  if (!base) return nullptr;
  void* host = allocSharedPages(size);
  if (!host) {
    // The range is not in the maps yet, so giving back the physical space is all there is to undo.
    freeRamLocked(m, base, size);
    return nullptr;
  }
  std::memset(host, kFillByte, size);
  PhysRange r;
  r.base = base;
  r.size = size;
  r.host = static_cast<uint8_t*>(host);
  r.ram = true;
  addRangeLocked(m, r);
  m.contiguous[host] = size;
  m.allocatedBytes += size;
  return host;
}

PVOID MmAllocateContiguousMemory(SIZE_T bytes, PHYSICAL_ADDRESS highestAcceptable) {
  PHYSICAL_ADDRESS zero;
  zero.QuadPart = 0;
  // Zero for the lower limit and the boundary means no restriction from either.
  return MmAllocateContiguousMemorySpecifyCache(bytes, zero, highestAcceptable, zero, MmCached);
}

void MmFreeContiguousMemory(PVOID base) {
  MemState& m = mem();
  std::unique_lock<std::mutex> guard(m.lock);
  // Only the exact start address of a block matches; an address inside it is a violation.
  auto it = m.contiguous.find(base);
  if (it == m.contiguous.end()) {
    // Unlock first, so the memory lock and the violation lock are never held together here.
    guard.unlock();
    ntosViolation("MmFreeContiguousMemory of an address that is not contiguous memory");
    return;
  }
  uint64_t size = it->second;
  const PhysRange* r = findHostLocked(m, reinterpret_cast<uintptr_t>(base));
  uint64_t phys = r->base;
  // The records go before the pages are unmapped, all under the lock. Once unmapped, the host
  // address can be given out again, and a lookup must not find the old range there.
  removeRangeLocked(m, phys);
  freeRamLocked(m, phys, size);
  m.contiguous.erase(it);
  m.allocatedBytes -= size;
  ::munmap(base, size);
}

void MmFreeContiguousMemorySpecifyCache(PVOID base, SIZE_T, MEMORY_CACHING_TYPE) { MmFreeContiguousMemory(base); }

// This query can change state: a page of ordinary memory without a physical address receives one,
// and later queries return the same one while that range stays in place.
PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID address) {
  PHYSICAL_ADDRESS result;
  MemState& m = mem();
  std::lock_guard<std::mutex> guard(m.lock);
  result.QuadPart = static_cast<LONGLONG>(physicalOfLocked(m, address));
  return result;
}

PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T bytes, MEMORY_CACHING_TYPE cacheType) {
  if (bytes == 0 || physicalAddress.QuadPart < 0) return nullptr;
  MemState& m = mem();
  std::lock_guard<std::mutex> guard(m.lock);
  // Recorded before the lookup, so a mapping that fails below still shows the type it asked for.
  m.lastIoCache = static_cast<uint32_t>(cacheType);
  uint64_t physical = static_cast<uint64_t>(physicalAddress.QuadPart);
  const PhysRange* r = findPhysLocked(m, physical);
  if (!r || physical + bytes > r->base + r->size) return nullptr;
  m.mappedIo += 1;
  // No new mapping is made. The caller gets the range's own host address, which is how the
  // register accessors find the range again.
  return r->host + (physical - r->base);
}

void MmUnmapIoSpace(PVOID baseAddress, SIZE_T) {
  if (!baseAddress) return;
  MemState& m = mem();
  std::unique_lock<std::mutex> guard(m.lock);
  if (m.mappedIo == 0) {
    guard.unlock();
    ntosViolation("MmUnmapIoSpace without a matching mapping");
    return;
  }
  // Nothing needs unmapping, since MmMapIoSpace made no mapping of its own; only the count goes
  // down.
  m.mappedIo -= 1;
}

PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN, PIRP irp) {
  if (!virtualAddress || length == 0) return nullptr;
  // The frame numbers are still 0 here. MmBuildMdlForNonPagedPool or MmProbeAndLockPages fills
  // them in.
  PMDL mdl = newMdl(virtualAddress, length);
  // A secondary buffer's MDL is not attached to the IRP, so the returned pointer is the only link
  // to it.
  if (mdl && irp && !secondaryBuffer) irp->MdlAddress = mdl;
  return mdl;
}

void IoFreeMdl(PMDL mdl) {
  if (!mdl) return;
  // When the violation does not abort, the MDL is freed all the same.
  if (mdl->MdlFlags & MDL_PAGES_LOCKED) ntosViolation("IoFreeMdl of an MDL whose pages are still locked");
  ExFreePoolWithTag(mdl, kMdlTag);
}

void MmBuildMdlForNonPagedPool(PMDL mdl) {
  fillPfns(mdl);
  mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
  // This flag lets MmMapLockedPagesSpecifyCache accept the MDL although its pages were never
  // locked.
  mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
}

// Failure is reported by throwing NtosRaisedStatus, not by a return value, and it leaves the MDL
// without the locked flag if it had none.
void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE, LOCK_OPERATION) {
  if (!mdl || !mdl->StartVa || mdl->ByteCount == 0) throw NtosRaisedStatus{STATUS_ACCESS_VIOLATION};
  {
    // The scope ends the lock before fillPfns, which takes the same mutex and would otherwise
    // deadlock.
    MemState& m = mem();
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.probeFailCountdown && --m.probeFailCountdown == 0) throw NtosRaisedStatus{STATUS_ACCESS_VIOLATION};
  }
  if (mdl->MdlFlags & MDL_PAGES_LOCKED) {
    ntosViolation("MmProbeAndLockPages of an MDL that is already locked");
    return;
  }
  fillPfns(mdl);
  mdl->MdlFlags |= MDL_PAGES_LOCKED;
}

namespace {
void probeUserRange(const volatile void* address, SIZE_T length, ULONG alignment) {
  // A zero length passes for every address, null and misaligned ones included.
  if (length == 0) return;
  const auto start = reinterpret_cast<ULONG_PTR>(address);
  // The mask works for powers of two: 0x1002 with alignment 4 leaves 2 and is refused.
  if (alignment > 1 && (start & (alignment - 1)) != 0) throw NtosRaisedStatus{STATUS_DATATYPE_MISALIGNMENT};
  const ULONG_PTR end = start + length;
  // end < start catches a sum that wrapped. A range may end exactly at MmUserProbeAddress, since
  // end is one past the last byte.
  if (start == 0 || end < start || end > MmUserProbeAddress) throw NtosRaisedStatus{STATUS_ACCESS_VIOLATION};
}
}  // namespace

// Reading and writing get the same address checks, and no byte of the range is touched.
void ProbeForRead(const volatile void* address, SIZE_T length, ULONG alignment) {
  probeUserRange(address, length, alignment);
}

void ProbeForWrite(volatile void* address, SIZE_T length, ULONG alignment) {
  probeUserRange(address, length, alignment);
}

void MmUnlockPages(PMDL mdl) {
  if (!(mdl->MdlFlags & MDL_PAGES_LOCKED)) {
    ntosViolation("MmUnlockPages of an MDL that is not locked");
    return;
  }
  // The mapping flags go too, but no view is unmapped here. MmUnmapLockedPages has to run first,
  // because it needs MDL_USER_MAPPED to know there is a view to remove.
  mdl->MdlFlags &= ~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA | MDL_USER_MAPPED);
}

PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE, PVOID requestedAddress,
                                   ULONG, ULONG) {
  // The pages count as described if they were locked, built from nonpaged pool or allocated with
  // the MDL. Failures return null in kernel mode and throw in user mode.
  const bool described = mdl && (mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_SOURCE_IS_NONPAGED_POOL | MDL_PAGES_ALLOCATED));
  PVOID address = mdl ? MmGetMdlVirtualAddress(mdl) : nullptr;
  if (!described) {
    ntosViolation("MmMapLockedPagesSpecifyCache of an MDL without locked pages");
    if (accessMode == UserMode) throw NtosRaisedStatus{STATUS_INVALID_PARAMETER};
    return nullptr;
  }
  if (accessMode == UserMode) {
    // A second view of the same pages below 4 GB (see mapUserView); a
    // requested address is granted when it lies free in the view window.
    const size_t bytes = ROUND_TO_PAGES(mdl->ByteOffset + mdl->ByteCount);
    // Whole pages are mapped from StartVa and the offset is added afterwards. With offset 0x678
    // and 0x1000 bytes the view covers 0x2000, and one placed at 0x10000000 is returned as
    // 0x10000678.
    void* view = mapUserView(mdl->StartVa, bytes, reinterpret_cast<uintptr_t>(requestedAddress));
    if (!view) throw NtosRaisedStatus{STATUS_INSUFFICIENT_RESOURCES};
    mdl->MdlFlags |= MDL_USER_MAPPED;
    return static_cast<char*>(view) + mdl->ByteOffset;
  }
  // A kernel mapping is the buffer's own address, so it cannot be placed elsewhere on request.
  if (requestedAddress) return nullptr;
  mdl->MappedSystemVa = address;
  mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
  return address;
}

void MmUnmapLockedPages(PVOID baseAddress, PMDL mdl) {
  if (!mdl || !baseAddress) return;
  // Only a user view is a separate mapping. Its start and size are worked out from the address and
  // the MDL, so ByteOffset and ByteCount must be unchanged since it was mapped.
  if (mdl->MdlFlags & MDL_USER_MAPPED) {
    ::munmap(PAGE_ALIGN(baseAddress), ROUND_TO_PAGES(mdl->ByteOffset + mdl->ByteCount));
    mdl->MdlFlags &= ~MDL_USER_MAPPED;
  } else {
    mdl->MdlFlags &= ~MDL_MAPPED_TO_SYSTEM_VA;
  }
}

PMDL MmAllocatePagesForMdl(PHYSICAL_ADDRESS lowAddress, PHYSICAL_ADDRESS highAddress, PHYSICAL_ADDRESS,
                           SIZE_T totalBytes) {
  // The upper limit keeps the page-rounded size within the ULONG length of the MDL.
  if (totalBytes == 0 || totalBytes > 0x7FFF0000) return nullptr;
  uint64_t size = ROUND_TO_PAGES(totalBytes);
  void* host;
  uint64_t base;
  {
    MemState& m = mem();
    std::lock_guard<std::mutex> guard(m.lock);
    if (takeInjectedFailure(m)) return nullptr;
    uint64_t low = static_cast<uint64_t>(std::max<LONGLONG>(lowAddress.QuadPart, 0));
    uint64_t high = std::min<uint64_t>(static_cast<uint64_t>(highAddress.QuadPart), kFourGb - 1);
    base = allocRamLocked(m, size, low, high, 0);
    if (!base) return nullptr;
    host = allocSharedPages(size);  // shared, so a driver can map the pages into a process
    if (!host) {
      freeRamLocked(m, base, size);
      return nullptr;
    }
    std::memset(host, 0, size);  // pages for an MDL come zeroed
    PhysRange r;
    r.base = base;
    r.size = size;
    r.host = static_cast<uint8_t*>(host);
    r.ram = true;
    addRangeLocked(m, r);
    m.allocatedBytes += size;
  }
  // The lock is released by now, so the failure path takes it again and undoes the range, the
  // physical space, the byte count and the pages. An MDL too large for its size field also ends
  // there.
  PMDL mdl = newMdl(host, static_cast<ULONG>(size));
  if (!mdl) {
    MemState& m = mem();
    std::lock_guard<std::mutex> guard(m.lock);
    removeRangeLocked(m, base);
    freeRamLocked(m, base, size);
    m.allocatedBytes -= size;
    ::munmap(host, size);
    return nullptr;
  }
  // newMdl was given the rounded size to make room for every page; the MDL then reports the bytes
  // asked for.
  mdl->ByteCount = static_cast<ULONG>(totalBytes);
  PPFN_NUMBER pfns = MmGetMdlPfnArray(mdl);
  // The block is physically contiguous, so the frame numbers simply count up: base 0x01000000 with
  // three pages gives 0x1000, 0x1001 and 0x1002.
  for (uint64_t i = 0; i < size / PAGE_SIZE; ++i) pfns[i] = static_cast<PFN_NUMBER>((base >> PAGE_SHIFT) + i);
  mdl->MdlFlags |= MDL_PAGES_ALLOCATED;
  return mdl;
}

// Frees the pages but not the MDL itself, which still has to go to a separate free call.
void MmFreePagesFromMdl(PMDL mdl) {
  if (!mdl || !(mdl->MdlFlags & MDL_PAGES_ALLOCATED)) {
    ntosViolation("MmFreePagesFromMdl of an MDL without allocated pages");
    return;
  }
  MemState& m = mem();
  std::lock_guard<std::mutex> guard(m.lock);
  const PhysRange* r = findHostLocked(m, reinterpret_cast<uintptr_t>(mdl->StartVa));
  if (r) {
    // Copied out because removeRangeLocked destroys the record r points to.
    uint64_t base = r->base, size = r->size;
    void* host = r->host;
    removeRangeLocked(m, base);
    freeRamLocked(m, base, size);
    m.allocatedBytes -= size;
    ::munmap(host, size);
  }
  // With the allocated flag gone, a second call is reported as a violation, and the null StartVa
  // makes MmProbeAndLockPages throw.
  mdl->MdlFlags &= ~(MDL_PAGES_ALLOCATED | MDL_MAPPED_TO_SYSTEM_VA | MDL_USER_MAPPED);
  mdl->StartVa = nullptr;
}

// The pointer type sets the width passed to a handler: 1 byte for UCHAR, 2 for USHORT and 4 for
// ULONG.
UCHAR READ_REGISTER_UCHAR(volatile UCHAR* reg) { return readRegister(reg); }
USHORT READ_REGISTER_USHORT(volatile USHORT* reg) { return readRegister(reg); }
ULONG READ_REGISTER_ULONG(volatile ULONG* reg) { return readRegister(reg); }
void WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value) { writeRegister(reg, value); }
void WRITE_REGISTER_USHORT(volatile USHORT* reg, USHORT value) { writeRegister(reg, value); }
void WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value) { writeRegister(reg, value); }

// Each element is an access of its own with its own range lookup, so a register handler runs count
// times, and a count of 0 touches nothing.
void READ_REGISTER_BUFFER_UCHAR(volatile UCHAR* reg, PUCHAR buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) buffer[i] = readRegister(reg);
}
void READ_REGISTER_BUFFER_USHORT(volatile USHORT* reg, PUSHORT buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) buffer[i] = readRegister(reg);
}
void READ_REGISTER_BUFFER_ULONG(volatile ULONG* reg, PULONG buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) buffer[i] = readRegister(reg);
}
void WRITE_REGISTER_BUFFER_UCHAR(volatile UCHAR* reg, PUCHAR buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) writeRegister(reg, buffer[i]);
}
void WRITE_REGISTER_BUFFER_USHORT(volatile USHORT* reg, PUSHORT buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) writeRegister(reg, buffer[i]);
}
void WRITE_REGISTER_BUFFER_ULONG(volatile ULONG* reg, PULONG buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) writeRegister(reg, buffer[i]);
}
