// TolvDmi.cs - TOLVDMI.dll for C# (.NET Framework 2.0 and later, .NET, Mono).
//
// Needs TOLVDMI.dll and TolvHwIo.dll of the process's width beside the
// application: the 32-bit pair for a program built for x86, the 64-bit pair
// for x64. AnyCPU runs as 64-bit on 64-bit Windows, unless "Prefer 32-bit"
// is set (.NET Framework 4.5 and later; Visual Studio's default for new
// applications): then as 32-bit. IntPtr.Size (4 or 8) tells which.
// Where the folder of this assembly or of the application has a subfolder
// x86\ or x64\ holding TOLVDMI.dll (what the NuGet package's build step makes
// for a .NET Framework project), the class loads the one of the process's
// width from there by full path before its first call; TOLVDMI.dll then
// finds its TolvHwIo.dll beside itself. WidthFolderLibrary() names it.
// On Linux (Mono) TOLVDMI.dll is libtolvdmi.so.3 through a dllmap, which Mono
// reads from the .config file of the assembly this class is compiled into
// (Tolv.TolvDmi.dll.config for the NuGet package's assembly, which the
// package's build step puts beside it with x64/libtolvdmi.so.3 as target;
// app.exe.config for a class compiled into app.exe):
//     <configuration><dllmap dll="TOLVDMI.dll" target="libtolvdmi.so.3"/></configuration>
// with the library's path (relative to the assembly's folder, or full) as
// target, or its folder on LD_LIBRARY_PATH.
// LoadedLibrary() names the file the exports are bound to, on either system.
// The gate: call DMI_IsNOLTMB first. Until it has returned 1 every getter
// fails (0, an empty text, IntPtr.Zero); only DMI_IsDMI20BIOS answers
// without it. For example (using Tolv;):
//
//     if (TolvDmi.IsNOLTMB())
//         Console.WriteLine(TolvDmi.BIOSVersion() + ", " + TolvDmi.CPUVersion()
//                           + " at " + TolvDmi.DMI_GetMBClock() + " MHz");
//
// The raw declarations carry the exports' own names and the header's types
// (unsigned where the header's are). A text getter is told no buffer size:
// pass it a byte array large enough for the whole text and its NUL, or use
// the helpers, which use 64 KiB (enough for any text the BIOS area can hold)
// and return null when the getter failed. Texts are single bytes in no
// particular code page; the helpers give each byte as the character of the
// same value (ISO 8859-1), on every platform alike.
// DMI_GetCPUVersion and DMI_GetCPUInfo return pointers into memory the DLL
// owns, hence IntPtr: a string or struct return type would make the
// marshaller free it. The helpers copy what they point to.
using System;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

namespace Tolv
{
    /// <summary>The central processor at a glance, as DMI_GetCPUInfo returns
    /// it: byte-packed, 113 bytes. The texts are NUL-terminated copies cut to
    /// 29 characters; the *Text properties read them.</summary>
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct DMI_CPUInfo
    {
        public byte Type;                 // 00h structure type (4)
        public byte Length;               // 01h structure length
        public ushort Handle;             // 02h structure handle
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 30)]
        public byte[] SocketDesignation;  // 04h
        public byte ProcessorType;        // 22h
        public byte ProcessorFamily;      // 23h
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 30)]
        public byte[] ProcessorManufacturer; // 24h
        public uint ProcessorIdLow;       // 42h
        public uint ProcessorIdHigh;      // 46h
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 30)]
        public byte[] ProcessorVersion;   // 4Ah
        public byte Voltage;              // 68h, undecoded
        public ushort ExternalClock;      // 69h, MHz
        public ushort MaxSpeed;           // 6Bh, MHz
        public ushort CurrentSpeed;       // 6Dh, MHz
        public byte Status;               // 6Fh
        public byte ProcessorUpgrade;     // 70h

        public string SocketDesignationText { get { return TolvDmi.Text(SocketDesignation); } }
        public string ProcessorManufacturerText { get { return TolvDmi.Text(ProcessorManufacturer); } }
        public string ProcessorVersionText { get { return TolvDmi.Text(ProcessorVersion); } }
    }

    public static class TolvDmi
    {
        public const string Library = "TOLVDMI.dll";

        /// <summary>The byte size of DMI_CPUInfo.</summary>
        public const int CPUInfoSize = 113;

        // A text getter is told no size; 64 KiB holds any text the BIOS area can.
        private const int TextBufferSize = 65536;

        // Before the first call of an export (the runtime runs this first):
        // TOLVDMI.dll of the process's width by full path, so that the
        // exports below bind to it (Windows takes a loaded DLL of the same
        // name). Where there is none, or it does not load, the exports find
        // TOLVDMI.dll through Windows' own search, as any DLL.
        static TolvDmi()
        {
            string library = WidthFolderLibrary();
            if (library != null && Path.DirectorySeparatorChar == '\\')
                LoadLibrary(library);
        }

        [DllImport("kernel32", CharSet = CharSet.Auto, SetLastError = true)]
        private static extern IntPtr LoadLibrary(string fileName);
        [DllImport("kernel32", CharSet = CharSet.Auto)]
        private static extern IntPtr GetModuleHandle(string moduleName);
        [DllImport("kernel32", CharSet = CharSet.Auto)]
        private static extern uint GetModuleFileName(IntPtr module, StringBuilder fileName, uint size);

        // The C library's loader on Linux (libdl.so.2: also where glibc 2.34
        // and later keep these in libc.so.6).
        private const int RTLD_LAZY = 1, RTLD_NOLOAD = 4;
        [DllImport("libdl.so.2")]
        private static extern IntPtr dlopen(string fileName, int flags);
        [DllImport("libdl.so.2")]
        private static extern IntPtr dlsym(IntPtr handle, string name);
        [DllImport("libdl.so.2")]
        private static extern int dlclose(IntPtr handle);
        [DllImport("libdl.so.2")]
        private static extern int dladdr(IntPtr address, out DlInfo info);
        [StructLayout(LayoutKind.Sequential)]
        private struct DlInfo
        {
            public IntPtr FileName, FileBase, SymbolName, SymbolAddress;
        }

        /// <summary>The file name of the library on this system: TOLVDMI.dll
        /// on Windows, libtolvdmi.so.3 elsewhere.</summary>
        public static string SystemLibrary
        {
            get { return Path.DirectorySeparatorChar == '\\' ? Library : "libtolvdmi.so.3"; }
        }

        /// <summary>The full path of the library the exports are bound to in
        /// this process: the loaded TOLVDMI.dll on Windows, the loaded
        /// libtolvdmi.so.3 elsewhere; null while none is loaded (before the
        /// first call, unless the class loaded one itself) or where the
        /// system cannot say.</summary>
        public static string LoadedLibrary()
        {
            if (Path.DirectorySeparatorChar == '\\')
            {
                IntPtr module = GetModuleHandle(Library);
                if (module == IntPtr.Zero)
                    return null;
                StringBuilder name = new StringBuilder(32768);
                uint length = GetModuleFileName(module, name, (uint)name.Capacity);
                return length == 0 ? null : name.ToString(0, (int)length);
            }
            try
            {
                // The library of that name already loaded, whatever file it
                // came from (its soname), and the file its first export lies in.
                IntPtr handle = dlopen(SystemLibrary, RTLD_LAZY | RTLD_NOLOAD);
                if (handle == IntPtr.Zero)
                    return null;
                IntPtr export = dlsym(handle, "DMI_IsNOLTMB");
                DlInfo info;
                string file = export != IntPtr.Zero && dladdr(export, out info) != 0
                    ? Marshal.PtrToStringAnsi(info.FileName) : null;
                dlclose(handle);
                return file;
            }
            catch (DllNotFoundException)
            {
                return null; // no libdl.so.2: not a glibc system
            }
            catch (EntryPointNotFoundException)
            {
                return null;
            }
        }

        /// <summary>The library of this system (SystemLibrary) in x86\ (a
        /// 32-bit process) or x64\ (a 64-bit one) below the folder of this
        /// assembly, else below the application's base folder; null when
        /// neither holds one. On Windows the class loads it before its first
        /// call; under Mono on Linux the NuGet package's dllmap names
        /// x64/libtolvdmi.so.3 beside the assembly.</summary>
        public static string WidthFolderLibrary()
        {
            string width = IntPtr.Size == 8 ? "x64" : "x86";
            string assembly = typeof(TolvDmi).Assembly.Location;
            string[] folders = {
                string.IsNullOrEmpty(assembly) ? null : Path.GetDirectoryName(assembly),
                AppDomain.CurrentDomain.BaseDirectory
            };
            foreach (string folder in folders)
            {
                if (string.IsNullOrEmpty(folder))
                    continue;
                string library = Path.Combine(Path.Combine(folder, width), SystemLibrary);
                if (File.Exists(library))
                    return library;
            }
            return null;
        }

        // --- The exports, ordinals 1 to 18. An int result is 1 for yes or
        // success, 0 for no or failure.

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_IsNOLTMB();
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_IsDMI20BIOS();
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetBIOSVender([Out] byte[] buffer);
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetBIOSVersion([Out] byte[] buffer);
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetBIOSDate([Out] byte[] buffer);
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetMBManufacturer([Out] byte[] buffer);
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetMBProduct([Out] byte[] buffer);
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetMBVersion([Out] byte[] buffer);
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetMBSerial([Out] byte[] buffer);
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetCPUVendor([Out] byte[] buffer);
        /// <summary>The processor version inside the DLL's window (do not
        /// free it); IntPtr.Zero on failure or when the field has no text.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern IntPtr DMI_GetCPUVersion();
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern byte DMI_GetCPUFamily();
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern byte DMI_GetCPUVoltage();
        /// <summary>id: two words, the low and the high 32 bits of the
        /// Processor ID; both 0 on failure.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetCPUID([Out] uint[] id);
        /// <summary>The processor's Current Speed in MHz.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern ushort DMI_GetMBClock();
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_GetMBSocket([Out] byte[] buffer);
        /// <summary>The DLL's one DMI_CPUInfo, refilled on every successful
        /// call; IntPtr.Zero on failure. Copy it (CPUInfo does), and do not
        /// call it on two threads at once.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern IntPtr DMI_GetCPUInfo();
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int DMI_IsNoteBook();

        // --- Helpers.

        /// <summary>The shape of the nine text getters.</summary>
        public delegate int TextGetter(byte[] buffer);

        /// <summary>The text a getter writes; null when it failed.</summary>
        public static string GetText(TextGetter getter)
        {
            byte[] buffer = new byte[TextBufferSize];
            return getter(buffer) != 0 ? Text(buffer) : null;
        }

        public static bool IsNOLTMB() { return DMI_IsNOLTMB() != 0; }
        public static bool IsDMI20BIOS() { return DMI_IsDMI20BIOS() != 0; }
        public static bool IsNoteBook() { return DMI_IsNoteBook() != 0; }
        public static string BIOSVendor() { return GetText(DMI_GetBIOSVender); }
        public static string BIOSVersion() { return GetText(DMI_GetBIOSVersion); }
        public static string BIOSDate() { return GetText(DMI_GetBIOSDate); }
        public static string MBManufacturer() { return GetText(DMI_GetMBManufacturer); }
        public static string MBProduct() { return GetText(DMI_GetMBProduct); }
        public static string MBVersion() { return GetText(DMI_GetMBVersion); }
        public static string MBSerial() { return GetText(DMI_GetMBSerial); }
        public static string CPUVendor() { return GetText(DMI_GetCPUVendor); }
        public static string MBSocket() { return GetText(DMI_GetMBSocket); }

        /// <summary>A copy of the processor version; null on failure.</summary>
        public static string CPUVersion()
        {
            IntPtr text = DMI_GetCPUVersion();
            if (text == IntPtr.Zero)
                return null;
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0)
                length++;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Text(bytes);
        }

        /// <summary>The Processor ID's two halves; false on failure.</summary>
        public static bool CPUID(out uint low, out uint high)
        {
            uint[] id = new uint[2];
            bool ok = DMI_GetCPUID(id) != 0;
            low = id[0];
            high = id[1];
            return ok;
        }

        /// <summary>A copy of the DLL's DMI_CPUInfo; null on failure.</summary>
        public static DMI_CPUInfo? CPUInfo()
        {
            IntPtr shared = DMI_GetCPUInfo();
            if (shared == IntPtr.Zero)
                return null;
            return (DMI_CPUInfo)Marshal.PtrToStructure(shared, typeof(DMI_CPUInfo));
        }

        /// <summary>Bytes up to the first NUL, each the character of the same
        /// value.</summary>
        public static string Text(byte[] bytes)
        {
            if (bytes == null)
                return null;
            int length = Array.IndexOf(bytes, (byte)0);
            if (length < 0)
                length = bytes.Length;
            char[] characters = new char[length];
            for (int i = 0; i < length; i++)
                characters[i] = (char)bytes[i];
            return new string(characters);
        }
    }
}
