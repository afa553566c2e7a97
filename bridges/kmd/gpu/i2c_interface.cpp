// The I2C interface the graphics kernel queries to talk to a monitor over
// its display data channel: writes go to address 0x6E, reads come from
// 0x6F, both through the video-BIOS library on the target's I2C port.
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/device_context.h"
#include "adapter/power_management.h"

namespace {

constexpr ULONG kWriteAddress = 0x6E;
constexpr ULONG kReadAddress = 0x6F;
constexpr uint32_t kPortDevices = kDevCrt | kDevCrt2 | kDevDvi | kDevDvi2 | kDevDvi3 | kDevDvi4 | kDevHdmi1 |
                                  kDevHdmi2 | kDevHdmi3 | kDevHdmi4 | kDevDp5 | kDevDp6;

void ZtgmI2CNoOp(PVOID) {}

NTSTATUS transfer(AdapterContext* adapter, D3DDDI_VIDEO_PRESENT_TARGET_ID target, ULONG address, ULONG flags,
                  ULONG length, const VOID* data, bool receive, CBIOS_STATUS* status) {
  CBiosI2CRequest request = {};
  request.Size = sizeof(request);
  request.Port = ZtgmGetI2CPortOfTarget(target, adapter);
  request.Address = static_cast<uint8_t>(address);
  request.Data = static_cast<uint8_t*>(const_cast<VOID*>(data));
  request.Length = length;
  if (receive) request.Flags = flags;
  if (!adapter->cbiosExtension) {
    *status = CBIOS_STATUS_NOT_READY;
  } else {
    *status = receive ? CBiosI2CDataRead(adapter->cbiosExtension, &request)
                      : CBiosI2CDataWrite(adapter->cbiosExtension, &request);
  }
  return STATUS_SUCCESS;
}

}  // namespace

// The I2C port of the output behind a target: the low byte of its port word
// for the outputs that have a display data channel, else 0.
UCHAR ZtgmGetI2CPortOfTarget(D3DDDI_VIDEO_PRESENT_TARGET_ID target, AdapterContext* adapter) {
  uint32_t device = ZtgmTranslateDviDeviceBit(adapter, target);
  if (adapter->featureByte & kFeaturePackedPixel) device = ZtgmTargetBitToDeviceChannel(adapter, device, nullptr);
  if (!device || (device & (device - 1)) || !(device & kPortDevices)) return 0;
  return static_cast<UCHAR>(ZtgmGetDeviceContextFromDeviceType(adapter, device)->i2cPort & 0xFF);
}

NTSTATUS ZtgmI2CTransmitToDisplay(HANDLE hAdapter, D3DDDI_VIDEO_PRESENT_TARGET_ID target, ULONG address,
                                  ULONG length, const VOID* data) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (address != kWriteAddress) return STATUS_GRAPHICS_I2C_DEVICE_DOES_NOT_EXIST;
  CBIOS_STATUS status = 0;
  transfer(adapter, target, address, 0, length, data, false, &status);
  return status ? STATUS_GRAPHICS_I2C_ERROR_TRANSMITTING_DATA : STATUS_SUCCESS;
}

NTSTATUS ZtgmI2CReceiveFromDisplay(HANDLE hAdapter, D3DDDI_VIDEO_PRESENT_TARGET_ID target, ULONG address,
                                   ULONG flags, ULONG length, VOID* data) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (address != kReadAddress) return STATUS_GRAPHICS_I2C_DEVICE_DOES_NOT_EXIST;
  CBIOS_STATUS status = 0;
  transfer(adapter, target, address, flags, length, data, true, &status);
  if (status == 0) return STATUS_SUCCESS;
  // The monitor sends its data length first: the caller asks again with room.
  if (status == CBIOS_STATUS_BUFFER_TOO_SMALL && flags == 1) return STATUS_BUFFER_TOO_SMALL;
  return STATUS_GRAPHICS_I2C_ERROR_RECEIVING_DATA;
}

NTSTATUS ZtgQueryI2CInterface(PQUERY_INTERFACE query) {
  if (query->Size != sizeof(DXGK_I2C_INTERFACE) || query->Version != DXGK_I2C_INTERFACE_VERSION_1 ||
      !query->Interface)
    return STATUS_NOT_SUPPORTED;
  auto* i2c = reinterpret_cast<DXGK_I2C_INTERFACE*>(query->Interface);
  i2c->Size = sizeof(DXGK_I2C_INTERFACE);
  i2c->Version = DXGK_I2C_INTERFACE_VERSION_1;
  i2c->Context = nullptr;
  i2c->InterfaceReference = ZtgmI2CNoOp;
  i2c->InterfaceDereference = ZtgmI2CNoOp;
  i2c->DxgkDdiI2CTransmitDataToDisplay = ZtgmI2CTransmitToDisplay;
  i2c->DxgkDdiI2CReceiveDataFromDisplay = ZtgmI2CReceiveFromDisplay;
  return STATUS_SUCCESS;
}
