#include "io/PngWriter.h"

#include <algorithm>
#include <array>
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

// ---- checksums ----

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// tables[0] is the byte-at-a-time table; tables[k][i] is the CRC of byte i
// followed by k zero bytes, for eight bytes a step.
constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][i] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t c = tables[k - 1][i];
            tables[k][i] = (c >> 8) ^ tables[0][c & 0xff];
        }
    }
    return tables;
}

constexpr CrcTables kCrc = makeCrcTables();

constexpr std::uint32_t kAdlerBase = 65521;
// The most bytes whose sums cannot overflow 32 bits before the modulo.
constexpr std::size_t kAdlerRun = 5552;

// ---- file layout ----

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint64_t kChunkOverhead = 12;  // length, type, CRC
constexpr std::uint64_t kIhdrChunk = kChunkOverhead + 13;
constexpr std::uint64_t kPhysChunk = kChunkOverhead + 9;
constexpr std::uint64_t kAdlerChunk = kChunkOverhead + 4;
constexpr std::uint64_t kIendChunk = kChunkOverhead;
constexpr std::uint64_t kZlibHeader = 2;
constexpr std::uint64_t kStoredBlock = 65535;  // the most bytes a stored deflate block holds
constexpr std::uint64_t kStoredHeader = 5;     // final flag and type byte, LEN, NLEN
constexpr std::uint64_t kLargestInt = 0x7fffffff;  // PNG's four-byte integers, chunk lengths too
// Raw bytes a band holds at least (one row at least): large enough that
// chunk and block headers are a small share, small enough that a band's
// bytes stay in cache between filling and checksumming, and that a large
// picture gives many bands for the threads to share.
constexpr std::uint64_t kBandRaw = 256 * 1024;

void put32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

std::uint64_t storedSize(std::uint64_t raw) { return raw + kStoredHeader * ((raw + kStoredBlock - 1) / kStoredBlock); }

// Where everything goes: the image data is `bands` IDAT chunks of
// `rowsPerBand` rows each (the last one of what is left), the first one
// also holding the zlib header.
struct Layout {
    std::uint64_t rowBytes = 0;  // the filter byte and three bytes a pixel
    std::uint64_t rowsPerBand = 0;
    std::uint64_t bands = 0;
    std::uint64_t dataStart = 0;  // the first IDAT chunk
    std::uint64_t firstChunk = 0;
    std::uint64_t chunk = 0;  // a full band's chunk after the first
    std::uint64_t total = 0;
    bool physical = false;

    std::uint64_t bandRows(std::uint64_t band, std::uint64_t height) const {
        return std::min(rowsPerBand, height - band * rowsPerBand);
    }
    std::uint64_t bandOffset(std::uint64_t band) const {
        return band == 0 ? dataStart : dataStart + firstChunk + (band - 1) * chunk;
    }
};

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
    const std::uint64_t fullStored = storedSize(l.rowsPerBand * l.rowBytes);
    if (kZlibHeader + fullStored > kLargestInt) return false;  // a row longer than a chunk can be
    l.physical = px.dotsPerMeterX > 0 || px.dotsPerMeterY > 0;
    l.dataStart = sizeof kSignature + kIhdrChunk + (l.physical ? kPhysChunk : 0);
    l.firstChunk = kChunkOverhead + kZlibHeader + fullStored;
    l.chunk = kChunkOverhead + fullStored;
    const std::uint64_t lastRows = height - (l.bands - 1) * l.rowsPerBand;
    const std::uint64_t lastChunk = kChunkOverhead + (l.bands == 1 ? kZlibHeader : 0) + storedSize(lastRows * l.rowBytes);
    l.total = l.bandOffset(l.bands - 1) + lastChunk + kAdlerChunk + kIendChunk;
    return l.total <= std::numeric_limits<std::size_t>::max();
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

// The stored deflate blocks of a band's raw bytes, as they come row by row.
class StoredBlocks {
public:
    StoredBlocks(unsigned char* out, std::uint64_t raw, bool last) : out_(out), rawLeft_(raw), last_(last) {}
    void put(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            if (blockLeft_ == 0) {
                const auto block = static_cast<std::uint32_t>(std::min(kStoredBlock, rawLeft_));
                out_[0] = static_cast<unsigned char>(last_ && block == rawLeft_ ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
                out_[1] = static_cast<unsigned char>(block);
                out_[2] = static_cast<unsigned char>(block >> 8);
                out_[3] = static_cast<unsigned char>(~block);
                out_[4] = static_cast<unsigned char>(~block >> 8);
                out_ += kStoredHeader;
                blockLeft_ = block;
            }
            const std::size_t n = std::min<std::size_t>(size, blockLeft_);
            std::memcpy(out_, data, n);
            out_ += n;
            data += n;
            size -= n;
            blockLeft_ -= n;
            rawLeft_ -= n;
        }
    }

private:
    unsigned char* out_;
    std::uint64_t rawLeft_;
    std::uint64_t blockLeft_ = 0;
    bool last_;
};

// Band `band` in its place in `file`; returns the Adler-32 of its raw bytes.
std::uint32_t fillBand(const Rgb32Pixels& px, const Layout& l, std::uint64_t band, unsigned char* file,
                       unsigned char* row) {
    const auto height = static_cast<std::uint64_t>(px.height);
    const std::uint64_t rows = l.bandRows(band, height);
    const std::uint64_t raw = rows * l.rowBytes;
    const bool first = band == 0;
    const std::uint64_t length = (first ? kZlibHeader : 0) + storedSize(raw);
    unsigned char* chunk = file + l.bandOffset(band);
    unsigned char* data = beginChunk(chunk, length, "IDAT");
    if (first) {
        data[0] = 0x78;  // deflate, 32K window
        data[1] = 0x01;  // no dictionary, fastest; (0x78 << 8 | 0x01) is a multiple of 31
        data += kZlibHeader;
    }
    StoredBlocks blocks(data, raw, band + 1 == l.bands);
    std::uint32_t adler = 1;
    const auto width = static_cast<std::size_t>(px.width);
    row[0] = 0;  // filter type None
    for (std::uint64_t r = 0; r < rows; ++r) {
        const auto y = static_cast<std::int64_t>(band * l.rowsPerBand + r);
        const std::uint32_t* src = px.words + y * px.stride;
        unsigned char* o = row + 1;
        for (std::size_t x = 0; x < width; ++x, o += 3) {
            const std::uint32_t v = src[x];
            o[0] = static_cast<unsigned char>(v >> 16);
            o[1] = static_cast<unsigned char>(v >> 8);
            o[2] = static_cast<unsigned char>(v);
        }
        const auto size = static_cast<std::size_t>(l.rowBytes);
        adler = adler32(row, size, adler);
        blocks.put(row, size);
    }
    endChunk(chunk, length);
    return adler;
}

}  // namespace

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    if constexpr (std::endian::native == std::endian::little) {
        for (; size >= 8; size -= 8, p += 8) {
            std::uint32_t lo;
            std::uint32_t hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + 4, 4);
            lo ^= crc;
            crc = kCrc[7][lo & 0xff] ^ kCrc[6][(lo >> 8) & 0xff] ^ kCrc[5][(lo >> 16) & 0xff] ^ kCrc[4][lo >> 24] ^
                  kCrc[3][hi & 0xff] ^ kCrc[2][(hi >> 8) & 0xff] ^ kCrc[1][(hi >> 16) & 0xff] ^ kCrc[0][hi >> 24];
        }
    }
    for (; size > 0; --size, ++p) crc = kCrc[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(const void* data, std::size_t size, std::uint32_t adler) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t a = adler & 0xffff;
    std::uint32_t b = adler >> 16;
    while (size > 0) {
        std::size_t run = std::min(size, kAdlerRun);
        size -= run;
        for (; run >= 16; run -= 16, p += 16) {
            for (int i = 0; i < 16; ++i) {  // unrolled by the compiler
                a += p[i];
                b += a;
            }
        }
        for (; run > 0; --run, ++p) {
            a += *p;
            b += a;
        }
        a %= kAdlerBase;
        b %= kAdlerBase;
    }
    return b << 16 | a;
}

// For A then B: a = aA + aB - 1, b = bA + bB + |B| (aA - 1), modulo 65521.
std::uint32_t adler32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize) {
    const std::uint64_t n = secondSize % kAdlerBase;
    const std::uint64_t a1 = (first & 0xffff) % kAdlerBase;
    const std::uint64_t b1 = (first >> 16) % kAdlerBase;
    const std::uint64_t a2 = (second & 0xffff) % kAdlerBase;
    const std::uint64_t b2 = (second >> 16) % kAdlerBase;
    const auto a = static_cast<std::uint32_t>((a1 + a2 + kAdlerBase - 1) % kAdlerBase);
    const auto b = static_cast<std::uint32_t>((b1 + b2 + n * a1 + kAdlerBase - n) % kAdlerBase);
    return b << 16 | a;
}

Encoded encode(const Rgb32Pixels& px) {
    Layout l;
    if (!plan(px, l)) return {};
    Encoded png;
    try {
        // Not zeroed: every byte is written below.
        png.bytes.reset(new unsigned char[static_cast<std::size_t>(l.total)]);
        std::vector<std::uint32_t> adlers(static_cast<std::size_t>(l.bands));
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
            endChunk(chunk, 9);
        }

        const auto rowSize = static_cast<std::size_t>(l.rowBytes);
        parallelFor(static_cast<std::size_t>(l.bands), 1, [&](std::size_t begin, std::size_t end) {
            const std::unique_ptr<unsigned char[]> row(new unsigned char[rowSize]);
            for (std::size_t band = begin; band < end; ++band) adlers[band] = fillBand(px, l, band, file, row.get());
        });

        std::uint32_t adler = adlers[0];
        for (std::uint64_t band = 1; band < l.bands; ++band)
            adler = adler32Combine(adler, adlers[band], l.bandRows(band, static_cast<std::uint64_t>(px.height)) * l.rowBytes);
        chunk = file + l.total - kIendChunk - kAdlerChunk;
        p = beginChunk(chunk, 4, "IDAT");
        put32(p, adler);
        chunk = endChunk(chunk, 4);
        beginChunk(chunk, 0, "IEND");
        endChunk(chunk, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    png.size = static_cast<std::size_t>(l.total);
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
