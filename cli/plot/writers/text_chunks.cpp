// Rounds of text pieces formatted side by side and written in order.
#include "plot/writers/text_chunks.h"

#include <algorithm>
#include <vector>

#include "plot/side_by_side.h"

namespace vorn_plot {

void WriteInPieces(FileOut& out, std::size_t count, std::size_t per_piece,
                   std::function<void(TextChunk&, std::size_t, std::size_t)> const& rows,
                   std::function<void(std::size_t)> const& done) {
    per_piece = std::max<std::size_t>(1, per_piece);
    std::size_t const pieces = (count + per_piece - 1) / per_piece;
    // A piece a thread and one more, so that a piece still being made holds the round up for
    // less than a piece's time, while the text held stays a few megabytes.
    std::size_t const round = static_cast<std::size_t>(PlotThreads()) + 1;
    std::vector<TextChunk> chunks(std::min(round, pieces));
    for (std::size_t first = 0; first < pieces; first += round) {
        std::size_t const in_round = std::min(round, pieces - first);
        RunSideBySide(in_round, 0, [&](std::size_t k) {
            std::size_t const begin = (first + k) * per_piece;
            chunks[k].Clear();
            rows(chunks[k], begin, std::min(count, begin + per_piece));
        });
        for (std::size_t k = 0; k < in_round; ++k)
            out << std::string_view(chunks[k].Text());
        if (done) done(std::min(count, (first + in_round) * per_piece));
    }
}

}  // namespace vorn_plot
