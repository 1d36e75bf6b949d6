// libFuzzer target for the OBJ reader's ways of reading: the input (after
// two bytes that choose a chunk size from 1 to 4096, up to two worker
// threads and whether faces may be added in bulk) is read once from memory
// the usual way and once from a file in those chunks, and the two must
// agree: the result, every console line with its stream, and the mesh
// element by element.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "common/MeshCompare.h"
#include "io/ObjReader.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace {

// As for obj_fuzz: about 350 bytes a triangle of at least 8 bytes, some 70
// bytes a warned-about line of 2; the chunks are at most 4 KiB here.
constexpr fuzz::MemoryBound kBound{96, 4 * fuzz::kMiB};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > fuzz::kMaxInput) return -1;
    const unsigned choice = unsigned{data[0]} | (unsigned{data[1]} << 8);
    ObjReadOptions options;
    options.chunkBytes = 1 + (choice % 4096);
    options.workers = static_cast<int>((choice >> 12) % 3);
    options.allFacesAtOnce = ((choice >> 14) & 1) != 0;
    const fuzz::Input input("obj_chunk_fuzz", data + 2, size - 2, kBound);

    Mesh a, b;
    const auto memory = input.read("reading from memory", [&] { return readObjText(input.text(), a); });
    const auto file = input.read("reading the file in chunks", [&] { return readObj(input.path(), b, options); });
    input.expectSame(memory, file);
    if (std::string d = testutil::meshDifference(a, b); !d.empty()) fuzz::differ("obj_chunk_fuzz", d);
    if (std::string broken = brokenInvariant(b, file.result == kReadSuccess); !broken.empty())
        fuzz::violated("obj_chunk_fuzz", broken);
    return 0;
}
