/*
 * Writes the per-face measures as CSV text, to a stream or to a file. Faces are grouped into
 * blocks and blocks into batches; the blocks of a batch are formatted in parallel into buffers of
 * their own, then written one after another, which keeps the rows in face order. Two batches take
 * turns, one going out on a writer thread while the other is filled, and the join at the end of
 * each round hands them over.
 */
#include "distortion/DistortionCsv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "io/NumberText.h"
#include "io/OutputFile.h"
#include "mesh/Mesh.h"
#include "mesh/Parallel.h"

namespace distortion {

namespace {

constexpr char kLineEnd[] = "\r\n";

// Faces formatted as one piece of text, and pieces per batch: a batch is
// formatted on several threads while the previous one is written.
constexpr std::size_t kBlockFaces = 4096;
// A batch covers up to 32 * 4096 = 131072 faces. A mesh of 300000 faces makes 74 blocks, so three
// batches of 32, 32 and 10 blocks.
constexpr std::size_t kBatchBlocks = 32;

// Room for the longest row: an index and five numbers, the flag, six
// commas and the line end.
constexpr std::size_t kMaxRow = 6 * numtext::kNumberTextMax + 16;

struct Tables {
    const std::vector<double>* quasiConformal;
    const std::vector<double>* areaRatio;
    const std::vector<double>* stretchSq;
    const std::vector<std::uint8_t>* degenerate;
};

char* number(char* p, double value) { return numtext::roundTrip(p, value); }

// Writes one row at p and returns the position after it. Nothing here checks for room: the caller
// must leave kMaxRow bytes free at p.
char* formatRow(char* p, const Face* face, const Tables& tables) {
    const HalfEdge* h0 = face->halfEdge;
    const HalfEdge* h1 = h0->next;
    const Vertex* c0 = h0->origin;
    const Vertex* c1 = h1->origin;
    const Vertex* c2 = h1->next->origin;
    const double surfaceArea = 0.5 * length(cross(c1->position - c0->position, c2->position - c0->position));
    const Vector3& t0 = c0->texCoord;
    const Vector3& t1 = c1->texCoord;
    const Vector3& t2 = c2->texCoord;
    // The sign carries the orientation: corners (0, 0), (1, 0), (0, 1) give 0.5, and swapping the
    // last two gives -0.5. The third texture component plays no part.
    const double textureArea = 0.5 * ((t1.x - t0.x) * (t2.y - t0.y) - (t1.y - t0.y) * (t2.x - t0.x));

    const auto i = static_cast<std::size_t>(face->index);
    // The size test comes first because the flags cover only the faces that have table entries; a
    // face past them is written as degenerate.
    const bool measured = i < tables.degenerate->size() && (*tables.degenerate)[i] == 0;
    p = numtext::integer(p, face->index);
    *p++ = ',';
    if (measured) {
        p = number(p, (*tables.quasiConformal)[i]);
        *p++ = ',';
        p = number(p, (*tables.areaRatio)[i]);
        *p++ = ',';
        p = number(p, (*tables.stretchSq)[i]);
        *p++ = ',';
    } else {
        // The comma after the index is already there, so these three close three empty fields and
        // keep the later columns in place.
        std::memcpy(p, ",,,", 3);
        p += 3;
    }
    p = number(p, surfaceArea);
    *p++ = ',';
    p = number(p, textureArea);
    *p++ = ',';
    *p++ = measured ? '0' : '1';
    std::memcpy(p, kLineEnd, 2);
    return p + 2;
}

// The text of one block of faces.
struct Block {
    std::unique_ptr<char[]> text;  // kBlockFaces * kMaxRow bytes, once made
    std::size_t size = 0;
};

class Formatter {
public:
    Formatter(const Mesh& mesh, const Tables& tables) : mesh_(mesh), tables_(tables) {}

    std::size_t blocks() const { return (mesh_.faces.size() + kBlockFaces - 1) / kBlockFaces; }

    void format(std::size_t block, Block& out) const {
        const std::size_t begin = block * kBlockFaces;
        const std::size_t end = std::min(mesh_.faces.size(), begin + kBlockFaces);
        // The buffer is made once and reused by later batches, without being cleared; only the
        // first size bytes are valid, and no terminating null follows them.
        if (!out.text) out.text = std::make_unique_for_overwrite<char[]>(kBlockFaces * kMaxRow);
        char* p = out.text.get();
        for (std::size_t f = begin; f < end; ++f) {
            p = formatRow(p, mesh_.faces[f], tables_);
        }
        out.size = static_cast<std::size_t>(p - out.text.get());
    }

    // Blocks [first, first + batch.size()) into `batch`, on several threads.
    void formatBatch(std::size_t first, std::vector<Block>& batch) const {
        // Each block has its own buffer, and the mesh and tables are only read, so the threads
        // need no lock.
        parallelFor(batch.size(), 2, [&](std::size_t begin, std::size_t end) {
            for (std::size_t b = begin; b < end; ++b) format(first + b, batch[b]);
        });
    }

private:
    const Mesh& mesh_;
    const Tables& tables_;
};

void writeBatch(std::ostream& out, const std::vector<Block>& batch) {
    for (const Block& b : batch) {
        out.write(b.text.get(), static_cast<std::streamsize>(b.size));
    }
}

}  // namespace

void writeDistortionCsv(std::ostream& out, const Mesh& mesh, const Measures& measures) {
    // A face counts as measured when the tables have its entry and it is
    // not listed as degenerate.
    const std::size_t n = std::min({measures.quasiConformal.size(), measures.areaRatio.size(),
                                    measures.stretchSq.size()});
    std::vector<std::uint8_t> degenerate(n, 0);
    for (const int f : measures.degenerateFaces) {
        if (f >= 0 && static_cast<std::size_t>(f) < n) degenerate[static_cast<std::size_t>(f)] = 1;
    }
    const Tables tables{&measures.quasiConformal, &measures.areaRatio, &measures.stretchSq, &degenerate};

    out << kCsvHeader << kLineEnd;
    const Formatter formatter(mesh, tables);
    const std::size_t blocks = formatter.blocks();
    // Two batches: one being written while the next is formatted.
    std::vector<Block> batches[2];
    // k must be below the batch count, or blocks - first would wrap around. The last batch may be
    // shorter, and shrinking the vector keeps the buffers of the blocks that stay.
    auto batchAt = [&](std::size_t k, std::vector<Block>& batch) {
        const std::size_t first = k * kBatchBlocks;
        batch.resize(std::min(kBatchBlocks, blocks - first));
        formatter.formatBatch(first, batch);
    };
    const std::size_t count = (blocks + kBatchBlocks - 1) / kBatchBlocks;
    if (count > 0) batchAt(0, batches[0]);
    // On entry to each round batch k is already formatted in batches[k % 2]. The loop ends early
    // once the stream has failed, and a mesh without faces gets the header alone.
    for (std::size_t k = 0; k < count && out; ++k) {
        std::vector<Block>& ready = batches[k % 2];
        if (k + 1 == count) {
            writeBatch(out, ready);
            break;
        }
        std::thread writer;
        try {
            writer = std::thread([&out, &ready] { writeBatch(out, ready); });
        } catch (const std::system_error&) {
            writeBatch(out, ready);  // no thread to be had: one after the other
        }
        batchAt(k + 1, batches[(k + 1) % 2]);
        // The join must come before the loop tests the stream again, which the writer uses until
        // then, and before the next round refills the batch just written.
        if (writer.joinable()) writer.join();
    }
}

bool writeDistortionCsv(const std::string& path, const Mesh& mesh, const Measures& measures) {
    const std::size_t faces = mesh.faces.size();
    // Checked before the path is touched, so tables of another size leave an existing file alone.
    // An empty mesh with empty tables passes.
    if (measures.quasiConformal.size() != faces || measures.areaRatio.size() != faces ||
        measures.stretchSq.size() != faces) {
        return false;
    }
    return writeFileSafely(path, [&](std::ostream& out) { writeDistortionCsv(out, mesh, measures); });
}

}  // namespace distortion
