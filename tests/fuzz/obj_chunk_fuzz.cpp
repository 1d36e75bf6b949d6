// libFuzzer target for the OBJ reader's ways of reading: the input (after
// two bytes that choose a chunk size from 1 to 4096, up to two worker
// threads and whether faces may be added in bulk) is read once from memory
// the usual way and once from a file in those chunks, and the two must
// agree: the result, every console line with its stream, and the mesh
// element by element.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/MeshCompare.h"
#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace {

constexpr std::size_t kMaxInput = 65536;

struct Run {
    ReadResult result = 0;
    std::vector<std::pair<console::Stream, std::string>> lines;
};

[[noreturn]] void differ(const std::string& what) {
    std::fprintf(stderr, "obj_chunk_fuzz: file and memory reads differ: %s\n", what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > kMaxInput) return -1;
    const unsigned choice = unsigned{data[0]} | (unsigned{data[1]} << 8);
    ObjReadOptions options;
    options.chunkBytes = 1 + (choice % 4096);
    options.workers = static_cast<int>((choice >> 12) % 3);
    options.allFacesAtOnce = ((choice >> 14) & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    static const int fd = memfd_create("obj", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    Run fromMemory, fromFile;
    Mesh a, b;
    {
        console::ScopedSink sink([&](console::Stream s, std::string_view l) { fromMemory.lines.emplace_back(s, l); });
        fromMemory.result = readObjText(text, a);
    }
    {
        console::ScopedSink sink([&](console::Stream s, std::string_view l) { fromFile.lines.emplace_back(s, l); });
        fromFile.result = readObj(path, b, options);
    }
    if (fromMemory.result != fromFile.result) differ("result");
    if (fromMemory.lines != fromFile.lines) differ("console lines");
    if (std::string d = testutil::meshDifference(a, b); !d.empty()) differ(d);
    if (std::string broken = brokenInvariant(b, fromFile.result == kReadSuccess); !broken.empty()) {
        std::fprintf(stderr, "obj_chunk_fuzz: invariant violated: %s\n", broken.c_str());
        __builtin_trap();
    }
    return 0;
}
