/* Calls the eighteen exports once each, in the order of their ordinals, and
 * prints one line per answer: "NAME VALUE", where a number is in decimal, a
 * text is "x" and its bytes in hex ("x" alone for an empty text), no text is
 * "null", DMI_GetCPUID gives its two words and DMI_GetCPUInfo one line per
 * field ("DMI_GetCPUInfo.FIELD VALUE") or "DMI_GetCPUInfo null".
 * compare_answers.py puts the tool's answers in the same form.
 *
 * It needs no C run-time: built with TOLVDMI_NO_CRT it starts at
 * ProgramStart and writes through kernel32 alone, so it can be linked for
 * the MSVC ABI with nothing but TOLVDMI.lib and kernel32.lib. */
#include "tolvdmi.h"

#if defined(_WIN32)
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static void WriteOut(const char *data, unsigned long size) {
    unsigned long written = 0;
    WriteFile(GetStdHandle((unsigned long)-11), data, size, &written, 0);
}
#else
#include <unistd.h>

static void WriteOut(const char *data, unsigned long size) {
    if (write(1, data, size) < 0) {
        return;
    }
}
#endif

/* Room for any text the 64 KiB BIOS area can hold, with its NUL: the text
 * getters take no size. */
static char text[65537];
static char out[1 << 20];
static unsigned long outLength;

static void Put(const char *s) {
    while (*s != '\0' && outLength < sizeof out) {
        out[outLength++] = *s++;
    }
}

static void PutNumber(unsigned long value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && outLength < sizeof out) {
        out[outLength++] = digits[--count];
    }
}

/* At most limit bytes of text, up to its NUL. */
static void PutText(const char *s, unsigned long limit) {
    static const char hex[] = "0123456789ABCDEF";
    unsigned long i;
    if (s == 0) {
        Put("null");
        return;
    }
    Put("x");
    for (i = 0; i < limit && s[i] != '\0' && outLength + 2 <= sizeof out; ++i) {
        out[outLength++] = hex[(unsigned char)s[i] >> 4];
        out[outLength++] = hex[(unsigned char)s[i] & 15];
    }
}

static void NumberLine(const char *name, unsigned long value) {
    Put(name);
    Put(" ");
    PutNumber(value);
    Put("\n");
}

static void TextLine(const char *name, const char *s, unsigned long limit) {
    Put(name);
    Put(" ");
    PutText(s, limit);
    Put("\n");
}

typedef int32_t(TOLVDMI_CALL *TextGetter)(char *buffer);

static void GetterLine(const char *name, TextGetter getter) {
    text[0] = '\0';
    getter(text);
    TextLine(name, text, sizeof text);
}

static void CPUInfoLines(const DMI_CPUInfo *info) {
    if (info == 0) {
        Put("DMI_GetCPUInfo null\n");
        return;
    }
    NumberLine("DMI_GetCPUInfo.Type", info->Type);
    NumberLine("DMI_GetCPUInfo.Length", info->Length);
    NumberLine("DMI_GetCPUInfo.Handle", info->Handle);
    TextLine("DMI_GetCPUInfo.SocketDesignation", info->SocketDesignation,
             sizeof info->SocketDesignation);
    NumberLine("DMI_GetCPUInfo.ProcessorType", info->ProcessorType);
    NumberLine("DMI_GetCPUInfo.ProcessorFamily", info->ProcessorFamily);
    TextLine("DMI_GetCPUInfo.ProcessorManufacturer", info->ProcessorManufacturer,
             sizeof info->ProcessorManufacturer);
    NumberLine("DMI_GetCPUInfo.ProcessorIdLow", info->ProcessorIdLow);
    NumberLine("DMI_GetCPUInfo.ProcessorIdHigh", info->ProcessorIdHigh);
    TextLine("DMI_GetCPUInfo.ProcessorVersion", info->ProcessorVersion,
             sizeof info->ProcessorVersion);
    NumberLine("DMI_GetCPUInfo.Voltage", info->Voltage);
    NumberLine("DMI_GetCPUInfo.ExternalClock", info->ExternalClock);
    NumberLine("DMI_GetCPUInfo.MaxSpeed", info->MaxSpeed);
    NumberLine("DMI_GetCPUInfo.CurrentSpeed", info->CurrentSpeed);
    NumberLine("DMI_GetCPUInfo.Status", info->Status);
    NumberLine("DMI_GetCPUInfo.ProcessorUpgrade", info->ProcessorUpgrade);
}

static int Run(void) {
    uint32_t id[2];
    NumberLine("DMI_IsNOLTMB", (unsigned long)DMI_IsNOLTMB());
    NumberLine("DMI_IsDMI20BIOS", (unsigned long)DMI_IsDMI20BIOS());
    GetterLine("DMI_GetBIOSVender", DMI_GetBIOSVender);
    GetterLine("DMI_GetBIOSVersion", DMI_GetBIOSVersion);
    GetterLine("DMI_GetBIOSDate", DMI_GetBIOSDate);
    GetterLine("DMI_GetMBManufacturer", DMI_GetMBManufacturer);
    GetterLine("DMI_GetMBProduct", DMI_GetMBProduct);
    GetterLine("DMI_GetMBVersion", DMI_GetMBVersion);
    GetterLine("DMI_GetMBSerial", DMI_GetMBSerial);
    GetterLine("DMI_GetCPUVendor", DMI_GetCPUVendor);
    TextLine("DMI_GetCPUVersion", DMI_GetCPUVersion(), sizeof text);
    NumberLine("DMI_GetCPUFamily", DMI_GetCPUFamily());
    NumberLine("DMI_GetCPUVoltage", DMI_GetCPUVoltage());
    id[0] = 0xFFFFFFFFu;
    id[1] = 0xFFFFFFFFu;
    DMI_GetCPUID(id);
    Put("DMI_GetCPUID ");
    PutNumber(id[0]);
    Put(" ");
    PutNumber(id[1]);
    Put("\n");
    NumberLine("DMI_GetMBClock", DMI_GetMBClock());
    GetterLine("DMI_GetMBSocket", DMI_GetMBSocket);
    CPUInfoLines(DMI_GetCPUInfo());
    NumberLine("DMI_IsNoteBook", (unsigned long)DMI_IsNoteBook());
    WriteOut(out, outLength);
    return 0;
}

#if defined(TOLVDMI_NO_CRT)
void ProgramStart(void) {
    ExitProcess((unsigned int)Run());
}
#else
int main(void) {
    return Run();
}
#endif
