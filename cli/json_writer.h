// The JSON documents of the command-line program: ordered members, reals that read back to the
// same bits, values that are not finite as strings, and a layout that is the same on every
// platform, so that a document can be compared byte for byte with one checked in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/// A document given piece by piece: containers opened and closed around their items, each item a
/// whole value or a container of its own. A member of an object is its `Key` and then its value.
/// The pieces must make one document (every container closed, a key before each member of an
/// object and only there); what breaks that is a caller's fault, checked by assertions only.
class JsonOut {
public:
    virtual ~JsonOut() = default;
    virtual void BeginObject() = 0;
    virtual void BeginArray() = 0;
    /// The name of the next member of the open object.
    virtual void Key(std::string const& key) = 0;
    /// A whole value as the next item.
    virtual void Value(Json value) = 0;
    /// Closes the innermost open container.
    virtual void End() = 0;
};

/// Builds the document as a value (`Take` once every container is closed).
class JsonValueOut : public JsonOut {
public:
    void BeginObject() override;
    void BeginArray() override;
    void Key(std::string const& key) override;
    void Value(Json value) override;
    void End() override;
    Json Take() { return std::move(m_document); }

private:
    Json* Slot();

    Json m_document;
    std::vector<Json*> m_open;
    std::string m_key;
};

/// Writes the document as `WriteJson` writes it, byte for byte, while it is given: a container
/// is held only until it is known not to fit on one line (some 120 characters), then its items
/// are written as they come, so that the memory used is that of the largest item, not the
/// document's. Text goes to `sink` in pieces of about `kJsonChunk` bytes; the last piece, with the
/// document's closing newline, when its outermost container is closed.
class JsonTextOut : public JsonOut {
public:
    static constexpr std::size_t kJsonChunk = std::size_t{1} << 16;
    using Sink = std::function<void(std::string_view)>;
    explicit JsonTextOut(Sink sink);
    void BeginObject() override;
    void BeginArray() override;
    void Key(std::string const& key) override;
    void Value(Json value) override;
    void End() override;

private:
    struct Level {
        bool object = false;
        bool laid_out = false;   ///< one item per line, its opening already written
        Json held;               ///< not laid out: the items so far
        std::size_t indent = 0;  ///< of the line that opens it, and of its closing bracket
        std::size_t column = 0;  ///< where it starts
        std::string own_key;     ///< its name in its object
        bool waiting = false;    ///< laid out: `last` is an item waiting for what follows it
        bool written = false;    ///< laid out: an item written, its separator still to come
        std::string last_key;
        Json last;
    };

    void Begin(bool object);
    std::string TakeKey();
    void Add(std::string key, Json value);
    void LayOut(std::size_t level);
    void EndItem(Level& level);
    void WriteWaiting(Level& level, std::size_t trailer);
    void Emit(std::string_view text);
    void Flush();

    Sink m_sink;
    std::vector<Level> m_open;
    std::string m_key;
    std::string m_buffer;
};

}  // namespace vorn_cli
