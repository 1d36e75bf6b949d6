#pragma once

#include <string>

// The texture image of the textured drawing. The image itself lives in the
// GL context's 2-D texture state; this record remembers its file.
class TextureImage {
public:
    std::string fileName;  // the image most recently loaded; empty until then

    // Remembers `name` as the current image. Always reports success, also
    // for a file that cannot be read.
    bool load(const std::string& name);
};
