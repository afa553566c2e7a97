/* ACPI method evaluation records exchanged through DxgkCbEvalAcpiMethod.
 * Byte layouts are fixed (they mirror the firmware interface). */
#ifndef ZT_DXGK_ACPI_H
#define ZT_DXGK_ACPI_H

#include "win/types.h"

/* Input signatures: the complex-input form, and the parameter form used on
 * Windows 7 and later. */
#define ACPI_EVAL_INPUT_BUFFER_COMPLEX_SIGNATURE 0x43696541u
#define ACPI_EVAL_INPUT_BUFFER_PARAMS_SIGNATURE 0x61726150u
#define ACPI_EVAL_OUTPUT_BUFFER_SIGNATURE 0x426F6541u

#define ACPI_METHOD_ARGUMENT_INTEGER 0x0
#define ACPI_METHOD_ARGUMENT_STRING 0x1
#define ACPI_METHOD_ARGUMENT_BUFFER 0x2

/* Device identifier of the adapter itself; children use their ChildUid. */
#define DXGK_ACPI_DEVICE_ADAPTER 0xFFFFFFFFu

/* Method name in memory order: the first character in the lowest byte. */
#define ACPI_METHOD_NAME(a, b, c, d) \
  ((ULONG)(UCHAR)(a) | ((ULONG)(UCHAR)(b) << 8) | ((ULONG)(UCHAR)(c) << 16) | ((ULONG)(UCHAR)(d) << 24))

typedef struct _ACPI_METHOD_ARGUMENT {
  USHORT Type;
  USHORT DataLength;
  union {
    ULONG Argument;
    UCHAR Data[4];
  };
} ACPI_METHOD_ARGUMENT, *PACPI_METHOD_ARGUMENT;

/* Bytes an argument occupies: its header and at least four data bytes. */
#define ACPI_METHOD_ARGUMENT_LENGTH(dataLength) (4u + ((dataLength) < 4u ? 4u : (ULONG)(dataLength)))

typedef struct _ACPI_EVAL_INPUT_BUFFER_COMPLEX {
  ULONG Signature;
  ULONG MethodNameAsUlong;
  ULONG Size; /* bytes of the argument area */
  ULONG ArgumentCount;
  ACPI_METHOD_ARGUMENT Argument[1];
} ACPI_EVAL_INPUT_BUFFER_COMPLEX, *PACPI_EVAL_INPUT_BUFFER_COMPLEX;

typedef struct _ACPI_EVAL_OUTPUT_BUFFER {
  ULONG Signature;
  ULONG Length; /* bytes of the whole record */
  ULONG Count;
  ACPI_METHOD_ARGUMENT Argument[1];
} ACPI_EVAL_OUTPUT_BUFFER, *PACPI_EVAL_OUTPUT_BUFFER;

#ifdef __cplusplus
static_assert(sizeof(ACPI_METHOD_ARGUMENT) == 8, "ACPI argument layout");
static_assert(sizeof(ACPI_EVAL_INPUT_BUFFER_COMPLEX) == 24, "ACPI input layout");
static_assert(sizeof(ACPI_EVAL_OUTPUT_BUFFER) == 20, "ACPI output layout");
#endif

#endif /* ZT_DXGK_ACPI_H */
