#include "app/Batch.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <set>
#include <system_error>
#include <vector>

#include "app/BackgroundRelease.h"
#include "distortion/Distortion.h"
#include "distortion/DistortionCsv.h"
#include "io/MeshWriters.h"
#include "io/NumberText.h"
#include "io/OpenFile.h"
#include "io/OutputFile.h"
#include "io/ReadResult.h"
#include "io/SideFiles.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Parallel.h"

namespace batch {
namespace {

// ---- the command line ----

enum class Command { Report, Measure, Convert };

// A file named on the command line; `withSeams` when "--seams" came before
// it, to open it as File > Open with UV seams does.
struct FileToOpen {
    std::string name;
    bool withSeams = false;
};

struct Options {
    Command command = Command::Report;
    std::vector<FileToOpen> files;
    std::optional<std::string> csvDir;
    std::optional<std::string> table;
    unsigned threads = 0;  // 0: as many as the window would use
};

void usageError(const std::string& message) {
    console::err("vedu: " + console::printable(message));
    console::err("Try 'vedu --help' for more information.");
}

bool parseThreads(std::string_view text, unsigned& threads) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0) return false;
    threads = value;
    return true;
}

// The value of an option given as "--name VALUE" or "--name=VALUE", taken
// from the arguments; nullopt (with the usage message) when it is missing.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name) {
    const std::string& a = args[i];
    if (a.size() > name.size() && a[name.size()] == '=') return a.substr(name.size() + 1);
    if (i + 1 >= args.size()) {
        usageError(std::string(name) + " needs a value");
        return std::nullopt;
    }
    return args[++i];
}

bool isOption(std::string_view a, std::string_view name) {
    return a == name || (a.size() > name.size() && a.starts_with(name) && a[name.size()] == '=');
}

std::optional<Options> parse(const std::vector<std::string>& args) {
    Options o;
    const std::string& word = args[0];
    o.command = word == "report" ? Command::Report : word == "measure" ? Command::Measure : Command::Convert;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            o.files.push_back({a, false});
        } else if (a == "--") {
            optionsEnded = true;
        } else if (isOption(a, "--seams")) {
            const auto value = optionValue(args, i, "--seams");
            if (!value) return std::nullopt;
            o.files.push_back({*value, true});
        } else if (isOption(a, "--threads")) {
            const auto value = optionValue(args, i, "--threads");
            if (!value) return std::nullopt;
            if (!parseThreads(*value, o.threads)) {
                usageError("--threads needs a whole number of at least 1, not '" + *value + "'");
                return std::nullopt;
            }
        } else if (o.command == Command::Measure && isOption(a, "--csv")) {
            o.csvDir = optionValue(args, i, "--csv");
            if (!o.csvDir) return std::nullopt;
        } else if (o.command == Command::Measure && isOption(a, "--table")) {
            o.table = optionValue(args, i, "--table");
            if (!o.table) return std::nullopt;
        } else {
            usageError(word + ": unknown option '" + a + "'");
            return std::nullopt;
        }
    }
    if (o.command == Command::Convert) {
        if (o.files.size() != 2) {
            usageError("convert takes two files: IN (.obj or .con) and OUT");
            return std::nullopt;
        }
        if (o.files[1].withSeams) {
            usageError("convert: --seams names the file to read (IN), not OUT");
            return std::nullopt;
        }
    } else if (o.files.empty()) {
        usageError(word + " needs at least one FILE");
        return std::nullopt;
    }
    return o;
}

// ---- the document, as File > Open keeps it ----

class Document {
public:
    explicit Document(const Options& options) : threads_(options.threads) {}
    ~Document() {
        // The last mesh goes with the process; freeing it here keeps leak
        // checkers quiet and costs little next to reading it.
        mesh_.reset();
        release_.wait();
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const Mesh* mesh() const { return mesh_.get(); }

    // Opens the file as File > Open does (File > Open with UV seams when it
    // asks for them) and prints what it prints, the warning box's text on
    // stderr and the result line. The result code.
    ReadResult open(const FileToOpen& file) {
        const std::string& name = file.name;
        const std::string shown = console::printable(name);
        console::out("\nMesh " + shown);
        ReadResult result = kReadFailed;
        const OpenKind kind = openKind(name);
        if (kind == OpenKind::Mesh) {
            drop();
            auto read = std::make_unique<Mesh>();
            ObjReadOptions options;
            // Helper threads parse ahead of the one that builds the mesh.
            if (threads_ != 0) options.workers = static_cast<int>(threads_) - 1;
            result = file.withSeams ? readMeshFileWithSeams(name, read, options)
                                    : readMeshFile(name, *read, options);
            // A failed read leaves an unfinished mesh; it never becomes the document.
            if (result == kReadSuccess) {
                mesh_ = std::move(read);
            } else {
                keep(std::move(read));
            }
        }
        if (kind == OpenKind::FaceList && readFaceListFile(name, mesh_.get())) {
            result = kReadSuccess;
        }
        if (kind == OpenKind::TexCoords && mesh_ != nullptr && readTexCoordListFile(name, *mesh_)) {
            result = kReadSuccess;
        }
        if (const char* failure = openFailureText(kind, result)) {
            console::err("vedu: " + shown + ": " + failure);
        }
        console::out("vedu: " + shown + ": result " + std::to_string(result));
        return result;
    }

private:
    // The mesh being replaced is freed on another thread while the next
    // one is read, unless the work is to stay on one thread.
    void drop() { keep(std::move(mesh_)); }

    void keep(std::unique_ptr<Mesh> old) {
        if (old == nullptr) return;
        if (threads_ == 1) {
            old.reset();
        } else {
            release_.release({std::shared_ptr<Mesh>(std::move(old))});
        }
    }

    unsigned threads_;
    std::unique_ptr<Mesh> mesh_;
    BackgroundRelease release_;
};

// ---- measure ----

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string number(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? std::string() : value > 0 ? "inf" : "-inf";
    char text[numtext::kNumberTextMax];
    return std::string(text, numtext::roundTrip(text, value));
}

// One row of the table: the file, the open mesh's counts and, when it was
// measured, the summary's figures (the average stretch as its square root,
// as the summary shows it), then the result code.
std::string tableRow(const std::string& name, const Mesh* mesh, const distortion::Measures* measures,
                     ReadResult result) {
    std::string row = csvField(name);
    if (mesh != nullptr) {
        row += ',' + std::to_string(mesh->faceCount()) + ',' + std::to_string(mesh->edgeCount()) + ',' +
               std::to_string(mesh->vertexCount());
    } else {
        row += ",,,";
    }
    const bool measured = measures != nullptr &&
                          measures->degenerateFaces.size() < static_cast<std::size_t>(mesh->faceCount());
    if (measured) {
        const distortion::Statistics& s = measures->statistics;
        for (const double v : {s.averageQuasiConformal, std::sqrt(s.averageStretchSq), s.minAreaRatio,
                               s.maxAreaRatio, s.maxQuasiConformal, s.maxStretchSq}) {
            row += ',' + number(v);
        }
    } else {
        row += ",,,,,,";
    }
    row += ',';
    if (measures != nullptr) row += std::to_string(measures->degenerateFaces.size());
    row += ',' + std::to_string(result);
    return row;
}

// The name of `file` without its folder and its ending.
std::string stem(const std::string& file) { return std::filesystem::path(file).stem().string(); }

bool writeTable(const std::string& path, const std::vector<std::string>& rows) {
    OutputFile file(path);
    if (!file.isOpen()) return false;
    std::ostream& out = file.stream();
    out << kTableHeader << "\r\n";
    for (const std::string& row : rows) out << row << "\r\n";
    return file.commit();
}

int runMeasure(const Options& o) {
    Document document(o);
    bool failed = false;
    std::vector<std::string> rows;
    std::set<std::string> tablesWritten;  // per-face tables of this run, by path
    if (o.csvDir) {
        std::error_code ec;
        std::filesystem::create_directories(*o.csvDir, ec);
        if (ec || !std::filesystem::is_directory(*o.csvDir, ec)) {
            console::err("vedu: " + console::printable(*o.csvDir) + ": cannot make the folder for the tables");
            return kExitFailed;
        }
    }
    for (const FileToOpen& file : o.files) {
        const std::string& name = file.name;
        const ReadResult result = document.open(file);
        failed = failed || result != kReadSuccess;
        const Mesh* mesh = document.mesh();
        // What Error plots > Compute distortion prints for the open mesh.
        std::optional<distortion::Measures> measures;
        if (mesh == nullptr) {
            console::out("No mesh loaded. ");
        } else if (!mesh->hasUV) {
            console::out("Mesh has no UV. ");
        } else {
            measures = distortion::measureDistortion(*mesh);
            for (const std::string& line : distortion::reportLines(measures->statistics)) console::out(line);
        }
        if (o.csvDir && measures) {
            const std::string path = (std::filesystem::path(*o.csvDir) / (stem(name) + ".csv")).string();
            if (!tablesWritten.insert(path).second) {
                // Two files of one name in different folders: the table of
                // the first is kept rather than silently replaced.
                console::err("vedu: " + console::printable(path) +
                             ": written for an earlier file of the same name; not replaced.");
                failed = true;
            } else if (!distortion::writeDistortionCsv(path, *mesh, *measures)) {
                console::err("vedu: " + console::printable(path) + ": Error saving file.");
                failed = true;
            }
        }
        if (o.table) rows.push_back(tableRow(name, mesh, measures ? &*measures : nullptr, result));
    }
    if (o.table && !writeTable(*o.table, rows)) {
        console::err("vedu: " + console::printable(*o.table) + ": Error saving file.");
        failed = true;
    }
    return failed ? kExitFailed : kExitSuccess;
}

int runReport(const Options& o) {
    Document document(o);
    bool failed = false;
    for (const FileToOpen& file : o.files) {
        failed = document.open(file) != kReadSuccess || failed;
    }
    return failed ? kExitFailed : kExitSuccess;
}

// ---- convert ----

enum class Writer { None, Picture, Obj, Normals, Xml, Spherical, TexCoords, FaceList };

// The writer File > Save Mesh or the parameterization save would take for
// `name`; each ending on its own, as there.
Writer writerFor(const std::string& name) {
    if (name.ends_with(".eps") || name.ends_with(".png")) return Writer::Picture;
    if (name.ends_with(".obj")) return Writer::Obj;
    if (name.ends_with(".n")) return Writer::Normals;
    if (name.ends_with(".xml")) return Writer::Xml;
    if (name.ends_with(".spa")) return Writer::Spherical;
    if (name.ends_with(".vt")) return Writer::TexCoords;
    if (name.ends_with(".fc")) return Writer::FaceList;
    return Writer::None;
}

int runConvert(const Options& o) {
    const std::string& in = o.files[0].name;
    const std::string& out = o.files[1].name;
    if (!in.ends_with(".obj") && !in.ends_with(".con")) {
        usageError("convert: " + in + ": IN must be a mesh (.obj or .con)");
        return kExitUsage;
    }
    const Writer writer = writerFor(out);
    if (writer == Writer::Picture) {
        usageError("convert: " + out + ": EPS and PNG pictures are drawn by the window's view; save them there");
        return kExitUsage;
    }
    if (writer == Writer::None) {
        usageError("convert: " + out + ": OUT must end in .obj, .n, .xml, .spa, .vt or .fc");
        return kExitUsage;
    }
    Document document(o);
    if (document.open(o.files[0]) != kReadSuccess) return kExitFailed;
    const Mesh* mesh = document.mesh();
    ReadResult result = kReadFailed;
    switch (writer) {
        case Writer::Obj: result = writeObj(out, mesh); break;
        case Writer::Normals: result = writeNormals(out, mesh); break;
        case Writer::Xml: result = writeXml(out, mesh); break;
        case Writer::Spherical: result = writeSphericalXml(out, mesh); break;  // writes out + ".xml"
        case Writer::TexCoords: result = writeTexCoords(out, mesh); break;
        case Writer::FaceList: result = writeFaceList(out, mesh); break;
        case Writer::None:
        case Writer::Picture: break;
    }
    const std::string shown = console::printable(out);
    if (result != kReadSuccess) {
        const bool meshSave = writer == Writer::Obj || writer == Writer::Normals;
        console::err("vedu: " + shown + (meshSave ? ": Error saving file." : ": Error saving UV file."));
    }
    console::out("vedu: " + shown + ": result " + std::to_string(result));
    return result == kReadSuccess ? kExitSuccess : kExitFailed;
}

}  // namespace

bool isSubcommand(std::string_view word) { return word == "report" || word == "measure" || word == "convert"; }

int run(const std::vector<std::string>& arguments) {
    if (arguments.empty() || !isSubcommand(arguments[0])) {
        usageError("no subcommand");
        return kExitUsage;
    }
    const std::optional<Options> options = parse(arguments);
    if (!options) return kExitUsage;
    // Every pass over a mesh, and the readers' helpers, count on no more
    // processors than asked for, while the command runs.
    const unsigned before = parallel::processorLimit.load(std::memory_order_relaxed);
    if (options->threads != 0) parallel::processorLimit.store(options->threads, std::memory_order_relaxed);
    int status = kExitUsage;
    switch (options->command) {
        case Command::Report: status = runReport(*options); break;
        case Command::Measure: status = runMeasure(*options); break;
        case Command::Convert: status = runConvert(*options); break;
    }
    parallel::processorLimit.store(before, std::memory_order_relaxed);
    return status;
}

}  // namespace batch
