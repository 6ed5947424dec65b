// Building small plot scenes by hand in tests, a fresh folder per test and reading a file back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plot/display_snapshot.h"

namespace vorn_plot_test {

/// A display mesh of `role` named `name` on face `face_tag` (0 for the filler's elements) with
/// `points` (labelled 1 up) and `elements`, each its corners and their values; element labels
/// count from 1, tags follow from the mesh's.
inline vorn_plot::DisplayMesh MeshOf(
    vorn_plot::MeshRole role, std::string name, unsigned int face_tag,
    std::vector<std::array<double, 3>> points,
    std::vector<std::pair<std::vector<int>, std::vector<double>>> const& elements) {
    vorn_plot::DisplayMesh mesh;
    mesh.role = role;
    mesh.name = std::move(name);
    mesh.mesh_tag = 100 + face_tag;
    mesh.face_tag = role == vorn_plot::MeshRole::Face ? face_tag : 0;
    mesh.decor_tag = 200 + face_tag;
    mesh.points = std::move(points);
    for (std::size_t p = 0; p < mesh.points.size(); ++p)
        mesh.point_labels.push_back(static_cast<int>(p) + 1);
    for (auto const& [corners, values] : elements) {
        vorn_plot::DisplayElement e;
        e.label = static_cast<int>(mesh.elements.size()) + 1;
        e.tag = mesh.mesh_tag * 100 + static_cast<unsigned int>(e.label);
        e.face_tag = role == vorn_plot::MeshRole::Filler ? 0 : face_tag;
        e.node_count = static_cast<int>(corners.size());
        for (int j = 0; j < e.node_count; ++j) {
            e.corners[j] = corners[j];
            e.values[j] = values[j];
        }
        mesh.elements.push_back(e);
    }
    return mesh;
}

/// A new empty folder under the test's temporary folder, named after `name`.
inline std::string FreshFolder(std::string const& name) {
    std::random_device entropy;
    std::filesystem::path const folder =
        std::filesystem::path(::testing::TempDir()) /
        (name + "-" + std::to_string(entropy()) + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(folder);
    return folder.string();
}

/// The bytes of the file at `path`; empty when it cannot be read.
inline std::string Read(std::string const& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace vorn_plot_test
