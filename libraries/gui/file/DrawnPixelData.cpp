/*
 * Supplies uncompressed RGB pixels to DCMTK as a value it pulls in pieces, drawing images on
 * demand. The pixel element carries a factory; the streams it creates read through a producer that
 * turns a byte position into frame, row and column, and renders when the frame changes. They share
 * one state with the object that made the element, which is how a drawing failure gets back to the
 * writer. Nothing is drawn until the element is read, so the failure can only be asked for after
 * the write.
 */
#include "gui/file/DrawnPixelData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcistrma.h>
#include <dcmtk/dcmdata/dcpixel.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>

namespace qov::file {

// Held by shared pointer, so a factory or stream may outlive the DrawnPixelData. The images are
// held by address only: the caller's vector must stay alive and unchanged until the last read.
struct DrawnPixelData::State {
    RenderImage render;
    const std::vector<process::CaptureImage>* images = nullptr;
    QSize size;
    process::OverlayChoices choices;
    bool withHeader = false;
    IDicomWriter::Progress progress;
    // Three bytes per pixel without padding, so a row 5 pixels wide counts 15 bytes.
    std::uint64_t rowBytes = 0;
    std::uint64_t frameBytes = 0;
    std::uint64_t dataBytes = 0;
    /// Frames reported so far: a stream read again does not count them again.
    std::size_t reported = 0;
    // Set by draw() and not cleared afterwards, so a failure in one stream still counts if a later
    // stream succeeds.
    std::exception_ptr failure;
};

namespace {

using State = DrawnPixelData::State;

// Matches no frame index, so the first copy() has to draw.
constexpr std::size_t noFrame = std::numeric_limits<std::size_t>::max();

/// The element's value from its first byte: each frame's rows as the frame is reached, then
/// a zero byte when the length is odd. Holds one drawn frame.
class Producer : public DcmProducer {
public:
    explicit Producer(std::shared_ptr<State> state) : state_(std::move(state)) {}

    OFBool good() const override { return status_.good(); }
    OFCondition status() const override { return status_; }
    OFBool eos() override { return position_ >= paddedLength(); }
    offile_off_t avail() override {
        return status_.good() ? static_cast<offile_off_t>(paddedLength() - position_) : 0;
    }

    offile_off_t read(void* buffer, offile_off_t length) override {
        if (status_.bad() || length <= 0) {
            return 0;
        }
        auto* out = static_cast<Uint8*>(buffer);
        // The subtraction cannot wrap: read and skip stop at the padded length, and putback only
        // moves back.
        const std::uint64_t wanted =
            std::min(static_cast<std::uint64_t>(length), paddedLength() - position_);
        std::uint64_t done = 0;
        // One copy() ends at a row's end, so a large request is filled over several rows and
        // frames. If drawing fails midway, the bytes already copied are returned and the next read
        // gives 0.
        while (done < wanted) {
            const std::size_t n = copy(out + done, wanted - done);
            if (n == 0) {
                break;
            }
            done += n;
        }
        return static_cast<offile_off_t>(done);
    }

    offile_off_t skip(offile_off_t length) override {
        const std::uint64_t n =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<offile_off_t>(length, 0)),
                                    paddedLength() - position_);
        // Skipping draws nothing; copy() finds the frame from the position alone.
        position_ += n;
        return static_cast<offile_off_t>(n);
    }

    void putback(offile_off_t length) override {
        if (length < 0 || static_cast<std::uint64_t>(length) > position_) {
            status_ = EC_PutbackFailed;
            return;
        }
        // No bytes need to be kept for this: going back into an earlier frame makes copy() draw it
        // again.
        position_ -= static_cast<std::uint64_t>(length);
    }

private:
    // DICOM values have an even length: 3 by 3 pixels make 27 bytes, padded to 28. Must agree with
    // the length element() declares.
    std::uint64_t paddedLength() const { return state_->dataBytes + (state_->dataBytes & 1); }

    /// Copies from the current position to the end of its row at most; 0 when the drawing
    /// failed.
    std::size_t copy(Uint8* out, std::uint64_t length) {
        const State& s = *state_;
        // Tested before the divisions below: an empty size gives a data length of 0, so a zero
        // frame or row length is never divided by.
        if (position_ >= s.dataBytes) {
            *out = 0; // the padding to an even length
            ++position_;
            return 1;
        }
        // At 4 by 2 pixels a row is 12 bytes and a frame 24: position 41 is frame 1, offset 17,
        // row 1, column 5, leaving at most 7 bytes to copy.
        const auto frame = static_cast<std::size_t>(position_ / s.frameBytes);
        if (frame != drawn_ && !draw(frame)) {
            return 0;
        }
        const std::uint64_t offset = position_ - frame * s.frameBytes;
        const auto row = static_cast<int>(offset / s.rowBytes);
        const std::uint64_t column = offset % s.rowBytes;
        const auto n = static_cast<std::size_t>(std::min(length, s.rowBytes - column));
        // Row by row because QImage aligns scan lines to 4 bytes, padding the file must not
        // contain.
        std::memcpy(out, picture_.constScanLine(row) + column, n);
        position_ += n;
        return n;
    }

    /// Nothing thrown crosses the toolkit: the failure is kept for the writer to throw.
    bool draw(std::size_t frame) {
        State& s = *state_;
        try {
            // Frees the previous picture first, so that two are not held at once.
            picture_ = QImage();
            picture_ = s.render((*s.images)[frame], s.size, s.choices, s.withHeader)
                           .convertToFormat(QImage::Format_RGB888);
            // The copying trusts this size; a smaller or null picture would be read past its end.
            if (picture_.width() != s.size.width() || picture_.height() != s.size.height()) {
                throw std::runtime_error("The image was not drawn at the export size");
            }
            drawn_ = frame;
            if (frame + 1 > s.reported) {
                s.reported = frame + 1;
                // An exception thrown by the progress callback is caught below too, and ends the
                // reading as a failed drawing does.
                s.progress(static_cast<long long>(frame) + 1,
                           static_cast<long long>(s.images->size()));
            }
            return true;
        } catch (...) {
            s.failure = std::current_exception();
            status_ = makeOFCondition(OFM_dcmdata, 0x100, OF_error, "A picture could not be drawn");
            picture_ = QImage();
            drawn_ = noFrame;
            return false;
        }
    }

    std::shared_ptr<State> state_;
    std::uint64_t position_ = 0;
    std::size_t drawn_ = noFrame;
    QImage picture_;
    OFCondition status_;
};

class Stream : public DcmInputStream {
public:
    // The base keeps the producer's address only; it is built before the member.
    explicit Stream(std::shared_ptr<State> state)
        : DcmInputStream(&producer_), producer_(std::move(state)) {}
    DcmInputStreamFactory* newFactory() const override { return nullptr; }

private:
    Producer producer_;
};

/// Each stream it makes draws from the first frame.
class Factory : public DcmInputStreamFactory {
public:
    explicit Factory(std::shared_ptr<State> state) : state_(std::move(state)) {}
    DcmInputStream* create() const override { return new Stream(state_); }
    DcmInputStreamFactory* clone() const override { return new Factory(state_); }
    // Not the file being read: a value that lives elsewhere, as a temporary file's does.
    DcmInputStreamFactoryType ident() const override { return DFT_DcmInputTempFileStreamFactory; }

private:
    std::shared_ptr<State> state_;
};

} // namespace

DrawnPixelData::DrawnPixelData(RenderImage render, const std::vector<process::CaptureImage>& images,
                               const QSize& size, const process::OverlayChoices& choices,
                               bool withHeader, IDicomWriter::Progress progress)
    : state_(std::make_shared<State>()) {
    State& s = *state_;
    s.render = std::move(render);
    s.images = &images;
    s.size = size;
    s.choices = choices;
    s.withHeader = withHeader;
    s.progress = std::move(progress);
    // A negative dimension counts as 0, and the products are taken in 64 bits.
    s.rowBytes = static_cast<std::uint64_t>(std::max(size.width(), 0)) * 3;
    s.frameBytes = s.rowBytes * static_cast<std::uint64_t>(std::max(size.height(), 0));
    s.dataBytes = s.frameBytes * images.size();
}

DrawnPixelData::~DrawnPixelData() = default;

std::uint64_t DrawnPixelData::length() const {
    return state_->dataBytes;
}

std::unique_ptr<DcmPixelData> DrawnPixelData::element() const {
    // At 1024 by 768 a frame is 2359296 bytes, so 1820 frames fit and 1821 throw. The largest
    // 32-bit value is DICOM's mark for an undefined length.
    const std::uint64_t padded = state_->dataBytes + (state_->dataBytes & 1);
    // The element's length is a 32-bit count.
    if (padded > 0xfffffffeu) {
        throw std::runtime_error("The pictures do not fit in a DICOM file");
    }
    auto element = std::make_unique<DcmPixelData>(DCM_PixelData);
    element->setVR(EVR_OB);
    auto factory = std::make_unique<Factory>(state_);
    // The element owns the factory once taken.
    const OFCondition status = element->createValueFromTempFile(
        factory.get(), static_cast<Uint32>(padded), EBO_LittleEndian);
    if (status.bad()) {
        throw std::runtime_error(std::string("Cannot set the pixel data: ") + status.text());
    }
    factory.release();
    return element;
}

void DrawnPixelData::rethrowFailure() const {
    if (state_->failure) {
        // Throws the original exception, with its own type and message, instead of the toolkit's
        // status.
        std::rethrow_exception(state_->failure);
    }
}

} // namespace qov::file
