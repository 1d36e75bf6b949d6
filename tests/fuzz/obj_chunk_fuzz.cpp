// libFuzzer target for the OBJ reader's file path: the input (after two bytes
// that choose a chunk size from 1 to 4096) is read once from memory and once
// from a file, a chunk at a time, and the two must agree: the result, every
// console line with its stream, and the mesh element by element.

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
    const std::size_t chunk = 1 + ((std::size_t{data[0]} | (std::size_t{data[1]} << 8)) % 4096);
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
        fromFile.result = readObj(path, b, chunk);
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
