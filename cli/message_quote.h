// Quoting input text in the program's messages: whatever a scenario, a file name or a command line
// holds, a message that quotes it stays one line of printable text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn_cli {

/// The longest quote a message holds, in characters of the input; a longer one is cut there and
/// ends in "...".
constexpr std::size_t kMaxQuotedCharacters = 100;

/// `text` escaped as a JSON string's contents: `"` and `\` with a backslash, control characters
/// as \n, \t, \r or \u00XX, U+007F, U+2028 and U+2029 as \u007f, \u2028 and \u2029, and every
/// byte that is not part of valid UTF-8 as \xHH. Printable text (other characters outside ASCII
/// included) stays as it is.
std::string EscapeForMessage(std::string_view text);

/// `text` between double quotes, escaped as `EscapeForMessage` does, cut after
/// `kMaxQuotedCharacters` characters with "..." before the closing quote:
///   elem<LF>ts  ->  "elem\nts"
std::string QuoteForMessage(std::string_view text);

/// A name as a file written for other programs carries it: control characters (those of
/// `EscapeForMessage`: C0, U+007F, C1, U+2028, U+2029, NUL included) as \u00XX, and every byte
/// that is not part of valid UTF-8 as \xHH; every other character, quotes and backslashes
/// included, as it is. A name whose escaped form would pass `max_bytes` bytes is cut after the
/// last whole character that leaves room for the "..." that ends it. A file format adds its own
/// quoting to this.
///   face<ESC>[31m  ->  face\u001b[31m
std::string EscapeName(std::string_view name, std::size_t max_bytes = std::string::npos);

/// A name as a message shows it: as it stands when it is short and made only of letters, digits
/// and `_ . / -` (member names, tags, ordinary file names), else quoted by `QuoteForMessage`.
std::string NameForMessage(std::string_view name);

}  // namespace vorn_cli
