// Calls every export through bindings/dotnet/TolvDmi.cs and writes what they
// answered as JSON, for tests/bindings/check_answers.py to check:
//
//     mono dotnet_test.exe OUTPUT.json
//
// the getters once before DMI_IsNOLTMB (the gate closed), then DMI_IsNOLTMB
// and every getter again, then the class's helpers; with the struct's size
// and field offsets as the marshaller lays them out. Under Mono on Linux,
// dotnet_test.exe.config maps TOLVDMI.dll to libtolvdmi.so.3.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using Tolv;

static class DotnetTest
{
    static readonly string[] TextNames = {
        "DMI_GetBIOSVender", "DMI_GetBIOSVersion", "DMI_GetBIOSDate", "DMI_GetMBManufacturer",
        "DMI_GetMBProduct", "DMI_GetMBVersion", "DMI_GetMBSerial", "DMI_GetCPUVendor",
        "DMI_GetMBSocket",
    };
    static readonly TolvDmi.TextGetter[] TextGetters = {
        TolvDmi.DMI_GetBIOSVender, TolvDmi.DMI_GetBIOSVersion, TolvDmi.DMI_GetBIOSDate,
        TolvDmi.DMI_GetMBManufacturer, TolvDmi.DMI_GetMBProduct, TolvDmi.DMI_GetMBVersion,
        TolvDmi.DMI_GetMBSerial, TolvDmi.DMI_GetCPUVendor, TolvDmi.DMI_GetMBSocket,
    };
    static readonly string[] Fields = {
        "Type", "Length", "Handle", "SocketDesignation", "ProcessorType", "ProcessorFamily",
        "ProcessorManufacturer", "ProcessorIdLow", "ProcessorIdHigh", "ProcessorVersion",
        "Voltage", "ExternalClock", "MaxSpeed", "CurrentSpeed", "Status", "ProcessorUpgrade",
    };

    // --- JSON ---

    static string Quoted(string text)
    {
        if (text == null)
            return "null";
        StringBuilder result = new StringBuilder("\"");
        foreach (char c in text) {
            if (c >= ' ' && c < 127 && c != '"' && c != '\\')
                result.Append(c);
            else
                result.AppendFormat("\\u{0:x4}", (int)c);
        }
        return result.Append('"').ToString();
    }

    static string Object(List<string> members)
    {
        return "{" + string.Join(", ", members.ToArray()) + "}";
    }

    static string Member(string name, object value)
    {
        string json;
        if (value is bool)
            json = (bool)value ? "true" : "false";
        else if (value is string || value == null)
            json = Quoted((string)value);
        else
            json = Convert.ToString(value, System.Globalization.CultureInfo.InvariantCulture);
        return Quoted(name) + ": " + json;
    }

    static string Raw(string name, string json)
    {
        return Quoted(name) + ": " + json;
    }

    static string InfoJson(DMI_CPUInfo? maybe)
    {
        if (maybe == null)
            return "null";
        DMI_CPUInfo info = maybe.Value;
        List<string> m = new List<string>();
        m.Add(Member("Type", info.Type));
        m.Add(Member("Length", info.Length));
        m.Add(Member("Handle", info.Handle));
        m.Add(Member("SocketDesignation", info.SocketDesignationText));
        m.Add(Member("ProcessorType", info.ProcessorType));
        m.Add(Member("ProcessorFamily", info.ProcessorFamily));
        m.Add(Member("ProcessorManufacturer", info.ProcessorManufacturerText));
        m.Add(Member("ProcessorIdLow", info.ProcessorIdLow));
        m.Add(Member("ProcessorIdHigh", info.ProcessorIdHigh));
        m.Add(Member("ProcessorVersion", info.ProcessorVersionText));
        m.Add(Member("Voltage", info.Voltage));
        m.Add(Member("ExternalClock", info.ExternalClock));
        m.Add(Member("MaxSpeed", info.MaxSpeed));
        m.Add(Member("CurrentSpeed", info.CurrentSpeed));
        m.Add(Member("Status", info.Status));
        m.Add(Member("ProcessorUpgrade", info.ProcessorUpgrade));
        return Object(m);
    }

    // --- The calls ---

    // The getters through the raw declarations: (answers, results).
    static string[] CallGetters(List<string> gate)
    {
        List<string> answers = new List<string>(gate);
        List<string> results = new List<string>();
        answers.Add(Member("DMI_IsDMI20BIOS", TolvDmi.DMI_IsDMI20BIOS()));
        for (int i = 0; i < TextNames.Length; i++) {
            byte[] buffer = new byte[65536];
            buffer[0] = 0xAA;
            int result = TextGetters[i](buffer);
            answers.Add(Member(TextNames[i], TolvDmi.Text(buffer)));
            results.Add(Member(TextNames[i], result));
        }
        IntPtr version = TolvDmi.DMI_GetCPUVersion();
        answers.Add(Raw("DMI_GetCPUVersion",
            version == IntPtr.Zero ? "null" : Quoted(TolvDmi.Text(Bytes(version)))));
        answers.Add(Member("DMI_GetCPUFamily", TolvDmi.DMI_GetCPUFamily()));
        answers.Add(Member("DMI_GetCPUVoltage", TolvDmi.DMI_GetCPUVoltage()));
        uint[] id = { 0xAAAAAAAA, 0xAAAAAAAA };
        results.Add(Member("DMI_GetCPUID", TolvDmi.DMI_GetCPUID(id)));
        answers.Add(Raw("DMI_GetCPUID", "[" + id[0] + ", " + id[1] + "]"));
        answers.Add(Member("DMI_GetMBClock", TolvDmi.DMI_GetMBClock()));
        IntPtr shared = TolvDmi.DMI_GetCPUInfo();
        answers.Add(Raw("DMI_GetCPUInfo", InfoJson(shared == IntPtr.Zero ? (DMI_CPUInfo?)null
            : (DMI_CPUInfo)Marshal.PtrToStructure(shared, typeof(DMI_CPUInfo)))));
        answers.Add(Member("DMI_IsNoteBook", TolvDmi.DMI_IsNoteBook()));
        return new string[] { Object(answers), Object(results) };
    }

    static byte[] Bytes(IntPtr text)
    {
        List<byte> bytes = new List<byte>();
        for (int i = 0; Marshal.ReadByte(text, i) != 0; i++)
            bytes.Add(Marshal.ReadByte(text, i));
        bytes.Add(0);
        return bytes.ToArray();
    }

    static string HelpersJson()
    {
        List<string> m = new List<string>();
        string text = TolvDmi.GetText(TolvDmi.DMI_GetBIOSVender);
        m.Add(Raw("GetText", "[" + (text != null ? "true" : "false") + ", " + Quoted(text) + "]"));
        m.Add(Member("DMI_GetBIOSVender", TolvDmi.BIOSVendor()));
        m.Add(Member("DMI_GetBIOSVersion", TolvDmi.BIOSVersion()));
        m.Add(Member("DMI_GetBIOSDate", TolvDmi.BIOSDate()));
        m.Add(Member("DMI_GetMBManufacturer", TolvDmi.MBManufacturer()));
        m.Add(Member("DMI_GetMBProduct", TolvDmi.MBProduct()));
        m.Add(Member("DMI_GetMBVersion", TolvDmi.MBVersion()));
        m.Add(Member("DMI_GetMBSerial", TolvDmi.MBSerial()));
        m.Add(Member("DMI_GetCPUVendor", TolvDmi.CPUVendor()));
        m.Add(Member("DMI_GetMBSocket", TolvDmi.MBSocket()));
        m.Add(Member("DMI_GetCPUVersion", TolvDmi.CPUVersion()));
        uint low, high;
        bool ok = TolvDmi.CPUID(out low, out high);
        m.Add(Raw("DMI_GetCPUID", "[" + (ok ? "true" : "false") + ", " + low + ", " + high + "]"));
        m.Add(Raw("DMI_GetCPUInfo", InfoJson(TolvDmi.CPUInfo())));
        return Object(m);
    }

    static string OffsetsJson()
    {
        List<string> m = new List<string>();
        foreach (string field in Fields)
            m.Add(Member(field, Marshal.OffsetOf(typeof(DMI_CPUInfo), field).ToInt32()));
        return Object(m);
    }

    static int Main(string[] arguments)
    {
        if (arguments.Length != 1) {
            Console.Error.WriteLine("usage: dotnet_test OUTPUT.json");
            return 2;
        }
        string[] closed = CallGetters(new List<string>());
        int gate = TolvDmi.DMI_IsNOLTMB();
        string[] open = CallGetters(new List<string> { Member("DMI_IsNOLTMB", gate) });
        List<string> output = new List<string>();
        output.Add(Member("size", Marshal.SizeOf(typeof(DMI_CPUInfo))));
        output.Add(Raw("offsets", OffsetsJson()));
        output.Add(Raw("failed_text", "null"));
        output.Add(Raw("closed", closed[0]));
        output.Add(Raw("closed_results", closed[1]));
        output.Add(Raw("answers", open[0]));
        output.Add(Raw("results", open[1]));
        output.Add(Raw("helpers", HelpersJson()));
        File.WriteAllText(arguments[0], Object(output) + "\n");
        return 0;
    }
}
