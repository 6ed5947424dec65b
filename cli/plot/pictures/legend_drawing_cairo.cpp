// Drawing the pictures' title and legend on the toy font interface, which needs nothing beyond
// cairo itself.
#include "plot/pictures/legend_drawing.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vorn_plot {
namespace {

// Writes the title block, the legend and the range bracket onto a cairo context, at positions
// taken from a PictureLayout. Text that must fit is measured first: the title shrinks, the
// subtitle shrinks and wraps, and the bracket moves right past the words of an open band. Swatches
// and bracket both take their place from SwatchesFor, so they line up. Colour, font and line width
// stay set on the context, so each step sets what it needs before drawing.
void SetColour(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Text helpers on the toy font interface, which needs nothing beyond cairo itself.
void Text(cairo_t* cr, double x, double y, double size, std::string const& text, bool bold = false,
          bool right_aligned = false) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    double start = x;
    // Here `x` is the right edge, so the start moves left by the advance, which can only be
    // measured once face and size are set.
    if (right_aligned) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        start = x - extents.x_advance;
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, start, y);
    cairo_show_text(cr, text.c_str());
}

// Measures in the normal weight, so a caller drawing bold must allow for the difference. It leaves
// that face and size selected on `cr`.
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
    // Each pass takes one word; the last sets `begin` to size + 1, which ends the loop. Empty text
    // gives no lines.
    while (begin <= text.size()) {
        std::size_t end = text.find(' ', begin);
        if (end == std::string::npos) end = text.size();
        std::string const word = text.substr(begin, end - begin);
        std::string const longer = line.empty() ? word : line + " " + word;
        // A word wider than `width` still gets a line of its own, uncut, so a returned line can
        // exceed the width.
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

// Where the legend's swatches lie.
struct SwatchColumn {
    double x = 0, top = 0, width = 0, height = 0;  // height of one swatch
};

SwatchColumn SwatchesFor(PictureLayout const& layout) {
    Rect const& box = layout.legend;
    return {box.x, box.y + layout.font * 2.1, layout.font * 2.4, layout.swatch};
}

}  // namespace

void DrawTitle(cairo_t* cr, PictureLayout const& layout, PictureText const& text) {
    Rect const& box = layout.title;
    double size = layout.title_font;
    // The title is drawn bold but measured in normal weight; the factor 1.08 allows for the wider
    // letters.
    while (size > 8 && TextWidth(cr, size, text.title) * 1.08 > box.width)
        size -= 0.5;
    // The baseline follows the layout's font, not the shrunken size, so a smaller title does not
    // shift the lines below.
    Text(cr, box.x, box.y + layout.title_font, size, text.title, true);
    double sub = layout.title_font * 0.55;
    std::vector<std::string> lines = Wrapped(cr, sub, text.subtitle, box.width);
    while (sub > 7 && lines.size() > 2) {
        sub -= 0.5;
        lines = Wrapped(cr, sub, text.subtitle, box.width);
    }
    // Still too long at the smallest size: keep two lines and shorten the second until it fits
    // with its dots.
    if (lines.size() > 2) {
        lines.resize(2);
        while (!lines[1].empty() && TextWidth(cr, sub, lines[1] + "...") > box.width)
            lines[1].pop_back();
        lines[1] += "...";
    }
    // Line spacing also stays tied to the layout's font, because the layout reserves the title's
    // height from it.
    double y = box.y + layout.title_font * 1.3 + layout.title_font * 0.55 * 1.1;
    for (std::string const& line : lines) {
        Text(cr, box.x, y, sub, line);
        y += layout.title_font * 0.55 * 1.35;
    }
}

double DrawBands(cairo_t* cr, PictureLayout const& layout, Legend const& legend,
                 ValueExtent const& values, PictureText const& text) {
    Rect const& box = layout.legend;
    double const font = layout.font;
    Text(cr, box.x, box.y + font * 1.2, font, "Thickness [" + text.units + "]", true);
    SwatchColumn const s = SwatchesFor(layout);
    LegendWords const words = WordsOfLegend(legend, values, text.units);
    double const label_x = s.x + s.width + font * 0.4;
    for (int band = 0; band < legend.bands; ++band) {
        double const top = s.top + band * s.height;
        SetColour(cr, BandColour(band, legend.bands));
        cairo_rectangle(cr, s.x, top, s.width, s.height);
        cairo_fill(cr);
    }
    // One more limit than bands: entry `at` sits on the top edge of band `at`, the last on the
    // bottom edge. The 0.3 font lowers the baseline so that the digits centre on the edge.
    for (int at = 0; at <= legend.bands; ++at)
        if (!words.limits[static_cast<std::size_t>(at)].empty())
            Text(cr, label_x, s.top + at * s.height + font * 0.3, font * 0.8,
                 words.limits[static_cast<std::size_t>(at)]);
    double const bottom = s.top + legend.bands * s.height;
    if (!words.open_top.empty())
        Text(cr, label_x, s.top + s.height * 0.5 + font * 0.3, font * 0.8, words.open_top);
    if (!words.open_bottom.empty())
        Text(cr, label_x, bottom - s.height * 0.5 + font * 0.3, font * 0.8, words.open_bottom);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, s.x, s.top, s.width, legend.bands * s.height);
    cairo_stroke(cr);
    // With font 10, swatches of 16, 10 bands and the column's top at 121, the bottom is 281, the
    // minimum stands at 299, the maximum at 311, and 319 is returned.
    double y = bottom + font * 1.8;
    Text(cr, box.x, y, font * 0.85, words.min_line);
    // Without values there is no maximum line, so further lines move up by its 1.2 fonts.
    if (words.max_line.empty()) return y + font * 0.8;
    y += font * 1.2;
    Text(cr, box.x, y, font * 0.85, words.max_line);
    return y + font * 0.8;
}

// `y` is the swatch's top edge, not a text baseline, so the value DrawBands returns can be passed
// straight in.
void DrawSwatchLine(cairo_t* cr, PictureLayout const& layout, double y, Rgb colour,
                    std::string const& label) {
    double const font = layout.font;
    SetColour(cr, colour);
    cairo_rectangle(cr, layout.legend.x, y, font * 1.2, font);
    cairo_fill(cr);
    Text(cr, layout.legend.x + font * 1.6, y + font * 0.85, font * 0.85, label);
}

void DrawRangeBracket(cairo_t* cr, PictureLayout const& layout, int first_band, int last_band,
                      LegendWords const& words) {
    SwatchColumn const s = SwatchesFor(layout);
    double const font = layout.font;
    double const label_x = s.x + s.width + font * 0.4;
    // Beyond an open band's words where the bracket spans that band.
    double x = s.x + s.width + font * 3.6;
    // `limits` holds one entry more than there are bands, so 11 entries make band 9 the last.
    std::size_t const last = words.limits.empty() ? 0 : words.limits.size() - 2;
    if (first_band == 0 && !words.open_top.empty())
        x = std::max(x, label_x + TextWidth(cr, font * 0.8, words.open_top) + font * 0.4);
    if (static_cast<std::size_t>(last_band) == last && !words.open_bottom.empty())
        x = std::max(x, label_x + TextWidth(cr, font * 0.8, words.open_bottom) + font * 0.4);
    // `last_band` is included, hence the + 1: bands 2 to 4 with swatches of 16 span 32 to 80 below
    // the column's top.
    double const top = s.top + first_band * s.height;
    double const bottom = s.top + (last_band + 1) * s.height;
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, std::max(1.5, font / 8.0));
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x + font * 0.4, top);
    cairo_line_to(cr, x + font * 0.4, bottom);
    cairo_line_to(cr, x, bottom);
    cairo_stroke(cr);
    // The label only where it fits in the picture: the subtitle says what the range mesh holds.
    double const text_x = x + font * 0.7;
    double const right = static_cast<double>(layout.width);
    // Tested against the picture's full width, so the label may run into the margin right of the
    // legend's box.
    if (text_x + TextWidth(cr, font * 0.75, "range") > right) return;
    Text(cr, text_x, (top + bottom) / 2 - font * 0.1, font * 0.75, "range");
    Text(cr, text_x, (top + bottom) / 2 + font * 0.75, font * 0.75, "mesh");
}

}  // namespace vorn_plot
