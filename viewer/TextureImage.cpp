#include "viewer/TextureImage.h"

bool TextureImage::load(const std::string& name) {
    fileName = name;
    return true;
}
