// A picture being drawn with cairo: a white surface of the picture's size, a raster put into
// its plot averaged down, and the whole encoded as PNG into a sink.
#pragma once

#include <cairo.h>

#include <string>

#include "plot/pictures/plot_pictures.h"
#include "plot/pictures/rasteriser.h"

namespace vorn_plot {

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

/// Supersampling stops where the raster would take more than this many pixels.
constexpr double kMaxRasterPixels = 40e6;

/// Makes `canvas` white, `width` x `height` pixels; false with the reason in `error` for a size
/// PictureSizeProblem refuses (with a legend of `bands`) or a surface cairo cannot make.
bool OpenCanvas(int width, int height, int bands, Canvas& canvas, std::string& error);

/// Puts `raster`, `factor` times the plot's size, averaged down into the layout's plot.
void PutRaster(Canvas& canvas, PictureLayout const& layout, Raster const& raster, int factor);

/// Encodes the canvas as PNG into `sink`; false with the reason in `error` when it cannot.
bool WritePng(Canvas& canvas, PngSink const& sink, std::string& error);

}  // namespace vorn_plot
