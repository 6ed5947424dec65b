// Mesh files through assimp (import, join the groups' vertices, scale to mm), binary STL read
// directly.
#include "part_reader.h"

#include "mesh_file_check.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vorn_analysis {
namespace {

struct PositionKey {
    double x, y, z;
    bool operator==(PositionKey const& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PositionHash {
    std::size_t operator()(PositionKey const& p) const {
        std::size_t h = 0;
        for (double v : {p.x, p.y, p.z}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h ^= std::hash<std::uint64_t>()(bits) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};

// Collects the triangles of every mesh a node refers to, placed by the node's transform.
struct SceneCollector {
    aiScene const& scene;
    double scale;
    PartMesh& mesh;
    std::unordered_map<PositionKey, int, PositionHash> node_at{};
    std::map<std::string, int> group_of_name{};
    bool finite = true;

    int GroupOf(aiMesh const& source, unsigned int index) {
        std::string name(source.mName.C_Str());
        if (name.empty()) name = "group " + std::to_string(index + 1);
        auto const inserted =
            group_of_name.emplace(name, static_cast<int>(mesh.group_names.size()));
        if (inserted.second) mesh.group_names.push_back(name);
        return inserted.first->second;
    }

    int NodeAt(aiVector3D const& v, aiMatrix4x4 const& placed) {
        aiVector3D const p = placed * v;
        // + 0.0 makes -0 and 0 one position.
        PositionKey const key{scale * p.x + 0.0, scale * p.y + 0.0, scale * p.z + 0.0};
        if (!std::isfinite(key.x) || !std::isfinite(key.y) || !std::isfinite(key.z)) finite = false;
        auto const inserted = node_at.emplace(key, static_cast<int>(mesh.nodes.size()));
        if (inserted.second) mesh.nodes.push_back({key.x, key.y, key.z});
        return inserted.first->second;
    }

    void AddMesh(unsigned int index, aiMatrix4x4 const& placed) {
        aiMesh const& source = *scene.mMeshes[index];
        int const group = GroupOf(source, index);
        std::vector<int> node_of_vertex(source.mNumVertices);
        for (unsigned int v = 0; v < source.mNumVertices; ++v)
            node_of_vertex[v] = NodeAt(source.mVertices[v], placed);
        for (unsigned int f = 0; f < source.mNumFaces; ++f) {
            aiFace const& face = source.mFaces[f];
            if (face.mNumIndices != 3) continue;
            mesh.triangles.push_back({node_of_vertex[face.mIndices[0]],
                                      node_of_vertex[face.mIndices[1]],
                                      node_of_vertex[face.mIndices[2]]});
            mesh.triangle_group.push_back(group);
        }
    }

    void AddNode(aiNode const& node, aiMatrix4x4 const& parent) {
        aiMatrix4x4 const placed = parent * node.mTransformation;
        for (unsigned int m = 0; m < node.mNumMeshes; ++m)
            AddMesh(node.mMeshes[m], placed);
        for (unsigned int c = 0; c < node.mNumChildren; ++c)
            AddNode(*node.mChildren[c], placed);
    }
};

// Binary STL read straight from the file: corner by corner in the file's order, each position
// joined with the equal ones before it in one open-addressed table of node indices. The general
// reader joins the same corners in the same order, but first gathers the file into its own scene
// and copies it, which takes four times as long as the plain reading.
class BinaryStlReader {
public:
    BinaryStlReader(double scale, PartMesh& mesh, std::size_t triangles)
        : m_scale(scale), m_mesh(mesh) {
        std::size_t size = 16;
        while (size < triangles + triangles / 2 + 16)  // about half as many nodes as triangles
            size *= 2;
        m_slots.assign(size, -1);
        m_mask = size - 1;
        m_mesh.nodes.reserve(triangles / 2 + 16);
        m_mesh.triangles.reserve(triangles);
    }

    /// The triangles of `count` records of 50 bytes at `records`; false at a coordinate the
    /// general reader would treat otherwise (ReadBinaryStl).
    bool Add(unsigned char const* records, std::size_t count) {
        for (std::size_t t = 0; t < count; ++t) {
            std::array<int, 3> triangle{};
            for (int k = 0; k < 3; ++k) {
                float xyz[3];
                std::memcpy(xyz, records + 50 * t + 12 + 12 * k, sizeof xyz);
                for (float c : xyz)
                    if (!std::isfinite(c)) return false;
                if (!NodeAt(xyz, triangle[static_cast<std::size_t>(k)])) return false;
            }
            m_mesh.triangles.push_back(triangle);
        }
        return true;
    }

    /// Whether the importer's join would have joined two of the nodes: it takes positions whose
    /// squared distance in single precision is a few of its smallest steps for one. Coordinates
    /// that differ by so little both lie within 1e-14 of zero, so two such nodes are equal once
    /// their coordinates that close to zero are taken as zero.
    bool JoinsMoreThanEqual() const {
        if (!m_tiny) return false;
        std::vector<std::array<float, 3>> snapped = m_near_zero;
        std::sort(snapped.begin(), snapped.end());
        return std::adjacent_find(snapped.begin(), snapped.end()) != snapped.end();
    }

private:
    static constexpr float kTiny = 1e-14f;

    static std::uint64_t Mixed(std::uint64_t h) {
        h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDULL;
        h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ULL;
        return h ^ (h >> 33);
    }

    bool NodeAt(float const xyz[3], int& node) {
        // + 0.0 makes -0 and 0 one position, as the general reader's join does.
        Vec3 const p = {m_scale * xyz[0] + 0.0, m_scale * xyz[1] + 0.0, m_scale * xyz[2] + 0.0};
        std::uint64_t h = 0x9E3779B97F4A7C15ULL;
        for (double v : p) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = Mixed(h ^ bits);
        }
        for (std::size_t slot = h & m_mask;; slot = (slot + 1) & m_mask) {
            int const found = m_slots[slot];
            if (found < 0) {
                if (m_mesh.nodes.size() >= static_cast<std::size_t>(kMaxNodes)) return false;
                if (2 * (m_mesh.nodes.size() + 1) > m_slots.size()) {
                    Grow();
                    return NodeAt(xyz, node);
                }
                node = static_cast<int>(m_mesh.nodes.size());
                m_slots[slot] = node;
                NoteNearZero(xyz);
                m_hashes.push_back(h);
                m_mesh.nodes.push_back(p);
                return true;
            }
            if (m_mesh.nodes[static_cast<std::size_t>(found)] == p) {
                node = found;
                return true;
            }
        }
    }

    // A new node with a coordinate at or near zero, as JoinsMoreThanEqual compares them.
    void NoteNearZero(float const xyz[3]) {
        std::array<float, 3> snapped{};
        bool near_zero = false;
        for (int k = 0; k < 3; ++k) {
            bool const tiny = xyz[k] != 0.0f && std::fabs(xyz[k]) < kTiny;
            m_tiny = m_tiny || tiny;
            near_zero = near_zero || tiny || xyz[k] == 0.0f;
            snapped[static_cast<std::size_t>(k)] = tiny || xyz[k] == 0.0f ? 0.0f : xyz[k];
        }
        if (near_zero) m_near_zero.push_back(snapped);
    }

    // More nodes than the table was made for (a part of many loose triangles): twice the room.
    void Grow() {
        m_slots.assign(m_slots.size() * 2, -1);
        m_mask = m_slots.size() - 1;
        for (std::size_t n = 0; n < m_hashes.size(); ++n) {
            std::size_t slot = m_hashes[n] & m_mask;
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = static_cast<int>(n);
        }
    }

    static constexpr int kMaxNodes = std::numeric_limits<int>::max() - 1;
    double m_scale;
    PartMesh& m_mesh;
    std::vector<int> m_slots;
    std::vector<std::uint64_t> m_hashes;  // of each node, for growing
    std::size_t m_mask = 0;
    bool m_tiny = false;  // a coordinate lies within kTiny of zero, not at it
    std::vector<std::array<float, 3>> m_near_zero;  // nodes at or near zero in a coordinate
};

// Reads the binary STL `path` of `triangles` triangles into `mesh` as the general reader would.
// False, leaving `mesh` empty, where the general reader is to read it instead: the file changed
// or cannot be read, a coordinate is not finite, or its join would join more than equal
// positions; the general reader then gives its own answer.
bool ReadBinaryStl(std::string const& path, std::size_t triangles, double scale, PartMesh& mesh) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file || std::fseek(file.get(), 84, SEEK_SET) != 0) return false;
    BinaryStlReader reader(scale, mesh, triangles);
    constexpr std::size_t kRecordsAtOnce = 1 << 15;
    std::vector<unsigned char> records(50 * kRecordsAtOnce);
    bool read = true;
    for (std::size_t done = 0; read && done < triangles;) {
        std::size_t const count = std::min(kRecordsAtOnce, triangles - done);
        read = std::fread(records.data(), 50, count, file.get()) == count &&
               reader.Add(records.data(), count);
        done += count;
    }
    if (read && std::fgetc(file.get()) == EOF && !reader.JoinsMoreThanEqual()) return true;
    mesh = PartMesh{};
    return false;
}

std::string LowerEnding(std::string const& path) {
    std::string ending = std::filesystem::path(path).extension().string();
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending;
}

ReadOutcome Failure(std::string const& path, std::string const& why) {
    ReadOutcome outcome;
    std::string line = why;
    // One line of printable text, whatever the reader's message quotes of the file.
    for (char& c : line) {
        auto const u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    outcome.error = path + ": " + line;
    return outcome;
}

}  // namespace

bool UnitScale(std::string const& unit, double& mm_per_unit) {
    static std::map<std::string, double> const scales = {
        {"mm", 1.0}, {"cm", 10.0}, {"m", 1000.0}, {"in", 25.4}};
    auto const found = scales.find(unit);
    if (found == scales.end()) return false;
    mm_per_unit = found->second;
    return true;
}

std::size_t DeclaredStlTriangles(std::string const& path) {
    std::string why;
    if (!IsRegularFile(path, why)) return 0;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return 0;
    auto const size = static_cast<std::uint64_t>(file.tellg());
    if (size < 84) return 0;
    file.seekg(80);
    unsigned char count[4] = {};
    if (!file.read(reinterpret_cast<char*>(count), 4)) return 0;
    std::uint64_t const declared = count[0] | (count[1] << 8) | (count[2] << 16) |
                                   (static_cast<std::uint64_t>(count[3]) << 24);
    return size == 84 + 50 * declared ? static_cast<std::size_t>(declared) : 0;
}

namespace {

ReadOutcome ReadPartWith(std::string const& path, double mm_per_unit, SizeCheck const& size_check,
                         bool direct) {
    // Asked before the file is opened: opening a FIFO would wait for a writer.
    std::string why;
    if (!IsRegularFile(path, why)) return Failure(path, why);
    errno = 0;
    if (!std::ifstream(path, std::ios::binary))
        return Failure(path, std::string("cannot be opened: ") +
                                 (errno != 0 ? std::strerror(errno) : "unknown reason"));
    MeshFileFacts const facts = CheckMeshFile(path);
    if (!facts.ok) return Failure(path, facts.error);
    // A closed mesh has half as many nodes as triangles; an STL file lists three per triangle.
    auto const triangles = static_cast<std::size_t>(facts.triangles);
    auto const nodes = static_cast<std::size_t>(LowerEnding(path) == ".stl" ? facts.triangles / 2
                                                                            : facts.vertices);
    if (size_check) {
        std::string const refusal = size_check(nodes, triangles);
        if (!refusal.empty()) return Failure(path, refusal);
    }
    if (direct && LowerEnding(path) == ".stl" && triangles > 0 &&
        DeclaredStlTriangles(path) == triangles) {
        ReadOutcome outcome;
        if (ReadBinaryStl(path, triangles, mm_per_unit, outcome.mesh)) {
            outcome.ok = true;
            return outcome;
        }
    }
    Assimp::Importer importer;
    // Normals would keep the vertices of an STL file apart; groups are joined below.
    unsigned int const steps = aiProcess_Triangulate | aiProcess_DropNormals |
                               aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure;
    aiScene const* scene = importer.ReadFile(path, steps);
    if (scene == nullptr) return Failure(path, importer.GetErrorString());
    if ((scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 || scene->mRootNode == nullptr)
        return Failure(path, "the file holds no mesh");

    ReadOutcome outcome;
    SceneCollector collector{*scene, mm_per_unit, outcome.mesh};
    collector.AddNode(*scene->mRootNode, aiMatrix4x4());
    if (!collector.finite) return Failure(path, "a coordinate is not a finite number");
    if (outcome.mesh.triangles.empty()) return Failure(path, "the file holds no triangles");
    if (outcome.mesh.group_names.size() < 2) {
        outcome.mesh.group_names.clear();
        outcome.mesh.triangle_group.clear();
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace

ReadOutcome ReadPart(std::string const& path, double mm_per_unit, SizeCheck const& size_check) {
    return ReadPartWith(path, mm_per_unit, size_check, true);
}

ReadOutcome ReadPartThroughImporter(std::string const& path, double mm_per_unit) {
    return ReadPartWith(path, mm_per_unit, {}, false);
}

}  // namespace vorn_analysis
