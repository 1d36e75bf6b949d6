#pragma once

// The program's work from the shell: `vedu report`, `vedu measure` and
// `vedu convert`. They run on the core alone, without the toolkit or a
// display, so they work over ssh, in containers and under job runners.
//
// Files are opened in the order given, as File > Open opens them one after
// the other: a mesh (".obj", ".con") replaces the one open before, a side
// file (".fc" face list, ".vt" texture coordinates) adds to it. For every
// file the console shows what the window's console shows for it (the "Mesh"
// line, the reader's lines, the report; standard output and standard error
// as there), then, where the window would show a warning box, its text on
// standard error as "vedu: NAME: TEXT", and last, on standard output,
// "vedu: NAME: result CODE" with the reader's result code (10, 11, 12).
// "--seams FILE" opens that file as File > Open with UV seams does, as the
// window's command line does (for `convert`, only IN).
//
// `measure` adds, after each file, the summary of Error plots > Compute
// distortion for the open mesh; with --csv DIR also the per-face table as
// DIR/STEM.csv, and with --table FILE one row per file in FILE.
//
// `convert IN OUT` opens the mesh IN and writes it to OUT by OUT's ending,
// as File > Save Mesh and the parameterization save do.

#include <string>
#include <string_view>
#include <vector>

namespace batch {

inline constexpr int kExitSuccess = 0;  // every file was read and written
inline constexpr int kExitFailed = 1;   // some file was not (stderr names it)
inline constexpr int kExitUsage = 2;    // the command line asks for nothing that can be done

// True for the words that name a subcommand: "report", "measure", "convert".
bool isSubcommand(std::string_view word);

// Runs one subcommand: `arguments` start with its name, followed by its
// files and options. Writes through the console seam; returns the exit
// status.
int run(const std::vector<std::string>& arguments);

// The header row of the --table file, without its line end.
inline constexpr const char* kTableHeader =
    "file,faces,edges,vertices,average_quasi_conformal,average_stretch_sqrt,min_area_ratio,max_area_ratio,"
    "max_quasi_conformal,max_stretch_squared,degenerate_faces,result";

}  // namespace batch
