// Text cells of the CSV files, neutralised.
#include "plot/writers/csv_text.h"

#include "message_quote.h"

namespace vorn_plot {

std::string CsvText(std::string const& name) {
    std::string text;
    // The raw first character is tested before EscapeName can rewrite a tab, and the apostrophe
    // goes in before the quoting test: =A,B becomes "'=A,B" with its quotes.
    if (!name.empty() && std::string("=+-@\t\r").find(name.front()) != std::string::npos)
        text += '\'';
    text += vorn_cli::EscapeName(name);
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace vorn_plot
