/*
 * Writes an AVI file through stdio: one video stream, an optional audio stream and an index at the
 * end. gwavi_open writes the headers with their counts still zero and starts the movi list. Frames
 * and audio then go through add_chunk, which appends a padded chunk and notes its size in memory.
 * gwavi_close fills in the list size, writes the index from those notes and rewrites the headers
 * with the final values, so the gwavi_change_* calls take effect there, for the whole file. The
 * state between calls lives in gwavi_writer, and the writing itself goes through Out, which turns
 * into a no-op after its first failure.
 */
#include "gui/gwavi/Gwavi.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

namespace qov::gwavi {

namespace {

using Code = std::array<char, 4>;

// Takes at most four characters and keeps no terminator, so "MJ" gives 'M', 'J', 0, 0 and a fifth
// character is dropped.
Code toCode(const char* text) {
    // A shorter text is padded with zero bytes rather than read past its end.
    Code c{};
    for (std::size_t i = 0; i < c.size() && text[i] != '\0'; ++i) {
        c[i] = text[i];
    }
    return c;
}

// Held in host form and written field by field by write_avi_header, so struct padding and host
// byte order never reach the file. The fourteen 32-bit values make a 56-byte chunk body.
struct avi_main_header {
    std::uint32_t microseconds_per_frame = 0;
    std::uint32_t max_bytes_per_second = 0;
    std::uint32_t padding_granularity = 0;
    std::uint32_t flags = 0;
    // Stays zero until gwavi_close copies the video stream's length here.
    std::uint32_t total_frames = 0;
    std::uint32_t initial_frames = 0;
    std::uint32_t streams = 0;
    std::uint32_t suggested_buffer_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t reserved[4] = {};
};

// Written as 48 bytes, to which write_stream_header adds an 8-byte rectangle, for a 56-byte body.
// One is kept for video and one for audio.
struct avi_stream_header {
    Code type{};
    Code handler{};
    std::uint32_t flags = 0;
    std::uint32_t priority = 0;
    std::uint32_t initial_frames = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    // Grows as chunks are added, so the value on disk is right only after gwavi_close has
    // rewritten the headers.
    std::uint32_t length = 0;
    std::uint32_t suggested_buffer_size = 0;
    std::uint32_t quality = 0;
    std::uint32_t sample_size = 0;
};

// Comes to 40 bytes when written, the value gwavi_open puts in header_size. A field added here
// would have to change both.
struct avi_video_format {
    std::uint32_t header_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bit_count = 0;
    Code compression{};
    std::uint32_t image_size = 0;
    std::uint32_t x_pels_per_meter = 0;
    std::uint32_t y_pels_per_meter = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t colours_important = 0;
};

// Comes to 18 bytes when written, with extra_size zero because nothing follows it.
struct avi_audio_format {
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samples_per_second = 0;
    std::uint32_t average_bytes_per_second = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint16_t extra_size = 0;
};

// Entries by which the index's room grows: reserved once in gwavi_open, then again by add_chunk.
constexpr std::uint32_t indexStep = 1024;
// Exists only in the in-memory index. write_index strips it and writes a chunk code in its place.
constexpr std::uint32_t audioFlag = 0x80000000u;
// Set on each index entry, video and audio alike.
constexpr std::uint32_t keyFrameFlag = 0x10;
// Sizes and offsets in the file are 32-bit fields, so the length is kept to 4294967295 bytes.
constexpr std::uint64_t largestFile = 0xFFFFFFFFu;
constexpr std::uint64_t largestChunk = 0x7FFFFFFFu; // bit 31 of an index entry marks audio
// The header list follows "RIFF", its size and "AVI ", which take 4 bytes each: 3 × 4 = 12.
constexpr long headerListAt = 12;
// The RIFF size sits right after the 4-byte "RIFF" code.
constexpr long riffSizeAt = 4;

const char* const listedCodes =
    "3IV1 3IV2 8BPSAASC ABYR ADV1 ADVJ AEMI AFLC AFLI AJPG AMPG ANIM AP41 ASLCASV1 ASV2 ASVX "
    "AUR2 AURA AVC1 AVRNBA81 BINK BLZ0 BT20 BTCV BW10 BYR1 BYR2CC12 CDVC CFCC CGDI CHAM CJPG "
    "CMYK CPLA CRAM CSCD CTRX CVIDCWLT CXY1 CXY2 CYUV CYUYD261 D263 DAVC DCL1 DCL2 DCL3 DCL4 "
    "DCL5 DIV3 DIV4 DIV5 DIVXDM4V DMB1 DMB2 DMK2 DSVD DUCK DV25 DV50 DVAN DVCS DVE2 DVH1DVHD "
    "DVSD DVSL DVX1 DVX2 DVX3 DX50 DXGM DXTC DXTNEKQ0 ELK0 EM2V ES07 ESCP ETV1 ETV2 ETVCFFV1 "
    "FLJP FMP4 FMVC FPS1 FRWA FRWD FVF1GEOX GJPG GLZW GPEG GWLTH260 H261 H262 H263 H264 H265 "
    "H266 H267 H268 H269HDYC HFYU HMCR HMRRI263 ICLB IGOR IJPG ILVC ILVR IPDV IR21 IRAW ISMEIV30 "
    "IV31 IV32 IV33 IV34 IV35 IV36 IV37 IV38 IV39 IV40 IV41IV41 IV43 IV44 IV45 IV46 IV47 IV48 "
    "IV49 IV50JBYR JPEG JPGLKMVCL261 L263 LBYR LCMW LCW2 LEAD LGRY LJ11 LJ22 LJ2K LJ44 LJPGLMP2 "
    "LMP4 LSVC LSVM LSVX LZO1M261 M263 M4CC M4S2 MC12 MCAM MJ2C MJPG MMES MP2A MP2T MP2VMP42 "
    "MP43 MP4A MP4S MP4T MP4V MPEG MPG4 MPGI MR16 MRCA MRLEMSVC MSZHMTX1 MTX2 MTX3 MTX4 MTX5 "
    "MTX6 MTX7 MTX8 MTX9MVI1 MVI2 MWV1NAVI NDSC NDSM NDSP NDSS NDXC NDXH NDXP NDXS NHVU NTN1 "
    "NTN2NVDS NVHSNVS0 NVS1 NVS2 NVS3 NVS4 NVS5NVT0 NVT1 NVT2 NVT3 NVT4 NVT5PDVC PGVV PHMO PIM1 "
    "PIM2 PIMJ PIXL PJPG PVEZ PVMM PVW2QPEG QPEQRGBT RLE RLE4 RLE8 RMP4 RPZA RT21 RV20 RV30 "
    "RV40 S422 SAN3SDCC SEDG SFMC SMP4 SMSC SMSD SMSV SP40 SP44 SP54 SPIG SQZ2STVA STVB STVC "
    "STVX STVY SV10 SVQ1 SVQ3TLMS TLST TM20 TM2X TMIC TMOT TR20 TSCC TV10 TVJP TVMJ TY0NTY2C "
    "TY2NUCOD ULTIV210 V261 V655 VCR1 VCR2 VCR3 VCR4 VCR5 VCR6 VCR7 VCR8 VCR9VDCT VDOM VDTZ VGPX "
    "VIDS VIFP VIVO VIXL VLV1 VP30 VP31 VP40VP50 VP60 VP61 VP62 VP70 VP80 VQC1 VQC2 VQJC VSSV "
    "VUUU VX1KVX2K VXSP VYU9 VYUYWBVC WHAM WINX WJPG WMV1 WMV2 WMV3 WMVA WNV1 WVC1X263 X264 XLV0 "
    "XMPG XVIDXWV0 XWV1 XWV2 XWV3 XWV4 XWV5 XWV6 XWV7 XWV8 XWV9XXANY16 Y411 Y41P Y444 Y8 YC12 "
    "YUV8 YUV9 YUVP YUY2 YUYV YV12 YV16YV92ZLIB ZMBV ZPEG ZYGO ZYYY";

/// What one writer prints for each kind of failure (null where it cannot fail so).
struct Texts {
    // A writer must supply a text for each kind of output it uses. gwavi_open, for one, leaves
    // fseek null because it never calls fillSize on its own Out.
    const char* chars;
    const char* ints;
    const char* shorts = nullptr;
    const char* bytes = nullptr;
    const char* pad = nullptr;
    const char* ftell = nullptr;
    const char* fseek = nullptr;
};

/// Little-endian output that stops at the first failure and prints its one message.
class Out {
public:
    // Keeps a reference to the texts, not a copy, so they must outlive this object. The callers
    // declare theirs static.
    Out(std::FILE* file, const Texts& texts) : file_(file), texts_(texts) {}

    bool ok() const { return ok_; }

    Out& code(const Code& c) { return put(c.data(), c.size(), texts_.chars); }
    // Shifts the bytes out lowest first, so the result does not depend on the host: 0x01020304 is
    // written as 04 03 02 01.
    Out& u32(std::uint32_t v) {
        const unsigned char b[4] = {
            static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        return put(b, sizeof b, texts_.ints);
    }
    Out& u16(std::uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v),
                                    static_cast<unsigned char>(v >> 8)};
        return put(b, sizeof b, texts_.shorts);
    }
    Out& bytes(const unsigned char* data, std::size_t n) { return put(data, n, texts_.bytes); }
    Out& zeros(std::size_t n) {
        for (std::size_t i = 0; ok_ && i < n; ++i) {
            if (std::fputc(0, file_) == EOF) {
                fail(texts_.pad);
            }
        }
        return *this;
    }

    /// Writes a placeholder size and notes where it is.
    Out& sizeHere(long& at) {
        // After an earlier failure `at` is left as the caller set it. That does no harm, since
        // fillSize then returns before using it.
        if (ok_ && (at = std::ftell(file_)) < 0) {
            failSystem(texts_.ftell);
        }
        return u32(0);
    }
    /// Fills the size at `at` with the bytes written after it and returns to the end.
    Out& fillSize(long at) {
        if (!ok_) {
            return *this;
        }
        // The current position counts as the end, so the caller must stand just past the content.
        // For the avih chunk the size field is at 28 and the end at 88: 88 − 28 − 4 = 56, the
        // bytes after the field.
        const long end = std::ftell(file_);
        if (end < 0) {
            failSystem(texts_.ftell);
        } else if (std::fseek(file_, at, SEEK_SET) != 0) {
            failSystem(texts_.fseek);
        } else if (u32(static_cast<std::uint32_t>(end - at - 4)).ok() &&
                   std::fseek(file_, end, SEEK_SET) != 0) {
            failSystem(texts_.fseek);
        }
        return *this;
    }
    /// Runs a nested writer, printing `message` when it fails.
    template <typename F>
    Out& nested(F&& write, const char* message) {
        // The nested writer has its own Out on the same FILE, so it carries on at the current
        // position. It has already printed its own message, so a failure deep down gives a chain
        // of messages, innermost first.
        if (ok_ && write() != 0) {
            fail(message);
        }
        return *this;
    }

private:
    // Each write passes through the ok_ check here or in zeros, which is what lets callers chain
    // calls and test ok() once at the end. Zero bytes count as success, so an empty chunk body is
    // no error.
    Out& put(const void* data, std::size_t n, const char* message) {
        if (ok_ && n > 0 && std::fwrite(data, 1, n, file_) != n) {
            fail(message);
        }
        return *this;
    }
    void fail(const char* message) {
        ok_ = false;
        std::fprintf(stderr, "%s\n", message);
    }
    // Uses perror, so it must run straight after the failed call, before anything else changes
    // errno.
    void failSystem(const char* message) {
        ok_ = false;
        std::perror(message);
    }

    std::FILE* file_;
    const Texts& texts_;
    bool ok_ = true;
};

// Three bytes per pixel, in step with the bit_count of 24 that gwavi_open sets: 640 × 480 × 3 =
// 921600.
std::uint32_t imageBytes(int width, int height) {
    // 32-bit fields; the product is taken in 64 bits so that it cannot overflow.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(width) * height * 3);
}

// Returns 0 or −1, the convention nested() expects. The list in the loop is the order in the file,
// so it must not be rearranged.
int write_avi_header(std::FILE* f, const avi_main_header& h) {
    static const Texts t{"write_avi_header: write_chars_bin() failed",
                         "write_avi_header: write_int() failed",
                         nullptr,
                         nullptr,
                         nullptr,
                         "write_avi_header (ftell)",
                         "write_avi_header (fseek)"};
    Out out(f, t);
    long at = 0;
    out.code({'a', 'v', 'i', 'h'}).sizeHere(at);
    for (const std::uint32_t v :
         {h.microseconds_per_frame, h.max_bytes_per_second, h.padding_granularity, h.flags,
          h.total_frames, h.initial_frames, h.streams, h.suggested_buffer_size, h.width, h.height,
          h.reserved[0], h.reserved[1], h.reserved[2], h.reserved[3]}) {
        out.u32(v);
    }
    return out.fillSize(at).ok() ? 0 : -1;
}

// Serves both streams; only the type, handler and numbers in the header tell them apart.
int write_stream_header(std::FILE* f, const avi_stream_header& h) {
    static const Texts t{"write_stream_header: write_chars_bin() failed",
                         "write_stream_header: write_int() failed",
                         nullptr,
                         nullptr,
                         nullptr,
                         "write_stream_header (ftell)",
                         "write_stream_header (fseek)"};
    Out out(f, t);
    long at = 0;
    out.code({'s', 't', 'r', 'h'}).sizeHere(at).code(h.type).code(h.handler);
    for (const std::uint32_t v : {h.flags, h.priority, h.initial_frames, h.scale, h.rate, h.start,
                                  h.length, h.suggested_buffer_size, h.quality, h.sample_size}) {
        out.u32(v);
    }
    // The frame rectangle.
    out.u32(0).u32(0);
    return out.fillSize(at).ok() ? 0 : -1;
}

int write_stream_format_v(std::FILE* f, const avi_video_format& v) {
    static const Texts t{"write_stream_format_v: write_chars_bin() failed",
                         "write_stream_format_v: write_int() failed",
                         "write_stream_format_v: write_short() failed",
                         nullptr,
                         "write_stream_format_v: fputc() failed",
                         "write_stream_format_v (ftell)",
                         "write_stream_format_v (fseek)"};
    Out out(f, t);
    long at = 0;
    out.code({'s', 't', 'r', 'f'}).sizeHere(at);
    out.u32(v.header_size).u32(v.width).u32(v.height).u16(v.planes).u16(v.bit_count);
    out.code(v.compression).u32(v.image_size).u32(v.x_pels_per_meter).u32(v.y_pels_per_meter);
    // No palette: the writer never sets colours in use.
    out.u32(v.colours_used).u32(v.colours_important);
    return out.fillSize(at).ok() ? 0 : -1;
}

int write_stream_format_a(std::FILE* f, const avi_audio_format& a) {
    static const Texts t{"write_stream_format_a: write_chars_bin() failed",
                         "write_stream_format_a: write_int() failed",
                         "write_stream_format_a: write_short() failed",
                         nullptr,
                         nullptr,
                         "write_stream_format_a (ftell)",
                         "write_stream_format_a (fseek)"};
    Out out(f, t);
    long at = 0;
    out.code({'s', 't', 'r', 'f'}).sizeHere(at);
    out.u16(a.format_tag).u16(a.channels).u32(a.samples_per_second);
    out.u32(a.average_bytes_per_second).u16(a.block_align).u16(a.bits_per_sample);
    out.u16(a.extra_size);
    return out.fillSize(at).ok() ? 0 : -1;
}

} // namespace

// What one open file needs between calls. While chunks are being added, the file position stands
// at `end`, and `index` has one entry for each complete chunk, in file order.
struct gwavi_writer {
    std::FILE* file = nullptr;
    avi_main_header avi_header;
    avi_stream_header stream_header_v;
    avi_video_format stream_format_v;
    avi_stream_header stream_header_a;
    avi_audio_format stream_format_a;
    // Where the movi list's size field lies, kept from gwavi_open so that gwavi_close can fill it.
    // Without audio it is 216: 12 bytes of RIFF start, 200 of headers and the 4-byte "LIST".
    long movi_size_position = 0;
    /// Per chunk: bit 31 for audio, the padded size below it.
    std::vector<std::uint32_t> index;
    /// The end of the last complete chunk: where the next one, or the index, goes.
    std::uint64_t end = 0;
    /// A failed add may have left bytes past `end`.
    bool tail = false;
    /// The most entries the index may be given room for.
    std::size_t indexRoom = std::numeric_limits<std::size_t>::max();
};

namespace {

// Runs twice: in gwavi_open with zero counts, and in gwavi_close over the same bytes with the
// final ones. The second pass must write exactly as many bytes as the first or it would run into
// the movi list. That holds because the fields have fixed widths and `streams` is set only in
// gwavi_open.
int write_avi_header_chunk(gwavi_writer& w) {
    static const Texts t{"write_avi_header_chunk: write_chars_bin() failed",
                         "write_avi_header_chunk: write_int() failed",
                         nullptr,
                         nullptr,
                         nullptr,
                         "write_avi_header_chunk (ftell)",
                         "write_avi_header_chunk (fseek)"};
    std::FILE* f = w.file;
    Out out(f, t);
    long hdrl = 0;
    long strl = 0;
    out.code({'L', 'I', 'S', 'T'}).sizeHere(hdrl).code({'h', 'd', 'r', 'l'});
    out.nested([&] { return write_avi_header(f, w.avi_header); },
               "write_avi_header_chunk: write_avi_header() failed");
    out.code({'L', 'I', 'S', 'T'}).sizeHere(strl).code({'s', 't', 'r', 'l'});
    out.nested([&] { return write_stream_header(f, w.stream_header_v); },
               "write_avi_header_chunk: write_stream_header failed");
    out.nested([&] { return write_stream_format_v(f, w.stream_format_v); },
               "write_avi_header_chunk: write_stream_format_v failed");
    // Closes the video stream's list before the audio one starts, so the two lie side by side
    // within hdrl and `strl` can be used again.
    out.fillSize(strl);
    if (w.avi_header.streams == 2) {
        out.code({'L', 'I', 'S', 'T'}).sizeHere(strl).code({'s', 't', 'r', 'l'});
        out.nested([&] { return write_stream_header(f, w.stream_header_a); },
                   "write_avi_header_chunk: write_stream_header failed");
        out.nested([&] { return write_stream_format_a(f, w.stream_format_a); },
                   "write_avi_header_chunk: write_stream_format_a failed");
        out.fillSize(strl);
    }
    // Comes last, because hdrl's size covers the stream lists written above.
    return out.fillSize(hdrl).ok() ? 0 : -1;
}

// Rebuilds each chunk's offset from the sizes alone, so the entries must be in the order the
// chunks were written.
int write_index(std::FILE* f, const std::vector<std::uint32_t>& index) {
    static const Texts t{"write_index: write_chars_bin) failed",
                         "write_index: write_int() failed",
                         nullptr,
                         nullptr,
                         nullptr,
                         "write_index (ftell)",
                         "write_index (fseek)"};
    Out out(f, t);
    long at = 0;
    out.code({'i', 'd', 'x', '1'}).sizeHere(at);
    // Offsets count from the "movi" code, which itself takes 4 bytes, so the first chunk is at 4.
    // If that chunk has a padded size of 304, the next one is at 4 + 304 + 8 = 316, the 8 being
    // its code and size field.
    std::uint32_t offset = 4;
    for (const std::uint32_t entry : index) {
        const std::uint32_t size = entry & ~audioFlag;
        out.code((entry & audioFlag) != 0 ? Code{'0', '1', 'w', 'b'} : Code{'0', '0', 'd', 'c'});
        out.u32(keyFrameFlag).u32(offset).u32(size);
        offset += size + 8;
        // Stops at the first failed entry instead of walking the rest of a long index.
        if (!out.ok()) {
            return -1;
        }
    }
    return out.fillSize(at).ok() ? 0 : -1;
}

// Appends one chunk at the current position and records it only once it is fully written. A
// refusal or a failure returns −1 and leaves `index`, `end` and the stream lengths as they were,
// so the caller may add further chunks or close the file.
int add_chunk(gwavi_writer* w, const unsigned char* buffer, std::size_t len, bool audio) {
    if (w == nullptr || buffer == nullptr) {
        std::fputs("gwavi and/or buffer argument cannot be NULL", stderr);
        return -1;
    }
    const char* who = audio ? "gwavi_add_audio" : "gwavi_add_frame";
    // Only a warning: a short frame is still written, even one of length 0.
    if (!audio && len <= 255) {
        std::fprintf(stderr,
                     "WARNING: specified buffer len seems rather small: %zu. Are you sure about "
                     "this?\n",
                     len);
    }
    // Everything is checked before the first byte is written, so that a refused chunk
    // leaves a file that closes cleanly.
    const std::uint64_t count = w->index.size() + 1;
    // Works out the length the file would have if closed right after this chunk: chunk header,
    // padded data, index header and 16 bytes per entry. A first frame of 301 bytes at 224 gives
    // 224 + 8 + 304 + 8 + 16 = 560. `len` is tested first so that the 64-bit sum cannot wrap.
    const bool fits =
        len <= largestFile &&
        w->end + 8 + ((std::uint64_t{len} + 3) & ~std::uint64_t{3}) + 8 + 16 * count <= largestFile;
    if (!fits) {
        std::fprintf(stderr, "%s: file would exceed 4 GiB\n", who);
        return -1;
    }
    // Rounds up to a multiple of 4: 301 becomes 304, with three zero bytes added.
    const std::uint64_t padded = (std::uint64_t{len} + 3) & ~std::uint64_t{3};
    // A size that reached bit 31 would read as audio in the index. 2147483644 bytes still pass,
    // while 2147483645 round up to 2147483648 and are refused.
    if (padded > largestChunk) {
        std::fprintf(stderr, "%s: index is full\n", who);
        return -1;
    }
    // Makes room before anything is written, so the push_back further down cannot throw and leave
    // a chunk in the file without an entry. With a capacity of 1024, the 1024th chunk already asks
    // for 2048.
    if (count >= w->index.capacity()) {
        try {
            const std::size_t wanted = w->index.capacity() + indexStep;
            // Takes the same path as a real allocation failure, so a limit set by
            // gwavi_limit_index is reported in the same way.
            if (wanted > w->indexRoom) {
                throw std::bad_alloc();
            }
            w->index.reserve(wanted);
        } catch (const std::exception&) {
            std::fprintf(stderr, "%s: index is full\n", who);
            return -1;
        }
    }

    static const Texts frameTexts{
        "gwavi_add_frame: write_chars_bin() failed", "gwavi_add_frame: write_int() failed", nullptr,
        "gwavi_add_frame: fwrite() failed", "gwavi_add_frame: fputc() failed"};
    static const Texts audioTexts{
        "gwavi_add_audio: write_chars_bin() failed", "gwavi_add_audio: write_int() failed", nullptr,
        "gwavi_add_audio: fwrite() failed", "gwavi_add_audio: fputc() failed"};
    Out out(w->file, audio ? audioTexts : frameTexts);
    out.code(audio ? Code{'0', '1', 'w', 'b'} : Code{'0', '0', 'd', 'c'});
    // The size field holds the padded length, not `len`, so the padding counts as part of the
    // chunk. The index entry and `end` use the same value and have to agree with it.
    out.u32(static_cast<std::uint32_t>(padded)).bytes(buffer, len).zeros(padded - len);
    if (!out.ok()) {
        // The next chunk, or the index, overwrites what this one left.
        w->tail = true;
        // Adds write wherever the file stands, so the position goes back to the end of the last
        // complete chunk.
        std::fseek(w->file, static_cast<long>(w->end), SEEK_SET);
        return -1;
    }
    w->index.push_back((audio ? audioFlag : 0u) | static_cast<std::uint32_t>(padded));
    if (audio) {
        w->stream_header_a.length += static_cast<std::uint32_t>(padded);
    } else {
        // Counts frames, not bytes; gwavi_close takes the file's total from it.
        ++w->stream_header_v.length;
    }
    // The 8 is the chunk's code and size field.
    w->end += 8 + padded;
    return 0;
}

} // namespace

// Drops a writer without finishing its file: no index is written, and sizes and counts stay as
// gwavi_open left them. The file is null once gwavi_close has taken it over, which keeps it from
// being closed twice.
void gwavi_abandon::operator()(gwavi_writer* writer) const {
    if (writer->file != nullptr) {
        std::fclose(writer->file);
    }
    delete writer;
}

// Returns 0 for a listed code, 1 for an unlisted one and −1 for null. Callers treat only −1 as an
// error and go on after a warning for 1. Case matters: "MJPG" is found, "mjpg" is not.
int fourcc_not_listed(const char* fourcc) {
    if (fourcc == nullptr) {
        std::fputs("fourcc cannot be NULL", stderr);
        return -1;
    }
    const std::string_view code(fourcc);
    // Spaces separate codes in the table, so a text containing one could match across two
    // neighbours, as "V1 3" would.
    if (code.find(' ') != std::string_view::npos) {
        return 1;
    }
    return std::string_view(listedCodes).find(code) == std::string_view::npos ? 1 : 0;
}

// Returns a writer ready for its first chunk, or null after a failure. The arguments are checked
// before fopen, whose "wb+" empties an existing file, so a null fourcc or a zero fps leaves that
// file untouched.
gwavi_writer_ptr gwavi_open(const char* path, int width, int height, const char* fourcc,
                            unsigned fps, const gwavi_audio_params* audio) {
    const int listed = fourcc_not_listed(fourcc);
    if (listed < 0) {
        return nullptr;
    }
    if (listed > 0) {
        std::fprintf(stderr, "WARNING: given fourcc does not seem to be valid: %s\n", fourcc);
    }
    if (fps == 0) {
        return nullptr;
    }
    // A null path never reaches fopen, so this gives perror something fitting to print. When fopen
    // itself fails, it sets its own value.
    errno = EINVAL;
    std::FILE* file = path != nullptr ? std::fopen(path, "wb+") : nullptr;
    if (file == nullptr) {
        std::perror("gwavi_open: failed to open file for writing");
        return nullptr;
    }
    gwavi_writer_ptr w(new (std::nothrow) gwavi_writer);
    if (!w) {
        std::fputs("gwavi_open: could not allocate memoryi for gwavi structure\n", stderr);
        // The writer does not hold the file yet, so it has to be closed by hand here.
        std::fclose(file);
        return nullptr;
    }
    // From here on the writer holds the file, and the error returns below leave closing it to
    // gwavi_abandon.
    w->file = file;

    const std::uint32_t bytes = imageBytes(width, height);
    avi_main_header& h = w->avi_header;
    // Whole microseconds, cut: 30 fps gives 33333. The zero check above keeps this division valid.
    // The stream header carries the exact rate as rate over scale, here 30 over 1.
    h.microseconds_per_frame = 1000000 / fps;
    h.max_bytes_per_second = bytes;
    h.flags = 0x10;
    // Decides whether write_avi_header_chunk writes an audio list, and so where the movi list
    // starts.
    h.streams = audio != nullptr ? 2 : 1;
    h.suggested_buffer_size = bytes;
    h.width = static_cast<std::uint32_t>(width);
    h.height = static_cast<std::uint32_t>(height);

    const Code code = toCode(fourcc);
    avi_stream_header& v = w->stream_header_v;
    v.type = {'v', 'i', 'd', 's'};
    v.handler = code;
    v.scale = 1;
    v.rate = fps;
    v.suggested_buffer_size = bytes;

    avi_video_format& vf = w->stream_format_v;
    vf.header_size = 40;
    vf.width = static_cast<std::uint32_t>(width);
    vf.height = static_cast<std::uint32_t>(height);
    vf.planes = 1;
    vf.bit_count = 24;
    vf.compression = code;
    vf.image_size = bytes;

    if (audio != nullptr) {
        avi_audio_format& af = w->stream_format_a;
        af.format_tag = 1;
        af.channels = static_cast<std::uint16_t>(audio->channels);
        af.samples_per_second = audio->samples_per_second;
        af.bits_per_sample = static_cast<std::uint16_t>(audio->bits);
        // Bytes for one sample across the channels: 2 channels of 16 bits give 2 × (16 ÷ 8) = 4,
        // and at 44100 samples a second that makes 176400 bytes per second.
        af.block_align = static_cast<std::uint16_t>(audio->channels * (audio->bits / 8));
        af.average_bytes_per_second = af.block_align * audio->samples_per_second;

        avi_stream_header& a = w->stream_header_a;
        a.type = {'a', 'u', 'd', 's'};
        a.handler = {1, 0, 0, 0};
        a.scale = 1;
        a.rate = audio->samples_per_second;
        a.suggested_buffer_size = af.block_align * audio->samples_per_second;
        a.sample_size = af.block_align;
    }

    static const Texts t{"gwavi_open: write_chars_bin() failed",
                         "gwavi_info: write_int() failed",
                         nullptr,
                         nullptr,
                         nullptr,
                         "gwavi_info (ftell)",
                         nullptr};
    Out out(file, t);
    // The RIFF size is unknown until the end, so gwavi_close comes back to fill this zero.
    out.code({'R', 'I', 'F', 'F'}).u32(0).code({'A', 'V', 'I', ' '});
    out.nested([&] { return write_avi_header_chunk(*w); },
               "gwavi_info: write_avi_header_chunk failed");
    out.code({'L', 'I', 'S', 'T'}).sizeHere(w->movi_size_position).code({'m', 'o', 'v', 'i'});
    if (!out.ok()) {
        return nullptr;
    }
    // Past the 4-byte size field and the 4-byte "movi" code: 216 + 8 = 224 for a file without
    // audio.
    w->end = static_cast<std::uint64_t>(w->movi_size_position) + 8;
    try {
        w->index.reserve(indexStep);
    } catch (const std::exception&) {
        std::fputs("gwavi_info: could not allocate memory for gwavi offsets table\n", stderr);
        return nullptr;
    }
    return w;
}

int gwavi_add_frame(gwavi_writer* writer, const unsigned char* buffer, std::size_t len) {
    return add_chunk(writer, buffer, len, false);
}

int gwavi_add_audio(gwavi_writer* writer, const unsigned char* buffer, std::size_t len) {
    return add_chunk(writer, buffer, len, true);
}

// Takes the writer over, so it is gone afterwards whether or not this succeeds. A failed step
// makes the later ones be skipped, but the file is still closed, and the result is 0 only if each
// step worked.
int gwavi_close(gwavi_writer_ptr writer) {
    if (!writer) {
        std::fputs("gwavi argument cannot be NULL", stderr);
        return -1;
    }
    static const Texts t{nullptr,
                         "gwavi_close: write_int() failed",
                         nullptr,
                         nullptr,
                         nullptr,
                         "gwavi_close: (ftell)",
                         "gwavi_close (fseek)"};
    gwavi_writer& w = *writer;
    std::FILE* f = w.file;
    Out out(f, t);
    // Prints its own message, since a failed seek does not mark `out` as failed. The steps below
    // therefore have to test `ok` as well as `out`.
    const auto seek = [&](std::uint64_t to) {
        if (out.ok() && std::fseek(f, static_cast<long>(to), SEEK_SET) != 0) {
            std::perror("gwavi_close (fseek)");
            return false;
        }
        return out.ok();
    };

    // fillSize measures up to the current position, so the file must first stand at the end of the
    // last complete chunk. It also returns there, which is where the index goes.
    bool ok = seek(w.end) && out.fillSize(w.movi_size_position).ok();
    if (ok && write_index(f, w.index) != 0) {
        std::fputs("gwavi_close: write_index() failed\n", stderr);
        ok = false;
    }
    // Must be taken before the index is emptied on the next line. It is the sum add_chunk checked
    // against the limit: with one chunk ending at 536, 536 + 8 + 16 = 560.
    const std::uint64_t length = w.end + 8 + 16 * std::uint64_t{w.index.size()};
    w.index = {};
    w.avi_header.total_frames = w.stream_header_v.length;
    // Goes back over the headers written by gwavi_open, now with the frame count and any changed
    // rate, codec or size.
    if (ok && seek(headerListAt) && write_avi_header_chunk(w) != 0) {
        std::fputs("gwavi_close: write_avi_header_chunk() failed\n", stderr);
        ok = false;
    }
    // The RIFF size leaves out the "RIFF" code and the size field itself: 560 − 8 = 552.
    ok = ok && seek(riffSizeAt) && out.u32(static_cast<std::uint32_t>(length - 8)).ok();
    if (ok && w.tail) {
        // Drop what a refused chunk left past the index.
        ok = std::fflush(f) == 0 && ftruncate(fileno(f), static_cast<off_t>(length)) == 0;
        // The flush comes before the cut because ftruncate works on the descriptor and knows
        // nothing of bytes still in stdio's buffer.
        if (!ok) {
            std::perror("gwavi_close (ftruncate)");
        }
    }
    // Cleared before the fclose, which ends the FILE's life even when it fails, so that
    // gwavi_abandon does not close it again.
    w.file = nullptr;
    // Buffered bytes may reach the disk only now, so a full disk can first show here and has to
    // count as a failure.
    if (std::fclose(f) != 0) {
        std::perror("gwavi_close (fclose)");
        ok = false;
    }
    return ok ? 0 : -1;
}

// Looked at only when add_chunk needs more room, and the step reserved by gwavi_open is not taken
// back. With a capacity of 1024, a limit of 0 and one of 2047 both refuse the 1024th chunk.
int gwavi_limit_index(gwavi_writer* writer, std::size_t entries) {
    if (writer == nullptr) {
        std::fputs("gwavi argument cannot be NULL", stderr);
        return -1;
    }
    writer->indexRoom = entries;
    return 0;
}

// Sets the rate for the whole file, frames already added included, and leaves audio alone. Unlike
// gwavi_open it accepts 0, which is stored as a frame time of 0 instead of being divided by.
int gwavi_change_fps(gwavi_writer* writer, unsigned fps) {
    if (writer == nullptr) {
        std::fputs("gwavi argument cannot be NULL", stderr);
        return -1;
    }
    writer->stream_header_v.rate = fps;
    writer->avi_header.microseconds_per_frame = fps == 0 ? 0 : 1000000 / fps;
    return 0;
}

// A null code changes nothing and returns −1; an unlisted one is warned about and used.
int gwavi_change_codec(gwavi_writer* writer, const char* fourcc) {
    if (writer == nullptr) {
        std::fputs("gwavi argument cannot be NULL", stderr);
        return -1;
    }
    const int listed = fourcc_not_listed(fourcc);
    if (listed < 0) {
        return -1;
    }
    if (listed > 0) {
        std::fprintf(stderr, "WARNING: given fourcc does not seem to be valid: %s\n", fourcc);
    }
    // The code is stored in both the stream header and the format, and the two are kept the same,
    // as gwavi_open sets them.
    writer->stream_header_v.handler = toCode(fourcc);
    writer->stream_format_v.compression = toCode(fourcc);
    return 0;
}

// Updates the same size fields gwavi_open fills, so that the three headers agree. Frames already
// written are not touched, and the size given last describes them too.
int gwavi_change_size(gwavi_writer* writer, int width, int height) {
    if (writer == nullptr) {
        std::fputs("gwavi argument cannot be NULL", stderr);
        return -1;
    }
    const std::uint32_t bytes = imageBytes(width, height);
    writer->avi_header.width = static_cast<std::uint32_t>(width);
    writer->avi_header.height = static_cast<std::uint32_t>(height);
    writer->avi_header.max_bytes_per_second = bytes;
    writer->avi_header.suggested_buffer_size = bytes;
    writer->stream_header_v.suggested_buffer_size = bytes;
    writer->stream_format_v.width = static_cast<std::uint32_t>(width);
    writer->stream_format_v.height = static_cast<std::uint32_t>(height);
    writer->stream_format_v.image_size = bytes;
    return 0;
}

} // namespace qov::gwavi
