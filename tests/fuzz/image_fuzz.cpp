// libFuzzer target for texture images: the input is read from a file as the
// texture load reads it (whole, through InputFile), which must give its bytes
// back, and those bytes go through the texture load's decoding. An image is
// either refused (null) or has a size and a GL copy of the same size; an
// image header that claims tens of thousands of pixels a side is refused by
// the allocation limit rather than taking gigabytes.

#include <QCoreApplication>
#include <QImageReader>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "FuzzSupport.h"
#include "io/InputFile.h"
#include "viewer/ImageDecode.h"

namespace {

[[noreturn]] void violated(const char* what) { fuzz::violated("image_fuzz", what); }

// Reading the file whole: the string it grows into (up to twice the input
// while it grows) and a 64 KiB block.
constexpr fuzz::MemoryBound kReadBound{4, 512 * fuzz::kKiB};

// Decoding: a compressed image may unpack to far more than its file, so the
// bound is the toolkit's image allocation limit rather than the input: the
// image as read, its 32-bit RGBA copy and the mirrored copy each at most that
// large, and the decoder's own buffers.
fuzz::MemoryBound decodeBound() {
    const std::size_t limit = static_cast<std::size_t>(QImageReader::allocationLimit()) * fuzz::kMiB;
    return fuzz::MemoryBound{8, 3 * limit + 16 * fuzz::kMiB};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image format plugins are found through the application object.
    static QCoreApplication app(*argc, *argv);
    // Load the plugins now, so that no input pays for them.
    decodeTextureImage(std::string_view("P1 1 1 0\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    static const fuzz::MemoryBound kDecodeBound = decodeBound();
    const fuzz::Input input("image_fuzz", data, size, kReadBound);
    const auto file = input.read("reading the file whole", [&] {
        InputFile in(input.path());
        std::pair<bool, std::string> read;
        read.first = in.readAll(read.second);
        return read;
    });
    if (!file.result.first) violated("the file cannot be read");
    if (file.result.second != input.text()) fuzz::differ("image_fuzz", "the bytes read");
    const std::string_view bytes = file.result.second;
    const auto decoded = input.read("decoding", kDecodeBound, [&] { return decodeTextureImage(bytes); });
    const DecodedImage& d = decoded.result;
    if (d.read.isNull()) {
        if (!d.glLayout.isNull()) violated("a GL image from an unread one");
        return 0;
    }
    if (d.read.width() <= 0 || d.read.height() <= 0) violated("an image without pixels");
    if (d.glLayout.size() != d.read.size()) violated("the GL image has another size");
    if (d.glLayout.format() != QImage::Format_RGBA8888) violated("the GL image has another format");
    return 0;
}
