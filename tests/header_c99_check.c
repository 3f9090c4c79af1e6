/* Compiled as strict C99: the public header must be usable from C, and
 * DMI_CPUInfo must have the same layout there as in C++. The version macros
 * must spell the project's version (TOLVDMI_PROJECT_VERSION, given by the
 * build), in numbers and as text. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "tolvdmi.h"

struct Field {
    const char *name;
    size_t offset;
    size_t expected;
};

int main(void) {
    const struct Field fields[] = {
        {"SocketDesignation", offsetof(DMI_CPUInfo, SocketDesignation), 0x04},
        {"ProcessorManufacturer", offsetof(DMI_CPUInfo, ProcessorManufacturer), 0x24},
        {"ProcessorIdLow", offsetof(DMI_CPUInfo, ProcessorIdLow), 0x42},
        {"ProcessorVersion", offsetof(DMI_CPUInfo, ProcessorVersion), 0x4A},
        {"ExternalClock", offsetof(DMI_CPUInfo, ExternalClock), 0x69},
        {"ProcessorUpgrade", offsetof(DMI_CPUInfo, ProcessorUpgrade), 0x70},
    };
    /* The functions are declared with the right types. */
    int32_t (TOLVDMI_CALL *gate)(void) = DMI_IsNOLTMB;
    const DMI_CPUInfo *(TOLVDMI_CALL *info)(void) = DMI_GetCPUInfo;
    int failures = 0;
    size_t i;
    (void)gate;
    (void)info;
    for (i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        if (fields[i].offset != fields[i].expected) {
            printf("%s at %u, expected %u\n", fields[i].name, (unsigned)fields[i].offset,
                   (unsigned)fields[i].expected);
            ++failures;
        }
    }
    {
        char numbers[64];
        sprintf(numbers, "%d.%d.%d.%d", TOLVDMI_VERSION_MAJOR, TOLVDMI_VERSION_MINOR,
                TOLVDMI_VERSION_PATCH, TOLVDMI_VERSION_TWEAK);
        if (strcmp(numbers, TOLVDMI_PROJECT_VERSION) != 0 ||
            strcmp(TOLVDMI_VERSION_STRING, TOLVDMI_PROJECT_VERSION) != 0) {
            printf("version macros %s and \"%s\", project version %s\n", numbers,
                   TOLVDMI_VERSION_STRING, TOLVDMI_PROJECT_VERSION);
            ++failures;
        }
    }
    if (sizeof(DMI_CPUInfo) != 113) {
        printf("size %u\n", (unsigned)sizeof(DMI_CPUInfo));
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
