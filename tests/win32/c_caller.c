/* A C program as an application would write it: linked against the import
 * library of TOLVDMI.dll, run beside the real TolvHwIo.dll. It prints every
 * export's answer as a line "name: answer", in ordinal order with
 * DMI_IsNOLTMB first (so that the getters answer), in the form the C++ tests
 * use. Built for 32-bit and for 64-bit Windows, it must print the same on the
 * same table. */
#include <stdio.h>
#include <string.h>

#include "tolvdmi.h"

typedef int32_t(TOLVDMI_CALL *TextGetter)(char *buffer);

/* Room for any text the BIOS area can hold; a marker shows a getter that
 * writes nothing. */
static char buffer[65536];

static void PrintText(const char *name, TextGetter getter) {
    int32_t result;
    memset(buffer, '#', 512);
    buffer[511] = '\0';
    result = getter(buffer);
    printf("%s: %d '%s'\n", name, (int)result, buffer);
}

static void PrintQuoted(const char *text) {
    if (text != NULL) {
        printf("'%s'", text);
    } else {
        printf("null");
    }
}

static void PrintCPUInfo(const DMI_CPUInfo *c) {
    printf("DMI_GetCPUInfo: ");
    if (c == NULL) {
        printf("null\n");
        return;
    }
    printf("type %u, length %u, handle %Xh, socket ", c->Type, c->Length, c->Handle);
    PrintQuoted(c->SocketDesignation);
    printf(", processor type %u, family %Xh, maker ", c->ProcessorType, c->ProcessorFamily);
    PrintQuoted(c->ProcessorManufacturer);
    printf(", id %Xh:%Xh, version ", (unsigned)c->ProcessorIdHigh, (unsigned)c->ProcessorIdLow);
    PrintQuoted(c->ProcessorVersion);
    printf(", voltage %Xh, clocks %u/%u/%u, status %Xh, upgrade %u\n", c->Voltage,
           c->ExternalClock, c->MaxSpeed, c->CurrentSpeed, c->Status, c->ProcessorUpgrade);
}

int main(void) {
    uint32_t id[2] = {0xAAAAAAAAu, 0xAAAAAAAAu};
    int32_t idResult;
    printf("DMI_IsNOLTMB: %d\n", (int)DMI_IsNOLTMB());
    printf("DMI_IsDMI20BIOS: %d\n", (int)DMI_IsDMI20BIOS());
    PrintText("DMI_GetBIOSVender", DMI_GetBIOSVender);
    PrintText("DMI_GetBIOSVersion", DMI_GetBIOSVersion);
    PrintText("DMI_GetBIOSDate", DMI_GetBIOSDate);
    PrintText("DMI_GetMBManufacturer", DMI_GetMBManufacturer);
    PrintText("DMI_GetMBProduct", DMI_GetMBProduct);
    PrintText("DMI_GetMBVersion", DMI_GetMBVersion);
    PrintText("DMI_GetMBSerial", DMI_GetMBSerial);
    PrintText("DMI_GetCPUVendor", DMI_GetCPUVendor);
    printf("DMI_GetCPUVersion: ");
    PrintQuoted(DMI_GetCPUVersion());
    printf("\nDMI_GetCPUFamily: %Xh\n", DMI_GetCPUFamily());
    printf("DMI_GetCPUVoltage: %Xh\n", DMI_GetCPUVoltage());
    idResult = DMI_GetCPUID(id);
    printf("DMI_GetCPUID: %d %Xh:%Xh\n", (int)idResult, (unsigned)id[1], (unsigned)id[0]);
    printf("DMI_GetMBClock: %u\n", DMI_GetMBClock());
    PrintText("DMI_GetMBSocket", DMI_GetMBSocket);
    PrintCPUInfo(DMI_GetCPUInfo());
    printf("DMI_IsNoteBook: %d\n", (int)DMI_IsNoteBook());
    return 0;
}
