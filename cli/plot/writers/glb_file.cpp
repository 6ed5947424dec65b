// thickness.glb: the plot as glTF 2.0 binary for any 3-D viewer. One mesh per face mesh and one
// for the filler, named as their meshes are in the other files, each element node a vertex of its
// own. The bands are exact in any viewer: the colour comes from a small texture of the legend's
// band colours, sampled with nearest filtering at a texture coordinate that is linear in the
// value, so that a band limit falls inside a triangle where the interpolated value crosses it, as
// in the pictures. An element with a corner without result samples the no-result grey at every
// corner. The material is unlit and double-sided, as the pictures draw both sides. Positions stay
// in mm with the part's z up; the root node scales them to metres and turns z up into glTF's y up.
// The legend, units and face table are in the asset's extras.
#include "plot/writers/plot_writers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "json_writer.h"
#include "plot/writers/legend_json.h"

namespace vorn_plot {
namespace {

using vorn_cli::Json;

// The texture: row 0 the bands from the thinnest (texel 0) up, the texels beyond the last band
// repeating the thickest, so that clamping to the edge gives every value beyond the legend its end
// band as the pictures do; row 1 all no-result grey. A power of two wide and high, so that every
// viewer samples it as it is.
constexpr int kTextureWidth = 32;
constexpr int kTextureHeight = 2;
static_assert(kTextureWidth >= kMaxBandCount, "a texel for every band");
constexpr float kBandRow = 0.25f;  // texture v of row 0's centre
constexpr float kGreyRow = 0.75f;  // of row 1's
constexpr float kGreyColumn = 0.5f;

// glTF's numbers for its enums.
constexpr int kFloat = 5126, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kNearest = 9728, kClampToEdge = 33071;

// `value` as the nearest float, the largest finite one beyond their range (a cast there is
// undefined).
float ToFloat(double value) {
    double const largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

// The band whose colour texel `texel` of row 0 holds.
int BandOfTexel(int texel, int bands) {
    return bands - 1 - std::clamp(texel, 0, bands - 1);
}

// The texture coordinate u of `value`: (value - min) / band width texels from the left edge, so
// that a value on a band limit, which belongs to the thicker band, starts that band's texel. The
// division may round a value next to a limit over it; a step of the float back puts it into the
// texel of the band BandOf gives. A value more than kFarTexels band widths beyond the legend is
// taken as that far, which keeps the viewer's interpolation in a float's range.
float TextureU(double value, Legend const& legend) {
    constexpr double kFarTexels = 1 << 24;
    double const texels = (value - legend.min) / BandWidth(legend);
    float u = ToFloat(std::clamp(texels, -kFarTexels, kFarTexels) / kTextureWidth);
    int const band = BandOf(legend, value);
    auto band_of_u = [&legend](float at) {
        float const texel = std::floor(at * kTextureWidth);
        int const clamped = texel < 0.0f                    ? 0
                            : texel >= float(kTextureWidth) ? kTextureWidth - 1
                                                            : static_cast<int>(texel);
        return BandOfTexel(clamped, legend.bands);
    };
    for (int step = 0; step < 4 && band_of_u(u) != band; ++step)
        u = std::nextafter(u, band_of_u(u) > band ? std::numeric_limits<float>::max()
                                                  : std::numeric_limits<float>::lowest());
    return u;
}

// CRC-32 of PNG chunks and Adler-32 of its zlib stream, bit by bit: the image is a few hundred
// bytes, and the same code serves the builds without zlib.
std::uint32_t Crc32(unsigned char const* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t Adler32(std::string const& data) {
    std::uint32_t a = 1, b = 0;
    for (char c : data) {
        a = (a + static_cast<unsigned char>(c)) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

void AppendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xffu);
}

void AppendPngChunk(std::string& png, char const* type, std::string const& data) {
    AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::string const typed = type + data;
    png += typed;
    AppendBigEndian(png, Crc32(reinterpret_cast<unsigned char const*>(typed.data()), typed.size()));
}

// The texture as an 8-bit RGB PNG, its pixels in one stored (uncompressed) deflate block: too few
// to be worth compressing.
std::string BandTexturePng(Legend const& legend) {
    std::string pixels;
    for (int row = 0; row < kTextureHeight; ++row) {
        pixels += '\0';  // filter type None
        for (int texel = 0; texel < kTextureWidth; ++texel) {
            Rgb const c = row == 0 ? BandColour(BandOfTexel(texel, legend.bands), legend.bands)
                                   : NoResultColour();
            pixels += static_cast<char>(c.r);
            pixels += static_cast<char>(c.g);
            pixels += static_cast<char>(c.b);
        }
    }
    auto const length = static_cast<std::uint16_t>(pixels.size());
    std::string deflated = "\x78\x01\x01";  // zlib header, the final stored block
    deflated += static_cast<char>(length & 0xffu);
    deflated += static_cast<char>(length >> 8);
    deflated += static_cast<char>(~length & 0xffu);
    deflated += static_cast<char>((~length >> 8) & 0xffu);
    deflated += pixels;
    AppendBigEndian(deflated, Adler32(pixels));

    std::string header;
    AppendBigEndian(header, kTextureWidth);
    AppendBigEndian(header, kTextureHeight);
    header +=
        std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filters, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    AppendPngChunk(png, "IHDR", header);
    AppendPngChunk(png, "IDAT", deflated);
    AppendPngChunk(png, "IEND", "");
    return png;
}

// The binary chunk: the image, then the meshes' positions, texture coordinates and indices, each
// a buffer view of its own, every piece starting on a multiple of 4 bytes.
struct BinaryData {
    std::string image;
    std::vector<float> positions;
    std::vector<float> texcoords;
    std::string indices;
};

std::size_t Padded(std::size_t size) {
    return (size + 3) / 4 * 4;
}

// One glTF mesh: a face mesh's or the filler's elements, a run of the geometry's elements.
struct MeshPart {
    DisplayMesh const* mesh = nullptr;
    std::size_t first_vertex = 0;
    std::size_t vertices = 0;
    std::size_t index_offset = 0;  // bytes into BinaryData::indices
    std::size_t triangles = 0;
    bool wide = false;  // 32-bit indices
    std::array<float, 3> low{}, high{};
};

template <typename Index>
void AppendIndices(std::string& out, std::vector<std::uint32_t> const& indices) {
    std::size_t const at = out.size();
    out.resize(at + Padded(indices.size() * sizeof(Index)), '\0');
    for (std::size_t i = 0; i < indices.size(); ++i) {
        auto const index = static_cast<Index>(indices[i]);
        std::memcpy(&out[at + i * sizeof(Index)], &index, sizeof(Index));
    }
}

// Vertices and triangles of elements [first, last) of `geometry`, all of one mesh, into `data`;
// an element that is neither a triangle nor a quadrilateral is left out.
MeshPart GatherMesh(PlotGeometry const& geometry, std::size_t first, std::size_t last,
                    Legend const& legend, BinaryData& data, std::vector<std::uint32_t>& indices) {
    MeshPart part;
    part.mesh = geometry.elements[first].mesh;
    part.first_vertex = data.positions.size() / 3;
    part.low.fill(std::numeric_limits<float>::infinity());
    part.high.fill(-std::numeric_limits<float>::infinity());
    indices.clear();
    std::uint32_t vertex = 0;
    for (std::size_t i = first; i < last; ++i) {
        PlotElement const& e = geometry.elements[i];
        int const count = e.element->node_count;
        if (count != 3 && count != 4) continue;
        bool const valued = AllValuesValid(*e.element);
        for (int j = 0; j < count; ++j) {
            Point3 const& p = geometry.nodes[e.nodes[j]];
            for (int k = 0; k < 3; ++k) {
                float const c = ToFloat(p[k]);
                data.positions.push_back(c);
                part.low[k] = std::min(part.low[k], c);
                part.high[k] = std::max(part.high[k], c);
            }
            data.texcoords.push_back(valued ? TextureU(e.element->values[j], legend) : kGreyColumn);
            data.texcoords.push_back(valued ? kBandRow : kGreyRow);
        }
        // A quadrilateral as its two triangles 0-1-2 and 0-2-3, as the pictures split it.
        indices.insert(indices.end(), {vertex, vertex + 1, vertex + 2});
        if (count == 4) indices.insert(indices.end(), {vertex, vertex + 2, vertex + 3});
        vertex += static_cast<std::uint32_t>(count);
    }
    part.vertices = vertex;
    part.triangles = indices.size() / 3;
    part.index_offset = data.indices.size();
    // The largest value of an index type is no index: 16 bits hold up to 65535 vertices.
    part.wide = vertex > 65535;
    if (part.wide)
        AppendIndices<std::uint32_t>(data.indices, indices);
    else
        AppendIndices<std::uint16_t>(data.indices, indices);
    return part;
}

Json FloatTriple(std::array<float, 3> const& v) {
    return Json::array({double(v[0]), double(v[1]), double(v[2])});
}

Json MinMax(double low, double high) {
    if (!(low <= high)) return {{"min", nullptr}, {"max", nullptr}};
    return {{"min", low}, {"max", high}};
}

Json LegendExtras(Legend const& legend, std::string const& units) {
    Json block = LegendJson(legend);
    block["units"] = units;
    block["texture"] = "TEXCOORD_0 u = (value - min) / (band width * " +
                       std::to_string(kTextureWidth) + "), v = " + vorn_cli::FormatReal(kBandRow) +
                       "; no result at v = " + vorn_cli::FormatReal(kGreyRow);
    return block;
}

// The face table with the smallest and largest value of each face's mesh (null without values).
Json FaceTable(PlotModel const& model) {
    PlotScene const& scene = model.scene;
    PlotGeometry const& geometry = model.geometry;
    std::vector<double> low(scene.face_meshes.size(), std::numeric_limits<double>::infinity());
    std::vector<double> high(scene.face_meshes.size(), -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < geometry.face_elements; ++i) {
        PlotElement const& e = geometry.elements[i];
        for (int j = 0; j < e.element->node_count; ++j) {
            double const v = e.element->values[j];
            if (!HasValue(v)) continue;
            low[e.face] = std::min(low[e.face], v);
            high[e.face] = std::max(high[e.face], v);
        }
    }
    Json table = Json::array();
    for (PlotFace const& face : scene.faces) {
        Json row = {{"tag", face.tag}, {"name", face.name}};
        double face_low = std::numeric_limits<double>::infinity(), face_high = -face_low;
        for (std::size_t f = 0; f < scene.face_meshes.size(); ++f) {
            if (scene.face_meshes[f].face_tag != face.tag) continue;
            face_low = low[f];
            face_high = high[f];
        }
        row.update(MinMax(face_low, face_high));
        table.push_back(row);
    }
    return table;
}

// A buffer view of `length` bytes at `offset`; `stride`, the bytes of one vertex, for vertex data
// (which the meshes' accessors share), 0 for other data.
Json BufferView(std::size_t offset, std::size_t length, int target, std::size_t stride = 0) {
    Json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
    if (stride != 0) view["byteStride"] = stride;
    if (target != 0) view["target"] = target;
    return view;
}

void AppendLittleEndian(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xffu);
}

}  // namespace

bool WriteGlb(PlotModel const& model, PlotText const& text, FileOut& out, std::string& error,
              ProgressFn const& progress) {
    if (!LittleEndianMachine()) {
        error = "the glTF file needs a little-endian machine";
        return false;
    }
    PlotGeometry const& geometry = model.geometry;
    Legend const& legend = model.scene.legend;
    ProgressSteps report{progress, 2 * geometry.elements.size()};

    BinaryData data;
    data.image = BandTexturePng(legend);
    data.positions.reserve(geometry.elements.size() * 3 * 3);
    data.texcoords.reserve(geometry.elements.size() * 3 * 2);
    std::vector<MeshPart> parts;
    std::vector<std::uint32_t> indices;
    for (std::size_t first = 0; first < geometry.elements.size();) {
        std::size_t last = first + 1;
        while (last < geometry.elements.size() &&
               geometry.elements[last].face == geometry.elements[first].face)
            ++last;
        // Range mesh elements on no face mesh: the range mesh is not part of the part.
        if (geometry.elements[first].mesh->role != MeshRole::Range) {
            MeshPart part = GatherMesh(geometry, first, last, legend, data, indices);
            if (part.vertices > 0) parts.push_back(part);
        }
        report.Step(last - first);
        first = last;
    }

    std::size_t const image_at = 0;
    std::size_t const positions_at = Padded(data.image.size());
    std::size_t const positions_size = data.positions.size() * sizeof(float);
    std::size_t const texcoords_at = positions_at + positions_size;
    std::size_t const texcoords_size = data.texcoords.size() * sizeof(float);
    std::size_t const indices_at = texcoords_at + texcoords_size;
    std::size_t const binary_size = indices_at + data.indices.size();

    Json document;
    Json& asset = document["asset"];
    asset["version"] = "2.0";
    asset["generator"] = "vorn-cae";
    asset["extras"] = {{"title", text.title},
                       {"subtitle", text.subtitle},
                       {"units", text.units},
                       {"legend", LegendExtras(legend, text.units)},
                       {"faces", FaceTable(model)}};
    document["extensionsUsed"] = {"KHR_materials_unlit"};
    document["scene"] = 0;
    Json children = Json::array();
    for (std::size_t m = 0; m < parts.size(); ++m)
        children.push_back(m + 1);
    // Turned -90 degrees about x (z up becomes y up) and scaled from mm to metres.
    double const half = std::sqrt(0.5);
    Json nodes = Json::array({{{"name", text.title},
                               {"rotation", {-half, 0.0, 0.0, half}},
                               {"scale", {0.001, 0.001, 0.001}},
                               {"children", children}}});
    Json meshes = Json::array(), accessors = Json::array();
    for (std::size_t m = 0; m < parts.size(); ++m) {
        MeshPart const& part = parts[m];
        std::string const& name = part.mesh->name;
        nodes.push_back({{"name", name}, {"mesh", m}});
        std::size_t const at = accessors.size();
        accessors.push_back({{"bufferView", 1},
                             {"byteOffset", part.first_vertex * 3 * sizeof(float)},
                             {"componentType", kFloat},
                             {"count", part.vertices},
                             {"type", "VEC3"},
                             {"min", FloatTriple(part.low)},
                             {"max", FloatTriple(part.high)}});
        accessors.push_back({{"bufferView", 2},
                             {"byteOffset", part.first_vertex * 2 * sizeof(float)},
                             {"componentType", kFloat},
                             {"count", part.vertices},
                             {"type", "VEC2"}});
        accessors.push_back({{"bufferView", 3},
                             {"byteOffset", part.index_offset},
                             {"componentType", part.wide ? kUnsignedInt : kUnsignedShort},
                             {"count", part.triangles * 3},
                             {"type", "SCALAR"}});
        Json primitive = {{"attributes", {{"POSITION", at}, {"TEXCOORD_0", at + 1}}},
                          {"indices", at + 2},
                          {"material", 0}};
        Json extras = {{"role", part.mesh->role == MeshRole::Filler ? "filler" : "face"}};
        if (part.mesh->role == MeshRole::Face) extras["faceTag"] = part.mesh->face_tag;
        meshes.push_back(
            {{"name", name}, {"primitives", Json::array({primitive})}, {"extras", extras}});
    }
    document["scenes"] = {{{"name", text.title}, {"nodes", {0}}}};
    document["nodes"] = nodes;
    if (!meshes.empty()) document["meshes"] = meshes;
    document["materials"] = {{{"name", "thickness bands"},
                              {"pbrMetallicRoughness",
                               {{"baseColorTexture", {{"index", 0}}},
                                {"metallicFactor", 0.0},
                                {"roughnessFactor", 1.0}}},
                              {"doubleSided", true},
                              {"extensions", {{"KHR_materials_unlit", Json::object()}}}}};
    document["textures"] = {{{"sampler", 0}, {"source", 0}}};
    document["samplers"] = {{{"magFilter", kNearest},
                             {"minFilter", kNearest},
                             {"wrapS", kClampToEdge},
                             {"wrapT", kClampToEdge}}};
    document["images"] = {{{"bufferView", 0}, {"mimeType", "image/png"}}};
    if (!accessors.empty()) document["accessors"] = accessors;
    Json views = Json::array({BufferView(image_at, data.image.size(), 0)});
    if (!parts.empty()) {
        views.push_back(BufferView(positions_at, positions_size, kArrayBuffer, 3 * sizeof(float)));
        views.push_back(BufferView(texcoords_at, texcoords_size, kArrayBuffer, 2 * sizeof(float)));
        views.push_back(BufferView(indices_at, data.indices.size(), kElementArrayBuffer));
    }
    document["bufferViews"] = views;
    document["buffers"] = {{{"byteLength", binary_size}}};

    std::string json = vorn_cli::WriteJson(document);
    json.resize(Padded(json.size()), ' ');
    std::size_t const total = 12 + 8 + json.size() + 8 + binary_size;
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        error = "the part is too big for a glTF binary file (4 GiB at most)";
        return false;
    }
    std::string head = "glTF";
    AppendLittleEndian(head, 2);
    AppendLittleEndian(head, static_cast<std::uint32_t>(total));
    AppendLittleEndian(head, static_cast<std::uint32_t>(json.size()));
    head += "JSON";
    out << head << json;
    head.clear();
    AppendLittleEndian(head, static_cast<std::uint32_t>(binary_size));
    head += std::string("BIN\0", 4);
    data.image.resize(positions_at, '\0');
    out << head << data.image;
    out.Bytes(data.positions.data(), positions_size);
    out.Bytes(data.texcoords.data(), texcoords_size);
    out << data.indices;
    report.Step(geometry.elements.size());
    return true;
}

}  // namespace vorn_plot
