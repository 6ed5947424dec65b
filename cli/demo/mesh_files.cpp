// The MSH 4.1, gmsh option, VTU, colour map preset and CSV writers. Numbers are written in their
// shortest form that reads back to the same double, so the files carry exactly what the
// decorations hold.
#include "mesh_files.h"
#include "message_quote.h"

#if defined(VORN_DEMO_ZLIB)
#include <zlib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace vorn_demo {
namespace {

std::string SystemReason(int code) {
    return std::generic_category().message(code);
}

// Buffered output through stdio, with number formatting that does not depend on the locale.
class OutFile {
public:
    // A failed open is kept in m_error until Opened or Close is asked. errno is cleared first so
    // that an old value is not taken for the reason; EIO stands in when the library sets none.
    // Binary mode keeps line ends and raw bytes as given, which the offsets into the VTU file's
    // appended data depend on.
    explicit OutFile(std::string const& path) : m_path(path) {
        errno = 0;
        m_file = std::fopen(path.c_str(), "wb");
        if (m_file == nullptr) m_error = errno != 0 ? errno : EIO;
    }
    // Finds the file still open only when a writer left before Close, for example by an exception.
    // Text still in m_buffer is then dropped and no error is reported, so a writer that succeeds
    // must end with Close.
    ~OutFile() {
        if (m_file != nullptr) std::fclose(m_file);
    }
    OutFile(OutFile const&) = delete;
    OutFile& operator=(OutFile const&) = delete;

    /// False with the reason in `error` when the file cannot be made.
    bool Opened(std::string& error) const {
        if (m_file != nullptr) return true;
        error = "cannot create " + m_path + ": " + SystemReason(m_error);
        return false;
    }

    OutFile& operator<<(char const* text) {
        Append(text, std::char_traits<char>::length(text));
        return *this;
    }
    OutFile& operator<<(std::string const& text) {
        Append(text.data(), text.size());
        return *this;
    }
    OutFile& operator<<(char c) {
        Append(&c, 1);
        return *this;
    }
    // Without a precision, to_chars gives the shortest text that reads back the same. Its longest
    // result for a double has 24 characters, as in -2.2250738585072014e-308, so it fits in 32.
    OutFile& operator<<(double value) {
        if (std::isnan(value)) return *this << "nan";
        if (std::isinf(value)) return *this << (value > 0 ? "inf" : "-inf");
        char text[32];
        auto const result = std::to_chars(text, text + sizeof text, value);
        Append(text, static_cast<std::size_t>(result.ptr - text));
        return *this;
    }
    // Integers need a name of their own: an int given to operator<< would be ambiguous between the
    // char and the double overload. A 64-bit value takes at most 20 characters, sign included.
    template <typename Integer>
    OutFile& Int(Integer value) {
        char text[24];
        auto const result = std::to_chars(text, text + sizeof text, value);
        Append(text, static_cast<std::size_t>(result.ptr - text));
        return *this;
    }
    // Raw bytes pass through the same buffer as the text, so they land exactly between what was
    // written before and after them.
    void Bytes(void const* data, std::size_t size) { Append(static_cast<char const*>(data), size); }

    /// Flushes and closes; false with the file and the system's reason when anything could not
    /// be written.
    bool Close(std::string& error) {
        // A file that was never opened gets the message of Opened. Otherwise the last buffer is
        // flushed before fclose, whose own result counts too, because stdio may write its
        // remaining bytes only there. The first error is the one reported, and m_file becomes null
        // so that the destructor does not close it again.
        if (m_file == nullptr) return Opened(error);
        Flush();
        errno = 0;
        bool const closed = std::fclose(m_file) == 0;
        if (!closed && m_error == 0) m_error = errno != 0 ? errno : EIO;
        m_file = nullptr;
        if (closed && m_error == 0) return true;
        error = "cannot write " + vorn_cli::NameForMessage(m_path) + ": " + SystemReason(m_error);
        return false;
    }

private:
    // Flushes before appending, so the order of the pieces is kept. A piece larger than kFlushAt
    // is still buffered whole and goes out with the next flush.
    void Append(char const* data, std::size_t size) {
        if (m_buffer.size() + size > kFlushAt) Flush();
        m_buffer.append(data, size);
    }
    // After the first error fwrite is no longer called, but the buffer is still cleared, so a full
    // disk does not make the memory grow while the writer carries on to Close.
    void Flush() {
        errno = 0;
        if (!m_buffer.empty() && m_error == 0 &&
            std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
            m_error = errno != 0 ? errno : EIO;
        m_buffer.clear();
    }

    static constexpr std::size_t kFlushAt = 1 << 20;
    std::string m_path;
    std::FILE* m_file = nullptr;
    std::string m_buffer;
    // The errno value of the first failure, 0 as long as there was none.
    int m_error = 0;
};

// Turns counted work into a fraction for the progress function, which it holds by reference and
// which must therefore outlive it. The counts are estimates that may overshoot `total`, hence the
// cap at 1; an empty total reports nothing.
struct Reporter {
    ProgressFn const& progress;
    std::size_t total;
    std::size_t done = 0;
    void Step(std::size_t count) {
        done += count;
        if (progress && total > 0) progress(std::min(1.0, double(done) / double(total)));
    }
};

// gmsh reads a quoted string up to the next quote; one inside a name becomes an apostrophe.
std::string Quoted(std::string const& text) {
    // Line breaks become spaces so that the name stays on the one line the format gives it: rib
    // "2" is written as "rib '2'".
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? '\'' : (c == '\n' || c == '\r') ? ' ' : c;
    return out + "\"";
}

// Gmsh's element types: 2 the 3-node triangle, 3 the 4-node quadrangle.
int MshType(int node_count) {
    return node_count == 4 ? 3 : 2;
}

// The surface entity of each element group: the face meshes 1..F, the filler F+1, range mesh
// elements of their own F+2.
std::string EntityName(PlotElement const& e) {
    return e.mesh->role == MeshRole::Filler  ? "Filler"
           : e.mesh->role == MeshRole::Range ? "Range mesh elements not on a face mesh"
                                             : e.mesh->name;
}

// `elements` holds 0-based indexes into the geometry's elements; the tag in the file is the index
// plus 1. A block of the MSH format has one entity and one element type, so a group with triangles
// and quadrangles gives two blocks.
struct Block {
    std::size_t entity = 0;  // 1-based
    int node_count = 3;
    std::vector<std::size_t> elements;
};

// Element blocks per entity and kind, in element order.
std::vector<Block> ElementBlocks(PlotGeometry const& geometry) {
    std::vector<Block> blocks;
    // Maps entity and node count to a position in `blocks`; a position stays good when the vector
    // grows, a pointer would not.
    std::map<std::pair<std::size_t, int>, std::size_t> block_of;
    for (std::size_t i = 0; i < geometry.elements.size(); ++i) {
        PlotElement const& e = geometry.elements[i];
        auto const key = std::make_pair(e.face + 1, e.element->node_count);
        // The size is the position a new block would get, and emplace leaves a known key alone.
        // Triangles of face 0, then of face 1, then of face 0 again have the keys (1, 3), (2, 3),
        // (1, 3) and go to blocks 0, 1 and 0.
        auto const [found, added] = block_of.emplace(key, blocks.size());
        if (added) blocks.push_back({key.first, key.second, {}});
        blocks[found->second].elements.push_back(i);
    }
    return blocks;
}

// `tags`, `values` and `node_counts` run in parallel, one entry per element. A row is the tag, the
// node count and the values, as in "7 3 1.5 1.5 2".
void WriteView(OutFile& out, char const* name, std::vector<std::size_t> const& tags,
               std::vector<std::array<double, 4>> const& values,
               std::vector<int> const& node_counts) {
    // The header has one string tag, the name; one real tag, the time 0; and three integer tags:
    // time step 0, 1 component per node, and the number of rows, which the next line adds.
    out << "$ElementNodeData\n1\n" << Quoted(name) << "\n1\n0\n3\n0\n1\n";
    out.Int(tags.size()) << '\n';
    for (std::size_t i = 0; i < tags.size(); ++i) {
        out.Int(tags[i]) << ' ';
        out.Int(node_counts[i]);
        for (int j = 0; j < node_counts[i]; ++j)
            out << ' ' << values[i][static_cast<std::size_t>(j)];
        out << '\n';
    }
    out << "$EndElementNodeData\n";
}

// Besides the NaN and 0 that IsNoResult stands for, infinite values are kept out of the files and
// the statistics.
bool Valid(double value) {
    return !IsNoResult(value) && std::isfinite(value);
}

}  // namespace

// Gathers names, bounds and node owners in a first pass, since the format puts entities and nodes
// before the elements that use them. Node and element tags are the geometry's indexes plus 1
// throughout, which is what ties the sections together. `views` receives the names of the views
// written, in file order, as WriteMshOptions needs them.
bool WriteMsh(std::string const& path, PlotGeometry const& geometry,
              std::vector<std::string>& views, std::string& error, ProgressFn const& progress) {
    OutFile out(path);
    if (!out.Opened(error)) return false;
    std::vector<Block> const blocks = ElementBlocks(geometry);
    Reporter report{progress, 3 * geometry.elements.size() + geometry.nodes.size()};

    // Entities: one per element group, named by its physical group.
    std::map<std::size_t, std::string> names;
    // Smallest x, y, z and then largest x, y, z, the order in which the $Entities section takes
    // them.
    std::map<std::size_t, std::array<double, 6>> bounds;
    // 0 means that no element has claimed the node yet; entities count from 1.
    std::vector<std::size_t> node_entity(geometry.nodes.size(), 0);
    for (PlotElement const& e : geometry.elements) {
        std::size_t const entity = e.face + 1;
        names.emplace(entity, EntityName(e));
        auto [box, added] = bounds.emplace(entity, std::array<double, 6>{});
        for (int j = 0; j < e.element->node_count; ++j) {
            std::size_t const n = e.nodes[j];
            // The file lists a node once, so one shared by two faces stays with the first;
            // elements of the other face still refer to it by its tag.
            if (node_entity[n] == 0) node_entity[n] = entity;
            auto const& p = geometry.nodes[n];
            for (int k = 0; k < 3; ++k) {
                // The first corner sets both ends of a new box. Starting from the array's zeros
                // instead, a face from x = 10 to 20 would get the bounds 0 to 20.
                if (added) box->second[k] = box->second[k + 3] = p[k];
                box->second[k] = std::min(box->second[k], p[k]);
                box->second[k + 3] = std::max(box->second[k + 3], p[k]);
            }
            // Cleared only after the loop over the three axes, so that y and z are also set from
            // the first corner.
            added = false;
        }
    }

    // Version 4.1, 0 for ASCII, 8 for the size of size_t in bytes.
    out << "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
    out << "$PhysicalNames\n";
    out.Int(names.size()) << '\n';
    for (auto const& [entity, name] : names) {
        // Dimension 2, a surface. The physical group has the same number as its entity.
        out << "2 ";
        out.Int(entity) << ' ' << Quoted(name) << '\n';
    }
    out << "$EndPhysicalNames\n";
    // Counts of points, curves, surfaces and volumes: only surfaces are described.
    out << "$Entities\n0 0 ";
    out.Int(names.size()) << " 0\n";
    for (auto const& [entity, box] : bounds) {
        out.Int(entity);
        for (double v : box)
            out << ' ' << v;
        // One physical tag, the entity's own number, then 0 bounding curves.
        out << " 1 ";
        out.Int(entity) << " 0\n";
    }
    out << "$EndEntities\n";

    // Nodes, each in the block of the first entity that uses it.
    std::map<std::size_t, std::vector<std::size_t>> nodes_of;
    for (std::size_t n = 0; n < geometry.nodes.size(); ++n)
        nodes_of[node_entity[n]].push_back(n);
    nodes_of.erase(0);  // positions no element uses (none are made)
    std::size_t used_nodes = 0;
    for (auto const& [entity, nodes] : nodes_of)
        used_nodes += nodes.size();
    out << "$Nodes\n";
    out.Int(nodes_of.size()) << ' ';
    // After the block and node counts come the smallest and the largest tag, 1 and the number of
    // nodes.
    out.Int(used_nodes) << " 1 ";
    out.Int(geometry.nodes.size()) << '\n';
    for (auto const& [entity, nodes] : nodes_of) {
        out << "2 ";
        out.Int(entity) << " 0 ";
        out.Int(nodes.size()) << '\n';
        // The format wants the tags of a block first and then its coordinates, so both loops must
        // walk the same list in the same order.
        for (std::size_t n : nodes)
            out.Int(n + 1) << '\n';
        for (std::size_t n : nodes) {
            auto const& p = geometry.nodes[n];
            out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        }
        report.Step(nodes.size());
    }
    out << "$EndNodes\n";

    out << "$Elements\n";
    out.Int(blocks.size()) << ' ';
    out.Int(geometry.elements.size()) << " 1 ";
    out.Int(geometry.elements.size()) << '\n';
    // Elements are grouped by block here but keep the tag of their place in the geometry, because
    // the views below address them by it.
    for (Block const& block : blocks) {
        out << "2 ";
        out.Int(block.entity) << ' ';
        out.Int(MshType(block.node_count)) << ' ';
        out.Int(block.elements.size()) << '\n';
        for (std::size_t i : block.elements) {
            PlotElement const& e = geometry.elements[i];
            out.Int(i + 1);
            for (int j = 0; j < block.node_count; ++j) {
                out << ' ';
                out.Int(e.nodes[j] + 1);
            }
            out << '\n';
        }
        report.Step(block.elements.size());
    }
    out << "$EndElements\n";

    // The views, each over the elements whose every element node has a result.
    std::vector<std::size_t> tags;
    std::vector<std::array<double, 4>> values;
    std::vector<int> counts;
    // `each` walks the elements of one view and hands them to the function it is given, which
    // keeps or skips them. The three vectors are shared by the views and so emptied at the start.
    auto view = [&](char const* name, auto const& each) {
        tags.clear();
        values.clear();
        counts.clear();
        each([&](std::size_t index, std::array<double, 4> const& v) {
            int const n = geometry.elements[index].element->node_count;
            // The return leaves only the inner function: one node without a result drops its
            // element and the walk goes on. A triangle with 1.2, 0 and 1.4 is left out, since 0
            // counts as no result.
            for (int j = 0; j < n; ++j)
                if (!Valid(v[static_cast<std::size_t>(j)])) return;
            tags.push_back(index + 1);
            values.push_back(v);
            counts.push_back(n);
        });
        // gmsh drops a view without data, and would give the next one its place and options.
        if (!tags.empty()) {
            WriteView(out, name, tags, values, counts);
            views.push_back(name);
        }
        report.Step(geometry.elements.size() / 3);
    };
    // Names left from an earlier call would shift the View numbers in the options file.
    views.clear();
    // The elements of the face meshes come first in the geometry, from 0 up to face_elements.
    view(kWallThicknessView, [&](auto const& add) {
        for (std::size_t i = 0; i < geometry.face_elements; ++i)
            add(i, geometry.elements[i].element->values);
    });
    // A range element is written under the index that range_to_element gives it, which can be that
    // of a face element, so its values come from range_values and not from the element found
    // there.
    view(kRangeMeshView, [&](auto const& add) {
        for (std::size_t k = 0; k < geometry.range_to_element.size(); ++k)
            add(geometry.range_to_element[k], geometry.range_values[k]);
    });
    // Behind the face elements, range elements of their own may stand beside the filler's, hence
    // the test of the role.
    view(kFillerView, [&](auto const& add) {
        for (std::size_t i = geometry.face_elements; i < geometry.elements.size(); ++i)
            if (geometry.elements[i].mesh->role == MeshRole::Filler)
                add(i, geometry.elements[i].element->values);
    });
    return out.Close(error);
}

// `views` must be the list WriteMsh filled for the mesh file beside this one, because the options
// address a view by its position alone. With an empty list just the mesh settings are written.
bool WriteMshOptions(std::string const& path, Legend const& legend,
                     std::vector<std::string> const& views, std::string& error) {
    OutFile out(path);
    if (!out.Opened(error)) return false;
    out << "// The colour plot's legend for the views of the mesh file beside this one, which\n"
           "// gmsh loads with it: ";
    out.Int(legend.bands) << " bands from " << legend.min << " to " << legend.max
                          << " mm, thin red.\n";
    out << "Mesh.SurfaceEdges = 0;\nMesh.SurfaceFaces = 0;\nMesh.Lines = 0;\nMesh.Points = 0;\n";
    // gmsh counts views from 0 in the order of the mesh file, so position v in the list is
    // View[v].
    for (std::size_t v = 0; v < views.size(); ++v) {
        std::string const view = "View[" + std::to_string(v) + "].";
        out << "// " << views[v] << '\n';
        out << view << "RangeType = 2;\n";  // the custom range below, the same on every view
        out << view << "CustomMin = " << legend.min << ";\n";
        out << view << "CustomMax = " << legend.max << ";\n";
        out << view << "SaturateValues = 1;\n";  // beyond the range in the end bands' colours
        out << view << "IntervalsType = 3;\n";   // filled bands of flat colour
        out << view << "NbIso = ";
        out.Int(legend.bands) << ";\n";
        out << view << "Format = \"%.3f\";\n";
        // The views share range and colours, so the scale of one is enough. The range mesh starts
        // hidden, as it can cover the same elements as the wall thickness.
        out << view << "ShowScale = " << (views[v] == kWallThicknessView ? "1" : "0") << ";\n";
        out << view << "Visible = " << (views[v] == kRangeMeshView ? "0" : "1") << ";\n";
        // gmsh colours the lowest band with the table's first colour.
        out << view << "ColorTable = {";
        // Band 0 is the thickest, so the count runs down: with 12 bands the table starts with the
        // red of band 11 and ends with the blue of band 0, which gets no comma after it.
        for (int band = legend.bands - 1; band >= 0; --band) {
            Rgb const c = BandColour(band, legend.bands);
            out << '{';
            out.Int(int(c.r)) << ',';
            out.Int(int(c.g)) << ',';
            out.Int(int(c.b)) << '}' << (band > 0 ? ", " : "");
        }
        out << "};\n";
    }
    return out.Close(error);
}

namespace {

// VTK's XML appended data: each array as a zlib block header (UInt64) and its blocks, or, in a
// build without zlib, as its size (UInt64) and its bytes.
class AppendedData {
public:
    // WriteVtu names the compressor in the file's header by this flag, so it must agree with the
    // branch that Add is built with.
    static constexpr bool kCompressed =
#if defined(VORN_DEMO_ZLIB)
        true;
#else
        false;
#endif

    /// Adds `size` bytes as one array; returns its offset in the appended section.
    std::size_t Add(void const* data, std::size_t size) {
        // Offsets count from the start of the appended section. They are known before any of the
        // file is written, because the arrays are collected in memory first.
        std::size_t const offset = m_data.size();
#if !defined(VORN_DEMO_ZLIB)
        // The length is in bytes, not in values, and 64 bits wide to match the header_type the
        // file declares.
        std::uint64_t const length = size;
        m_data.append(reinterpret_cast<char const*>(&length), sizeof length);
        m_data.append(static_cast<char const*>(data), size);
        return offset;
#else
        // Rounds up, so 70000 bytes make 3 blocks: two of 32768 and one of 4464. An empty array
        // has no blocks and only the three leading numbers of the header.
        std::size_t const blocks = (size + kBlock - 1) / kBlock;
        std::vector<std::uint64_t> header(3 + blocks);
        header[0] = blocks;
        header[1] = kBlock;
        // Size of the last block when it is a partial one, 4464 in that example, and 0 when the
        // last block is full.
        header[2] = size % kBlock;
        std::string compressed;
        auto const* bytes = static_cast<Bytef const*>(data);
        for (std::size_t b = 0; b < blocks; ++b) {
            std::size_t const length = std::min(kBlock, size - b * kBlock);
            // `room` goes in as the capacity, for which compressBound gives the worst case, and
            // comes back as the compressed length; the header and the append below need the
            // latter.
            uLongf room = compressBound(static_cast<uLong>(length));
            std::string block(room, '\0');
            compress2(reinterpret_cast<Bytef*>(&block[0]), &room, bytes + b * kBlock,
                      static_cast<uLong>(length), Z_DEFAULT_COMPRESSION);
            header[3 + b] = room;
            compressed.append(block.data(), room);
        }
        // The header lists the compressed length of each block and stands before them, which is
        // why the blocks were gathered in a string of their own.
        m_data.append(reinterpret_cast<char const*>(header.data()),
                      header.size() * sizeof(std::uint64_t));
        m_data += compressed;
        return offset;
#endif
    }
    template <typename T>
    std::size_t Add(std::vector<T> const& values) {
        // Bytes are taken as they lie in memory, so T must be a plain number type of the width
        // that the file names for the array.
        return Add(values.data(), values.size() * sizeof(T));
    }
    std::string const& Data() const {
        return m_data;
    }

private:
    static constexpr std::size_t kBlock = 32768;
    std::string m_data;
};

// A point of the grid: a position with one value.
struct PointKey {
    std::size_t node;
    // The bits of the value instead of the double itself: NaN is not equal to itself, so corners
    // without a result would otherwise never share a point.
    std::uint64_t value_bits;
    bool operator==(PointKey const& o) const {
        return node == o.node && value_bits == o.value_bits;
    }
};

struct PointKeyHash {
    std::size_t operator()(PointKey const& k) const {
        // The multiplication spreads small, neighbouring node indexes over the whole word before
        // the bits of the value are mixed in.
        return static_cast<std::size_t>(k.node * 0x9E3779B97F4A7C15ULL ^ k.value_bits);
    }
};

}  // namespace

// Point data holds one value per point, but a node can have different values in neighbouring
// elements. A point is therefore made for each pair of node and value: with 2.0 on one face and
// 3.0 on the next, a node gives two points in one place, while elements that agree on 2.0 share
// one.
bool WriteVtu(std::string const& path, PlotGeometry const& geometry,
              std::vector<PlotFace> const& faces, std::string& error, ProgressFn const& progress) {
    OutFile out(path);
    if (!out.Opened(error)) return false;
    Reporter report{progress, 2 * geometry.elements.size()};

    std::vector<double> points, thickness;
    std::vector<std::uint8_t> valid, types, role, in_range;
    std::vector<std::int32_t> node_label, element_label;
    std::vector<std::uint32_t> face_tag;
    std::vector<std::int64_t> connectivity, offsets;
    std::unordered_map<PointKey, std::int64_t, PointKeyHash> point_of;
    point_of.reserve(geometry.nodes.size() * 2);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (PlotElement const& e : geometry.elements) {
        for (int j = 0; j < e.element->node_count; ++j) {
            // Zero, infinite and NaN values become the same NaN, so that the corners of a node
            // without a result fall on one point.
            double const value = Valid(e.element->values[j]) ? e.element->values[j] : nan;
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            // The number of points so far is the index a new one would get. The per-point arrays
            // must therefore grow together in the branch below, and nowhere else.
            auto const [found, added] = point_of.emplace(
                PointKey{e.nodes[j], bits}, static_cast<std::int64_t>(thickness.size()));
            if (added) {
                auto const& p = geometry.nodes[e.nodes[j]];
                points.insert(points.end(), p.begin(), p.end());
                thickness.push_back(value);
                valid.push_back(std::isnan(value) ? 0 : 1);
                node_label.push_back(geometry.node_labels[e.nodes[j]]);
            }
            connectivity.push_back(found->second);
        }
        // The end of each cell in `connectivity`, not its start: a triangle followed by a
        // quadrilateral gives 3 and 7.
        offsets.push_back(static_cast<std::int64_t>(connectivity.size()));
        types.push_back(e.element->node_count == 4 ? 9 : 5);  // VTK_QUAD, VTK_TRIANGLE
        element_label.push_back(e.element->label);
        face_tag.push_back(e.element->face_tag);
        role.push_back(static_cast<std::uint8_t>(e.mesh->role));
        in_range.push_back(e.in_range ? 1 : 0);
    }
    report.Step(geometry.elements.size());

    // Tags and names keep the order of the face table. Each name ends with a zero byte, so an
    // empty name still takes its place and the two lists stay in step.
    std::vector<std::uint32_t> table_tags;
    std::string table_names;
    for (PlotFace const& face : faces) {
        table_tags.push_back(face.tag);
        table_names += face.name;
        table_names += '\0';
    }

    // Compressing takes as long as gathering; its share of the progress goes by the bytes.
    std::size_t const bytes = points.size() * 8 + thickness.size() * 13 + connectivity.size() * 8 +
                              offsets.size() * 8 + types.size() * 15 + 1;
    AppendedData data;
    // Multiplies before it divides, since in whole numbers the share of a single array would
    // otherwise come out as 0. `bytes` is at least 1, so an empty geometry does not divide by
    // zero.
    auto add = [&data, &report, &geometry, bytes](auto const& values) {
        std::size_t const offset = data.Add(values);
        report.Step(geometry.elements.size() * values.size() * sizeof(values[0]) / bytes);
        return offset;
    };
    // One array of the file: where it is declared, how, and where its bytes begin. `tuples` is
    // used for field arrays alone; elsewhere the length follows from the numbers of points and
    // cells.
    struct Array {
        char const* section;
        char const* type;
        char const* name;
        int components;
        std::size_t tuples;
        std::size_t offset;
    };
    // Building the list also fills the appended data. Each type name must fit its vector, such as
    // Float64 for double, because the bytes are copied unconverted. The face names are one string
    // and not a vector, so they go to data.Add directly.
    std::vector<Array> arrays = {
        {"field", "UInt32", "face_tag", 1, table_tags.size(), add(table_tags)},
        {"field", "String", "face_name", 1, faces.size(),
         data.Add(table_names.data(), table_names.size())},
        {"point", "Float64", "thickness", 1, 0, add(thickness)},
        {"point", "UInt8", "valid", 1, 0, add(valid)},
        {"point", "Int32", "node_label", 1, 0, add(node_label)},
        {"cell", "Int32", "element_label", 1, 0, add(element_label)},
        {"cell", "UInt32", "face_tag", 1, 0, add(face_tag)},
        {"cell", "UInt8", "mesh", 1, 0, add(role)},
        {"cell", "UInt8", "range_mesh", 1, 0, add(in_range)},
        {"points", "Float64", "Points", 3, 0, add(points)},
        {"cells", "Int64", "connectivity", 1, 0, add(connectivity)},
        {"cells", "Int64", "offsets", 1, 0, add(offsets)},
        {"cells", "UInt8", "types", 1, 0, add(types)},
    };

    // Writes the declarations of one section, whose bytes follow later in the appended data. Field
    // arrays carry their own count, as it depends on neither points nor cells.
    auto write_arrays = [&](char const* section, char const* tag) {
        for (Array const& a : arrays) {
            if (std::strcmp(a.section, section) != 0) continue;
            out << "        <" << tag << " type=\"" << a.type << "\" Name=\"" << a.name << '"';
            if (a.components > 1) {
                out << " NumberOfComponents=\"";
                out.Int(a.components) << '"';
            }
            if (std::strcmp(section, "field") == 0) {
                out << " NumberOfTuples=\"";
                out.Int(a.tuples) << '"';
            }
            out << " format=\"appended\" offset=\"";
            out.Int(a.offset) << "\"/>\n";
        }
    };
    out << "<?xml version=\"1.0\"?>\n"
           "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
           "header_type=\"UInt64\""
        << (AppendedData::kCompressed ? " compressor=\"vtkZLibDataCompressor\"" : "")
        << ">\n  <UnstructuredGrid>\n    <FieldData>\n";
    write_arrays("field", "Array");
    out << "    </FieldData>\n    <Piece NumberOfPoints=\"";
    out.Int(thickness.size()) << "\" NumberOfCells=\"";
    out.Int(geometry.elements.size()) << "\">\n";
    out << "      <PointData Scalars=\"thickness\">\n";
    write_arrays("point", "DataArray");
    out << "      </PointData>\n      <CellData>\n";
    write_arrays("cell", "DataArray");
    out << "      </CellData>\n      <Points>\n";
    write_arrays("points", "DataArray");
    out << "      </Points>\n      <Cells>\n";
    write_arrays("cells", "DataArray");
    // The underscore marks the start of the raw data and the offsets count from the byte after it,
    // so nothing may be written between it and the arrays.
    out << "      </Cells>\n    </Piece>\n  </UnstructuredGrid>\n"
           "  <AppendedData encoding=\"raw\">\n   _";
    out.Bytes(data.Data().data(), data.Data().size());
    out << "\n  </AppendedData>\n</VTKFile>\n";
    report.Step(geometry.elements.size() / 2);
    return out.Close(error);
}

bool WriteColourMapPreset(std::string const& path, Legend const& legend, std::string& error) {
    // Steps of flat colour: every band is two points of its colour at its limits.
    nlohmann::json points = nlohmann::json::array();
    // Runs from the thinnest band to the thickest so that the values rise. Inner limits appear
    // twice, which makes the step: for 12 bands from 0 to 12, band 11 gives red at 0 and at 1, and
    // band 10 starts at 1 with its own colour.
    for (int band = legend.bands - 1; band >= 0; --band) {
        Rgb const c = BandColour(band, legend.bands);
        for (double at : {BandLower(legend, band), BandUpper(legend, band)}) {
            points.push_back(at);
            points.push_back(c.r / 255.0);
            points.push_back(c.g / 255.0);
            points.push_back(c.b / 255.0);
        }
    }
    // WriteVtu writes NaN where there is no result, so the colour for NaN is the grey of such
    // places.
    Rgb const grey = NoResultColour();
    // A preset file is a list of presets, hence an array around the single object.
    nlohmann::json const preset = nlohmann::json::array({{
        {"Name", "Wall thickness, " + std::to_string(legend.bands) + " bands"},
        {"ColorSpace", "RGB"},
        {"NanColor", {grey.r / 255.0, grey.g / 255.0, grey.b / 255.0}},
        {"RGBPoints", points},
    }});
    OutFile out(path);
    if (!out.Opened(error)) return false;
    out << preset.dump(2) << '\n';
    return out.Close(error);
}

namespace {

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string CsvField(std::string const& text) {
    // Quotes inside a quoted field are doubled: rib "2", top becomes "rib ""2"", top".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

// Writes a row for each corner of each face element, so a node where six triangles meet has six
// rows, each with the value that its element holds there.
bool WriteValuesCsv(std::string const& path, PlotGeometry const& geometry, std::string& error,
                    ProgressFn const& progress) {
    OutFile out(path);
    if (!out.Opened(error)) return false;
    Reporter report{progress, geometry.face_elements};
    out << "face,element,node,x,y,z,thickness\n";
    for (std::size_t i = 0; i < geometry.face_elements; ++i) {
        PlotElement const& e = geometry.elements[i];
        DisplayElement const& element = *e.element;
        for (int j = 0; j < element.node_count; ++j) {
            // `corners` index the element's own mesh, unlike `e.nodes`, which index the nodes of
            // the geometry; position and label must both come from the mesh.
            auto const& p = e.mesh->points[static_cast<std::size_t>(element.corners[j])];
            out.Int(element.face_tag) << ',';
            out.Int(element.label) << ',';
            out.Int(e.mesh->point_labels[static_cast<std::size_t>(element.corners[j])]) << ',';
            out << p[0] << ',' << p[1] << ',' << p[2] << ',';
            // Without a result the last field stays empty, so a reader does not take a 0 for a
            // thickness.
            if (Valid(element.values[j])) out << element.values[j];
            out << '\n';
        }
        // Steps are reported ahead, the first 4096 already at element 0; the cap in Reporter keeps
        // the fraction within 1.
        if (i % 4096 == 0) report.Step(4096);
    }
    return out.Close(error);
}

bool WriteFacesCsv(std::string const& path, PlotScene const& scene, PlotGeometry const& geometry,
                   double range_upper, std::string& error) {
    // The extremes start at opposite infinities, so max < min tells that a face has no value.
    // `valued_area` counts just the elements that enter the mean, `area` the whole face.
    struct Stats {
        std::size_t elements = 0;
        double area = 0, weighted = 0, valued_area = 0, below = 0;
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
    };
    // Indexed by the element's `face`, in the same order as the scene's face meshes, which the
    // loop that writes the rows relies on.
    std::vector<Stats> stats(geometry.face_mesh_count);
    for (std::size_t i = 0; i < geometry.face_elements; ++i) {
        PlotElement const& e = geometry.elements[i];
        Stats& s = stats[e.face];
        double const area = ElementArea(geometry, e);
        ++s.elements;
        s.area += area;
        // Smallest and largest value take each valid corner, even of an element that the mean
        // leaves out: 2, 0 and 3 still give a minimum of 2 and a maximum of 3.
        for (int j = 0; j < e.element->node_count; ++j) {
            if (!Valid(e.element->values[j])) continue;
            s.min = std::min(s.min, e.element->values[j]);
            s.max = std::max(s.max, e.element->values[j]);
        }
        // Mean and area below the limit need a value at every corner, so an incomplete element
        // adds only to the count, the area and the extremes.
        if (!AllValuesValid(*e.element)) continue;
        double mean = 0;
        for (int j = 0; j < e.element->node_count; ++j)
            mean += e.element->values[j];
        mean /= e.element->node_count;
        // Weighted by area, so that a finer mesh in one place does not pull the mean: 2 mm on an
        // area of 1 and 5 mm on an area of 3 give 17 / 4 = 4.25 mm.
        s.weighted += mean * area;
        s.valued_area += area;
        s.below += AreaBelow(geometry, e, range_upper);
    }
    OutFile out(path);
    if (!out.Opened(error)) return false;
    out << "tag,name,elements,area,min,max,mean,area_below_range_upper\n";
    for (std::size_t f = 0; f < scene.face_meshes.size(); ++f) {
        DisplayMesh const& mesh = scene.face_meshes[f];
        Stats const& s = stats[f];
        unsigned int const tag = mesh.face_tag;
        // Stays empty when the face table has no such tag; of several entries with the same tag
        // the last one gives the name.
        std::string name;
        for (PlotFace const& face : scene.faces)
            if (face.tag == tag) name = face.name;
        out.Int(tag) << ',' << CsvField(name) << ',';
        out.Int(s.elements) << ',' << s.area << ',';
        // Faces without a value get empty fields for minimum, maximum and mean, not infinities or
        // a division by zero, while their count and area are still written.
        if (s.max >= s.min) out << s.min;
        out << ',';
        if (s.max >= s.min) out << s.max;
        out << ',';
        if (s.valued_area > 0) out << s.weighted / s.valued_area;
        out << ',' << s.below << '\n';
    }
    return out.Close(error);
}

}  // namespace vorn_demo
