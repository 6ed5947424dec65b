// Tests of reading hostile input: names that would break a message's one line, documents nested
// deep enough to exhaust a recursive reader, text after the document and members given twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "json_writer.h"
#include "message_quote.h"
#include "run/scenario_parser.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vorn_cli::Json;

// Folds both outcomes of a parse into one string, so that a single comparison covers them:
// "(accepted)" when the text is taken, otherwise the error line. The scenario read is dropped. The
// default file name is the prefix that the expected messages below start with.
std::string Refusal(std::string const& text, std::string const& file_name = "bad.json") {
    vorn_cli::Scenario scenario;
    std::string error;
    if (vorn_cli::ParseScenario(text, file_name, scenario, error)) return "(accepted)";
    return error;
}

/// One line of printable text: no control character, no line or paragraph separator, valid
/// UTF-8 (checked by the JSON library, which refuses anything else).
void ExpectOnePrintableLine(std::string const& message) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and count
    // as below 0x20. Bytes from 0x80 up pass this loop and are left to the checks after it.
    for (char c : message) {
        auto const byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << int(byte) << " in " << message;
    }
    // These sequences are U+2028 and U+2029. All their bytes are above 0x7F, so the loop lets them
    // through and they need a search of their own.
    EXPECT_EQ(message.find("\xE2\x80\xA8"), std::string::npos) << message;
    EXPECT_EQ(message.find("\xE2\x80\xA9"), std::string::npos) << message;
    EXPECT_NO_THROW((void)Json(message).dump()) << "not valid UTF-8: " << message;
}

struct HostileName {
    char const* case_name;
    std::string name;
    std::string quoted;  ///< how a message must show it
    /// Not UTF-8: JSON text holding it is refused as it is read, with the bytes read escaped.
    bool refused_as_text = false;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name when a test fails;
// without it the parameter would be printed as the raw bytes of the struct.
void PrintTo(HostileName const& c, std::ostream* out) {
    *out << c.case_name;
}

// Control characters and separators in valid text become JSON escapes; bytes that are not UTF-8
// become \x escapes. The NUL row gives its length, 7, because a plain literal would end at the
// NUL. The cut falls after 100 characters, not bytes: 300 x and a newline give 100 x and three
// dots, while 99 y and one two-byte character, 101 bytes in all, stay whole.
std::vector<HostileName> const kHostileNames = {
    {"Newline", "elem\nts", R"("elem\nts")"},
    {"Tab", "elem\tts", R"("elem\tts")"},
    {"CarriageReturn", "elem\rts", R"("elem\rts")"},
    {"Nul", std::string("elem\0ts", 7), R"("elem\u0000ts")"},
    {"LineSeparator", "elem\xE2\x80\xA8ts", R"("elem\u2028ts")"},
    {"ParagraphSeparator", "elem\xE2\x80\xA9ts", R"("elem\u2029ts")"},
    {"TerminalEscape", "\x1B[31mred", R"("\u001b[31mred")"},
    {"Delete", "elem\x7Fts", R"("elem\u007fts")"},
    {"QuoteAndBackslash", "a\"b\\c", R"("a\"b\\c")"},
    {"InvalidUtf8", "elem\xFF\xFEts", R"("elem\xff\xfets")", true},
    {"TruncatedUtf8", "elem\xE2\x80", R"("elem\xe2\x80")", true},
    {"OverlongUtf8", "\xC0\xAF", R"("\xc0\xaf")", true},
    {"Surrogate", "\xED\xA0\x80", R"("\xed\xa0\x80")", true},
    {"VeryLong", std::string(300, 'x') + "\n", "\"" + std::string(100, 'x') + "...\""},
    {"LongWithinTheLimit", std::string(99, 'y') + "\xC3\xA9",
     "\"" + std::string(99, 'y') + "\xC3\xA9\""},
    {"PrintableTextOutsideAscii", "\xC3\xA9l\xC3\xA9ment \xE2\x80\x94 \xF0\x9F\x94\xA9",
     "\"\xC3\xA9l\xC3\xA9ment \xE2\x80\x94 \xF0\x9F\x94\xA9\""},
};

struct FileNameCase {
    char const* case_name;
    std::string name;
    std::string escaped;  ///< how a file written for other programs carries it
    // The default is the largest size_t, so a row that gives no limit is not cut and the size
    // check holds trivially.
    std::size_t max_bytes = std::string::npos;
};

void PrintTo(FileNameCase const& c, std::ostream* out) {
    *out << c.case_name;
}

class FileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameTest, KeepsPrintableTextAndEscapesTheRest) {
    FileNameCase const& c = GetParam();
    std::string const escaped = vorn_cli::EscapeName(c.name, c.max_bytes);
    EXPECT_EQ(escaped, c.escaped);
    // The limit applies to the escaped text including its dots, not to the name passed in.
    EXPECT_LE(escaped.size(), c.max_bytes);
    for (char byte : escaped)
        EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << escaped;
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    ::testing::Values(
        FileNameCase{"Newline", "wall\nleft", R"(wall\u000aleft)"},
        FileNameCase{"TabAndReturn", "a\tb\r", R"(a\u0009b\u000d)"},
        FileNameCase{"Nul", std::string("a\0b", 3), R"(a\u0000b)"},
        FileNameCase{"TerminalEscape", "\x1B[31mred", R"(\u001b[31mred)"},
        FileNameCase{"C1Control",
                     "a\xC2\x9B"
                     "b",
                     R"(a\u009bb)"},
        FileNameCase{"QuoteBackslashMarkup", "say \"hi\" \\ <b>&amp;</b>",
                     "say \"hi\" \\ <b>&amp;</b>"},
        FileNameCase{"InvalidUtf8", "caf\xE9", R"(caf\xe9)"},
        FileNameCase{"TextOutsideAscii", "\xC3\xA9l\xC3\xA9ment \xE2\x80\x94",
                     "\xC3\xA9l\xC3\xA9ment \xE2\x80\x94"},
        FileNameCase{"CutAtTheLimit", std::string(20, 'x'), std::string(7, 'x') + "...", 10},
        FileNameCase{"FitsTheLimitExactly", std::string(10, 'x'), std::string(10, 'x'), 10},
        FileNameCase{"CutBeforeAWholeEscape", "abcdef\x1B", "abcdef...", 10},
        FileNameCase{"CutBeforeAWholeCharacter", "abcd\xC3\xA9\xC3\xA9\xC3\xA9", "abcd...", 8}),
    [](auto const& info) { return std::string(info.param.case_name); });

class HostileNameTest : public ::testing::TestWithParam<HostileName> {
protected:
    /// The JSON text of `name` as a string: escaped where JSON requires it, invalid UTF-8 as
    /// the raw bytes that a hostile file would hold.
    static std::string JsonString(std::string const& name) {
        std::string text = "\"";
        for (char c : name) {
            auto const byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                text += escape;
            } else {
                text += c;
            }
        }
        return text + "\"";
    }

    /// `message` is what a scenario with the name in it must give: the place and `reason`, or
    /// for a name that is not UTF-8 the reader's refusal of the text.
    static void ExpectRefusal(std::string const& message, std::string const& expected) {
        ExpectOnePrintableLine(message);
        if (!GetParam().refused_as_text) {
            EXPECT_EQ(message, expected);
            return;
        }
        // The column depends on where the bad byte lands, which varies with the test and the name,
        // so only the start and the reason are compared.
        EXPECT_THAT(message, StartsWith("bad.json: line 1, column "));
        EXPECT_THAT(message, HasSubstr("ill-formed UTF-8 byte; last read: '"));
    }

    // `record_member` is spliced in after the elements, so it must be empty or bring its own
    // leading comma; `call` must be complete JSON text, quotes included.
    static std::string Scenario(std::string const& record_member, std::string const& call) {
        return R"({"record": {"nodes": [], "elements": [])" + record_member +
               R"(}, "steps": [{"call": )" + call + "}]}";
    }
};

// The name goes straight to the quoting function, so rows that are not UTF-8 are compared with
// their \x form, which a test through JSON text cannot reach.
TEST_P(HostileNameTest, IsQuotedEscapedOnOneLine) {
    EXPECT_EQ(vorn_cli::QuoteForMessage(GetParam().name), GetParam().quoted);
}

TEST_P(HostileNameTest, InAMemberNameGivesOneEscapedLine) {
    std::string const name = JsonString(GetParam().name);
    ExpectRefusal(Refusal(Scenario(", " + name + ": 1", "\"setup\"")),
                  "bad.json: record." + GetParam().quoted + ": unknown member");
}

TEST_P(HostileNameTest, InANestedMemberNameGivesOneEscapedLine) {
    std::string const name = JsonString(GetParam().name);
    ExpectRefusal(Refusal(Scenario(R"(, "filler": {"nodes": [{"label": 1, "xyz": [0, 0, 0], )" +
                                       name + ": []}]}",
                                   "\"filler\"")),
                  "bad.json: record.filler.nodes[0]." + GetParam().quoted + ": unknown member");
}

TEST_P(HostileNameTest, AsAnOperationNameGivesOneEscapedLine) {
    ExpectRefusal(Refusal(Scenario("", JsonString(GetParam().name))),
                  "bad.json: steps[0].call: unknown operation " + GetParam().quoted +
                      " (setup, update, filler, range)");
}

// A file name does not pass through the JSON reader, so every row is held to its quoted form. The
// text "[]" is valid JSON of the wrong type, which gives a fixed reason after the name.
TEST_P(HostileNameTest, AsAFileNameGivesOneEscapedLine) {
    std::string const message = Refusal("[]", GetParam().name);
    ExpectOnePrintableLine(message);
    EXPECT_EQ(message, GetParam().quoted + ": expected an object, got an array");
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest, ::testing::ValuesIn(kHostileNames),
                         [](auto const& info) { return std::string(info.param.case_name); });

// Path characters, the backslash among them, need no quotes; a space does, and an empty name is
// quoted so that it remains visible. Plain tests can share the suite name because the
// parameterized ones are registered under the prefix "Names/".
TEST(HostileNameTest, PlainNamesAndPathsStayAsTheyAre) {
    EXPECT_EQ(vorn_cli::NameForMessage("examples/scenarios/filler.json"),
              "examples/scenarios/filler.json");
    EXPECT_EQ(vorn_cli::NameForMessage(R"(C:\scenarios\filler.json)"),
              R"(C:\scenarios\filler.json)");
    EXPECT_EQ(vorn_cli::NameForMessage("my scenario.json"), R"("my scenario.json")");
    EXPECT_EQ(vorn_cli::NameForMessage(""), R"("")");
}

// The string is left open and holds an invalid byte, an escape character and a newline, none of
// which may reach the message raw.
TEST(HostileNameTest, ASyntaxErrorQuotingRawBytesGivesOneLine) {
    std::string const message = Refusal("{\"record\": \"abc\xFF\x1B\n");
    ExpectOnePrintableLine(message);
    EXPECT_THAT(message, StartsWith("bad.json: line 1, column "));
}

// ---------------------------------------------------------------------------------------------
// Hostile documents

std::string Nested(std::size_t levels) {
    // The object is the first level, so the text nests `levels` + 1 deep.
    return R"({"a": )" + std::string(levels, '[') + std::string(levels, ']') + R"(, "b": 0})";
}

// The text before the first bracket takes 6 columns, so bracket n stands at column 6 + n and opens
// level n + 1. Bracket 64 opens level 65, hence column 70.
TEST(HostileDocumentTest, NestingDeeperThanTheLimitIsRefusedBeforeAnyValueIsBuilt) {
    // 100,000 levels once overflowed the stack of a recursive copy (6,000 under the sanitizers).
    EXPECT_EQ(Refusal(Nested(100000)), "bad.json: line 1, column 70: nested deeper than 64 levels");
    EXPECT_EQ(Refusal(Nested(63)), "bad.json: a: unknown member")
        << "64 levels, the document's object included, are read";
    EXPECT_THAT(Refusal(Nested(64)), HasSubstr("nested deeper than 64 levels"));
}

TEST(HostileDocumentTest, BracketsInsideStringsDoNotCountAsNesting) {
    // The escaped quote in the member name checks that the depth count does not take it for the
    // end of the string and then count the brackets after it.
    std::string const text = R"({"record": {"nodes": [], "elements": []}, "steps": [],
                                 "x\"[[[": ")" +
                             std::string(1000, '[') + R"("})";
    EXPECT_EQ(Refusal(text), R"(bad.json: "x\"[[[": unknown member)");
}

// The valid text is 54 characters long, so the NUL stands at column 55; in the next case the space
// is at 55 and the refused "g" at 56.
TEST(HostileDocumentTest, ANulByteAfterTheDocumentIsRefused) {
    std::string const valid = R"({"record": {"nodes": [], "elements": []}, "steps": []})";
    ASSERT_EQ(Refusal(valid), "(accepted)");
    // The length of 8 is needed: built from the bare literal, the string would be empty and
    // nothing would be appended.
    EXPECT_EQ(Refusal(valid + std::string("\0garbage", 8)),
              "bad.json: line 1, column 55: a NUL byte, which JSON text cannot hold");
    EXPECT_THAT(Refusal(valid + " garbage"),
                StartsWith("bad.json: line 1, column 56: syntax error"));
    EXPECT_EQ(Refusal(valid + " \n\t"), "(accepted)") << "white space may follow";
}

TEST(HostileDocumentTest, AMemberGivenTwiceIsRefusedNamingIt) {
    // The first value also has the wrong type and required members are absent, yet the repetition
    // is what gets reported.
    EXPECT_EQ(Refusal(R"({"record": {"calc_mode": "zero", "calc_mode": 0}})"),
              "bad.json: record.calc_mode: given twice");
    // Repetition is judged within one object: the face of element 0 does not count against that of
    // element 1, which itself gives the member twice.
    EXPECT_EQ(Refusal(R"({"record": {"nodes": [], "elements": [{"face": 1}, {"face": 2,
                         "nodes": [0, 0, 0], "face": 3}]}, "steps": []})"),
              "bad.json: record.elements[1].face: given twice");
    EXPECT_EQ(Refusal(R"({"steps": [], "steps": []})"), "bad.json: steps: given twice");
}

}  // namespace
