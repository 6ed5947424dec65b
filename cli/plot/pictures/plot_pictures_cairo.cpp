// The pictures: the part rasterised with a depth buffer at up to three times the plot's size,
// each sample in the band colour of its interpolated value under flat shading, the creases
// between meshes drawn over it, averaged down for smooth edges; the title and legend drawn with
// cairo.
#include <cairo.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <unordered_map>

#include "message_quote.h"
#include "plot/pictures/plot_pictures.h"

namespace vorn_plot {
namespace {

using Vec3 = std::array<double, 3>;

Vec3 Normalised(Vec3 v) {
    double const length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

double Dot(Vec3 const& a, Vec3 const& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 Cross(Vec3 const& a, Vec3 const& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A parallel projection: screen right, screen up, towards the eye; raster pixels from the top
// left corner of the plot, `factor` raster pixels to a picture pixel.
struct View {
    Vec3 right, up, toward;
    double scale = 1, centre_u = 0, centre_v = 0, centre_x = 0, centre_y = 0;
    double factor = 1;
    double depth_extent = 1;  // of the scene along `toward`

    Point2 Project(Vec3 const& p) const {
        return {centre_x + (Dot(p, right) - centre_u) * scale,
                centre_y - (Dot(p, up) - centre_v) * scale};
    }
    double Depth(Vec3 const& p) const { return Dot(p, toward); }
};

View ViewOf(PlotView direction, std::vector<DisplayMesh const*> const& meshes, int raster_width,
            int raster_height, double factor) {
    View view;
    view.factor = factor;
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
            view.up = Normalised(Cross(view.toward, Cross({0, 0, 1}, view.toward)));
            break;
    }
    view.right = Cross(view.up, view.toward);
    double umin = std::numeric_limits<double>::max(), umax = -umin;
    double vmin = umin, vmax = -umin, dmin = umin, dmax = -umin;
    for (DisplayMesh const* mesh : meshes) {
        for (Vec3 const& p : mesh->points) {
            double const u = Dot(p, view.right), v = Dot(p, view.up), d = Dot(p, view.toward);
            umin = std::min(umin, u);
            umax = std::max(umax, u);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
            dmin = std::min(dmin, d);
            dmax = std::max(dmax, d);
        }
    }
    view.centre_x = raster_width / 2.0;
    view.centre_y = raster_height / 2.0;
    if (!(umax >= umin) || !(vmax >= vmin)) return view;
    double const span = std::max({umax - umin, vmax - vmin, 1e-9});
    view.depth_extent = std::max(dmax - dmin, span);
    view.scale = 0.94 * std::min(raster_width / std::max(umax - umin, span * 1e-3),
                                 raster_height / std::max(vmax - vmin, span * 1e-3));
    view.centre_u = (umin + umax) / 2;
    view.centre_v = (vmin + vmax) / 2;
    return view;
}

// The corners of half `half` of an element, as positions in its node list.
std::array<int, 3> HalfCorners(int node_count, int half) {
    if (node_count == 3 || half == 0) return {0, 1, 2};
    return {0, 2, 3};
}

struct Scene {
    std::vector<DisplayMesh const*> meshes;
    std::vector<std::uint16_t> layer;  // per mesh
    std::vector<bool> shaded;          // per mesh: grey by its slope instead of its values
    std::vector<bool> outlined;        // per mesh: its creases with other meshes are drawn
};

// Edges of an element that no other element of its mesh shares: the mesh's border.
std::vector<std::uint8_t> BorderEdges(DisplayMesh const& mesh) {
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
    std::vector<std::uint8_t> border(mesh.elements.size(), 0);
    for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
        DisplayElement const& e = mesh.elements[i];
        for (int j = 0; j < e.node_count; ++j) {
            if (uses[key(e.corners[j], e.corners[(j + 1) % e.node_count])] == 1)
                border[i] |= static_cast<std::uint8_t>(1u << j);
        }
    }
    return border;
}

// An edge by the positions of its ends, whichever mesh's nodes they are.
struct EdgeKey {
    std::array<std::int64_t, 6> ends;
    bool operator==(EdgeKey const& o) const { return ends == o.ends; }
};

struct EdgeKeyHash {
    std::size_t operator()(EdgeKey const& k) const {
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (std::int64_t v : k.ends)
            h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001B3ULL;
        return static_cast<std::size_t>(h);
    }
};

EdgeKey KeyOf(Vec3 const& a, Vec3 const& b) {
    auto q = [](double v) { return std::llround(v * 1e6); };  // nanometres
    std::array<std::int64_t, 3> qa = {q(a[0]), q(a[1]), q(a[2])};
    std::array<std::int64_t, 3> qb = {q(b[0]), q(b[1]), q(b[2])};
    if (qb < qa) std::swap(qa, qb);
    return {{qa[0], qa[1], qa[2], qb[0], qb[1], qb[2]}};
}

// The lines where two meshes meet along their borders: base and walls, rib sides and tips, the
// rim and the flange. Borders that lie on another surface (a rib's foot on the base, its ends on
// the walls) are left out: the far-to-near order cannot hide a line lying on a nearer surface.
std::vector<std::vector<std::uint8_t>> CreaseEdges(Scene const& scene) {
    std::vector<std::vector<std::uint8_t>> borders;
    std::unordered_map<EdgeKey, std::pair<std::size_t, int>, EdgeKeyHash> meshes_of;
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        borders.push_back(scene.outlined[m] ? BorderEdges(mesh)
                                            : std::vector<std::uint8_t>(mesh.elements.size(), 0));
        for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
            DisplayElement const& e = mesh.elements[i];
            for (int j = 0; j < e.node_count; ++j) {
                if ((borders[m][i] & (1u << j)) == 0) continue;
                auto& seen = meshes_of[KeyOf(mesh.points[e.corners[j]],
                                             mesh.points[e.corners[(j + 1) % e.node_count]])];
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
                auto const found = meshes_of.find(KeyOf(
                    mesh.points[e.corners[j]], mesh.points[e.corners[(j + 1) % e.node_count]]));
                if (found->second.second < 2)
                    borders[m][i] &= static_cast<std::uint8_t>(~(1u << j));
            }
        }
    }
    return borders;
}

void SetColour(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// The light comes from over the viewer's left shoulder. Shading only darkens, from full
// brightness facing the light to kAmbient of it edge-on, so every band keeps its hue.
constexpr double kAmbient = 0.7;

Vec3 LightOf(View const& view) {
    Vec3 const d = {view.toward[0] + 0.45 * view.up[0] - 0.35 * view.right[0],
                    view.toward[1] + 0.45 * view.up[1] - 0.35 * view.right[1],
                    view.toward[2] + 0.45 * view.up[2] - 0.35 * view.right[2]};
    return Normalised(d);
}

double ShadeOf(std::array<Vec3, 3> const& p, Vec3 const& light) {
    Vec3 const a = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    Vec3 const b = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    Vec3 const n = Cross(a, b);
    double const length = std::sqrt(Dot(n, n));
    if (!(length > 0)) return 1.0;
    // Either side of a surface may face the viewer.
    return kAmbient + (1.0 - kAmbient) * std::fabs(Dot(n, light)) / length;
}

Rgb Shaded(Rgb c, double shade) {
    auto s = [shade](unsigned char v) {
        return static_cast<unsigned char>(std::lround(std::clamp(v * shade, 0.0, 255.0)));
    };
    return {s(c.r), s(c.g), s(c.b)};
}

// A colour and depth buffer over the plot, `factor` times its size.
struct Raster {
    int width = 0, height = 0;
    std::vector<Rgb> colour;
    std::vector<float> depth;          // towards the viewer; -inf where nothing is drawn
    std::vector<std::uint16_t> owner;  // the mesh drawn there; kNone where nothing is

    static constexpr std::uint16_t kNone = 0xFFFF;

    Raster(int w, int h)
        : width(w),
          height(h),
          colour(static_cast<std::size_t>(w) * h, Rgb{255, 255, 255}),
          depth(static_cast<std::size_t>(w) * h, -std::numeric_limits<float>::infinity()),
          owner(static_cast<std::size_t>(w) * h, kNone) {}
};

// How one triangle is filled: by its interpolated value in band colours, or in one colour.
struct Fill {
    Legend const* legend = nullptr;  // null: `flat` everywhere
    Rgb flat{};
    double shade = 1.0;
    double bias = 0.0;  // added to its depth: a mesh lying on another wins over it
    std::uint16_t mesh = 0;
};

void RasteriseTriangle(Raster& raster, std::array<Point2, 3> const& c,
                       std::array<double, 3> const& z, std::array<double, 3> const& v,
                       Fill const& fill) {
    double const area =
        (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
    if (!(std::fabs(area) > 1e-12)) return;
    int const x0 = std::max(0, static_cast<int>(std::floor(std::min({c[0].x, c[1].x, c[2].x}))));
    int const x1 =
        std::min(raster.width - 1, static_cast<int>(std::ceil(std::max({c[0].x, c[1].x, c[2].x}))));
    int const y0 = std::max(0, static_cast<int>(std::floor(std::min({c[0].y, c[1].y, c[2].y}))));
    int const y1 = std::min(raster.height - 1,
                            static_cast<int>(std::ceil(std::max({c[0].y, c[1].y, c[2].y}))));
    Rgb const flat = Shaded(fill.flat, fill.shade);
    for (int y = y0; y <= y1; ++y) {
        double const py = y + 0.5;
        for (int x = x0; x <= x1; ++x) {
            double const px = x + 0.5;
            double const w0 =
                ((c[1].x - px) * (c[2].y - py) - (c[2].x - px) * (c[1].y - py)) / area;
            double const w1 =
                ((c[2].x - px) * (c[0].y - py) - (c[0].x - px) * (c[2].y - py)) / area;
            double const w2 = 1.0 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            std::size_t const at = static_cast<std::size_t>(y) * raster.width + x;
            auto const depth = static_cast<float>(w0 * z[0] + w1 * z[1] + w2 * z[2] + fill.bias);
            if (!(depth > raster.depth[at])) continue;
            raster.depth[at] = depth;
            raster.owner[at] = fill.mesh;
            if (fill.legend == nullptr) {
                raster.colour[at] = flat;
                continue;
            }
            double const value = w0 * v[0] + w1 * v[1] + w2 * v[2];
            int const band = BandOf(*fill.legend, value);
            raster.colour[at] = Shaded(BandColour(band, fill.legend->bands), fill.shade);
        }
    }
}

// A border of mesh `mesh`, drawn where that mesh itself is what shows (or nothing does): a
// crease seen through a surface that lies at the same depth, as a rib's end on a wall seen from
// outside, stays hidden.
void RasteriseLine(Raster& raster, Point2 a, Point2 b, double za, double zb, double half_width,
                   double tolerance, std::uint16_t mesh) {
    double const length = std::hypot(b.x - a.x, b.y - a.y);
    int const steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
    int const reach = static_cast<int>(std::ceil(half_width));
    Rgb const ink{38, 38, 38};
    for (int i = 0; i <= steps; ++i) {
        double const t = double(i) / steps;
        double const x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
        double const z = za + t * (zb - za);
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                int const px = static_cast<int>(std::floor(x)) + dx;
                int const py = static_cast<int>(std::floor(y)) + dy;
                if (px < 0 || py < 0 || px >= raster.width || py >= raster.height) continue;
                if (std::hypot(px + 0.5 - x, py + 0.5 - y) > half_width) continue;
                std::size_t const at = static_cast<std::size_t>(py) * raster.width + px;
                if (z + tolerance < raster.depth[at]) continue;
                if (raster.owner[at] != mesh && raster.owner[at] != Raster::kNone) continue;
                raster.colour[at] = ink;
            }
        }
    }
}

struct SceneStyle {
    Legend legend;
    double outline_width = 1.0;  // in picture pixels
};

void DrawScene(Raster& raster, Scene const& scene, View const& view, SceneStyle const& style,
               double depth_extent, ProgressFn const& progress) {
    Vec3 const light = LightOf(view);
    std::size_t total = 0;
    for (DisplayMesh const* mesh : scene.meshes)
        total += mesh->elements.size();
    std::size_t const report_every = std::max<std::size_t>(1, total / 100);
    std::size_t done = 0;
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        for (DisplayElement const& element : mesh.elements) {
            for (int half = 0; half < (element.node_count == 4 ? 2 : 1); ++half) {
                std::array<int, 3> const k = HalfCorners(element.node_count, half);
                std::array<Vec3, 3> p;
                std::array<Point2, 3> c;
                std::array<double, 3> z, v;
                bool valued = true;
                for (int i = 0; i < 3; ++i) {
                    p[i] = mesh.points[static_cast<std::size_t>(element.corners[k[i]])];
                    c[i] = view.Project(p[i]);
                    z[i] = view.Depth(p[i]);
                    v[i] = element.values[k[i]];
                    valued = valued && HasValue(v[i]);
                }
                Fill fill;
                fill.shade = ShadeOf(p, light);
                fill.bias = scene.layer[m] * 1e-4 * depth_extent;
                fill.mesh = static_cast<std::uint16_t>(m);
                if (scene.shaded[m]) {
                    fill.flat = Rgb{205, 205, 205};
                } else if (valued) {
                    fill.legend = &style.legend;
                } else {
                    fill.flat = NoResultColour();
                }
                RasteriseTriangle(raster, c, z, v, fill);
            }
            if (progress && ++done % report_every == 0) progress(0.9 * done / double(total));
        }
    }
    // The creases where meshes meet, over the filled surfaces.
    std::vector<std::vector<std::uint8_t>> const outlines = CreaseEdges(scene);
    double const half_width = std::max(0.5, style.outline_width * view.factor / 2);
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
            DisplayElement const& element = mesh.elements[e];
            for (int j = 0; j < element.node_count; ++j) {
                if ((outlines[m][e] & (1u << j)) == 0) continue;
                Vec3 const& a = mesh.points[static_cast<std::size_t>(element.corners[j])];
                Vec3 const& b = mesh.points[static_cast<std::size_t>(
                    element.corners[(j + 1) % element.node_count])];
                RasteriseLine(raster, view.Project(a), view.Project(b), view.Depth(a),
                              view.Depth(b), half_width, 4e-3 * depth_extent,
                              static_cast<std::uint16_t>(m));
            }
        }
    }
    if (progress) progress(1.0);
}

// Text helpers on the toy font interface, which needs nothing beyond cairo itself.
void Text(cairo_t* cr, double x, double y, double size, std::string const& text, bool bold = false,
          bool right_aligned = false) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    double start = x;
    if (right_aligned) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        start = x - extents.x_advance;
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, start, y);
    cairo_show_text(cr, text.c_str());
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

double TextWidth(cairo_t* cr, double size, std::string const& text) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// `text` broken into lines at spaces so that each fits `width` at `size`.
std::vector<std::string> Wrapped(cairo_t* cr, double size, std::string const& text, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find(' ', begin);
        if (end == std::string::npos) end = text.size();
        std::string const word = text.substr(begin, end - begin);
        std::string const longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(cr, size, longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        begin = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The title on one line, the subtitle on at most two, smaller as needed to fit the width.
void DrawTitle(cairo_t* cr, PictureLayout const& layout, PictureText const& text) {
    Rect const& box = layout.title;
    double size = layout.title_font;
    while (size > 8 && TextWidth(cr, size, text.title) * 1.08 > box.width)
        size -= 0.5;
    Text(cr, box.x, box.y + layout.title_font, size, text.title, true);
    double sub = layout.title_font * 0.55;
    std::vector<std::string> lines = Wrapped(cr, sub, text.subtitle, box.width);
    while (sub > 7 && lines.size() > 2) {
        sub -= 0.5;
        lines = Wrapped(cr, sub, text.subtitle, box.width);
    }
    if (lines.size() > 2) {
        lines.resize(2);
        while (!lines[1].empty() && TextWidth(cr, sub, lines[1] + "...") > box.width)
            lines[1].pop_back();
        lines[1] += "...";
    }
    double y = box.y + layout.title_font * 1.3 + layout.title_font * 0.55 * 1.1;
    for (std::string const& line : lines) {
        Text(cr, box.x, y, sub, line);
        y += layout.title_font * 0.55 * 1.35;
    }
}

// Where the legend's swatches lie.
struct SwatchColumn {
    double x = 0, top = 0, width = 0, height = 0;  // height of one swatch
};

SwatchColumn SwatchesFor(PictureLayout const& layout) {
    Rect const& box = layout.legend;
    return {box.x, box.y + layout.font * 2.1, layout.font * 2.4, layout.swatch};
}

// The swatches of the bands, thickest on top, with the limit values between them. Returns the
// height below which further legend lines go.
double DrawBands(cairo_t* cr, PictureLayout const& layout, Legend const& legend,
                 PictureText const& text) {
    Rect const& box = layout.legend;
    double const font = layout.font;
    Text(cr, box.x, box.y + font * 1.2, font, "Thickness [" + text.units + "]", true);
    SwatchColumn const s = SwatchesFor(layout);
    for (int band = 0; band < legend.bands; ++band) {
        double const top = s.top + band * s.height;
        SetColour(cr, BandColour(band, legend.bands));
        cairo_rectangle(cr, s.x, top, s.width, s.height);
        cairo_fill(cr);
        Text(cr, s.x + s.width + font * 0.4, top + font * 0.3, font * 0.8,
             Number(BandUpper(legend, band)));
    }
    double const bottom = s.top + legend.bands * s.height;
    Text(cr, s.x + s.width + font * 0.4, bottom + font * 0.3, font * 0.8, Number(legend.min));
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, s.x, s.top, s.width, legend.bands * s.height);
    cairo_stroke(cr);
    double y = bottom + font * 1.8;
    Text(cr, box.x, y, font * 0.85, "max " + Number(legend.max) + " " + text.units);
    y += font * 1.2;
    Text(cr, box.x, y, font * 0.85, "min " + Number(legend.min) + " " + text.units);
    return y + font * 0.8;
}

void DrawSwatchLine(cairo_t* cr, PictureLayout const& layout, double y, Rgb colour,
                    std::string const& label) {
    double const font = layout.font;
    SetColour(cr, colour);
    cairo_rectangle(cr, layout.legend.x, y, font * 1.2, font);
    cairo_fill(cr);
    Text(cr, layout.legend.x + font * 1.6, y + font * 0.85, font * 0.85, label);
}

// The picture: a white surface with its cairo context.
struct Canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    Canvas() = default;
    Canvas(Canvas const&) = delete;
    Canvas& operator=(Canvas const&) = delete;
    ~Canvas() {
        if (cr != nullptr) cairo_destroy(cr);
        if (surface != nullptr) cairo_surface_destroy(surface);
    }
};

// Supersampling stops where the raster would take more than this many pixels.
constexpr double kMaxRasterPixels = 40e6;

bool OpenCanvas(int width, int height, int bands, Canvas& canvas, std::string& error) {
    std::string const problem = PictureSizeProblem(width, height, bands);
    if (!problem.empty()) {
        error = problem;
        return false;
    }
    canvas.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    canvas.cr = cairo_create(canvas.surface);
    cairo_status_t const status = cairo_surface_status(canvas.surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot make the picture: ") + cairo_status_to_string(status);
        return false;
    }
    cairo_set_source_rgb(canvas.cr, 1, 1, 1);
    cairo_paint(canvas.cr);
    return true;
}

// Draws the scene into the layout's plot: rasterised `factor` times larger with a depth buffer,
// averaged down into the picture's pixels.
void DrawPlot(Canvas& canvas, PictureLayout const& layout, Scene const& scene, PlotView direction,
              SceneStyle const& style, ProgressFn const& progress) {
    int const w = static_cast<int>(std::floor(layout.plot.width));
    int const h = static_cast<int>(std::floor(layout.plot.height));
    int factor = 3;
    while (factor > 1 && double(w) * h * factor * factor > kMaxRasterPixels)
        --factor;
    Raster raster(w * factor, h * factor);
    View const view = ViewOf(direction, scene.meshes, raster.width, raster.height, factor);
    DrawScene(raster, scene, view, style, view.depth_extent, progress);

    cairo_surface_t* plot = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(plot) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(plot);
        return;
    }
    cairo_surface_flush(plot);
    unsigned char* data = cairo_image_surface_get_data(plot);
    int const stride = cairo_image_surface_get_stride(plot);
    int const samples = factor * factor;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0;
            for (int sy = 0; sy < factor; ++sy) {
                for (int sx = 0; sx < factor; ++sx) {
                    Rgb const c =
                        raster.colour[static_cast<std::size_t>(y * factor + sy) * raster.width +
                                      x * factor + sx];
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            std::uint32_t const pixel =
                (static_cast<std::uint32_t>((r + samples / 2) / samples) << 16) |
                (static_cast<std::uint32_t>((g + samples / 2) / samples) << 8) |
                static_cast<std::uint32_t>((b + samples / 2) / samples);
            std::memcpy(data + static_cast<std::size_t>(y) * stride + 4 * x, &pixel, 4);
        }
    }
    cairo_surface_mark_dirty(plot);
    cairo_set_source_surface(canvas.cr, plot, std::floor(layout.plot.x), std::floor(layout.plot.y));
    cairo_paint(canvas.cr);
    cairo_surface_destroy(plot);
}

cairo_status_t ToSink(void* closure, unsigned char const* data, unsigned int length) {
    PngSink const& sink = *static_cast<PngSink const*>(closure);
    return sink(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

bool WritePng(Canvas& canvas, PngSink const& sink, std::string& error) {
    cairo_surface_flush(canvas.surface);
    cairo_status_t const status =
        cairo_surface_write_to_png_stream(canvas.surface, ToSink, const_cast<PngSink*>(&sink));
    if (status == CAIRO_STATUS_SUCCESS) return true;
    error = std::string("cannot encode the picture: ") + cairo_status_to_string(status);
    return false;
}

SceneStyle StyleFor(Legend const& legend, int width, int height) {
    return SceneStyle{legend, std::max(0.6, std::min(width, height) / 1100.0)};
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

}  // namespace

bool PicturesAvailable() {
    return true;
}

bool DrawThicknessPicture(std::vector<DisplayMesh const*> const& meshes, Legend const& legend,
                          PictureText const& text, int width, int height, PngSink const& sink,
                          std::string& error, ProgressFn const& progress, PlotView direction) {
    Canvas canvas;
    if (!OpenCanvas(width, height, legend.bands, canvas, error)) return false;
    PictureLayout const layout = LayoutFor(width, height, legend.bands);
    Scene const scene{meshes, std::vector<std::uint16_t>(meshes.size(), 0),
                      std::vector<bool>(meshes.size(), false),
                      std::vector<bool>(meshes.size(), true)};
    DrawPlot(canvas, layout, scene, direction, StyleFor(legend, width, height), progress);
    DrawTitle(canvas.cr, layout, text);
    double const y = DrawBands(canvas.cr, layout, legend, text);
    if (HasNoResult(meshes)) DrawSwatchLine(canvas.cr, layout, y, NoResultColour(), "no result");
    return WritePng(canvas, sink, error);
}

bool DrawRangePicture(std::vector<DisplayMesh const*> const& part, DisplayMesh const& range,
                      Legend const& legend, int first_band, int last_band, PictureText const& text,
                      int width, int height, PngSink const& sink, std::string& error,
                      ProgressFn const& progress, PlotView direction) {
    Canvas canvas;
    if (!OpenCanvas(width, height, legend.bands, canvas, error)) return false;
    PictureLayout const layout = LayoutFor(width, height, legend.bands);
    Scene scene{part, std::vector<std::uint16_t>(part.size(), 0),
                std::vector<bool>(part.size(), true), std::vector<bool>(part.size(), true)};
    // The range mesh lies on the faces it was taken from; its colours show its extent.
    scene.meshes.push_back(&range);
    scene.layer.push_back(1);
    scene.shaded.push_back(false);
    scene.outlined.push_back(false);
    DrawPlot(canvas, layout, scene, direction, StyleFor(legend, width, height), progress);
    DrawTitle(canvas.cr, layout, text);
    double const y = DrawBands(canvas.cr, layout, legend, text);
    // A bracket beside the swatches of the bands the range mesh was made of.
    SwatchColumn const s = SwatchesFor(layout);
    double const font = layout.font;
    double const x = s.x + s.width + font * 3.6;
    double const top = s.top + first_band * s.height;
    double const bottom = s.top + (last_band + 1) * s.height;
    cairo_set_source_rgb(canvas.cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(canvas.cr, std::max(1.5, font / 8.0));
    cairo_move_to(canvas.cr, x, top);
    cairo_line_to(canvas.cr, x + font * 0.4, top);
    cairo_line_to(canvas.cr, x + font * 0.4, bottom);
    cairo_line_to(canvas.cr, x, bottom);
    cairo_stroke(canvas.cr);
    Text(canvas.cr, x + font * 0.7, (top + bottom) / 2 - font * 0.1, font * 0.75, "range");
    Text(canvas.cr, x + font * 0.7, (top + bottom) / 2 + font * 0.75, font * 0.75, "mesh");
    DrawSwatchLine(canvas.cr, layout, y, Rgb{205, 205, 205}, "rest of the part");
    return WritePng(canvas, sink, error);
}

}  // namespace vorn_plot
