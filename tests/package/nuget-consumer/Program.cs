// Says which assemblies the packaged Tolv.TolvDmi.dll references and which
// library the class takes from the output's width folder, then the BIOS
// version through the class and the file its exports are bound to.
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
        Console.WriteLine("loaded library: " + (TolvDmi.LoadedLibrary() ?? "(none)"));
        return 0;
    }
}
