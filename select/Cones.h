#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

class Mesh;

// Cone singularities: vertices with a prescribed cone value, a multiple of pi
// (1 means pi), kept in Vertex::isCone and Vertex::coneValue.

// The number at the start of `text` as strtod reads it in the C locale:
// leading white space, an optional sign, digits with '.' as the decimal
// point, an optional exponent; conversion stops at the first character that
// does not fit. 0 when nothing converts, and also when what converts is an
// infinity or NaN ("inf", "nan", or a number too large for a double).
double parseConeValue(std::string_view text);

// The cone value typed as `text`, converted as parseConeValue converts it;
// none when what converts is an infinity or NaN, which no cone can take.
std::optional<double> typedConeValue(std::string_view text);

// `value` in the default stream format (six significant digits).
std::string formatConeValue(double value);

// Makes every boundary vertex a selected cone of value 1 (zero curvature
// along the boundary); interior vertices are not touched. Returns how many
// vertices it set.
int setBoundaryCones(Mesh& mesh);

// The cone file: one line per selected vertex, in index order, its fields
// separated by one blank: the vertex number (index + 1), then for a cone its
// coneValue twice, otherwise 0 and the vertex's valence.
//   "3 0.5 0.5"  "4 0 6"
void writeConeFile(std::ostream& out, const Mesh& mesh);

// Reads lines "id x y" (any white space between the numbers) until an id or
// one of its two numbers cannot be read; that line is not applied. A line
// whose id names a vertex selects it and sets its coneValue to x, and makes
// it a cone when x equals y (it never clears isCone). Any other id prints
// "ID of a vertex in the cone singularities file is out of bounds." and the
// line is skipped. Returns the number of lines applied.
int readConeFile(std::istream& in, Mesh& mesh);

// The same through the file `path`. Saving replaces the file only when all of
// it was written, and returns false otherwise; loading a file that cannot be
// opened reads as an empty file and returns false.
bool saveConeFile(const std::string& path, const Mesh& mesh);
bool loadConeFile(const std::string& path, Mesh& mesh);
