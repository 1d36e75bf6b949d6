// libFuzzer target for the camera and texture transform readers: numbers are
// taken in file order until one cannot be read; the fields after it keep
// their values, and what is taken is finite.

#include <cmath>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "io/TransformFiles.h"

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    {
        CameraTransform t;
        t.translation = Vector3(7, 8, 9);
        const CameraTransform initial = t;
        auto in = fuzz::inputStream(data, size);
        const int taken = readCameraTransform(in, t);
        const double got[] = {t.translation.x, t.translation.y, t.translation.z, t.rotationW,
                              t.rotationV.x,   t.rotationV.y,   t.rotationV.z};
        const double was[] = {initial.translation.x, initial.translation.y, initial.translation.z, initial.rotationW,
                              initial.rotationV.x,   initial.rotationV.y,   initial.rotationV.z};
        if (taken < 0 || taken > kCameraTransformNumbers) fuzz::violated("transform_fuzz", "camera count");
        for (int i = 0; i < kCameraTransformNumbers; ++i) {
            if (i < taken && !std::isfinite(got[i])) fuzz::violated("transform_fuzz", "camera number not finite");
            if (i >= taken && !same(got[i], was[i])) fuzz::violated("transform_fuzz", "camera field changed");
        }
    }
    {
        TextureTransform t;
        const TextureTransform initial = t;
        auto in = fuzz::inputStream(data, size);
        const int taken = readTextureTransform(in, t);
        const double got[] = {t.scale,       t.rotationW,     t.rotationV.x,   t.rotationV.y,
                              t.rotationV.z, t.translation.x, t.translation.y, t.translation.z};
        const double was[] = {initial.scale,       initial.rotationW,     initial.rotationV.x,   initial.rotationV.y,
                              initial.rotationV.z, initial.translation.x, initial.translation.y, initial.translation.z};
        if (taken < 0 || taken > kTextureTransformNumbers) fuzz::violated("transform_fuzz", "texture count");
        for (int i = 0; i < kTextureTransformNumbers; ++i) {
            if (i < taken && !std::isfinite(got[i])) fuzz::violated("transform_fuzz", "texture number not finite");
            if (i >= taken && !same(got[i], was[i])) fuzz::violated("transform_fuzz", "texture field changed");
        }
    }
    return 0;
}
