// Says which TOLVDMI.dll the class would load by full path before its first
// call, then the BIOS version through the class (on Linux through a dllmap).
using System;
using Tolv;

static class Program
{
    static int Main()
    {
        Console.WriteLine("width folder library: " + (TolvDmi.WidthFolderLibrary() ?? "(none)"));
        if (!TolvDmi.IsNOLTMB())
            return 1;
        Console.WriteLine("BIOS version: " + TolvDmi.BIOSVersion());
        return 0;
    }
}
