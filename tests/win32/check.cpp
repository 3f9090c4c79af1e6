/*
 * TEST objects register their functions during static initialisation, and main then runs the
 * selected ones one after another in registration order. Checks don't return a verdict: a failing
 * one destroys a Failure, which prints the report and sets the flag that main clears before each
 * test and reads after it. Live CaseLabel objects share a stack that prefixes those reports. None
 * of this state is locked, so checks belong on one thread.
 */
#include "check.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace check {
namespace {

struct Test {
    std::string name;
    TestFn fn;
};

// A function-local static, because registrations in other source files may run before this file's
// own globals are constructed.
std::vector<Test> &Tests() {
    static std::vector<Test> tests;
    return tests;
}

bool currentFailed = false;
std::vector<std::string> caseLabels;

// With the argument "Win98", "Win98Way.X" matches but "OwnFolder.X" does not.
bool Selected(const std::string &name, int argc, char **argv) {
    if (argc < 2) {
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (name.compare(0, std::strlen(argv[i]), argv[i]) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

Registration::Registration(const char *suite, const char *name, TestFn fn) {
    Tests().push_back({std::string(suite) + "." + name, fn});
}

std::string Show(const std::string &value) {
    return "\"" + value + "\"";
}

std::string Show(const char *value) {
    return value != nullptr ? Show(std::string(value)) : "null";
}

std::string Show(const std::vector<std::string> &value) {
    std::string out = "{";
    for (const std::string &v : value) {
        out += "\n        " + Show(v);
    }
    return out + (value.empty() ? "}" : "\n      }");
}

std::string Show(const void *value) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", value);
    return text;
}

std::string Show(bool value) {
    return value ? "true" : "false";
}

Failure::Failure(const char *file, int line, std::string what)
    : file_(file), line_(line), what_(std::move(what)) {}

Failure::~Failure() {
    currentFailed = true;
    const char *base = std::strrchr(file_, '/');
    std::printf("  %s:%d: ", base != nullptr ? base + 1 : file_, line_);
    for (const std::string &label : caseLabels) {
        std::printf("[%s] ", label.c_str());
    }
    std::printf("%s\n", what_.c_str());
    std::string note = note_.str();
    if (!note.empty()) {
        std::printf("    note: %s\n", note.c_str());
    }
}

CaseLabel::CaseLabel(std::string label) {
    caseLabels.push_back(std::move(label));
}

// Pops the newest label, whichever object is dying, so labels must be destroyed in reverse order
// of creation.
CaseLabel::~CaseLabel() {
    caseLabels.pop_back();
}

} // namespace check

int main(int argc, char **argv) {
    // Unbuffered, so the lines printed before a crash are not lost.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int passed = 0;
    int failed = 0;
    for (const check::Test &test : check::Tests()) {
        if (!check::Selected(test.name, argc, argv)) {
            continue;
        }
        std::printf("[ RUN ] %s\n", test.name.c_str());
        check::currentFailed = false;
        try {
            test.fn();
        } catch (const std::exception &e) {
            // The temporary dies at the semicolon, setting currentFailed before it is read below.
            // Unwinding has already popped the test's labels, so this report shows none.
            check::Failure(__FILE__, __LINE__, std::string("exception: ") + e.what());
        }
        std::printf("[ %s ] %s\n", check::currentFailed ? "FAILED" : "OK", test.name.c_str());
        ++(check::currentFailed ? failed : passed);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // A run in which no test matched also exits with 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}
