/*
 * Exercises the archive functions on real files in a scratch directory made afresh for each test.
 * The fixture writes two log files, one of them longer than a single read chunk, and tests pack
 * them with compress or craft archives through libzip directly where the library would refuse the
 * names. Results are examined either through a Recorder, which notes each writer call, or by
 * unpacking and comparing the directory tree. Failures are compared as message text captured by
 * errorOf.
 */
#include "core/zip/Archive.h"
#include "core/testsupport/ErrorOf.h"
#include "core/testsupport/FileSizeLimit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qov::zip {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::StartsWith;
using Bytes = std::vector<unsigned char>;

void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content is on disk when the
    // function returns.
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, so a comparison with "" does not prove
// that the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes readBytes(const fs::path& path) {
    const std::string text = readFile(path);
    return {text.begin(), text.end()};
}

/// Every path below dir, relative to it.
std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> paths;
    // The iterator does not follow links to directories, so a link is listed but what lies behind
    // it is not.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        paths.insert(fs::relative(entry.path(), dir).string());
    }
    return paths;
}

// A directory entry ignores data. For a symlink, data holds the text of the link, as zip archives
// store it.
struct Entry {
    std::string name;
    std::string data;
    bool directory = false;
    bool symlink = false;
};

/// Writes an archive with libzip directly, so that names the library would refuse can be made.
void buildArchive(const fs::path& path, const std::vector<Entry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // The ASSERT_ macros return from the function they stand in, so this helper has to return
    // void, and a failure here ends the helper but not the calling test.
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries) {
        zip_int64_t index = 0;
        if (entry.directory) {
            // libzip adds a closing slash to a directory name that lacks one, so "d" is stored as
            // "d/".
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The source points at the entry's data without copying it, so entries must stay alive
            // until zip_close below has written them.
            zip_source_t* source =
                zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        // Stored without compression, so that a test can find the content in the archive's bytes
        // and damage it there.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (entry.symlink) {
            // Unix entries keep their file mode in the upper 16 bits of the external attributes,
            // hence the shift; S_IFLNK marks the entry as a link.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
}

/// Everything a writer was given, in call order.
struct Recorder {
    // The name and size of each call. Size 0 marks an entry's opening call, as later chunks are
    // never empty.
    std::vector<std::pair<std::string, std::size_t>> calls;
    std::map<std::string, std::string> data;
    // Decides what the writer returns; unless replaced, it accepts everything. The number it gets
    // is the count of calls so far, not the size of the chunk.
    std::function<bool(const std::string&, std::size_t)> answer = [](const auto&, auto) {
        return true;
    };

    WriterFn function() {
        // Holds a pointer to this Recorder, which must not be moved or destroyed while the
        // function is in use.
        return [this](const std::string& name, const Bytes& chunk) {
            calls.emplace_back(name, chunk.size());
            // Recorded before answer is asked, so a chunk that is then answered with false is
            // still kept, and an answer can look at the data received up to now. The opening call
            // already creates an empty item for the name.
            data[name].append(chunk.begin(), chunk.end());
            return answer(name, calls.size());
        };
    }
    // One name per opening call, so entries appear here in archive order even if their data was
    // declined.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& [name, size] : calls) {
            if (size == 0) {
                result.push_back(name);
            }
        }
        return result;
    }
};

using qov::test::errorOf;
using qov::test::FileSizeLimit;

class ZipArchive : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test name and process id keep tests that run side by side out of each other's files;
        // leftovers under the same name are cleared first.
        base =
            fs::path(::testing::TempDir()) / ("qov-zip-" + test + "-" + std::to_string(getpid()));
        fs::remove_all(base);
        root = base / "root";
        // Named but not created: unpacking has to make it.
        target = base / "target";
        fs::create_directories(root);
        writeFile(root / "a.log", "alpha\n");
        for (int i = 0; i < 200000; ++i) {
            // The pattern repeats every 251 bytes, which does not divide the 65536-byte chunk, as
            // 65536 % 251 is 25. A lost, repeated or swapped chunk would therefore shift the
            // content and show up in a comparison.
            big.push_back(static_cast<char>(i * 7 % 251));
        }
        writeFile(root / "2020-01" / "b.log", big);
    }
    void TearDown() override { fs::remove_all(base); }

    fs::path makeLogArchive() {
        const fs::path archive = base / "logs.zip";
        // The empty braces give a progress function that holds nothing, which compress accepts.
        compress({"a.log", "2020-01/b.log"}, root.string(), archive.string(), {});
        return archive;
    }

    fs::path base;
    fs::path root;
    fs::path target;
    std::string big;
};

TEST_F(ZipArchive, RoundTripsThroughEveryReader) {
    const fs::path archive = base / "logs.zip";
    std::vector<int> progress;
    compress({"a.log", "2020-01/b.log"}, root.string(), archive.string(),
             [&](int percent) { progress.push_back(percent); });
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);

    Recorder fromFile;
    decompress(archive.string(), fromFile.function());
    EXPECT_EQ(fromFile.names(), (std::vector<std::string>{"a.log", "2020-01/b.log"}));
    EXPECT_EQ(fromFile.data["a.log"], "alpha\n");
    EXPECT_EQ(fromFile.data["2020-01/b.log"], big);
    // Each entry opens with an empty call, then comes in chunks of at most 64 KiB.
    ASSERT_GE(fromFile.calls.size(), 3u);
    EXPECT_EQ(fromFile.calls[0], std::make_pair(std::string("a.log"), std::size_t{0}));
    // Call 0 opens a.log, call 1 brings its 6 bytes, and call 2 opens the second entry.
    EXPECT_EQ(fromFile.calls[2].second, 0u);
    for (const auto& [name, size] : fromFile.calls) {
        EXPECT_LE(size, 65536u) << name;
    }

    const Bytes bytes = readBytes(archive);
    Recorder fromMemory;
    decompress(bytes.data(), bytes.size(), fromMemory.function());
    // Compares chunk sizes as well as names, so both sources have to be cut at the same places.
    EXPECT_EQ(fromMemory.calls, fromFile.calls);
    Recorder aliased;
    readArchive(bytes.data(), bytes.size(), aliased.function());
    EXPECT_EQ(aliased.calls, fromFile.calls);

    decompressToDirectory(archive.string(), (target / "file").string());
    decompressToDirectory(bytes.data(), bytes.size(), (target / "memory").string());
    decompress(bytes.data(), bytes.size(), (target / "alias").string());
    // Each form has its own directory below target, so none can pass on files left by another.
    // "2020-01" has no entry of its own and appears as the parent of b.log.
    for (const char* form : {"file", "memory", "alias"}) {
        EXPECT_EQ(tree(target / form), (std::set<std::string>{"a.log", "2020-01", "2020-01/b.log"}))
            << form;
        EXPECT_EQ(readFile(target / form / "a.log"), "alpha\n") << form;
        EXPECT_EQ(readFile(target / form / "2020-01" / "b.log"), big) << form;
    }
}

TEST_F(ZipArchive, CompressingReplacesAnOldArchive) {
    const fs::path archive = makeLogArchive();
    compress({"2020-01/b.log"}, root.string(), archive.string(), {});
    Recorder recorder;
    decompress(archive.string(), recorder.function());
    // a.log was in the old archive, so its absence shows that the file was replaced and not added
    // to.
    EXPECT_EQ(recorder.names(), std::vector<std::string>{"2020-01/b.log"});
}

TEST_F(ZipArchive, CompressFailuresSayWhy) {
    const std::string archive = (base / "out.zip").string();
    const std::string missing = (root / "missing.log").string();
    // A missing file is reported by name, and the entries added before it are still written.
    EXPECT_THAT(errorOf([&] {
                    compress({"a.log", "missing.log"}, root.string(), archive, {});
                }),
                StartsWith("Failed to create zip source from file " + missing + " : "));
    Recorder written;
    decompress(archive, written.function());
    EXPECT_EQ(written.names(), std::vector<std::string>{"a.log"});
    // Here the archive path is an existing directory, so the open itself fails.
    EXPECT_THAT(errorOf([&] { compress({"a.log"}, root.string(), root.string(), {}); }),
                StartsWith("Failed to create/open archive: "));
    EXPECT_THAT(errorOf([&] {
                    // The parent directory is missing, but nothing is written before the close, so
                    // the failure appears there.
                    compress({"a.log"}, root.string(), (base / "none" / "x.zip").string(), {});
                }),
                StartsWith("Failed to close archive: "));
    // The two names with ".." lead to a.log, which exists, so it is the name that is refused and
    // not a missing file.
    for (const std::string name : {"/etc/hostname", "../root/a.log", "2020-01/../../root/a.log"}) {
        EXPECT_EQ(errorOf([&] { compress({name}, root.string(), archive, {}); }),
                  "Refusing unsafe archive entry name '" + name + "'");
    }

    // The caller's exception comes back out instead of crossing the zip library.
    EXPECT_EQ(errorOf([&] {
                  // The exception is held back while libzip finishes the archive and is thrown
                  // again from compress.
                  compress({"a.log"}, root.string(), archive,
                           [](int) { throw std::runtime_error("progress failed"); });
              }),
              "progress failed");
}

TEST_F(ZipArchive, WriterChoosesWhatItReceives) {
    const Bytes bytes = readBytes(makeLogArchive());

    Recorder skipsFirst;
    // Answers false at the opening call, so no data of a.log follows, while the next entry is
    // still offered.
    skipsFirst.answer = [](const std::string& name, std::size_t) { return name != "a.log"; };
    decompress(bytes.data(), bytes.size(), skipsFirst.function());
    EXPECT_EQ(skipsFirst.data["a.log"], "");
    EXPECT_EQ(skipsFirst.data["2020-01/b.log"], big);

    Recorder stopsEarly;
    stopsEarly.answer = [](const std::string& name, std::size_t) {
        return name != "2020-01/b.log";
    };
    decompress(bytes.data(), bytes.size(), stopsEarly.function());
    EXPECT_EQ(stopsEarly.data["2020-01/b.log"], "");

    Recorder oneChunk;
    oneChunk.answer = [&](const std::string& name, std::size_t) {
        // True at the opening call, when nothing is recorded yet, and false once the first chunk
        // is in, which leaves exactly the first 65536 bytes.
        return name != "2020-01/b.log" || oneChunk.data[name].empty();
    };
    decompress(bytes.data(), bytes.size(), oneChunk.function());
    EXPECT_EQ(oneChunk.data["2020-01/b.log"], big.substr(0, 65536));
}

TEST_F(ZipArchive, UnpacksDirectoriesAndEmptyFiles) {
    const fs::path archive = base / "dirs.zip";
    // "g" has no directory entry and has to come from g/h.txt. The empty file gets just the
    // opening call, and that alone has to create it.
    buildArchive(archive,
                 {{"d", "", true}, {"d/empty.txt", ""}, {"e/f/", "", true}, {"g/h.txt", "h"}});
    decompressToDirectory(archive.string(), target.string());
    EXPECT_EQ(tree(target),
              (std::set<std::string>{"d", "d/empty.txt", "e", "e/f", "g", "g/h.txt"}));
    EXPECT_TRUE(fs::is_directory(target / "e" / "f"));
    EXPECT_TRUE(fs::is_regular_file(target / "d" / "empty.txt"));
    EXPECT_EQ(fs::file_size(target / "d" / "empty.txt"), 0u);
    EXPECT_EQ(readFile(target / "g" / "h.txt"), "h");
}

TEST_F(ZipArchive, BrokenArchivesFail) {
    const Bytes bytes = readBytes(makeLogArchive());
    // A zip archive keeps its directory of entries at the end, so the first half has none and
    // cannot be opened.
    const Bytes truncated(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    const auto ignore = [](const std::string&, const Bytes&) { return true; };
    EXPECT_THAT(errorOf([&] { decompress(truncated.data(), truncated.size(), ignore); }),
                StartsWith("Failed to open archive: "));
    writeFile(base / "garbage.zip", "not an archive at all");
    EXPECT_THAT(errorOf([&] { decompress((base / "garbage.zip").string(), ignore); }),
                StartsWith("Failed to open archive: "));
    EXPECT_THAT(errorOf([&] { decompress((base / "missing.zip").string(), ignore); }),
                StartsWith("Failed to open archive: "));

    // Damaged data is found by its checksum while the entry is read.
    const fs::path stored = base / "stored.zip";
    buildArchive(stored, {{"a.txt", "checksummed content"}});
    std::string damaged = readFile(stored);
    // Changes one letter and no lengths, so the archive still opens and only the content's
    // checksum disagrees.
    damaged[damaged.find("checksummed")] = 'C';
    const Bytes damagedBytes(damaged.begin(), damaged.end());
    EXPECT_THAT(errorOf([&] { decompress(damagedBytes.data(), damagedBytes.size(), ignore); }),
                StartsWith("Failed to read file a.txt : "));
}

TEST_F(ZipArchive, TheStartOfAnEntryIsReadNoFurtherThanAsked) {
    // Damage past the start: found only by a read that goes on to the checksum at the end.
    std::string content = "head:" + std::string(100000, 'p') + "damaged here";
    const fs::path stored = base / "stored.zip";
    // The neighbours differ from "VERSION" by a letter or share nothing with it, so a loose name
    // match would give the wrong entry.
    buildArchive(stored, {{"other", "o"}, {"VERSION", content}, {"VERSIONS", "v"}});
    std::string archive = readFile(stored);
    // The changed byte sits at offset 100005 of the content, far beyond the 4097 bytes that the
    // read below asks for.
    archive[archive.find("damaged here")] = 'D';
    const Bytes bytes(archive.begin(), archive.end());

    const EntryStart start = readEntryStart(bytes.data(), bytes.size(), "VERSION", 4096);
    EXPECT_TRUE(start.cut);
    EXPECT_EQ(std::string(start.bytes.begin(), start.bytes.end()), content.substr(0, 4096));
    const auto ignore = [](const std::string&, const Bytes&) { return true; };
    // The same bytes read in full do reach the checksum, which shows that the damage is real.
    EXPECT_THAT(errorOf([&] { decompress(bytes.data(), bytes.size(), ignore); }),
                StartsWith("Failed to read file VERSION : "));

    // The entry is exactly as long as the limit: the extra byte asked for is not there, so it is
    // not cut.
    const EntryStart exact = readEntryStart(bytes.data(), bytes.size(), "other", 1);
    EXPECT_FALSE(exact.cut);
    EXPECT_EQ(exact.bytes, Bytes{'o'});
    // "VERSIO" begins two entry names but equals none, and that gives an empty result without an
    // error.
    const EntryStart missing = readEntryStart(bytes.data(), bytes.size(), "VERSIO", 4096);
    EXPECT_FALSE(missing.cut);
    EXPECT_TRUE(missing.bytes.empty());
}

TEST_F(ZipArchive, EmptyEntryNameIsRefused) {
    const fs::path archive = base / "empty-name.zip";
    buildArchive(archive, {{"", "x"}});
    // The name passes the reader as it is; the refusal comes from the file writer.
    EXPECT_EQ(errorOf([&] { decompressToDirectory(archive.string(), target.string()); }),
              "Decompress WriterFn received empty file path");
}

TEST_F(ZipArchive, HostileNamesUnpackNothingOutside) {
    const std::string absolute = (base / "absolute-evil").string();
    // "a/../inside" would stay below the target, yet it is refused as well, because any ".." part
    // is enough.
    for (const std::string& name :
         std::vector<std::string>{absolute, "/" + absolute, "../evil", "a/../../evil",
                                  "a/../inside", "..", "./../evil"}) {
        const fs::path archive = base / "hostile.zip";
        // The harmless entry comes first, so it is already unpacked when the second is refused,
        // and it stays.
        buildArchive(archive, {{"ok.txt", "ok"}, {name, "evil"}});
        const Bytes bytes = readBytes(archive);
        // Removed so that the tree below holds only the fixture's files and what was unpacked.
        fs::remove(archive);
        EXPECT_EQ(
            errorOf([&] { decompressToDirectory(bytes.data(), bytes.size(), target.string()); }),
            "Refusing unsafe archive entry name '" + name + "'");
        // There is no directory "a" in the target either: names are checked before any directory
        // is made.
        EXPECT_EQ(tree(base),
                  (std::set<std::string>{"root", "root/a.log", "root/2020-01", "root/2020-01/b.log",
                                         "target", "target/ok.txt"}))
            << name;
        fs::remove_all(target);
    }
}

TEST_F(ZipArchive, LinksNeverLeadOutside) {
    const fs::path outside = base / "outside";
    writeFile(outside / "victim.txt", "untouched");
    fs::create_directories(target);
    // These links stand in the target before unpacking, so the names used below look harmless and
    // only resolving them shows where they lead.
    fs::create_directory_symlink(outside, target / "out");
    fs::create_symlink(outside / "victim.txt", target / "victim-link");
    const auto unpack = [&](const std::vector<Entry>& entries) {
        const fs::path archive = base / "links.zip";
        buildArchive(archive, entries);
        return errorOf([&] { decompressToDirectory(archive.string(), target.string()); });
    };

    EXPECT_EQ(unpack({{"out/evil.txt", "evil"}}),
              "Refusing unsafe archive entry name 'out/evil.txt'");
    // A directory entry is refused too, so nothing, not even an empty directory, is made through
    // the link.
    EXPECT_EQ(unpack({{"out/sub/", "", true}}), "Refusing unsafe archive entry name 'out/sub/'");
    // Here the last part of the name is itself a link to an existing file, which opening for
    // writing would have emptied.
    EXPECT_EQ(unpack({{"victim-link", "evil"}}),
              "Refusing unsafe archive entry name 'victim-link'");
    // A link stored in the archive becomes a plain file holding the link's text.
    EXPECT_NE(
        unpack({{"stored-link", outside.string(), false, true}, {"stored-link/evil.txt", "evil"}}),
        "no error");
    // The second entry needs a directory where the first has put a file, so unpacking fails but
    // leaves that file behind, complete because the stream is closed on the way out.
    EXPECT_FALSE(fs::is_symlink(target / "stored-link"));
    EXPECT_EQ(readFile(target / "stored-link"), outside.string());

    EXPECT_EQ(tree(outside), std::set<std::string>{"victim.txt"});
    EXPECT_EQ(readFile(outside / "victim.txt"), "untouched");
}

TEST_F(ZipArchive, FailedWritesAreReported) {
    // Small enough to sit in the stream's buffer until the file is closed.
    const std::string text(1000, 'x');
    const fs::path archive = base / "write.zip";
    // With one entry the failure is found when the writer finishes; with two, when the next file
    // is about to be opened. Both have to name big.txt, not the file that follows.
    for (const auto& entries : {std::vector<Entry>{{"big.txt", text}},
                                std::vector<Entry>{{"big.txt", text}, {"next.txt", "n"}}}) {
        buildArchive(archive, entries);
        const Bytes bytes = readBytes(archive);
        std::string error;
        {
            // The inner block ends the limit's lifetime with the unpacking, so building the next
            // archive happens outside it. 500 bytes is half of what big.txt needs.
            FileSizeLimit limit(500);
            error = errorOf(
                [&] { decompressToDirectory(bytes.data(), bytes.size(), target.string()); });
        }
        EXPECT_EQ(error, "Failed to write file " + (target / "big.txt").string());
        fs::remove_all(target);
    }
}

} // namespace
} // namespace qov::zip
