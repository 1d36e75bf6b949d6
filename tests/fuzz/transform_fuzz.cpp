// libFuzzer target for the camera and texture transform readers: numbers are
// taken in file order until one cannot be read; the fields after it keep
// their values, and what is taken is finite. The file gives what the stream
// gives, number for number.

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "io/TransformFiles.h"

namespace {

// Numbers read with >>: the characters of one number are gathered in a
// string (up to the whole input, grown by doubling), the file through a
// 64 KiB block.
constexpr fuzz::MemoryBound kBound{4, 512 * fuzz::kKiB};

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Reads the input both ways into copies of `initial` and checks them; the
// fields of a transform are given by `fields`.
template <typename Transform, int N, typename Fields>
void check(const fuzz::Input& input, const char* what, const Transform& initial,
           int (*fromStream)(std::istream&, Transform&), Fields fields) {
    Transform t = initial;
    Transform fromFile = initial;
    auto in = input.stream();
    const auto memory = input.read("reading from memory", [&] { return fromStream(in, t); });
    const auto file = input.read("reading the file", [&] { return loadTransformFile(input.path(), fromFile); });
    input.expectSame(memory, file);
    const auto got = fields(t);
    const auto was = fields(initial);
    const auto read = fields(fromFile);
    const int taken = memory.result;
    if (taken < 0 || taken > N) fuzz::violated("transform_fuzz", std::string(what) + " count");
    for (int i = 0; i < N; ++i) {
        if (std::memcmp(&got[i], &read[i], sizeof got[i]) != 0)
            fuzz::differ("transform_fuzz", std::string(what) + " number " + std::to_string(i + 1));
        if (i < taken && !std::isfinite(got[i])) fuzz::violated("transform_fuzz", std::string(what) + " number not finite");
        if (i >= taken && !same(got[i], was[i])) fuzz::violated("transform_fuzz", std::string(what) + " field changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    const fuzz::Input input("transform_fuzz", data, size, kBound);
    CameraTransform camera;
    camera.translation = Vector3(7, 8, 9);
    check<CameraTransform, kCameraTransformNumbers>(input, "camera", camera, &readCameraTransform,
                                                    [](const CameraTransform& t) {
                                                        return std::array<double, kCameraTransformNumbers>{
                                                            t.translation.x, t.translation.y, t.translation.z,
                                                            t.rotationW,     t.rotationV.x,   t.rotationV.y,
                                                            t.rotationV.z};
                                                    });
    check<TextureTransform, kTextureTransformNumbers>(input, "texture", TextureTransform(), &readTextureTransform,
                                                      [](const TextureTransform& t) {
                                                          return std::array<double, kTextureTransformNumbers>{
                                                              t.scale,         t.rotationW,     t.rotationV.x,
                                                              t.rotationV.y,   t.rotationV.z,   t.translation.x,
                                                              t.translation.y, t.translation.z};
                                                      });
    return 0;
}
