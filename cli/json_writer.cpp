// Writing the program's JSON documents: real formatting and the one-line-when-it-fits layout.
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace vorn_cli {

namespace {

constexpr std::size_t kWidth = 120;
constexpr std::size_t kIndent = 2;

char const* NonFiniteName(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}

void AppendString(std::string const& text, std::string& out) {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendScalar(Json const& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float: {
            double real = value.get<double>();
            if (std::isfinite(real)) {
                out += FormatReal(real);
                return;
            }
            out += '"';
            out += NonFiniteName(real);
            out += '"';
            return;
        }
        case Json::value_t::string:
            AppendString(value.get_ref<std::string const&>(), out);
            return;
        default:
            out += "null";
            return;
    }
}

/// Appends the one-line form of `value`; stops with false as soon as `out` is longer than `limit`.
bool AppendFlat(Json const& value, std::string& out, std::size_t limit) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (!first) out += ", ";
            first = false;
            AppendString(member.key(), out);
            out += ": ";
            if (!AppendFlat(member.value(), out, limit)) return false;
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (Json const& item : value) {
            if (!first) out += ", ";
            first = false;
            if (!AppendFlat(item, out, limit)) return false;
        }
        out += ']';
    } else {
        AppendScalar(value, out);
    }
    return out.size() <= limit;
}

/// Appends `value` starting at `column` of a line whose members are indented by `indent`;
/// `trailer` characters (a comma) follow it on the same line.
void AppendLaidOut(Json const& value, std::size_t indent, std::size_t column, std::size_t trailer,
                   std::string& out) {
    std::size_t room = column + trailer < kWidth ? kWidth - column - trailer : 0;
    std::string flat;
    if (!value.is_structured() || value.empty() || AppendFlat(value, flat, room)) {
        if (flat.empty()) AppendFlat(value, flat, std::string::npos);
        out += flat;
        return;
    }
    std::size_t inner = indent + kIndent;
    bool const object = value.is_object();
    out += object ? "{\n" : "[\n";
    std::size_t left = value.size();
    for (auto member = value.begin(); member != value.end(); ++member) {
        --left;
        out.append(inner, ' ');
        std::size_t start = out.size();
        if (object) {
            AppendString(member.key(), out);
            out += ": ";
        }
        std::size_t key_width = out.size() - start;
        AppendLaidOut(member.value(), inner, inner + key_width, left > 0 ? 1 : 0, out);
        out += left > 0 ? ",\n" : "\n";
    }
    out.append(indent, ' ');
    out += object ? '}' : ']';
}

}  // namespace

Json Number(double value) {
    if (std::isfinite(value)) return Json(value);
    return Json(NonFiniteName(value));
}

std::string FormatReal(double value) {
    if (!std::isfinite(value)) return NonFiniteName(value);
    // Not the JSON library's own printing: its Grisu2 writes some reals longer than their
    // shortest form (4.1752050594835004e+78 for 4.1752050594835e+78) and large reals with an
    // exponent where their plain digits are shorter; to_chars gives the shortest text always.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // The shortest form of a whole number has neither a point nor an exponent.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string WriteJson(Json const& document) {
    std::string out;
    AppendLaidOut(document, 0, 0, 0, out);
    out += '\n';
    return out;
}

}  // namespace vorn_cli
