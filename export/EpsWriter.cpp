#include "export/EpsWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "distortion/PlotColours.h"
#include "io/NumberText.h"
#include "io/TextBuffer.h"
#include "io/OutputFile.h"
#include "mesh/Console.h"
#include "mesh/Parallel.h"
#include "mesh/Progress.h"

namespace {

using feedback::kVertexFloats;

// The smooth-shading procedures: a triangle given by its corners and three
// colours is split at its edge midpoints until the colours across each
// piece differ by less than `threshold` in every channel; each piece is then
// filled (and outlined, so that no seams show) in the mean of its colours.
constexpr const char* kSmoothShading[] = {
    "/bd { bind def } bind def",
    "% [x1 x2 x3 y1 y2 y3] [r g b] triangle",
    "/triangle {",
    "  aload pop setrgbcolor",
    "  aload pop",
    "  newpath 5 index 3 index moveto 4 index 2 index lineto 3 index 1 index lineto closepath",
    "  6 { pop } repeat",
    "  gsave fill grestore stroke",
    "} bd",
    "% a b c computediff1: true when two of the numbers differ by threshold or more",
    "/computediff1 {",
    "  3 dict begin /c exch def /b exch def /a exch def",
    "  a b sub abs threshold ge a c sub abs threshold ge or b c sub abs threshold ge or",
    "  end",
    "} bd",
    "% [r1 g1 b1] [r2 g2 b2] [r3 g3 b3] computediff3: computediff1 on the reds, the greens or the blues",
    "/computediff3 {",
    "  4 dict begin /c3 exch def /c2 exch def /c1 exch def",
    "  false 0 1 2 { /i exch def c1 i get c2 i get c3 i get computediff1 or } for",
    "  end",
    "} bd",
    "% [r1 g1 b1] [r2 g2 b2] middlecolor: [r g b], the component-wise means",
    "/middlecolor {",
    "  2 dict begin /q exch def /p exch def",
    "  [ 0 1 2 { dup p exch get exch q exch get add 2 div } for ]",
    "  end",
    "} bd",
    "% [x1 x2 x3 y1 y2 y3] [r1 g1 b1] [r2 g2 b2] [r3 g3 b3] gouraudtriangle",
    "/gouraudtriangle {",
    "  20 dict begin",
    "  /c3 exch def /c2 exch def /c1 exch def",
    "  aload pop /y3 exch def /y2 exch def /y1 exch def /x3 exch def /x2 exch def /x1 exch def",
    "  c1 c2 c3 computediff3 {",
    "    /x12 x1 x2 add 2 div def /y12 y1 y2 add 2 div def /c12 c1 c2 middlecolor def",
    "    /x23 x2 x3 add 2 div def /y23 y2 y3 add 2 div def /c23 c2 c3 middlecolor def",
    "    /x31 x3 x1 add 2 div def /y31 y3 y1 add 2 div def /c31 c3 c1 middlecolor def",
    "    [x1 x12 x31 y1 y12 y31] c1 c12 c31 gouraudtriangle",
    "    [x12 x2 x23 y12 y2 y23] c12 c2 c23 gouraudtriangle",
    "    [x31 x23 x3 y31 y23 y3] c31 c23 c3 gouraudtriangle",
    "    [x12 x23 x31 y12 y23 y31] c12 c23 c31 gouraudtriangle",
    "  } {",
    "    [x1 x2 x3 y1 y2 y3]",
    "    [ 0 1 2 { dup c1 exch get exch dup c2 exch get exch c3 exch get add add 3 div } for ]",
    "    triangle",
    "  } ifelse",
    "  end",
    "} bd",
};

// The floats of the record at p (token included), or 0 when its token is
// not one that is written. A record that would run past `end` (its vertex
// count cannot be right) ends the data: -1.
long recordLength(const float* p, const float* end) {
    const float token = p[0];
    long length = 0;
    if (token == feedback::kPointToken) {
        length = 1 + kVertexFloats;
    } else if (token == feedback::kLineToken || token == feedback::kLineResetToken) {
        length = 1 + 2 * kVertexFloats;
    } else if (token == feedback::kPolygonToken) {
        if (end - p < 2) return -1;
        const float n = p[1];
        if (!(n >= 0.0f) || static_cast<double>(n) > static_cast<double>(end - p)) return -1;
        length = 2 + kVertexFloats * static_cast<long>(n);
    } else {
        return 0;
    }
    return length <= end - p ? length : -1;
}

// Nearest depth of the primitive at p.
float nearestDepth(const float* p) {
    const float token = p[0];
    if (token == feedback::kPointToken) return p[3];
    if (token == feedback::kPolygonToken) {
        const auto n = static_cast<long>(p[1]);
        const float* v = p + 2;
        float depth = n > 0 ? v[2] : 0.0f;
        for (long i = 1; i < n; ++i) depth = std::min(depth, v[i * kVertexFloats + 2]);
        return depth;
    }
    return std::min(p[3], p[1 + kVertexFloats + 2]);
}

// A token as an integer; anything that is no int's value gives 0.
int tokenNumber(float token) { return token > -2147483648.0f && token < 2147483648.0f ? static_cast<int>(token) : 0; }

bool sameColour(const float* a, const float* b) { return a[3] == b[3] && a[4] == b[4] && a[5] == b[5]; }

// Numbers in the stream's format, each after a space (the first one too
// with a leading space when `space` is set), straight into the text.
template <typename... T>
char* numbers(char* p, bool space, T... values) {
    auto one = [&p, &space](double value) {
        if (space) *p++ = ' ';
        p = numtext::general(p, value, 6);
        space = true;
    };
    (one(static_cast<double>(values)), ...);
    return p;
}

char* text(char* p, std::string_view t) {
    std::memcpy(p, t.data(), t.size());
    return p + t.size();
}

// Room for a primitive line of up to 15 numbers.
constexpr std::size_t kLineRoom = 16 * (TextBuffer::kNumberRoom + 1) + 64;

void writePoint(TextBuffer& ps, const float* v, float pointSize) {
    char* p = ps.room(kLineRoom);
    p = numbers(p, false, v[0], v[1], static_cast<double>(pointSize) / 2.0);
    p = text(p, " 0 360");
    p = numbers(p, true, v[3], v[4], v[5]);
    ps.done(text(p, " P\n"));
}

void writeLine(TextBuffer& ps, const float* v1, const float* v2) {
    if (sameColour(v1, v2)) {
        char* p = numbers(ps.room(kLineRoom), false, v2[0], v2[1], v1[0], v1[1], v1[3], v1[4], v1[5]);
        ps.done(text(p, " S\n"));
        return;
    }
    // Short strokes of interpolated colour: half a step in the first colour,
    // n - 1 whole steps, half a step ending at the second corner.
    const float dx = v2[0] - v1[0];
    const float dy = v2[1] - v1[1];
    const float dr = v2[3] - v1[3];
    const float dg = v2[4] - v1[4];
    const float db = v2[5] - v1[5];
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float colourMax = std::max({std::fabs(dr), std::fabs(dg), std::fabs(db)});
    const double steps = static_cast<double>(colourMax) * static_cast<double>(distance) * 0.06;
    // Bounded so that a line far outside the picture cannot make the file
    // grow without end; a window line is never anywhere near.
    const int n = steps >= 1.0 ? static_cast<int>(std::min(steps, 1e6)) : 1;
    const auto nf = static_cast<float>(n);
    const float xStep = dx / nf, yStep = dy / nf, rStep = dr / nf, gStep = dg / nf, bStep = db / nf;
    float x = v1[0] - xStep / 2.0f;
    float y = v1[1] - yStep / 2.0f;
    float r = v1[3] - rStep / 2.0f;
    float g = v1[4] - gStep / 2.0f;
    float b = v1[5] - bStep / 2.0f;
    ps << v1[3];
    ps.spaced(v1[4], v1[5]) << " setrgbcolor\n" << v1[0];
    ps.spaced(v1[1]) << " moveto\n";
    for (int i = 0; i < n; ++i) {
        x += xStep;
        y += yStep;
        r += rStep;
        g += gStep;
        b += bStep;
        ps << x;
        ps.spaced(y) << " lineto stroke\n" << r;
        ps.spaced(g, b) << " setrgbcolor\n" << x;
        ps.spaced(y) << " moveto\n";
    }
    ps << v2[0];
    ps.spaced(v2[1]) << " lineto stroke\n";
}

void writePolygon(TextBuffer& ps, const float* record) {
    const auto n = static_cast<long>(record[1]);
    if (n < 3) return;  // no area
    const float* v = record + 2;
    auto corner = [v](long i) { return v + i * kVertexFloats; };
    bool flat = true;
    for (long i = 1; i < n && flat; ++i) flat = sameColour(corner(i), v);
    if (flat && n == 3) {
        const float* c2 = corner(1);
        const float* c3 = corner(2);
        char* p = numbers(ps.room(kLineRoom), false, c3[0], c3[1], c2[0], c2[1], v[0], v[1], v[3], v[4], v[5]);
        ps.done(text(p, " T\n"));
    } else if (flat) {
        ps << "newpath\n" << v[3];
        ps.spaced(v[4], v[5]) << " setrgbcolor\n" << v[0];
        ps.spaced(v[1]) << " moveto\n";
        for (long i = 1; i < n; ++i) {
            ps << corner(i)[0];
            ps.spaced(corner(i)[1]) << " lineto\n";
        }
        ps << "closepath fill\n\n";
    } else {
        // A fan from the first corner.
        for (long k = 1; k + 1 < n; ++k) {
            const float* a = corner(k);
            const float* b = corner(k + 1);
            char* p = ps.room(kLineRoom);
            *p++ = '[';
            p = numbers(p, false, v[0], a[0], b[0], v[1], a[1], b[1]);
            p = text(p, "] [");
            p = numbers(p, false, v[3], v[4], v[5]);
            p = text(p, "] [");
            p = numbers(p, false, a[3], a[4], a[5]);
            p = text(p, "] [");
            p = numbers(p, false, b[3], b[4], b[5]);
            ps.done(text(p, " ] gouraudtriangle\n"));
        }
    }
}

// The PostScript of the primitive at `record`.
void writePrimitive(TextBuffer& ps, const float* record, float pointSize) {
    const float token = record[0];
    if (token == feedback::kPointToken) {
        writePoint(ps, record + 1, pointSize);
    } else if (token == feedback::kPolygonToken) {
        writePolygon(ps, record);
    } else {
        writeLine(ps, record + 1, record + 1 + kVertexFloats);
    }
}

}  // namespace

void writeEpsHeader(TextBuffer& ps, const EpsView& view) {
    const float* vp = view.viewport;
    ps << "%!PS-Adobe-3.0 EPSF-3.0\n"
       << "%%BoundingBox: " << vp[0];
    ps.spaced(vp[1], vp[2], vp[3]) << '\n'
                                   << "%%Page: 1 1\n"
                                   << "%%EndComments\n\n"
                                   << "gsave\n\n"
                                   << "/threshold " << 0.05 << " def\n"
                                   << "\n% RGB color command - r g b C\n"
                                   << "/C { setrgbcolor } bind def\n";
}

void writeEpsBackground(TextBuffer& ps, const EpsView& view) {
    const float* vp = view.viewport;
    ps << '\n' << 0.1 << " setlinewidth\n" << view.clearColour[0];
    ps.spaced(view.clearColour[1], view.clearColour[2]) << " setrgbcolor\n" << vp[0];
    ps.spaced(vp[1], vp[2], vp[3]) << " rectfill\n\n";
}

std::string postScriptString(const std::string& text) {
    std::string s = "(";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            s += '\\';
            s += ch;
        } else if (c < 32 || c > 126) {
            const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                  static_cast<char>('0' + (c & 7))};
            s.append(octal, sizeof octal);
        } else {
            s += ch;
        }
    }
    return s + ")";
}

void writeEpsLegend(std::ostream& out, const distortion::LegendLayout& legend, const EpsView& view) {
    const float* vp = view.viewport;
    // PostScript's y runs up from the viewport's lower edge.
    const auto psX = [vp](int x) { return static_cast<double>(vp[0]) + x; };
    const auto psY = [vp](int y) { return static_cast<double>(vp[1]) + static_cast<double>(vp[3]) - y; };
    const auto colour = [](TextBuffer& ps, const distortion::LegendColour& c) {
        ps << c.r / 255.0;
        ps.spaced(c.g / 255.0, c.b / 255.0) << " setrgbcolor\n";
    };
    TextBuffer ps(out);
    ps << "\n% Legend\ngsave\n";
    for (const distortion::LegendRect& r : legend.rects) {
        colour(ps, r.colour);
        ps << psX(r.x);
        ps.spaced(psY(r.y + r.height), r.width, r.height) << " rectfill\n";
    }
    int fontSize = -1;
    for (const distortion::LegendLabel& l : legend.labels) {
        if (l.size != fontSize) {
            fontSize = l.size;
            ps << "/Helvetica findfont " << fontSize << " scalefont setfont\n";
        }
        colour(ps, l.colour);
        ps << psX(l.x);
        ps.spaced(psY(l.baseline)) << " moveto " << postScriptString(l.text);
        switch (l.align) {
            case distortion::LegendAlign::Left: ps << " show\n"; break;
            case distortion::LegendAlign::Centre: ps << " dup stringwidth pop 2 div neg 0 rmoveto show\n"; break;
            case distortion::LegendAlign::Right: ps << " dup stringwidth pop neg 0 rmoveto show\n"; break;
        }
    }
    ps << "grestore\n";
}

int compareDepth(const DepthEntry& a, const DepthEntry& b) {
    if (b.depth > a.depth) return 1;
    if (b.depth < a.depth) return -1;
    return 0;
}

void sortFarthestFirst(std::vector<DepthEntry>& entries) {
    // Keys that grow as the depth falls: the float's bits made to order like
    // the numbers (negative ones reversed), then inverted. Both zeros map to
    // one key, as they compare equal.
    auto key = [](float depth) {
        if (depth == 0.0f) depth = 0.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &depth, sizeof bits);
        bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        return ~bits;
    };
    const std::size_t n = entries.size();
    std::vector<std::uint32_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = key(entries[i].depth);
    std::vector<DepthEntry> other(n);
    std::vector<std::uint32_t> otherKeys(n);
    // Least significant digit first, 11 bits at a time: each pass is stable.
    for (int shift = 0; shift < 32; shift += 11) {
        std::size_t counts[2049] = {};
        for (std::size_t i = 0; i < n; ++i) ++counts[((keys[i] >> shift) & 0x7ff) + 1];
        for (std::size_t d = 1; d < 2049; ++d) counts[d] += counts[d - 1];
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t to = counts[(keys[i] >> shift) & 0x7ff]++;
            other[to] = entries[i];
            otherKeys[to] = keys[i];
        }
        entries.swap(other);
        keys.swap(otherKeys);
    }
}

void EpsWriter::writeEps(std::ostream& out, const EpsView& view, std::size_t count, const float* buffer) {
    pointSize = view.pointSize;
    {
        TextBuffer ps(out);
        writeEpsHeader(ps, view);
        ps << "\n% Point - x_center y_center PointSize/2 0 360 r g b P\n"
           << "/P { C arc fill } bind def\n"
           << "\n% Segment - x2 y2 x1 y1 r g b S\n"
           << "/S { C moveto lineto stroke } bind def\n"
           << "\n% Flat-shaded triangle - x3 y3 x2 y2 x1 y1 r g b T\n"
           << "/T { C newpath moveto lineto lineto closepath gsave fill grestore stroke} bind def\n";
        for (const char* line : kSmoothShading) ps << line << '\n';
        writeEpsBackground(ps, view);
    }
    writeSortedPrimitives(out, count, buffer);
    if (legend) writeEpsLegend(out, *legend, view);
    out << "\ngrestore\n"
        << "showpage\n";
}

void EpsWriter::writeSortedPrimitives(std::ostream& out, std::size_t count, const float* buffer) {
    const float* end = buffer + count;
    std::size_t primitives = 0;
    for (const float* p = buffer; p < end;) {
        const long length = recordLength(p, end);
        if (length == 0) {
            console::err("Incomplete implementation.  Unexpected token " + std::to_string(tokenNumber(p[0])));
            return;
        }
        if (length < 0) break;
        ++primitives;
        p += length;
    }

    std::vector<DepthEntry> entries;
    entries.reserve(primitives);
    const float* p = buffer;
    for (std::size_t i = 0; i < primitives; ++i) {
        entries.push_back({static_cast<std::size_t>(p - buffer), nearestDepth(p)});
        p += recordLength(p, end);
    }
    // Primitives at the same depth keep the order in which they were drawn.
    sortFarthestFirst(entries);

    // The records are read in depth order, all over the buffer: ask for
    // the ones a few entries ahead early.
    const auto writeRange = [&](TextBuffer& ps, std::size_t from, std::size_t to) {
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = from; i < to; ++i) {
            if (i + kAhead < to) {
                const float* ahead = buffer + entries[i + kAhead].index;
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 16);
            }
            writePrimitive(ps, buffer + entries[i].index, pointSize);
        }
    };
    // A large picture is formatted on several threads, a round of slices
    // at a time, each slice into a text of its own; the texts go out in
    // order, so the file is the same as one written in one go.
    constexpr std::size_t kSlice = 1 << 14;
    const std::size_t total = entries.size();
    if (total <= 2 * kSlice) {
        TextBuffer ps(out);
        writeRange(ps, 0, total);
        return;
    }
    const std::size_t perRound = 4 * parallel::kMaxThreads;
    std::vector<std::string> texts(perRound);
    for (std::size_t first = 0; first < total; first += perRound * kSlice) {
        const std::size_t slices = std::min(perRound, (total - first + kSlice - 1) / kSlice);
        parallelFor(slices, 1, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) {
                const std::size_t begin = first + k * kSlice;
                std::ostringstream text;
                {
                    TextBuffer ps(text);
                    writeRange(ps, begin, std::min(total, begin + kSlice));
                }
                texts[k] = std::move(text).str();
            }
        });
        for (std::size_t k = 0; k < slices; ++k) {
            out.write(texts[k].data(), static_cast<std::streamsize>(texts[k].size()));
        }
        progress::report(std::min(total, first + slices * kSlice), total);
    }
}

std::vector<float> feedback::plotColouredRecords(const float* buffer, std::size_t count) {
    static const auto ramp = distortion::colourRamp();
    constexpr long in = kTexturedVertexFloats;
    const float* p = buffer;
    const float* const end = buffer + count;
    std::vector<float> out;
    out.reserve(count / in * kVertexFloats + 2 * (count % in) + 16);
    bool plot = false;
    auto vertex = [&](const float* v) {
        float c[4] = {v[3], v[4], v[5], v[6]};
        if (plot) {
            // The texel GL_NEAREST takes with the coordinate clamped, as
            // the ramp texture wraps.
            float s = v[7];
            const float q = v[10];
            if (q != 0.0f && q != 1.0f) s /= q;
            s = s >= 0.0f ? std::min(s, 1.0f) : 0.0f;  // NaN too
            const auto at = static_cast<std::size_t>(3 * distortion::rampEntry(s));
            for (std::size_t i = 0; i < 3; ++i) c[i] *= static_cast<float>(ramp[at + i]) / 255.0f;
        }
        out.insert(out.end(), {v[0], v[1], v[2], c[0], c[1], c[2], c[3]});
    };
    while (p < end) {
        const float token = p[0];
        if (token == kPassThroughToken) {
            if (end - p < 2) break;
            if (p[1] == kPlotFacesBegin) {
                plot = true;
            } else if (p[1] == kPlotFacesEnd) {
                plot = false;
            } else {
                out.insert(out.end(), {p[0], p[1]});
            }
            p += 2;
            continue;
        }
        long head = 1;
        long vertices = 0;
        if (token == kPointToken || token == kBitmapToken || token == kDrawPixelToken || token == kCopyPixelToken) {
            vertices = 1;
        } else if (token == kLineToken || token == kLineResetToken) {
            vertices = 2;
        } else if (token == kPolygonToken) {
            if (end - p < 2) break;
            const float n = p[1];
            if (!(n >= 0.0f) || static_cast<double>(n) * in > static_cast<double>(end - p)) break;
            head = 2;
            vertices = static_cast<long>(n);
        } else {
            out.insert(out.end(), p, end);  // not a record this layout knows: the text reports it
            break;
        }
        if (head + vertices * in > end - p) break;  // runs past the end of the data
        out.insert(out.end(), p, p + head);
        for (long i = 0; i < vertices; ++i) vertex(p + head + i * in);
        p += head + vertices * in;
    }
    return out;
}

bool EpsWriter::saveFeedbackEps(const std::string& path, const EpsView& view, std::size_t count,
                                const float* buffer) {
    return writeFileSafely(path, [&](std::ostream& out) { writeEps(out, view, count, buffer); });
}
