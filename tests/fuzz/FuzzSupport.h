#pragma once

// What the fuzz targets share.
//
// Every target reads its input the two ways the program can: from memory
// (the text or stream function) and through the reader's file-path function
// on a file holding the input, so that the block-wise reads of the files
// (InputFile's 64 KiB blocks, the OBJ reader's chunks, the CON reader's
// buffer) are on the fuzzed path. The two readings must agree: the result,
// every console line with its stream, and what they leave in the mesh.
//
// Every reading is also held to a memory bound: the peak of the bytes the
// reading holds on the heap at once, above what was live when it began, may
// not exceed `perByte` bytes per input byte plus `fixed` bytes. A small file
// that makes a reader take gigabytes is a finding, even where no single
// allocation is large enough for libFuzzer's -malloc_limit_mb. Live bytes
// are counted through the sanitizer allocator's malloc and free hooks, on
// every thread (the OBJ reader parses on workers).
//
// Beyond that: the grid mesh the side-file readers read into, the check that
// traps on a broken rule, and the comparison of the marks two readings left.

#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/MeshCompare.h"
#include "common/TestMeshes.h"
#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace fuzz {

// Inputs up to 1 MiB: large enough that a file spans many of InputFile's
// blocks and that size-driven faults show. scripts/fuzz.sh passes the same
// as -max_len.
inline constexpr std::size_t kMaxInput = std::size_t{1} << 20;

[[noreturn]] inline void violated(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: invariant violated: %s\n", target, what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

[[noreturn]] inline void differ(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: file and memory reads differ: %s\n", target, what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// ---- heap accounting ----

namespace heap {

inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};
// Set while the harness itself allocates in the middle of a reading (the
// console lines it records): those bytes are not the reader's.
inline thread_local int paused = 0;

inline void raisePeak(long long now) {
    long long seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

inline void onMalloc(const volatile void* p, std::size_t size) {
    if (paused != 0 || p == nullptr) return;
    raisePeak(live.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) +
              static_cast<long long>(size));
}

// Called before the block is released, so its size can still be asked.
inline void onFree(const volatile void* p) {
    if (paused != 0 || p == nullptr) return;
    const void* block = const_cast<const void*>(p);
    if (__sanitizer_get_ownership(block) == 0) return;
    live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

inline void install() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    if (!installed) violated("fuzz", "the allocator hooks cannot be installed");
}

struct Pause {
    Pause() { ++paused; }
    ~Pause() { --paused; }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
};

}  // namespace heap

// How much heap one reading may hold at its peak: `perByte` bytes per input
// byte plus `fixed`.
struct MemoryBound {
    std::size_t perByte = 0;
    std::size_t fixed = 0;
    std::size_t forInput(std::size_t size) const { return perByte * size + fixed; }
};

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;

// The reading that came closest to its bound, printed when the fuzzer ends
// (it shows how much room the bounds leave).
struct Closest {
    const char* target = nullptr;
    std::string how;
    long long used = 0;
    std::size_t input = 0;
    std::size_t bound = 0;
    ~Closest() {
        if (target == nullptr) return;
        std::fprintf(stderr, "%s: heap peak closest to its bound: %lld of %zu bytes (%s, %zu-byte input)\n", target,
                     used, bound, how.c_str(), input);
    }
};

inline Closest& closest() {
    static Closest c;
    return c;
}

// Runs `read` and returns what it returns; traps when the heap it held at
// its peak is over `bound` for an input of `inputSize` bytes.
template <typename Read>
auto withinBound(const char* target, const char* how, std::size_t inputSize, MemoryBound bound, Read&& read) {
    heap::install();
    const long long base = heap::live.load(std::memory_order_relaxed);
    heap::peak.store(base, std::memory_order_relaxed);
    auto result = read();
    const long long used = heap::peak.load(std::memory_order_relaxed) - base;
    const std::size_t limit = bound.forInput(inputSize);
    if (used > static_cast<long long>(limit))
        violated(target, std::string(how) + " held " + std::to_string(used) + " bytes at its peak for an input of " +
                             std::to_string(inputSize) + " bytes; the bound is " + std::to_string(bound.perByte) +
                             " per byte + " + std::to_string(bound.fixed) + " = " + std::to_string(limit));
    Closest& c = closest();
    if (c.target == nullptr || static_cast<double>(used) / static_cast<double>(limit) >
                                   static_cast<double>(c.used) / static_cast<double>(c.bound)) {
        heap::Pause pause;
        c.target = target;
        c.how = how;
        c.used = used;
        c.input = inputSize;
        c.bound = limit;
    }
    return result;
}

// ---- one input, two readings ----

using Lines = std::vector<std::pair<console::Stream, std::string>>;

template <typename Result>
struct Reading {
    Result result{};
    Lines lines;
};

// The input of one run: its bytes, and the same bytes as a file. The file is
// a memory file (written once per input, never on disk) that readers open by
// its /proc path like any other regular file.
class Input {
public:
    Input(const char* target, const std::uint8_t* data, std::size_t size, MemoryBound bound)
        : target_(target), text_(reinterpret_cast<const char*>(data), size), bound_(bound) {
        static const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd < 0) violated(target, "no memory file for the input");
        if (ftruncate(fd, 0) != 0 ||
            (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
            violated(target, "the input cannot be written to its file");
        static const std::string path = "/proc/self/fd/" + std::to_string(fd);
        path_ = &path;
    }

    const char* target() const { return target_; }
    std::string_view text() const { return text_; }
    std::size_t size() const { return text_.size(); }
    const std::string& path() const { return *path_; }

    // The input as a text stream, as the stream functions get their files.
    std::istringstream stream() const { return std::istringstream(std::string(text_)); }

    // Runs one reading with the console recorded and the heap bounded (by
    // the target's bound, or by `bound` for a step that needs another).
    template <typename Read>
    auto read(const char* how, Read&& fn) const -> Reading<std::invoke_result_t<Read&>> {
        return read(how, bound_, fn);
    }
    template <typename Read>
    auto read(const char* how, MemoryBound bound, Read&& fn) const -> Reading<std::invoke_result_t<Read&>> {
        Reading<std::invoke_result_t<Read&>> r;
        console::ScopedSink sink([&r](console::Stream s, std::string_view line) {
            heap::Pause pause;
            r.lines.emplace_back(s, std::string(line));
        });
        r.result = withinBound(target_, how, size(), bound, fn);
        return r;
    }

    // Traps when the two readings differ in their result or console lines.
    template <typename Result>
    void expectSame(const Reading<Result>& memory, const Reading<Result>& file) const {
        if (!(memory.result == file.result)) differ(target_, "result");
        if (memory.lines.size() != file.lines.size())
            differ(target_, std::to_string(memory.lines.size()) + " and " + std::to_string(file.lines.size()) +
                                " console lines");
        for (std::size_t i = 0; i < memory.lines.size(); ++i)
            if (memory.lines[i] != file.lines[i]) differ(target_, "console line " + std::to_string(i + 1));
    }

private:
    const char* target_;
    std::string_view text_;
    MemoryBound bound_;
    const std::string* path_ = nullptr;
};

// ---- the mesh of the side files ----

// A finalized mesh: the 3 x 3 grid (eight triangles, one boundary loop,
// texture coordinates).
inline std::unique_ptr<Mesh> loadGrid() {
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    auto mesh = std::make_unique<Mesh>();
    if (readObjText(testmeshes::kGrid, *mesh) != kReadSuccess) violated("fuzz", "the grid does not load");
    return mesh;
}

// The grid as loaded, to compare with.
inline const Mesh& pristineGrid() {
    static const std::unique_ptr<Mesh> grid = loadGrid();
    return *grid;
}

// One of two grids (0 for the reading from memory, 1 for the one from the
// file), loaded once, with every mark and texture coordinate that a side
// file can change put back as they were loaded.
inline Mesh& gridMesh(int which = 0) {
    static const std::unique_ptr<Mesh> grids[2] = {loadGrid(), loadGrid()};
    Mesh& grid = *grids[which];
    const Mesh& pristine = pristineGrid();
    grid.hasUV = pristine.hasUV;
    for (std::size_t i = 0; i < grid.vertices.size(); ++i) {
        Vertex* v = grid.vertices[i];
        const Vertex* p = pristine.vertices[i];
        v->texCoord = p->texCoord;
        v->isCone = p->isCone;
        v->selected = p->selected;
        v->coneValue = p->coneValue;
    }
    for (std::size_t i = 0; i < grid.faces.size(); ++i) {
        grid.faces[i]->textured = pristine.faces[i]->textured;
        grid.faces[i]->marked = pristine.faces[i]->marked;
    }
    for (HalfEdge* h : grid.halfEdges) h->selected = false;
    return grid;
}

// The rules every mesh keeps, and that reading a side file leaves positions,
// connectivity and lengths alone.
inline void checkUnchangedStructure(const char* target, const Mesh& mesh) {
    const Mesh& before = pristineGrid();
    if (std::string broken = brokenInvariant(mesh, true); !broken.empty()) violated(target, broken);
    if (mesh.vertexCount() != before.vertexCount() || mesh.faceCount() != before.faceCount() ||
        mesh.halfEdges.size() != before.halfEdges.size())
        violated(target, "element counts changed");
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
        if (!(mesh.vertices[i]->position == before.vertices[i]->position)) violated(target, "a position changed");
}

// Traps at the first mark or texture coordinate in which the meshes the two
// readings left differ (bit for bit).
inline void expectSameMarks(const char* target, const Mesh& memory, const Mesh& file) {
    if (memory.hasUV != file.hasUV) differ(target, "hasUV");
    for (std::size_t i = 0; i < memory.vertices.size(); ++i) {
        const Vertex* a = memory.vertices[i];
        const Vertex* b = file.vertices[i];
        const std::string at = " of vertex " + std::to_string(i);
        if (!testutil::sameBits(a->texCoord, b->texCoord)) differ(target, "texture coordinate" + at);
        if (a->selected != b->selected || a->isCone != b->isCone) differ(target, "marks" + at);
        if (std::memcmp(&a->coneValue, &b->coneValue, sizeof a->coneValue) != 0) differ(target, "cone value" + at);
    }
    for (std::size_t i = 0; i < memory.faces.size(); ++i)
        if (memory.faces[i]->textured != file.faces[i]->textured || memory.faces[i]->marked != file.faces[i]->marked)
            differ(target, "flags of face " + std::to_string(i));
    auto hb = file.halfEdges.begin();
    for (const HalfEdge* h : memory.halfEdges) {
        if (h->selected != (*hb)->selected) differ(target, "selection of a half-edge");
        ++hb;
    }
}

}  // namespace fuzz
