#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Zip archives: packing files into a new archive, reading every entry of an archive, unpacking
// an archive below a directory. Every failure is a std::runtime_error ending with the zip
// library's own text where it has one.
namespace qov::zip {

/// Receives an entry's bytes. It is called once per entry with no data, and answers whether it
/// wants the entry's data; then with each chunk, in order, for as long as it answers true.
using WriterFn =
    std::function<bool(const std::string& name, const std::vector<unsigned char>& data)>;

/// Called with the whole percentage done, 0 to 100, while an archive is written.
using ProgressFn = std::function<void(int)>;

/// Creates (or replaces) the archive at archivePath holding the files root/name under the
/// relative entry names given; progress may be empty.
void compress(const std::vector<std::string>& names, const std::string& root,
              const std::string& archivePath, const ProgressFn& progress);

/// Reads an archive held in memory; the caller keeps the bytes.
void decompress(const void* data, std::size_t size, const WriterFn& writer);
/// Reads an archive file.
void decompress(const std::string& archivePath, const WriterFn& writer);

/// The first bytes of one entry of an archive held in memory.
struct EntryStart {
    std::vector<unsigned char> bytes; ///< at most the limit asked for
    bool cut = false;                 ///< the entry holds more than that
};

/// Inflates the entry with exactly this name no further than `limit` bytes and one more
/// (to tell whether it was cut); an archive without such an entry gives no bytes, uncut.
EntryStart readEntryStart(const void* data, std::size_t size, const std::string& name,
                          std::size_t limit);

/// Unpacks every entry below directory. Entry names that are absolute, hold "..", or resolve
/// outside the directory (through a link already there) are refused.
void decompressToDirectory(const void* data, std::size_t size, const std::string& directory);
void decompressToDirectory(const std::string& archivePath, const std::string& directory);

/// Other names: decompressToDirectory of an archive in memory, decompress with a writer.
void decompress(const void* data, std::size_t size, const std::string& directory);
void readArchive(const void* data, std::size_t size, const WriterFn& writer);

} // namespace qov::zip
