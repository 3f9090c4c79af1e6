/* The public header as its users compile it: C89 to C11, C++98 to C++17,
 * Visual C++ 6 onwards. Compiled with warnings as errors; the header's own
 * layout checks of DMI_CPUInfo hold in every one of them, and every export
 * has the type callers rely on. Written in C89, so that it is also C++. */
#include "tolvdmi.h"

int HeaderCheck(void);

int HeaderCheck(void) {
    int32_t(TOLVDMI_CALL * gate)(void) = DMI_IsNOLTMB;
    int32_t(TOLVDMI_CALL * revision)(void) = DMI_IsDMI20BIOS;
    int32_t(TOLVDMI_CALL * texts[8])(char *buffer);
    const char *(TOLVDMI_CALL * version)(void) = DMI_GetCPUVersion;
    uint8_t(TOLVDMI_CALL * family)(void) = DMI_GetCPUFamily;
    uint8_t(TOLVDMI_CALL * voltage)(void) = DMI_GetCPUVoltage;
    int32_t(TOLVDMI_CALL * id)(uint32_t * words) = DMI_GetCPUID;
    uint16_t(TOLVDMI_CALL * clock)(void) = DMI_GetMBClock;
    int32_t(TOLVDMI_CALL * socket)(char *buffer) = DMI_GetMBSocket;
    const DMI_CPUInfo *(TOLVDMI_CALL * info)(void) = DMI_GetCPUInfo;
    int32_t(TOLVDMI_CALL * notebook)(void) = DMI_IsNoteBook;
    /* The widths of the types, whichever header gave them. */
    typedef char widths_hold[sizeof(uint8_t) == 1 && sizeof(uint16_t) == 2 &&
                                     sizeof(int32_t) == 4 && sizeof(uint32_t) == 4
                                 ? 1
                                 : -1];
    widths_hold widths;
    /* The version macros: numbers the preprocessor can compare, and a text. */
    static const char versionText[] = TOLVDMI_VERSION_STRING;
#if TOLVDMI_VERSION_MAJOR < 0 || TOLVDMI_VERSION_MINOR < 0 || TOLVDMI_VERSION_PATCH < 0 || \
    TOLVDMI_VERSION_TWEAK < 0
#error "the version macros are not numbers"
#endif

    texts[0] = DMI_GetBIOSVender;
    texts[1] = DMI_GetBIOSVersion;
    texts[2] = DMI_GetBIOSDate;
    texts[3] = DMI_GetMBManufacturer;
    texts[4] = DMI_GetMBProduct;
    texts[5] = DMI_GetMBVersion;
    texts[6] = DMI_GetMBSerial;
    texts[7] = DMI_GetCPUVendor;
    (void)gate;
    (void)revision;
    (void)version;
    (void)family;
    (void)voltage;
    (void)id;
    (void)clock;
    (void)socket;
    (void)info;
    (void)notebook;
    (void)widths;
    (void)versionText;
    return texts[0] != 0 && (int)sizeof(DMI_CPUInfo) == 113;
}
