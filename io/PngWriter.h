#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

// PNG files of 8-bit RGB pixels, deflated by zlib on several threads. Each
// row but the top one has the Up filter (the difference to the row above),
// which turns the plain background and smooth shading of a snapshot into
// runs of small values; a 2700 x 2025 snapshot of a shaded mesh takes about
// 200 KB instead of its 16 MB of raw pixels, encoded and written in less
// time than the raw bytes alone take to write. The pixels are exactly those
// given.
//
// The file holds the signature, IHDR (colour type 2, no interlace), pHYs
// when a resolution is known, the image data and IEND. The rows are cut
// into bands of about a quarter megabyte, each deflated on its own thread
// into one IDAT chunk; the bands join into one zlib stream (each but the
// last ends with a full flush, on a byte boundary; the first carries the
// zlib header), and a last small IDAT chunk carries the stream's Adler-32,
// combined from those of the bands.

namespace png {

// Pixels as 32-bit words 0xAARRGGBB (the memory of a QImage of format RGB32
// or ARGB32); the alpha byte is ignored.
struct Rgb32Pixels {
    const std::uint32_t* words = nullptr;  // the first pixel of the top row
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Words from the start of one row to the start of the next, at least
    // `width`; negative for rows stored bottom up.
    std::int64_t stride = 0;
    // Written as pHYs (unit: metre) when either is positive; a negative
    // value is written as 0.
    std::int32_t dotsPerMeterX = 0;
    std::int32_t dotsPerMeterY = 0;
};

// A whole PNG file in memory; size 0 when the pixels were refused.
struct Encoded {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
};

// The PNG file of `pixels`. Refused (size 0): no pixels, a width or height
// of 0 or beyond 2^31 - 1, a stride shorter than a row or too long for any
// memory to hold the rows, a row too long for one chunk (about 715 million
// pixels), or a file larger than memory can hold.
Encoded encode(const Rgb32Pixels& pixels);

// Writes encode(pixels) to `out`; false, with nothing written, when the
// pixels were refused, and false when the stream failed.
bool write(std::ostream& out, const Rgb32Pixels& pixels);

// Writes the file `path` whole or not at all (writeFileSafely). Refused
// pixels leave `path` untouched.
bool save(const std::string& path, const Rgb32Pixels& pixels);

// zlib's CRC-32 as PNG uses it (reflected polynomial 0xEDB88320, inverted
// before and after): pass the value of the bytes before to go on over more.
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// Adler-32 of zlib; 1 for no bytes. Pass the value of the bytes before to go
// on over more.
std::uint32_t adler32(const void* data, std::size_t size, std::uint32_t adler = 1);

// The Adler-32 of A followed by B, from adler32 of A, adler32 of B and B's
// length.
std::uint32_t adler32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize);

}  // namespace png
