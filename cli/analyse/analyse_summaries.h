// The summaries `vorn-cae analyse` writes beside the plot files: summary.json (every part's
// printed summary as data) and, for several parts, summary.csv (a row per part), and the folders
// a batch's parts are written into.
#pragma once

#include <string>
#include <vector>

#include "analyse/part_report.h"
#include "json_writer.h"
#include "plot/writers/file_out.h"

namespace vorn_analyse {

/// The folders of the parts of a batch in its out folder, in the parts' order: each part's file
/// name without its ending ("a" of "dir/a.stl"; "part" where that leaves nothing, "." or ".."),
/// and where an earlier part took that name (compared in any case, as a file system that ignores
/// case would), the name with "-2", "-3", ... added. summary.csv and summary.json are taken from
/// the start.
std::vector<std::string> PartFolders(std::vector<std::string> const& parts);

/// The columns of summary.csv, in order.
std::vector<std::string> const& SummaryColumns();

/// summary.csv's text: the header (SummaryColumns) and one row per part. Text cells (file,
/// folder, status, face names) are neutralised as faces.csv's names are (CsvText); reals are
/// the shortest text that reads back to the same value; a figure the part did not get as far as
/// is an empty cell.
void WriteSummaryCsv(std::vector<PartReport> const& reports, vorn_plot::FileOut& out);

/// summary.json's document: the program and its version, the command, the out folder, the
/// command's exit status and one object per part (PartJson), in order.
vorn_cli::Json SummaryDocument(std::vector<PartReport> const& reports, std::string const& out_dir,
                               int exit_status);

/// One part of summary.json: "file", "folder" (null where nothing was written), "status",
/// "exit_status", "seconds", "triangles", "faces", "shells", "thinnest", "thickest" ({"mm", "x",
/// "y", "z", "face"}), "no_result_share", "below" ({"mm", "area_mm2"}, null without --below),
/// "fail_below" ({"mm", "area_mm2", "faces"}, null without --fail-below), "warnings", "phases",
/// then the rest of its summary (`details`); a figure the part did not get as far as is null.
vorn_cli::Json PartJson(PartReport const& report);

/// Writes summary.json (SummaryDocument) and, when `with_csv`, summary.csv into `folder` (made
/// already) as every output is written: both in place together or neither. False with the
/// reason (FileOut's) otherwise.
bool WriteSummaries(std::vector<PartReport> const& reports, std::string const& folder,
                    int exit_status, bool with_csv, std::string& error);

}  // namespace vorn_analyse
