/*
 * tolvdmi.h - TolvDmi: DMI / SMBIOS queries of the BIOS structure table.
 *
 * TOLVDMI.dll (libtolvdmi.so on Linux) reads the DMI structure table that the
 * BIOS keeps in physical memory F0000h to FFFFFh once, while it is being
 * attached to the process, and answers the eighteen functions below from the
 * records it built then.
 *
 * Calling convention: on 32-bit Windows every function is __stdcall, like the
 * Windows API (TOLVDMI_CALL below); elsewhere it is the platform's default C
 * convention. 64-bit Windows (x64) has one calling convention, so there
 * TOLVDMI_CALL changes nothing. The functions are exported by these plain
 * names and by the ordinals 1 to 18 given beside them, by the 32-bit and the
 * 64-bit TOLVDMI.dll alike; a process loads the DLL of its own width.
 *
 * The gate: call DMI_IsNOLTMB first. Until it has returned 1, every getter
 * fails (0, an empty text, or NULL); only DMI_IsDMI20BIOS answers without it.
 *
 * Buffers: a text getter copies a NUL-terminated single-byte text into the
 * caller's buffer and takes no size, so the buffer must hold the whole text
 * and its NUL. A DMI text has no length limit of its own; 256 bytes covers
 * every text seen in practice, and a buffer of 64 KiB covers any text the
 * BIOS area can hold. On failure a getter stores one NUL at the buffer's start
 * and returns 0. A NULL buffer is a failure: the getter returns 0 and writes
 * nothing.
 *
 * Each query answers from the first structure of its type in the table; the
 * processor queries answer from the first processor structure whose
 * Processor Type is 3 (Central Processor).
 */
#ifndef TOLVDMI_H
#define TOLVDMI_H

/* The version of TolvDmi: the one place it is written. The build takes the
 * project's version from these four lines (the shared library's, the tool's,
 * the pkg-config and CMake package files', the package names), and the
 * version resources of the DLLs and of the tool include this header.
 * TOLVDMI_VERSION_STRING is the same version as "MAJOR.MINOR.PATCH.TWEAK". */
#define TOLVDMI_VERSION_MAJOR 3
#define TOLVDMI_VERSION_MINOR 1
#define TOLVDMI_VERSION_PATCH 0
#define TOLVDMI_VERSION_TWEAK 1

/* A macro's value as a string literal. */
#define TOLVDMI_TEXT_OF(x) #x
#define TOLVDMI_TEXT(x) TOLVDMI_TEXT_OF(x)
#define TOLVDMI_VERSION_STRING                                                      \
    TOLVDMI_TEXT(TOLVDMI_VERSION_MAJOR) "." TOLVDMI_TEXT(TOLVDMI_VERSION_MINOR) "." \
    TOLVDMI_TEXT(TOLVDMI_VERSION_PATCH) "." TOLVDMI_TEXT(TOLVDMI_VERSION_TWEAK)

/* A resource compiler (RC_INVOKED) reads only the version above. */
#ifndef RC_INVOKED

#include <stddef.h>

/* The fixed-width types. Visual C++ before 2010 (_MSC_VER 1600) has no
 * <stdint.h>: there the header names its own, the same types as the
 * <stdint.h> of later versions. Define TOLVDMI_HAVE_STDINT_H when such a
 * compiler is given a <stdint.h> of its own. */
#if defined(_MSC_VER) && _MSC_VER < 1600 && !defined(TOLVDMI_HAVE_STDINT_H)
typedef unsigned char uint8_t;
typedef unsigned short uint16_t;
typedef int int32_t;
typedef unsigned int uint32_t;
#else
#include <stdint.h>
#endif

#if defined(_WIN32)
/* Ignored by x64 compilers: x64 has a single convention. */
#define TOLVDMI_CALL __stdcall
#else
#define TOLVDMI_CALL
#endif

#if defined(TOLVDMI_BUILDING) && !defined(_WIN32)
#define TOLVDMI_API __attribute__((visibility("default")))
#else
#define TOLVDMI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The central processor at a glance, as DMI_GetCPUInfo returns it.
 * Byte-packed, little-endian, 113 bytes. The three texts are copies, cut to
 * 29 characters and a NUL; the bytes after a text's NUL are left as they were. */
#pragma pack(push, 1)
typedef struct DMI_CPUInfo {
    uint8_t Type;                   /* 00h structure type (4) */
    uint8_t Length;                 /* 01h structure length */
    uint16_t Handle;                /* 02h structure handle */
    char SocketDesignation[30];     /* 04h */
    uint8_t ProcessorType;          /* 22h */
    uint8_t ProcessorFamily;        /* 23h */
    char ProcessorManufacturer[30]; /* 24h */
    uint32_t ProcessorIdLow;        /* 42h */
    uint32_t ProcessorIdHigh;       /* 46h */
    char ProcessorVersion[30];      /* 4Ah */
    uint8_t Voltage;                /* 68h, undecoded */
    uint16_t ExternalClock;         /* 69h, MHz */
    uint16_t MaxSpeed;              /* 6Bh, MHz */
    uint16_t CurrentSpeed;          /* 6Dh, MHz */
    uint8_t Status;                 /* 6Fh */
    uint8_t ProcessorUpgrade;       /* 70h */
} DMI_CPUInfo;
#pragma pack(pop)

/* The layout checks, in a form every C and C++ compiler takes: an array type
 * whose size is negative, a compile error, when the condition fails. */
#define TOLVDMI_STATIC_ASSERT(cond, name) typedef char tolvdmi_assert_##name[(cond) ? 1 : -1]

TOLVDMI_STATIC_ASSERT(sizeof(DMI_CPUInfo) == 0x71, cpuinfo_size);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, Length) == 0x01, cpuinfo_length);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, Handle) == 0x02, cpuinfo_handle);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, SocketDesignation) == 0x04, cpuinfo_socket);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, ProcessorType) == 0x22, cpuinfo_type);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, ProcessorFamily) == 0x23, cpuinfo_family);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, ProcessorManufacturer) == 0x24, cpuinfo_maker);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, ProcessorIdLow) == 0x42, cpuinfo_id_low);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, ProcessorIdHigh) == 0x46, cpuinfo_id_high);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, ProcessorVersion) == 0x4A, cpuinfo_version);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, Voltage) == 0x68, cpuinfo_voltage);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, ExternalClock) == 0x69, cpuinfo_ext_clock);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, MaxSpeed) == 0x6B, cpuinfo_max_speed);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, CurrentSpeed) == 0x6D, cpuinfo_cur_speed);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, Status) == 0x6F, cpuinfo_status);
TOLVDMI_STATIC_ASSERT(offsetof(DMI_CPUInfo, ProcessorUpgrade) == 0x70, cpuinfo_upgrade);

/* The export table, by ordinal. A result of int32_t is a 32-bit boolean: 1
 * for yes or success, 0 for no or failure. A text getter returns 1 when it
 * wrote the text (an empty text when the field has none), 0 when it failed. */

/* 1: 1 when the first base board's maker contains "NOLT" (case-sensitive);
 *    opens the getters then, and closes them when it returns 0. */
TOLVDMI_API int32_t TOLVDMI_CALL DMI_IsNOLTMB(void);
/* 2: 1 when the entry point's revision is 2.0 or later; 0 also when the BIOS
 *    has no entry point. Needs no DMI_IsNOLTMB. */
TOLVDMI_API int32_t TOLVDMI_CALL DMI_IsDMI20BIOS(void);
/* 3-9: BIOS vendor, version and release date; base board maker, product,
 *      version and serial number. */
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetBIOSVender(char *buffer);
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetBIOSVersion(char *buffer);
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetBIOSDate(char *buffer);
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetMBManufacturer(char *buffer);
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetMBProduct(char *buffer);
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetMBVersion(char *buffer);
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetMBSerial(char *buffer);
/* 10: the central processor's manufacturer. */
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetCPUVendor(char *buffer);
/* 11: the processor version text inside the BIOS area (read-only, valid until
 *     the module detaches); NULL on failure or when the field has no text. */
TOLVDMI_API const char *TOLVDMI_CALL DMI_GetCPUVersion(void);
/* 12, 13: Processor Family and the undecoded Voltage byte; 0 on failure. */
TOLVDMI_API uint8_t TOLVDMI_CALL DMI_GetCPUFamily(void);
TOLVDMI_API uint8_t TOLVDMI_CALL DMI_GetCPUVoltage(void);
/* 14: id[0] gets the low 32 bits of the Processor ID, id[1] the high 32;
 *     both are set to 0 on failure. */
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetCPUID(uint32_t *id);
/* 15: the processor's Current Speed in MHz; 0 on failure. */
TOLVDMI_API uint16_t TOLVDMI_CALL DMI_GetMBClock(void);
/* 16: the processor's socket designation. */
TOLVDMI_API int32_t TOLVDMI_CALL DMI_GetMBSocket(char *buffer);
/* 17: the module's one DMI_CPUInfo record, freshly filled; NULL on failure,
 *     when the record keeps what the last successful call left in it. The
 *     address is the same on every call. Do not call it on two threads at
 *     once. */
TOLVDMI_API const DMI_CPUInfo *TOLVDMI_CALL DMI_GetCPUInfo(void);
/* 18: 1 when the first chassis is a notebook (type 0Ah, lock bit ignored). */
TOLVDMI_API int32_t TOLVDMI_CALL DMI_IsNoteBook(void);

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */

#endif /* TOLVDMI_H */
