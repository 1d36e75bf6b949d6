/*
 * Stores the selection marks of a mesh as text and restores them, in two formats. The cut edge
 * format has one triple of numbers per half-edge, counted from 1; the selection format has lines
 * led by a letter, with indices counted from 0. Each save function hands its writer to a shared
 * helper, and each load function opens the file and passes the stream to its reader. The readers
 * set marks as they go, so input that breaks off keeps what was set before it.
 */
#include "select/SelectionFiles.h"

#include <istream>
#include <locale>
#include <ostream>
#include <string>

#include "io/InputFile.h"
#include "io/OutputFile.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"
#include "select/Picking.h"

namespace {

// Numbers are read wide, so that a number too large for an index is still
// read as a number (and found out of range) instead of ending the file.
using FileNumber = long long;

bool isVertexNumber(const Mesh& mesh, FileNumber i) { return i >= 0 && i < mesh.vertexCount(); }

}  // namespace

void writeCutEdges(std::ostream& out, const Mesh& mesh) {
    for (const HalfEdge* h : mesh.halfEdges) {
        // A half without a face has no third number to write. A half-edge from vertex 0 to vertex
        // 4 in face 2 gives "1 5 3".
        if (h->selected && h->face != nullptr) {
            out << h->origin->index + 1 << ' ' << h->head()->index + 1 << ' ' << h->face->index + 1 << '\n';
        }
    }
}

void readCutEdges(std::istream& in, Mesh& mesh) {
    ++mesh.marksRevision;  // the drawing looks at the marks again
    FileNumber a = 0;
    FileNumber b = 0;
    FileNumber c = 0;
    while (in >> a && in >> b && in >> c) {
        if (!isVertexNumber(mesh, a - 1) || !isVertexNumber(mesh, b - 1)) {
            console::out("ID of a vertex in the edges to cut file is out of bounds.");
            continue;
        }
        HalfEdge* h = mesh.findHalfEdge(static_cast<int>(a - 1), static_cast<int>(b - 1));
        // The face number must agree too, so "1 5 3" marks just the half-edge 0 to 4 lying in face
        // 2; its twin needs a triple of its own.
        if (h != nullptr && h->face != nullptr && h->face->index == c - 1) {
            h->selected = true;
        }
    }
}

void writeSelection(std::ostream& out, const Mesh& mesh) {
    for (const Vertex* v : mesh.vertices) {
        if (!v->selected) {
            continue;
        }
        out << "v " << v->index << '\n';
        // The cone line must directly follow its vertex line, since it carries no index. Cones of
        // unselected vertices are not written.
        if (v->isCone) {
            out << "c " << v->coneValue << '\n';
        }
    }
    for (const HalfEdge* h : mesh.halfEdges) {
        if (h->selected) {
            out << "e " << h->origin->index << ' ' << h->head()->index << '\n';
        }
    }
}

void readSelection(std::istream& in, Mesh& mesh) {
    ++mesh.marksRevision;
    char kind = 0;
    while (in >> kind) {
        if (kind == 'v') {
            FileNumber i = 0;
            if (!(in >> i)) {
                return;
            }
            in >> std::ws;
            const std::istream::int_type next = in.peek();
            console::out("in peek *" + std::to_string(next) + "*");
            bool cone = false;
            double value = 0.0;
            // For "v 5" followed by "c 0.5", the peeked character is the 'c', and 0.5 goes to
            // vertex 5. The value is consumed even when the index turns out to be out of range.
            if (next == 'c') {
                in.get();
                if (!(in >> value)) {
                    return;
                }
                cone = true;
            }
            if (isVertexNumber(mesh, i)) {
                Vertex* v = mesh.vertices[static_cast<std::size_t>(i)];
                if (cone) {
                    v->isCone = true;
                    v->coneValue = value;
                }
                v->selected = true;
            }
            // peek() at the end of the file leaves the stream failed; the
            // next read then ends the loop, as it would anyway.
        } else if (kind == 'e') {
            FileNumber a = 0;
            FileNumber b = 0;
            if (!(in >> a) || !(in >> b)) {
                return;
            }
            if (!isVertexNumber(mesh, a)) {
                continue;
            }
            for (HalfEdge* h : outgoing(mesh.vertices[static_cast<std::size_t>(a)])) {
                // `b` needs no range check because it is only compared, never used as an index.
                if (h->head()->index == b) {
                    h->selected = true;
                }
            }
        }
        // Any other character: skipped on its own.
    }
}

namespace {

template <typename Write>
bool save(const std::string& path, const Mesh& mesh, Write write) {
    return writeFileSafely(path, [&](std::ostream& out) {
        // The classic locale keeps digit grouping and decimal commas out of the numbers.
        out.imbue(std::locale::classic());
        write(out, mesh);
    });
}

}  // namespace

bool saveCutEdgesFile(const std::string& path, const Mesh& mesh) { return save(path, mesh, &writeCutEdges); }

bool saveSelectionFile(const std::string& path, const Mesh& mesh) { return save(path, mesh, &writeSelection); }

// Adds to the marks already set; nothing is cleared first.
bool loadCutEdgesFile(const std::string& path, Mesh& mesh) {
    InputFile file(path);
    if (!file.isOpen()) {
        return false;
    }
    file.stream().imbue(std::locale::classic());
    readCutEdges(file.stream(), mesh);
    return true;
}

bool loadSelectionFile(const std::string& path, Mesh& mesh) {
    InputFile file(path);
    if (!file.isOpen()) {
        return false;
    }
    // Clearing waits until the file is open, so a failed open leaves the current selection intact.
    clearSelection(mesh);
    file.stream().imbue(std::locale::classic());
    readSelection(file.stream(), mesh);
    return true;
}
