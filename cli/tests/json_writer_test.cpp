// Tests of the JSON writer: reals shortest and always as reals, values that are not finite as
// strings, and the one-line-when-it-fits layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "json_writer.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vorn_cli::Json;

// ---------------------------------------------------------------------------------------------
// The JSON writer

struct RealCase {
    double value;
    char const* text;
};

// Whole numbers gain ".0" so that they read back as reals; 1e+21 needs none, since its exponent
// already marks it. The last row holds the smallest positive and the largest finite double.
TEST(JsonWriterTest, WritesRealsShortestAndAlwaysAsReals) {
    RealCase const cases[] = {
        {2.0, "2.0"},           {-0.0, "-0.0"},
        {0.0, "0.0"},           {0.1, "0.1"},
        {-2.5, "-2.5"},         {1e-10, "1e-10"},
        {9.9e-11, "9.9e-11"},   {1.0 / 3.0, "0.3333333333333333"},
        {123456.0, "123456.0"}, {1e21, "1e+21"},
        {5e-324, "5e-324"},     {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (RealCase const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vorn_cli::FormatReal(c.value), c.text);
    }
}

TEST(JsonWriterTest, RealsReadBackToTheSameBits) {
    // The fixed seed gives the same patterns on every run, so a failure can be repeated.
    std::mt19937_64 bits(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Random bits, unlike random values from a range, reach exponents of every size and both
        // signs.
        std::uint64_t pattern = bits();
        double value;
        std::memcpy(&value, &pattern, sizeof value);
        // Infinities and NaNs, the patterns whose exponent bits are all ones, have no numeric text
        // to read back.
        if (!std::isfinite(value)) continue;
        std::string const text = vorn_cli::FormatReal(value);
        double back = 0;
        auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        // Reading must use up the whole text; a number followed by stray characters would
        // otherwise pass.
        ASSERT_EQ(read.ptr, text.data() + text.size()) << text;
        std::uint64_t back_pattern;
        std::memcpy(&back_pattern, &back, sizeof back);
        // Bits are compared because == would accept 0.0 for -0.0.
        ASSERT_EQ(back_pattern, pattern) << text;
    }
}

TEST(JsonWriterTest, WritesValuesThatAreNotFiniteAsStrings) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(vorn_cli::Number(nan), Json("nan"));
    EXPECT_EQ(vorn_cli::Number(-nan), Json("nan")) << "the sign of a NaN is not shown";
    EXPECT_EQ(vorn_cli::Number(-inf), Json("-inf"));
    // The values are put in raw, not through Number, so this checks that the writer itself
    // converts them inside a container.
    Json document = {{"raw", {nan, inf, -inf}}};
    EXPECT_EQ(vorn_cli::WriteJson(document), "{\"raw\": [\"nan\", \"inf\", \"-inf\"]}\n");
}

TEST(JsonWriterTest, KeepsShortContainersOnOneLineAndBreaksLongOnes) {
    Json document = Json::object();
    document["zeta"] = 1;
    document["alpha"] = {{"file", "a\\b"}, {"xyz", {0.0, -0.0, 2.5}}};
    Json longer = Json::array();
    // Forty three-digit numbers with their separators and brackets take 200 columns on one line,
    // well over the 120 where the layout breaks.
    for (int i = 0; i < 40; ++i)
        longer.push_back(100 + i);
    document["long"] = longer;
    std::string const text = vorn_cli::WriteJson(document);

    // "zeta" comes before "alpha", so members keep the order in which they were added.
    EXPECT_THAT(text, StartsWith("{\n  \"zeta\": 1,\n  \"alpha\": {\"file\": \"a\\\\b\", "
                                 "\"xyz\": [0.0, -0.0, 2.5]},\n  \"long\": [\n    100,\n"));
    EXPECT_THAT(text, HasSubstr("    138,\n    139\n  ]\n}\n"));
    EXPECT_EQ(Json::parse(text), document) << "the text reads back as the document";
}

// ---------------------------------------------------------------------------------------------
// Documents given piece by piece

/// Gives `value` to `out`, each container either whole or opened and closed around its items as
/// `whole` picks.
template <class Pick>
void Give(Json const& value, vorn_cli::JsonOut& out, Pick& whole) {
    // Scalars go out whole without asking `whole`, so the picker is consulted once for each
    // container reached.
    if (!value.is_structured() || whole()) {
        out.Value(value);
        return;
    }
    if (value.is_object()) {
        out.BeginObject();
        for (auto member = value.begin(); member != value.end(); ++member) {
            out.Key(member.key());
            Give(member.value(), out, whole);
        }
    } else {
        out.BeginArray();
        for (Json const& item : value)
            Give(item, out, whole);
    }
    // One End closes either kind of container, after all its items or members have been given.
    out.End();
}

/// A document of random shape whose containers' one-line forms lie around the 120 columns where
/// the layout changes.
Json RandomDocument(std::mt19937& random, int depth) {
    // From depth 5 on only the four scalar kinds can be drawn, which ends the recursion. Above
    // that, kind 4 is an array and kinds 5 and 6 are both objects.
    int const kind = static_cast<int>(random() % (depth >= 5 ? 4 : 7));
    switch (kind) {
        case 0:
            return static_cast<int>(random() % 100000) - 500;
        case 1:
            return std::string(random() % 40, 'a' + static_cast<char>(random() % 26));
        case 2:
            return 0.5 * static_cast<double>(random() % 1000);
        case 3:
            return random() % 2 == 0 ? Json(nullptr) : Json(random() % 2 == 0);
        case 4: {
            Json array = Json::array();
            for (int i = static_cast<int>(random() % 12); i > 0; --i)
                array.push_back(RandomDocument(random, depth + 1));
            return array;
        }
        default: {
            Json object = Json::object();
            // Keys may repeat, in which case the later value replaces the earlier one; an object
            // thus has at most seven members.
            for (int i = static_cast<int>(random() % 8); i > 0; --i)
                object["k" + std::to_string(random() % 1000) + std::string(random() % 12, '_')] =
                    RandomDocument(random, depth + 1);
            return object;
        }
    }
}

TEST(JsonTextOutTest, WritesWhatWriteJsonWritesByteForByteHoweverTheDocumentIsGiven) {
    std::mt19937 random(20261226);
    for (int i = 0; i < 3000; ++i) {
        Json const document = RandomDocument(random, 0);
        std::string const expected = vorn_cli::WriteJson(document);
        // A share of 0 opens and closes each container piece by piece, 100 hands over the document
        // in one call, and 30 mixes the two at random depths.
        for (int share : {0, 30, 100}) {
            SCOPED_TRACE("document " + std::to_string(i) + ", whole " + std::to_string(share) +
                         "%\n" + expected);
            std::string text;
            std::size_t pieces = 0;
            vorn_cli::JsonTextOut out([&](std::string_view piece) {
                text += piece;
                ++pieces;
            });
            auto whole = [&] { return static_cast<int>(random() % 100) < share; };
            Give(document, out, whole);
            ASSERT_EQ(text, expected);
            ASSERT_GE(pieces, 1u);

            vorn_cli::JsonValueOut value;
            // The picker draws afresh, so the value is usually built from a different division of
            // the document than the text was.
            Give(document, value, whole);
            ASSERT_EQ(value.Take(), document);
        }
    }
}

TEST(JsonTextOutTest, HoldsNoMoreThanAPieceOfALongDocument) {
    std::size_t largest = 0;
    std::string text;
    vorn_cli::JsonTextOut out([&](std::string_view piece) {
        largest = std::max(largest, piece.size());
        text += piece;
    });
    Json document = Json::object();
    document["items"] = Json::array();
    out.BeginObject();
    out.Key("items");
    out.BeginArray();
    for (int i = 0; i < 100000; ++i) {
        Json item = {{"tag", i}, {"xyz", {0.5 * i, -1.0, 2.0}}};
        // The document takes its copy before `item` is moved into the writer below; swapping the
        // two would store a moved-from value.
        document["items"].push_back(item);
        out.Value(std::move(item));
    }
    // The first End closes the items array, the second the outer object.
    out.End();
    out.End();
    EXPECT_EQ(text, vorn_cli::WriteJson(document));
    // The text must span many chunks, or the bound on the largest piece would show little. A piece
    // may run past the chunk size, but by less than another whole chunk.
    EXPECT_GT(text.size(), 20 * vorn_cli::JsonTextOut::kJsonChunk);
    EXPECT_LT(largest, 2 * vorn_cli::JsonTextOut::kJsonChunk);
}

}  // namespace
