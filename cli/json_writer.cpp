// Writing the program's JSON documents: real formatting and the one-line-when-it-fits layout.
#include "json_writer.h"

#include <cassert>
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

Json* JsonValueOut::Slot() {
    if (m_open.empty()) return &m_document;
    Json& open = *m_open.back();
    if (open.is_array()) {
        open.push_back(nullptr);
        return &open.back();
    }
    return &open[m_key];
}

void JsonValueOut::BeginObject() {
    Json* slot = Slot();
    *slot = Json::object();
    m_open.push_back(slot);
}

void JsonValueOut::BeginArray() {
    Json* slot = Slot();
    *slot = Json::array();
    m_open.push_back(slot);
}

void JsonValueOut::Key(std::string const& key) {
    m_key = key;
}

void JsonValueOut::Value(Json value) {
    *Slot() = std::move(value);
}

void JsonValueOut::End() {
    assert(!m_open.empty());
    m_open.pop_back();
}

// How the text follows WriteJson: a container is laid out (one item per line) exactly when its
// one-line form is longer than the room its line leaves. A container held whole until it is
// closed is handed to AppendLaidOut, which decides as WriteJson does. One is laid out early only
// once its one-line form is longer than the room it would have even with nothing after it, which
// WriteJson lays out whatever follows; and then so is every container around it, whose one-line
// form holds the longer one of its item (beginning with its bracket and key, it can only be
// longer than the room its own line leaves).
JsonTextOut::JsonTextOut(Sink sink) : m_sink(std::move(sink)) {}

void JsonTextOut::BeginObject() {
    Begin(true);
}

void JsonTextOut::BeginArray() {
    Begin(false);
}

void JsonTextOut::Key(std::string const& key) {
    m_key = key;
}

void JsonTextOut::Value(Json value) {
    if (m_open.empty()) {
        AppendLaidOut(value, 0, 0, 0, m_buffer);
        Emit("\n");
        Flush();
        return;
    }
    Add(TakeKey(), std::move(value));
}

void JsonTextOut::End() {
    assert(!m_open.empty());
    Level& level = m_open.back();
    if (!level.laid_out) {
        Json held = std::move(level.held);
        std::string key = std::move(level.own_key);
        m_open.pop_back();
        if (m_open.empty()) {
            Value(std::move(held));
            return;
        }
        Add(std::move(key), std::move(held));
        return;
    }
    // A container is laid out only once it holds an item, so one line ends here.
    if (level.waiting) WriteWaiting(level, 0);
    Emit("\n");
    m_buffer.append(level.indent, ' ');
    Emit(level.object ? "}" : "]");
    m_open.pop_back();
    if (!m_open.empty()) {
        m_open.back().written = true;
        return;
    }
    Emit("\n");
    Flush();
}

void JsonTextOut::Begin(bool object) {
    Level level;
    level.object = object;
    level.held = object ? Json::object() : Json::array();
    level.own_key = TakeKey();
    if (!m_open.empty()) {
        Level& parent = m_open.back();
        if (parent.laid_out) EndItem(parent);
        level.indent = parent.indent + kIndent;
        std::string key;
        if (parent.object) AppendString(level.own_key, key);
        level.column = level.indent + (parent.object ? key.size() + 2 : 0);
    }
    m_open.push_back(std::move(level));
}

std::string JsonTextOut::TakeKey() {
    assert(m_open.empty() || m_open.back().object || m_key.empty());
    return std::move(m_key);
}

void JsonTextOut::Add(std::string key, Json value) {
    Level& level = m_open.back();
    if (level.laid_out) {
        EndItem(level);
        level.last_key = std::move(key);
        level.last = std::move(value);
        level.waiting = true;
        return;
    }
    if (level.object) {
        level.held[key] = std::move(value);
    } else {
        level.held.push_back(std::move(value));
    }
    std::size_t const room = level.column < kWidth ? kWidth - level.column : 0;
    std::string flat;
    if (!AppendFlat(level.held, flat, room)) LayOut(m_open.size() - 1);
}

void JsonTextOut::LayOut(std::size_t index) {
    if (index > 0) {
        Level& parent = m_open[index - 1];
        if (!parent.laid_out) LayOut(index - 1);
        EndItem(parent);
        m_buffer.append(parent.indent + kIndent, ' ');
        if (parent.object) {
            AppendString(m_open[index].own_key, m_buffer);
            Emit(": ");
        }
    }
    Level& level = m_open[index];
    Emit(level.object ? "{\n" : "[\n");
    level.laid_out = true;
    Json held = std::move(level.held);
    level.held = Json();
    for (auto item = held.begin(); item != held.end(); ++item) {
        EndItem(level);
        level.last_key = level.object ? item.key() : std::string();
        level.last = std::move(item.value());
        level.waiting = true;
    }
}

void JsonTextOut::EndItem(Level& level) {
    if (level.waiting) {
        WriteWaiting(level, 1);
        Emit(",\n");
    } else if (level.written) {
        Emit(",\n");
    }
    level.written = false;
}

void JsonTextOut::WriteWaiting(Level& level, std::size_t trailer) {
    std::size_t const inner = level.indent + kIndent;
    m_buffer.append(inner, ' ');
    std::size_t const start = m_buffer.size();
    if (level.object) {
        AppendString(level.last_key, m_buffer);
        m_buffer += ": ";
    }
    std::size_t const key_width = m_buffer.size() - start;
    AppendLaidOut(level.last, inner, inner + key_width, trailer, m_buffer);
    level.last = Json();
    level.waiting = false;
    Emit("");
}

void JsonTextOut::Emit(std::string_view text) {
    m_buffer += text;
    if (m_buffer.size() >= kJsonChunk) Flush();
}

void JsonTextOut::Flush() {
    if (m_buffer.empty()) return;
    m_sink(m_buffer);
    m_buffer.clear();
}

}  // namespace vorn_cli
