/* physical_memory_host IMAGE COMMAND: runs COMMAND while a stand-in for
 * \Device\PhysicalMemory holds the 64 KiB image IMAGE at F0000h, so that
 * TolvHwIo.dll under Wine maps the BIOS area of a chosen machine, processor
 * structures and all. The section is a named object of Wine's session, seen
 * by every process of it; it lasts as long as this program. Exits with
 * COMMAND's exit code, 125 when the stand-in cannot be made. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

typedef struct {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
} NtName;

typedef struct {
    ULONG Length;
    HANDLE RootDirectory;
    NtName *ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
} NtAttributes;

typedef LONG(WINAPI *NtCreateSectionFn)(HANDLE *, ACCESS_MASK, NtAttributes *, LARGE_INTEGER *,
                                        ULONG, ULONG, HANDLE);

enum { kAreaSize = 0x10000, kAreaStart = 0xF0000, kSectionSize = 0x200000 };

static unsigned char image[kAreaSize];

static int ReadImage(const char *path) {
    DWORD got = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    BOOL ok;
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    ok = ReadFile(file, image, sizeof image, &got, NULL) && got == sizeof image &&
         GetFileSize(file, NULL) == sizeof image;
    CloseHandle(file);
    return ok;
}

static unsigned char *MakeSection(HANDLE *section) {
    wchar_t name[] = L"\\Device\\PhysicalMemory";
    NtName ntName = {sizeof name - sizeof name[0], sizeof name, name};
    NtAttributes attributes = {sizeof attributes,           NULL, &ntName,
                               0x40 /* case-insensitive */, NULL, NULL};
    LARGE_INTEGER size;
    NtCreateSectionFn create = (NtCreateSectionFn)(void (*)(void))GetProcAddress(
        GetModuleHandleA("ntdll.dll"), "NtCreateSection");
    size.QuadPart = kSectionSize;
    if (create == NULL || create(section, SECTION_ALL_ACCESS, &attributes, &size, PAGE_READWRITE,
                                 SEC_COMMIT, NULL) < 0) {
        return NULL;
    }
    return (unsigned char *)MapViewOfFile(*section, FILE_MAP_WRITE, 0, 0, kSectionSize);
}

int main(int argc, char **argv) {
    HANDLE section = NULL;
    unsigned char *memory;
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD code = 125;
    if (argc != 3) {
        fprintf(stderr, "usage: physical_memory_host IMAGE COMMAND\n");
        return 125;
    }
    if (!ReadImage(argv[1])) {
        fprintf(stderr, "physical_memory_host: %s: not a readable 64 KiB image\n", argv[1]);
        return 125;
    }
    memory = MakeSection(&section);
    if (memory == NULL) {
        fprintf(stderr, "physical_memory_host: cannot make \\Device\\PhysicalMemory\n");
        return 125;
    }
    memcpy(memory + kAreaStart, image, sizeof image);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessA(NULL, argv[2], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "physical_memory_host: cannot start %s (error %lu)\n", argv[2],
                (unsigned long)GetLastError());
    } else {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    UnmapViewOfFile(memory);
    CloseHandle(section);
    return (int)code;
}
