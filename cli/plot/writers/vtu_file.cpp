// thickness.vtu: the plot as a VTK XML unstructured grid for ParaView, binary appended data,
// zlib-compressed where the build has zlib.
#include "plot/side_by_side.h"
#include "plot/writers/name_escapes.h"
#include "plot/writers/plot_writers.h"

#if defined(VORN_PLOT_ZLIB)
#include <zlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vorn_plot {
namespace {

// VTK's XML appended data: each array as a zlib block header (UInt64) and its blocks, or, in a
// build without zlib, as its size (UInt64) and its bytes.
class AppendedData {
public:
    static constexpr bool kCompressed =
#if defined(VORN_PLOT_ZLIB)
        true;
#else
        false;
#endif

    /// Adds `size` bytes as one array; returns its offset in the appended section.
    std::size_t Add(void const* data, std::size_t size) {
        std::size_t const offset = m_data.size();
#if !defined(VORN_PLOT_ZLIB)
        std::uint64_t const length = size;
        m_data.append(reinterpret_cast<char const*>(&length), sizeof length);
        m_data.append(static_cast<char const*>(data), size);
        return offset;
#else
        std::size_t const blocks = (size + kBlock - 1) / kBlock;
        std::vector<std::uint64_t> header(3 + blocks);
        header[0] = blocks;
        header[1] = kBlock;
        header[2] = size % kBlock;
        // The blocks are independent, so each is compressed on a core of its own; they are
        // joined in order, the bytes of one block after another as before.
        std::vector<std::string> compressed(blocks);
        auto const* bytes = static_cast<Bytef const*>(data);
        RunSideBySide(blocks, 0, [&](std::size_t b) {
            std::size_t const length = std::min(kBlock, size - b * kBlock);
            uLongf room = compressBound(static_cast<uLong>(length));
            std::string& block = compressed[b];
            block.resize(room);
            compress2(reinterpret_cast<Bytef*>(&block[0]), &room, bytes + b * kBlock,
                      static_cast<uLong>(length), Z_DEFAULT_COMPRESSION);
            block.resize(room);
        });
        std::size_t total = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            header[3 + b] = compressed[b].size();
            total += compressed[b].size();
        }
        m_data.reserve(m_data.size() + header.size() * sizeof(std::uint64_t) + total);
        m_data.append(reinterpret_cast<char const*>(header.data()),
                      header.size() * sizeof(std::uint64_t));
        for (std::string const& block : compressed)
            m_data += block;
        return offset;
#endif
    }
    template <typename T>
    std::size_t Add(std::vector<T> const& values) {
        return Add(values.data(), values.size() * sizeof(T));
    }
    std::string const& Data() const {
        return m_data;
    }

private:
    static constexpr std::size_t kBlock = 32768;
    std::string m_data;
};

// The grid's points: one per position and value, in order of first use. A position has one
// point per value its element nodes hold there, mostly one, so each position keeps a short chain
// of its points.
class GridPoints {
public:
    explicit GridPoints(std::size_t positions) : m_first(positions, -1) {}

    /// The point at position `node` with the value of bits `bits`; `added` tells a new one.
    std::int64_t Find(std::size_t node, std::uint64_t bits, bool& added) {
        for (std::int64_t p = m_first[node]; p >= 0; p = m_next[static_cast<std::size_t>(p)]) {
            if (m_bits[static_cast<std::size_t>(p)] == bits) {
                added = false;
                return p;
            }
        }
        auto const point = static_cast<std::int64_t>(m_bits.size());
        m_bits.push_back(bits);
        m_next.push_back(m_first[node]);
        m_first[node] = point;
        added = true;
        return point;
    }

private:
    std::vector<std::int64_t> m_first;  // the latest point made at each position, or -1
    std::vector<std::int64_t> m_next;   // the point made before it at its position
    std::vector<std::uint64_t> m_bits;  // each point's value
};

}  // namespace

bool WriteVtu(PlotModel const& model, PlotText const&, FileOut& out, std::string&,
              ProgressFn const& progress) {
    PlotGeometry const& geometry = model.geometry;
    std::vector<PlotFace> const& faces = model.scene.faces;
    ProgressSteps report{progress, 2 * geometry.elements.size()};

    std::vector<double> points, thickness;
    std::vector<std::uint8_t> valid, types, role, in_range;
    std::vector<std::int32_t> node_label, element_label;
    std::vector<std::uint32_t> face_tag;
    std::vector<std::int64_t> connectivity, offsets;
    GridPoints point_of(geometry.nodes.size());
    std::size_t element_nodes = 0;
    for (PlotElement const& e : geometry.elements)
        element_nodes += static_cast<std::size_t>(e.element->node_count);
    connectivity.reserve(element_nodes);
    offsets.reserve(geometry.elements.size());
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (PlotElement const& e : geometry.elements) {
        for (int j = 0; j < e.element->node_count; ++j) {
            double const value = HasValue(e.element->values[j]) ? e.element->values[j] : nan;
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            bool added = false;
            std::int64_t const point = point_of.Find(e.nodes[j], bits, added);
            if (added) {
                auto const& p = geometry.nodes[e.nodes[j]];
                points.insert(points.end(), p.begin(), p.end());
                thickness.push_back(value);
                valid.push_back(std::isnan(value) ? 0 : 1);
                node_label.push_back(geometry.node_labels[e.nodes[j]]);
            }
            connectivity.push_back(point);
        }
        offsets.push_back(static_cast<std::int64_t>(connectivity.size()));
        types.push_back(e.element->node_count == 4 ? 9 : 5);  // VTK_QUAD, VTK_TRIANGLE
        element_label.push_back(e.element->label);
        face_tag.push_back(e.element->face_tag);
        role.push_back(static_cast<std::uint8_t>(e.mesh->role));
        in_range.push_back(e.in_range ? 1 : 0);
    }
    report.Step(geometry.elements.size());

    std::vector<std::uint32_t> table_tags;
    std::string table_names;
    for (PlotFace const& face : faces) {
        table_tags.push_back(face.tag);
        table_names += VtuName(face.name);
        table_names += '\0';
    }

    // Compressing takes as long as gathering; its share of the progress goes by the bytes.
    std::size_t const bytes = points.size() * 8 + thickness.size() * 13 + connectivity.size() * 8 +
                              offsets.size() * 8 + types.size() * 15 + 1;
    AppendedData data;
    auto add = [&data, &report, &geometry, bytes](auto const& values) {
        std::size_t const offset = data.Add(values);
        report.Step(geometry.elements.size() * values.size() * sizeof(values[0]) / bytes);
        return offset;
    };
    struct Array {
        char const* section;
        char const* type;
        char const* name;
        int components;
        std::size_t tuples;
        std::size_t offset;
    };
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
    out << "      </Cells>\n    </Piece>\n  </UnstructuredGrid>\n"
           "  <AppendedData encoding=\"raw\">\n   _";
    out.Bytes(data.Data().data(), data.Data().size());
    out << "\n  </AppendedData>\n</VTKFile>\n";
    report.Step(geometry.elements.size() / 2);
    return true;
}

}  // namespace vorn_plot
