// The BCI command window of the adapter stand-in: a record of every dword
// written into the window and the FIFO status the engine reports.
#include "command_window.h"

#include <map>
#include <mutex>

#include "command_window_control.h"

namespace ztplat {

namespace {

constexpr size_t kWriteLogCapacity = 1u << 16;

struct WindowState {
  std::vector<CommandWindowWrite> writes;
  uint64_t statusReads = 0;
  uint32_t hookId = 0;
};

std::mutex& stateLock() {
  static std::mutex m;
  return m;
}
std::map<ZtAdapter*, WindowState>& states() {
  static std::map<ZtAdapter*, WindowState> s;
  return s;
}

uint32_t countStatusRead(void*, ZtAdapter* adapter, AdapterRegSpace, uint32_t, uint32_t, uint32_t stored) {
  std::lock_guard<std::mutex> guard(stateLock());
  ++states()[adapter].statusReads;
  return stored;
}

// The status register counts its reads from the first time a test sets
// the level. The hook is added outside the record's lock: reads take that
// lock from inside the adapter's.
void ensureStatusHook(ZtAdapter* adapter) {
  {
    std::lock_guard<std::mutex> guard(stateLock());
    if (states()[adapter].hookId) return;
  }
  const uint32_t id =
      adapterAddHook(adapter, kAdapterMmio, kAdapterCommandFifoStatus, 4, countStatusRead, nullptr, nullptr);
  std::lock_guard<std::mutex> guard(stateLock());
  states()[adapter].hookId = id;
}

}  // namespace

void commandWindowNoteWrite(ZtAdapter* adapter, uint32_t offset, uint32_t size, uint32_t value) {
  if (size != 4 || offset < kAdapterCommandWindow || offset - kAdapterCommandWindow >= kAdapterCommandWindowBytes) return;
  std::lock_guard<std::mutex> guard(stateLock());
  // Kept like the command log: the first writes since the last clear, so
  // that a program that runs for hours does not grow the model without end.
  std::vector<CommandWindowWrite>& writes = states()[adapter].writes;
  if (writes.size() < kWriteLogCapacity) writes.push_back({offset - kAdapterCommandWindow, value});
}

void commandWindowForget(ZtAdapter* adapter) {
  std::lock_guard<std::mutex> guard(stateLock());
  states().erase(adapter);
}

std::vector<CommandWindowWrite> adapterCommandWindowWrites(ZtAdapter* adapter) {
  std::lock_guard<std::mutex> guard(stateLock());
  auto it = states().find(adapter);
  return it == states().end() ? std::vector<CommandWindowWrite>{} : it->second.writes;
}

std::vector<uint32_t> adapterCommandWindowValues(ZtAdapter* adapter) {
  std::vector<uint32_t> values;
  for (const CommandWindowWrite& w : adapterCommandWindowWrites(adapter)) values.push_back(w.value);
  return values;
}

void adapterCommandWindowClear(ZtAdapter* adapter) {
  std::lock_guard<std::mutex> guard(stateLock());
  states()[adapter].writes.clear();
  states()[adapter].statusReads = 0;
}

void adapterSetCommandFifoUsed(ZtAdapter* adapter, uint32_t entries) {
  ensureStatusHook(adapter);
  adapterRegPoke(adapter, kAdapterMmio, kAdapterCommandFifoStatus, 4, (entries / 4) << 24);
}

void adapterSetEngineProgress(ZtAdapter* adapter, uint32_t value) {
  adapterRegPoke(adapter, kAdapterMmio, kAdapterEngineProgress, 4, value);
}

uint64_t adapterCommandFifoStatusReads(ZtAdapter* adapter) {
  std::lock_guard<std::mutex> guard(stateLock());
  auto it = states().find(adapter);
  return it == states().end() ? 0 : it->second.statusReads;
}

}  // namespace ztplat
