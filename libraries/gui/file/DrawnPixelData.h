#pragma once

// The pixel data of a capture's pictures, drawn one frame after another while the toolkit
// writes the element into the file: a clip is never held whole.

#include "gui/file/IDicomWriter.h"

#include <cstdint>
#include <memory>
#include <vector>

class DcmPixelData;

namespace qov::file {

class DrawnPixelData {
public:
    /// `images` must outlive the element and the writing of it.
    DrawnPixelData(RenderImage render, const std::vector<process::CaptureImage>& images,
                   const QSize& size, const process::OverlayChoices& choices, bool withHeader,
                   IDicomWriter::Progress progress);
    ~DrawnPixelData();
    DrawnPixelData(const DrawnPixelData&) = delete;
    DrawnPixelData& operator=(const DrawnPixelData&) = delete;

    /// The bytes of every frame's RGB triplets, without the padding to an even length.
    std::uint64_t length() const;
    /// An OB element whose value is drawn when the toolkit reads it; one progress step for
    /// each frame drawn.
    std::unique_ptr<DcmPixelData> element() const;
    /// Throws again what stopped the drawing, when something did.
    void rethrowFailure() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace qov::file
