// ztsim gpu: loads the kernel driver, starts the default adapter, opens it as
// the client driver does (gdi32.dll's thunks, a command-manager context, a
// chip-interface device), prints the device's chip class and the settings
// that differ from their defaults, submits a few command buffers through the
// command manager and lets the chip run them; prints what reached the ring,
// what the chip executed and which fences completed. With --hang the
// engine then stops fetching: the graphics kernel's two-second watchdog runs
// the driver's recovery, and a buffer submitted afterwards completes.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"
#include "gpu_client.h"
#include "ztsim.h"

namespace ztsim {
namespace {

const char* kindName(ztplat::AdapterCommandKind kind) {
  switch (kind) {
    case ztplat::kCmdCall: return "call";
    case ztplat::kCmdRegisterWrite: return "register write";
    case ztplat::kCmdSkip: return "skip";
    case ztplat::kCmdFlush: return "flush";
    case ztplat::kCmdFence: return "fence write";
    case ztplat::kCmdSync: return "sync";
    case ztplat::kCmdState: return "state";
    case ztplat::kCmdNop: return "nop";
    case ztplat::kCmdUnknown: return "unknown";
    case ztplat::kCmdRingBase: return "ring base";
    case ztplat::kCmdTail: return "tail";
    case ztplat::kCmdTransfer: return "copy";
    case ztplat::kCmdBlit: return "2d";
    case ztplat::kCmdCounter: return "counter";
    case ztplat::kCmdCommandWord: return "command word";
    case ztplat::kCmdDraw: return "draw";
    case ztplat::kCmdMemoryWrite: return "memory write";
    case ztplat::kCmdFlip: return "flip";
  }
  return "?";
}

const char* sourceName(ztplat::AdapterCommandSource source) {
  switch (source) {
    case ztplat::kFromRing: return "ring";
    case ztplat::kFromBuffer: return "buffer";
    case ztplat::kFromFifo: return "fifo";
  }
  return "?";
}

const char* placeName(ztplat::AdapterGpuPlace place) {
  switch (place) {
    case ztplat::kGpuLocal: return "local";
    case ztplat::kGpuSystem: return "system";
    case ztplat::kGpuUnmapped: return "unmapped";
  }
  return "?";
}

const char* roleName(uint32_t role) {
  static const char* const kColour[8] = {"colour 0", "colour 1", "colour 2", "colour 3",
                                         "colour 4", "colour 5", "colour 6", "colour 7"};
  if (role < 8) return kColour[role];
  return role == ztplat::kRefDepth ? "depth" : role == ztplat::kRefStencil ? "stencil" : "depth aux";
}

// --trace: each register a write stored, the fields of command words and
// draws, what each draw references, and how many fragments it wrote (or the
// line that stopped it).
void printTrace(const ztplat::AdapterCommand& c, uint32_t index,
                const std::vector<ztplat::AdapterRegisterStore>& stores, size_t* nextStore,
                const std::vector<ztplat::AdapterDraw>& draws, size_t* nextDraw) {
  using namespace ztplat;
  while (*nextStore < stores.size() && stores[*nextStore].command < index) ++*nextStore;
  for (; *nextStore < stores.size() && stores[*nextStore].command == index; ++*nextStore) {
    const AdapterRegisterStore& s = stores[*nextStore];
    if (s.mask == 0xFFFFFFFFu)
      printf("           group %u index %u = 0x%08x\n", s.group, s.index, s.value);
    else
      printf("           group %u index %u = 0x%08x mask 0x%08x\n", s.group, s.index, s.value, s.mask);
  }
  if (c.kind == kCmdCommandWord || (c.kind == kCmdDraw && (c.word >> 24) != 0x09))
    printf("           group %u index %u op %u flags 0x%02x\n", c.a, c.b, c.c & 0xFF, c.c >> 8);
  if (c.kind != kCmdDraw || *nextDraw >= draws.size()) return;
  const AdapterDraw& d = draws[(*nextDraw)++];
  if (d.kind == kDrawPacket) printf("           start %u count %u instances %u\n", d.start, d.count, d.instances);
  printf("           engine mode %u\n", d.registers[0]);
  for (const AdapterGpuReference& r : d.references)
    printf("           %s at 0x%08llx (%s 0x%llx)\n", roleName(r.role), static_cast<unsigned long long>(r.gpuAddress),
           placeName(r.place), static_cast<unsigned long long>(r.location));
  if (d.stop.empty())
    printf("           %llu fragments written\n", static_cast<unsigned long long>(d.fragments));
  else
    printf("           draw stopped: %s\n", d.stop.c_str());
}

bool traceStream = false;

void printCommands(ztplat::ZtAdapter* hw) {
  const std::vector<ztplat::AdapterRegisterStore> stores = ztplat::adapterRegisterStores(hw);
  const std::vector<ztplat::AdapterDraw> draws = ztplat::adapterDrawLog(hw);
  size_t nextStore = 0, nextDraw = 0;
  uint32_t index = 0;
  for (const ztplat::AdapterCommand& c : ztplat::adapterExecutedCommands(hw)) {
    const uint32_t at = index++;
    if (c.kind == ztplat::kCmdNop) continue;
    printf("  %-6s 0x%08llx %-14s 0x%08x", sourceName(c.source), static_cast<unsigned long long>(c.position),
           kindName(c.kind), c.word);
    switch (c.kind) {
      case ztplat::kCmdCall: printf(" -> 0x%08x, %u dwords", c.a, c.b); break;
      case ztplat::kCmdRegisterWrite:
      case ztplat::kCmdTail: printf(" block %u register 0x%02x = 0x%08x", c.a, c.b, c.c); break;
      case ztplat::kCmdFence: printf(" 0x%08x at 0x%08x (then 0x%x)", c.b, c.a, c.c); break;
      case ztplat::kCmdFlush: printf(" type %u value %u", c.a, c.b); break;
      case ztplat::kCmdSkip:
      case ztplat::kCmdUnknown: printf(" %u dwords", c.a); break;
      case ztplat::kCmdRingBase: printf(" ring at 0x%08x", c.a); break;
      case ztplat::kCmdMemoryWrite: printf(" %u dwords to 0x%08x", c.b, c.a); break;
      default: break;
    }
    printf("\n");
    if (traceStream) printTrace(c, at, stores, &nextStore, draws, &nextDraw);
  }
  ztplat::adapterClearExecutedCommands(hw);
  ztplat::adapterClearDrawLog(hw);
}

// The engine stops fetching; the watchdog times the next submission out after
// two seconds of virtual time and the driver recovers. False when the
// timeout or the recovery did not happen as it should.
bool hangAndRecover(ztplat::DxgkAdapter* adapter, uint32_t fence) {
  using namespace ztplat;
  ZtAdapter* hw = dxgkAdapterHardware(adapter);
  const auto* c = static_cast<const AdapterContext*>(dxgkMiniportContext(adapter));
  printf("hang: the engine stops fetching; submission fence %u is waiting\n", fence);
  ntosAdvanceClock(1999);
  const bool early = dxgkCheckTimeouts(adapter);
  ntosAdvanceClock(1);
  const bool timedOut = dxgkCheckTimeouts(adapter);
  printf("timeout after 2000 ms of virtual time: %s\n", timedOut && !early ? "detected" : "not detected");
  for (const std::string& step : dxgkRecoveryLog(adapter)) printf("recovery: %s\n", step.c_str());
  printf("TDR count %u, completed fence %u\n", c->tdrCount, dxgkCompletedFence(adapter));
  adapterSetEngineStall(hw, false);
  return timedOut && !early && c->tdrCount == 1 && dxgkCompletedFence(adapter) == fence;
}

// A dump file's words: a whole number of dwords, at most kMaxDumpDwords.
constexpr uint32_t kMaxDumpDwords = 1u << 18;

bool readDump(const char* path, std::vector<uint32_t>* words) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "gpu: --trace %s: cannot open: %s\n", path, std::strerror(errno));
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= 4u * kMaxDumpDwords)
    bytes.insert(bytes.end(), chunk, chunk + got);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || bytes.empty() || bytes.size() % 4 != 0 || bytes.size() > 4u * kMaxDumpDwords) {
    fprintf(stderr, "gpu: --trace %s: %s\n", path,
            failed ? "cannot be read"
                   : "not a dump of command words (a whole number of 4-byte words, from 1 to 262144 of them)");
    return false;
  }
  words->resize(bytes.size() / 4);
  for (size_t i = 0; i < words->size(); ++i)
    (*words)[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | uint32_t{bytes[4 * i + 3]} << 24;
  return true;
}

// --trace FILE: the words of a dump (a chip image the driver wrote for a
// draw of some program) run on the chip as one buffer and are traced as
// ztsim's own are. The addresses they name are the other program's: what
// they reference here shows as it is mapped in this process.
bool traceDump(ztplat::DxgkAdapter* adapter, const char* path, const std::vector<uint32_t>& words) {
  using namespace ztplat;
  ZtAdapter* hw = dxgkAdapterHardware(adapter);
  const auto* c = static_cast<const AdapterContext*>(dxgkMiniportContext(adapter));
  const AdapterGartState& gart = c->gart;
  adapterSetGart(hw, gart.useFrameBufferLocation ? c->apertureAddress + gart.frameBufferOffset : gart.tablePhysical,
                 gart.entryCount, 0, c->videoMemorySize);
  GpuClient* client = gpuClientOpen();
  if (!client) return false;
  gpuClientPrintDevice(client);
  adapterClearExecutedCommands(hw);
  const NTSTATUS st = gpuClientSubmitWords(client, words.data(), static_cast<uint32_t>(words.size()));
  const uint32_t fence = dxgkSubmittedFence(adapter);
  printf("dump %s: %zu dwords, render status %s, fence %u\n", path, words.size(), statusText(st).c_str(), fence);
  const NTSTATUS wait = dxgkWaitForFence(adapter, fence, 100);
  printf("chip:\n");
  printCommands(hw);
  printf("fence %u: %s\n", fence, wait == STATUS_SUCCESS ? "completed" : "not completed");
  gpuClientClose(client);
  return st == STATUS_SUCCESS && wait == STATUS_SUCCESS;
}

// Submits `count` buffers through the client driver's command manager and
// reports each; false when something failed. With `hang` the last one meets
// a hung engine and one more follows the recovery.
bool submitBuffers(ztplat::DxgkAdapter* adapter, uint32_t count, bool hang) {
  using namespace ztplat;
  ZtAdapter* hw = dxgkAdapterHardware(adapter);
  const auto* c = static_cast<const AdapterContext*>(dxgkMiniportContext(adapter));
  const AdapterGartState& gart = c->gart;
  adapterSetGart(hw, gart.useFrameBufferLocation ? c->apertureAddress + gart.frameBufferOffset : gart.tablePhysical,
                 gart.entryCount, 0, c->videoMemorySize);
  GpuClient* client = gpuClientOpen();
  if (!client) return false;
  gpuClientPrintDevice(client);
  uint32_t handles[2] = {};
  if (!gpuClientAllocSurfaces(client, handles)) {
    printf("gpu: allocation creation failed\n");
    gpuClientClose(client);
    return false;
  }
  printf("allocations: 0x%08llx 0x%08llx\n", static_cast<unsigned long long>(dxgkAllocationAddress(handles[0])),
         static_cast<unsigned long long>(dxgkAllocationAddress(handles[1])));
  adapterClearExecutedCommands(hw);
  bool ok = true;
  const uint32_t total = hang ? count + 2 : count;
  for (uint32_t n = 1; n <= total; ++n) {
    if (hang && n == count + 1) adapterSetEngineStall(hw, true);
    const NTSTATUS st = gpuClientSubmit(client, n);
    const uint32_t fence = dxgkSubmittedFence(adapter);
    printf("submission %u: render status %s, fence %u, ring write offset 0x%x\n", n, statusText(st).c_str(),
           fence, adapterRingTail(hw));
    if (hang && n == count + 1) {
      ok = hangAndRecover(adapter, fence) && st == STATUS_SUCCESS && ok;
      adapterClearExecutedCommands(hw);
      continue;
    }
    const NTSTATUS wait = dxgkWaitForFence(adapter, fence, 100);
    printf("chip:\n");
    printCommands(hw);
    printf("fence %u: %s, completed fence %u, registers 0x40-0x43 = 0x%08x 0x%08x 0x%08x 0x%08x\n", fence,
           wait == STATUS_SUCCESS ? "completed" : "not completed", dxgkCompletedFence(adapter),
           adapterEngineRegister(hw, 0, 0x40), adapterEngineRegister(hw, 0, 0x41), adapterEngineRegister(hw, 0, 0x42),
           adapterEngineRegister(hw, 0, 0x43));
    ok = ok && st == STATUS_SUCCESS && wait == STATUS_SUCCESS;
  }
  if (traceStream && ok) {
    // The default state image: the complete 3D state and its one draw.
    const NTSTATUS st = gpuClientSubmitStateImage(client);
    const uint32_t fence = dxgkSubmittedFence(adapter);
    printf("default state image: render status 0x%08x, fence %u\n", static_cast<unsigned>(st), fence);
    const NTSTATUS wait = dxgkWaitForFence(adapter, fence, 100);
    printf("chip:\n");
    printCommands(hw);
    printf("fence %u: %s\n", fence, wait == STATUS_SUCCESS ? "completed" : "not completed");
    ok = st == STATUS_SUCCESS && wait == STATUS_SUCCESS;
  }
  uint32_t completions = 0, dpcs = dxgkNotifyDpcCount(adapter);
  for (const auto& i : dxgkInterruptLog(adapter)) completions += i.InterruptType == DXGK_INTERRUPT_DMA_COMPLETED;
  printf("interrupts: %u fence completions reported, %u DPC notifications\n", completions, dpcs);
  gpuClientClose(client);
  return ok;
}

}  // namespace

int cmdGpu(int argc, char** argv) {
  uint32_t count = 3;
  bool hang = false;
  const char* dumpPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hang") == 0) {
      hang = true;
    } else if (std::strcmp(argv[i], "--trace") == 0) {
      traceStream = true;
      if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) dumpPath = argv[++i];
    } else if (std::strncmp(argv[i], "--buffers=", 10) == 0) {
      // A whole decimal number from 1 to 64, nothing behind it.
      const char* text = argv[i] + 10;
      char* end = nullptr;
      errno = 0;
      const long value = std::isdigit(static_cast<unsigned char>(*text)) ? std::strtol(text, &end, 10) : 0;
      if (!end || *end != '\0' || errno == ERANGE || value < 1 || value > 64) {
        fprintf(stderr, "gpu: --buffers=%s: the number of buffers is from 1 to 64\n", text);
        return 2;
      }
      count = static_cast<uint32_t>(value);
    } else {
      fprintf(stderr, "gpu: unknown argument %s (use --buffers=N, N from 1 to 64, --hang and --trace [FILE])\n",
              argv[i]);
      return 2;
    }
  }
  std::vector<uint32_t> dump;
  if (dumpPath && !readDump(dumpPath, &dump)) return 2;
  ztplat::regEnsureLoaded();
  ztplat::biosResetBoard();
  NTSTATUS st = ztplat::dxgkLoadDriver("libZtKmd.so");
  if (st < 0) {
    fprintf(stderr, "gpu: loading libZtKmd.so failed, status %s\n", statusText(st).c_str());
    return 1;
  }
  ztplat::DxgkAdapter* adapter = nullptr;
  st = ztplat::dxgkAddAdapter(nullptr, &adapter);
  if (st >= 0) st = ztplat::dxgkStartAdapter(adapter);
  printf("start: status %s\n", statusText(st).c_str());
  bool ok = false;
  if (st >= 0) {
    ok = dumpPath ? traceDump(adapter, dumpPath, dump) : submitBuffers(adapter, count, hang);
    printf("stop: status %s\n", statusText(ztplat::dxgkStopAdapter(adapter)).c_str());
  }
  if (adapter) ztplat::dxgkRemoveAdapter(adapter);
  ztplat::dxgkUnloadDriver();
  return ok ? 0 : 1;
}

}  // namespace ztsim
