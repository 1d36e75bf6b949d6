// libFuzzer target for opening an OBJ file with its UV seams: where every
// face goes in at once the reader builds the cut mesh itself, from the
// corners as read; reading face by face opens the file's mesh and cuts it
// afterwards. The first road reads the input from memory, the second from
// its file, as File > "Open with UV seams..." does. Both must give the same
// result, console lines and mesh (element for element, with its
// original-vertex map), and the mesh must keep the half-edge structure. A
// difference prints what differs and traps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "io/SeamOpen.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace {

// The cut mesh and the mesh it is cut from are held together on the road
// through the file's mesh, each about 350 bytes a triangle.
constexpr fuzz::MemoryBound kBound{200, 4 * fuzz::kMiB};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;  // keep runs short; not added to the corpus
    const fuzz::Input input("seam_fuzz", data, size, kBound);
    std::unique_ptr<Mesh> atOnce, faceByFace;
    SeamSplit splitAtOnce, splitFaceByFace;
    const auto first = input.read("opening with seams", [&] {
        return readObjTextWithSeams(input.text(), atOnce, {}, &splitAtOnce);
    });
    if (std::string broken = brokenInvariant(*atOnce, first.result == kReadSuccess); !broken.empty())
        fuzz::violated("seam_fuzz", broken);
    // One chunk for the whole file and no workers, as the default options
    // give for any file under 4 MiB.
    ObjReadOptions options;
    options.allFacesAtOnce = false;
    options.chunkBytes = std::max<std::size_t>(size, 1);
    const auto second = input.read("opening the file with seams face by face", [&] {
        return readObjWithSeams(input.path(), faceByFace, options, &splitFaceByFace);
    });
    input.expectSame(first, second);
    if (std::string d = testutil::meshDifference(*atOnce, *faceByFace); !d.empty()) fuzz::differ("seam_fuzz", d);
    if (atOnce->originalIndex != faceByFace->originalIndex) fuzz::differ("seam_fuzz", "original-vertex map");
    if (splitAtOnce.splitVertices != splitFaceByFace.splitVertices ||
        splitAtOnce.seamEdges != splitFaceByFace.seamEdges)
        fuzz::differ("seam_fuzz", "split counts");
    return 0;
}
