// Tests of the JSON writer: reals shortest and always as reals, values that are not finite as
// strings, and the one-line-when-it-fits layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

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
    std::mt19937_64 bits(20240611);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t pattern = bits();
        double value;
        std::memcpy(&value, &pattern, sizeof value);
        if (!std::isfinite(value)) continue;
        std::string const text = vorn_cli::FormatReal(value);
        double back = 0;
        auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(read.ptr, text.data() + text.size()) << text;
        std::uint64_t back_pattern;
        std::memcpy(&back_pattern, &back, sizeof back);
        ASSERT_EQ(back_pattern, pattern) << text;
    }
}

TEST(JsonWriterTest, WritesValuesThatAreNotFiniteAsStrings) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(vorn_cli::Number(nan), Json("nan"));
    EXPECT_EQ(vorn_cli::Number(-nan), Json("nan")) << "the sign of a NaN is not shown";
    EXPECT_EQ(vorn_cli::Number(-inf), Json("-inf"));
    Json document = {{"raw", {nan, inf, -inf}}};
    EXPECT_EQ(vorn_cli::WriteJson(document), "{\"raw\": [\"nan\", \"inf\", \"-inf\"]}\n");
}

TEST(JsonWriterTest, KeepsShortContainersOnOneLineAndBreaksLongOnes) {
    Json document = Json::object();
    document["zeta"] = 1;
    document["alpha"] = {{"file", "a\\b"}, {"xyz", {0.0, -0.0, 2.5}}};
    Json longer = Json::array();
    for (int i = 0; i < 40; ++i)
        longer.push_back(100 + i);
    document["long"] = longer;
    std::string const text = vorn_cli::WriteJson(document);

    EXPECT_THAT(text, StartsWith("{\n  \"zeta\": 1,\n  \"alpha\": {\"file\": \"a\\\\b\", "
                                 "\"xyz\": [0.0, -0.0, 2.5]},\n  \"long\": [\n    100,\n"));
    EXPECT_THAT(text, HasSubstr("    138,\n    139\n  ]\n}\n"));
    EXPECT_EQ(Json::parse(text), document) << "the text reads back as the document";
}

}  // namespace
