// Mesh files through assimp: import, join the groups' vertices, scale to mm.
#include "part_reader.h"

#include "mesh_file_check.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <unordered_map>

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

ReadOutcome ReadPart(std::string const& path, double mm_per_unit, SizeCheck const& size_check) {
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

}  // namespace vorn_analysis
