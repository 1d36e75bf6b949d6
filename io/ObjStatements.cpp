#include "io/ObjStatements.h"

#include <algorithm>

#include "io/TextScanner.h"
#include "mesh/Console.h"

namespace {

inline std::int32_t pinned(long long v) {
    constexpr long long kLow = std::numeric_limits<std::int32_t>::min() + 1;
    constexpr long long kHigh = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(v, kLow, kHigh));
}

}  // namespace

void ObjChunk::clear() {
    positions.clear();
    texCoords.clear();
    faces.clear();
    corners.clear();
    textures.clear();
    warnings.clear();
    stopped = false;
}

void ObjChunkParser::parse(std::string_view text, ObjChunk& out, const chunked::ChunkInfo&) {
    // Numbers of any length; a coordinate too large for a double fails as
    // infinity, which the statement keeps.
    TextScanner in(text, {0, true});
    for (;;) {
        if (in.failed() || !in.skipSpace()) break;
        if (in.peek() == '#') {
            in.skipLine();
            continue;
        }
        const TextScanner::Word word = in.readWord();
        if (word.is('v')) {
            double c[3] = {0.0, 0.0, 0.0};
            for (double& x : c)
                if (!in.readDouble(x)) break;
            out.positions.insert(out.positions.end(), c, c + 3);
        } else if (word.is('v', 't')) {
            double c[2] = {0.0, 0.0};
            for (double& x : c)
                if (!in.readDouble(x)) break;
            out.texCoords.insert(out.texCoords.end(), c, c + 2);
        } else if (word.is('f')) {
            readFace(in, out);
        } else {
            in.readRestOfLine(line_);
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            out.warnings.push_back({static_cast<std::uint32_t>(out.faces.size()),
                                    "warning, line: " + console::printable(line_) + " ignored."});
        }
    }
    out.stopped = in.failed();
}

// Corners until an integer cannot be read: a, a/t, a/t/n or a//n, white
// space (line ends too) before each.
void ObjChunkParser::readFace(TextScanner& in, ObjChunk& out) {
    corners_.clear();
    textures_.clear();
    long long a = 0;
    while (in.readInt(a)) {
        corners_.push_back(pinned(a));
        bool hasT = false;
        long long t = 0;
        if (in.peek() == '/') {
            in.advance();
            if (in.peek() != '/') hasT = in.readInt(t);
            if (in.peek() == '/') {
                in.advance();
                long long unused = 0;
                in.readInt(unused);
            }
        }
        textures_.push_back(hasT ? pinned(t) : kNoTexture);
    }
    in.clearFailed();
    dropRepeatedCorners();
    out.faces.push_back({static_cast<std::uint32_t>(out.corners.size()),
                         static_cast<std::uint32_t>(out.positions.size() / 3),
                         static_cast<std::uint32_t>(out.texCoords.size() / 2)});
    out.corners.insert(out.corners.end(), corners_.begin(), corners_.end());
    out.textures.insert(out.textures.end(), textures_.begin(), textures_.end());
}

// A corner that repeats an earlier corner of the face cannot be stored (a
// side from a vertex to itself, or a face running along its own side); the
// repeat is dropped with its texture number. Numbers out of range stay:
// they fail the read however often they occur.
void ObjChunkParser::dropRepeatedCorners() {
    const std::size_t n = corners_.size();
    if (n <= 16) {
        bool repeated = false;
        for (std::size_t a = 0; a < n && !repeated; ++a)
            for (std::size_t b = a + 1; b < n; ++b)
                if (corners_[a] == corners_[b]) {
                    repeated = true;
                    break;
                }
        if (!repeated) return;
    }
    // Which corners come first for their vertex: sorted by vertex, then by
    // position (O(n log n), also for faces of many thousand corners).
    order_.resize(n);
    for (std::size_t k = 0; k < n; ++k) order_[k] = static_cast<int>(k);
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) { return corners_[a] < corners_[b]; });
    keep_.assign(n, 1);
    for (std::size_t k = 1; k < n; ++k)
        if (corners_[order_[k]] == corners_[order_[k - 1]]) keep_[order_[k]] = 0;
    std::size_t w = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!keep_[k]) continue;
        corners_[w] = corners_[k];
        textures_[w] = textures_[k];
        ++w;
    }
    corners_.resize(w);
    textures_.resize(w);
}
