// Every field of every record, as the reader's field visitors give them, and
// the entry point.
#include <cstring>
#include <functional>

#include "output.h"
#include "reader/reader.h"
#include "reader/record_fields.h"
#include "sinks.h"
#include "window_source.h"

namespace {

void VisitEntryPoint(const DMI_EntryPointInfo &e, FieldSink &sink) {
    // One zeroed byte more than the anchor field, so the copied bytes end in a NUL as the sink's
    // text needs.
    char anchor[sizeof e.Anchor + 1] = {};
    std::memcpy(anchor, e.Anchor, sizeof e.Anchor);
    sink.Text("Anchor", anchor);
    sink.Field("Checksum", e.Checksum);
    sink.Field("TableLength", e.TableLength);
    // Taken from the reader's global and not from `e`, so the result is consistent only when `e`
    // is the entry point the reader currently holds.
    sink.Field("TableAddress", DMI_TablePhysicalAddress);
    sink.Field("NumberOfStructures", e.NumberOfStructures);
    sink.Field("BCDRevision", e.BCDRevision);
}

// Both renderings walk the lists the same way; only what they do with one
// record differs.
struct RecordPrinter {
    virtual ~RecordPrinter() = default;
    // Called once for each type before its records, also when the type has none.
    virtual void BeginType(const char *name) = 0;
    // A virtual method cannot be a template, so the record's type is hidden in `visit`, which
    // feeds that record's fields to whatever sink it is given.
    virtual void Record(const char *name, const std::function<void(FieldSink &)> &visit) = 0;
};

template <typename R> void PrintList(const char *name, RecordPrinter &printer) {
    printer.BeginType(name);
    // An empty list gives a null first record and the loop does nothing; otherwise it follows Next
    // until null.
    for (const R *r = FirstRecord<R>(); r != nullptr; r = r->Next) {
        printer.Record(name, [r](FieldSink &sink) { VisitFields(*r, sink); });
    }
}

void PrintAllLists(RecordPrinter &p) {
    // Each call gets a small tag object by value, which carries the record type and its printed
    // name; the lambda turns that into one PrintList instantiation per type.
    ForEachRecordType(
        [&p](auto type) { PrintList<typename decltype(type)::Record>(type.name, p); });
}

struct JsonPrinter : RecordPrinter {
    Json document = Json::object();
    // Sets up the array Record appends to, and leaves a type without records as [] instead of a
    // missing key.
    void BeginType(const char *name) override { document[name] = Json::array(); }
    void Record(const char *name, const std::function<void(FieldSink &)> &visit) override {
        JsonSink sink;
        visit(sink);
        document[name].push_back(sink.object);
    }
};

// One indented "Name: value" line per field the sink took.
void AppendItems(std::string &out, const TextSink &sink) {
    for (const std::string &item : sink.items) {
        out += "  " + item + '\n';
    }
}

struct TextPrinter : RecordPrinter {
    std::string &out;
    explicit TextPrinter(std::string &o) : out(o) {}
    // Text output has no heading per type, so a type without records leaves no trace there.
    void BeginType(const char *) override {}
    void Record(const char *name, const std::function<void(FieldSink &)> &visit) override {
        TextSink sink;
        visit(sink);
        // The leading newline puts a blank line between this record and whatever was printed
        // before it.
        out += '\n' + std::string(name) + '\n';
        AppendItems(out, sink);
    }
};

// How the walk of the table went: {"read", "announced", "stopped"}, with
// "stopped" null where the walk reached the table's end or the table is
// whole; null where no table was walked.
Json WalkObject() {
    WalkReport walk;
    if (!ReportWalk(&walk)) {
        return nullptr;
    }
    Json object = {{"read", walk.read}, {"announced", walk.announced}, {"stopped", nullptr}};
    if (WalkStopped(walk)) {
        bool header = walk.end.fault != FrameFault::HeaderCut;
        object["stopped"] = {{"offset", walk.offset},
                             {"address", walk.address},
                             {"index", walk.read},
                             {"type", header ? Json(walk.end.type) : Json(nullptr)},
                             {"handle", header ? Json(walk.end.handle) : Json(nullptr)},
                             {"reason", WalkStopReason(walk)},
                             {"unread", walk.unread}};
    }
    return object;
}

} // namespace

void PrintRecords(std::string &out, bool json) {
    if (json) {
        JsonPrinter printer;
        if (DMI_EntryPoint != nullptr) {
            JsonSink entry;
            VisitEntryPoint(*DMI_EntryPoint, entry);
            EntryPointSums sums;
            entry.object["checksum_valid"] = !CheckedEntryPoint(&sums) || ChecksumsRight(sums);
            printer.document["entry_point"] = entry.object;
        } else {
            printer.document["entry_point"] = nullptr;
        }
        PrintAllLists(printer);
        printer.document["walk"] = WalkObject();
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
        AppendItems(out, entry);
    }
    PrintAllLists(printer);
}
