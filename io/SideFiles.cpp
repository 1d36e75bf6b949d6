#include "io/SideFiles.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "io/InputFile.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

void readFaceList(std::istream& in, Mesh* mesh) {
    int index = 0;
    while (in >> index) {
        if (mesh != nullptr && index >= 0 && index < mesh->faceCount()) {
            mesh->faces[static_cast<std::size_t>(index)]->textured = true;
        }
    }
}

namespace {

// The writer puts three numbers of at most twelve significant digits on a
// line, about sixty characters at the most. A longer line is not one of its.
constexpr std::size_t kMaxWriterLine = 256;

// White space between tokens as `>>` skips it (the line end aside).
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The whole of `token` as a finite number. A plus sign is taken, as `>>`
// takes it; "nan", "inf" and values past the double range are no numbers
// here, as they are none for `>>`.
bool parseNumber(std::string_view token, double& value) {
    if (token.size() > 1 && token.front() == '+' && token[1] != '-' && token[1] != '+') {
        token.remove_prefix(1);
    }
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

enum class LineShape { Blank, ThreeNumbers, Other };

// What one line (without its line end) holds; the numbers when it holds
// exactly three.
LineShape shapeOf(std::string_view line, double (&numbers)[3]) {
    int count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && !isBlank(line[j])) ++j;
        if (count == 3 || !parseNumber(line.substr(i, j - i), numbers[count])) {
            return LineShape::Other;
        }
        ++count;
        i = j;
    }
    return count == 0 ? LineShape::Blank : (count == 3 ? LineShape::ThreeNumbers : LineShape::Other);
}

// Serves `prefix` first and then what `rest` still holds, so that the text
// already looked at is read again ahead of the remainder of the file.
class PrefixedBuffer : public std::streambuf {
public:
    PrefixedBuffer(std::string prefix, std::streambuf* rest) : prefix_(std::move(prefix)), rest_(rest) {
        setg(prefix_.data(), prefix_.data(), prefix_.data() + prefix_.size());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        const std::streamsize got = rest_->sgetn(chunk_, sizeof chunk_);
        if (got <= 0) {
            return traits_type::eof();
        }
        setg(chunk_, chunk_, chunk_ + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string prefix_;
    std::streambuf* rest_;
    char chunk_[1 << 14];
};

// The tag u v layout: per vertex one token that is skipped, then u and v.
void readTagUV(std::istream& in, Mesh& mesh) {
    std::string tag;
    for (Vertex* vertex : mesh.vertices) {
        double u = 0.0;
        double v = 0.0;
        if (!(in >> tag >> u >> v)) {
            break;
        }
        vertex->texCoord.x = u;
        vertex->texCoord.y = v;
    }
}

}  // namespace

// The list Save Parameterization writes has no tag: "u v w" on each line.
// The two layouts cannot be told apart by reading tokens, so the start of
// the file is looked at line by line first (as many lines as the mesh has
// vertices, kept in memory): when every non-blank one of them holds exactly
// three numbers and the first number of some line is not a whole number,
// no tag column can be meant, and the file is the writer's. Anything else,
// a first column of whole numbers included, is read as tag u v from the
// start of the text looked at, exactly as the tag layout always was.
void readTexCoordList(std::istream& in, Mesh& mesh) {
    const std::size_t vertexCount = mesh.vertices.size();
    std::streambuf* buffer = in.rdbuf();
    std::string seen;  // the text looked at, byte for byte
    std::vector<Vector3> uvw;
    bool writerShape = buffer != nullptr;
    bool fractionalFirst = false;
    std::size_t lineStart = 0;
    while (writerShape && uvw.size() < vertexCount) {
        const std::streambuf::int_type c = buffer->sbumpc();
        const bool atEnd = std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof());
        if (atEnd || c == '\n') {
            double numbers[3] = {0.0, 0.0, 0.0};
            const std::string_view line(seen.data() + lineStart, seen.size() - lineStart);
            switch (shapeOf(line, numbers)) {
            case LineShape::Blank:
                break;
            case LineShape::ThreeNumbers:
                uvw.emplace_back(numbers[0], numbers[1], numbers[2]);
                fractionalFirst = fractionalFirst || std::floor(numbers[0]) != numbers[0];
                break;
            case LineShape::Other:
                writerShape = false;
                break;
            }
            if (atEnd) {
                break;
            }
            seen.push_back('\n');
            lineStart = seen.size();
            continue;
        }
        seen.push_back(std::streambuf::traits_type::to_char_type(c));
        if (seen.size() - lineStart > kMaxWriterLine) {
            writerShape = false;
        }
    }

    if (writerShape && fractionalFirst) {
        for (std::size_t i = 0; i < uvw.size(); ++i) {
            mesh.vertices[i]->texCoord = uvw[i];
        }
        console::out("Texture coordinates read as u v w per vertex.");
    } else if (buffer != nullptr) {
        PrefixedBuffer replay(std::move(seen), buffer);
        std::istream tagged(&replay);
        readTagUV(tagged, mesh);
    }
    mesh.hasUV = true;
}

bool readFaceListFile(const std::string& path, Mesh* mesh) {
    InputFile file(path);
    if (!file.isOpen()) {
        return false;
    }
    readFaceList(file.stream(), mesh);
    return true;
}

bool readTexCoordListFile(const std::string& path, Mesh& mesh) {
    InputFile file(path);
    if (!file.isOpen()) {
        return false;
    }
    readTexCoordList(file.stream(), mesh);
    return true;
}
