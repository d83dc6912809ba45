// libFuzzer entry for the image stream's reader: the input is a sequence of datagrams, each
// a 16-bit little-endian length and its bytes (a short last one takes what is left). Every
// datagram is walked record by record into one frame reassembly, with the production frame
// size bound and checksum, as the stream thread does. A frame handed on must carry its
// tag and data, and the data must have the tag's checksum.

#include "core/driver/socket/FrameBuild.h"
#include "core/driver/socket/UdpStream.h"
#include "core/image/FrameTag.h"

#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qov;
    driver::StreamedImageSignal images;
    driver::HeaderSignal headers;
    images.connect([](const driver::StreamedImage& image) {
        if (!image.tag || !image.data ||
            XXH32(image.data->data(), image.data->size(), 0) != image.tag->checksum) {
            std::abort();
        }
    });
    comm::FrameBuild build(images, headers);
    std::uint64_t time = 0;
    std::size_t at = 0;
    while (size - at >= 2) {
        std::size_t length = data[at] | std::size_t{data[at + 1]} << 8;
        at += 2;
        length = length < size - at ? length : size - at;
        driver::walkDatagram(build, data + at, length, ++time);
        at += length;
    }
    return 0;
}
