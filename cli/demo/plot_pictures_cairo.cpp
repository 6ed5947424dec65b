// The pictures drawn with cairo: an isometric projection, triangles sorted far to near (the
// painter's algorithm, which suffices for an open moulding seen from above), band-exact colour
// pieces, face outlines, the legend and the title. The part is drawn at twice the size without
// antialiasing, so that neighbouring pieces tile without seams, and scaled down for smooth edges.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <unordered_map>

#include "plot_pictures.h"

namespace vorn_demo {
namespace {

using Vec3 = std::array<double, 3>;

// The vector must not have zero length, which would give NaN components. The callers here pass
// fixed directions or cross products of them.
Vec3 Normalised(Vec3 v) {
    double const length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

double Dot(Vec3 const& a, Vec3 const& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The order of the arguments sets the sign: ViewOf takes up x toward for the screen's right, and
// the reverse would mirror the picture.
Vec3 Cross(Vec3 const& a, Vec3 const& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The isometric view from above the +x, -y corner: screen right, screen up, towards the eye.
struct View {
    Vec3 right, up, toward;
    double scale = 1, centre_u = 0, centre_v = 0, centre_x = 0, centre_y = 0;

    // Works in picture pixels: the middle of the part's projected extent lands on the middle of
    // the plot. The second coordinate is subtracted because picture y runs downwards while `up`
    // points upwards.
    Point2 Project(Vec3 const& p) const {
        return {centre_x + (Dot(p, right) - centre_u) * scale,
                centre_y - (Dot(p, up) - centre_v) * scale};
    }
    // Grows towards the eye, so sorting by ascending depth paints far triangles first.
    double Depth(Vec3 const& p) const { return Dot(p, toward); }
};

// Picks the axes for the direction, then projects every mesh point onto them to find the extent
// that has to fit into `plot`. `toward` and `up` must be perpendicular unit vectors, or the
// lengths on screen would be distorted.
View ViewOf(PlotView direction, std::vector<DisplayMesh const*> const& meshes, Rect const& plot) {
    View view;
    switch (direction) {
        case PlotView::Top:
            view.toward = {0, 0, 1};
            view.up = {0, 1, 0};
            break;
        case PlotView::Front:
            view.toward = {0, -1, 0};
            view.up = {0, 0, 1};
            break;
        case PlotView::Side:
            view.toward = {1, 0, 0};
            view.up = {0, 0, 1};
            break;
        case PlotView::Iso:
            view.toward = Normalised({1, -1, 1});
            // The double cross product leaves the part of +z that is perpendicular to the line of
            // sight, so vertical edges stay vertical in the picture. Here it comes to (-1, 1, 2)
            // over the root of 6, which makes `right` (1, 1, 0) over the root of 2.
            view.up = Normalised(Cross(view.toward, Cross({0, 0, 1}, view.toward)));
            break;
    }
    // Needs no normalising, being the product of two perpendicular unit vectors. For the top view,
    // (0, 1, 0) x (0, 0, 1) gives (1, 0, 0), so x runs to the right.
    view.right = Cross(view.up, view.toward);
    // The limits start inside out, so that the first point replaces both ends.
    double umin = std::numeric_limits<double>::max(), umax = -umin;
    double vmin = umin, vmax = -umin;
    for (DisplayMesh const* mesh : meshes) {
        for (Vec3 const& p : mesh->points) {
            double const u = Dot(p, view.right), v = Dot(p, view.up);
            umin = std::min(umin, u);
            umax = std::max(umax, u);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
        }
    }
    // Without points, or with a part that projects to a line, an extent is not positive and the
    // scale below would divide by it.
    if (!(umax > umin) || !(vmax > vmin)) return view;
    // One scale for both directions keeps the part's proportions, and the tighter direction
    // decides. An extent of 100 x 60 in a plot of 400 x 300 gives min(4, 5) * 0.94 = 3.76 pixels
    // per unit, leaving 3% of the plot's width free on either side.
    view.scale = 0.94 * std::min(plot.width / (umax - umin), plot.height / (vmax - vmin));
    view.centre_u = (umin + umax) / 2;
    view.centre_v = (vmin + vmax) / 2;
    view.centre_x = plot.x + plot.width / 2;
    view.centre_y = plot.y + plot.height / 2;
    return view;
}

// One triangle to draw: a whole triangle element, or half of a quadrilateral. Painted in order of
// depth; at equal depth a higher layer (the range mesh over the face it lies on) comes later.
struct Primitive {
    // The mean depth of the three corners, larger being nearer to the eye.
    float depth;
    std::uint16_t layer;
    // The mesh and element are kept as indices, which keeps the records small for sorting;
    // DrawScene looks the corners up again when it paints. The 16 bits limit a scene to 65536
    // meshes.
    std::uint16_t mesh;
    std::uint32_t element;
    std::uint32_t half;
};

// The corners of half `half` of an element, as positions in its node list.
std::array<int, 3> HalfCorners(int node_count, std::uint32_t half) {
    // A quadrilateral is cut along the diagonal from corner 0 to corner 2. Both halves keep the
    // element's direction of travel, which DrawOutline relies on to tell outer edges from the
    // diagonal. A triangle has only half 0.
    if (node_count == 3 || half == 0) return {0, 1, 2};
    return {0, 2, 3};
}

// The four vectors run in parallel, so a mesh added to one needs an entry in each of the others
// before DrawScene runs. The meshes are borrowed and must outlive the drawing.
struct Scene {
    std::vector<DisplayMesh const*> meshes;
    std::vector<std::uint16_t> layer;  // per mesh
    std::vector<bool> shaded;          // per mesh: grey by its slope instead of its values
    std::vector<bool> outlined;        // per mesh: its creases with other meshes are drawn
};

// Edges of an element that no other element of its mesh shares: the mesh's border.
std::vector<std::uint8_t> BorderEdges(DisplayMesh const& mesh) {
    // Puts the smaller node index in the upper 32 bits, so that an edge has one key whichever way
    // an element walks it: (7, 3) and (3, 7) both give 3 above and 7 below. Neighbours with the
    // same winding walk their common edge in opposite directions.
    auto key = [](int a, int b) {
        return (static_cast<std::uint64_t>(std::min(a, b)) << 32) |
               static_cast<std::uint32_t>(std::max(a, b));
    };
    std::unordered_map<std::uint64_t, int> uses;
    uses.reserve(mesh.elements.size() * 2);
    for (DisplayElement const& e : mesh.elements) {
        for (int j = 0; j < e.node_count; ++j)
            ++uses[key(e.corners[j], e.corners[(j + 1) % e.node_count])];
    }
    // One byte per element, where bit j stands for the edge from corner j to the next corner, the
    // last one wrapping to corner 0. A triangle with edges 0 and 2 on the border holds 1 + 4 = 5.
    std::vector<std::uint8_t> border(mesh.elements.size(), 0);
    for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
        DisplayElement const& e = mesh.elements[i];
        for (int j = 0; j < e.node_count; ++j) {
            // An edge used twice or more lies inside the mesh. This needs the counts of the whole
            // mesh, hence the second pass.
            if (uses[key(e.corners[j], e.corners[(j + 1) % e.node_count])] == 1)
                border[i] |= static_cast<std::uint8_t>(1u << j);
        }
    }
    return border;
}

// An edge by the positions of its ends, whichever mesh's nodes they are.
struct EdgeKey {
    // The rounded x, y, z of both ends, the smaller end first as KeyOf orders them. Node indices
    // would not do, since each mesh numbers its own nodes.
    std::array<std::int64_t, 6> ends;
    bool operator==(EdgeKey const& o) const { return ends == o.ends; }
};

struct EdgeKeyHash {
    // Folds the six numbers in one after another, so that their position counts. Equal keys hash
    // alike because the hash reads nothing but `ends`, and unsigned overflow simply wraps.
    std::size_t operator()(EdgeKey const& k) const {
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (std::int64_t v : k.ends)
            h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001B3ULL;
        return static_cast<std::size_t>(h);
    }
};

EdgeKey KeyOf(Vec3 const& a, Vec3 const& b) {
    // Coordinates of one place can differ in their last digits between meshes, and rounding brings
    // them together: 12.3 and 12.3000000004 both become 12300000.
    auto q = [](double v) { return std::llround(v * 1e6); };  // nanometres
    std::array<std::int64_t, 3> qa = {q(a[0]), q(a[1]), q(a[2])};
    std::array<std::int64_t, 3> qb = {q(b[0]), q(b[1]), q(b[2])};
    // Orders the ends, so that two meshes walking the edge in opposite directions produce the same
    // key.
    if (qb < qa) std::swap(qa, qb);
    return {{qa[0], qa[1], qa[2], qb[0], qb[1], qb[2]}};
}

// The lines where two meshes meet along their borders: base and walls, rib sides and tips, the
// rim and the flange. Borders that lie on another surface (a rib's foot on the base, its ends on
// the walls) are left out: the far-to-near order cannot hide a line lying on a nearer surface.
std::vector<std::vector<std::uint8_t>> CreaseEdges(Scene const& scene) {
    // Two passes: the first counts how many meshes have each border edge, the second clears the
    // edges that only one mesh has. Clearing has to wait for the full count, since the partner may
    // be a later mesh.
    std::vector<std::vector<std::uint8_t>> borders;
    // For each edge, the mesh that counted it last and the number of different meshes so far.
    std::unordered_map<EdgeKey, std::pair<std::size_t, int>, EdgeKeyHash> meshes_of;
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        // A mesh without outlines still gets a row of zeros, so that the indices match the scene.
        // Its borders are not counted either, so it cannot turn another mesh's edge into a crease.
        borders.push_back(scene.outlined[m] ? BorderEdges(mesh)
                                            : std::vector<std::uint8_t>(mesh.elements.size(), 0));
        for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
            DisplayElement const& e = mesh.elements[i];
            for (int j = 0; j < e.node_count; ++j) {
                if ((borders[m][i] & (1u << j)) == 0) continue;
                auto& seen = meshes_of[KeyOf(mesh.points[e.corners[j]],
                                             mesh.points[e.corners[(j + 1) % e.node_count]])];
                // A new entry starts as {0, 0}, which would look as if mesh 0 had counted it
                // already; the test for a zero count prevents that. Comparing with the last mesh
                // alone is enough because the meshes are visited one after another.
                if (seen.second == 0 || seen.first != m) {
                    seen.first = m;
                    ++seen.second;
                }
            }
        }
    }
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
            DisplayElement const& e = mesh.elements[i];
            for (int j = 0; j < e.node_count; ++j) {
                if ((borders[m][i] & (1u << j)) == 0) continue;
                // The lookup cannot miss: the first pass entered a key for each bit set, and this
                // pass only clears the bit it has just tested.
                auto const found = meshes_of.find(KeyOf(
                    mesh.points[e.corners[j]], mesh.points[e.corners[(j + 1) % e.node_count]]));
                // An edge shared by base and wall has a count of 2 and stays in both meshes'
                // bytes; a free rim has 1 and goes.
                if (found->second.second < 2)
                    borders[m][i] &= static_cast<std::uint8_t>(~(1u << j));
            }
        }
    }
    return borders;
}

void SetColour(cairo_t* cr, Rgb c) {
    // Cairo takes each channel from 0 to 1.
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Needs at least one corner. Filling also clears the current path, so the next polygon starts
// afresh. Edges are smoothed or not as the context is set at the time, which DrawScene decides.
void FillPolygon(cairo_t* cr, Point2 const* corners, int count, Rgb colour) {
    cairo_move_to(cr, corners[0].x, corners[0].y);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr, corners[i].x, corners[i].y);
    cairo_close_path(cr);
    SetColour(cr, colour);
    cairo_fill(cr);
}

// How one triangle of the scene is painted.
struct Painter {
    // Borrowed from the Canvas, which must outlive the painter.
    cairo_t* cr;
    Legend legend;
    double outline_width;
    // Kept between triangles so that its storage is reused; PaintValues empties it before each
    // split.
    std::vector<BandPiece> pieces;

    void PaintValues(std::array<Point2, 3> const& corners, std::array<double, 3> const& values) {
        // One corner without a result leaves nothing to interpolate towards, so the whole triangle
        // turns grey. A NaN or infinity in any corner makes the sum non-finite, infinities of
        // opposite sign included, so one test covers all three.
        if (IsNoResult(values[0]) || IsNoResult(values[1]) || IsNoResult(values[2]) ||
            !std::isfinite(values[0] + values[1] + values[2])) {
            FillPolygon(cr, corners.data(), 3, NoResultColour());
            return;
        }
        pieces.clear();
        SplitTriangleByBands(corners, values, legend, pieces);
        for (BandPiece const& piece : pieces)
            FillPolygon(cr, piece.corners.data(), piece.corner_count,
                        BandColour(piece.band, legend.bands));
    }

    // Takes the slope from the points in space and the place from the projected corners. The light
    // is fixed to the part's axes, so a face keeps its grey in every view.
    void PaintShaded(std::array<Point2, 3> const& corners, std::array<Vec3, 3> const& points) {
        Vec3 const a = {points[1][0] - points[0][0], points[1][1] - points[0][1],
                        points[1][2] - points[0][2]};
        Vec3 const b = {points[2][0] - points[0][0], points[2][1] - points[0][1],
                        points[2][2] - points[0][2]};
        // The normal comes from two edges that start at corner 0; its length is divided out below.
        Vec3 const n = Cross(a, b);
        double const length = std::sqrt(Dot(n, n));
        // The absolute value makes the brightness independent of the element's winding. A triangle
        // without area has no normal and counts as fully lit, which avoids dividing by zero.
        double const facing =
            length > 0 ? std::fabs(Dot(n, Normalised({0.4, -0.3, 1.0}))) / length : 1.0;
        // Runs from 120 for a face edge-on to the light up to 230 for one square to it, so it fits
        // the byte. A horizontal face has a facing of 1 / 1.118 = 0.894 and gets 218.
        auto const grey = static_cast<unsigned char>(std::lround(120 + 110 * facing));
        FillPolygon(cr, corners.data(), 3, Rgb{grey, grey, grey});
    }
};

// The element's outline edges that belong to this triangle, drawn only inside it: a line that
// spilled over the triangle's border could lie on a nearer surface drawn before it.
void DrawOutline(cairo_t* cr, std::array<Point2, 3> const& corners, std::array<int, 3> const& c,
                 int node_count, std::uint8_t outline, Painter const& painter) {
    // The clip, line width, antialiasing and colour set below last until the restore. Without the
    // pair, each triangle would be cut down to its overlap with those before it.
    cairo_save(cr);
    cairo_move_to(cr, corners[0].x, corners[0].y);
    cairo_line_to(cr, corners[1].x, corners[1].y);
    cairo_line_to(cr, corners[2].x, corners[2].y);
    cairo_close_path(cr);
    cairo_clip(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // The line is centred on the edge and the clip removes its outer half, so twice the width
    // leaves the wanted width inside.
    cairo_set_line_width(cr, 2 * painter.outline_width);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    for (int k = 0; k < 3; ++k) {
        int const from = c[k], to = c[(k + 1) % 3];
        // Consecutive positions in the node list are an edge of the element; the diagonal of a
        // quadrilateral is not. In half {0, 2, 3}, 0 to 2 gives 2 and is skipped, 2 to 3 gives 1,
        // and 3 to 0 gives (0 - 3 + 4) % 4 = 1. The edge's bit is then the one of its starting
        // corner.
        bool const element_edge = (to - from + node_count) % node_count == 1;
        if (!element_edge || (outline & (1u << from)) == 0) continue;
        cairo_move_to(cr, corners[k].x, corners[k].y);
        cairo_line_to(cr, corners[(k + 1) % 3].x, corners[(k + 1) % 3].y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Collects all triangles of all meshes into one list, sorts it from far to near and paints it, so
// meshes hide one another correctly only as far as the triangles' mean depths order them. Changes
// the antialiasing of `cr` and leaves it changed.
void DrawScene(cairo_t* cr, Scene const& scene, View const& view, Painter& painter,
               ProgressFn const& progress) {
    std::vector<Primitive> primitives;
    // Two triangles per element is the upper bound, reached when all are quadrilaterals.
    std::size_t total = 0;
    for (DisplayMesh const* mesh : scene.meshes)
        total += mesh->elements.size() * 2;
    primitives.reserve(total);
    std::vector<std::vector<std::uint8_t>> const outlines = CreaseEdges(scene);
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
            DisplayElement const& element = mesh.elements[e];
            for (std::uint32_t half = 0; half < (element.node_count == 4 ? 2u : 1u); ++half) {
                std::array<int, 3> const c = HalfCorners(element.node_count, half);
                double depth = 0;
                for (int k : c)
                    depth += view.Depth(mesh.points[element.corners[k]]);
                primitives.push_back({static_cast<float>(depth / 3), scene.layer[m],
                                      static_cast<std::uint16_t>(m), static_cast<std::uint32_t>(e),
                                      half});
            }
        }
    }
    std::sort(primitives.begin(), primitives.end(), [](Primitive const& a, Primitive const& b) {
        // The comparison is exact on purpose: a range triangle with the same corners in the same
        // order as the one beneath has the same depth, and the layer then puts it on top.
        // Triangles equal in both may come in either order.
        return a.depth != b.depth ? a.depth < b.depth : a.layer < b.layer;
    });

    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // About a hundred reports in a long run: 5000 triangles report every 50. The lower limit of 1
    // keeps the remainder below from dividing by zero.
    std::size_t const report_every = std::max<std::size_t>(1, primitives.size() / 100);
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        Primitive const& primitive = primitives[i];
        DisplayMesh const& mesh = *scene.meshes[primitive.mesh];
        DisplayElement const& element = mesh.elements[primitive.element];
        std::array<int, 3> const c = HalfCorners(element.node_count, primitive.half);
        std::array<Point2, 3> corners;
        std::array<Vec3, 3> points;
        std::array<double, 3> values;
        for (int k = 0; k < 3; ++k) {
            points[k] = mesh.points[element.corners[c[k]]];
            corners[k] = view.Project(points[k]);
            // Values belong to the element's corners, not to the mesh's nodes, so neighbouring
            // elements may differ at a shared node.
            values[k] = element.values[c[k]];
        }
        if (scene.shaded[primitive.mesh]) {
            painter.PaintShaded(corners, points);
        } else {
            painter.PaintValues(corners, values);
        }
        std::uint8_t const outline = outlines[primitive.mesh][primitive.element];
        // The outline goes down with its own triangle, so that nearer triangles painted later
        // cover it. Drawn after the loop, hidden edges would show through.
        if (outline != 0) DrawOutline(cr, corners, c, element.node_count, outline, painter);
        // The fraction starts at 0 and stays below 1, as it is taken from the triangle's index.
        if (progress && i % report_every == 0) progress(double(i) / double(primitives.size()));
    }
}

// Text helpers on the toy font interface, which needs nothing beyond cairo itself.
void Text(cairo_t* cr, double x, double y, double size, std::string const& text, bool bold = false,
          bool right_aligned = false) {
    // `y` is the baseline, not the top of the letters. Face and size have to be set before the
    // extents are taken, which are measured with the current font.
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    double start = x;
    if (right_aligned) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        // The advance includes the space after the last letter, so `x` is where following text
        // would begin.
        start = x - extents.x_advance;
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, start, y);
    cairo_show_text(cr, text.c_str());
}

std::string Number(double value) {
    char text[32];
    // Three decimals throughout, so 2.5 reads "2.500". The size passed keeps the text within the
    // buffer and terminated.
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

void DrawTitle(cairo_t* cr, PictureLayout const& layout, PictureText const& text) {
    // Both lines are sized from the title strip. At a height of 50 the title is 21 high with its
    // baseline 21 below the top, and the subtitle's baseline is at 42, leaving 8 for descenders.
    double const size = layout.title.height * 0.42;
    Text(cr, layout.title.x, layout.title.y + size, size, text.title, true);
    Text(cr, layout.title.x, layout.title.y + size * 2.0, size * 0.55, text.subtitle);
}

// Where the legend's swatches lie.
struct SwatchColumn {
    double x = 0, top = 0, width = 0, height = 0;  // height of one swatch
};

// DrawBands and the bracket in DrawRangePicture both take their positions from here, so that they
// agree. Nine font heights are kept for the heading and the lines below: with a font of 10 and a
// box 300 high, twelve bands could take 210 / 12 = 17.5 each and are capped at 16. `bands` must
// not be 0.
SwatchColumn SwatchesFor(PictureLayout const& layout, double font, int bands) {
    Rect const& box = layout.legend;
    return {box.x, box.y + font * 2.1, std::min(box.width * 0.3, font * 3.0),
            std::min(font * 1.6, (box.height - font * 9.0) / bands)};
}

// The swatches of the twelve bands, thickest on top, with the limit values between them. Returns
// the height below which further legend lines go.
double DrawBands(cairo_t* cr, PictureLayout const& layout, Legend const& legend,
                 PictureText const& text, double font) {
    Rect const& box = layout.legend;
    Text(cr, box.x, box.y + font * 1.2, font, "Thickness [" + text.units + "]", true);
    SwatchColumn const s = SwatchesFor(layout, font, legend.bands);
    for (int band = 0; band < legend.bands; ++band) {
        double const top = s.top + band * s.height;
        SetColour(cr, BandColour(band, legend.bands));
        cairo_rectangle(cr, s.x, top, s.width, s.height);
        cairo_fill(cr);
        // A band's upper limit stands at the top edge of its swatch, which is also the lower limit
        // of the band above. The shift of 0.35 font heights centres the digits on that edge.
        Text(cr, s.x + s.width + font * 0.4, top + font * 0.35, font * 0.8,
             Number(BandUpper(legend, band)));
    }
    double const bottom = s.top + legend.bands * s.height;
    // The lowest edge has no swatch below to label it, so the legend's minimum is written
    // separately.
    Text(cr, s.x + s.width + font * 0.4, bottom + font * 0.35, font * 0.8, Number(legend.min));
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.0);
    // Drawn after the swatches, which would otherwise cover the inner half of the frame.
    cairo_rectangle(cr, s.x, s.top, s.width, legend.bands * s.height);
    cairo_stroke(cr);
    double y = bottom + font * 1.8;
    Text(cr, box.x, y, font * 0.85, "max " + Number(legend.max) + " " + text.units);
    y += font * 1.2;
    Text(cr, box.x, y, font * 0.85, "min " + Number(legend.min) + " " + text.units);
    // The top of the next swatch line, not a baseline. With a font of 10 the two lines stand 18
    // and 30 below the swatches, and the next line starts at 38.
    return y + font * 0.8;
}

// `y` is the top of the swatch here, while Text takes a baseline, hence the shift of 0.85 font
// heights for the label.
void DrawSwatchLine(cairo_t* cr, Rect const& box, double y, double font, Rgb colour,
                    std::string const& label) {
    SetColour(cr, colour);
    cairo_rectangle(cr, box.x, y, font * 1.2, font);
    cairo_fill(cr);
    Text(cr, box.x + font * 1.6, y + font * 0.85, font * 0.85, label);
}

// The picture, and the larger surface the part is drawn on before it is scaled into the plot.
struct Canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_surface_t* scene_surface = nullptr;
    cairo_t* scene = nullptr;
    // Pixels of the scene surface per picture pixel, along each side.
    int factor = 1;

    Canvas() = default;
    // The canvas owns all four handles; a copy would release them a second time.
    Canvas(Canvas const&) = delete;
    Canvas& operator=(Canvas const&) = delete;
    // The handles are still null when OpenCanvas refuses the size, so each is tested.
    ~Canvas() {
        if (scene != nullptr) cairo_destroy(scene);
        if (scene_surface != nullptr) cairo_surface_destroy(scene_surface);
        if (cr != nullptr) cairo_destroy(cr);
        if (surface != nullptr) cairo_surface_destroy(surface);
    }
};

// Supersampling stops where the larger surface would take more than this many pixels.
constexpr double kMaxScenePixels = 32e6;

// Hands both the surface and, through `cr`, its context to the caller to release. On failure cairo
// returns objects in an error state, on which the calls here do nothing, so the status can be
// checked afterwards in OpenCanvas.
cairo_surface_t* WhiteSurface(int width, int height, cairo_t*& cr) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cr = cairo_create(surface);
    // A new image surface starts black in this format, so the background has to be painted.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    return surface;
}

bool OpenCanvas(int width, int height, Canvas& canvas, std::string& error) {
    // Tested before anything is allocated.
    if (width < kMinPictureSide || height < kMinPictureSide || width > kMaxPictureSide ||
        height > kMaxPictureSide) {
        error = "picture size " + std::to_string(width) + "x" + std::to_string(height) +
                " outside " + std::to_string(kMinPictureSide) + " to " +
                std::to_string(kMaxPictureSide) + " pixels a side";
        return false;
    }
    // Starting with 4.0 makes the product a double, which cannot overflow as int could. A picture
    // of 4000 x 2000 needs exactly 32e6 pixels and is still doubled; one row more and it is drawn
    // at its own size.
    canvas.factor = 4.0 * width * height <= kMaxScenePixels ? 2 : 1;
    canvas.surface = WhiteSurface(width, height, canvas.cr);
    canvas.scene_surface =
        WhiteSurface(width * canvas.factor, height * canvas.factor, canvas.scene);
    cairo_status_t const status = cairo_surface_status(canvas.scene_surface);
    if (cairo_surface_status(canvas.surface) != CAIRO_STATUS_SUCCESS ||
        status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot make the picture: ") + cairo_status_to_string(status);
        return false;
    }
    // From here on the scene is drawn in picture coordinates whatever the factor, so the layout,
    // the view and the line widths need not know about it.
    cairo_scale(canvas.scene, canvas.factor, canvas.factor);
    return true;
}

// Scales the drawn part into the picture, beneath the title and legend still to come.
void ComposeScene(Canvas& canvas) {
    // Finishes pending drawing before the surface is read as a source.
    cairo_surface_flush(canvas.scene_surface);
    cairo_save(canvas.cr);
    // Must come before the source is set, since cairo ties a source to the coordinates in force at
    // that moment.
    cairo_scale(canvas.cr, 1.0 / canvas.factor, 1.0 / canvas.factor);
    cairo_set_source_surface(canvas.cr, canvas.scene_surface, 0, 0);
    // Applies to the current source only, so it follows the call that sets it. The filter blends
    // neighbouring scene pixels, which gives the smooth edges.
    cairo_pattern_set_filter(cairo_get_source(canvas.cr), CAIRO_FILTER_GOOD);
    // Covers the whole picture, white background included; a title or legend drawn earlier would
    // be lost.
    cairo_paint(canvas.cr);
    cairo_restore(canvas.cr);
}

bool WritePng(Canvas& canvas, std::string const& path, std::string& error) {
    cairo_surface_flush(canvas.surface);
    cairo_status_t const status = cairo_surface_write_to_png(canvas.surface, path.c_str());
    if (status == CAIRO_STATUS_SUCCESS) return true;
    error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
}

Painter PainterFor(cairo_t* cr, Legend const& legend, int width, int height) {
    // One pixel at a shorter side of 1100, growing in proportion, and never thinner than 0.6,
    // which is reached at 660.
    return Painter{cr, legend, std::max(0.6, std::min(width, height) / 1100.0), {}};
}

double FontFor(PictureLayout const& layout) {
    // The smaller of the two limits wins, so that the text fits both the height and the legend's
    // width: a height of 900 allows 20, a legend 198 wide only 18. Below 9 it would be hard to
    // read.
    return std::max(9.0, std::min(layout.height / 45.0, layout.legend.width / 11.0));
}

// Decides whether the legend explains the grey, so pictures with complete results carry no
// needless line. Only the first `node_count` values of an element are read, as the rest are
// unused.
bool HasNoResult(std::vector<DisplayMesh const*> const& meshes) {
    for (DisplayMesh const* mesh : meshes) {
        for (DisplayElement const& e : mesh->elements) {
            for (int j = 0; j < e.node_count; ++j)
                if (IsNoResult(e.values[j])) return true;
        }
    }
    return false;
}

}  // namespace

bool PicturesAvailable() {
    return true;
}

bool DrawThicknessPicture(std::vector<DisplayMesh const*> const& meshes, Legend const& legend,
                          PictureText const& text, int width, int height, std::string const& path,
                          std::string& error, ProgressFn const& progress, PlotView direction) {
    // Releases the surfaces on every return below, the early one included.
    Canvas canvas;
    if (!OpenCanvas(width, height, canvas, error)) return false;
    PictureLayout const layout = LayoutFor(width, height);
    View const view = ViewOf(direction, meshes, layout.plot);
    // All meshes share layer 0, are coloured by their values and have their creases outlined.
    Scene scene{meshes, std::vector<std::uint16_t>(meshes.size(), 0),
                std::vector<bool>(meshes.size(), false), std::vector<bool>(meshes.size(), true)};
    Painter painter = PainterFor(canvas.scene, legend, width, height);
    // The part has to be finished before ComposeScene copies it, and the title and legend are then
    // drawn at the picture's own size.
    DrawScene(canvas.scene, scene, view, painter, progress);
    ComposeScene(canvas);

    DrawTitle(canvas.cr, layout, text);
    double const font = FontFor(layout);
    double const y = DrawBands(canvas.cr, layout, legend, text, font);
    if (HasNoResult(meshes))
        DrawSwatchLine(canvas.cr, layout.legend, y, font, NoResultColour(), "no result");
    return WritePng(canvas, path, error);
}

bool DrawRangePicture(std::vector<DisplayMesh const*> const& part, DisplayMesh const& range,
                      Legend const& legend, int first_band, int last_band, PictureText const& text,
                      int width, int height, std::string const& path, std::string& error,
                      ProgressFn const& progress, PlotView direction) {
    Canvas canvas;
    if (!OpenCanvas(width, height, canvas, error)) return false;
    PictureLayout const layout = LayoutFor(width, height);
    // Fitted to the part alone, so the same part in the same size and direction is framed as in
    // DrawThicknessPicture.
    View const view = ViewOf(direction, part, layout.plot);
    Scene scene{part, std::vector<std::uint16_t>(part.size(), 0),
                std::vector<bool>(part.size(), true), std::vector<bool>(part.size(), true)};
    // The range mesh lies on the faces it was taken from; its colours show its extent.
    scene.meshes.push_back(&range);
    // Layer 1 puts the range mesh after the part's triangles of equal depth. These four additions
    // must stay together, as Scene's vectors are read by one index.
    scene.layer.push_back(1);
    scene.shaded.push_back(false);
    scene.outlined.push_back(false);
    Painter painter = PainterFor(canvas.scene, legend, width, height);
    DrawScene(canvas.scene, scene, view, painter, progress);
    ComposeScene(canvas);

    DrawTitle(canvas.cr, layout, text);
    double const font = FontFor(layout);
    double const y = DrawBands(canvas.cr, layout, legend, text, font);
    // A bracket beside the swatches of the ranges the range mesh was made of.
    SwatchColumn const s = SwatchesFor(layout, font, legend.bands);
    // Far enough right to clear the limit values written beside the swatches.
    double const x = s.x + s.width + font * 4.2;
    double const top = s.top + first_band * s.height;
    // Both bands are included, hence the 1. With swatches 16 high, bands 9 to 11 give a bracket
    // from 144 to 192 below the top of the column.
    double const bottom = s.top + (last_band + 1) * s.height;
    cairo_set_source_rgb(canvas.cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(canvas.cr, std::max(1.5, font / 8.0));
    cairo_move_to(canvas.cr, x, top);
    cairo_line_to(canvas.cr, x + font * 0.4, top);
    cairo_line_to(canvas.cr, x + font * 0.4, bottom);
    cairo_line_to(canvas.cr, x, bottom);
    cairo_stroke(canvas.cr);
    Text(canvas.cr, x + font * 0.7, (top + bottom) / 2 + font * 0.3, font * 0.8, "ranges");
    // A single grey within the 120 to 230 that PaintShaded produces stands for all its shades.
    DrawSwatchLine(canvas.cr, layout.legend, y, font, Rgb{190, 190, 190}, "rest of the part");
    return WritePng(canvas, path, error);
}

}  // namespace vorn_demo
