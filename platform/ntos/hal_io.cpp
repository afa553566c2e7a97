// I/O ports and the PCI bus: port handlers of device stand-ins, the port-80
// progress log, configuration mechanism 1 (ports 0xCF8/0xCFC) and the HAL's
// bus-data calls.
#include <cstring>
#include <map>
#include <vector>

#include "ntos_internal.h"

namespace ztplat {

namespace {

constexpr uint16_t kPort80 = 0x80;
constexpr uint16_t kConfigAddress = 0xCF8;
constexpr uint16_t kConfigData = 0xCFC;

// Covers ports first up to but not including first + count. The table stores the caller's ops and
// context pointers, not copies, so both must stay valid until ntosUnregisterPorts.
struct PortRange {
  uint16_t first;
  uint16_t count;
  const NtosPortOps* ops;
  void* context;
};

struct PciFunction {
  const NtosPciOps* ops;
  void* context;
};

// One lock guards all the fields. Functions here hold it only to read or change the tables and
// release it before calling a device's handler, because std::mutex is not recursive and a handler
// may itself register ports or touch PCI configuration space.
struct HalState {
  std::mutex lock;
  std::vector<PortRange> ports;
  std::vector<uint8_t> port80;
  uint32_t configAddress = 0;
  std::map<uint32_t, PciFunction> pci;  // key: bus << 8 | device << 3 | function
};

// Created on first use and never destroyed, so calls made during static destruction still find a
// live lock.
HalState& hal() {
  static HalState* s = new HalState;
  return *s;
}

// Callers keep device below 32 and function below 8, or the fields would overlap. Bus 1, device 2,
// function 3 gives 0x113. Keys sort by bus first, which busExists relies on.
uint32_t pciKey(uint32_t bus, uint32_t device, uint32_t function) { return bus << 8 | device << 3 | function; }

// Copies the entry out so the caller can run the handler after the lock is released. Registration
// refuses overlaps, so the first match is the only one.
bool findPort(uint16_t port, PortRange* out) {
  HalState& h = hal();
  std::lock_guard<std::mutex> guard(h.lock);
  for (const PortRange& r : h.ports) {
    if (port >= r.first && port < r.first + r.count) {
      *out = r;
      return true;
    }
  }
  return false;
}

// Tries the configuration ports first, then the registered ranges, so a handler registered over
// 0xCFC-0xCFF is not reached. A port nobody claims reads as all ones at the access width, like a
// floating bus.
uint32_t portRead(uintptr_t address, uint32_t size) {
  uint16_t port = static_cast<uint16_t>(address);
  uint32_t ones = size == 4 ? 0xFFFFFFFFu : size == 2 ? 0xFFFFu : 0xFFu;
  if (address > 0xFFFF) {
    ntosViolation("port read at an address that is not an I/O port");
    return ones;
  }
  // Only a 32-bit access reaches the address register; narrower ones at 0xCF8 fall through to the
  // registered ranges.
  if (port == kConfigAddress && size == 4) {
    std::lock_guard<std::mutex> guard(hal().lock);
    return hal().configAddress;
  }
  if (port >= kConfigData && port < kConfigData + 4) {
    uint32_t address32;
    {
      std::lock_guard<std::mutex> guard(hal().lock);
      address32 = hal().configAddress;
    }
    // Bit 31 is the enable bit. While it is clear, data-port reads give all ones and writes are
    // dropped.
    if (!(address32 & 0x80000000u)) return ones;
    uint32_t value = ones;
    // The register holds a dword-aligned offset and the data port supplies the byte lane. With
    // 0x80001810 latched, a read at 0xCFE goes to bus 0, device 3, function 0, offset 0x10 + 2 =
    // 0x12.
    uint32_t offset = (address32 & 0xFC) + (port - kConfigData);
    if (!ntosPciRead((address32 >> 16) & 0xFF, (address32 >> 11) & 0x1F, (address32 >> 8) & 7, offset, &value, size)) {
      return ones;
    }
    return value;
  }
  PortRange r;
  if (findPort(port, &r)) return r.ops->read(r.context, port, size);
  return ones;
}

void portWrite(uintptr_t address, uint32_t size, uint32_t value) {
  uint16_t port = static_cast<uint16_t>(address);
  if (address > 0xFFFF) {
    ntosViolation("port write at an address that is not an I/O port");
    return;
  }
  // A write to this port is only logged and stops here; a read of it goes to the registered ranges
  // in portRead.
  if (port == kPort80) {
    std::lock_guard<std::mutex> guard(hal().lock);
    hal().port80.push_back(static_cast<uint8_t>(value));
    return;
  }
  if (port == kConfigAddress && size == 4) {
    std::lock_guard<std::mutex> guard(hal().lock);
    hal().configAddress = value;
    return;
  }
  if (port >= kConfigData && port < kConfigData + 4) {
    uint32_t address32;
    {
      std::lock_guard<std::mutex> guard(hal().lock);
      address32 = hal().configAddress;
    }
    if (!(address32 & 0x80000000u)) return;
    uint32_t offset = (address32 & 0xFC) + (port - kConfigData);
    ntosPciWrite((address32 >> 16) & 0xFF, (address32 >> 11) & 0x1F, (address32 >> 8) & 7, offset, &value, size);
    return;
  }
  PortRange r;
  if (findPort(port, &r)) r.ops->write(r.context, port, size, value);
}

}  // namespace

bool ntosRegisterPorts(uint16_t first, uint16_t count, const NtosPortOps* ops, void* context) {
  // The sum is taken in 32 bits so it cannot wrap: 0xFFF0 with count 0x10 ends exactly at 0x10000
  // and is accepted, count 0x11 is refused.
  if (!count || !ops || uint32_t(first) + count > 0x10000u) return false;
  HalState& h = hal();
  std::lock_guard<std::mutex> guard(h.lock);
  for (const PortRange& r : h.ports) {
    // Half-open overlap test. Against a range at 0x60 of 4 ports, a new one starting at 0x64 is
    // accepted and one starting at 0x63 is refused.
    if (first < r.first + r.count && r.first < first + count) return false;
  }
  h.ports.push_back(PortRange{first, count, ops, context});
  return true;
}

// The argument must be the first port of a range, not just a port inside it; an unknown value
// changes nothing.
void ntosUnregisterPorts(uint16_t first) {
  HalState& h = hal();
  std::lock_guard<std::mutex> guard(h.lock);
  for (auto it = h.ports.begin(); it != h.ports.end(); ++it) {
    if (it->first == first) {
      h.ports.erase(it);
      return;
    }
  }
}

std::vector<uint8_t> ntosPort80Codes() {
  std::lock_guard<std::mutex> guard(hal().lock);
  return hal().port80;
}

// Returns false for an occupied slot and leaves the earlier function in place, since emplace does
// not overwrite.
bool ntosPciAttach(uint32_t bus, uint32_t device, uint32_t function, const NtosPciOps* ops, void* context) {
  if (bus > 255 || device > 31 || function > 7 || !ops) return false;
  std::lock_guard<std::mutex> guard(hal().lock);
  return hal().pci.emplace(pciKey(bus, device, function), PciFunction{ops, context}).second;
}

void ntosPciDetach(uint32_t bus, uint32_t device, uint32_t function) {
  std::lock_guard<std::mutex> guard(hal().lock);
  hal().pci.erase(pciKey(bus, device, function));
}

static bool findPci(uint32_t bus, uint32_t device, uint32_t function, PciFunction* out) {
  if (bus > 255 || device > 31 || function > 7) return false;
  std::lock_guard<std::mutex> guard(hal().lock);
  auto it = hal().pci.find(pciKey(bus, device, function));
  if (it == hal().pci.end()) return false;
  *out = it->second;
  return true;
}

// Returns 0 with the buffer untouched if no function is attached, which portRead turns into all
// ones. Otherwise the result is the handler's own return value.
uint32_t ntosPciRead(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, void* buffer, uint32_t length) {
  PciFunction f;
  if (!findPci(bus, device, function, &f)) return 0;
  return f.ops->read(f.context, offset, buffer, length);
}

uint32_t ntosPciWrite(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, const void* buffer,
                      uint32_t length) {
  PciFunction f;
  if (!findPci(bus, device, function, &f)) return 0;
  return f.ops->write(f.context, offset, buffer, length);
}

// Clears only the progress log and the latched configuration address; registered ports and
// attached PCI functions stay.
void ntosResetHal() {
  std::lock_guard<std::mutex> guard(hal().lock);
  hal().port80.clear();
  hal().configAddress = 0;
}

}  // namespace ztplat

using namespace ztplat;

UCHAR READ_PORT_UCHAR(PUCHAR port) { return static_cast<UCHAR>(portRead(reinterpret_cast<uintptr_t>(port), 1)); }
USHORT READ_PORT_USHORT(PUSHORT port) { return static_cast<USHORT>(portRead(reinterpret_cast<uintptr_t>(port), 2)); }
ULONG READ_PORT_ULONG(PULONG port) { return portRead(reinterpret_cast<uintptr_t>(port), 4); }
void WRITE_PORT_UCHAR(PUCHAR port, UCHAR value) { portWrite(reinterpret_cast<uintptr_t>(port), 1, value); }
void WRITE_PORT_USHORT(PUSHORT port, USHORT value) { portWrite(reinterpret_cast<uintptr_t>(port), 2, value); }
void WRITE_PORT_ULONG(PULONG port, ULONG value) { portWrite(reinterpret_cast<uintptr_t>(port), 4, value); }

// Bus 0 exists even when empty. For another bus, lower_bound finds the first key at or above bus
// << 8, and the bus exists if that key still carries its number.
static bool busExists(ULONG bus) {
  if (bus == 0) return true;
  std::lock_guard<std::mutex> guard(hal().lock);
  auto it = hal().pci.lower_bound(bus << 8);
  return it != hal().pci.end() && (it->first >> 8) == bus;
}

ULONG HalGetBusDataByOffset(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length) {
  // The range check must precede busExists, whose shift would lose the high bits of a larger bus
  // number.
  if (type != PCIConfiguration || !buffer || busNumber > 255 || !busExists(busNumber)) return 0;
  // The slot number packs the device in bits 0-4 and the function in bits 5-7, so 0x43 is device
  // 3, function 2.
  ULONG device = slotNumber & 0x1F, function = (slotNumber >> 5) & 7;
  PciFunction f;
  if (!findPci(busNumber, device, function, &f)) {
    // An empty slot reads as vendor id 0xFFFF.
    std::memset(buffer, 0xFF, std::min<ULONG>(length, 2));
    // A result of 2 tells a bus scan that the bus exists but the slot is empty, while 0 above
    // means there is no such bus.
    return 2;
  }
  return f.ops->read(f.context, offset, buffer, length);
}

ULONG HalSetBusDataByOffset(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length) {
  if (type != PCIConfiguration || !buffer || busNumber > 255) return 0;
  // Unlike the read call, an empty slot and a missing bus both give 0 here.
  return ntosPciWrite(busNumber, slotNumber & 0x1F, (slotNumber >> 5) & 7, offset, buffer, length);
}
