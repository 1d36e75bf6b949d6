/*
 * Saves and loads the two transforms as plain text. Each reader lists pointers to its fields in
 * the order the matching writer prints them, and one shared loop fills them. The file functions
 * wrap these pairs and set the classic locale on both sides, while the stream functions keep the
 * locale of the stream they are given.
 */
#include "io/TransformFiles.h"

#include <istream>
#include <locale>
#include <ostream>

#include "io/InputFile.h"
#include "io/OutputFile.h"

namespace {

// Takes the next numbers of `in` into `fields` in order, until one cannot be
// read. A failed extraction would store 0 (or +-HUGE_VAL on overflow), so the
// field is only assigned once the number was read whole.
template <std::size_t N>
int readNumbers(std::istream& in, double* const (&fields)[N]) {
    int count = 0;
    for (double* field : fields) {
        double value = 0.0;
        if (!(in >> value)) {
            // With "1 2 x" the first two fields are set, the third and later ones stay, and 2 is
            // returned.
            break;
        }
        *field = value;
        ++count;
    }
    return count;
}

template <typename Transform>
bool save(const std::string& path, const Transform& t, void (*write)(std::ostream&, const Transform&)) {
    return writeFileSafely(path, [&](std::ostream& out) {
        // Another locale could write a decimal comma or group digits, and the loader would then
        // stop early.
        out.imbue(std::locale::classic());
        write(out, t);
    });
}

template <typename Transform>
int load(const std::string& path, Transform& t, int (*read)(std::istream&, Transform&)) {
    InputFile file(path);
    if (!file.isOpen()) {
        return 0;
    }
    file.stream().imbue(std::locale::classic());
    return read(file.stream(), t);
}

}  // namespace

void writeCameraTransform(std::ostream& out, const CameraTransform& t) {
    out << t.translation << ' ' << t.rotationW << ' ' << t.rotationV;
}

void writeTextureTransform(std::ostream& out, const TextureTransform& t) {
    out << t.scale << ' ' << t.rotationW << ' ' << t.rotationV << ' ' << t.translation;
}

int readCameraTransform(std::istream& in, CameraTransform& t) {
    // The array's length becomes N, so seven numbers are the most a camera file gives; later text
    // stays unread.
    double* const fields[] = {&t.translation.x, &t.translation.y, &t.translation.z, &t.rotationW,
                              &t.rotationV.x,   &t.rotationV.y,   &t.rotationV.z};
    return readNumbers(in, fields);
}

int readTextureTransform(std::istream& in, TextureTransform& t) {
    // Here the scale leads and the translation comes last, unlike the camera order, so the two
    // kinds of file are not interchangeable.
    double* const fields[] = {&t.scale,         &t.rotationW,     &t.rotationV.x,   &t.rotationV.y,
                              &t.rotationV.z,   &t.translation.x, &t.translation.y, &t.translation.z};
    return readNumbers(in, fields);
}

bool saveTransformFile(const std::string& path, const CameraTransform& t) {
    return save(path, t, &writeCameraTransform);
}

bool saveTransformFile(const std::string& path, const TextureTransform& t) {
    return save(path, t, &writeTextureTransform);
}

int loadTransformFile(const std::string& path, CameraTransform& t) { return load(path, t, &readCameraTransform); }

int loadTransformFile(const std::string& path, TextureTransform& t) { return load(path, t, &readTextureTransform); }
