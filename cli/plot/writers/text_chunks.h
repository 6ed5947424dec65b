// Text made in pieces on all cores and written in order: the large text files' rows, formatted
// side by side a round of pieces at a time, so that the bytes are those of one loop and the
// memory held stays a few pieces.
#pragma once

#include <charconv>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "plot/writers/file_out.h"

namespace vorn_plot {

/// A piece of text with the number formatting of FileOut.
class TextChunk {
public:
    TextChunk& operator<<(std::string_view text) {
        m_text.append(text.data(), text.size());
        return *this;
    }
    TextChunk& operator<<(char c) {
        m_text.push_back(c);
        return *this;
    }
    /// As FileOut writes a double: the shortest text that reads back to it, "nan", "inf", "-inf".
    TextChunk& operator<<(double value) {
        AppendDouble(m_text, value);
        return *this;
    }
    template <typename Integer>
    TextChunk& Int(Integer value) {
        char text[24];
        auto const result = std::to_chars(text, text + sizeof text, value);
        m_text.append(text, static_cast<std::size_t>(result.ptr - text));
        return *this;
    }
    std::string const& Text() const { return m_text; }
    void Clear() { m_text.clear(); }

private:
    std::string m_text;
};

/// Writes into `out` the text that `rows(chunk, begin, end)` makes for the items `begin` to `end`
/// (not included) of `count`, the items cut into pieces of `per_piece` formatted side by side on
/// PlotThreads() threads, a round of pieces at a time, and appended in order: the bytes of
/// `rows(chunk, 0, count)` in one piece. `done(items)` (may be empty) is told the items written
/// after each round.
void WriteInPieces(FileOut& out, std::size_t count, std::size_t per_piece,
                   std::function<void(TextChunk&, std::size_t, std::size_t)> const& rows,
                   std::function<void(std::size_t)> const& done = {});

}  // namespace vorn_plot
