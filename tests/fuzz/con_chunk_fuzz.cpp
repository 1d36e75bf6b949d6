// libFuzzer target for the CON reader's ways of reading: the input (after
// two bytes that choose a chunk size from 1 to 4096, up to two worker
// threads and whether faces may be added in bulk) is read once from memory
// on the calling thread in one piece, and once from a file in those chunks
// with those threads; the two must agree: the result, every console line
// with its stream, and the mesh element by element (lengths included).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "common/MeshCompare.h"
#include "io/ConReader.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace {

// As for con_fuzz: at most 16 bytes a file byte of header vertices, some
// 350 bytes a face line of 14; the chunks are at most 4 KiB here.
constexpr fuzz::MemoryBound kBound{64, 4 * fuzz::kMiB};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > fuzz::kMaxInput) return -1;
    const unsigned choice = unsigned{data[0]} | (unsigned{data[1]} << 8);
    ConReadOptions options;
    options.chunkBytes = 1 + (choice % 4096);
    options.workers = static_cast<int>((choice >> 12) % 3);
    options.allFacesAtOnce = ((choice >> 14) & 1) != 0;
    const fuzz::Input input("con_chunk_fuzz", data + 2, size - 2, kBound);

    ConReadOptions whole;
    whole.chunkBytes = fuzz::kMaxInput;
    whole.workers = 0;
    Mesh a, b;
    const auto memory = input.read("reading from memory", [&] { return readConText(input.text(), a, whole); });
    const auto file = input.read("reading the file in chunks", [&] { return readCon(input.path(), b, options); });
    input.expectSame(memory, file);
    if (std::string d = testutil::meshDifference(a, b); !d.empty()) fuzz::differ("con_chunk_fuzz", d);
    if (std::string broken = brokenInvariant(b, file.result == kReadSuccess); !broken.empty())
        fuzz::violated("con_chunk_fuzz", broken);
    return 0;
}
