// DDC/CI over the display output's DDC bus: a monitor-control program opens
// a channel to an output, sends and receives I2C messages through the
// video-BIOS library, and closes it again. Each operation answers a small
// result code that its IOCTL handler writes into the first output word.
#include <cstring>

#include <ztbios/ztbios.h>

#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "control/control_state.h"

namespace {

constexpr uint32_t kTvOrHdtv = kDevTv | kDevHdtv;
constexpr uint32_t kOverrideCapable = 0x18C71;

// The identifiers a caller may present to open a channel, compared as 16 raw bytes, so `id` must
// have the same word layout.
constexpr uint32_t kAcceptedIds[2][4] = {
    {0xB3C5A406u, 0x44FF6FF9u, 0x9F22FA85u, 0x689B7286u},
    {0x1956DD85u, 0x42A208E3u, 0x21A6F8A1u, 0xA01630A0u},
};

// The device record of one device bit; null for anything else.
DeviceContext* deviceRecord(AdapterContext* adapter, uint32_t deviceType) {
  if (ZtgmCountDeviceBits(deviceType) != 1 || (deviceType & ~kDeviceBitsAll) != 0) return nullptr;
  return ZtgmGetDeviceContextFromDeviceType(adapter, deviceType);
}

bool active(const AdapterContext* adapter, uint32_t deviceType) { return (adapter->activeDevices & deviceType) != 0; }

// Common precondition of close, transmit and receive. `record` must not be null, which the callers
// check first. An open channel is not enough: the output must also be active at the time of the
// call.
bool usable(const AdapterContext* adapter, const DeviceContext* record, uint32_t deviceType) {
  return active(adapter, deviceType) && !(deviceType & kTvOrHdtv) && record->ddcCiOpen == 1;
}

void fillRequest(AdapterContext* adapter, const DeviceContext* record, uint32_t deviceType, uint32_t channel,
                 uint32_t address, uint32_t receiveFlag, uint32_t length, uint8_t* data, CBiosI2CRequest* request) {
  // Cleared first so that fields not set below reach the library as zero.
  std::memset(request, 0, sizeof(*request));
  request->Size = sizeof(*request);
  request->Port = static_cast<uint8_t>(record->i2cPort);
  request->Address = static_cast<uint8_t>(address);
  // The library works directly on the caller's buffer, so it must hold `length` bytes until the
  // call returns.
  request->Data = data;
  request->Length = length;
  request->Flags = receiveFlag;
  const bool packedPixel = (adapter->featureByte & kFeaturePackedPixel) != 0;
  request->Reserved[1] = 0;  // the adapter's I2C option byte: no option is kept
  // The device and channel are passed on only with the packed-pixel feature; otherwise these words
  // stay 0 and the port alone selects the bus.
  request->Reserved[2] = packedPixel ? 1 : 0;
  request->Reserved[3] = packedPixel ? deviceType : 0;
  request->Reserved[4] = packedPixel ? channel : 0;
}

}  // namespace

// Results: 0 opened, 6 unknown identifier, 7 no such device or not active, 0xFFFFFFFF a TV or HDTV
// output, 2 already open. The identifier is checked first, so a caller without a valid one learns
// nothing about the device.
uint32_t DDCCII2COpen(AdapterContext* adapter, uint32_t deviceType, uint32_t channel, const uint32_t id[4]) {
  ZTG_PRINT(0, "DDCCII2COpen - DeviceType = 0x%x , DeviceChannel=%d\n", deviceType, channel);
  const bool accepted = std::memcmp(id, kAcceptedIds[0], 16) == 0 || std::memcmp(id, kAcceptedIds[1], 16) == 0;
  if (!accepted) {
    ZTG_PRINT(0, "DDCCII2COpen - invalid GUID!!\n");
    return 6;
  }
  DeviceContext* record = deviceRecord(adapter, deviceType);
  if (!record || !active(adapter, deviceType)) {
    ZTG_PRINT(0, "DDCCII2COpen - DeviceType = 0x%x DeviceChannel = %d, device not active\n", deviceType, channel);
    return 7;
  }
  if (deviceType & kTvOrHdtv) return 0xFFFFFFFFu;
  if (record->ddcCiOpen == 1) {
    ZTG_PRINT(0, "DDCCII2COpen - DeviceType = 0x%x DeviceChannel = %d, device I2C busy!!\n", deviceType, channel);
    return 2;
  }
  // This flag is the whole open state. It belongs to the device and not to the channel, so a
  // second open on another channel of the same output is answered as busy too.
  record->ddcCiOpen = 1;
  return 0;
}

// Returns 1 for an unknown device or one without a usable open channel, so closing twice gives 0
// and then 1.
uint32_t DDCCII2CClose(AdapterContext* adapter, uint32_t deviceType, uint32_t channel) {
  ZTG_PRINT(0, "DDCCII2CClose - DeviceType = 0x%x, DeviceChannel=%d\n", deviceType, channel);
  DeviceContext* record = deviceRecord(adapter, deviceType);
  if (!record) return 1;
  if (usable(adapter, record, deviceType)) {
    record->ddcCiOpen = 0;
    return 0;
  }
  ZTG_PRINT(0, "DDCCII2CClose - ERROR_I2C_BUS_BADHANDLE");
  return 1;
}

// Results: 0 sent, 1 no usable channel, 3 bad address, 4 transfer refused by the library.
uint32_t DDCCII2CTransmit(AdapterContext* adapter, uint32_t deviceType, uint32_t channel, uint32_t address,
                          uint32_t length, uint8_t* data) {
  ZTG_PRINT(0,
            "DDCCII2CTransmit - DeviceType = 0x%x, DeviceChannel=%d, SevenBitI2CAddress = 0x%x, DataLength = 0x%x, "
            "Data[0] = 0x%x\n",
            deviceType, channel, address, length, length && data ? data[0] : 0);
  DeviceContext* record = deviceRecord(adapter, deviceType);
  if (!record) return 1;
  if (!usable(adapter, record, deviceType)) {
    ZTG_PRINT(0, "DDCCII2CTransmit - ERROR_I2C_BUS_BADHANDLE!!");
    return 1;
  }
  // The address carries the I2C direction in bit 0, so a write address must be even: 0x6E, the
  // DDC/CI display address, passes and 0x6F does not. 0x74 and 0x76 are refused outright.
  if (address == 0x74 || address == 0x76 || (address & 1)) {
    ZTG_PRINT(0, "DDCCII2CTransmit - ERROR_I2C_ADDRESS_INVALID!!");
    return 3;
  }
  CBiosI2CRequest request;
  fillRequest(adapter, record, deviceType, channel, address, 0, length, data, &request);
  return CBiosI2CDataWrite(adapter->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS ? 4 : 0;
}

// Result codes are those of DDCCII2CTransmit, plus 5 for a buffer that is too small.
uint32_t DDCCII2CReceive(AdapterContext* adapter, uint32_t deviceType, uint32_t channel, uint32_t address,
                         uint32_t receiveFlag, uint32_t length, uint8_t* data) {
  DeviceContext* record = deviceRecord(adapter, deviceType);
  if (!record) return 1;
  if (!usable(adapter, record, deviceType)) {
    ZTG_PRINT(0, "DDCCII2CReceive - ERROR_I2C_BUS_BADHANDLE!!");
    return 1;
  }
  // The mirror image of the transmit check: reads need bit 0 set, so 0x6F passes, while 0x75 and
  // 0x77 are refused.
  if (address == 0x75 || address == 0x77 || !(address & 1)) {
    ZTG_PRINT(0, "DDCCII2CReceive - ERROR_I2C_ADDRESS_INVALID!!");
    return 3;
  }
  CBiosI2CRequest request;
  fillRequest(adapter, record, deviceType, channel, address, receiveFlag, length, data, &request);
  const CBIOS_STATUS status = CBiosI2CDataRead(adapter->cbiosExtension, &request);
  // The short buffer is reported separately only for receiveFlag 1; with any other flag the same
  // status becomes 4.
  if (receiveFlag == 1 && status == CBIOS_STATUS_BUFFER_TOO_SMALL) return 5;
  // Any other refusal of the library is a failed transfer, never a success.
  if (status != CBIOS_STATUS_SUCCESS) return 4;
  // Logged after the transfer, so Data[0] is the byte received; the guard avoids touching an empty
  // or null buffer.
  ZTG_PRINT(0,
            "DDCCII2CReceive - DeviceType = 0x%x, DeviceChannel =%d, SevenBitI2CAddress = 0x%x, DataLength = 0x%x, "
            "Data[0] = 0x%x\n",
            deviceType, channel, address, length, length && data ? data[0] : 0);
  return 0;
}

BOOLEAN ZtgmHasOverrideCapableDevice(AdapterContext* adapter) {
  // One active device from the mask is enough.
  return (adapter->activeDevices & kOverrideCapable) != 0 ? TRUE : FALSE;
}
