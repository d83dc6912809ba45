/*
 * Replaces a file as a whole: the text goes to a temporary file next to the target, is flushed and
 * closed, and is then renamed over the target. Until that rename succeeds the destructor removes
 * the temporary file, so saveText needs no cleanup code of its own. YAML nodes are emitted to
 * memory before a file is created.
 */
#include "core/meta/SaveFile.h"

#include <yaml-cpp/yaml.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qov::meta {

namespace {

// Takes the error number by value, since building the message may itself change errno.
[[noreturn]] void throwSaveError(const std::string& path, const char* step, int error) {
    throw std::runtime_error("Could not save '" + path + "': " + step +
                             " failed: " + std::strerror(error));
}

/// Owns the temporary file until it has been renamed over the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        // Created with the default mode (0666 less the umask) like any new file; a file that
        // is replaced keeps its permissions.
        static std::atomic<unsigned> counter{0};
        // O_EXCL refuses a name already taken, and the next pass tries a new counter value:
        // "a.yaml.tmp42-0", then "a.yaml.tmp42-1" for process 42. Other errors throw at once, a
        // taken name only when attempt reaches 100.
        for (int attempt = 0; descriptor < 0; ++attempt) {
            name = target + ".tmp" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1));
            descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0 && (errno != EEXIST || attempt == 100)) {
                throwSaveError(target, "creating a temporary file", errno);
            }
        }
        struct stat existing {};
        // Unlike the mode given to open, fchmod is not cut by the umask; its failure does not stop
        // the save.
        if (::stat(target.c_str(), &existing) == 0) {
            (void)::fchmod(descriptor, existing.st_mode & 07777);
        }
    }
    ~TemporaryFile() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        if (!renamed) {
            ::unlink(name.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(const std::string& target, std::string_view text) {
        // A write may take only part of the text, so the loop continues with the rest.
        while (!text.empty()) {
            const ssize_t written = ::write(descriptor, text.data(), text.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwSaveError(target, "writing", errno);
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::fsync(descriptor) != 0) {
            throwSaveError(target, "writing", errno);
        }
        const int result = ::close(descriptor);
        // Cleared before the result is checked, so that the destructor does not close the same
        // number again when this throws.
        descriptor = -1;
        if (result != 0) {
            throwSaveError(target, "writing", errno);
        }
    }

    void renameTo(const std::string& target) {
        if (std::rename(name.c_str(), target.c_str()) != 0) {
            throwSaveError(target, "renaming", errno);
        }
        renamed = true;
    }

private:
    std::string name;
    int descriptor = -1;
    bool renamed = false;
};

} // namespace

void saveText(const std::string& path, std::string_view text) {
    TemporaryFile file(path);
    file.write(path, text);
    file.renameTo(path);
}

void saveYaml(const std::string& path, const YAML::Node& node) {
    YAML::Emitter emitter;
    emitter << node;
    if (!emitter.good()) {
        throw std::runtime_error("Could not save '" + path + "': " + emitter.GetLastError());
    }
    std::string text(emitter.c_str(), emitter.size());
    text.push_back('\n');
    saveText(path, text);
}

} // namespace qov::meta
