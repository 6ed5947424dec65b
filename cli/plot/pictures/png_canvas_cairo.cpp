// The pictures' surface, the supersampled raster averaged into it, and the PNG encoding.
#include "plot/pictures/png_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plot/side_by_side.h"

namespace vorn_plot {
namespace {

// Moves a picture through its cairo stages: a white surface is opened, a supersampled raster is
// averaged down into it, and the result is streamed out as PNG. OpenCanvas must succeed before the
// other two functions are called, since both use the canvas it fills. PutRaster builds a temporary
// surface at the plot's own size and paints that onto the canvas. WritePng has cairo hand over the
// encoded bytes piece by piece through ToSink, where a sink returning false becomes a write error
// that ends the encoding.
cairo_status_t ToSink(void* closure, unsigned char const* data, unsigned int length) {
    PngSink const& sink = *static_cast<PngSink const*>(closure);
    return sink(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool OpenCanvas(int width, int height, int bands, Canvas& canvas, std::string& error) {
    std::string const problem = PictureSizeProblem(width, height, bands);
    if (!problem.empty()) {
        error = problem;
        return false;
    }
    // On failure both handles stay in the canvas, whose destructor releases them.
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

void PutRaster(Canvas& canvas, PictureLayout const& layout, Raster const& raster, int factor) {
    int const w = raster.width / factor;
    int const h = raster.height / factor;
    cairo_surface_t* plot = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(plot) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(plot);
        return;
    }
    // Cairo requires a flush before its pixel memory is touched directly and a mark_dirty
    // afterwards.
    cairo_surface_flush(plot);
    unsigned char* data = cairo_image_surface_get_data(plot);
    int const stride = cairo_image_surface_get_stride(plot);
    int const samples = factor * factor;
    // Rows of pixels are averaged apart, on all cores.
    RunSideBySide(static_cast<std::size_t>(std::max(h, 0)), 0, [&](std::size_t row) {
        int const y = static_cast<int>(row);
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
            // RGB24 keeps each pixel in a native-endian 32-bit word with red in bits 16 to 23.
            // Adding half of samples rounds to nearest: with factor 2, a sum of 1019 gives (1019 +
            // 2) / 4 = 255.
            std::uint32_t const pixel =
                (static_cast<std::uint32_t>((r + samples / 2) / samples) << 16) |
                (static_cast<std::uint32_t>((g + samples / 2) / samples) << 8) |
                static_cast<std::uint32_t>((b + samples / 2) / samples);
            // Rows are stride bytes apart, which may exceed 4 * w.
            std::memcpy(data + static_cast<std::size_t>(y) * stride + 4 * x, &pixel, 4);
        }
    });
    cairo_surface_mark_dirty(plot);
    // Whole-pixel offsets keep cairo from resampling the averaged pixels.
    cairo_set_source_surface(canvas.cr, plot, std::floor(layout.plot.x), std::floor(layout.plot.y));
    cairo_paint(canvas.cr);
    cairo_surface_destroy(plot);
}

bool WritePng(Canvas& canvas, PngSink const& sink, std::string& error) {
    cairo_surface_flush(canvas.surface);
    cairo_status_t const status =
        cairo_surface_write_to_png_stream(canvas.surface, ToSink, const_cast<PngSink*>(&sink));
    if (status == CAIRO_STATUS_SUCCESS) return true;
    error = std::string("cannot encode the picture: ") + cairo_status_to_string(status);
    return false;
}

}  // namespace vorn_plot
