#pragma once
// The output formats of `quillpress convert`: the engine of each, set up
// from the command line, and the names of the files it writes.
//
//   PDF, SVG      the pages' records become the document's own content
//   TIFF          one file with every page (or one per page with
//                 --separate-pages)
//   PNG, JPEG, BMP, GIF, EMF, WMF
//                 one file per page: the output name itself for one page;
//                 for several, "%d" in the name replaced by the page number,
//                 or "-N" added before the extension (out-1.png, out-2.png)
#include <filesystem>
#include <memory>

#include "cli/convert_options.hpp"

namespace qp {
class TtwCustomDocumentEngine;
}

namespace qp::cli {

// The engine of the options' format, configured, with its file names set
// for a job of `pages` pages. nullptr for a format this build cannot write.
std::unique_ptr<TtwCustomDocumentEngine> make_output_engine(const ConvertOptions& options, int pages);

// Whether the format's pages are played record by record into the engine
// (vector documents), rather than handed over as one picture per page.
bool plays_records(OutputFormat format);

// The file page n (1-based) of a `pages`-page job is written to, for the
// formats that write one file per page.
std::filesystem::path page_output_name(const std::filesystem::path& output, int page, int pages);

}  // namespace qp::cli
