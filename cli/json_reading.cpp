// The strict JSON reader and the checked value readers.
#include "json_reading.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "message_quote.h"

namespace vorn_cli {

namespace {

/// What the parser below would not refuse, checked byte by byte, in one pass and without
/// recursion: a NUL byte, which it takes for the end of the text (JSON text holds none, not even
/// inside a string), and nesting deeper than the limit, both before any value is built. Bytes may
/// come in pieces; places are counted as the parser counts them.
class ByteChecks {
public:
    // Line, depth and string state carry over between calls, so a string or an escape may begin in
    // one piece and end in the next. Pieces must come in file order.
    void Feed(char const* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++m_offset)
            Check(bytes[i]);
    }

private:
    void Check(char c) {
        // Tested before the string state, so a NUL inside a string is refused too.
        if (c == '\0') Fail("", Position() + ": a NUL byte, which JSON text cannot hold");
        if (c == '\n') {
            ++m_line;
            m_line_start = m_offset + 1;
        }
        if (m_in_string) {
            if (m_escaped) {
                m_escaped = false;
            } else if (c == '\\') {
                m_escaped = true;
            } else if (c == '"') {
                m_in_string = false;
            }
            return;
        }
        if (c == '"') {
            m_in_string = true;
        } else if (c == '[' || c == '{') {
            // Arrays and objects share one count, and exactly kMaxJsonNesting open levels still
            // pass.
            if (++m_depth > kMaxJsonNesting) {
                Fail("", Position() + ": nested deeper than " + std::to_string(kMaxJsonNesting) +
                             " levels");
            }
        } else if (c == ']' || c == '}') {
            // Kinds are not matched here, and a stray closer takes the count below zero. The
            // parser stops at that closer, so no nesting after it is ever built.
            --m_depth;
        }
    }

    // Must be called before m_offset moves past the byte in question; columns count bytes, not
    // characters.
    std::string Position() const {
        return "line " + std::to_string(m_line) + ", column " +
               std::to_string(m_offset - m_line_start + 1);
    }

    std::size_t m_offset = 0;
    std::size_t m_line = 1;
    std::size_t m_line_start = 0;
    int m_depth = 0;
    bool m_in_string = false;
    bool m_escaped = false;
};

/// A file's bytes for the parser, a piece at a time: an input iterator that reads the file in
/// blocks, refusing a NUL byte (the file changed since its bytes were checked) and a read error.
class FileBytes {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = char const*;
    using reference = char const&;

    /// The end of every file.
    FileBytes() = default;
    // Reads the first block at once, so an iterator over an empty file equals the end iterator
    // from the start. The file is not closed here and must stay open while the iterator or a copy
    // is in use. Copies share one state: advancing one advances them all, as an input iterator
    // may.
    explicit FileBytes(std::FILE* file) : m_state(std::make_shared<State>()) {
        m_state->file = file;
        Fill();
    }

    reference operator*() const { return m_state->block[m_state->at]; }
    FileBytes& operator++() {
        // Refilling as soon as the block is used up keeps `at` below `size` everywhere but at the
        // end, which operator* relies on.
        if (++m_state->at == m_state->size) Fill();
        return *this;
    }
    // Compares only whether both are at the end, not where they stand; that is all a loop up to
    // the end iterator asks.
    bool operator==(FileBytes const& other) const { return AtEnd() == other.AtEnd(); }
    bool operator!=(FileBytes const& other) const { return !(*this == other); }

private:
    struct State {
        std::FILE* file = nullptr;
        std::vector<char> block = std::vector<char>(std::size_t{1} << 16);
        std::size_t at = 0, size = 0;
    };

    bool AtEnd() const { return !m_state || m_state->size == 0; }

    void Fill() {
        State& state = *m_state;
        state.at = 0;
        // A short block is not taken for the end; only a read of no bytes is. An error after some
        // bytes surfaces once a later read gives none, since the stream's error flag stays set.
        state.size = std::fread(state.block.data(), 1, state.block.size(), state.file);
        if (state.size == 0 && std::ferror(state.file))
            Fail("", "cannot be read: " + std::generic_category().message(EIO));
        // Only the first `size` bytes are searched: beyond them lie leftovers of a longer block or
        // the zeros the vector began with.
        if (std::find(state.block.begin(),
                      state.block.begin() + static_cast<std::ptrdiff_t>(state.size),
                      '\0') != state.block.begin() + static_cast<std::ptrdiff_t>(state.size))
            Fail("", "changed while it was read: a NUL byte, which JSON text cannot hold");
    }

    std::shared_ptr<State> m_state;
};

/// nlohmann's message without its prefix ("line 4, column 2: syntax error while parsing ..."),
/// escaped: it quotes the last token read.
std::string ParserMessage(nlohmann::json::exception const& error) {
    std::string message = error.what();
    std::string const marker = "parse error at ";
    std::size_t at = message.find(marker);
    if (at != std::string::npos) return EscapeForMessage(message.substr(at + marker.size()));
    std::size_t const bracket = message.find("] ");
    return EscapeForMessage(bracket == std::string::npos ? message : message.substr(bracket + 2));
}

/// Builds the document while the parser reads it, refusing a member given twice with the place
/// it has in the document.
class DocumentBuilder : public nlohmann::json_sax<JsonValue> {
public:
    // Returning true tells the parser to go on. Refusals leave by exception instead, so no handler
    // here returns false.
    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    bool number_integer(number_integer_t value) override { return Add(value); }
    bool number_unsigned(number_unsigned_t value) override { return Add(value); }
    bool number_float(number_float_t value, string_t const&) override { return Add(value); }
    bool string(string_t& value) override { return Add(std::move(value)); }
    bool binary(binary_t& value) override { return Add(JsonValue::binary(std::move(value))); }
    bool start_object(std::size_t) override { return Open(JsonValue::object()); }
    bool start_array(std::size_t) override { return Open(JsonValue::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& name) override {
        // A name comes only inside an object, so a level is open. The name is checked before its
        // value is read, because Insert would overwrite the earlier member; it then waits in the
        // level until that value arrives.
        Level& level = m_open.back();
        if (level.value->contains(name)) Fail(Child(PlaceOf(m_open.size()), name), "given twice");
        level.key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, std::string const&,
                     nlohmann::detail::exception const& error) override {
        // Fail throws, so nothing is returned. The place is empty because the message carries its
        // own line and column.
        Fail("", ParserMessage(error));
    }

    // Meant for one call, after the parser has returned: it moves the document out.
    JsonValue Take() { return std::move(m_root); }

private:
    struct Level {
        // Points into the parent container or to m_root. It stays valid while the level is open,
        // because the parent gets no further items until this level closes.
        JsonValue* value;
        std::string key;  ///< the member being read, in an object
    };

    /// The place of the value being read at `depth` levels (the levels below it open).
    std::string PlaceOf(std::size_t depth) const {
        std::string place;
        // Each open level but the last adds one step. An array's open item is already inserted, so
        // its index is size() - 1. In `{"a": [1, {"b": 2, "b": 3}]}` the second "b" finds three
        // levels open: the steps are member "a", then item 1, and key() adds "b".
        for (std::size_t i = 1; i < depth; ++i) {
            Level const& parent = m_open[i - 1];
            place = parent.value->is_array() ? Item(place, parent.value->size() - 1)
                                             : Child(place, parent.key);
        }
        return place;
    }

    // Puts the value in its final position and returns its address there, so that Open can fill a
    // container in place.
    JsonValue* Insert(JsonValue&& value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Level& level = m_open.back();
        if (level.value->is_array()) {
            level.value->push_back(std::move(value));
            return &level.value->back();
        }
        // Creates the member; key() has refused repeated names, so no earlier value is replaced.
        JsonValue& slot = (*level.value)[level.key];
        slot = std::move(value);
        return &slot;
    }

    bool Add(JsonValue&& value) {
        Insert(std::move(value));
        return true;
    }

    bool Open(JsonValue&& container) {
        // Insert runs before the push, so it still sees the parent as the innermost level.
        m_open.push_back({Insert(std::move(container)), {}});
        return true;
    }

    bool Close() {
        m_open.pop_back();
        return true;
    }

    JsonValue m_root;
    std::vector<Level> m_open;
};

// Numbers are shown by value, everything else only by kind, which keeps long strings and whole
// containers out of messages.
std::string Describe(JsonValue const& value) {
    switch (value.type()) {
        case JsonValue::value_t::number_integer:
        case JsonValue::value_t::number_unsigned:
        case JsonValue::value_t::number_float:
            return value.dump();
        case JsonValue::value_t::string:
            return "a string";
        case JsonValue::value_t::boolean:
            return "a boolean";
        case JsonValue::value_t::object:
            return "an object";
        case JsonValue::value_t::array:
            return "an array";
        default:
            return "null";
    }
}

[[noreturn]] void WrongType(std::string const& place, char const* expected, JsonValue const& got) {
    Fail(place, std::string("expected ") + expected + ", got " + Describe(got));
}

}  // namespace

// Leaves by throwing ReadError. An empty place stands for the document as a whole.
void Fail(std::string const& place, std::string what) {
    throw ReadError{place, std::move(what)};
}

JsonValue ReadJsonDocument(std::string const& text) {
    // Runs over the whole text first, so a NUL or too deep nesting is reported even when a syntax
    // error comes earlier.
    ByteChecks().Feed(text.data(), text.size());
    DocumentBuilder builder;
    // The result can be ignored: the builder throws on an error and never asks the parser to stop.
    JsonValue::sax_parse(text, &builder);
    return builder.Take();
}

// Reads the file twice, first for the byte checks and then for the parser, so neither pass holds
// the whole text in memory. The stream must be seekable and stand at its start; it is left open.
JsonValue ReadJsonDocument(std::FILE* file, std::uintmax_t max_bytes) {
    ByteChecks checks;
    std::vector<char> block(std::size_t{1} << 16);
    std::uintmax_t total = 0;
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        total += got;
        // Tested before the block is checked; a file of exactly max_bytes passes.
        if (total > max_bytes)
            Fail("", "cannot be read: larger than the " + std::to_string(max_bytes) +
                         " bytes it may have");
        checks.Feed(block.data(), got);
    }
    // fread gives 0 both at the end and on an error, so the two are told apart here. The seek also
    // clears the end-of-file state, which lets the second pass read.
    if (std::ferror(file) || std::fseek(file, 0, SEEK_SET) != 0)
        Fail("", "cannot be read: " + std::generic_category().message(EIO));
    DocumentBuilder builder;
    JsonValue::sax_parse(FileBytes(file), FileBytes(), &builder);
    return builder.Take();
}

std::string Child(std::string const& place, std::string const& name) {
    // A member of the root gets no leading dot.
    std::string shown = NameForMessage(name);
    return place.empty() ? shown : place + "." + shown;
}

std::string Item(std::string const& place, std::size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

std::string Counted(std::size_t count, char const* singular, char const* plural) {
    // Zero takes the plural.
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// Returns the reference it was given, so the result lives only as long as `value`.
JsonValue const& ObjectAt(JsonValue const& value, std::string const& place) {
    if (!value.is_object()) WrongType(place, "an object", value);
    return value;
}

JsonValue const& ArrayAt(JsonValue const& value, std::string const& place) {
    if (!value.is_array()) WrongType(place, "an array", value);
    return value;
}

long long IntegerAt(JsonValue const& value, std::string const& place, long long min,
                    long long max) {
    // Accepts both of the parser's integer forms, unsigned for 5 and signed for -5. A number
    // written as 5.0 is a float and is refused.
    if (!value.is_number_integer()) WrongType(place, "an integer", value);
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // `max` must not be negative, or this cast would turn it into a huge limit.
        if (number > static_cast<std::uint64_t>(max))
            Fail(place, std::to_string(number) + " is above " + std::to_string(max));
        // The `min > 0` test comes first because a negative minimum, cast to unsigned, would
        // refuse ordinary numbers.
        if (min > 0 && number < static_cast<std::uint64_t>(min))
            Fail(place, std::to_string(number) + " is below " + std::to_string(min));
        return static_cast<long long>(number);
    }
    auto number = value.get<std::int64_t>();
    if (number < min) Fail(place, std::to_string(number) + " is below " + std::to_string(min));
    if (number > max) Fail(place, std::to_string(number) + " is above " + std::to_string(max));
    return number;
}

int IntAt(JsonValue const& value, std::string const& place) {
    return static_cast<int>(IntegerAt(value, place, INT_MIN, INT_MAX));
}

unsigned int WordAt(JsonValue const& value, std::string const& place) {
    // Takes a 32-bit word in its signed or unsigned spelling: -1 and 4294967295 both give
    // 0xFFFFFFFF.
    long long number = IntegerAt(value, place, INT_MIN, UINT_MAX);
    return static_cast<unsigned int>(static_cast<std::uint32_t>(number & 0xFFFFFFFFll));
}

unsigned int TagAt(JsonValue const& value, std::string const& place, unsigned int max_tag) {
    return static_cast<unsigned int>(IntegerAt(value, place, 0, max_tag));
}

int IndexAt(JsonValue const& value, std::string const& place, std::size_t size,
            char const* singular, char const* plural) {
    // The widest limits are passed so that the range message below, which names the size, covers
    // negative and too large indexes alike. With a size of 0 every index is refused.
    long long index = IntegerAt(value, place, LLONG_MIN, LLONG_MAX);
    if (index < 0 || static_cast<unsigned long long>(index) >= size) {
        Fail(place, std::string(singular) + " " + std::to_string(index) + " out of range (" +
                        Counted(size, singular, plural) + ")");
    }
    return static_cast<int>(index);
}

double RealAt(JsonValue const& value, std::string const& place) {
    // Integers are accepted too and converted to double.
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        std::string const& text = value.get_ref<std::string const&>();
        // JSON has no literal for these values, so they come as strings, spelled exactly so: "NaN"
        // is refused.
        if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (text == "inf") return std::numeric_limits<double>::infinity();
        if (text == "-inf") return -std::numeric_limits<double>::infinity();
        Fail(place,
             "expected a number, \"nan\", \"inf\" or \"-inf\", got " + QuoteForMessage(text));
    }
    WrongType(place, "a number", value);
}

bool BoolAt(JsonValue const& value, std::string const& place) {
    if (!value.is_boolean()) WrongType(place, "true or false", value);
    return value.get<bool>();
}

std::string const& StringAt(JsonValue const& value, std::string const& place) {
    // There is no conversion: a number is refused, not turned into text.
    if (!value.is_string()) WrongType(place, "a string", value);
    return value.get_ref<std::string const&>();
}

unsigned int KeyTagAt(std::string const& key, std::string const& place, unsigned int max_tag) {
    // Ten digits are enough for 4294967295, and the largest such number, 9999999999, fits stoull's
    // result, so it cannot throw. The digit test also bars the signs and leading spaces stoull
    // would accept.
    bool digits = !key.empty() && key.size() <= 10 &&
                  std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) Fail(place, "expected a tag as the member name");
    unsigned long long tag = std::stoull(key);
    if (tag > max_tag) Fail(place, std::to_string(tag) + " is above " + std::to_string(max_tag));
    return static_cast<unsigned int>(tag);
}

std::array<double, 3> PointAt(JsonValue const& value, std::string const& place) {
    double xyz[3];
    FixedListAt(value, place, "coordinates", RealAt, xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

Json EchoOf(std::map<unsigned int, unsigned int> const& tags) {
    Json object = Json::object();
    for (auto const& [key, tag] : tags)
        object[std::to_string(key)] = tag;
    return object;
}

}  // namespace vorn_cli
