// Binding of the video-BIOS library to an adapter.
#include "bios_binding.h"

#include "bios_interface.h"
#include "bios_services.h"
#include "ztgm_os.h"

namespace {

// The container file is opened only through the system-root object path, so
// no registry value or drive letter can redirect it elsewhere.
const char16_t kBiosContainerPath[] = u"\\SystemRoot\\System32\\KXROM.bin";

CBiosCallbacks g_callbacks;

void DefaultStallStep(ULONG microseconds) { KeStallExecutionProcessor(microseconds); }

// ---------------------------------------------------------------- callbacks

AdapterContext* adapterOf(void* context) { return static_cast<AdapterContext*>(context); }

// Register offsets outside the mapped MMIO window are refused: the library
// works on its own copy of the BIOS image and may be handed bad offsets.
volatile UCHAR* mmioAt(void* context, uint32_t offset, uint32_t size) {
  AdapterContext* a = adapterOf(context);
  if (!a || !a->mmioBase || a->mmioLength < size || offset > a->mmioLength - size) return nullptr;
  return a->mmioBase + offset;
}

// Slot 1: the library's text through the filtered debug print of the video
// component, at no more than the driver's maximum print level. The text is
// printed as it is, never used as a format.
void cbDebugPrint(uint32_t level, const char* text) {
  const ULONG capped = level < kBiosMaxPrintLevel ? level : kBiosMaxPrintLevel;
  ZtgmDebuggerPrint(capped, "%s", text ? text : "");
}

uint8_t cbReadMmio8(void* adapter, uint32_t offset) {
  volatile UCHAR* p = mmioAt(adapter, offset, 1);
  return p ? READ_REGISTER_UCHAR(p) : 0xFF;
}

uint16_t cbReadMmio16(void* adapter, uint32_t offset) {
  volatile UCHAR* p = mmioAt(adapter, offset, 2);
  return p ? READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(p)) : 0xFFFF;
}

uint32_t cbReadMmio32(void* adapter, uint32_t offset) {
  volatile UCHAR* p = mmioAt(adapter, offset, 4);
  return p ? READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(p)) : 0xFFFFFFFFu;
}

void cbWriteMmio8(void* adapter, uint32_t offset, uint8_t value) {
  if (volatile UCHAR* p = mmioAt(adapter, offset, 1)) WRITE_REGISTER_UCHAR(p, value);
}

void cbWriteMmio16(void* adapter, uint32_t offset, uint16_t value) {
  if (volatile UCHAR* p = mmioAt(adapter, offset, 2)) WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(p), value);
}

void cbWriteMmio32(void* adapter, uint32_t offset, uint32_t value) {
  if (volatile UCHAR* p = mmioAt(adapter, offset, 4)) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(p), value);
}

uint32_t cbReadRegister32(volatile void* address) {
  return address ? READ_REGISTER_ULONG(static_cast<volatile ULONG*>(address)) : 0xFFFFFFFFu;
}

void cbWriteRegister32(volatile void* address, uint32_t value) {
  if (address) WRITE_REGISTER_ULONG(static_cast<volatile ULONG*>(address), value);
}

void cbQuerySystemTime(int64_t* time) {
  if (!time) return;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  *time = now.QuadPart;
}

void cbFreePool(void* block) { ZtgmFreePoolBlock(block); }

void* cbMapPhysical(void* adapter, uint32_t offset, uint32_t length) {
  return ZtgmMapPhysicalRange(adapterOf(adapter), offset, length, 0);
}

void cbUnmapPhysical(void* adapter, void* address) {
  if (address) ZtgmUnmapPhysicalRange(adapterOf(adapter), address);
}

void cbAcquireSpinLock(void* lock, uint8_t* oldLevel) {
  KIRQL old = PASSIVE_LEVEL;
  KeAcquireSpinLock(static_cast<PKSPIN_LOCK>(lock), &old);
  if (oldLevel) *oldLevel = old;
}

void cbReleaseSpinLock(void* lock, uint8_t oldLevel) { KeReleaseSpinLock(static_cast<PKSPIN_LOCK>(lock), oldLevel); }

uint8_t cbReadPortUchar(uintptr_t port) { return READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(port)); }

void cbWritePortUchar(uintptr_t port, uint8_t value) { WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(port), value); }

// The library's settings are DWORDs; the destination has no size, so only a
// four-byte value is ever copied into it.
int32_t cbRegQueryValue(void* adapter, const uint16_t* valueName, uint32_t, void* outBuffer) {
  if (!outBuffer) return 1;
  ULONG value = 0;
  if (ZtgmRegQueryDword(adapterOf(adapter), reinterpret_cast<PCWSTR>(valueName), &value) != 0) return 1;
  RtlCopyMemory(outBuffer, &value, sizeof(value));
  return 0;
}

int32_t cbRegSetValue(void* adapter, const uint16_t* valueName, const void* data, uint32_t length) {
  return ZtgmRegSetValue(adapterOf(adapter), reinterpret_cast<PCWSTR>(valueName), const_cast<void*>(data), length);
}

int32_t cbRegQueryValueEx(void* adapter, const uint16_t* valueName, uint32_t flags, void* callback, void* context) {
  return static_cast<int32_t>(ZtgmRegQueryValue(adapterOf(adapter), reinterpret_cast<PCWSTR>(valueName),
                                                 flags ? TRUE : FALSE,
                                                 reinterpret_cast<ZtgmRegQueryCallback>(callback), context));
}


uint8_t MmioRead8(AdapterContext* adapter, uint32_t offset) {
  if (!adapter->mmioBase) return 0;
  return READ_REGISTER_UCHAR(adapter->mmioBase + offset);
}

void MmioWrite8(AdapterContext* adapter, uint32_t offset, uint8_t value) {
  if (adapter->mmioBase) WRITE_REGISTER_UCHAR(adapter->mmioBase + offset, value);
}

uint64_t ApertureLength(AdapterContext* adapter) {
  return adapter->apertureLength ? adapter->apertureLength : adapter->memoryRanges[1].length;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The image name at byte 0x65: at most 8 characters, NUL-terminated.
ULONG ImageName(const UCHAR* image, char* name) {
  ULONG n = 0;
  while (n < kBiosImageNameChars && image[kBiosImageNameOffset + n]) {
    name[n] = static_cast<char>(image[kBiosImageNameOffset + n]);
    ++n;
  }
  name[n] = 0;
  return n;
}

BOOLEAN NameMatches(const UCHAR* image, const char* wanted, ULONG wantedLength) {
  for (ULONG i = 0; i < wantedLength; ++i) {
    char c = static_cast<char>(image[kBiosImageNameOffset + i]);
    if (AsciiLower(c) != AsciiLower(wanted[i])) return FALSE;
  }
  return TRUE;
}

// Source B: the legacy ROM window of the primary adapter.
void CopyLegacyRom(AdapterContext* adapter, PUCHAR buffer) {
  PVOID window = ZtgmMapPhysicalRange(adapter, kBiosLegacyRomWindow, kBiosImageBytes, 0);
  if (!window) return;
  ZtgmCopyMemory(buffer, window, kBiosImageBytes);
  ZtgmUnmapPhysicalRange(adapter, window);
}

// Source C: the PCI ROM (with the ROM strap opened), else the container file.
void CopyPciRom(AdapterContext* adapter, PUCHAR buffer) {
  MmioWrite8(adapter, 0x8838, 0x48);
  MmioWrite8(adapter, 0x8839, 0xA5);
  uint8_t saved = MmioRead8(adapter, 0x8837) & 7;
  if (saved == 2 || saved == 3) {
    uint8_t strap = MmioRead8(adapter, 0x88C8) & 7;
    MmioWrite8(adapter, 0x8837, static_cast<uint8_t>((MmioRead8(adapter, 0x8837) & ~7u) | strap));
  }
  if (!ZtgmGetRomImage(adapter, buffer, kBiosImageBytes)) ZtgmLoadVbiosFromFile(adapter, buffer);
  MmioWrite8(adapter, 0x8837, static_cast<uint8_t>((MmioRead8(adapter, 0x8837) & ~7u) | saved));
}

}  // namespace

ZtgmStallStepFn ZtgmBiosStallStep = DefaultStallStep;

void ZtgmCbStallMicroseconds(uint32_t microseconds) {
  for (uint32_t i = 0; i < microseconds / 50; ++i) ZtgmBiosStallStep(50);
  if (microseconds % 50) ZtgmBiosStallStep(microseconds % 50);
}

void* ZtgmCbAllocPool(uint32_t size) { return ZtgmAllocPool(ZTGM_POOL_NONPAGED, size, kBiosCallbackPoolTag); }

void ZtgmFillCBiosCallbacks(CBiosCallbacks* c) {
  RtlZeroMemory(c, sizeof(*c));
  c->Size = sizeof(*c);
  c->DebugPrint = cbDebugPrint;
  c->StallMicroseconds = ZtgmCbStallMicroseconds;
  c->ReadMmio8 = cbReadMmio8;
  c->ReadMmio16 = cbReadMmio16;
  c->ReadMmio32 = cbReadMmio32;
  c->WriteMmio8 = cbWriteMmio8;
  c->WriteMmio16 = cbWriteMmio16;
  c->WriteMmio32 = cbWriteMmio32;
  c->ReadRegister32 = cbReadRegister32;
  c->WriteRegister32 = cbWriteRegister32;
  c->QuerySystemTime = cbQuerySystemTime;
  c->AllocPool = ZtgmCbAllocPool;
  c->FreePool = cbFreePool;
  c->MapPhysical = cbMapPhysical;
  c->UnmapPhysical = cbUnmapPhysical;
  c->FreePool2 = cbFreePool;
  c->AcquireSpinLock = cbAcquireSpinLock;
  c->ReleaseSpinLock = cbReleaseSpinLock;
  c->ReadPortUchar = cbReadPortUchar;
  c->WritePortUchar = cbWritePortUchar;
  c->RegQueryValue = cbRegQueryValue;
  c->RegSetValue = cbRegSetValue;
  c->RegQueryValueEx = cbRegQueryValueEx;
}

BOOLEAN ZtgmCheckShadowHeader(const UCHAR* header, uint16_t* value16, uint32_t* value32) {
  ULONG length = header[2];
  if (header[1] != 0 || length == 0) return FALSE;
  ULONG sum = 0;
  for (ULONG i = 0; i < length; ++i) sum += header[i];
  if (sum == 0 || (sum & 0xFF) != 0) return FALSE;
  uint16_t v16 = 0;
  uint32_t v32 = 0;
  if (length >= 44) {
    ZtgmCopyMemory(&v16, header + 0x26, sizeof(v16));
    ZtgmCopyMemory(&v32, header + 0x28, sizeof(v32));
  }
  if (value16) *value16 = v16;
  if (value32) *value32 = v32;
  return TRUE;
}

BOOLEAN ZtgmBiosImageChecksumValid(const UCHAR* image, ULONG bytes) {
  if (bytes < 3 || image[0] != 0x55 || image[1] != 0xAA) return FALSE;
  // Byte 2 gives the ROM length in 512-byte units; the bytes of that length
  // add up to 0 modulo 256.
  ULONG length = static_cast<ULONG>(image[2]) * 512;
  if (length == 0 || length > bytes) return FALSE;
  uint8_t sum = 0;
  for (ULONG i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  return sum == 0;
}

BOOLEAN ZtgmGetShadowVBIOSImage(AdapterContext* adapter, PUCHAR buffer) {
  uint64_t length = ApertureLength(adapter);
  PUCHAR shadow = nullptr;
  BOOLEAN registersChanged = FALSE;
  uint8_t saved8AA0 = 0;
  if (length >= kBiosShadowImageBytes) {
    shadow = static_cast<PUCHAR>(ZtgmMapPhysicalRange(
        adapter, static_cast<LONGLONG>(adapter->apertureAddress + length - kBiosShadowImageBytes),
        kBiosShadowImageBytes, 0));
  }
  if (shadow) {
    MmioWrite8(adapter, 0x8A70, static_cast<uint8_t>(MmioRead8(adapter, 0x8A70) & ~0x4u));
    MmioWrite8(adapter, 0x861F, static_cast<uint8_t>(MmioRead8(adapter, 0x861F) & ~0x1u));
    saved8AA0 = MmioRead8(adapter, 0x8AA0);
    MmioWrite8(adapter, 0x8AA0, static_cast<uint8_t>(saved8AA0 | 0x10));
    registersChanged = TRUE;
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    if (ZtgmCheckShadowHeader(shadow + kBiosShadowImageBytes / 2, &v16, &v32)) {
      ZtgmCopyMemory(buffer, shadow, kBiosShadowImageBytes);
      ZtgmUnmapPhysicalRange(adapter, shadow);
      adapter->shadowHeaderValue16 = v16;
      adapter->shadowHeaderValue32 = v32;
      MmioWrite8(adapter, 0x8AA0, saved8AA0);
      return TRUE;
    }
  }
  ZTGM_PRINT_BOTH(0, "ZtgmGetShadowVBIOSImage: Error: Can not get Shadow ROM Image!!!!!!\n");
  if (shadow) ZtgmUnmapPhysicalRange(adapter, shadow);
  if (registersChanged) MmioWrite8(adapter, 0x8AA0, saved8AA0);
  return FALSE;
}

void ZtgmLoadVbiosFromFile(AdapterContext* adapter, PUCHAR image) {
  char wanted[kBiosImageNameChars + 1];
  ULONG wantedLength = ImageName(image, wanted);
  if (!wantedLength)
    ZTGM_PRINT_BOTH(0, " Get VBIOS name failed! Use the first VBIOS image in KXROM.bin.\n");

  HANDLE file = nullptr;
  BOOLEAN found = FALSE;
  if (NT_SUCCESS(ZtgmOpenFileForRead(adapter, reinterpret_cast<PCWSTR>(kBiosContainerPath), &file, FILE_SHARE_READ, GENERIC_READ))) {
    for (ULONG offset = 0;; offset += kBiosImageBytes) {
      ULONG read = 0;
      NTSTATUS status = ZtgmReadFileEx(file, image, offset, kBiosImageBytes, &read);
      if (!NT_SUCCESS(status) || read < kBiosImageBytes) {
        ZTGM_PRINT_BOTH(0, " Get matched VBIOS %s from VBIOS Image failed!\n", wanted);
        break;
      }
      if (!NameMatches(image, wanted, wantedLength)) continue;
      // An image from disk is handed to the library only when its checksum
      // holds; a damaged one is skipped like a non-matching one.
      if (!ZtgmBiosImageChecksumValid(image, kBiosImageBytes)) {
        ZTGM_PRINT_BOTH(0, "ZtgmLoadVbiosFromFile: image %s has a bad checksum, skipped!\n", wanted);
        continue;
      }
      found = TRUE;
      break;
    }
    ZtgmCloseFile(file);
  } else {
    ZTGM_PRINT_BOTH(0, " Get matched VBIOS %s from VBIOS Image failed!\n", wanted);
  }
  // Nothing of a partial or non-matching read stays in the buffer.
  if (!found) RtlZeroMemory(image, kBiosImageBytes);
}

ULONG ZtgmInitCBios(AdapterContext* adapter) {
  ZtgmFillCBiosCallbacks(&g_callbacks);
  CBiosSetCallBackFunctions(&g_callbacks);

  PUCHAR image = nullptr;
  uint32_t imageSize = kBiosImageBytes;
  if (adapter->useShadowVbios) {
    image = static_cast<PUCHAR>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kBiosShadowImageBytes, ZTGM_POOL_TAG));
    if (image && ZtgmGetShadowVBIOSImage(adapter, image)) {
      imageSize = kBiosShadowImageBytes;
    } else {
      ZtgmFreePoolBlock(image);
      image = nullptr;
    }
  }
  if (!image) {
    image = static_cast<PUCHAR>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kBiosImageBytes, ZTGM_POOL_TAG));
    if (!image) {
      ZTGM_PRINT_BOTH(0, "ZtgmInitCBios: GetRomImage failed!\n");
      return 0;
    }
    if (adapter->primaryAdapter && !(adapter->genericChipId == 14 && adapter->revisionByte == 0)) {
      CopyLegacyRom(adapter, image);
    } else {
      CopyPciRom(adapter, image);
    }
  }

  if (image[0] != 0x55 || image[1] != 0xAA) {
    ZTGM_PRINT_BOTH(0, "ZtgmInitCBios: GetRomImage failed!\n");
    ZtgmFreePoolBlock(image);
    return 0;
  }

  const BOOLEAN softwareModel = (adapter->featureFlags & kFeatureFlagSoftwareModel) != 0;
  uint32_t familyId = adapter->familyDeviceId;
  uint32_t pciDeviceId = adapter->deviceId;
  uint32_t chipId = adapter->genericChipId;
  if (softwareModel && adapter->deviceId == 0x110F) {
    familyId = 0x900F;
    pciDeviceId = 0x900F;
    chipId = 0x90;
  } else if (softwareModel && adapter->deviceId == 0x812F) {
    familyId = 0x812F;
  }

  CBiosExtensionSizeRequest request = {sizeof(CBiosExtensionSizeRequest), familyId, chipId};
  uint32_t extensionSize = 0;
  if (CBiosGetExtensionSize(&request, &extensionSize) != CBIOS_STATUS_SUCCESS || extensionSize == 0) {
    ZTGM_PRINT_BOTH(0, "\n");
    ZTGM_PRINT_BOTH(0, "ZtgmInitCBios: CBiosGetExtensionSize failed!\n");
    ZTGM_PRINT_BOTH(0, "\n");
    ZtgmFreePoolBlock(image);
    return 0;
  }

  void* extension = ZtgmAllocPool(ZTGM_POOL_NONPAGED, extensionSize, ZTGM_POOL_TAG);
  if (!extension) {
    ZTGM_PRINT_BOTH(0, "\n");
    ZTGM_PRINT_BOTH(0, "ZtgmInitCBios: CBiosGetExtensionSize failed!\n");
    ZTGM_PRINT_BOTH(0, "\n");
    ZtgmFreePoolBlock(image);
    return 0;
  }
  adapter->cbiosSpinLock = static_cast<PKSPIN_LOCK>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(KSPIN_LOCK),
                                                                  ZTGM_POOL_TAG));
  if (!adapter->cbiosSpinLock) ZTGM_PRINT_BOTH(0, "ZtgmInitCBios: not enough memory for SpinLock!\n");

  CBiosInitParams params;
  RtlZeroMemory(&params, sizeof(params));
  params.Size = sizeof(params);
  params.RomImage = image;
  params.RomImageSize = imageSize;
  params.SpinLock = adapter->cbiosSpinLock;
  params.Adapter = adapter;
  params.MmioBase = adapter->mmioBase;
  params.MmioBase8000 = adapter->mmioBase ? adapter->mmioBase + 0x8000 : nullptr;
  params.PrimaryAdapter = adapter->primaryAdapter;
  params.FamilyDeviceId = familyId;
  params.PciDeviceId = pciDeviceId;
  params.BusType = 2;
  params.GenericChipId = chipId;
  params.Revision = adapter->revisionByte;
  params.FbPhysicalLow = static_cast<uint32_t>(adapter->apertureAddress & 0xFFFFFFFFu);
  params.FbPhysicalHigh = static_cast<uint32_t>(adapter->apertureAddress >> 32);
  params.VideoMemorySize = 0;
  params.BootRegisterSnapshot = adapter->bootRegisterSnapshot;
  params.SoftwareModel = softwareModel ? 1 : 0;
  params.Port80Output = adapter->port80Output;
  CBiosInit(extension, &params);
  adapter->cbiosExtension = extension;
  ZtgmFreePoolBlock(image);

  CBiosVersion version;
  RtlZeroMemory(&version, sizeof(version));
  version.Size = sizeof(version);
  if (CBiosGetVersion(extension, &version) == CBIOS_STATUS_SUCCESS)
    adapter->cbiosVersion = static_cast<uint32_t>(version.Major) << 16 | version.Minor;

  PUCHAR tunnel = static_cast<PUCHAR>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kBiosTunnelBufferBytes, ZTGM_POOL_TAG));
  if (!tunnel) {
    ZTGM_PRINT_BOTH(0, "ZtgmInitCBios: Allocate tunnel buffer Out of Memory!!!\r\n");
    return 1;
  }
  void* function = nullptr;
  if (CBiosGetProcAddress("CBiosGetTunnelToVBIOS", &function) == CBIOS_STATUS_SUCCESS && function) {
    CBiosTunnelRequest tunnelRequest = {0, tunnel, kBiosTunnelBufferBytes};
    if (reinterpret_cast<PFN_CBiosGetTunnelToVBIOS>(function)(extension, &tunnelRequest) == CBIOS_STATUS_SUCCESS) {
      ZtgmCopyMemory(adapter->tunnelInfo, tunnel, sizeof(adapter->tunnelInfo));
      adapter->tunnelFlag = 1;
    }
  }
  ZtgmFreePoolBlock(tunnel);
  return 1;
}
