// libFuzzer entry for frames stored in a capture folder, which a crash, another version or a
// user may have left damaged. The input's leading bytes give the description (compression,
// whether to decode, samples per line, lines and sample size, as the stored description
// holds them), the rest is the frame file, read through a buffer. A block handed out is
// exactly the file (as stored) or exactly the described size (decoded); every failure is a
// std::runtime_error.

#include "Input.h"
#include "core/image/DataBlock.h"
#include "core/image/ImageInfo.h"
#include "gui/patient/StoredImage.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

using namespace qov;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const auto compression = static_cast<CompressionType>(mode % 3);
    const auto load = (mode & 4) != 0 ? exam::LoadCompressed::decode : exam::LoadCompressed::stored;
    ImageInfo info;
    info.compression = CompressionType::none;
    info.size.samplesPerLine = in.u32();
    info.size.numberOfLines = in.u32();
    info.size.sampleSize = in.u32();
    QByteArray file = in.rest();
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    try {
        const auto block = patient::readStoredImage(buffer, info, load, compression, 7, 1000);
        check(block != nullptr);
        const bool decoded =
            load == exam::LoadCompressed::decode && compression != CompressionType::none;
        check(block->size() ==
              (decoded ? patient::frameBytes(info) : static_cast<std::uint64_t>(file.size())));
        check(block->size() == 0 || block->data() != nullptr);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
