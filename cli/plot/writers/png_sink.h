// The pictures' PNG bytes handed to the file being written.
#pragma once

#include "plot/pictures/plot_pictures.h"
#include "plot/writers/file_out.h"

namespace vorn_plot {

/// A sink that writes into `out`; a write error is kept by `out` and told when it is closed.
inline PngSink SinkInto(FileOut& out) {
    return [&out](unsigned char const* data, unsigned int length) {
        out.Bytes(data, length);
        return true;
    };
}

}  // namespace vorn_plot
