#pragma once

#include <iosfwd>
#include <string>

#include "mesh/Vector3.h"

// The camera and texture-plane transform files: a handful of numbers in plain
// text, written with the stream's default number format (six significant
// digits) and no line end, read back with any white space between them.

// Camera file: translation x, y, z, then rotation w, x, y, z.
//   "tx  ty  tz w qx  qy  qz"
struct CameraTransform {
    Vector3 translation;
    double rotationW = 1.0;
    Vector3 rotationV;
};

// Texture file: scale, rotation w, x, y, z, translation x, y, z.
//   "s w qx  qy  qz tx  ty  tz"
struct TextureTransform {
    double scale = 0.25;
    double rotationW = 1.0;
    Vector3 rotationV;
    Vector3 translation;
};

inline constexpr int kCameraTransformNumbers = 7;
inline constexpr int kTextureTransformNumbers = 8;

void writeCameraTransform(std::ostream& out, const CameraTransform& t);
void writeTextureTransform(std::ostream& out, const TextureTransform& t);

// Read the numbers in file order into `t`. Reading stops at the first number
// that cannot be read (missing, not a number, out of range): that field and
// all after it keep their values. Returns how many numbers were taken.
int readCameraTransform(std::istream& in, CameraTransform& t);
int readTextureTransform(std::istream& in, TextureTransform& t);

// Create (or truncate) the file `path` and write the transform to it. False
// when the file cannot be created or not all of it reached the file (a full
// disk, say).
bool saveTransformFile(const std::string& path, const CameraTransform& t);
bool saveTransformFile(const std::string& path, const TextureTransform& t);

// Read the file `path` into `t` as above. A file that cannot be opened reads
// as an empty one: nothing changes and 0 is returned.
int loadTransformFile(const std::string& path, CameraTransform& t);
int loadTransformFile(const std::string& path, TextureTransform& t);
