// The pictures: the part rasterised with a depth buffer at up to three times the plot's size,
// each sample in the band colour of its interpolated value under flat shading, the creases
// between meshes drawn over it, averaged down for smooth edges; the title and legend drawn with
// cairo. A section leaves out what lies beyond its plane and draws the walls' insides flat.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plot/pictures/camera.h"
#include "plot/pictures/crease_lines.h"
#include "plot/pictures/legend_drawing.h"
#include "plot/pictures/plot_pictures.h"
#include "plot/pictures/png_canvas.h"
#include "plot/pictures/rasteriser.h"
#include "plot/side_by_side.h"

namespace vorn_plot {
namespace {

struct SceneStyle {
    Legend legend;
    double outline_width = 1.0;  // in picture pixels
    PlotSection section;
};

// How far `p` lies beyond the section's plane; above 0 it is taken away.
double Beyond(PlotSection const& section, Point3 const& p) {
    return p[static_cast<std::size_t>(section.axis)] - section.at;
}

// Whether a triangle's corners `p` (anticlockwise seen from outside) face the viewer.
bool FacesViewer(std::array<Point3, 3> const& p, View const& view) {
    Point3 const a = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    Point3 const b = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    return Dot(Cross(a, b), view.toward) > 0;
}

// The part of the line from `a` to `b` before the section's plane; false when none is.
bool ClipToSection(PlotSection const& section, Point3& a, Point3& b) {
    if (!section.set) return true;
    double const da = Beyond(section, a), db = Beyond(section, b);
    if (da > 0 && db > 0) return false;
    if (da <= 0 && db <= 0) return true;
    double const t = da / (da - db);
    Point3 const cut = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]),
                        a[2] + t * (b[2] - a[2])};
    (da > 0 ? a : b) = cut;
    return true;
}

// A triangle of the scene: its mesh, element and half, packed in one word.
using Piece = std::uint64_t;
constexpr int kElementShift = 1;
constexpr int kMeshShift = 40;

Piece PieceOf(std::size_t mesh, std::size_t element, int half) {
    return (static_cast<Piece>(mesh) << kMeshShift) |
           (static_cast<Piece>(element) << kElementShift) | static_cast<Piece>(half);
}

// The rows of band `band` of `bands` over `height` rows.
Rows BandRows(int band, int bands, int height) {
    return {static_cast<int>(static_cast<long long>(height) * band / bands),
            static_cast<int>(static_cast<long long>(height) * (band + 1) / bands)};
}

std::array<Point2, 3> Projected(DisplayMesh const& mesh, DisplayElement const& element, int half,
                                View const& view) {
    std::array<int, 3> const k = HalfCorners(element.node_count, half);
    std::array<Point2, 3> c;
    for (int i = 0; i < 3; ++i)
        c[i] = view.Project(mesh.points[static_cast<std::size_t>(element.corners[k[i]])]);
    return c;
}

// Each band's triangles, in the scene's order: those whose rows, a row more either side, meet
// the band's.
std::vector<std::vector<Piece>> PiecesByBand(PictureScene const& scene, View const& view, int bands,
                                             int height) {
    std::vector<std::vector<Piece>> pieces(static_cast<std::size_t>(bands));
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
            DisplayElement const& element = mesh.elements[e];
            for (int half = 0; half < (element.node_count == 4 ? 2 : 1); ++half) {
                std::array<Point2, 3> const c = Projected(mesh, element, half, view);
                double const low = std::floor(std::min({c[0].y, c[1].y, c[2].y})) - 1.0;
                double const high = std::ceil(std::max({c[0].y, c[1].y, c[2].y})) + 1.0;
                if (!(high >= 0.0 && low < height)) continue;  // off the raster, or not a number
                int const first_row = static_cast<int>(std::max(0.0, low));
                int const last_row = static_cast<int>(std::min<double>(height - 1, high));
                int band = static_cast<int>(static_cast<long long>(first_row) * bands / height);
                while (band > 0 && BandRows(band, bands, height).begin > first_row)
                    --band;
                while (band + 1 < bands && BandRows(band, bands, height).end <= first_row)
                    ++band;
                for (; band < bands && BandRows(band, bands, height).begin <= last_row; ++band)
                    pieces[static_cast<std::size_t>(band)].push_back(PieceOf(m, e, half));
            }
        }
    }
    return pieces;
}

// One band of rows of the scene: its triangles, then every crease that reaches into it, in the
// scene's order.
void DrawBand(Raster& raster, PictureScene const& scene, View const& view, SceneStyle const& style,
              Point3 const& light, double depth_extent, std::vector<Piece> const& pieces,
              std::vector<std::vector<std::uint8_t>> const& outlines, double half_width,
              Rows rows) {
    for (Piece const piece : pieces) {
        std::size_t const m = static_cast<std::size_t>(piece >> kMeshShift);
        std::size_t const e = static_cast<std::size_t>((piece >> kElementShift) &
                                                       ((Piece(1) << (kMeshShift - 1)) - 1));
        int const half = static_cast<int>(piece & 1);
        DisplayMesh const& mesh = *scene.meshes[m];
        DisplayElement const& element = mesh.elements[e];
        std::array<int, 3> const k = HalfCorners(element.node_count, half);
        std::array<Point3, 3> p;
        std::array<Point2, 3> c;
        std::array<double, 3> z, v;
        bool valued = true;
        Fill fill;
        for (int i = 0; i < 3; ++i) {
            p[i] = mesh.points[static_cast<std::size_t>(element.corners[k[i]])];
            c[i] = view.Project(p[i]);
            z[i] = view.Depth(p[i]);
            v[i] = element.values[k[i]];
            valued = valued && HasValue(v[i]);
            if (style.section.set) fill.beyond[i] = Beyond(style.section, p[i]);
        }
        fill.clipped = style.section.set;
        if (fill.clipped && fill.beyond[0] > 0 && fill.beyond[1] > 0 && fill.beyond[2] > 0)
            continue;
        fill.shade = ShadeOf(p, light);
        fill.bias = scene.layer[m] * 1e-4 * depth_extent;
        fill.mesh = static_cast<std::uint16_t>(m);
        if (style.section.set && !FacesViewer(p, view)) {
            fill.flat = SectionColour();
            fill.shade = 1.0;
        } else if (scene.shaded[m]) {
            fill.flat = Rgb{205, 205, 205};
        } else if (valued) {
            fill.legend = &style.legend;
        } else {
            fill.flat = NoResultColour();
        }
        RasteriseTriangle(raster, c, z, v, fill, rows);
    }
    // The creases where meshes meet, over the filled surfaces.
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
            DisplayElement const& element = mesh.elements[e];
            for (int j = 0; j < element.node_count; ++j) {
                if ((outlines[m][e] & (1u << j)) == 0) continue;
                Point3 a = mesh.points[static_cast<std::size_t>(element.corners[j])];
                Point3 b = mesh.points[static_cast<std::size_t>(
                    element.corners[(j + 1) % element.node_count])];
                if (!ClipToSection(style.section, a, b)) continue;
                RasteriseLine(raster, view.Project(a), view.Project(b), view.Depth(a),
                              view.Depth(b), half_width, 4e-3 * depth_extent,
                              static_cast<std::uint16_t>(m), rows);
            }
        }
    }
}

// The scene in horizontal bands of rows, two per thread so that the bands through the part's
// middle, which hold more of it, are shared out.
void DrawScene(Raster& raster, PictureScene const& scene, View const& view, SceneStyle const& style,
               double depth_extent, ProgressFn const& progress) {
    Point3 const light = LightOf(view);
    std::vector<std::vector<std::uint8_t>> const outlines = CreaseEdges(scene);
    double const half_width = std::max(0.5, style.outline_width * view.factor / 2);
    int const bands = std::clamp(2 * PlotThreads(), 1, std::max(1, raster.height));
    std::vector<std::vector<Piece>> const pieces = PiecesByBand(scene, view, bands, raster.height);
    std::mutex reporting;
    std::size_t drawn = 0;
    RunSideBySide(static_cast<std::size_t>(bands), 0, [&](std::size_t band) {
        DrawBand(raster, scene, view, style, light, depth_extent, pieces[band], outlines,
                 half_width, BandRows(static_cast<int>(band), bands, raster.height));
        std::lock_guard<std::mutex> lock(reporting);
        if (progress) progress(0.9 * static_cast<double>(++drawn) / bands);
    });
    if (progress) progress(1.0);
}

// Draws the scene into the layout's plot: rasterised `factor` times larger with a depth buffer,
// averaged down into the picture's pixels.
void DrawPlot(Canvas& canvas, PictureLayout const& layout, PictureScene const& scene,
              PlotView direction, SceneStyle const& style, ProgressFn const& progress) {
    int const w = static_cast<int>(std::floor(layout.plot.width));
    int const h = static_cast<int>(std::floor(layout.plot.height));
    int factor = 3;
    while (factor > 1 && double(w) * h * factor * factor > kMaxRasterPixels)
        --factor;
    Raster raster(w * factor, h * factor);
    View const view = ViewOf(direction, scene.meshes, raster.width, raster.height, factor);
    DrawScene(raster, scene, view, style, view.depth_extent, progress);

    PutRaster(canvas, layout, raster, factor);
}
SceneStyle StyleFor(Legend const& legend, int width, int height) {
    return SceneStyle{legend, std::max(0.6, std::min(width, height) / 1100.0), {}};
}

bool HasNoResult(std::vector<DisplayMesh const*> const& meshes) {
    for (DisplayMesh const* mesh : meshes) {
        for (DisplayElement const& e : mesh->elements) {
            for (int j = 0; j < e.node_count; ++j)
                if (!HasValue(e.values[j])) return true;
        }
    }
    return false;
}

// The thickness picture, cut by `section` where it is set.
bool DrawValuesPicture(std::vector<DisplayMesh const*> const& meshes, Legend const& legend,
                       PlotSection const& section, PictureText const& text, int width, int height,
                       PngSink const& sink, std::string& error, ProgressFn const& progress,
                       PlotView direction) {
    Canvas canvas;
    if (!OpenCanvas(width, height, legend.bands, canvas, error)) return false;
    PictureLayout const layout = LayoutFor(width, height, legend.bands);
    PictureScene const scene{meshes, std::vector<std::uint16_t>(meshes.size(), 0),
                             std::vector<bool>(meshes.size(), false),
                             std::vector<bool>(meshes.size(), true)};
    SceneStyle style = StyleFor(legend, width, height);
    style.section = section;
    DrawPlot(canvas, layout, scene, direction, style, progress);
    DrawTitle(canvas.cr, layout, text);
    double y = DrawBands(canvas.cr, layout, legend, ExtentOf(meshes), text);
    if (HasNoResult(meshes)) {
        DrawSwatchLine(canvas.cr, layout, y, NoResultColour(), "no result");
        y += layout.font * 1.3;
    }
    if (section.set) DrawSwatchLine(canvas.cr, layout, y, SectionColour(), "wall cut open");
    return WritePng(canvas, sink, error);
}

}  // namespace

bool PicturesAvailable() {
    return true;
}

Rgb SectionColour() {
    return {107, 107, 115};
}

bool DrawThicknessPicture(std::vector<DisplayMesh const*> const& meshes, Legend const& legend,
                          PictureText const& text, int width, int height, PngSink const& sink,
                          std::string& error, ProgressFn const& progress, PlotView direction) {
    return DrawValuesPicture(meshes, legend, PlotSection{}, text, width, height, sink, error,
                             progress, direction);
}

bool DrawSectionPicture(std::vector<DisplayMesh const*> const& meshes, Legend const& legend,
                        PlotSection const& section, PictureText const& text, int width, int height,
                        PngSink const& sink, std::string& error, ProgressFn const& progress,
                        PlotView direction) {
    if (!section.set || section.axis < 0 || section.axis > 2) {
        error = "no section plane along x, y or z to cut the part with";
        return false;
    }
    return DrawValuesPicture(meshes, legend, section, text, width, height, sink, error, progress,
                             direction);
}

bool DrawRangePicture(std::vector<DisplayMesh const*> const& part, DisplayMesh const& range,
                      Legend const& legend, std::vector<BandSpan> const& range_bands,
                      PictureText const& text, int width, int height, PngSink const& sink,
                      std::string& error, ProgressFn const& progress, PlotView direction) {
    Canvas canvas;
    if (!OpenCanvas(width, height, legend.bands, canvas, error)) return false;
    PictureLayout const layout = LayoutFor(width, height, legend.bands);
    PictureScene scene{part, std::vector<std::uint16_t>(part.size(), 0),
                       std::vector<bool>(part.size(), true), std::vector<bool>(part.size(), true)};
    // The range mesh lies on the faces it was taken from; its colours show its extent.
    scene.meshes.push_back(&range);
    scene.layer.push_back(1);
    scene.shaded.push_back(false);
    scene.outlined.push_back(false);
    DrawPlot(canvas, layout, scene, direction, StyleFor(legend, width, height), progress);
    DrawTitle(canvas.cr, layout, text);
    ValueExtent const values = ExtentOf(part);
    double const y = DrawBands(canvas.cr, layout, legend, values, text);
    LegendWords const words = WordsOfLegend(legend, values, text.units);
    for (BandSpan const& span : range_bands)
        DrawRangeBracket(canvas.cr, layout, span.first, span.last, words);
    DrawSwatchLine(canvas.cr, layout, y, Rgb{205, 205, 205}, "rest of the part");
    return WritePng(canvas, sink, error);
}

}  // namespace vorn_plot
