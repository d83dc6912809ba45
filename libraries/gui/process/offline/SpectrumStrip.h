#pragma once

// Draws spectral or M-mode lines as a strip scrolling in time: 512 lines per texture, tiles
// reused as frames drop off the front so that only changed rows are uploaded. Every call
// needs the GL context it draws with to be current.

#include "core/patient/SpectralRuns.h"
#include "gui/process/offline/GateSize.h"

#include <QMatrix4x4>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class QOpenGLContext;

namespace qov {
class ImageProgram;
}

namespace qov::process {

class SpectrumStrip {
public:
    static constexpr int tileLines = 512;

    SpectrumStrip();
    ~SpectrumStrip();
    SpectrumStrip(const SpectrumStrip&) = delete;
    SpectrumStrip& operator=(const SpectrumStrip&) = delete;

    void setGreyTable(const std::array<std::uint8_t, 256>& table);
    void update(const std::vector<Image>& frames, QOpenGLContext* context);
    void layout(double width, double height, const GateSize& gate, const Angle& angle,
                double viewStart, double msPerPixel, const InfoMap& info);
    void draw(QOpenGLContext* context, bool smoothing);
    void clear();
    void release();

    std::size_t tileCount() const { return tiles_.size(); }
    const SpectralRuns& tileRows(std::size_t tile) const;
    /// Sub-image uploads and rows written since construction.
    std::uint64_t uploads() const { return uploads_; }
    std::uint64_t rowsWritten() const { return rowsWritten_; }
    /// Textures created since construction.
    std::uint64_t texturesCreated() const { return texturesCreated_; }
    const QMatrix4x4& projection() const { return projection_; }

private:
    struct Tile;

    std::deque<std::unique_ptr<Tile>> tiles_;
    QMatrix4x4 projection_;
    std::unique_ptr<ImageProgram> program_;
    std::array<std::uint8_t, 256> greyTable_{};
    std::array<std::uint32_t, 256> palette_{};
    std::uint64_t uploads_ = 0;
    std::uint64_t rowsWritten_ = 0;
    std::uint64_t texturesCreated_ = 0;
};

} // namespace qov::process
