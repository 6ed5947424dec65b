// Reading JSON input strictly: a document of bounded nesting with nothing after it and no member
// given twice, values read with their type and range checked, and objects read through a table
// of their members, which feeds the reading, the check for unknown members and the echo.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_writer.h"

namespace vorn_cli {

/// A document as read. Members are kept by name; the order the input gave them in does not
/// matter to any reader.
using JsonValue = nlohmann::json;

/// The deepest nesting of arrays and objects a document may have (a scenario needs 6).
constexpr int kMaxJsonNesting = 64;

/// A refused input: where (a place such as `record.elements[3].face`, empty for the whole
/// document) and why.
struct ReadError {
    std::string place;
    std::string what;
};

[[noreturn]] void Fail(std::string const& place, std::string what);

/// Reads `text` as one JSON document. Throws `ReadError` (with an empty place and "line L, column
/// C: ..." as the reason) for text that is not JSON, a NUL byte anywhere, anything but white space
/// after the document, nesting deeper than `kMaxJsonNesting`, a number beyond a double's range, and
/// (with the member as the place) a member given twice in one object. Reading takes time and
/// memory in proportion to the text and never recurses.
JsonValue ReadJsonDocument(std::string const& text);

/// Reads the document in `file` (open for reading, at its start) as the text's overload reads
/// its text, refusing what it refuses with the same places and reasons, but without holding the
/// text: the bytes are checked in a first pass, and the document is built in a second, the file
/// read from its start again. Also throws `ReadError` (an empty place, "cannot be read: ..." as
/// the reason) when reading fails, when the file holds more than `max_bytes` bytes, and when a
/// NUL byte turns up only in the second pass (the file changed meanwhile).
JsonValue ReadJsonDocument(std::FILE* file, std::uintmax_t max_bytes);

/// `place.name` and `place[index]`; a member name that is not plain is quoted escaped.
std::string Child(std::string const& place, std::string const& name);
std::string Item(std::string const& place, std::size_t index);

/// "1 node", "3 nodes".
std::string Counted(std::size_t count, char const* singular, char const* plural);

// Values. Each throws `ReadError` naming `place` when the value has another type or lies out of
// range.
JsonValue const& ObjectAt(JsonValue const& value, std::string const& place);
JsonValue const& ArrayAt(JsonValue const& value, std::string const& place);
long long IntegerAt(JsonValue const& value, std::string const& place, long long min, long long max);
/// Any value of an int.
int IntAt(JsonValue const& value, std::string const& place);
/// A 32-bit unsigned value; a negative one stands for its two's complement (-1 is 0xFFFFFFFF).
unsigned int WordAt(JsonValue const& value, std::string const& place);
/// A tag from 0 to `max_tag`.
unsigned int TagAt(JsonValue const& value, std::string const& place, unsigned int max_tag);
/// An index below `size`, named as "node 7 out of range (5 nodes)" when it is not.
int IndexAt(JsonValue const& value, std::string const& place, std::size_t size,
            char const* singular, char const* plural);
/// A number, or one of the strings "nan", "inf" and "-inf".
double RealAt(JsonValue const& value, std::string const& place);
bool BoolAt(JsonValue const& value, std::string const& place);
std::string const& StringAt(JsonValue const& value, std::string const& place);
/// A tag given as a member name ("7"), from 0 to `max_tag`.
unsigned int KeyTagAt(std::string const& key, std::string const& place, unsigned int max_tag);
/// Exactly three reals.
std::array<double, 3> PointAt(JsonValue const& value, std::string const& place);

template <class T, class Read>
std::vector<T> ListAt(JsonValue const& value, std::string const& place, Read const& read) {
    ArrayAt(value, place);
    std::vector<T> list;
    list.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        list.push_back(read(value[i], Item(place, i)));
    return list;
}

/// Exactly `count` items (`what` names them in the refusal: "expected 3 node indices, got 2").
template <class T, std::size_t kCount, class Read>
void FixedListAt(JsonValue const& value, std::string const& place, char const* what,
                 Read const& read, T (&into)[kCount]) {
    if (ArrayAt(value, place).size() != kCount) {
        Fail(place, "expected " + std::to_string(kCount) + " " + what + ", got " +
                        std::to_string(value.size()));
    }
    for (std::size_t i = 0; i < kCount; ++i)
        into[i] = read(value[i], Item(place, i));
}

// ---------------------------------------------------------------------------------------------
// Objects

/// The echo of a value read: what a document prints for it.
template <class T>
Json EchoOf(T const& value) {
    return Json(value);
}
template <class T>
Json EchoOf(std::optional<T> const& value) {
    return value ? EchoOf(*value) : Json(nullptr);
}
template <class T>
Json EchoOf(std::vector<T> const& values) {
    Json list = Json::array();
    for (T const& value : values)
        list.push_back(EchoOf(value));
    return list;
}
template <class T, std::size_t kCount>
Json EchoOf(std::array<T, kCount> const& values) {
    return EchoOf(std::vector<T>(values.begin(), values.end()));
}
/// Tags keyed by tag, as an object keyed by the tags' decimal text.
Json EchoOf(std::map<unsigned int, unsigned int> const& tags);

/// One member of an object: its name, whether it is required, how it is read into the object and
/// how its echo is made from what was read.
template <class Object>
struct Member {
    char const* name;
    bool required;
    std::function<void(JsonValue const&, std::string const&, Object&)> read;
    std::function<Json(Object const&)> echo;
};

template <class Object>
using MemberTable = std::vector<Member<Object>>;

/// A member read with `read(value, place)` into `field`, echoed as `EchoOf` gives it.
template <class Object, class Field, class Read>
Member<Object> FieldMember(char const* name, Field Object::*field, Read read,
                           bool required = false) {
    return {name, required,
            [field, read](JsonValue const& value, std::string const& place, Object& into) {
                into.*field = read(value, place);
            },
            [field](Object const& from) { return EchoOf(from.*field); }};
}

/// A member read like `FieldMember`'s, of an object that is never echoed.
template <class Object, class Field, class Read>
Member<Object> ReadMember(char const* name, Field Object::*field, Read read,
                          bool required = false) {
    return {name, required,
            [field, read](JsonValue const& value, std::string const& place, Object& into) {
                into.*field = read(value, place);
            },
            nullptr};
}

/// Reads the object at `value` through `table`: refuses a member the table does not list (so
/// that a misspelt option is never ignored) and a required member left out, then reads the
/// members given in table order. With `echo`, sets it to an object of the members given, in
/// table order.
template <class Object>
void ReadMembers(JsonValue const& value, std::string const& place, MemberTable<Object> const& table,
                 Object& into, Json* echo = nullptr) {
    ObjectAt(value, place);
    for (auto given = value.begin(); given != value.end(); ++given) {
        bool listed = false;
        for (Member<Object> const& member : table)
            listed = listed || given.key() == member.name;
        if (!listed) Fail(Child(place, given.key()), "unknown member");
    }
    if (echo) *echo = Json::object();
    for (Member<Object> const& member : table) {
        auto found = value.find(member.name);
        if (found == value.end()) {
            if (member.required) Fail(Child(place, member.name), "missing (required)");
            continue;
        }
        member.read(*found, Child(place, member.name), into);
        if (echo && member.echo) (*echo)[member.name] = member.echo(into);
    }
}

}  // namespace vorn_cli
