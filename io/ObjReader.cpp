#include "io/ObjReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "io/ChunkedRead.h"
#include "io/InputFile.h"
#include "io/ObjBuilder.h"
#include "io/ObjStatements.h"
#include "mesh/Mesh.h"
#include "mesh/Progress.h"

namespace {

// The chunks are parsed (on worker threads for a large input) and built into
// the mesh in file order; the progress counts the bytes of the chunks built,
// not those read ahead.
ReadResult readChunks(chunked::ChunkSource& source, Mesh& mesh, const ObjReadOptions& options) {
    ObjBuilder builder(mesh, options);
    {
        const progress::Phase parse(0.0, kObjParsedShare);
        const unsigned workers = chunked::workersFor(source.size(), options.chunkBytes, options.workers);
        std::size_t builtBytes = 0;
        chunked::ParallelRead<ObjChunkParser>(source, workers)
            .run([&](const ObjChunk& chunk, const chunked::ChunkInfo& info) {
                if (!builder.add(chunk)) return false;
                builtBytes += info.bytes;
                progress::report(std::min(builtBytes, source.size()), source.size());
                return true;
            });
    }
    return builder.finish();
}

}  // namespace

ReadResult readObj(const std::string& fileName, Mesh& mesh) { return readObj(fileName, mesh, ObjReadOptions()); }

ReadResult readObjText(std::string_view text, Mesh& mesh) { return readObjText(text, mesh, ObjReadOptions()); }

ReadResult readObj(const std::string& fileName, Mesh& mesh, const ObjReadOptions& options) {
    mesh.hasUV = false;
    if (options.textureCorners != nullptr) *options.textureCorners = {};
    if (options.faceCorners != nullptr) options.faceCorners->clear();
    // Only regular files: a FIFO, a device or a folder is refused at once.
    const int fd = openRegularFile(fileName);
    if (fd < 0) return kReadFailed;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return kReadFailed;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    chunked::ChunkSource source(fd, size, options.chunkBytes);
    const progress::Work work(size);
    const ReadResult r = readChunks(source, mesh, options);
    ::close(fd);
    return r;
}

ReadResult readObjText(std::string_view text, Mesh& mesh, const ObjReadOptions& options) {
    mesh.hasUV = false;
    if (options.textureCorners != nullptr) *options.textureCorners = {};
    if (options.faceCorners != nullptr) options.faceCorners->clear();
    chunked::ChunkSource source(text, options.chunkBytes);
    const progress::Work work(text.size());
    return readChunks(source, mesh, options);
}
