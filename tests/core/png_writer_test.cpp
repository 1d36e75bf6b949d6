// The PNG writer of the snapshots: its checksums, and its files taken apart
// again by a small reader of its own here (chunks, CRCs, stored deflate
// blocks, Adler-32) and held against the pixels byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/PngWriter.h"

namespace {

// Bit by bit, as the PNG text defines them.
std::uint32_t referenceCrc(std::string_view bytes) {
    std::uint32_t c = 0xffffffff;
    for (const unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

std::uint32_t referenceAdler(std::string_view bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const unsigned char byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

unsigned byteAt(const std::string& s, std::size_t at) { return static_cast<unsigned char>(s[at]); }

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xff);
    return s;
}

// What the reader below finds in a file.
struct Decoded {
    std::vector<std::string> chunks;  // types in file order
    std::uint32_t width = 0, height = 0;
    unsigned depth = 0, colour = 0, compression = 0, filter = 0, interlace = 0;
    std::uint32_t dpmX = 0, dpmY = 0;
    unsigned unit = 0;
    std::size_t blocks = 0;  // stored deflate blocks
    std::string raw;         // the zlib stream's bytes
};

// Walks the chunks checking every CRC, then undoes the zlib stream of the
// IDAT chunks, which may hold only stored blocks, checking its header,
// block lengths and Adler-32.
void decode(const std::string& file, Decoded& d) {
    ASSERT_GE(file.size(), 8u);
    ASSERT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::string zlib;
    std::size_t at = 8;
    while (d.chunks.empty() || d.chunks.back() != "IEND") {
        ASSERT_LE(at + 12, file.size());
        const std::uint32_t length = be32(file, at);
        ASSERT_LE(length, 0x7fffffffu);
        ASSERT_LE(at + 12 + length, file.size());
        const std::string type = file.substr(at + 4, 4);
        const std::string data = file.substr(at + 8, length);
        EXPECT_EQ(be32(file, at + 8 + length), referenceCrc(file.substr(at + 4, 4 + length))) << type;
        d.chunks.push_back(type);
        if (type == "IHDR") {
            ASSERT_EQ(length, 13u);
            d.width = be32(data, 0);
            d.height = be32(data, 4);
            d.depth = byteAt(data, 8);
            d.colour = byteAt(data, 9);
            d.compression = byteAt(data, 10);
            d.filter = byteAt(data, 11);
            d.interlace = byteAt(data, 12);
        } else if (type == "pHYs") {
            ASSERT_EQ(length, 9u);
            d.dpmX = be32(data, 0);
            d.dpmY = be32(data, 4);
            d.unit = byteAt(data, 8);
        } else if (type == "IDAT") {
            zlib += data;
        }
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size());  // nothing after IEND

    ASSERT_GE(zlib.size(), 6u);
    EXPECT_EQ(byteAt(zlib, 0), 0x78u);
    EXPECT_EQ(byteAt(zlib, 1), 0x01u);
    std::size_t z = 2;
    bool final = false;
    while (!final) {
        ASSERT_LE(z + 5, zlib.size());
        const unsigned header = byteAt(zlib, z);
        ASSERT_EQ(header & ~1u, 0u) << "not a stored block";
        final = (header & 1) != 0;
        const unsigned len = byteAt(zlib, z + 1) | byteAt(zlib, z + 2) << 8;
        const unsigned nlen = byteAt(zlib, z + 3) | byteAt(zlib, z + 4) << 8;
        ASSERT_EQ(nlen, ~len & 0xffffu);
        ASSERT_LE(z + 5 + len, zlib.size());
        d.raw += zlib.substr(z + 5, len);
        ++d.blocks;
        z += 5 + len;
    }
    ASSERT_EQ(z + 4, zlib.size());
    EXPECT_EQ(be32(zlib, z), referenceAdler(d.raw));
}

std::string encoded(const png::Rgb32Pixels& pixels) {
    const png::Encoded e = png::encode(pixels);
    return std::string(reinterpret_cast<const char*>(e.bytes.get()), e.size);
}

}  // namespace

TEST(PngWriter, ChecksumsHaveTheirKnownValuesAndGoOnOverPieces) {
    EXPECT_EQ(png::crc32("IEND", 4), 0xAE426082u);
    EXPECT_EQ(png::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(png::crc32("", 0), 0u);
    EXPECT_EQ(png::adler32("Wikipedia", 9), 0x11E60398u);
    EXPECT_EQ(png::adler32("", 0), 1u);

    // Long enough for the eight-byte steps and the deferred modulo; all
    // 0xff bytes make the sums grow fastest.
    for (const std::string& bytes : {randomBytes(200003, 1), std::string(200003, '\xff')}) {
        const std::uint32_t crc = referenceCrc(bytes);
        const std::uint32_t adler = referenceAdler(bytes);
        EXPECT_EQ(png::crc32(bytes.data(), bytes.size()), crc);
        EXPECT_EQ(png::adler32(bytes.data(), bytes.size()), adler);
        for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{5552},
                                      std::size_t{65521}, std::size_t{131042}, bytes.size()}) {
            const char* p = bytes.data();
            const std::size_t rest = bytes.size() - cut;
            EXPECT_EQ(png::crc32(p + cut, rest, png::crc32(p, cut)), crc) << cut;
            EXPECT_EQ(png::adler32(p + cut, rest, png::adler32(p, cut)), adler) << cut;
            EXPECT_EQ(png::adler32Combine(png::adler32(p, cut), png::adler32(p + cut, rest), rest), adler) << cut;
        }
    }
}

TEST(PngWriter, FilesHoldThePixelsRowByRow) {
    struct Case {
        int width, height;
        int padding;  // words after each row
        bool bottomUp;
        std::int32_t dpmX, dpmY;
        std::vector<std::string> chunks;  // the chunk types in file order
    };
    const std::vector<Case> cases = {
        {5, 3, 0, false, 3780, 3780, {"IHDR", "pHYs", "IDAT", "IDAT", "IEND"}},
        {1, 1, 0, false, 0, 0, {"IHDR", "IDAT", "IDAT", "IEND"}},
        {7, 4, 3, true, 0, 100, {"IHDR", "pHYs", "IDAT", "IDAT", "IEND"}},
        {2, 2, 0, false, -5, 2835, {"IHDR", "pHYs", "IDAT", "IDAT", "IEND"}},
        // Rows across several bands, each band of several stored blocks.
        {3000, 70, 5, false, 3780, 3780, {"IHDR", "pHYs", "IDAT", "IDAT", "IDAT", "IDAT", "IEND"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::size_t rowWords = static_cast<std::size_t>(c.width + c.padding);
        std::vector<std::uint32_t> memory(rowWords * static_cast<std::size_t>(c.height));
        std::mt19937 random(static_cast<unsigned>(c.width * 31 + c.height));
        for (std::uint32_t& word : memory) word = static_cast<std::uint32_t>(random());  // alpha too
        png::Rgb32Pixels pixels;
        pixels.words = c.bottomUp ? memory.data() + (memory.size() - rowWords) : memory.data();
        pixels.width = c.width;
        pixels.height = c.height;
        pixels.stride = c.bottomUp ? -static_cast<std::int64_t>(rowWords) : static_cast<std::int64_t>(rowWords);
        pixels.dotsPerMeterX = c.dpmX;
        pixels.dotsPerMeterY = c.dpmY;

        const std::string file = encoded(pixels);
        Decoded d;
        ASSERT_NO_FATAL_FAILURE(decode(file, d));
        EXPECT_EQ(d.chunks, c.chunks);
        EXPECT_EQ(d.width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(d.height, static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(d.depth, 8u);
        EXPECT_EQ(d.colour, 2u);
        EXPECT_EQ(d.compression + d.filter + d.interlace, 0u);
        if (c.dpmX > 0 || c.dpmY > 0) {
            EXPECT_EQ(d.dpmX, static_cast<std::uint32_t>(std::max(c.dpmX, 0)));
            EXPECT_EQ(d.dpmY, static_cast<std::uint32_t>(std::max(c.dpmY, 0)));
            EXPECT_EQ(d.unit, 1u);
        }
        if (c.width == 3000) {
            EXPECT_GT(d.blocks, 2 * (d.chunks.size() - 3));
        }

        const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(c.width);
        ASSERT_EQ(d.raw.size(), rowBytes * static_cast<std::size_t>(c.height));
        std::size_t wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            const std::uint32_t* row = pixels.words + y * pixels.stride;
            const std::size_t at = static_cast<std::size_t>(y) * rowBytes;
            wrong += d.raw[at] != 0;  // filter type None
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t v = row[x];
                const std::size_t p = at + 1 + 3 * static_cast<std::size_t>(x);
                wrong += byteAt(d.raw, p) != ((v >> 16) & 0xff) || byteAt(d.raw, p + 1) != ((v >> 8) & 0xff) ||
                         byteAt(d.raw, p + 2) != (v & 0xff);
            }
        }
        EXPECT_EQ(wrong, 0u);

        std::ostringstream out;
        EXPECT_TRUE(png::write(out, pixels));
        EXPECT_EQ(out.str(), file);
    }
}

TEST(PngWriter, PixelsThatCannotMakeAFileAreRefused) {
    const std::uint32_t some[4] = {0, 1, 2, 3};
    const auto make = [](std::int64_t width, std::int64_t height, std::int64_t stride,
                              const std::uint32_t* words) {
        png::Rgb32Pixels p;
        p.words = words;
        p.width = width;
        p.height = height;
        p.stride = stride;
        return p;
    };
    const std::int64_t large = 0x7fffffff;
    const std::vector<png::Rgb32Pixels> refused = {
        make(2, 2, 2, nullptr),
        make(0, 2, 2, some),
        make(2, 0, 2, some),
        make(-2, 2, 2, some),
        make(2, -2, 2, some),
        make(2, 2, 1, some),                  // rows overlap
        make(2, 2, -1, some),
        make(large + 1, 1, large + 1, some),  // beyond PNG's sizes
        make(1, large + 1, 1, some),
        make(large, 1, large, some),          // a row longer than a chunk
        make(1, 3, std::int64_t{1} << 62, some),  // rows no memory holds
    };
    for (const png::Rgb32Pixels& p : refused) {
        EXPECT_EQ(png::encode(p).size, 0u) << p.width << " x " << p.height << " stride " << p.stride;
        std::ostringstream out;
        EXPECT_FALSE(png::write(out, p));
        EXPECT_TRUE(out.str().empty());
    }

    // Refused pixels leave the file alone; good ones replace it.
    const std::filesystem::path name =
        std::filesystem::temp_directory_path() / ("vedu-png-" + std::to_string(::getpid()) + ".png");
    { std::ofstream(name) << "old"; }
    EXPECT_FALSE(png::save(name.string(), refused[1]));
    std::ostringstream old;
    old << std::ifstream(name).rdbuf();
    EXPECT_EQ(old.str(), "old");
    const png::Rgb32Pixels good = make(2, 2, 2, some);
    EXPECT_TRUE(png::save(name.string(), good));
    std::ostringstream now;
    now << std::ifstream(name, std::ios::binary).rdbuf();
    EXPECT_EQ(now.str(), encoded(good));
    std::filesystem::remove(name);
}
