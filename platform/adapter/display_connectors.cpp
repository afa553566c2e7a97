// The display connectors of the adapter: each output has a monitor sense, a
// DDC bus on which an attached monitor answers with its EDID and, when it is
// wired to a hot-plug port, a hot-plug line into interrupt status 1. An
// attach or a removal on a wired connector latches its line's bit (and
// raises the interrupt when that bit is enabled); analogue connectors have
// no line and are only seen by asking.
#include "display_connectors.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "adapter_control.h"

namespace ztplat {
namespace {

struct Connector {
  uint32_t output = 0;
  uint32_t kind = 0;
  uint32_t hpdPort = kAdapterNoHotPlugPort;
  bool present = false;
  std::vector<uint8_t> edid;
};

struct Connectors {
  std::vector<Connector> list;
};

std::mutex& connectorLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<const ZtAdapter*, Connectors>& connectors() {
  static auto* m = new std::map<const ZtAdapter*, Connectors>;
  return *m;
}

// Under connectorLock.
Connector* find(const ZtAdapter* adapter, uint32_t output) {
  auto it = connectors().find(adapter);
  if (it == connectors().end()) return nullptr;
  for (Connector& c : it->second.list)
    if (c.output == output) return &c;
  return nullptr;
}

// Changes the monitor of a connector; returns the line bit to latch (0: none
// or no connector).
uint32_t changeMonitor(ZtAdapter* adapter, uint32_t output, bool present, const uint8_t* edid, uint32_t length,
                       bool* known) {
  std::lock_guard<std::mutex> guard(connectorLock());
  Connector* c = find(adapter, output);
  *known = c != nullptr;
  if (!c) return 0;
  c->present = present;
  c->edid.assign(edid, edid + (present && edid ? length : 0));
  return adapterHotPlugLineBit(c->hpdPort);
}

}  // namespace

void displayConnectorsForget(ZtAdapter* adapter) {
  std::lock_guard<std::mutex> guard(connectorLock());
  connectors().erase(adapter);
}

uint32_t adapterHotPlugLineBit(uint32_t hpdPort) {
  static const struct {
    uint32_t port, bit;
  } kLines[] = {{0, 0x40000}, {1, 0x200000}, {3, 0x100000}, {4, 0x80000}, {8, 0x1000000}, {9, 0x2000000}};
  for (const auto& l : kLines)
    if (l.port == hpdPort) return l.bit;
  return 0;
}

bool adapterSetConnector(ZtAdapter* adapter, uint32_t output, uint32_t kind, uint32_t hpdPort) {
  if (!adapter || output == 0 || (output & (output - 1)) != 0 || kind > kAdapterConnectorTv) return false;
  std::lock_guard<std::mutex> guard(connectorLock());
  if (Connector* c = find(adapter, output)) {
    c->kind = kind;
    c->hpdPort = hpdPort;
    return true;
  }
  Connector c;
  c.output = output;
  c.kind = kind;
  c.hpdPort = hpdPort;
  connectors()[adapter].list.push_back(c);
  return true;
}

bool adapterPlugMonitor(ZtAdapter* adapter, uint32_t output, const uint8_t* edid, uint32_t length) {
  bool known = false;
  const uint32_t line = changeMonitor(adapter, output, true, edid, length, &known);
  if (line) adapterRaiseStatus(adapter, line, 0);
  return known;
}

bool adapterUnplugMonitor(ZtAdapter* adapter, uint32_t output) {
  bool known = false;
  const uint32_t line = changeMonitor(adapter, output, false, nullptr, 0, &known);
  if (line) adapterRaiseStatus(adapter, line, 0);
  return known;
}

bool adapterPowerOnMonitor(ZtAdapter* adapter, uint32_t output, const uint8_t* edid, uint32_t length) {
  bool known = false;
  changeMonitor(adapter, output, true, edid, length, &known);
  return known;
}

bool adapterPowerOffMonitor(ZtAdapter* adapter, uint32_t output) {
  bool known = false;
  changeMonitor(adapter, output, false, nullptr, 0, &known);
  return known;
}

bool adapterMonitorSensed(ZtAdapter* adapter, uint32_t output) {
  std::lock_guard<std::mutex> guard(connectorLock());
  const Connector* c = find(adapter, output);
  return c && c->present;
}

uint32_t adapterConnectorHotPlugLine(ZtAdapter* adapter, uint32_t output) {
  std::lock_guard<std::mutex> guard(connectorLock());
  const Connector* c = find(adapter, output);
  return c ? adapterHotPlugLineBit(c->hpdPort) : 0;
}

uint32_t adapterDdcRead(ZtAdapter* adapter, uint32_t output, uint32_t offset, uint8_t* buffer, uint32_t length) {
  if (!buffer) return 0;
  std::lock_guard<std::mutex> guard(connectorLock());
  const Connector* c = find(adapter, output);
  if (!c || !c->present || c->edid.empty() || offset >= c->edid.size()) return 0;
  const uint32_t count = std::min<uint32_t>(length, static_cast<uint32_t>(c->edid.size()) - offset);
  std::copy(c->edid.begin() + offset, c->edid.begin() + offset + count, buffer);
  return count;
}

}  // namespace ztplat
