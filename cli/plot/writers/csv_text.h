// Text cells of the CSV files: what a spreadsheet or a terminal shows as text and nothing more.
#pragma once

#include <string>

namespace vorn_plot {

/// `text` as one CSV cell: control characters and bytes outside UTF-8 escaped
/// (`vorn_cli::EscapeName`), so that it cannot break a row or reach a terminal as an escape
/// sequence; a leading character that a spreadsheet would start a formula with (= + - @, a tab or
/// a carriage return) behind an apostrophe, as spreadsheet users expect for text; quoted, with its
/// quotes doubled, when it holds a comma or a quote.
std::string CsvText(std::string const& text);

}  // namespace vorn_plot
