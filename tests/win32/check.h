// A lean test harness for the Windows test programs (GoogleTest needs
// std::mutex, which MinGW's win32 thread model lacks). It keeps GoogleTest's
// shape: TEST(Suite, Name) { ... } with EXPECT_* and ASSERT_* that take a
// streamed note. The program's arguments pick tests by the start of
// "Suite.Name"; it ends with the line "N passed, N failed" and exits non-zero
// when any failed.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace check {

using TestFn = void (*)();

struct Registration {
    Registration(const char *suite, const char *name, TestFn fn);
};

// Text of a value in a failure report.
std::string Show(const std::string &value);
std::string Show(const char *value);
std::string Show(const std::vector<std::string> &value);
std::string Show(const void *value);
std::string Show(bool value);
template <typename T> std::string Show(const T &value) {
    std::ostringstream out;
    if constexpr (std::is_pointer_v<T>) {
        out << reinterpret_cast<const void *>(value);
    } else {
        out << +value; // numbers, not characters
    }
    return out.str();
}

// Collects the note streamed after a failed check and reports it when the
// statement ends.
class Failure {
  public:
    Failure(const char *file, int line, std::string what);
    ~Failure();
    template <typename T> Failure &operator<<(const T &note) {
        note_ << note;
        return *this;
    }

  private:
    const char *file_;
    int line_;
    std::string what_;
    std::ostringstream note_;
};

// Lets ASSERT_* leave the test function after reporting.
struct Leave {
    void operator=(const Failure &) const {}
};

// Names the case of a table being run, for the reports, while it lives.
class CaseLabel {
  public:
    explicit CaseLabel(std::string label);
    ~CaseLabel();
};

// Empty when `holds(a, b)`, else the report of the comparison.
template <typename A, typename B, typename Holds>
std::string Compare(const A &a, const B &b, Holds holds, const char *text) {
    if (holds(a, b)) {
        return {};
    }
    return std::string(text) + "\n    actual:   " + Show(a) + "\n    expected: " + Show(b);
}

} // namespace check

#define CHECK_CONCAT2(a, b) a##b
#define CHECK_CONCAT(a, b) CHECK_CONCAT2(a, b)

#define TEST(suite, name)                                                                          \
    static void CHECK_CONCAT(Test_##suite##_, name)();                                             \
    static const ::check::Registration CHECK_CONCAT(registration_##suite##_, name)(                \
        #suite, #name, CHECK_CONCAT(Test_##suite##_, name));                                       \
    static void CHECK_CONCAT(Test_##suite##_, name)()

// The check passes when `ok`; otherwise `on_fail` precedes the report.
#define CHECK_THAT(ok, on_fail, what)                                                              \
    if (ok) {                                                                                      \
    } else                                                                                         \
        on_fail ::check::Failure(__FILE__, __LINE__, what)

// Evaluates each side once.
#define CHECK_BINARY(a, op, b, on_fail)                                                            \
    if (std::string check_report = ::check::Compare(                                               \
            a, b, [](const auto &x, const auto &y) { return x op y; }, #a " " #op " " #b);         \
        check_report.empty()) {                                                                    \
    } else                                                                                         \
        on_fail ::check::Failure(__FILE__, __LINE__, check_report)

#define EXPECT_TRUE(x) CHECK_THAT(x, , "expected true: " #x)
#define EXPECT_FALSE(x) CHECK_THAT(!(x), , "expected false: " #x)
#define EXPECT_EQ(a, b) CHECK_BINARY(a, ==, b, )
#define EXPECT_NE(a, b) CHECK_BINARY(a, !=, b, )
#define EXPECT_LE(a, b) CHECK_BINARY(a, <=, b, )
#define ASSERT_TRUE(x) CHECK_THAT(x, return ::check::Leave() =, "expected true: " #x)
#define ASSERT_EQ(a, b) CHECK_BINARY(a, ==, b, return ::check::Leave() =)
#define ASSERT_NE(a, b) CHECK_BINARY(a, !=, b, return ::check::Leave() =)
#define ADD_FAILURE() ::check::Failure(__FILE__, __LINE__, "failure")
