// String sets: which texts a structure's set yields and where the next
// structure begins after it.
#include <gtest/gtest.h>

#include "reader/reader.h"
#include "support/fixture.h"

namespace {

Bytes Text(const std::string &s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

TEST(StringSetTest, TextsUpToTheTerminatingPairAndTheNextStructureAfterIt) {
    const std::string longText(300, 'x');
    struct Case {
        const char *what;
        Bytes set; // the bytes after the formatted area
        std::vector<std::string> texts;
    } cases[] = {
        {"empty set", {0, 0}, {}},
        {"one text", Concat({Text("a"), {0}}), {"a"}},
        {"three texts",
         Concat({Text("first"), Text("second text"), Text("3"), {0}}),
         {"first", "second text", "3"}},
        {"long text", Concat({Text(longText), {0}}), {longText}},
        // A set that starts with one NUL has no texts; it still ends at the
        // first pair of NULs, after the text that follows.
        {"empty first text", Concat({{0}, Text("b"), {0}}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // OEM strings (type 11, Length 5) counting three texts, then a board.
        Bytes oem = Concat({{11, 5, 1, 0, 3}, c.set});
        AttachedTable t(Concat({oem, Structure(2, 2, {1, 0, 0, 0}, {"next"})}));
        const DMI_OEMStrings *r = FirstRecord<DMI_OEMStrings>();
        ASSERT_NE(r, nullptr);
        for (std::size_t i = 0; i < 3; ++i) {
            if (i < c.texts.size()) {
                EXPECT_STREQ(r->Strings[i], c.texts[i].c_str());
            } else {
                EXPECT_EQ(r->Strings[i], nullptr);
            }
        }
        ASSERT_NE(FirstRecord<DMI_BaseBoardInfo>(), nullptr);
        EXPECT_STREQ(FirstRecord<DMI_BaseBoardInfo>()->Manufacturer, "next");
    }
}

} // namespace
