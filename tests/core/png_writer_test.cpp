// The PNG writer of the snapshots: its checksums, and its files taken apart
// again (chunks and their CRCs by a small reader here, the image data by
// zlib's inflate, the row filters undone as PNG defines them) and held
// against the pixels byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
    std::string zlib;            // the IDAT chunks' bytes, joined
    std::string raw;             // the zlib stream inflated: a filter byte, then the row
    std::vector<unsigned> rowFilters;
    std::string rgb;             // the rows with their filters undone
};

// Walks the chunks checking every CRC, then inflates the IDAT chunks' bytes
// as one zlib stream (inflate checks its header and its Adler-32), which
// must end where the data ends, and undoes each row's filter.
void decode(const std::string& file, Decoded& d) {
    ASSERT_GE(file.size(), 8u);
    ASSERT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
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
            d.zlib += data;
        }
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size());  // nothing after IEND
    ASSERT_EQ(d.depth, 8u);
    ASSERT_EQ(d.colour, 2u);

    // One byte more than the rows need, to see a stream that holds more.
    const std::size_t rowBytes = 1 + 3 * std::size_t{d.width};
    d.raw.assign(rowBytes * d.height + 1, '\0');
    ASSERT_GE(d.zlib.size(), 2u);
    EXPECT_EQ(byteAt(d.zlib, 0), 0x78u);  // deflate with a 32K window
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(d.zlib.data());
    z.avail_in = static_cast<uInt>(d.zlib.size());
    z.next_out = reinterpret_cast<Bytef*>(d.raw.data());
    z.avail_out = static_cast<uInt>(d.raw.size());
    const int result = inflate(&z, Z_FINISH);
    const std::size_t left = z.avail_in;
    d.raw.resize(d.raw.size() - z.avail_out);
    inflateEnd(&z);
    ASSERT_EQ(result, Z_STREAM_END) << "not one whole zlib stream";
    EXPECT_EQ(left, 0u) << "bytes after the zlib stream";
    ASSERT_EQ(d.raw.size(), rowBytes * d.height);

    const std::size_t bytes = rowBytes - 1;
    d.rgb.assign(bytes * d.height, '\0');
    for (std::size_t y = 0; y < d.height; ++y) {
        const unsigned type = byteAt(d.raw, y * rowBytes);
        d.rowFilters.push_back(type);
        ASSERT_LE(type, 4u) << "row " << y;
        const auto* in = reinterpret_cast<const unsigned char*>(d.raw.data()) + y * rowBytes + 1;
        auto* out = reinterpret_cast<unsigned char*>(d.rgb.data()) + y * bytes;
        const unsigned char* up = y > 0 ? out - bytes : nullptr;
        for (std::size_t i = 0; i < bytes; ++i) {
            const int a = i >= 3 ? out[i - 3] : 0;
            const int b = up != nullptr ? up[i] : 0;
            const int c = i >= 3 && up != nullptr ? up[i - 3] : 0;
            int predicted = 0;
            if (type == 1) predicted = a;
            if (type == 2) predicted = b;
            if (type == 3) predicted = (a + b) / 2;
            if (type == 4) {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out[i] = static_cast<unsigned char>(in[i] + predicted);
        }
    }
}

std::string encoded(const png::Rgb32Pixels& pixels) {
    const png::Encoded e = png::encode(pixels);
    return std::string(reinterpret_cast<const char*>(e.bytes.get()), e.size);
}

std::string fileBytes(const std::filesystem::path& name) {
    std::ostringstream text;
    text << std::ifstream(name, std::ios::binary).rdbuf();
    return text.str();
}

// Pixels that differ from what `d` holds.
std::size_t wrongPixels(const png::Rgb32Pixels& pixels, const Decoded& d) {
    std::size_t wrong = 0;
    for (std::int64_t y = 0; y < pixels.height; ++y) {
        const std::uint32_t* row = pixels.words + y * pixels.stride;
        for (std::int64_t x = 0; x < pixels.width; ++x) {
            const std::uint32_t v = row[x];
            const auto p = static_cast<std::size_t>((y * pixels.width + x) * 3);
            wrong += byteAt(d.rgb, p) != ((v >> 16) & 0xff) || byteAt(d.rgb, p + 1) != ((v >> 8) & 0xff) ||
                     byteAt(d.rgb, p + 2) != (v & 0xff);
        }
    }
    return wrong;
}

// A shaded ball on a plain background, like a snapshot of a smooth-shaded
// mesh: soft gradients, hard silhouettes, large even areas.
std::uint32_t shadedBall(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
    const double cx = static_cast<double>(x) - 0.5 * static_cast<double>(width);
    const double cy = static_cast<double>(y) - 0.5 * static_cast<double>(height);
    const double r = 0.4 * static_cast<double>(std::min(width, height));
    const double d2 = (cx * cx + cy * cy) / (r * r);
    if (d2 >= 1.0) return 0xff4d4d4du;
    const double light = 0.2 + 0.8 * std::sqrt(1.0 - d2) * (0.6 - 0.4 * cx / r);
    const auto level = static_cast<std::uint32_t>(std::clamp(light, 0.0, 1.0) * 255.0);
    return 0xff000000u | level << 16 | (level * 3 / 4) << 8 | level / 2;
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
        bool smooth;  // a shaded ball rather than noise
        std::int32_t dpmX, dpmY;
        std::vector<std::string> chunks;  // the chunk types in file order; empty: several bands
    };
    const std::vector<Case> cases = {
        {5, 3, 0, false, false, 3780, 3780, {"IHDR", "pHYs", "IDAT", "IDAT", "IEND"}},
        {1, 1, 0, false, false, 0, 0, {"IHDR", "IDAT", "IDAT", "IEND"}},
        {7, 4, 3, true, false, 0, 100, {"IHDR", "pHYs", "IDAT", "IDAT", "IEND"}},
        {2, 2, 0, false, true, -5, 2835, {"IHDR", "pHYs", "IDAT", "IDAT", "IEND"}},
        {61, 43, 2, true, true, 0, 0, {"IHDR", "IDAT", "IDAT", "IEND"}},
        // A width that is a multiple of nothing; rows across several bands.
        {3001, 70, 5, false, false, 3780, 3780, {}},
        {3001, 211, 0, true, true, 3780, 3780, {}},
        // Rows so long that each is a band of its own: fewer rows than
        // threads, and more bands than threads.
        {100003, 3, 0, false, true, 0, 0, {}},
        {40009, 21, 1, false, true, 0, 0, {}},
        {40009, 9, 0, false, false, 0, 0, {}},
    };
    const std::filesystem::path name =
        std::filesystem::temp_directory_path() / ("vedu-png-rows-" + std::to_string(::getpid()) + ".png");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.smooth ? " smooth" : " noise"));
        const std::size_t rowWords = static_cast<std::size_t>(c.width + c.padding);
        std::vector<std::uint32_t> memory(rowWords * static_cast<std::size_t>(c.height));
        std::mt19937 random(static_cast<unsigned>(c.width * 31 + c.height));
        for (std::uint32_t& word : memory) word = static_cast<std::uint32_t>(random());  // alpha and padding too
        png::Rgb32Pixels pixels;
        pixels.words = c.bottomUp ? memory.data() + (memory.size() - rowWords) : memory.data();
        pixels.width = c.width;
        pixels.height = c.height;
        pixels.stride = c.bottomUp ? -static_cast<std::int64_t>(rowWords) : static_cast<std::int64_t>(rowWords);
        pixels.dotsPerMeterX = c.dpmX;
        pixels.dotsPerMeterY = c.dpmY;
        if (c.smooth) {
            for (std::int64_t y = 0; y < c.height; ++y) {
                std::uint32_t* row = memory.data() + (pixels.words - memory.data()) + y * pixels.stride;
                for (std::int64_t x = 0; x < c.width; ++x) {
                    // Noise in the alpha byte, which is not written.
                    row[x] = (shadedBall(x, y, c.width, c.height) & 0xffffffu) | (row[x] & 0xff000000u);
                }
            }
        }

        // Read back from the file that save() wrote.
        ASSERT_TRUE(png::save(name.string(), pixels));
        const std::string file = fileBytes(name);
        Decoded d;
        ASSERT_NO_FATAL_FAILURE(decode(file, d));
        if (c.chunks.empty()) {
            // Chunks of the bands, then the checksum's.
            EXPECT_GE(std::count(d.chunks.begin(), d.chunks.end(), "IDAT"), std::min(c.height, 3) + 1);
            EXPECT_EQ(d.chunks.back(), "IEND");
        } else {
            EXPECT_EQ(d.chunks, c.chunks);
        }
        EXPECT_EQ(d.width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(d.height, static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(d.compression + d.filter + d.interlace, 0u);
        if (c.dpmX > 0 || c.dpmY > 0) {
            EXPECT_EQ(d.dpmX, static_cast<std::uint32_t>(std::max(c.dpmX, 0)));
            EXPECT_EQ(d.dpmY, static_cast<std::uint32_t>(std::max(c.dpmY, 0)));
            EXPECT_EQ(d.unit, 1u);
        }
        EXPECT_EQ(wrongPixels(pixels, d), 0u);

        std::ostringstream out;
        EXPECT_TRUE(png::write(out, pixels));
        EXPECT_EQ(out.str(), file);
        EXPECT_EQ(encoded(pixels), file);
    }
    std::filesystem::remove(name);
}

// Stored blocks hold every raw byte and a few more; a picture like a
// snapshot of a shaded mesh deflates to a small part of that.
TEST(PngWriter, SmoothPicturesTakeAFractionOfTheirRawBytes) {
    const std::int64_t width = 1500;
    const std::int64_t height = 1100;
    std::vector<std::uint32_t> memory(static_cast<std::size_t>(width * height));
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            memory[static_cast<std::size_t>(y * width + x)] = shadedBall(x, y, width, height);
    png::Rgb32Pixels pixels;
    pixels.words = memory.data();
    pixels.width = width;
    pixels.height = height;
    pixels.stride = width;
    const std::string file = encoded(pixels);
    Decoded d;
    ASSERT_NO_FATAL_FAILURE(decode(file, d));
    EXPECT_EQ(wrongPixels(pixels, d), 0u);
    const auto raw = static_cast<std::size_t>((1 + 3 * width) * height);
    EXPECT_LT(file.size(), raw / 20) << file.size() << " bytes of " << raw;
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
    EXPECT_EQ(fileBytes(name), "old");
    const png::Rgb32Pixels good = make(2, 2, 2, some);
    EXPECT_TRUE(png::save(name.string(), good));
    EXPECT_EQ(fileBytes(name), encoded(good));
    std::filesystem::remove(name);
}
