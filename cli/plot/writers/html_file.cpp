// The browser view's writer: the built-in page template, the plot's description and its arrays.
#include "plot/writers/html_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

#include "json_writer.h"
#include "plot/writers/legend_json.h"
#include "plot/writers/plot_writers.h"
#include "plot/writers/text_chunks.h"

namespace vorn_plot {

// The page template, built from cli/web and compiled into the program (cmake/EmbedFile.cmake).
extern char const kThicknessTemplate[];
// The page is read by this length, so nothing depends on a terminating zero in the template.
extern std::size_t const kThicknessTemplateSize;

namespace {

using vorn_cli::Json;

// WriteHtml cuts the template at the first occurrence of this text and puts both script elements
// in its place; a template without it is refused.
constexpr std::string_view kDataMarker = "<!--VORN-DATA-->";
// Largest code a value may take, one below the 16-bit maximum, so that 65535 never stands for a
// value.
constexpr int kMaxCode = 65534;

// Counted in band widths down from the legend's maximum, so it grows as the value falls: with a
// maximum of 5 and a band width of 0.5, 3.5 gives 3. Values above the maximum give negative
// positions.
double BandPosition(double value, Legend const& legend) {
    return (legend.max - value) / BandWidth(legend);
}

// The band of a band position, as the page's shader finds it.
int BandOfPosition(double position, int bands) {
    // A position exactly on a limit goes to the band on its thicker side: 2.0 gives band 1, 2.1
    // gives band 2. The clamp puts position 0 and everything beyond the legend into the end bands.
    return std::clamp(static_cast<int>(std::ceil(position)) - 1, 0, bands - 1);
}

// The arrays of the page, one after the other, each starting on a multiple of 4 bytes.
class Blob {
public:
    // Returns where the array starts and its element type but not its length, which a reader has
    // to take from the counts in the mesh's block. The bytes are copied in the machine's own
    // order, which is why WriteHtml refuses a machine that is not little-endian.
    template <typename T>
    Json Append(std::vector<T> const& values, char const* type) {
        static_assert(std::numeric_limits<T>::is_specialized, "arrays of numbers only");
        // Padding comes before the offset is taken: after an array of 6 bytes the next one starts
        // at 8.
        bytes_.resize((bytes_.size() + 3) / 4 * 4, '\0');
        std::size_t const offset = bytes_.size();
        bytes_.resize(offset + values.size() * sizeof(T));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!values.empty()) std::memcpy(&bytes_[offset], values.data(), values.size() * sizeof(T));
        Json block;
        block["offset"] = offset;
        block["type"] = type;
        return block;
    }
    std::string const& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// One corner count serves the whole mesh, 3 or 4, so that the index and value arrays have a fixed
// number of entries per element. A single quadrilateral makes it 4, and the triangles then repeat
// their last corner.
int CornersOf(DisplayMesh const& mesh) {
    int corners = 3;
    for (DisplayElement const& e : mesh.elements)
        corners = std::max(corners, std::clamp(e.node_count, 1, 4));
    return corners;
}

// The element's corner k, its last corner where it has fewer than k + 1.
int CornerIndex(DisplayElement const& e, int k) {
    // For a triangle, k = 3 gives corner 2 again; an element with no nodes gives corner 0 instead
    // of a negative index.
    return std::min(k, std::max(e.node_count, 1) - 1);
}

// Stores each coordinate as a 16-bit count of steps from the mesh's lowest corner, each axis with
// a step of its own; a reader gets it back as origin + count * step. An axis 131.07 long has a
// step of 0.002, so rounding moves a point by at most about 0.001.
Json Positions(DisplayMesh const& mesh, Blob& blob) {
    std::array<double, 3> low{}, high{};
    low.fill(std::numeric_limits<double>::infinity());
    high.fill(-std::numeric_limits<double>::infinity());
    for (auto const& p : mesh.points) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    std::array<double, 3> step{};
    for (int k = 0; k < 3; ++k) {
        // A mesh without points leaves low above high, and an infinite coordinate gives an
        // infinite span; both would put non-finite numbers into the description, so the axis
        // collapses to 0.
        if (!(high[k] >= low[k]) || !std::isfinite(high[k] - low[k])) low[k] = high[k] = 0.0;
        step[k] = (high[k] - low[k]) / 65535.0;
    }
    std::vector<std::uint16_t> steps;
    steps.reserve(mesh.points.size() * 3);
    for (auto const& p : mesh.points) {
        for (int k = 0; k < 3; ++k) {
            // A flat axis has a step of 0 and must not be divided by it; all its counts are 0 and
            // the origin alone gives the coordinate.
            double const s = step[k] > 0.0 ? std::round((p[k] - low[k]) / step[k]) : 0.0;
            steps.push_back(static_cast<std::uint16_t>(std::clamp(s, 0.0, 65535.0)));
        }
    }
    Json block = blob.Append(steps, "u16");
    block["origin"] = {low[0], low[1], low[2]};
    block["step"] = {step[0], step[1], step[2]};
    return block;
}

template <typename Index>
Json CornerNodes(DisplayMesh const& mesh, int corners, Blob& blob, char const* type) {
    std::vector<Index> nodes;
    nodes.reserve(mesh.elements.size() * corners);
    for (DisplayElement const& e : mesh.elements) {
        for (int k = 0; k < corners; ++k) {
            int const node = e.corners[CornerIndex(e, k)];
            // A node number outside the mesh's points becomes 0 rather than being skipped, because
            // dropping an entry would shift the corners of every later element against the value
            // array.
            bool const known = node >= 0 && static_cast<std::size_t>(node) < mesh.points.size();
            nodes.push_back(static_cast<Index>(known ? node : 0));
        }
    }
    return blob.Append(nodes, type);
}

Json Values(DisplayMesh const& mesh, int corners, Legend const& legend, ValueCoding const& coding,
            Blob& blob) {
    // With codes, a corner takes two bytes and reads back as band position first + code / steps.
    // Otherwise it is a four-byte float of the value itself, with NaN for no result.
    if (coding.codes) {
        std::vector<std::uint16_t> codes;
        codes.reserve(mesh.elements.size() * corners);
        for (DisplayElement const& e : mesh.elements) {
            for (int k = 0; k < corners; ++k)
                codes.push_back(ValueCode(e.values[CornerIndex(e, k)], legend, coding));
        }
        Json block = blob.Append(codes, "u16");
        block["first"] = coding.first_band;
        block["steps"] = coding.steps;
        return block;
    }
    std::vector<float> values;
    values.reserve(mesh.elements.size() * corners);
    for (DisplayElement const& e : mesh.elements) {
        for (int k = 0; k < corners; ++k) {
            double const v = e.values[CornerIndex(e, k)];
            values.push_back(HasValue(v) ? static_cast<float>(v)
                                         : std::numeric_limits<float>::quiet_NaN());
        }
    }
    return blob.Append(values, "f32");
}

// Runs of (first element, value) where `of` changes from what `counting` expects of the next
// element: the label one up, or the same face tag.
template <typename T, typename Of>
Json Runs(DisplayMesh const& mesh, bool counting, Of of, Blob& blob, char const* type) {
    std::vector<T> runs;
    for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
        T const value = static_cast<T>(of(mesh.elements[i]));
        // When counting, labels 10, 11, 12, 20, 21 give the runs (0, 10) and (3, 20); without
        // counting, a run lasts as long as the value stays the same.
        if (i == 0 || value != static_cast<T>(of(mesh.elements[i - 1]) + (counting ? 1 : 0))) {
            runs.push_back(static_cast<T>(i));
            runs.push_back(value);
        }
    }
    // A mesh without elements still gets one run, so the array is never empty.
    if (runs.empty()) runs = {0, 0};
    Json block = blob.Append(runs, type);
    // The vector holds two numbers per run, hence the half.
    block["runs"] = runs.size() / 2;
    return block;
}

char const* RoleName(MeshRole role) {
    switch (role) {
        case MeshRole::Face:
            return "face";
        case MeshRole::Range:
            return "range";
        case MeshRole::Filler:
            return "filler";
    }
    return "face";
}

// The indices and values must be written with the same corner count, since entry k of an element
// in one array belongs to entry k in the other. The arrays may go into the blob in any order, as
// each block carries its own offset.
Json MeshBlock(DisplayMesh const& mesh, Legend const& legend, ValueCoding const& coding,
               Blob& blob) {
    int const corners = CornersOf(mesh);
    Json block;
    block["role"] = RoleName(mesh.role);
    block["name"] = mesh.name;
    block["tag"] = mesh.mesh_tag;
    block["nodes"] = mesh.points.size();
    block["elements"] = mesh.elements.size();
    block["corners"] = corners;
    block["positions"] = Positions(mesh, blob);
    // Indices start at 0, so 65536 points still fit 16 bits: the last one is 65535.
    block["indices"] = mesh.points.size() <= 65536
                           ? CornerNodes<std::uint16_t>(mesh, corners, blob, "u16")
                           : CornerNodes<std::uint32_t>(mesh, corners, blob, "u32");
    block["values"] = Values(mesh, corners, legend, coding, blob);
    block["labels"] = Runs<std::int32_t>(
        mesh, true, [](DisplayElement const& e) { return e.label; }, blob, "i32");
    block["faceTags"] = Runs<std::uint32_t>(
        mesh, false, [](DisplayElement const& e) { return e.face_tag; }, blob, "u32");
    return block;
}

// The description as a script element may hold it: "<" only ever stands in its strings.
std::string ScriptSafe(std::string text) {
    // The JSON escape reads back as the same character, so a name containing a closing script tag
    // cannot end the element early and still arrives unchanged.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

void AppendBase64(std::string_view bytes, std::string& out) {
    static char const kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the cast to unsigned char, a byte above 127 could be negative and its sign bits
    // would spoil the other digits of the group.
    auto byte = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned const n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += kDigits[(n >> 6) & 63];
        out += kDigits[n & 63];
    }
    // One byte left over gives two digits and two equals signs, two bytes give three digits and
    // one: the single byte "M" becomes "TQ==".
    if (i < bytes.size()) {
        unsigned n = byte(i) << 16;
        if (i + 1 < bytes.size()) n |= byte(i + 1) << 8;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace

ValueCoding ChooseValueCoding(std::vector<DisplayMesh const*> const& meshes, Legend const& legend) {
    double low = 0.0, high = legend.bands;
    for (DisplayMesh const* mesh : meshes) {
        for (DisplayElement const& e : mesh->elements) {
            for (int k = 0; k < e.node_count && k < 4; ++k) {
                if (!HasValue(e.values[k])) continue;
                double const p = BandPosition(e.values[k], legend);
                low = std::min(low, p);
                high = std::max(high, p);
            }
        }
    }
    ValueCoding coding;
    double const span = std::ceil(high) - std::floor(low);
    // Keeping the span within kMaxCode guarantees at least one step per band; ValueCode divides by
    // that number.
    if (!std::isfinite(span) || !(BandWidth(legend) > 0.0) || span > kMaxCode) return coding;
    coding.first_band = static_cast<int>(std::floor(low));
    // Cut to a whole number, so that every band limit falls exactly on a code.
    coding.steps = static_cast<int>(kMaxCode / span);
    // Codes are used only while one step, as a difference in value, is no coarser than kMaxStep.
    coding.codes = BandWidth(legend) / coding.steps <= kMaxStep;
    return coding;
}

// Needs a coding with at least one step per band. The nearest code is taken first, then moved
// until the band read from it is the one BandOf gives. With first band -1 and 4681 steps, position
// 2.00001 rounds to 14043, which reads as band 1; one code up reads as band 2.
std::uint16_t ValueCode(double value, Legend const& legend, ValueCoding const& coding) {
    if (!HasValue(value)) return kNoResultCode;
    double const steps = coding.steps;
    double const exact = (BandPosition(value, legend) - coding.first_band) * steps;
    int code = static_cast<int>(std::clamp(std::round(exact), 0.0, double(kMaxCode)));
    int const band = BandOf(legend, value);
    auto band_of_code = [&](int c) {
        return BandOfPosition(c / steps + coding.first_band, legend.bands);
    };
    // Rounding may put a code just inside a limit onto the limit, which belongs to the next band.
    while (band_of_code(code) < band && code < kMaxCode)
        ++code;
    // The opposite case, a code that reads as a thinner band than BandOf gives; the bound at 0
    // ends the search.
    while (band_of_code(code) > band && code > 0)
        --code;
    return static_cast<std::uint16_t>(code);
}

bool WriteHtml(PlotModel const& model, PlotText const& text, FileOut& out, std::string& error,
               ProgressFn const& progress) {
    std::vector<DisplayMesh const*> meshes = PartMeshes(model.scene);
    // The range mesh takes part in the choice of coding and in the smallest and largest values
    // too, not only in the drawing data.
    if (model.scene.range.mesh_tag != 0) meshes.push_back(&model.scene.range);
    std::vector<PlotFace> const& faces = model.scene.faces;
    Legend const& legend = model.scene.legend;
    if (!LittleEndianMachine()) {
        error = "the browser view needs a little-endian machine";
        return false;
    }
    std::string_view const page(kThicknessTemplate, kThicknessTemplateSize);
    // Both refusals come before anything is written to the output.
    std::size_t const marker = page.find(kDataMarker);
    if (marker == std::string_view::npos) {
        error = "the built-in page template has no place for the data";
        return false;
    }

    ValueCoding const coding = ChooseValueCoding(meshes, legend);
    Blob blob;
    Json description;
    description["title"] = text.title;
    description["subtitle"] = text.subtitle;
    description["units"] = text.units;
    description["view"] = ViewName(text.view);
    description["legend"] = LegendJson(legend);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    bool no_result = false;
    Json face_names = Json::object();
    for (DisplayMesh const* mesh : meshes) {
        // The mesh's name goes in first, under the face tag of its first element; a face's own
        // name, when not empty, replaces it below, so the two loops must keep this order.
        if (mesh->role == MeshRole::Face && !mesh->elements.empty())
            face_names[std::to_string(mesh->elements.front().face_tag)] = mesh->name;
        for (DisplayElement const& e : mesh->elements) {
            for (int k = 0; k < e.node_count && k < 4; ++k) {
                double const v = e.values[k];
                no_result = no_result || !HasValue(v);
                if (!HasValue(v)) continue;
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    for (PlotFace const& face : faces) {
        if (!face.name.empty()) face_names[std::to_string(face.tag)] = face.name;
    }
    // Without a single valid value low stays above high, and the legend's limits stand in, as JSON
    // has no infinity.
    description["values"] = {{"min", low <= high ? low : legend.min},
                             {"max", low <= high ? high : legend.max}};
    description["hasNoResult"] = no_result;
    description["faces"] = face_names;
    Json blocks = Json::array();
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        blocks.push_back(MeshBlock(*meshes[m], legend, coding, blob));
        if (progress) progress(0.8 * double(m + 1) / double(meshes.size()));
    }
    description["meshes"] = blocks;

    // The description can be written only once every mesh is in the blob, because it holds the
    // offsets of their arrays.
    out << page.substr(0, marker) << "<script id=\"vorn-meta\" type=\"application/json\">"
        << ScriptSafe(vorn_cli::WriteJson(description))
        << "</script>\n<script id=\"vorn-data\" type=\"application/octet-stream\">";
    // The arrays' text is made in pieces side by side; pieces of a multiple of three bytes join
    // into the text of the whole.
    constexpr std::size_t kPiece = 3 << 18;
    // This is a view into the blob, so nothing may be appended to it from here on.
    std::string_view const bytes = blob.Bytes();
    // The piece count rounds up, and only the last piece can be short and so end in equals signs:
    // 786433 bytes make two pieces, the second of one byte.
    WriteInPieces(out, (bytes.size() + kPiece - 1) / kPiece, 1,
                  [&bytes](TextChunk& text, std::size_t begin, std::size_t) {
                      std::string digits;
                      AppendBase64(bytes.substr(begin * kPiece, kPiece), digits);
                      text << std::string_view(digits);
                  });
    out << "</script>" << page.substr(marker + kDataMarker.size());
    if (progress) progress(1.0);
    // True does not mean that the disk took it all; FileOut keeps write errors until Close.
    return true;
}

}  // namespace vorn_plot
