// The MSH 4.1 and VTU writers. Numbers are written in their shortest form that reads back to the
// same double, so the files carry exactly what the decorations hold.
#include "mesh_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace vorn_demo {
namespace {

// Buffered output through stdio, with number formatting that does not depend on the locale.
class TextFile {
public:
    explicit TextFile(std::string const& path) : m_file(std::fopen(path.c_str(), "wb")) {}
    ~TextFile() {
        if (m_file != nullptr) std::fclose(m_file);
    }
    TextFile(TextFile const&) = delete;
    TextFile& operator=(TextFile const&) = delete;

    bool IsOpen() const { return m_file != nullptr; }

    TextFile& operator<<(char const* text) {
        Append(text, std::char_traits<char>::length(text));
        return *this;
    }
    TextFile& operator<<(std::string const& text) {
        Append(text.data(), text.size());
        return *this;
    }
    TextFile& operator<<(char c) {
        Append(&c, 1);
        return *this;
    }
    TextFile& operator<<(double value) {
        if (std::isnan(value)) return *this << "nan";
        if (std::isinf(value)) return *this << (value > 0 ? "inf" : "-inf");
        char text[32];
        auto const result = std::to_chars(text, text + sizeof text, value);
        Append(text, static_cast<std::size_t>(result.ptr - text));
        return *this;
    }
    template <typename Integer>
    TextFile& Int(Integer value) {
        char text[24];
        auto const result = std::to_chars(text, text + sizeof text, value);
        Append(text, static_cast<std::size_t>(result.ptr - text));
        return *this;
    }

    /// Flushes and closes; false when anything could not be written.
    bool Close() {
        if (m_file == nullptr) return false;
        Flush();
        bool const ok = !m_failed && std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    void Append(char const* data, std::size_t size) {
        if (m_buffer.size() + size > kFlushAt) Flush();
        m_buffer.append(data, size);
    }
    void Flush() {
        if (!m_buffer.empty() &&
            std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
            m_failed = true;
        m_buffer.clear();
    }

    static constexpr std::size_t kFlushAt = 1 << 20;
    std::FILE* m_file;
    std::string m_buffer;
    bool m_failed = false;
};

struct Bounds {
    std::array<double, 3> min{}, max{};
};

Bounds BoundsOf(DisplayMesh const& mesh) {
    Bounds b;
    if (mesh.points.empty()) return b;
    b.min = b.max = mesh.points.front();
    for (auto const& p : mesh.points) {
        for (int k = 0; k < 3; ++k) {
            b.min[k] = std::min(b.min[k], p[k]);
            b.max[k] = std::max(b.max[k], p[k]);
        }
    }
    return b;
}

// Gmsh's element types: 2 the 3-node triangle, 3 the 4-node quadrangle.
int MshType(int node_count) {
    return node_count == 4 ? 3 : 2;
}

// One block of elements per mesh and element kind, as MSH 4.1 groups them.
int ElementKinds(DisplayMesh const& mesh, bool& has_tri, bool& has_quad) {
    has_tri = has_quad = false;
    for (DisplayElement const& e : mesh.elements)
        (e.node_count == 4 ? has_quad : has_tri) = true;
    return (has_tri ? 1 : 0) + (has_quad ? 1 : 0);
}

std::string Quoted(std::string const& text) {
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? '\'' : c;
    return out + "\"";
}

struct Reporter {
    ProgressFn const& progress;
    std::size_t total;
    std::size_t done = 0;
    void Step(std::size_t count) {
        done += count;
        if (progress && total > 0) progress(std::min(1.0, double(done) / double(total)));
    }
};

}  // namespace

bool WriteMsh(std::string const& path, std::vector<DisplayMesh> const& meshes, std::string& error,
              ProgressFn const& progress) {
    TextFile out(path);
    if (!out.IsOpen()) {
        error = "cannot create " + path;
        return false;
    }
    std::size_t node_total = 0, element_total = 0, node_blocks = 0, element_blocks = 0;
    for (DisplayMesh const& mesh : meshes) {
        node_total += mesh.points.size();
        element_total += mesh.elements.size();
        node_blocks += 1;
        bool tri = false, quad = false;
        element_blocks += static_cast<std::size_t>(ElementKinds(mesh, tri, quad));
    }
    Reporter report{progress, 2 * element_total + node_total};

    out << "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
    out << "$PhysicalNames\n";
    out.Int(meshes.size()) << '\n';
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        out << "2 ";
        out.Int(m + 1) << ' ' << Quoted(meshes[m].name) << '\n';
    }
    out << "$EndPhysicalNames\n";

    out << "$Entities\n0 0 ";
    out.Int(meshes.size()) << " 0\n";
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        Bounds const b = BoundsOf(meshes[m]);
        out.Int(m + 1);
        for (double v : b.min)
            out << ' ' << v;
        for (double v : b.max)
            out << ' ' << v;
        out << " 1 ";
        out.Int(m + 1) << " 0\n";
    }
    out << "$EndEntities\n";

    // Nodes: each mesh's points, numbered on from the previous mesh's.
    std::vector<std::size_t> first_node(meshes.size());
    out << "$Nodes\n";
    out.Int(node_blocks) << ' ';
    out.Int(node_total) << " 1 ";
    out.Int(node_total) << '\n';
    std::size_t next_node = 1;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        DisplayMesh const& mesh = meshes[m];
        first_node[m] = next_node;
        out << "2 ";
        out.Int(m + 1) << " 0 ";
        out.Int(mesh.points.size()) << '\n';
        for (std::size_t p = 0; p < mesh.points.size(); ++p)
            out.Int(next_node + p) << '\n';
        for (auto const& p : mesh.points)
            out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        next_node += mesh.points.size();
        report.Step(mesh.points.size());
    }
    out << "$EndNodes\n";

    // Elements, in mesh order, so that a mesh's element numbers are consecutive per kind.
    std::vector<std::vector<std::size_t>> number_of(meshes.size());
    out << "$Elements\n";
    out.Int(element_blocks) << ' ';
    out.Int(element_total) << " 1 ";
    out.Int(element_total) << '\n';
    std::size_t next_element = 1;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        DisplayMesh const& mesh = meshes[m];
        number_of[m].assign(mesh.elements.size(), 0);
        bool tri = false, quad = false;
        ElementKinds(mesh, tri, quad);
        for (int nodes : {3, 4}) {
            if ((nodes == 3 && !tri) || (nodes == 4 && !quad)) continue;
            std::size_t count = 0;
            for (DisplayElement const& e : mesh.elements)
                count += e.node_count == nodes ? 1 : 0;
            out << "2 ";
            out.Int(m + 1) << ' ';
            out.Int(MshType(nodes)) << ' ';
            out.Int(count) << '\n';
            for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
                DisplayElement const& element = mesh.elements[e];
                if (element.node_count != nodes) continue;
                number_of[m][e] = next_element;
                out.Int(next_element++);
                for (int j = 0; j < nodes; ++j) {
                    out << ' ';
                    out.Int(first_node[m] + static_cast<std::size_t>(element.corners[j]));
                }
                out << '\n';
            }
        }
        report.Step(mesh.elements.size());
    }
    out << "$EndElements\n";

    for (std::size_t m = 0; m < meshes.size(); ++m) {
        DisplayMesh const& mesh = meshes[m];
        if (mesh.decor_tag == 0) continue;
        out << "$ElementNodeData\n1\n" << Quoted("thickness " + mesh.name) << "\n1\n0\n3\n0\n1\n";
        out.Int(mesh.elements.size()) << '\n';
        for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
            DisplayElement const& element = mesh.elements[e];
            out.Int(number_of[m][e]) << ' ';
            out.Int(element.node_count);
            for (int j = 0; j < element.node_count; ++j)
                out << ' ' << element.values[j];
            out << '\n';
        }
        out << "$EndElementNodeData\n";
        report.Step(mesh.elements.size());
    }
    if (!out.Close()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteVtu(std::string const& path, std::vector<DisplayMesh> const& meshes, std::string& error,
              ProgressFn const& progress) {
    TextFile out(path);
    if (!out.IsOpen()) {
        error = "cannot create " + path;
        return false;
    }
    std::size_t cells = 0;
    for (DisplayMesh const& mesh : meshes)
        cells += mesh.elements.size();
    std::size_t const points = ElementNodeCount(meshes);
    Reporter report{progress, 9 * cells};  // nine passes over the elements

    // Walks every element of every mesh in file order.
    auto each_element = [&meshes, &report](auto&& visit) {
        for (DisplayMesh const& mesh : meshes) {
            for (DisplayElement const& element : mesh.elements)
                visit(mesh, element);
            report.Step(mesh.elements.size());
        }
    };
    auto open_array = [&out](char const* type, char const* name, int components) {
        out << "        <DataArray type=\"" << type << "\" Name=\"" << name << '"';
        if (components > 1) {
            out << " NumberOfComponents=\"";
            out.Int(components) << '"';
        }
        out << " format=\"ascii\">\n";
    };
    char const* const close_array = "\n        </DataArray>\n";

    out << "<?xml version=\"1.0\"?>\n"
           "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
           "header_type=\"UInt64\">\n"
           "  <UnstructuredGrid>\n"
           "    <Piece NumberOfPoints=\"";
    out.Int(points) << "\" NumberOfCells=\"";
    out.Int(cells) << "\">\n";

    out << "      <PointData Scalars=\"thickness\">\n";
    open_array("Float64", "thickness", 1);
    each_element([&out](DisplayMesh const&, DisplayElement const& e) {
        for (int j = 0; j < e.node_count; ++j)
            out << e.values[j] << ' ';
    });
    out << close_array;
    open_array("Int32", "node_label", 1);
    each_element([&out](DisplayMesh const& mesh, DisplayElement const& e) {
        for (int j = 0; j < e.node_count; ++j)
            out.Int(mesh.point_labels[static_cast<std::size_t>(e.corners[j])]) << ' ';
    });
    out << close_array << "      </PointData>\n";

    out << "      <CellData Scalars=\"face_tag\">\n";
    open_array("Int32", "element_label", 1);
    each_element([&out](DisplayMesh const&, DisplayElement const& e) { out.Int(e.label) << ' '; });
    out << close_array;
    open_array("UInt32", "face_tag", 1);
    each_element(
        [&out](DisplayMesh const&, DisplayElement const& e) { out.Int(e.face_tag) << ' '; });
    out << close_array;
    open_array("Int32", "mesh", 1);
    each_element([&out](DisplayMesh const& mesh, DisplayElement const&) {
        out.Int(static_cast<int>(mesh.role)) << ' ';
    });
    out << close_array << "      </CellData>\n";

    out << "      <Points>\n";
    open_array("Float64", "Points", 3);
    each_element([&out](DisplayMesh const& mesh, DisplayElement const& e) {
        for (int j = 0; j < e.node_count; ++j) {
            auto const& p = mesh.points[static_cast<std::size_t>(e.corners[j])];
            out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        }
    });
    out << close_array << "      </Points>\n";

    // Each element's points follow one another, so connectivity just counts up.
    out << "      <Cells>\n";
    open_array("Int64", "connectivity", 1);
    std::size_t next = 0;
    each_element([&out, &next](DisplayMesh const&, DisplayElement const& e) {
        for (int j = 0; j < e.node_count; ++j)
            out.Int(next++) << ' ';
    });
    out << close_array;
    open_array("Int64", "offsets", 1);
    std::size_t offset = 0;
    each_element([&out, &offset](DisplayMesh const&, DisplayElement const& e) {
        offset += static_cast<std::size_t>(e.node_count);
        out.Int(offset) << ' ';
    });
    out << close_array;
    // VTK's cell types: 5 the triangle, 9 the quadrilateral.
    open_array("UInt8", "types", 1);
    each_element([&out](DisplayMesh const&, DisplayElement const& e) {
        out << (e.node_count == 4 ? "9 " : "5 ");
    });
    out << close_array << "      </Cells>\n";
    out << "    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n";

    if (!out.Close()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace vorn_demo
