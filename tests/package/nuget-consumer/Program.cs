// Says which assemblies the packaged Tolv.TolvDmi.dll references and which
// TOLVDMI.dll the class would load by full path before its first call, then
// the BIOS version through the class (on Linux through a dllmap).
using System;
using System.Reflection;
using Tolv;

static class Program
{
    static int Main()
    {
        foreach (AssemblyName reference in typeof(TolvDmi).Assembly.GetReferencedAssemblies())
            Console.WriteLine("reference: " + reference.Name + " " + reference.Version);
        Console.WriteLine("width folder library: " + (TolvDmi.WidthFolderLibrary() ?? "(none)"));
        if (!TolvDmi.IsNOLTMB())
            return 1;
        Console.WriteLine("BIOS version: " + TolvDmi.BIOSVersion());
        return 0;
    }
}
