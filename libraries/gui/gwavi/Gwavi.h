#pragma once

// A writer of AVI files: one video stream of compressed frames (and optionally one PCM audio
// stream), chunks appended as they come, the index and final header values written at
// close. No global state and no exceptions: operations return 0 or -1 and print their
// diagnostics to standard error.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qov::gwavi {

struct gwavi_audio_params {
    std::uint32_t channels = 0;
    std::uint32_t bits = 0; ///< per sample
    std::uint32_t samples_per_second = 0;
};

/// One open file; opaque to callers.
struct gwavi_writer;

/// Closes the file without finishing it (no index); `gwavi_close` finishes it.
struct gwavi_abandon {
    void operator()(gwavi_writer* writer) const;
};
using gwavi_writer_ptr = std::unique_ptr<gwavi_writer, gwavi_abandon>;

/// Creates or truncates `path` and writes the headers; none for a frame rate of 0, a
/// missing fourcc or a file that cannot be written. A fourcc that is not a listed code is
/// warned about and used anyway. `audio` may be null.
gwavi_writer_ptr gwavi_open(const char* path, int width, int height, const char* fourcc,
                            unsigned fps, const gwavi_audio_params* audio);

/// Appends one video chunk. Fails, writing nothing, when the index cannot take another
/// entry or when the finished file would pass 4 GiB (its sizes are 32-bit).
int gwavi_add_frame(gwavi_writer* writer, const unsigned char* buffer, std::size_t len);
/// Appends one audio chunk, with the same limits.
int gwavi_add_audio(gwavi_writer* writer, const unsigned char* buffer, std::size_t len);

/// Writes the index, completes the sizes and headers and closes the file. The writer is
/// released whatever the outcome.
int gwavi_close(gwavi_writer_ptr writer);

/// These change the records in memory only; the file gets them at close.
int gwavi_change_fps(gwavi_writer* writer, unsigned fps);
int gwavi_change_codec(gwavi_writer* writer, const char* fourcc);
int gwavi_change_size(gwavi_writer* writer, int width, int height);

/// Growing the index past room for `entries` then fails as running out of memory would, so
/// that a full index can be tested without filling the memory.
int gwavi_limit_index(gwavi_writer* writer, std::size_t entries);

/// 0 for a listed code, 1 for a code that is not listed (or holds a blank), -1 for none.
int fourcc_not_listed(const char* fourcc);

} // namespace qov::gwavi
