#include "io/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <vector>

#include "io/OutputFile.h"
#include "mesh/Parallel.h"

namespace png {

namespace {

// ---- file layout ----

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint64_t kChunkOverhead = 12;  // length, type, CRC
constexpr std::uint64_t kIhdrChunk = kChunkOverhead + 13;
constexpr std::uint64_t kPhysChunk = kChunkOverhead + 9;
constexpr std::uint64_t kAdlerChunk = kChunkOverhead + 4;
constexpr std::uint64_t kIendChunk = kChunkOverhead;
constexpr std::uint64_t kZlibHeader = 2;
// Room for what a flush adds after the blocks of the input (an empty
// stored block and the bits before it), with some to spare.
constexpr std::uint64_t kFlushRoom = 16;
constexpr std::uint64_t kLargestInt = 0x7fffffff;  // PNG's four-byte integers, chunk lengths too

// Raw bytes a band holds at least (one row at least): the window starts
// empty in every band, so a band should be many windows long; small enough
// that a band's rows stay in cache between filtering and deflating, and that
// a large picture gives many bands for the threads to share.
constexpr std::uint64_t kBandRaw = 256 * 1024;

// Deflate with run-length matches only (each a repeat of the byte before):
// after the Up filter the background and the even parts of a picture are
// runs of zeros. Measured on 2700 x 2025 snapshots of a 1M-triangle torus,
// smooth, flat and wireframe, against zlib's usual matching at levels 1 to
// 6: smaller files than levels 1 to 3 (smooth 214 KB against 260 KB at
// level 1), about a quarter faster than level 1; levels 4 and above make
// files a third smaller but take twice as long. With Z_RLE the level only
// has to be above 0.
constexpr int kLevel = 1;
constexpr int kStrategy = Z_RLE;

// The zlib header of a deflate stream with a 32K window and no dictionary;
// the level field only tells a reader how hard the writer tried.
std::uint32_t zlibHeader(int zlibLevel) {
    const unsigned cmf = 0x78;
    const unsigned flevel = zlibLevel <= 1 ? 0 : zlibLevel <= 5 ? 1 : zlibLevel == 6 ? 2 : 3;
    unsigned flg = flevel << 6;
    flg += (31 - (cmf << 8 | flg) % 31) % 31;  // the check bits make the pair a multiple of 31
    return cmf << 8 | flg;
}

void put32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The rows cut into `bands` bands of `rowsPerBand` rows each (the last one
// of what is left); each band becomes one IDAT chunk of its own deflate
// blocks.
struct Layout {
    std::uint64_t rowBytes = 0;  // the filter byte and three bytes a pixel
    std::uint64_t rowsPerBand = 0;
    std::uint64_t bands = 0;
    bool physical = false;

    std::uint64_t bandRows(std::uint64_t band, std::uint64_t height) const {
        return std::min(rowsPerBand, height - band * rowsPerBand);
    }
};

// The most bytes deflate makes of `raw` bytes, flushed: zlib's bound for
// its worst case (stored blocks, a few bytes for every 16K at most) and the
// flush.
std::uint64_t deflatedBound(std::uint64_t raw) { return raw + (raw >> 12) + (raw >> 14) + (raw >> 25) + 13 + kFlushRoom; }

// False for pixels that cannot be written. With width and height below 2^31
// none of the sums below overflows 64 bits.
bool plan(const Rgb32Pixels& px, Layout& layout) {
    if (px.words == nullptr || px.width <= 0 || px.height <= 0) return false;
    if (static_cast<std::uint64_t>(px.width) > kLargestInt || static_cast<std::uint64_t>(px.height) > kLargestInt)
        return false;
    const std::uint64_t stride = px.stride < 0 ? 0 - static_cast<std::uint64_t>(px.stride) : static_cast<std::uint64_t>(px.stride);
    const auto width = static_cast<std::uint64_t>(px.width);
    const auto height = static_cast<std::uint64_t>(px.height);
    // Rows that overlap, or that no memory could hold.
    if (stride < width) return false;
    const auto words = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(std::uint32_t);
    if (height > 1 && stride > (words - width) / (height - 1)) return false;
    Layout& l = layout;
    l.rowBytes = 1 + 3 * width;
    l.rowsPerBand = std::min(height, std::max<std::uint64_t>(1, (kBandRaw + l.rowBytes - 1) / l.rowBytes));
    l.bands = (height + l.rowsPerBand - 1) / l.rowsPerBand;
    // A band whose deflate blocks might not fit one chunk: a row longer
    // than a chunk can be. This also keeps a band's bytes within what one
    // call of zlib takes.
    if (kZlibHeader + deflatedBound(l.rowsPerBand * l.rowBytes) > kLargestInt) return false;
    l.physical = px.dotsPerMeterX > 0 || px.dotsPerMeterY > 0;
    return true;
}

// A chunk's length and type at `p`, and its CRC after `length` data bytes.
unsigned char* beginChunk(unsigned char* p, std::uint64_t length, const char* type) {
    put32(p, static_cast<std::uint32_t>(length));
    std::memcpy(p + 4, type, 4);
    return p + 8;
}
unsigned char* endChunk(unsigned char* chunk, std::uint64_t length) {
    unsigned char* end = chunk + 8 + length;
    put32(end, crc32(chunk + 4, static_cast<std::size_t>(4 + length)));
    return end + 4;
}

// The bytes of a pixel word in PNG's order, red, green, blue, at `out`,
// and one byte more that the next pixel (or the next row's filter byte)
// overwrites: one store instead of three.
void putRgb(unsigned char* out, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint32_t bytes = __builtin_bswap32(v << 8);  // red, green, blue, 0 in memory
        std::memcpy(out, &bytes, 4);
    } else {
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
    }
}

// The four byte differences a - b, each modulo 256, without a borrow from
// one byte into the next.
std::uint32_t byteDifferences(std::uint32_t a, std::uint32_t b) {
    constexpr std::uint32_t high = 0x80808080u;
    return ((a | high) - (b & ~high)) ^ ((a ^ ~b) & high);
}

// Row `y` filtered into `out` (its filter byte, then three bytes a pixel,
// and one byte beyond them overwritten). Every row but the top one has the
// Up filter: the difference to the pixel above, small across smooth
// shading and zero over a plain background, which deflate then packs
// tightly. On snapshots of shaded meshes it makes files a third smaller
// than no filter for little time; Sub and Paeth, or a choice for each
// row, gave no more than Up.
void filterRow(const Rgb32Pixels& px, std::uint64_t y, unsigned char* out) {
    const std::uint32_t* row = px.words + static_cast<std::int64_t>(y) * px.stride;
    const auto width = static_cast<std::size_t>(px.width);
    unsigned char* o = out + 1;
    if (y == 0) {
        out[0] = 0;  // None
        for (std::size_t x = 0; x < width; ++x, o += 3) putRgb(o, row[x]);
    } else {
        out[0] = 2;  // Up
        const std::uint32_t* above = row - px.stride;
        for (std::size_t x = 0; x < width; ++x, o += 3) putRgb(o, byteDifferences(row[x], above[x]));
    }
}

// A raw deflate stream (no zlib header or checksum: the bands are joined
// into one zlib stream) that lives for the bands of one range.
class Deflater {
public:
    Deflater() {
        // 15: a 32K window, as the zlib header says; negative: raw deflate.
        if (deflateInit2(&stream_, kLevel, Z_DEFLATED, -15, 8, kStrategy) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates `size` bytes into `out`, which has room for deflatedBound(size);
    // returns the bytes written. A band but the last ends on a byte with a
    // full flush, so that the next band's blocks follow it; the last one
    // ends the stream.
    std::size_t deflate(const unsigned char* data, std::size_t size, unsigned char* out, bool last) {
        if (deflateReset(&stream_) != Z_OK) throw std::bad_alloc();
        const auto room = static_cast<uInt>(deflatedBound(size));
        stream_.next_in = const_cast<unsigned char*>(data);  // zlib's interface; the input is only read
        stream_.avail_in = static_cast<uInt>(size);
        stream_.next_out = out;
        stream_.avail_out = room;
        const int result = ::deflate(&stream_, last ? Z_FINISH : Z_FULL_FLUSH);
        // With room for the worst case, one call takes all the bytes; zlib
        // fails here only for want of memory.
        if (result != (last ? Z_STREAM_END : Z_OK) || stream_.avail_in != 0 || stream_.avail_out == 0)
            throw std::bad_alloc();
        return room - stream_.avail_out;
    }

private:
    z_stream stream_{};
};

// The scratch of one range of bands.
struct BandScratch {
    explicit BandScratch(const Layout& l)
        : raw(new unsigned char[static_cast<std::size_t>(l.rowsPerBand * l.rowBytes + 1)]),
          chunk(new unsigned char[static_cast<std::size_t>(kChunkOverhead + kZlibHeader +
                                                           deflatedBound(l.rowsPerBand * l.rowBytes))]) {}
    std::unique_ptr<unsigned char[]> raw;    // the band's filtered rows, and a byte for the last one's overrun
    std::unique_ptr<unsigned char[]> chunk;  // its IDAT chunk
    Deflater deflater;
};

// A band's IDAT chunk, and the Adler-32 of its raw bytes.
struct Band {
    std::unique_ptr<unsigned char[]> chunk;
    std::size_t size = 0;
    std::uint32_t adler = 1;
};

// The filtered rows of `band` in scratch.raw.
void filterBand(const Rgb32Pixels& px, const Layout& l, std::uint64_t band, BandScratch& s) {
    const std::uint64_t rows = l.bandRows(band, static_cast<std::uint64_t>(px.height));
    const std::uint64_t first = band * l.rowsPerBand;
    for (std::uint64_t r = 0; r < rows; ++r) filterRow(px, first + r, s.raw.get() + r * l.rowBytes);
}

Band encodeBand(const Rgb32Pixels& px, const Layout& l, std::uint64_t band, BandScratch& s) {
    filterBand(px, l, band, s);
    const auto raw = static_cast<std::size_t>(l.bandRows(band, static_cast<std::uint64_t>(px.height)) * l.rowBytes);
    unsigned char* chunk = s.chunk.get();
    unsigned char* data = chunk + 8;
    std::size_t length = 0;
    if (band == 0) {
        const std::uint32_t header = zlibHeader(kLevel);
        data[0] = static_cast<unsigned char>(header >> 8);
        data[1] = static_cast<unsigned char>(header);
        length = kZlibHeader;
    }
    length += s.deflater.deflate(s.raw.get(), raw, data + length, band + 1 == l.bands);
    beginChunk(chunk, length, "IDAT");
    endChunk(chunk, length);
    Band b;
    b.size = static_cast<std::size_t>(kChunkOverhead + length);
    b.chunk.reset(new unsigned char[b.size]);
    std::memcpy(b.chunk.get(), chunk, b.size);
    b.adler = adler32(s.raw.get(), raw);
    return b;
}

}  // namespace

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
    return static_cast<std::uint32_t>(::crc32_z(crc, static_cast<const Bytef*>(data), size));
}

std::uint32_t adler32(const void* data, std::size_t size, std::uint32_t adler) {
    return static_cast<std::uint32_t>(::adler32_z(adler, static_cast<const Bytef*>(data), size));
}

std::uint32_t adler32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize) {
    return static_cast<std::uint32_t>(::adler32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

Encoded encode(const Rgb32Pixels& px) {
    Layout l;
    if (!plan(px, l)) return {};
    Encoded png;
    try {
        std::vector<Band> bands(static_cast<std::size_t>(l.bands));
        parallelFor(bands.size(), 1, [&](std::size_t begin, std::size_t end) {
            BandScratch scratch(l);
            for (std::size_t band = begin; band < end; ++band) bands[band] = encodeBand(px, l, band, scratch);
        });

        std::uint64_t total = sizeof kSignature + kIhdrChunk + (l.physical ? kPhysChunk : 0) + kAdlerChunk + kIendChunk;
        for (const Band& b : bands) total += b.size;
        if (total > std::numeric_limits<std::size_t>::max()) return {};
        // Not zeroed: every byte is written below.
        png.bytes.reset(new unsigned char[static_cast<std::size_t>(total)]);
        unsigned char* file = png.bytes.get();

        std::memcpy(file, kSignature, sizeof kSignature);
        unsigned char* chunk = file + sizeof kSignature;
        unsigned char* p = beginChunk(chunk, 13, "IHDR");
        put32(p, static_cast<std::uint32_t>(px.width));
        put32(p + 4, static_cast<std::uint32_t>(px.height));
        p[8] = 8;   // bits a sample
        p[9] = 2;   // colour type: RGB
        p[10] = 0;  // deflate
        p[11] = 0;  // adaptive filtering (each row says its filter)
        p[12] = 0;  // not interlaced
        chunk = endChunk(chunk, 13);
        if (l.physical) {
            p = beginChunk(chunk, 9, "pHYs");
            put32(p, static_cast<std::uint32_t>(std::max(px.dotsPerMeterX, 0)));
            put32(p + 4, static_cast<std::uint32_t>(std::max(px.dotsPerMeterY, 0)));
            p[8] = 1;  // per metre
            chunk = endChunk(chunk, 9);
        }

        std::uint32_t adler = 1;
        for (std::size_t band = 0; band < bands.size(); ++band) {
            std::memcpy(chunk, bands[band].chunk.get(), bands[band].size);
            chunk += bands[band].size;
            const std::uint64_t raw = l.bandRows(band, static_cast<std::uint64_t>(px.height)) * l.rowBytes;
            adler = band == 0 ? bands[band].adler : adler32Combine(adler, bands[band].adler, raw);
        }
        p = beginChunk(chunk, 4, "IDAT");
        put32(p, adler);
        chunk = endChunk(chunk, 4);
        beginChunk(chunk, 0, "IEND");
        endChunk(chunk, 0);
        png.size = static_cast<std::size_t>(total);
    } catch (const std::bad_alloc&) {
        return {};
    }
    return png;
}

namespace {

void put(std::ostream& out, const Encoded& png) {
    out.write(reinterpret_cast<const char*>(png.bytes.get()), static_cast<std::streamsize>(png.size));
}

}  // namespace

bool write(std::ostream& out, const Rgb32Pixels& pixels) {
    const Encoded png = encode(pixels);
    if (png.size == 0) return false;
    put(out, png);
    return static_cast<bool>(out);
}

bool save(const std::string& path, const Rgb32Pixels& pixels) {
    // Encoded first, so that refused pixels never touch the file.
    const Encoded png = encode(pixels);
    if (png.size == 0) return false;
    return writeFileSafely(path, [&png](std::ostream& out) { put(out, png); });
}

}  // namespace png
