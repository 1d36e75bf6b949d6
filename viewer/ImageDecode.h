#pragma once

#include <QImage>
#include <string_view>

// A texture image from the bytes of its file, in the two steps of the
// texture load: the image as the toolkit reads it (any format QImage knows,
// detected from the bytes; null when it cannot be read or would take more
// memory than the toolkit's image allocation limit allows), and that image in
// OpenGL's layout (32-bit RGBA, rows bottom-up; null for a null image).
struct DecodedImage {
    QImage read;
    QImage glLayout;
};

DecodedImage decodeTextureImage(std::string_view bytes);
