// Child devices at start: the graphics kernel asks the driver for its child
// descriptors in a buffer of one more than the children StartDevice
// reported, then for the connection of each video output and for the EDID
// of each connected monitor, block by block (the base block's byte 126
// counts the extension blocks; a block with a bad checksum is refused). On
// a connection change the driver indicates, the passive-level worker asks
// for the child's EDID again.
#include <algorithm>

#include "dxgk_state.h"

namespace ztplat {

static_assert(sizeof(DXGK_CHILD_DESCRIPTOR) == 28, "a child descriptor is 28 bytes");

namespace {

constexpr ULONG kEdidBlock = 128;
constexpr ULONG kMaxEdidBlocks = 2;  // the base block and one extension

void readEdid(DxgkState& s, DxgkAdapter* a, DxgkChildDevice* child) {
  for (ULONG block = 0; block < kMaxEdidBlocks; ++block) {
    std::vector<uint8_t> bytes(kEdidBlock, 0);
    DXGK_DEVICE_DESCRIPTOR request{};
    request.DescriptorOffset = block * kEdidBlock;
    request.DescriptorLength = kEdidBlock;
    request.DescriptorBuffer = bytes.data();
    const NTSTATUS st = s.table.DxgkDdiQueryDeviceDescriptor(a->miniportContext, child->descriptor.ChildUid, &request);
    if (block == 0) child->descriptorQuery = st;
    if (st < 0) return;
    // A block whose bytes do not sum to 0 modulo 256 was corrupted on its
    // way: it and the blocks after it are refused.
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    if (sum != 0) {
      child->edidRefused = true;
      return;
    }
    child->edid.insert(child->edid.end(), bytes.begin(), bytes.end());
    if (block == 0 && bytes[126] == 0) return;
  }
}

}  // namespace

void dxgkLearnChildren(DxgkAdapter* a) {
  DxgkState& s = dxgkState();
  std::vector<DxgkChildDevice> children;
  a->childRelationsStatus = STATUS_NOT_SUPPORTED;
  if (s.table.DxgkDdiQueryChildRelations) {
    std::vector<DXGK_CHILD_DESCRIPTOR> descriptors(a->children + 1);
    a->childRelationsStatus = s.table.DxgkDdiQueryChildRelations(
        a->miniportContext, descriptors.data(), static_cast<ULONG>(descriptors.size() * sizeof(DXGK_CHILD_DESCRIPTOR)));
    if (a->childRelationsStatus >= 0) {
      // The list ends at the first descriptor left uninitialised, and never
      // reaches the spare one.
      for (ULONG i = 0; i < a->children && descriptors[i].ChildDeviceType != TypeUninitialized; ++i) {
        DxgkChildDevice child;
        child.descriptor = descriptors[i];
        children.push_back(child);
      }
    }
  }
  for (DxgkChildDevice& child : children) {
    if (child.descriptor.ChildDeviceType != TypeVideoOutput || !s.table.DxgkDdiQueryChildStatus) continue;
    DXGK_CHILD_STATUS status{};
    status.Type = StatusConnection;
    status.ChildUid = child.descriptor.ChildUid;
    child.statusQuery = s.table.DxgkDdiQueryChildStatus(a->miniportContext, &status, FALSE);
    child.connected = child.statusQuery >= 0 && status.HotPlug.Connected;
    if (child.connected && s.table.DxgkDdiQueryDeviceDescriptor) readEdid(s, a, &child);
  }
  {
    std::lock_guard g(a->logLock);
    a->childDevices = children;
    a->childStatusHandled = a->childStatus.size();
  }
  // Each connected monitor arrives: the driver recommends its modes.
  for (const DxgkChildDevice& child : children)
    if (child.connected) dxgkMonitorArrived(a, child);
}

size_t dxgkProcessChildIndications(DxgkAdapter* a) {
  if (!a) return 0;
  DxgkState& s = dxgkState();
  std::vector<DXGK_CHILD_STATUS> pending;
  std::vector<DxgkChildDevice> children;
  {
    std::lock_guard g(a->logLock);
    pending.assign(a->childStatus.begin() + static_cast<std::ptrdiff_t>(a->childStatusHandled), a->childStatus.end());
    a->childStatusHandled = a->childStatus.size();
    children = a->childDevices;
  }
  for (const DXGK_CHILD_STATUS& st : pending) {
    if (st.Type != StatusConnection) continue;
    for (DxgkChildDevice& child : children) {
      if (child.descriptor.ChildUid != st.ChildUid) continue;
      child.connected = st.HotPlug.Connected != FALSE;
      child.edid.clear();
      child.edidRefused = false;
      child.descriptorQuery = STATUS_PENDING;
      if (child.connected && s.table.DxgkDdiQueryDeviceDescriptor) readEdid(s, a, &child);
    }
  }
  {
    std::lock_guard g(a->logLock);
    a->childDevices = children;
  }
  for (const DXGK_CHILD_STATUS& st : pending) {
    if (st.Type != StatusConnection || !st.HotPlug.Connected) continue;
    for (const DxgkChildDevice& child : children)
      if (child.descriptor.ChildUid == st.ChildUid && child.connected) dxgkMonitorArrived(a, child);
  }
  return pending.size();
}

NTSTATUS dxgkChildRelationsStatus(const DxgkAdapter* a) { return a ? a->childRelationsStatus : STATUS_INVALID_PARAMETER; }

std::vector<DxgkChildDevice> dxgkChildDevices(const DxgkAdapter* a) {
  if (!a) return {};
  auto* m = const_cast<DxgkAdapter*>(a);
  std::lock_guard g(m->logLock);
  return a->childDevices;
}

}  // namespace ztplat
