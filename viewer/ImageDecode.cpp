/*
 * Reads a texture image straight from the caller's bytes, uncopied, and converts it for GL.
 */
#include "viewer/ImageDecode.h"

#include <QByteArray>

DecodedImage decodeTextureImage(std::string_view bytes) {
    DecodedImage d;
    d.read.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    d.glLayout = d.read.convertToFormat(QImage::Format_RGBA8888).mirrored();
    return d;
}
