#pragma once

// The per-face distortion measures as a CSV file (RFC 4180: comma
// separated, CRLF line ends, a header row), for spreadsheets and scripts.
//
// One row per face, in the order of Mesh::faces:
//
//   face             Face::index, 0-based as the face lists number faces
//   quasi_conformal  the quasi-conformal distortion
//   area_ratio       the area ratio, normalised by the total area ratio
//   stretch_squared  the squared stretch, normalised the same way
//   surface_area     area of the triangle of the face's first three corners
//   texture_area     signed area of the same corners in the (u, v) plane:
//                    positive counter-clockwise, negative for a flipped
//                    texture triangle
//   degenerate       1 for a face that could not be measured (its three
//                    measures are then empty fields), else 0
//
// Numbers are written with '.' as the decimal point whatever the locale, in
// the general format with as many digits as it takes to read back as the
// same double (at least six: "0.5", "1", "1.0000000000000002",
// "2.5e-07"). No field needs quoting: none holds a comma, quote or line end.

#include <ostream>
#include <string>

#include "distortion/Distortion.h"

class Mesh;

namespace distortion {

// The header row, without its line end.
inline constexpr const char* kCsvHeader =
    "face,quasi_conformal,area_ratio,stretch_squared,surface_area,texture_area,degenerate";

// Writes the table of `measures`, made by measureDistortion(mesh), for
// `mesh`. Faces beyond the measured tables, if any, get empty measures and
// the degenerate flag. Large meshes are formatted on several threads while
// the text already made is written.
void writeDistortionCsv(std::ostream& out, const Mesh& mesh, const Measures& measures);

// The same into the file `path`, replaced only by a whole new file (the old
// one stays when any of it cannot be written). False when the file could
// not be written whole, or when `measures` holds no table for the mesh's
// faces (nothing is written then).
bool writeDistortionCsv(const std::string& path, const Mesh& mesh, const Measures& measures);

}  // namespace distortion
