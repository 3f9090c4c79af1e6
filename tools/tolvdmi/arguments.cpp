/*
 * Turns the command line into an Options in one pass from left to right. ParseArguments takes each
 * argument in turn and hands it to TakeOption or TakeWord; checks that need the whole line come
 * after the loop. The helpers share one Parser, whose `next` is the first argument not yet taken,
 * so TakeFile can consume an option's file name before the loop sees it. A false from a helper
 * ends the parse at once, with the message already in `error`.
 */
#include "arguments.h"

#include <cstddef>

namespace {

constexpr char kSeeHelp[] = " (see tolvdmi --help)";

struct Parser {
    const std::vector<std::string> &args;
    std::size_t next;
    Options &options;
    std::string &error;
    bool commandGiven;
    bool saveFileGiven;
    // Kept apart from options.command until the whole line is read, so a bad argument after --help
    // is still refused.
    bool help;
    bool version;
};

bool Refuse(Parser &p, const std::string &message) {
    p.error = message;
    return false;
}

// "--image FILE" or "--image=FILE": the file name, which must be there.
bool TakeFile(Parser &p, const std::string &option, const std::string *attached,
              std::string &file) {
    if (attached != nullptr) {
        // An attached name is taken as it stands: --image=--odd names the file --odd, while
        // --image --json is refused for want of a FILE.
        file = *attached;
    } else if (p.next < p.args.size() && p.args[p.next].rfind("--", 0) != 0) {
        file = p.args[p.next++];
    } else {
        return Refuse(p, option + " needs a FILE: " + option + " FILE");
    }
    if (file.empty()) {
        return Refuse(p, option + " needs a FILE, not an empty name");
    }
    return true;
}

bool TakeSource(Parser &p, SourceKind kind, const std::string &option,
                const std::string *attached) {
    WindowSource &source = p.options.source;
    if (source.kind == kind) {
        return Refuse(p, option + " is given twice: name one file");
    }
    if (source.kind != SourceKind::Machine) {
        return Refuse(p, "--image and --dump are both given: name one file, with one of them");
    }
    source.kind = kind;
    return TakeFile(p, option, attached, source.path);
}

bool TakeOption(Parser &p, const std::string &arg) {
    std::size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    // Only the first = splits, so --image=a=b names the file a=b. With --image= the value is empty
    // but `attached` is not null, and TakeFile refuses it instead of taking the next argument.
    std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
    const std::string *attached = equals == std::string::npos ? nullptr : &value;
    if (name == "--image") {
        return TakeSource(p, SourceKind::Image, name, attached);
    }
    if (name == "--dump") {
        return TakeSource(p, SourceKind::Dump, name, attached);
    }
    if (attached != nullptr && (name == "--json" || name == "--help" || name == "--version")) {
        return Refuse(p, name + " takes no value: write " + name + " alone");
    }
    if (name == "--json") {
        p.options.json = true;
        return true;
    }
    if (name == "--help" || name == "-h") {
        p.help = true;
        return true;
    }
    if (name == "--version") {
        p.version = true;
        return true;
    }
    return Refuse(p, "unknown option " + name + kSeeHelp);
}

bool TakeWord(Parser &p, const std::string &arg) {
    if (p.commandGiven) {
        // The second word is the FILE even when it spells a command: save-window query writes to a
        // file named query.
        if (p.options.command == Command::SaveWindow && !p.saveFileGiven) {
            p.options.saveTo = arg;
            p.saveFileGiven = true;
            return true;
        }
        return Refuse(p, "unexpected argument " + arg +
                             ": give one command (query, records or save-window FILE)");
    }
    if (arg == "query") {
        p.options.command = Command::Query;
    } else if (arg == "records") {
        p.options.command = Command::Records;
    } else if (arg == "save-window") {
        p.options.command = Command::SaveWindow;
    } else {
        return Refuse(p, "unknown command " + arg +
                             ": the commands are query, records and "
                             "save-window FILE" +
                             kSeeHelp);
    }
    p.commandGiven = true;
    return true;
}

} // namespace

bool ParseArguments(const std::vector<std::string> &args, Options &options, std::string &error) {
    options = Options();
    Parser p = {args, 0, options, error, false, false, false, false};
    while (p.next < args.size()) {
        const std::string &arg = args[p.next++];
        // File names may begin with one dash; options always have two.
        bool option = arg.rfind("--", 0) == 0 || arg == "-h";
        if (!(option ? TakeOption(p, arg) : TakeWord(p, arg))) {
            return false;
        }
    }
    // --help and --version win over the rest of a line that parses.
    if (p.help || p.version) {
        // --help goes before --version, and both skip the checks below, so save-window --help
        // needs no FILE.
        options.command = p.help ? Command::Help : Command::Version;
        return true;
    }
    // These two checks wait for the end of the line because --json and the FILE may stand before
    // or after other options.
    if (options.command == Command::SaveWindow && !p.saveFileGiven) {
        error = "save-window needs the FILE to write the window to: save-window FILE";
        return false;
    }
    if (options.command == Command::SaveWindow && options.json) {
        error = "--json applies to query and records, not to save-window";
        return false;
    }
    return true;
}
