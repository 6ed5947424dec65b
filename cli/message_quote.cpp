// Escaping and quoting input text for one-line messages.
#include "message_quote.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vorn_cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

/// The length of the valid UTF-8 sequence at the start of `text` and its code point; 0 when the
/// first byte does not start one (a stray continuation byte, an overlong form, a surrogate, a
/// value above U+10FFFF or a sequence cut short).
std::size_t Utf8Sequence(std::string_view text, std::uint32_t& code_point) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t const lead = byte(0);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    bool const surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < minimum || surrogate || code_point > 0x10FFFF) return 0;
    return length;
}

void AppendUnicodeEscape(std::uint32_t code_point, std::string& out) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(code_point >> shift) & 0xFu];
}

/// How a character is escaped: for a message (quotes, backslashes and the short forms of
/// line breaks and tabs too) or for a name in a file (only what is not printable text).
enum class Escapes { Message, Name };

/// The short escape of a character that a message escapes beyond what is not printable, or null.
char const* MessageEscape(std::uint32_t code_point) {
    switch (code_point) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

/// Appends the character at the start of `text` escaped; returns how many bytes it took.
std::size_t AppendEscaped(std::string_view text, std::string& out,
                          Escapes escapes = Escapes::Message) {
    std::uint32_t code_point = 0;
    std::size_t const length = Utf8Sequence(text, code_point);
    if (length == 0) {
        auto const byte = static_cast<std::uint8_t>(text[0]);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xFu];
        return 1;
    }
    if (escapes == Escapes::Message) {
        if (char const* escape = MessageEscape(code_point)) {
            out += escape;
            return length;
        }
    }
    bool const control = code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
    if (control || code_point == 0x2028 || code_point == 0x2029) {
        AppendUnicodeEscape(code_point, out);
        return length;
    }
    out.append(text.data(), length);
    return length;
}

bool PlainNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '/' || c == '-' || c == ':' || c == '\\';
}

}  // namespace

std::string EscapeForMessage(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        at += AppendEscaped(text.substr(at), out);
    return out;
}

std::string QuoteForMessage(std::string_view text) {
    std::string out = "\"";
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < kMaxQuotedCharacters;
         ++characters)
        at += AppendEscaped(text.substr(at), out);
    if (at < text.size()) out += "...";
    out += '"';
    return out;
}

std::string EscapeName(std::string_view name, std::size_t max_bytes) {
    std::string out;
    std::vector<std::size_t> ends;  // where each character's escaped form ends
    for (std::size_t at = 0; at < name.size();) {
        at += AppendEscaped(name.substr(at), out, Escapes::Name);
        ends.push_back(out.size());
    }
    if (out.size() <= max_bytes) return out;
    std::size_t const room = max_bytes > 3 ? max_bytes - 3 : 0;
    std::size_t keep = 0;
    for (std::size_t end : ends) {
        if (end > room) break;
        keep = end;
    }
    out.resize(keep);
    return out + "...";
}

std::string NameForMessage(std::string_view name) {
    bool const plain = !name.empty() && name.size() <= kMaxQuotedCharacters &&
                       std::all_of(name.begin(), name.end(), PlainNameCharacter);
    return plain ? std::string(name) : QuoteForMessage(name);
}

}  // namespace vorn_cli
