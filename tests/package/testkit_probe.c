/* testkit_probe.exe: the kit's TolvHwIo.dll of the folder, called directly
 * as TOLVDMI.dll calls it, with TOLVDMI_TESTKIT_WINDOW naming a window.
 * Prints one line per property of what NT_MapMemory returned, "ok" or what
 * was wrong: the window is 64 KiB of read-only memory holding the file's
 * bytes (the file's name is the one argument); a second call gives a window
 * of its own; NT_UnMapMemory ignores a pointer it did not hand out and
 * releases the windows it did. Exits 1 when any line is not "ok". */
#include <windows.h>
#include <stdio.h>
#include <string.h>

typedef void *(__stdcall *MapFn)(void);
typedef void(__stdcall *UnmapFn)(void *);

static int faults = 0;

static void report(const char *what, int ok) {
    printf("%s: %s\n", what, ok ? "ok" : "FAILED");
    if (!ok) {
        faults = 1;
    }
}

static int region(void *base, DWORD *protect, SIZE_T *size, DWORD *state) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(base, &info, sizeof info) != sizeof info) {
        return 0;
    }
    *protect = info.Protect;
    *size = info.RegionSize;
    *state = info.State;
    return 1;
}

int main(int argc, char **argv) {
    static unsigned char file[65536];
    HMODULE library = LoadLibraryA(".\\TolvHwIo.dll");
    MapFn map = library ? (MapFn)(void (*)(void))GetProcAddress(library, "NT_MapMemory") : NULL;
    UnmapFn unmap = library ? (UnmapFn)(void (*)(void))GetProcAddress(library, "NT_UnMapMemory") : NULL;
    FILE *in;
    unsigned char *first, *second;
    DWORD protect = 0, state = 0;
    SIZE_T size = 0;
    int whole;
    unsigned char stranger[16];
    if (argc != 2 || map == NULL || unmap == NULL || (in = fopen(argv[1], "rb")) == NULL ||
        fread(file, 1, sizeof file, in) != sizeof file) {
        printf("usage: testkit_probe.exe WINDOW.bin (with TolvHwIo.dll and the variable set)\n");
        return 2;
    }
    fclose(in);
    first = (unsigned char *)map();
    second = (unsigned char *)map();
    report("a window", first != NULL);
    if (first == NULL) {
        return 1;
    }
    whole = region(first, &protect, &size, &state) && protect == PAGE_READONLY && size == 65536 &&
            state == MEM_COMMIT;
    report("read-only, 64 KiB", whole);
    /* Compared only where 64 KiB are there to read. */
    report("the file's bytes", whole && memcmp(first, file, sizeof file) == 0);
    report("a second window of its own", second != NULL && second != first);
    unmap(stranger);
    unmap(first + 16);
    report("a pointer it did not hand out ignored",
           region(first, &protect, &size, &state) && state == MEM_COMMIT);
    unmap(first);
    report("released", region(first, &protect, &size, &state) && state == MEM_FREE);
    report("the second still there", region(second, &protect, &size, &state) && state == MEM_COMMIT);
    unmap(second);
    report("the second released", region(second, &protect, &size, &state) && state == MEM_FREE);
    return faults;
}
