#pragma once

// The image-set renderer: draws the newest image of every displayed stream of one info
// map into the framebuffer bound when it is called, scan-converting on the GPU. Two or
// more B-type streams (steered frames of compounding, needle-enhanced frames) are drawn
// into framebuffer objects of their own and merged by the compound program, the centre
// frame first; colour Doppler and strain streams are blended on top. Every call needs a
// current OpenGL ES context; one thread uses a renderer.

#include "core/image/CompoundSettings.h"
#include "core/image/InfoMap.h"
#include "gui/render/ColourMaps.h"
#include "gui/render/CompoundProgram.h"
#include "gui/render/Palette.h"

#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QOpenGLContext;

namespace qov {

class Image;
class ImageProgram;
struct Probe;

class Merge {
public:
    class Drawable;
    class BStream;
    class ColorStream;
    class StrainStream;

    /// Fills a drawable's RGBA pixels from an image's samples.
    using Packer = std::function<void(std::vector<std::uint8_t>&, const Image&)>;

    /// The map image of an id: the loader's result, or a null image for an empty id
    /// (the loader is not called).
    static QImage mapImage(const ColourMapLoader& loader, const QString& id);

    Merge();
    ~Merge();
    Merge(const Merge&) = delete;
    Merge& operator=(const Merge&) = delete;

    /// Makes the drawables, palettes, meshes, compound program and framebuffer objects
    /// match the info map; with `fit`, also shows the centre frame's region filling the
    /// height. `scale` is framebuffer pixels per target pixel.
    void layout(const Probe& probe, const std::shared_ptr<const InfoMap>& infoMap,
                const ColourMapLoader& loader, const QSizeF& size, bool fit, double scale);
    /// Maps the physical window from the origin, size x pixel size µm, onto the viewport.
    void setView(const Probe& probe, const QSizeF& size, double originX, double originY,
                 double pixelSize);
    /// Uploads one image to the drawable of its stream; other images are ignored.
    void update(const Image& image, QOpenGLContext* context);
    /// Draws into the bound framebuffer with the current viewport; only clears before the
    /// first layout and after release.
    void draw(QOpenGLContext* context, bool smoothing);
    /// Frees every GL object; drawables, palettes and geometry stay.
    void release();
    void clearTextures();
    void setGreyTable(const ColourMapLoader& loader, const render::GreyTable& table);
    /// Draws only the stream of the last B image when several B streams are laid out.
    void setSingleStream(bool single);

    // What the renderer holds, for its owners' checks.
    const std::map<std::uint32_t, std::unique_ptr<BStream>>& bStreams() const { return bStreams_; }
    const std::map<std::uint32_t, std::unique_ptr<ColorStream>>& colorStreams() const {
        return colorStreams_;
    }
    const std::map<std::uint32_t, std::unique_ptr<StrainStream>>& strainStreams() const {
        return strainStreams_;
    }
    const CompoundProgram& compound() const { return compound_; }
    const ImageProgram* imageProgram() const { return imageProgram_.get(); }
    const CompoundSettings& compoundSettings() const { return settings_; }
    const render::GreyTable& greyTable() const { return greyTable_; }
    std::uint32_t centreStream() const { return centreStream_; }
    std::uint32_t lastBStream() const { return lastBStream_; }
    bool singleStream() const { return singleStream_; }

private:
    void drawBStreams(QOpenGLContext* context, bool smoothing);

    CompoundProgram compound_;
    std::map<std::uint32_t, std::unique_ptr<BStream>> bStreams_;
    std::map<std::uint32_t, std::unique_ptr<ColorStream>> colorStreams_;
    std::map<std::uint32_t, std::unique_ptr<StrainStream>> strainStreams_;
    std::unique_ptr<ImageProgram> imageProgram_;
    render::GreyTable greyTable_;
    std::uint32_t centreStream_ = 0;
    std::uint32_t lastBStream_ = 0;
    CompoundSettings settings_;
    bool singleStream_ = false;
};

} // namespace qov
