// The eighteen answers, exactly as a caller of the exports gets them.
#include <string>

#include "api/queries.h"
#include "notes.h"
#include "output.h"
#include "reader/reader.h"
#include "reader/record_fields.h"
#include "sinks.h"
#include "text.h"
#include "tolvdmi.h"
#include "window_source.h"

namespace {

// Room for any text the 64 KiB window can hold, with its NUL: the getters
// take no size. Static storage, so that a run that asks nothing neither
// allocates nor clears it.
char textBuffer[kBiosWindowSize + 1];

// One answer each, in the order the exports are called.
class AnswerSink {
  public:
    // The text passed to a sink may sit in the buffer that the next getter overwrites, so a sink
    // must copy or print it before it returns.
    virtual ~AnswerSink() = default;
    virtual void Number(const char *name, uint64_t value) = 0;
    virtual void Text(const char *name, const char *text) = 0;
    virtual void Id(const char *name, uint32_t low, uint32_t high) = 0;
    virtual void CPUInfo(const char *name, const DMI_CPUInfo *info) = 0;
};

// The buffer a text getter filled.
template <typename Getter> const char *TextAnswer(Getter getter) {
    textBuffer[0] = '\0';
    getter(textBuffer);
    return textBuffer;
}

// Both renderings run through this one list, so they make the same calls in the same order and
// differ only in the sink. Each answer reaches the sink before the next export is called, which
// the shared text buffer requires.
void AskAll(AnswerSink &sink) {
    // Going through 32 bits keeps a negative answer from being sign-extended into the sink's
    // 64-bit number: -1 would show as 4294967295, not as 18446744073709551615.
    sink.Number("DMI_IsNOLTMB", static_cast<uint32_t>(DMI_IsNOLTMB()));
    sink.Number("DMI_IsDMI20BIOS", static_cast<uint32_t>(DMI_IsDMI20BIOS()));
    sink.Text("DMI_GetBIOSVender", TextAnswer(DMI_GetBIOSVender));
    sink.Text("DMI_GetBIOSVersion", TextAnswer(DMI_GetBIOSVersion));
    sink.Text("DMI_GetBIOSDate", TextAnswer(DMI_GetBIOSDate));
    sink.Text("DMI_GetMBManufacturer", TextAnswer(DMI_GetMBManufacturer));
    sink.Text("DMI_GetMBProduct", TextAnswer(DMI_GetMBProduct));
    sink.Text("DMI_GetMBVersion", TextAnswer(DMI_GetMBVersion));
    sink.Text("DMI_GetMBSerial", TextAnswer(DMI_GetMBSerial));
    sink.Text("DMI_GetCPUVendor", TextAnswer(DMI_GetCPUVendor));
    // This export takes no buffer and returns a pointer, which goes straight to the sink. Both
    // sinks show a null one as null.
    sink.Text("DMI_GetCPUVersion", DMI_GetCPUVersion());
    sink.Number("DMI_GetCPUFamily", DMI_GetCPUFamily());
    sink.Number("DMI_GetCPUVoltage", DMI_GetCPUVoltage());
    // Zeroed first, so a getter that leaves the pair alone gives 0, 0 and not stray stack
    // contents.
    uint32_t id[2] = {0, 0};
    DMI_GetCPUID(id);
    sink.Id("DMI_GetCPUID", id[0], id[1]);
    sink.Number("DMI_GetMBClock", DMI_GetMBClock());
    sink.Text("DMI_GetMBSocket", TextAnswer(DMI_GetMBSocket));
    sink.CPUInfo("DMI_GetCPUInfo", DMI_GetCPUInfo());
    sink.Number("DMI_IsNoteBook", static_cast<uint32_t>(DMI_IsNoteBook()));
}

class JsonAnswers : public AnswerSink {
  public:
    Json document = Json::object();
    void Number(const char *name, uint64_t value) override { document[name] = value; }
    void Text(const char *name, const char *text) override { document[name] = JsonText(text); }
    void Id(const char *name, uint32_t low, uint32_t high) override {
        document[name] = Json::array({low, high});
    }
    void CPUInfo(const char *name, const DMI_CPUInfo *info) override {
        if (info == nullptr) {
            document[name] = nullptr;
            return;
        }
        JsonSink fields;
        VisitFields(*info, fields);
        document[name] = fields.object;
    }
};

class TextAnswers : public AnswerSink {
  public:
    explicit TextAnswers(std::string &o) : out(o) {}
    void Number(const char *name, uint64_t value) override {
        out += std::string(name) + ": " + std::to_string(value) + '\n';
    }
    void Text(const char *name, const char *text) override {
        out += std::string(name) + ": " + QuotedText(text) + '\n';
    }
    void Id(const char *name, uint32_t low, uint32_t high) override {
        out += std::string(name) + ": [" + HexWord(low) + ", " + HexWord(high) + "]\n";
    }
    void CPUInfo(const char *name, const DMI_CPUInfo *info) override {
        out += std::string(name) + ": ";
        if (info == nullptr) {
            out += "null\n";
            return;
        }
        TextSink fields;
        VisitFields(*info, fields);
        const char *separator = "{";
        for (const std::string &item : fields.items) {
            out += separator + item;
            separator = ", ";
        }
        out += "}\n";
    }

  private:
    std::string &out;
};

} // namespace

void PrintQueries(std::string &out, bool json) {
    if (json) {
        JsonAnswers answers;
        AskAll(answers);
        out += answers.document.dump(2) + '\n';
        return;
    }
    TextAnswers answers(out);
    AskAll(answers);
    if (BoardVerified != 0) {
        return;
    }
    WalkReport walk;
    if (DMI_EntryPoint == nullptr) {
        out += "# " + Note(NoteId::NoTableGettersClosed) + '\n';
    } else if (FirstRecord<DMI_BaseBoardInfo>() != nullptr) {
        out += "# " + Note(NoteId::NotNoltGettersClosed) + '\n';
    } else if (ReportWalk(&walk) && WalkStopped(walk)) {
        // The board may lie beyond where the walk stopped.
        out += "# " +
               Note(NoteId::WalkStoppedBeforeBoard,
                    {NumberText(walk.offset, 2), HexAddress(walk.address)}) +
               '\n';
    } else {
        out += "# " + Note(NoteId::NoBoardGettersClosed) + '\n';
    }
}
