// Every field of every record, by the record's own field names; Next, the
// link between records, is left out.
#include <cstring>
#include <functional>

#include "output.h"
#include "reader/reader.h"
#include "sinks.h"

namespace {

template <typename R> void Header(const R &r, FieldSink &sink) {
    sink.Field("Type", r.Type);
    sink.Field("Length", r.Length);
    sink.Field("Handle", r.Handle);
}

void Visit(const DMI_BIOSInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Text("Vendor", r.Vendor);
    sink.Text("BIOSVersion", r.BIOSVersion);
    sink.Field("StartSegment", r.StartSegment);
    sink.Text("ReleaseDate", r.ReleaseDate);
    sink.Field("ROMSize", r.ROMSize);
    sink.Bytes("Characteristics", r.Characteristics, sizeof r.Characteristics);
    sink.Bytes("ExtensionBytes", r.ExtensionBytes, r.Length > 18 ? r.Length - 18u : 0u);
}

void Visit(const DMI_SystemInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Text("Manufacturer", r.Manufacturer);
    sink.Text("ProductName", r.ProductName);
    sink.Text("Version", r.Version);
    sink.Text("SerialNumber", r.SerialNumber);
}

void Visit(const DMI_BaseBoardInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Text("Manufacturer", r.Manufacturer);
    sink.Text("Product", r.Product);
    sink.Text("Version", r.Version);
    sink.Text("SerialNumber", r.SerialNumber);
}

void Visit(const DMI_ChassisInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Text("Manufacturer", r.Manufacturer);
    sink.Field("ChassisType", r.ChassisType);
    sink.Text("Version", r.Version);
    sink.Text("SerialNumber", r.SerialNumber);
    sink.Text("AssetTag", r.AssetTag);
}

void Visit(const DMI_ProcessorInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Text("SocketDesignation", r.SocketDesignation);
    sink.Field("ProcessorType", r.ProcessorType);
    sink.Field("ProcessorFamily", r.ProcessorFamily);
    sink.Text("ProcessorManufacturer", r.ProcessorManufacturer);
    sink.Field("ProcessorIdLow", r.ProcessorIdLow);
    sink.Field("ProcessorIdHigh", r.ProcessorIdHigh);
    sink.Text("ProcessorVersion", r.ProcessorVersion);
    sink.Field("Voltage", r.Voltage);
    sink.Field("ExternalClock", r.ExternalClock);
    sink.Field("MaxSpeed", r.MaxSpeed);
    sink.Field("CurrentSpeed", r.CurrentSpeed);
    sink.Field("Status", r.Status);
    sink.Field("ProcessorUpgrade", r.ProcessorUpgrade);
}

void Visit(const DMI_MemCtrlInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Field("ErrorDetectingMethod", r.ErrorDetectingMethod);
    sink.Field("ErrorCorrectingCapability", r.ErrorCorrectingCapability);
    sink.Field("SupportedInterleave", r.SupportedInterleave);
    sink.Field("CurrentInterleave", r.CurrentInterleave);
    sink.Field("MaxModuleSize", r.MaxModuleSize);
    sink.Field("SupportedSpeeds", r.SupportedSpeeds);
    sink.Field("SupportedMemoryTypes", r.SupportedMemoryTypes);
    sink.Field("ModuleVoltage", r.ModuleVoltage);
    sink.Field("AssociatedSlots", r.AssociatedSlots);
    sink.Words("SlotHandles", r.SlotHandles, MemCtrlHandleCount(r.Length));
}

void Visit(const DMI_MemModuleInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Text("SocketDesignation", r.SocketDesignation);
    sink.Field("BankConnections", r.BankConnections);
    sink.Field("CurrentSpeed", r.CurrentSpeed);
    sink.Field("CurrentMemoryType", r.CurrentMemoryType);
    sink.Field("InstalledSize", r.InstalledSize);
    sink.Field("EnabledSize", r.EnabledSize);
    sink.Field("ErrorStatus", r.ErrorStatus);
}

void Visit(const DMI_CacheInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Text("SocketDesignation", r.SocketDesignation);
    sink.Field("CacheConfiguration", r.CacheConfiguration);
    sink.Field("MaxCacheSize", r.MaxCacheSize);
    sink.Field("InstalledSize", r.InstalledSize);
    sink.Field("SupportedSRAMType", r.SupportedSRAMType);
    sink.Field("CurrentSRAMType", r.CurrentSRAMType);
}

void Visit(const DMI_PortInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Text("InternalReference", r.InternalReference);
    sink.Field("InternalConnectorType", r.InternalConnectorType);
    sink.Text("ExternalReference", r.ExternalReference);
    sink.Field("ExternalConnectorType", r.ExternalConnectorType);
    sink.Field("PortType", r.PortType);
}

void Visit(const DMI_SlotInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Text("SlotDesignation", r.SlotDesignation);
    sink.Field("SlotType", r.SlotType);
    sink.Field("SlotDataBusWidth", r.SlotDataBusWidth);
    sink.Field("CurrentUsage", r.CurrentUsage);
    sink.Field("SlotLength", r.SlotLength);
    sink.Field("SlotID", r.SlotID);
    sink.Field("SlotCharacteristics1", r.SlotCharacteristics1);
}

void Visit(const DMI_OnBoardDevInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Field("Device1Type", r.Device1Type);
    sink.Text("Device1Description", r.Device1Description);
    sink.Field("Device2Type", r.Device2Type);
    sink.Text("Device2Description", r.Device2Description);
}

template <typename R> void VisitStringList(const R &r, FieldSink &sink) {
    Header(r, sink);
    sink.Field("Count", r.Count);
    sink.Texts("Strings", r.Strings, r.Count);
}

void Visit(const DMI_OEMStrings &r, FieldSink &sink) {
    VisitStringList(r, sink);
}

void Visit(const DMI_SysConfigOptions &r, FieldSink &sink) {
    VisitStringList(r, sink);
}

void Visit(const DMI_BIOSLanguageInfo &r, FieldSink &sink) {
    Header(r, sink);
    sink.Field("InstallableLanguages", r.InstallableLanguages);
    sink.Texts("Languages", r.Languages, r.InstallableLanguages);
    sink.Text("CurrentLanguage", r.CurrentLanguage);
}

void Visit(const DMI_GroupAssocInfo &r, FieldSink &sink) {
    Header(r, sink);
}

void Visit(const DMI_EventLogInfo &r, FieldSink &sink) {
    Header(r, sink);
}

void VisitEntryPoint(const DMI_EntryPointInfo &e, FieldSink &sink) {
    char anchor[sizeof e.Anchor + 1] = {};
    std::memcpy(anchor, e.Anchor, sizeof e.Anchor);
    sink.Text("Anchor", anchor);
    sink.Field("Checksum", e.Checksum);
    sink.Field("TableLength", e.TableLength);
    sink.Field("TableAddress", DMI_TablePhysicalAddress);
    sink.Field("NumberOfStructures", e.NumberOfStructures);
    sink.Field("BCDRevision", e.BCDRevision);
}

// Both renderings walk the lists the same way; only what they do with one
// record differs.
struct RecordPrinter {
    virtual ~RecordPrinter() = default;
    virtual void BeginType(const char *name) = 0;
    virtual void Record(const char *name, const std::function<void(FieldSink &)> &visit) = 0;
};

template <typename R> void PrintList(const char *name, RecordPrinter &printer) {
    printer.BeginType(name);
    for (const R *r = FirstRecord<R>(); r != nullptr; r = r->Next) {
        printer.Record(name, [r](FieldSink &sink) { Visit(*r, sink); });
    }
}

void PrintAllLists(RecordPrinter &p) {
    PrintList<DMI_BIOSInfo>("DMI_BIOSInfo", p);
    PrintList<DMI_SystemInfo>("DMI_SystemInfo", p);
    PrintList<DMI_BaseBoardInfo>("DMI_BaseBoardInfo", p);
    PrintList<DMI_ChassisInfo>("DMI_ChassisInfo", p);
    PrintList<DMI_ProcessorInfo>("DMI_ProcessorInfo", p);
    PrintList<DMI_MemCtrlInfo>("DMI_MemCtrlInfo", p);
    PrintList<DMI_MemModuleInfo>("DMI_MemModuleInfo", p);
    PrintList<DMI_CacheInfo>("DMI_CacheInfo", p);
    PrintList<DMI_PortInfo>("DMI_PortInfo", p);
    PrintList<DMI_SlotInfo>("DMI_SlotInfo", p);
    PrintList<DMI_OnBoardDevInfo>("DMI_OnBoardDevInfo", p);
    PrintList<DMI_OEMStrings>("DMI_OEMStrings", p);
    PrintList<DMI_SysConfigOptions>("DMI_SysConfigOptions", p);
    PrintList<DMI_BIOSLanguageInfo>("DMI_BIOSLanguageInfo", p);
    PrintList<DMI_GroupAssocInfo>("DMI_GroupAssocInfo", p);
    PrintList<DMI_EventLogInfo>("DMI_EventLogInfo", p);
}

struct JsonPrinter : RecordPrinter {
    Json document = Json::object();
    void BeginType(const char *name) override { document[name] = Json::array(); }
    void Record(const char *name, const std::function<void(FieldSink &)> &visit) override {
        JsonSink sink;
        visit(sink);
        document[name].push_back(sink.object);
    }
};

struct TextPrinter : RecordPrinter {
    std::string &out;
    explicit TextPrinter(std::string &o) : out(o) {}
    void BeginType(const char *) override {}
    void Record(const char *name, const std::function<void(FieldSink &)> &visit) override {
        TextSink sink;
        visit(sink);
        out += '\n' + std::string(name) + '\n';
        for (const std::string &item : sink.items) {
            out += "  " + item + '\n';
        }
    }
};

} // namespace

void PrintRecords(std::string &out, bool json) {
    if (json) {
        JsonPrinter printer;
        if (DMI_EntryPoint != nullptr) {
            JsonSink entry;
            VisitEntryPoint(*DMI_EntryPoint, entry);
            printer.document["entry_point"] = entry.object;
        } else {
            printer.document["entry_point"] = nullptr;
        }
        PrintAllLists(printer);
        out += printer.document.dump(2) + '\n';
        return;
    }
    TextPrinter printer(out);
    if (DMI_EntryPoint == nullptr) {
        out += "entry point: none\n";
    } else {
        TextSink entry;
        VisitEntryPoint(*DMI_EntryPoint, entry);
        out += "entry point\n";
        for (const std::string &item : entry.items) {
            out += "  " + item + '\n';
        }
    }
    PrintAllLists(printer);
}
