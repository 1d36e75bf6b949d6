/*
 * Sets cone values on a mesh and carries them between vertices, typed text and the cone file. The
 * two text parsers share one conversion, and the path versions wrap the stream versions, so the
 * file format is fixed by writeConeFile and readConeFile alone. The functions that change marks
 * raise marksRevision before they do so.
 */
#include "select/Cones.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "io/InputFile.h"
#include "io/NumberText.h"
#include "io/OutputFile.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"

double parseConeValue(std::string_view text) { return typedConeValue(text).value_or(0.0); }

std::optional<double> typedConeValue(std::string_view text) {
    const double value = numtext::leadingNumber(text);
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string formatConeValue(double value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

int setBoundaryCones(Mesh& mesh) {
    ++mesh.marksRevision;  // the drawing looks at the marks again
    int count = 0;
    for (Vertex* v : mesh.vertices) {
        if (!onBoundary(v)) continue;
        v->isCone = true;
        v->selected = true;
        v->coneValue = 1.0;
        ++count;
    }
    return count;
}

void writeConeFile(std::ostream& out, const Mesh& mesh) {
    for (const Vertex* v : mesh.vertices) {
        if (!v->selected) continue;
        out << v->index + 1 << ' ';
        if (v->isCone) {
            // Two equal fields are how readConeFile recognises a cone. Both are printed from one
            // value, so they read back as the same double and its exact comparison holds.
            out << v->coneValue << ' ' << v->coneValue;
        } else {
            out << 0 << ' ' << valence(v);
        }
        out << '\n';
    }
}

int readConeFile(std::istream& in, Mesh& mesh) {
    ++mesh.marksRevision;
    int applied = 0;
    for (;;) {
        long long id = 0;
        double x = 0.0;
        double y = 0.0;
        if (!(in >> id >> x >> y)) break;
        // Checked before the id becomes an index: with 8 vertices, ids 1 to 8 map to 0 to 7, and 0
        // or 9 never reach the array.
        if (id < 1 || id > mesh.vertexCount()) {
            console::out("ID of a vertex in the cone singularities file is out of bounds.");
            continue;
        }
        Vertex* v = mesh.vertices[static_cast<std::size_t>(id - 1)];
        if (x == y) v->isCone = true;
        v->coneValue = x;
        v->selected = true;
        ++applied;
    }
    return applied;
}

bool saveConeFile(const std::string& path, const Mesh& mesh) {
    return writeFileSafely(path, [&mesh](std::ostream& out) { writeConeFile(out, mesh); });
}

bool loadConeFile(const std::string& path, Mesh& mesh) {
    InputFile file(path);
    // With no open file the first read fails, so only marksRevision changes.
    readConeFile(file.stream(), mesh);
    return file.isOpen();
}
