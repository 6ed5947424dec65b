// Reading the pictures back in tests: a PNG as plain pixels, what a region of it shows (band
// colours, background, the no-result grey) and a fresh folder per test.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "plot/colour_bands.h"
#include "plot/pictures/plot_pictures.h"

namespace vorn_plot_test {

using vorn_plot::BandColour;
using vorn_plot::kBandCount;
using vorn_plot::Rect;
using vorn_plot::Rgb;

// A PNG read back with cairo, as plain pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline bool ReadPng(std::string const& path, Image& image) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    unsigned char const* data = cairo_image_surface_get_data(surface);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + static_cast<std::size_t>(y) * stride + 4 * x, 4);
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = {
                static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                static_cast<unsigned char>(pixel)};
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

// What the pixels inside a rectangle show.
struct RegionCounts {
    std::array<std::size_t, kBandCount> band_pixels{};
    std::array<double, kBandCount> band_mean_x{};
    std::size_t background = 0;
    std::size_t no_result = 0;
    std::size_t total = 0;
};

// The band whose colour, darkened by the pictures' shading, `c` is; -1 when it is none.
inline int BandOfPixel(Rgb c, int bands = kBandCount) {
    for (int band = 0; band < bands; ++band) {
        Rgb const b = BandColour(band, bands);
        double const bb = double(b.r) * b.r + double(b.g) * b.g + double(b.b) * b.b;
        double const k = (double(c.r) * b.r + double(c.g) * b.g + double(c.b) * b.b) / bb;
        if (k < 0.65 || k > 1.02) continue;
        if (std::abs(c.r - k * b.r) <= 2.0 && std::abs(c.g - k * b.g) <= 2.0 &&
            std::abs(c.b - k * b.b) <= 2.0)
            return band;
    }
    return -1;
}

// A shade of the no-result grey.
inline bool IsNoResultGrey(Rgb c) {
    Rgb const grey = vorn_plot::NoResultColour();
    return c.r == c.g && c.g == c.b && c.r <= grey.r && c.r >= grey.r / 2;
}

inline RegionCounts Count(Image const& image, Rect const& region) {
    RegionCounts counts;
    std::array<double, kBandCount> sum_x{};
    for (int y = static_cast<int>(region.y); y < static_cast<int>(region.y + region.height); ++y) {
        for (int x = static_cast<int>(region.x); x < static_cast<int>(region.x + region.width);
             ++x) {
            Rgb const c = image.At(x, y);
            ++counts.total;
            if (c == Rgb{255, 255, 255}) ++counts.background;
            if (IsNoResultGrey(c)) ++counts.no_result;
            int const band = BandOfPixel(c);
            if (band >= 0) {
                ++counts.band_pixels[band];
                sum_x[band] += x;
            }
        }
    }
    for (int band = 0; band < kBandCount; ++band) {
        if (counts.band_pixels[band] > 0)
            counts.band_mean_x[band] = sum_x[band] / counts.band_pixels[band];
    }
    return counts;
}

// Test programs run side by side (ctest -j), each test in a process of its own: every folder
// gets a name no other process picks.
inline std::string FreshFolder(std::string const& name) {
    std::random_device entropy;
    std::filesystem::path const folder =
        std::filesystem::path(::testing::TempDir()) /
        (name + "-" + std::to_string(entropy()) + "-" + std::to_string(entropy()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

// A sink that writes the picture's PNG to `path`, made at the first byte and closed when the
// picture is drawn.
inline vorn_plot::PngSink PngFile(std::string const& path) {
    auto file = std::make_shared<std::ofstream>();
    return [file, path](unsigned char const* data, unsigned int length) {
        if (!file->is_open()) file->open(path, std::ios::binary);
        file->write(reinterpret_cast<char const*>(data), length);
        file->flush();
        return static_cast<bool>(*file);
    };
}

}  // namespace vorn_plot_test
