// thickness.msh: the plot as MSH 4.1 (ASCII) for gmsh, every position and element once, the
// element-node values as views. Numbers are written in their shortest form that reads back to
// the same double, so the file carries exactly what the decorations hold.
#include "plot/writers/plot_writers.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plot/writers/msh_views.h"
#include "plot/writers/name_escapes.h"
#include "plot/writers/text_chunks.h"

namespace vorn_plot {
namespace {

// Gmsh's element types: 2 the 3-node triangle, 3 the 4-node quadrangle.
int MshType(int node_count) {
    // Anything other than 4 nodes is written as a triangle, so the count must be 3 or 4.
    return node_count == 4 ? 3 : 2;
}

// The surface entity of each element group: the face meshes 1..F, the filler F+1, range mesh
// elements of their own F+2.
std::string EntityName(PlotElement const& e) {
    return e.mesh->role == MeshRole::Filler  ? "Filler"
           : e.mesh->role == MeshRole::Range ? "Range mesh elements not on a face mesh"
                                             : e.mesh->name;
}

// The elements of one $Elements block. MSH 4.1 states the entity and the element type once per
// block, so a face that mixes triangles and quadrangles needs two.
struct Block {
    std::size_t entity = 0;  // 1-based
    int node_count = 3;
    std::vector<std::size_t> elements;
};

// Element blocks per entity and kind, in element order.
std::vector<Block> ElementBlocks(PlotGeometry const& geometry) {
    std::vector<Block> blocks;
    std::map<std::pair<std::size_t, int>, std::size_t> block_of;
    for (std::size_t i = 0; i < geometry.elements.size(); ++i) {
        PlotElement const& e = geometry.elements[i];
        auto const key = std::make_pair(e.face + 1, e.element->node_count);
        // blocks.size() is the position the new block is about to take; for a key already there
        // emplace changes nothing and `found` gives the earlier position. A triangle, a quadrangle
        // and a triangle on face 0 give the blocks {0, 2} and {1}.
        auto const [found, added] = block_of.emplace(key, blocks.size());
        if (added) blocks.push_back({key.first, key.second, {}});
        blocks[found->second].elements.push_back(i);
    }
    return blocks;
}

// Rows of the large sections are made in pieces of this many side by side.
constexpr std::size_t kRowsPerPiece = 8192;

// After the name come one real tag (time 0) and three integer tags: time step 0, one component per
// node, and the number of elements, which must equal the rows that follow.
void WriteView(FileOut& out, MshView const& view, PlotGeometry const& geometry) {
    out << "$ElementNodeData\n1\n" << MshQuotedName(view.name) << "\n1\n0\n3\n0\n1\n";
    out.Int(view.elements.size()) << '\n';
    WriteInPieces(out, view.elements.size(), kRowsPerPiece,
                  [&](TextChunk& text, std::size_t begin, std::size_t end) {
                      for (std::size_t i = begin; i < end; ++i) {
                          int const count = geometry.elements[view.elements[i]].element->node_count;
                          // The tag must be the one $Elements gives this element, its index in
                          // geometry.elements plus 1, or gmsh would put the values on another
                          // element.
                          text.Int(view.elements[i] + 1) << ' ';
                          text.Int(count);
                          for (int j = 0; j < count; ++j)
                              text << ' ' << view.values[i][static_cast<std::size_t>(j)];
                          text << '\n';
                      }
                  });
    out << "$EndElementNodeData\n";
}

}  // namespace

bool WriteMsh(PlotModel const& model, PlotText const&, FileOut& out, std::string&,
              ProgressFn const& progress) {
    PlotGeometry const& geometry = model.geometry;
    std::vector<Block> const blocks = ElementBlocks(geometry);
    // An upper bound: the node blocks step over the nodes, the element blocks over the elements,
    // and each of at most four views adds a third of the elements. With 300 elements that is 300 +
    // 4 * 100 = 700 of 900, besides the nodes.
    ProgressSteps report{progress, 3 * geometry.elements.size() + geometry.nodes.size()};

    // Entities: one per element group, named by its physical group.
    std::map<std::size_t, std::string> names;
    std::map<std::size_t, std::array<double, 6>> bounds;
    // 0 means not claimed yet, which is free because entities count from 1. The first element in
    // order that uses a node claims it, so a node shared by two faces is written once.
    std::vector<std::size_t> node_entity(geometry.nodes.size(), 0);
    for (PlotElement const& e : geometry.elements) {
        std::size_t const entity = e.face + 1;
        names.emplace(entity, EntityName(e));
        auto [box, added] = bounds.emplace(entity, std::array<double, 6>{});
        for (int j = 0; j < e.element->node_count; ++j) {
            std::size_t const n = e.nodes[j];
            if (node_entity[n] == 0) node_entity[n] = entity;
            auto const& p = geometry.nodes[n];
            for (int k = 0; k < 3; ++k) {
                // The entity's first node seeds both corners of the box. Starting from the zeros
                // of the new array would stretch it to the origin: x from 5 to 9 would come out as
                // 0 to 9.
                if (added) box->second[k] = box->second[k + 3] = p[k];
                box->second[k] = std::min(box->second[k], p[k]);
                box->second[k + 3] = std::max(box->second[k + 3], p[k]);
            }
            added = false;
        }
    }

    // Version 4.1, 0 for ASCII, 8 bytes for size_t.
    out << "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
    out << "$PhysicalNames\n";
    out.Int(names.size()) << '\n';
    for (auto const& [entity, name] : names) {
        out << "2 ";
        out.Int(entity) << ' ' << MshQuotedName(name) << '\n';
    }
    out << "$EndPhysicalNames\n";
    // No points, curves or volumes: each entity is a surface with its box, one physical tag equal
    // to its own number, and no bounding curves.
    out << "$Entities\n0 0 ";
    out.Int(names.size()) << " 0\n";
    for (auto const& [entity, box] : bounds) {
        out.Int(entity);
        for (double v : box)
            out << ' ' << v;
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
    out.Int(used_nodes) << " 1 ";
    out.Int(geometry.nodes.size()) << '\n';
    for (auto const& [entity, nodes] : nodes_of) {
        out << "2 ";
        out.Int(entity) << " 0 ";
        out.Int(nodes.size()) << '\n';
        // A node block lists all its tags first and then all its coordinates, so both passes must
        // walk `nodes` in the same order.
        WriteInPieces(out, nodes.size(), kRowsPerPiece,
                      [&nodes](TextChunk& text, std::size_t begin, std::size_t end) {
                          for (std::size_t i = begin; i < end; ++i)
                              text.Int(nodes[i] + 1) << '\n';
                      });
        WriteInPieces(out, nodes.size(), kRowsPerPiece,
                      [&](TextChunk& text, std::size_t begin, std::size_t end) {
                          for (std::size_t i = begin; i < end; ++i) {
                              auto const& p = geometry.nodes[nodes[i]];
                              text << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
                          }
                      });
        report.Step(nodes.size());
    }
    out << "$EndNodes\n";

    out << "$Elements\n";
    out.Int(blocks.size()) << ' ';
    out.Int(geometry.elements.size()) << " 1 ";
    out.Int(geometry.elements.size()) << '\n';
    for (Block const& block : blocks) {
        out << "2 ";
        out.Int(block.entity) << ' ';
        out.Int(MshType(block.node_count)) << ' ';
        out.Int(block.elements.size()) << '\n';
        WriteInPieces(out, block.elements.size(), kRowsPerPiece,
                      [&](TextChunk& text, std::size_t begin, std::size_t end) {
                          for (std::size_t k = begin; k < end; ++k) {
                              std::size_t const i = block.elements[k];
                              PlotElement const& e = geometry.elements[i];
                              // Tags come from the model's index, not from the place in the block,
                              // so they may jump within a block but cover 1 to the element count
                              // over the whole section.
                              text.Int(i + 1);
                              for (int j = 0; j < block.node_count; ++j) {
                                  text << ' ';
                                  text.Int(e.nodes[j] + 1);
                              }
                              text << '\n';
                          }
                      });
        report.Step(block.elements.size());
    }
    out << "$EndElements\n";

    // The views go out in the order of MshViews, which the option file relies on for its View[0],
    // View[1] numbers.
    for (MshView const& view : MshViews(model)) {
        WriteView(out, view, geometry);
        report.Step(geometry.elements.size() / 3);
    }
    // Nothing here ends the writing early; a failed write shows when WriteInto closes `out`.
    return true;
}

}  // namespace vorn_plot
