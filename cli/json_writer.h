// The JSON documents of the command-line program: ordered members, reals that read back to the
// same bits, values that are not finite as strings, and a layout that is the same on every
// platform, so that a document can be compared byte for byte with one checked in.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vorn_cli {

/// A JSON value whose object members keep the order in which they were added.
using Json = nlohmann::ordered_json;

/// `value` as a document carries a real: the number itself when it is finite, else the string
/// "nan" (whatever the sign bit), "inf" or "-inf".
Json Number(double value);

/// The shortest text that reads back as exactly `value`, always with a fraction or an exponent so
/// that it reads as a real: "2.0", "-0.0", "0.1", "1e-10", "1e+21". Not finite: nan, inf or -inf
/// (bare, for the caller to quote).
std::string FormatReal(double value);

/// The document as text, ending in a newline. An object or array whose one-line form fits in 120
/// columns is written on one line; a longer one gets one member per line, indented by two spaces.
/// Reals are written with `FormatReal`, those that are not finite as the strings of `Number`;
/// text that is not valid UTF-8 has its bad bytes replaced by U+FFFD.
std::string WriteJson(Json const& document);

}  // namespace vorn_cli
