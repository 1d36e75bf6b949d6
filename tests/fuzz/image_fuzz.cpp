// libFuzzer target for texture images: the bytes of an image file go through
// the texture load's decoding. An image is either refused (null) or has a
// size and a GL copy of the same size; an image header that claims tens of
// thousands of pixels a side is refused by the allocation limit rather than
// taking gigabytes.

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "viewer/ImageDecode.h"

namespace {

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "image_fuzz: invariant violated: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image format plugins are found through the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (std::size_t{1} << 20)) return -1;
    const DecodedImage d = decodeTextureImage(std::string_view(reinterpret_cast<const char*>(data), size));
    if (d.read.isNull()) {
        if (!d.glLayout.isNull()) violated("a GL image from an unread one");
        return 0;
    }
    if (d.read.width() <= 0 || d.read.height() <= 0) violated("an image without pixels");
    if (d.glLayout.size() != d.read.size()) violated("the GL image has another size");
    if (d.glLayout.format() != QImage::Format_RGBA8888) violated("the GL image has another format");
    return 0;
}
