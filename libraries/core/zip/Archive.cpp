/*
 * Packs files into zip archives and reads them back through libzip, turning the library's error
 * codes into exceptions. Reading opens an archive from memory or from a path, then walks its
 * entries and hands each one to a writer callback, first with no data and then in chunks.
 * Unpacking to a directory is the same walk with FileWriter as the callback. An open archive is
 * held by a pointer that discards it, so leaving by an exception drops it unwritten, and
 * closeArchive is the normal way to finish.
 */
#include "core/zip/Archive.h"

#include <zip.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace qov::zip {

namespace {

namespace fs = std::filesystem;

// The most bytes a writer is handed in one call.
constexpr std::size_t readBufferSize = 65536;

// zip_discard frees the archive without writing changes, which suits both a failed write and an
// abandoned read.
struct Discard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, Discard>;

// File handles live in a narrower scope than their archive, so they are closed before the archive
// is closed or discarded.
struct CloseFile {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using FilePtr = std::unique_ptr<zip_file_t, CloseFile>;

/// A libzip error record that is released on every path.
class Error {
public:
    Error() { zip_error_init(&error); }
    // For codes that stand for a system error libzip picks up errno here, so build this right
    // after the failing call, before anything else can change errno.
    explicit Error(int code) { zip_error_init_with_code(&error, code); }
    ~Error() { zip_error_fini(&error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    zip_error_t* get() { return &error; }
    // The C string belongs to the record. Returning a std::string copies it, so calling text() on
    // a temporary Error is fine.
    std::string text() { return zip_error_strerror(&error); }

private:
    zip_error_t error;
};

std::string archiveError(zip_t* archive) {
    return zip_strerror(archive);
}

/// Writes the archive out; a failed write discards it.
void closeArchive(ArchivePtr archive) {
    if (zip_close(archive.get()) != 0) {
        // The text lives in the archive, which the pointer discards.
        throw std::runtime_error("Failed to close archive: " + archiveError(archive.get()));
    }
    // A successful zip_close has already freed the archive, so the pointer has to let go of it or
    // it would be freed twice.
    archive.release();
}

/// Names that stay below whatever root they are joined to.
bool isRelativeInside(const std::string& name) {
    // Works on the name alone, without looking at the disk. "a/../inside" is refused although it
    // would land inside, because one ".." part is enough. An empty name passes; FileWriter::write
    // turns that down itself.
    const fs::path path(name);
    return !path.has_root_path() && std::none_of(path.begin(), path.end(),
                                                 [](const fs::path& part) { return part == ".."; });
}

std::runtime_error unsafeName(const std::string& name) {
    return std::runtime_error("Refusing unsafe archive entry name '" + name + "'");
}

/// Whether path lies at or below root, both resolved.
bool isWithin(const fs::path& path, const fs::path& root) {
    // Compares whole path elements, so "/a/bc" is not within "/a/b" as a plain text prefix test
    // would claim. It holds when every element of root is matched, which includes path being root
    // itself.
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

fs::path resolved(const fs::path& path) {
    // weakly_canonical follows links in the part that exists and tidies the rest, so the path need
    // not exist yet. Made absolute first, because a relative path with no existing part could stay
    // relative and never match the root.
    fs::path result = fs::weakly_canonical(fs::absolute(path));
    // "dir/" resolves with an empty last element, which no path below it shares.
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return result;
}

/// Reports compression progress; an exception of the caller's function must not cross libzip.
struct Progress {
    // Only a reference: the caller's function has to outlive the writing of the archive.
    const ProgressFn& function;
    std::exception_ptr error;

    // A static member, to fit libzip's C callback; state is the Progress object registered in
    // compress. After the first exception later calls do nothing, while libzip carries on writing.
    static void report(zip_t*, double fraction, void* state) {
        auto& self = *static_cast<Progress*>(state);
        if (self.error) {
            return;
        }
        try {
            // The cast cuts off the fraction: 0.999 reports 99, and only 1.0 reports 100.
            self.function(static_cast<int>(fraction * 100.0));
        } catch (...) {
            self.error = std::current_exception();
        }
    }
};

// Stops at the first name that fails and leaves the earlier ones queued in the archive; compress
// decides what becomes of them.
void addFiles(zip_t* archive, const std::vector<std::string>& names, const std::string& root) {
    for (const auto& name : names) {
        // Entry names are relative: an archive never names a place outside where it is unpacked.
        if (!isRelativeInside(name)) {
            throw unsafeName(name);
        }
        const std::string path = (fs::path(root) / name).string();
        // Start 0 and length 0: the whole file.
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, 0);
        if (source == nullptr) {
            throw std::runtime_error("Failed to create zip source from file " + path + " : " +
                                     archiveError(archive));
        }
        // The library only opens the file when the archive is written; a file that cannot be
        // read would then fail the whole archive. Asking for its size finds that now.
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(source, &stat) < 0) {
            // The text is cached in the error record; a copy we own frees it.
            zip_error_t error;
            zip_error_init(&error);
            zip_error_set(&error, zip_error_code_zip(zip_source_error(source)),
                          zip_error_code_system(zip_source_error(source)));
            // The text is copied out before the record and the source are released, since the
            // exception is built after both are gone.
            const std::string why = zip_error_strerror(&error);
            zip_error_fini(&error);
            zip_source_free(source);
            throw std::runtime_error("Failed to create zip source from file " + path + " : " + why);
        }
        // With ZIP_FL_OVERWRITE a name given twice replaces the earlier entry instead of failing.
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            // The archive takes over the source only when the add succeeds, so after a failure it
            // is still ours to free.
            zip_source_free(source);
            throw std::runtime_error("Failed to add file to archive " + path + " : " +
                                     archiveError(archive));
        }
    }
}

void readEntry(zip_t* archive, zip_uint64_t index, const std::string& name,
               const WriterFn& writer) {
    FilePtr file(zip_fopen_index(archive, index, 0));
    if (!file) {
        throw std::runtime_error("Failed to open archive file " + name + " : " +
                                 archiveError(archive));
    }
    std::vector<unsigned char> buffer;
    for (;;) {
        // Back to full size each round, because the previous round shrank the buffer to what it
        // had read. With full reads, 200000 bytes arrive as three chunks of 65536 and one of 3392.
        buffer.resize(readBufferSize);
        const zip_int64_t count = zip_fread(file.get(), buffer.data(), buffer.size());
        if (count < 0) {
            throw std::runtime_error("Failed to read file " + name + " : " +
                                     zip_file_strerror(file.get()));
        }
        // libzip compares the checksum when it reaches the end of the data, so damage can surface
        // as a failed read only if the writer keeps accepting up to here.
        if (count == 0) {
            return;
        }
        // The count is above 0 here, so a chunk is never empty and an empty vector can only mean
        // the opening call of an entry.
        buffer.resize(static_cast<std::size_t>(count));
        if (!writer(name, buffer)) {
            return;
        }
    }
}

// Takes over the archive, so an exception thrown by the writer discards it on the way out.
void readEntries(ArchivePtr archive, const WriterFn& writer) {
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) {
        throw std::runtime_error("Failed to get the number of entries from archive: " +
                                 archiveError(archive.get()));
    }
    const std::vector<unsigned char> none;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
            throw std::runtime_error("Failed to stat file: " + archiveError(archive.get()));
        }
        const std::string name = stat.name != nullptr ? stat.name : "";
        const bool wanted = writer(name, none);
        // An entry of size 0 is never opened; its opening call is all the writer gets.
        if (wanted && stat.size != 0) {
            readEntry(archive.get(), static_cast<zip_uint64_t>(index), name, writer);
        }
    }
    closeArchive(std::move(archive));
}

ArchivePtr openMemory(const void* data, std::size_t size) {
    Error error;
    // The 0 tells libzip not to free the data. It is not copied either, so the caller's bytes have
    // to stay in place until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, error.get());
    if (source == nullptr) {
        throw std::runtime_error("Failed to create source buffer: " + error.text());
    }
    ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, error.get()));
    if (!archive) {
        // A failed open does not take over the source. The error text is kept in a separate record
        // and stays readable after this.
        zip_source_free(source);
        throw std::runtime_error("Failed to open archive: " + error.text());
    }
    return archive;
}

ArchivePtr openFile(const std::string& path) {
    int code = 0;
    ArchivePtr archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        throw std::runtime_error("Failed to open archive: " + Error(code).text());
    }
    return archive;
}

/// The writer that unpacks entries into files below a directory.
class FileWriter {
public:
    // The parameter has been moved from by the time resolvedRoot is computed, hence this->root.
    // This relies on root being declared before resolvedRoot.
    explicit FileWriter(std::string root)
        : root(std::move(root)), resolvedRoot(resolved(this->root)) {}

    // The function refers back to this object, which therefore has to outlive it; unpack keeps
    // both in one scope.
    WriterFn function() {
        return [this](const std::string& name, const std::vector<unsigned char>& data) {
            return write(name, data);
        };
    }

    // Needed after the last entry: the stream's destructor would close the file too, but would
    // swallow a failed write.
    void finish() { closeStream(); }

private:
    bool write(const std::string& name, const std::vector<unsigned char>& data) {
        // Has to come before the comparison with current, which starts out empty: an empty name
        // would match it and be appended to a stream that was never opened.
        if (name.empty()) {
            throw std::runtime_error("Decompress WriterFn received empty file path");
        }
        if (name == current) {
            append(data);
            return true;
        }
        const fs::path destination = fs::path(root) / name;
        // Checked before any directory is made, so a link already in the tree cannot lead out.
        if (!isRelativeInside(name) || !isWithin(resolved(destination), resolvedRoot)) {
            throw unsafeName(name);
        }
        // For "e/f/" the parent path is "e/f" below the root, so this makes the directory the
        // entry names as well as missing parents of files.
        fs::create_directories(destination.parent_path());
        const fs::path last = destination.filename();
        if (last.empty() || last == ".") {
            return true; // a directory entry
        }
        // Comes before current changes, so that a failure to finish the previous file is reported
        // under that file's name.
        closeStream();
        // Closing with no file open, as before the first file, leaves failbit set.
        stream.clear();
        stream.open(destination, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!stream.is_open()) {
            throw std::runtime_error("Failed to create file " + destination.string());
        }
        current = name;
        append(data);
        return true;
    }

    // A failed write does not throw here; it stays in the stream's state until closeStream looks
    // at it.
    void append(const std::vector<unsigned char>& data) {
        stream.write(reinterpret_cast<const char*>(data.data()),
                     static_cast<std::streamsize>(data.size()));
    }

    void closeStream() {
        // close() on a stream without a file sets failbit itself, so a failure counts only if a
        // file was open.
        const bool wasOpen = stream.is_open();
        stream.close();
        // Data still buffered fails only here, and then sets failbit rather than badbit.
        if (wasOpen && stream.fail()) {
            throw std::runtime_error("Failed to write file " + (fs::path(root) / current).string());
        }
    }

    std::string root;
    fs::path resolvedRoot;
    std::ofstream stream;
    std::string current;
};

// Source is a callable that runs a whole decompress with the writer it is given. finish is reached
// only if that returns normally.
template <class Source>
void unpack(const Source& source, const std::string& directory) {
    FileWriter writer(directory);
    source(writer.function());
    writer.finish();
}

} // namespace

void compress(const std::vector<std::string>& names, const std::string& root,
              const std::string& archivePath, const ProgressFn& progress) {
    int code = 0;
    // The new archive reaches the disk only at zip_close, so a missing parent directory is
    // reported there and not here.
    ArchivePtr archive(
        zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE | ZIP_CHECKCONS, &code));
    if (!archive) {
        throw std::runtime_error("Failed to create/open archive: " + Error(code).text());
    }
    try {
        addFiles(archive.get(), names, root);
    } catch (...) {
        // The entries added so far are still written; if that fails too, nothing is.
        if (zip_close(archive.get()) == 0) {
            archive.release();
        }
        throw;
    }
    Progress state{progress, nullptr};
    if (progress) {
        // 0.01 asks for a report about once per percent. state is passed by address and stays
        // alive until closeArchive returns.
        zip_register_progress_callback_with_state(archive.get(), 0.01, &Progress::report, nullptr,
                                                  &state);
    }
    closeArchive(std::move(archive));
    // Rethrown once the archive has been written, so a throwing progress function does not undo
    // the archive. If the write itself fails, closeArchive's exception is the one the caller sees.
    if (state.error) {
        std::rethrow_exception(state.error);
    }
}

void decompress(const void* data, std::size_t size, const WriterFn& writer) {
    readEntries(openMemory(data, size), writer);
}

void decompress(const std::string& archivePath, const WriterFn& writer) {
    readEntries(openFile(archivePath), writer);
}

EntryStart readEntryStart(const void* data, std::size_t size, const std::string& name,
                          std::size_t limit) {
    ArchivePtr archive = openMemory(data, size);
    EntryStart start;
    // Without flags the match is exact, including case. A negative index means no such entry,
    // which leaves start empty and is not an error.
    const zip_int64_t index = zip_name_locate(archive.get(), name.c_str(), 0);
    if (index >= 0) {
        FilePtr file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file) {
            throw std::runtime_error("Failed to open archive file " + name + " : " +
                                     archiveError(archive.get()));
        }
        // One byte past the limit tells a cut entry from one that fits exactly.
        const std::size_t wanted = limit + 1;
        start.bytes.resize(wanted);
        std::size_t filled = 0;
        // A read may return less than asked, so it repeats until the buffer is full or the entry
        // ends. With limit 1, the entry "o" fills 1 of 2 bytes and is uncut; with limit 4096, a
        // longer entry fills 4097, is cut and shrinks to 4096.
        while (filled < wanted) {
            const zip_int64_t count =
                zip_fread(file.get(), start.bytes.data() + filled, wanted - filled);
            if (count < 0) {
                throw std::runtime_error("Failed to read file " + name + " : " +
                                         zip_file_strerror(file.get()));
            }
            if (count == 0) {
                break;
            }
            filled += static_cast<std::size_t>(count);
        }
        start.cut = filled > limit;
        start.bytes.resize(std::min(filled, limit));
    }
    closeArchive(std::move(archive));
    return start;
}

void decompressToDirectory(const void* data, std::size_t size, const std::string& directory) {
    // Capturing by reference is enough because unpack runs the lambda before it returns.
    unpack([&](const WriterFn& writer) { decompress(data, size, writer); }, directory);
}

void decompressToDirectory(const std::string& archivePath, const std::string& directory) {
    unpack([&](const WriterFn& writer) { decompress(archivePath, writer); }, directory);
}

void decompress(const void* data, std::size_t size, const std::string& directory) {
    decompressToDirectory(data, size, directory);
}

void readArchive(const void* data, std::size_t size, const WriterFn& writer) {
    decompress(data, size, writer);
}

} // namespace qov::zip
