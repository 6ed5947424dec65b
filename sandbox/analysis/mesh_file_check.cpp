// The mesh files' pre-check: one streaming pass over STL, OBJ, OFF and PLY data that holds the
// header's counts and the faces' indices against what the file really holds.
#include "mesh_file_check.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorn_analysis {
namespace {

using Count = std::uint64_t;
// The largest Count, which the saturating helpers return in place of a wrapped result, so that an
// impossible size still compares as too large.
constexpr Count kNoCount = std::numeric_limits<Count>::max();
// No line of a mesh file is this long; a longer one is refused rather than kept in memory.
constexpr std::size_t kMaxLineBytes = 1 << 20;

/// The file's bytes through a buffer of fixed size, whatever the file's size.
class ByteSource {
public:
    // Binary mode keeps line ends and data bytes as they are in the file, which the byte offsets
    // and the binary formats depend on.
    explicit ByteSource(std::string const& path)
        : file_(path, std::ios::binary), opened_(static_cast<bool>(file_)), buffer_(1 << 16) {}

    bool opened() const { return opened_; }
    // The position of the next unread byte: the bytes of earlier buffers plus the place in this
    // one.
    Count offset() const { return consumed_ + pos_; }

    // Gives the next byte as 0 to 255 without taking it, or -1 at the end; the cast keeps a byte
    // of 0xFF from looking like that -1.
    int Peek() {
        if (pos_ == end_ && !Fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    int Get() {
        int const c = Peek();
        if (c >= 0) ++pos_;
        return c;
    }
    // Takes exactly `bytes` bytes; on false the file ended early and `out` holds only the first
    // part.
    bool Read(unsigned char* out, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) {
            int const c = Get();
            if (c < 0) return false;
            out[i] = static_cast<unsigned char>(c);
        }
        return true;
    }
    // Passes over the bytes by reading them, so a file that ends too soon is noticed, which a seek
    // would not show. Skipping 100000 bytes from a full buffer of 65536 takes 65536, then 34464
    // from the next one. Skipping 0 succeeds even at the end of the file.
    bool Skip(Count bytes) {
        while (bytes > 0) {
            if (pos_ == end_ && !Fill()) return false;
            std::size_t const take =
                static_cast<std::size_t>(std::min<Count>(bytes, static_cast<Count>(end_ - pos_)));
            pos_ += take;
            bytes -= take;
        }
        return true;
    }

private:
    // Called once the buffer is used up. The old buffer's length goes into `consumed_` before it
    // is cleared, so `offset()` stays right across refills, and repeated calls at the end of the
    // file add 0.
    bool Fill() {
        consumed_ += end_;
        pos_ = 0;
        end_ = 0;
        if (!file_) return false;
        file_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        // The last block is usually short and puts the stream into a failed state, yet its bytes
        // count; only the next call then gives up at the stream test.
        end_ = static_cast<std::size_t>(file_.gcount());
        return end_ > 0;
    }

    std::ifstream file_;
    // Kept apart from the stream's own state, which also turns false at the end of the file.
    // Declared after `file_`, because it is initialised from it.
    bool opened_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    Count consumed_ = 0;
};

/// Lines of text, ended by LF, CR or CR LF, each split into words at blanks.
class TextLines {
public:
    // Holds a reference only: the source must outlive this object, and both share one read
    // position.
    explicit TextLines(ByteSource& source) : source_(source) {}

    /// The next line's words; false at the end of the file or for a line beyond kMaxLineBytes
    /// (`too_long` then says so).
    bool Next(std::vector<std::string_view>& words) {
        line_.clear();
        words.clear();
        int c = source_.Get();
        if (c < 0) return false;
        // Counted as soon as a line has a first byte, its line end included, so numbers start at 1
        // and blank lines count.
        ++number_;
        while (c >= 0 && c != '\n' && c != '\r') {
            // Tested before the byte is added, so a line of exactly kMaxLineBytes still passes.
            // The rest of the refused line stays unread, so a caller must stop here instead of
            // asking for another line.
            if (line_.size() == kMaxLineBytes) {
                too_long = true;
                return false;
            }
            line_.push_back(static_cast<char>(c));
            c = source_.Get();
        }
        // Takes the LF of a CR LF pair along with its CR, which would otherwise read as an extra
        // blank line and shift the line numbers.
        if (c == '\r' && source_.Peek() == '\n') source_.Get();
        Split(words);
        return true;
    }

    /// The next line that holds a word; false at the end of the file.
    bool NextWithWords(std::vector<std::string_view>& words) {
        // A false from here may also mean a line that was too long, so callers look at `too_long`
        // before they report a file that ended early.
        while (Next(words))
            if (!words.empty()) return true;
        return false;
    }

    Count number() const { return number_; }
    bool too_long = false;

private:
    // The words are views into `line_`, not copies: they hold until the next call of `Next`, which
    // overwrites the line. A word is never empty, so callers may look at its first character
    // without a test.
    void Split(std::vector<std::string_view>& words) const {
        std::size_t i = 0;
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
        while (i < line_.size()) {
            while (i < line_.size() && blank(line_[i]))
                ++i;
            std::size_t const start = i;
            while (i < line_.size() && !blank(line_[i]))
                ++i;
            if (i > start) words.emplace_back(line_.data() + start, i - start);
        }
    }

    ByteSource& source_;
    std::string line_;
    Count number_ = 0;
};

// Every failed check ends in this form: the reason is set and the counts keep their defaults.
MeshFileFacts Refused(std::string why) {
    MeshFileFacts facts;
    facts.error = std::move(why);
    return facts;
}

MeshFileFacts Holds(Count vertices, Count triangles) {
    MeshFileFacts facts;
    facts.ok = true;
    facts.vertices = vertices;
    facts.triangles = triangles;
    return facts;
}

std::string OnLine(Count line, std::string const& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Relies on `number()` still being that of the line at which `Next` stopped.
MeshFileFacts LineTooLong(TextLines const& lines) {
    return Refused(OnLine(lines.number(), "longer than " + std::to_string(kMaxLineBytes) +
                                              " bytes, which no mesh file's line is"));
}

/// A whole number of digits only.
bool ReadCount(std::string_view word, Count& value) {
    // At most 19 digits, so the sum cannot overflow: 9999999999999999999 is still below the 64-bit
    // limit of about 1.8e19. Longer words are refused even when the extra digits are leading
    // zeros.
    if (word.empty() || word.size() > 19) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = 10 * value + static_cast<Count>(c - '0');
    }
    return true;
}

/// A whole number with an optional sign.
bool ReadSigned(std::string_view word, std::int64_t& value) {
    bool negative = false;
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    Count magnitude = 0;
    // Bounding the magnitude by the largest positive value makes the negation below well defined,
    // at the price of refusing the single lowest 64-bit number. A sign alone leaves an empty word,
    // which `ReadCount` refuses, as it does a second sign.
    if (!ReadCount(word, magnitude) ||
        magnitude > static_cast<Count>(std::numeric_limits<std::int64_t>::max()))
        return false;
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// A polygon of n corners is cut into n - 2 triangles: 4 give 2. Fewer than 3 give none, and the
// test also keeps the unsigned subtraction from wrapping.
Count Triangles(Count corners) {
    return corners >= 3 ? corners - 2 : 0;
}

Count MultiplySaturated(Count a, Count b) {
    // Divides instead of multiplying, so the test itself cannot overflow; `a` of 0 is let through
    // first to avoid a division by zero.
    if (a != 0 && b > kNoCount / a) return kNoCount;
    return a * b;
}

Count AddSaturated(Count a, Count b) {
    // Compares with the room left above `a`, since `a + b` may already have wrapped. A saturated
    // `a` stays saturated.
    return b > kNoCount - a ? kNoCount : a + b;
}

// `held` is the number of whole records read before the end, which is the loop's index at the
// record that failed.
std::string EndsAfter(Count held, Count declared, std::string const& what) {
    return "the file ends after " + std::to_string(held) + " of the " + std::to_string(declared) +
           " " + what + " its header declares";
}

std::string Plural(std::string const& element) {
    return element == "vertex" ? "vertices" : element + "s";
}

// ---- OBJ: vertex, texture and normal indices, 1-based, negative ones counting back.

struct ObjIndexKind {
    char const* name;
    // How many of this kind have been read up to the current line; negative indices are counted
    // back from here.
    Count listed = 0;
    // The largest positive index so far, and below it the line that first used it; 0 while there
    // is none.
    std::int64_t highest = 0;
    Count highest_line = 0;
};

// Refuses at once what can be judged at this line and leaves positive indices to the end of
// `CheckObj`, because a face may name a vertex that is listed further down.
bool CheckObjIndex(std::string_view word, ObjIndexKind& kind, Count line, std::string& why) {
    std::int64_t index = 0;
    if (!ReadSigned(word, index)) {
        why = OnLine(line, std::string("a ") + kind.name + " index that is not a whole number");
        return false;
    }
    if (index == 0) {
        why = OnLine(line, std::string(kind.name) + " index 0 (indices start at 1)");
        return false;
    }
    // With 3 vertices listed so far, -3 is the first of them and passes, while -4 is refused.
    // Later vertices cannot mend this, as the count runs back from the current line.
    if (index < 0 && static_cast<Count>(-index) > kind.listed) {
        why = OnLine(line, std::string(kind.name) + " index " + std::to_string(index) +
                               " reaches back before the first " + kind.name + " (" +
                               std::to_string(kind.listed) + " listed so far)");
        return false;
    }
    // Only the highest index is kept: if it is within the final list, the lower positive ones are
    // too.
    if (index > kind.highest) {
        kind.highest = index;
        kind.highest_line = line;
    }
    return true;
}

// Counts the listed vertices, texture coordinates and normals in one pass and holds the indices of
// faces, lines and points against them. Keywords it does not know are passed over.
MeshFileFacts CheckObj(TextLines& lines) {
    ObjIndexKind vertex{"vertex"}, texture{"texture coordinate"}, normal{"normal"};
    Count triangles = 0;
    std::vector<std::string_view> words;
    std::string why;
    while (lines.Next(words)) {
        if (words.empty() || words[0][0] == '#') continue;
        std::string_view const keyword = words[0];
        if (keyword == "v") {
            if (words.size() < 4)
                return Refused(OnLine(lines.number(), "a vertex of fewer than three coordinates"));
            ++vertex.listed;
        } else if (keyword == "vt") {
            ++texture.listed;
        } else if (keyword == "vn") {
            ++normal.listed;
        } else if (keyword == "f" || keyword == "l" || keyword == "p") {
            Count corners = 0;
            // A word that begins with `#` ends the list, so a comment after the last corner is not
            // read as an index.
            for (std::size_t w = 1; w < words.size() && words[w][0] != '#'; ++w, ++corners) {
                // v, v/vt, v//vn or v/vt/vn
                std::string_view rest = words[w];
                ObjIndexKind* kinds[3] = {&vertex, &texture, &normal};
                for (int part = 0; part < 3; ++part) {
                    std::size_t const slash = rest.find('/');
                    // For `7//3` the parts are "7", then an empty one that is skipped, then "3",
                    // checked against the normals. Without a slash `substr` gives the whole
                    // remainder. Only the vertex part may not be empty.
                    std::string_view const index = rest.substr(0, slash);
                    if ((part == 0 || !index.empty()) &&
                        !CheckObjIndex(index, *kinds[part], lines.number(), why))
                        return Refused(why);
                    if (slash == std::string_view::npos) break;
                    rest.remove_prefix(slash + 1);
                }
            }
            // Lines and points have their indices checked as faces do, but add no triangles.
            if (keyword == "f") triangles += Triangles(corners);
        }
    }
    if (lines.too_long) return LineTooLong(lines);
    // Only now are the totals known. An index of 9 with 8 listed is refused here, with the line
    // where 9 was first used.
    for (ObjIndexKind const* kind : {&vertex, &texture, &normal}) {
        if (static_cast<Count>(kind->highest) > kind->listed)
            return Refused(OnLine(kind->highest_line, std::string(kind->name) + " index " +
                                                          std::to_string(kind->highest) +
                                                          ", but the file lists " +
                                                          std::to_string(kind->listed)));
    }
    return Holds(vertex.listed, triangles);
}

// ---- OFF: an optional keyword, the counts, a line per vertex, a line per face.

/// What the OFF keyword says of each vertex line: the words it needs at least.
bool ReadOffKeyword(std::string_view word, Count& words_per_vertex, bool& has_dimension) {
    // The prefixes are taken off in the fixed order ST, C, N, 4, n, each adding the values it puts
    // on a vertex line. `STCNOFF` gives 2 + 1 + 3 on top of the 3 coordinates, so 9. A colour
    // counts as 1, the least it can take.
    Count extra = 0;
    if (word.substr(0, 2) == "ST") {
        extra += 2;
        word.remove_prefix(2);
    }
    if (!word.empty() && word[0] == 'C') {
        extra += 1;
        word.remove_prefix(1);
    }
    if (!word.empty() && word[0] == 'N') {
        extra += 3;
        word.remove_prefix(1);
    }
    if (!word.empty() && word[0] == '4') {
        extra += 1;
        word.remove_prefix(1);
    }
    has_dimension = !word.empty() && word[0] == 'n';
    if (has_dimension) word.remove_prefix(1);
    words_per_vertex = 3 + extra;
    // What is left after the prefixes must be exactly `OFF`.
    return word == "OFF";
}

/// The words of the header, across lines and past comments, then the rest of the last line.
class OffHeader {
public:
    explicit OffHeader(TextLines& lines) : lines_(lines) {}
    bool Word(std::string_view& word) {
        // A word that starts with `#` drops the rest of its line, and a blank line leaves nothing
        // to take; both cases read on. The word given back is a view that holds until another line
        // is read.
        while (next_ == words_.size() || words_[next_][0] == '#') {
            if (!lines_.Next(words_)) return false;
            next_ = 0;
        }
        word = words_[next_++];
        return true;
    }
    /// The words left on the line of the header's last word.
    std::vector<std::string_view> Rest() const {
        // Needed because the first vertex may stand on the same line as the counts; a comment
        // there ends the list.
        std::vector<std::string_view> rest;
        for (std::size_t w = next_; w < words_.size() && words_[w][0] != '#'; ++w)
            rest.push_back(words_[w]);
        return rest;
    }

private:
    TextLines& lines_;
    std::vector<std::string_view> words_;
    std::size_t next_ = 0;
};

// Goes through the header, then exactly the declared numbers of vertex and face lines. Whatever
// follows the last face is not read.
MeshFileFacts CheckOff(TextLines& lines) {
    OffHeader header(lines);
    std::string_view word;
    Count words_per_vertex = 3;
    bool has_dimension = false;
    if (!header.Word(word))
        return lines.too_long ? LineTooLong(lines) : Refused("the file is empty");
    // The keyword is optional: if the first word is not one, it is left in `word` and read below
    // as the vertex count.
    if (ReadOffKeyword(word, words_per_vertex, has_dimension)) {
        if (has_dimension) {
            Count dimension = 0;
            if (!header.Word(word) || !ReadCount(word, dimension) || dimension < 1 || dimension > 3)
                return Refused("the header's dimension is not 1, 2 or 3");
            // Swaps the usual 3 coordinates for the stated dimension and keeps the extras: `CnOFF`
            // with dimension 2 needs 4 - 3 + 2 = 3 words.
            words_per_vertex = words_per_vertex - 3 + dimension;
        }
        if (!header.Word(word)) return Refused("the header has no counts");
    }
    Count counts[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The first count is already in `word`, so only the second and third are fetched. The edge
        // count must be a whole number but is not used further.
        if ((i > 0 && !header.Word(word)) || !ReadCount(word, counts[i]))
            return Refused("the header's vertex, face and edge counts are not three whole numbers");
    }
    Count const vertices = counts[0], faces = counts[1];

    std::vector<std::string_view> words = header.Rest();
    // The bytes of the header line that `words` views stay until the next line is read.
    std::vector<std::string> first(words.begin(), words.end());
    words.assign(first.begin(), first.end());
    bool have_line = !words.empty();
    // Hands out the words left on the header line as the first record, once, and after that the
    // next line that is not blank. Vertices and faces share it, so with 0 vertices those words
    // become the first face.
    auto next_record = [&](std::vector<std::string_view>& record) {
        if (have_line) {
            have_line = false;
            record = words;
            return true;
        }
        return lines.NextWithWords(record);
    };
    std::vector<std::string_view> record;
    for (Count v = 0; v < vertices; ++v) {
        if (!next_record(record))
            return Refused(lines.too_long ? LineTooLong(lines).error
                                          : EndsAfter(v, vertices, "vertices"));
        if (record[0][0] == '#')
            return Refused(OnLine(lines.number(), "a comment among the vertices"));
        // More words than needed are accepted; the values themselves are not parsed.
        if (record.size() < words_per_vertex)
            return Refused(
                OnLine(lines.number(), "a vertex of fewer values than the header says (" +
                                           std::to_string(words_per_vertex) + ")"));
    }
    Count triangles = 0;
    for (Count f = 0; f < faces; ++f) {
        if (!next_record(record))
            return Refused(lines.too_long ? LineTooLong(lines).error
                                          : EndsAfter(f, faces, "faces"));
        Count const line = lines.number();
        Count corners = 0;
        if (record[0][0] == '#') return Refused(OnLine(line, "a comment among the faces"));
        if (!ReadCount(record[0], corners))
            return Refused(OnLine(line, "a face whose vertex count is not a whole number"));
        if (corners == 0 || corners > 9)
            return Refused(OnLine(line, "a face of " + std::to_string(corners) +
                                            " vertices; the reader takes 1 to 9"));
        // The first word is the count, so the indices are the words after it. Words beyond them,
        // such as a face's colour, are let through. This test must come before the loop, which
        // reads `record[c]` up to `corners`.
        if (record.size() - 1 < corners)
            return Refused(OnLine(line, "a face of " + std::to_string(corners) +
                                            " vertices names " +
                                            std::to_string(record.size() - 1)));
        for (Count c = 1; c <= corners; ++c) {
            std::int64_t index = 0;
            if (!ReadSigned(record[c], index))
                return Refused(OnLine(line, "a vertex index that is not a whole number"));
            // The sign is tested first, as a negative index cast to the unsigned type would become
            // a huge number. Indices are 0-based here, so with 8 vertices 7 is the last.
            if (index < 0 || static_cast<Count>(index) >= vertices)
                return Refused(OnLine(line, "vertex index " + std::to_string(index) +
                                                " is outside the vertices 0 to " +
                                                std::to_string(vertices - 1)));
        }
        triangles += Triangles(corners);
    }
    if (lines.too_long) return LineTooLong(lines);
    return Holds(vertices, triangles);
}

// ---- PLY: a header of elements and their properties, then ASCII or binary data.

enum class PlyFormat { Ascii, LittleEndian, BigEndian };

struct PlyProperty {
    int size = 0;  ///< bytes of the value, or of a list's items
    bool is_signed = false;
    bool is_list = false;
    // Stays 0 for a plain value; only a list has a count stored before its items.
    int count_size = 0;  ///< bytes of a list's count
    bool count_signed = false;
    bool vertex_indices = false;  ///< the face's corners
};

struct PlyElement {
    std::string name;
    Count count = 0;
    std::vector<PlyProperty> properties;
};

// Each type has an older and a sized name, and both must give the same size, because the binary
// check steps through the data by these sizes. On false the outputs are left unset.
bool PlyType(std::string_view name, int& size, bool& is_signed) {
    struct Type {
        char const* name;
        int size;
        bool is_signed;
    };
    static Type const types[] = {
        {"char", 1, true},  {"int8", 1, true},    {"uchar", 1, false},  {"uint8", 1, false},
        {"short", 2, true}, {"int16", 2, true},   {"ushort", 2, false}, {"uint16", 2, false},
        {"int", 4, true},   {"int32", 4, true},   {"uint", 4, false},   {"uint32", 4, false},
        {"float", 4, true}, {"float32", 4, true}, {"double", 8, true},  {"float64", 8, true}};
    for (Type const& type : types) {
        if (name == type.name) {
            size = type.size;
            is_signed = type.is_signed;
            return true;
        }
    }
    return false;
}

// Reads up to and including the `end_header` line, so that the source then stands at the first
// byte of data. Elements and properties keep the header's order, which is the order of their
// values in the data.
bool ReadPlyHeader(TextLines& lines, PlyFormat& format, std::vector<PlyElement>& elements,
                   std::string& why) {
    std::vector<std::string_view> words;
    if (!lines.Next(words) || words.size() != 1 || words[0] != "ply") {
        why = "the file does not begin with \"ply\"";
        return false;
    }
    while (lines.Next(words)) {
        if (words.empty() || words[0] == "comment" || words[0] == "obj_info") continue;
        std::string_view const keyword = words[0];
        if (keyword == "end_header") return true;
        if (keyword == "format" && words.size() >= 2) {
            if (words[1] == "ascii")
                format = PlyFormat::Ascii;
            else if (words[1] == "binary_little_endian")
                format = PlyFormat::LittleEndian;
            else if (words[1] == "binary_big_endian")
                format = PlyFormat::BigEndian;
            else
                break;
        } else if (keyword == "element" && words.size() == 3) {
            PlyElement element;
            element.name = std::string(words[1]);
            if (!ReadCount(words[2], element.count)) {
                why = OnLine(lines.number(), "an element count that is not a whole number");
                return false;
            }
            // The properties that follow belong to this element until the next `element` line; a
            // property before any element falls through to the refusal below.
            elements.push_back(std::move(element));
        } else if (keyword == "property" && !elements.empty()) {
            PlyProperty property;
            bool known = false;
            std::string_view name;
            if (words.size() == 5 && words[1] == "list") {
                property.is_list = true;
                known = PlyType(words[2], property.count_size, property.count_signed) &&
                        PlyType(words[3], property.size, property.is_signed);
                name = words[4];
            } else if (words.size() == 3) {
                known = PlyType(words[1], property.size, property.is_signed);
                name = words[2];
            }
            if (!known) {
                why = OnLine(lines.number(), "a property of an unknown type");
                return false;
            }
            // Only a list on the element `face` with one of these two names is checked against the
            // vertices and counted as triangles; other lists are just passed over.
            property.vertex_indices = property.is_list && elements.back().name == "face" &&
                                      (name == "vertex_indices" || name == "vertex_index");
            elements.back().properties.push_back(property);
        } else {
            why = OnLine(lines.number(), "a header line that does not read");
            return false;
        }
    }
    why = lines.too_long ? LineTooLong(lines).error : "the header has no end_header line";
    return false;
}

// Looked up before the data is read, so indices can be checked even if the faces are stored ahead
// of the vertices. Without a vertex element the result is 0 and every index is outside.
Count PlyVertexCount(std::vector<PlyElement> const& elements) {
    for (PlyElement const& element : elements)
        if (element.name == "vertex") return element.count;
    return 0;
}

std::string OutsideVertices(std::int64_t index, Count vertices) {
    return "vertex index " + std::to_string(index) + " is outside the " + std::to_string(vertices) +
           " vertices";
}

// Expects one line with words per instance of each element, in header order. Plain values are only
// counted, while list counts and face indices are parsed.
MeshFileFacts CheckAsciiPly(TextLines& lines, std::vector<PlyElement> const& elements) {
    Count const vertices = PlyVertexCount(elements);
    Count triangles = 0;
    std::vector<std::string_view> words;
    for (PlyElement const& element : elements) {
        for (Count i = 0; i < element.count; ++i) {
            if (!lines.NextWithWords(words))
                return Refused(lines.too_long ? LineTooLong(lines).error
                                              : EndsAfter(i, element.count, Plural(element.name)));
            Count const line = lines.number();
            std::size_t w = 0;
            for (PlyProperty const& property : element.properties) {
                // Tested before each property, so `words[w]` exists both for a plain value and for
                // a list's count.
                if (w == words.size())
                    return Refused(
                        OnLine(line, "fewer values than the " + element.name + "'s properties"));
                if (!property.is_list) {
                    ++w;
                    continue;
                }
                Count items = 0;
                if (!ReadCount(words[w++], items))
                    return Refused(OnLine(line, "a list count that is not a whole number"));
                // Keeps the loop below within the line, however large the stated count is. For `4
                // 0 1 2`, w is 1 after the count, 3 words are left and the list of 4 is refused.
                if (words.size() - w < items)
                    return Refused(OnLine(line, "a list of " + std::to_string(items) +
                                                    " values names " +
                                                    std::to_string(words.size() - w)));
                for (Count k = 0; k < items; ++k, ++w) {
                    // `w` still moves past each item, so the next property starts at its own word.
                    if (!property.vertex_indices) continue;
                    std::int64_t index = 0;
                    if (!ReadSigned(words[w], index))
                        return Refused(OnLine(line, "a vertex index that is not a whole number"));
                    if (index < 0 || static_cast<Count>(index) >= vertices)
                        return Refused(OnLine(line, OutsideVertices(index, vertices)));
                }
                if (property.vertex_indices) triangles += Triangles(items);
            }
        }
    }
    if (lines.too_long) return LineTooLong(lines);
    return Holds(vertices, triangles);
}

/// A whole number of `size` bytes in the file's byte order.
bool ReadBinaryInteger(ByteSource& source, int size, bool is_signed, bool big_endian,
                       std::int64_t& value) {
    unsigned char bytes[8] = {};
    if (!source.Read(bytes, static_cast<std::size_t>(size))) return false;
    std::uint64_t bits = 0;
    for (int i = 0; i < size; ++i) {
        // Bytes are taken from the most significant to the least, which in a little-endian file
        // means from the last to the first.
        int const at = big_endian ? i : size - 1 - i;
        bits = (bits << 8) | bytes[at];
    }
    // Extends the sign by hand: the little-endian bytes FE FF give 65534, whose top bit is set, so
    // 65534 - 65536 = -2. Eight bytes are left out because a shift by 64 bits is undefined, and
    // the plain cast already fills the value.
    if (is_signed && size < 8 && (bits >> (8 * size - 1)) != 0) {
        value = static_cast<std::int64_t>(bits) - (std::int64_t{1} << (8 * size));
    } else {
        value = static_cast<std::int64_t>(bits);
    }
    return true;
}

/// The fewest bytes the elements' data takes: every value once, every list empty.
Count LeastPlyBytes(std::vector<PlyElement> const& elements) {
    Count bytes = 0;
    for (PlyElement const& element : elements) {
        Count per_instance = 0;
        for (PlyProperty const& property : element.properties)
            per_instance +=
                static_cast<Count>(property.is_list ? property.count_size : property.size);
        // Saturates since a header may declare counts of up to 19 digits; a wrapped product could
        // look small enough for the file. 8 vertices of three floats and 12 faces with a one-byte
        // list count give 96 + 12 = 108.
        bytes = AddSaturated(bytes, MultiplySaturated(per_instance, element.count));
    }
    return bytes;
}

MeshFileFacts CheckBinaryPly(ByteSource& source, Count file_size,
                             std::vector<PlyElement> const& elements, bool big_endian) {
    // What lies after the header, where the source now stands; `min` keeps the unsigned difference
    // from wrapping.
    Count const data = file_size - std::min(file_size, source.offset());
    Count const least = LeastPlyBytes(elements);
    // Done before any loop over the instances, so a header with an absurd count is refused at once
    // instead of being walked through. It is only a lower bound: list items are found missing as
    // they are read.
    if (least > data)
        return Refused("the header's element counts need at least " + std::to_string(least) +
                       " bytes of data, the file holds " + std::to_string(data));
    Count const vertices = PlyVertexCount(elements);
    Count triangles = 0;
    for (PlyElement const& element : elements) {
        bool const has_list = std::any_of(element.properties.begin(), element.properties.end(),
                                          [](PlyProperty const& p) { return p.is_list; });
        if (!has_list) {
            // Without lists every instance has the same size, so the least size is the exact one
            // and the whole element is skipped in one step.
            if (!source.Skip(LeastPlyBytes({element})))
                return Refused(EndsAfter(0, element.count, Plural(element.name)));
            continue;
        }
        for (Count i = 0; i < element.count; ++i) {
            for (PlyProperty const& property : element.properties) {
                // Stays 0 for a plain value, which is skipped by its size; for a list it takes the
                // count stored ahead of the items.
                std::int64_t items = 0;
                bool const read = property.is_list
                                      ? ReadBinaryInteger(source, property.count_size,
                                                          property.count_signed, big_endian, items)
                                      : source.Skip(static_cast<Count>(property.size));
                if (!read) return Refused(EndsAfter(i, element.count, Plural(element.name)));
                if (!property.is_list) continue;
                // Must come before the casts to Count below, where a negative number would turn
                // into a huge one.
                if (items < 0)
                    return Refused(element.name + " " + std::to_string(i) +
                                   ": a list of a negative count");
                // Lists other than the face's corners are skipped as a block; a product too large
                // to hold saturates, and the skip then runs into the end of the file.
                if (!property.vertex_indices) {
                    if (!source.Skip(MultiplySaturated(static_cast<Count>(items),
                                                       static_cast<Count>(property.size))))
                        return Refused(EndsAfter(i, element.count, Plural(element.name)));
                    continue;
                }
                // A count larger than the file can hold ends at the first failed read, as nothing
                // is stored per item.
                for (std::int64_t k = 0; k < items; ++k) {
                    std::int64_t index = 0;
                    if (!ReadBinaryInteger(source, property.size, property.is_signed, big_endian,
                                           index))
                        return Refused(EndsAfter(i, element.count, Plural(element.name)));
                    if (index < 0 || static_cast<Count>(index) >= vertices)
                        return Refused("face " + std::to_string(i) + ": " +
                                       OutsideVertices(index, vertices));
                }
                triangles += Triangles(static_cast<Count>(items));
            }
        }
    }
    return Holds(vertices, triangles);
}

// The header is text in all three formats. `TextLines` takes bytes one by one and keeps none
// beyond the line end, so the binary check can go on with the same source.
MeshFileFacts CheckPly(ByteSource& source, Count file_size) {
    TextLines lines(source);
    // Stays in force if the header has no `format` line.
    PlyFormat format = PlyFormat::Ascii;
    std::vector<PlyElement> elements;
    std::string why;
    if (!ReadPlyHeader(lines, format, elements, why)) return Refused(why);
    if (format == PlyFormat::Ascii) return CheckAsciiPly(lines, elements);
    return CheckBinaryPly(source, file_size, elements, format == PlyFormat::BigEndian);
}

// ---- STL: binary when its size is that of the triangles its header counts, else text.

MeshFileFacts CheckAsciiStl(TextLines& lines) {
    // Follows only `facet`, `vertex` and `endfacet`; other lines, such as the loop's, are passed
    // over.
    Count triangles = 0;
    Count corners = 0;
    bool in_facet = false;
    std::vector<std::string_view> words;
    while (lines.Next(words)) {
        if (words.empty()) continue;
        if (words[0] == "facet") {
            if (in_facet) return Refused(OnLine(lines.number(), "a facet inside a facet"));
            in_facet = true;
            corners = 0;
        } else if (words[0] == "vertex") {
            if (words.size() < 4)
                return Refused(OnLine(lines.number(), "a vertex of fewer than three coordinates"));
            ++corners;
        } else if (words[0] == "endfacet") {
            // The count starts anew at each `facet`, so it is that facet's own.
            if (corners != 3)
                return Refused(OnLine(lines.number(), "a facet of " + std::to_string(corners) +
                                                          " vertices instead of 3"));
            in_facet = false;
            ++triangles;
        }
    }
    if (lines.too_long) return LineTooLong(lines);
    if (in_facet) return Refused("the file ends inside a facet");
    // Facets share no vertices in this format, so each one brings its own 3.
    return Holds(3 * triangles, triangles);
}

// Judges the kind by the size first and by the word `solid` second, since a binary file's free
// header text may also begin with that word.
MeshFileFacts CheckStl(std::string const& path, Count file_size) {
    ByteSource source(path);
    unsigned char head[84] = {};
    std::size_t got = 0;
    // A binary header is 80 bytes of text and a 4-byte count; a shorter file just leaves `got`
    // below 84.
    while (got < sizeof head && source.Peek() >= 0)
        head[got++] = static_cast<unsigned char>(source.Get());
    std::size_t start = 0;
    while (start < got && std::isspace(head[start]))
        ++start;
    bool const text = got - start >= 5 &&
                      std::string_view(reinterpret_cast<char const*>(head) + start, 5) == "solid";
    if (got == sizeof head) {
        // Little-endian count. The top byte is widened before its shift, because 24 places would
        // push a value of 128 or more into the sign of an int.
        Count const declared =
            head[80] | (head[81] << 8) | (head[82] << 16) | (static_cast<Count>(head[83]) << 24);
        // Each triangle takes 50 bytes, so 12 of them make 84 + 600 = 684. An exact match counts
        // as binary even if the text begins with `solid`. The product is worked out in 64 bits and
        // cannot overflow for a 32-bit count.
        if (file_size == 84 + 50 * declared) return Holds(3 * declared, declared);
        if (!text)
            return Refused("the header declares " + std::to_string(declared) + " triangles, " +
                           std::to_string(84 + 50 * declared) + " bytes, the file has " +
                           std::to_string(file_size));
    }
    if (!text) return Holds(0, 0);  // too short for either kind: the reader says so
    // The first source has already given up its opening bytes, so the text is read from a new one
    // and line numbers start at 1.
    ByteSource from_start(path);
    TextLines lines(from_start);
    return CheckAsciiStl(lines);
}

// The ending keeps its dot: `Part.STL` gives `.stl`. The cast to unsigned char is needed because
// `tolower` is undefined for negative values.
std::string LowerEnding(std::string const& path) {
    std::string ending = std::filesystem::path(path).extension().string();
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending;
}

}  // namespace

// Asks the file system for the type and opens nothing, which matters for a FIFO, where opening may
// wait for a writer. Symbolic links are followed, so a link to a regular file passes. `why` is set
// only on false.
bool IsRegularFile(std::string const& path, std::string& why) {
    std::error_code status;
    std::filesystem::file_status const file = std::filesystem::status(path, status);
    if (status) {
        why = "cannot be opened: " + status.message();
        return false;
    }
    switch (file.type()) {
        case std::filesystem::file_type::regular:
            return true;
        case std::filesystem::file_type::directory:
            why = "cannot be read: is a folder";
            return false;
        case std::filesystem::file_type::fifo:
            why = "cannot be read: is a FIFO (named pipe), not a regular file";
            return false;
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            why = "cannot be read: is a device, not a regular file";
            return false;
        case std::filesystem::file_type::socket:
            why = "cannot be read: is a socket, not a regular file";
            return false;
        default:
            why = "cannot be read: not a regular file";
            return false;
    }
}

// Chooses the check by the file's ending alone, not by its content.
MeshFileFacts CheckMeshFile(std::string const& path) {
    std::string const ending = LowerEnding(path);
    // Other endings pass unread, so for them zero counts mean that nothing was counted, not that
    // the mesh is empty.
    if (ending != ".stl" && ending != ".obj" && ending != ".off" && ending != ".ply")
        return Holds(0, 0);
    std::error_code status;
    // The overload with an error code does not throw; `size` means nothing until `status` has been
    // tested below.
    Count const size = std::filesystem::file_size(path, status);
    ByteSource source(path);
    if (status) return Refused("cannot be opened: " + status.message());
    if (!source.opened()) return Refused("cannot be opened");
    if (ending == ".ply") return CheckPly(source, size);
    // Takes the path rather than the source, since it may have to read the file twice from the
    // start.
    if (ending == ".stl") return CheckStl(path, size);
    TextLines lines(source);
    return ending == ".obj" ? CheckObj(lines) : CheckOff(lines);
}

}  // namespace vorn_analysis
