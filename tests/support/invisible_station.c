/* invisible_station.exe "COMMAND LINE": runs the command in a window station
 * of its own that is not visible, as a service or a scheduled task runs, and
 * exits with its exit code. There a DLL that would show a message box at
 * load (which nobody could close) writes its text to the debugger output
 * instead. Wine makes new window stations without WSF_VISIBLE. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char **argv) {
    HWINSTA station;
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD code = 1;
    if (argc != 2) {
        fprintf(stderr, "usage: invisible_station.exe \"COMMAND LINE\"\n");
        return 2;
    }
    station = CreateWindowStationA(NULL, 0, WINSTA_ALL_ACCESS, NULL);
    if (station == NULL || !SetProcessWindowStation(station)) {
        fprintf(stderr, "invisible_station.exe: no window station of its own (error %lu)\n",
                GetLastError());
        return 2;
    }
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(NULL, argv[1], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "invisible_station.exe: %s does not start (error %lu)\n", argv[1],
                GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
}
