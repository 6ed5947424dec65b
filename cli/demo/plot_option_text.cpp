// Command-line values of the colour plot.
#include "plot_option_text.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <map>

namespace vorn_demo {
namespace {

// Splits "AxB" at `separator` into two numbers with CLI11's conversion, which refuses trailing
// text and values out of the type's range. An empty string when both read.
template <typename Number>
std::string ReadPair(std::string const& text, char separator, Number& first, Number& second,
                     char const* form) {
    // Only the first separator splits the text, so "1x2x3" leaves "2x3" for the second number,
    // which the conversion refuses.
    std::size_t const at = text.find(separator);
    std::string const expected = std::string("expected ") + form;
    if (at == std::string::npos) return expected;
    // `first` is already written when the second half fails, so the outputs count only after an
    // empty return.
    if (!CLI::detail::lexical_cast(text.substr(0, at), first) ||
        !CLI::detail::lexical_cast(text.substr(at + 1), second))
        return expected + "; the numbers do not read or are out of range";
    return {};
}

}  // namespace

std::string ReadSize(std::string const& text, int& width, int& height) {
    std::string const problem = ReadPair(text, 'x', width, height, "WIDTHxHEIGHT, e.g. 1600x1000");
    if (!problem.empty()) return problem;
    // The conversion knows only the limits of int, so "0x500" reads as two numbers and is refused
    // here for its width of 0.
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
        return "each side from 1 to " + std::to_string(kMaxPictureSide) + " pixels";
    return {};
}

std::string ReadRange(std::string const& text, double& min, double& max) {
    std::string const problem = ReadPair(text, ':', min, max, "MIN:MAX in mm, e.g. 1:4");
    if (!problem.empty()) return problem;
    // An infinite MAX would pass the comparison, so finiteness is tested on its own. Equal limits
    // such as "2:2" are refused too, as they span no range.
    if (!std::isfinite(min) || !std::isfinite(max) || !(min < max))
        return "MIN must be below MAX, both finite";
    return {};
}

std::string ReadView(std::string const& text, PlotView& view) {
    // Built on the first call and kept. The lookup is exact, so "Top" is refused, and `view` stays
    // untouched then.
    static std::map<std::string, PlotView> const names = {{"iso", PlotView::Iso},
                                                          {"top", PlotView::Top},
                                                          {"front", PlotView::Front},
                                                          {"side", PlotView::Side}};
    auto const found = names.find(text);
    if (found == names.end()) return "takes iso, top, front or side";
    view = found->second;
    return {};
}

}  // namespace vorn_demo
