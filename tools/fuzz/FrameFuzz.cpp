// libFuzzer entry for the compressed frames a scanner streams over Wi-Fi. The input's first
// byte picks the frame type (JPEG or PNG) and whether the decoder fills a block of a pool,
// sized as the header says (as when the stream's description matches the frame) or as two
// more bytes say; the rest is the frame. The JPEG size reader sees the same bytes. A decoded
// block is exactly its frame's pixels, or its pool's buffer; nothing else is handed out.

#include "Input.h"
#include "core/image/DataBlock.h"
#include "core/image/Pool.h"
#include "gui/driverhooks/FrameSize.h"
#include "gui/imageutilities/Files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace qov;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

/// The pool limit while fuzzing, which bounds the pools and the frames decoded without one:
/// far above a scanner's frames, far below the default, so that the largest frames allowed
/// still decode quickly.
constexpr std::uint64_t poolLimit = std::uint64_t{2048} * 2048;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setPoolByteLimit(poolLimit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const CompressionType type = (mode & 1) != 0 ? CompressionType::png : CompressionType::jpeg;
    std::uint64_t poolBuffer = 0;
    if ((mode & 6) == 2) {
        poolBuffer = std::uint64_t{in.u16()} * in.u16();
    }
    const std::uint8_t* frame = in.here();
    const auto length = static_cast<std::uint32_t>(in.left());

    const Size header = jpegFrameSize(frame, length);
    if ((mode & 6) == 4 && header.samplesPerLine != 0xFFFFFFFF) {
        poolBuffer = std::uint64_t{header.samplesPerLine} * header.numberOfLines;
    }
    std::shared_ptr<Pool> pool;
    if (poolBuffer != 0 && poolBuffer <= poolLimit) {
        pool = std::make_shared<Pool>(static_cast<std::size_t>(poolBuffer));
    }
    const DataBlock block = imageutilities::decodeImage(frame, length, pool, type);
    if (block.size() != 0) {
        check(block.data() != nullptr);
        if (pool) {
            check(block.size() == pool->bufferSize());
        } else if (type == CompressionType::jpeg) {
            check(block.size() == std::uint64_t{header.samplesPerLine} * header.numberOfLines);
        }
    }
    return 0;
}
