#pragma once

// One stream's newest image as a texture (one texel per sample, one row per line) drawn
// through its scan-conversion mesh. A new description is laid out into the next mesh
// while frames of the previous one may still arrive; each frame is matched against both
// meshes and they swap at the first frame of the new description. A frame that matches
// neither is dropped, so no frame is drawn with another description's geometry.

#include "gui/render/Merge.h"
#include "gui/render/ScanMesh.h"

#include <QOpenGLTexture>

namespace qov {

class Merge::Drawable {
public:
    Drawable();
    ~Drawable();
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;

    void layout(const Probe& probe, const std::shared_ptr<const InfoMap>& infoMap,
                std::uint32_t stream, const QSizeF& size);
    void update(const Image& image, const Packer& packer, QOpenGLContext* context);
    void draw(ImageProgram& program, QOpenGLContext* context, bool smoothing);
    void setView(const Probe& probe, const QSizeF& size, double originX, double originY,
                 double pixelSize);
    void releaseGl();
    void clearTexture();

    const ScanMesh& currentMesh() const { return *current_; }
    const ScanMesh& nextMesh() const { return *next_; }
    const QOpenGLTexture& texture() const { return *texture_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    std::unique_ptr<ScanMesh> next_;
    std::unique_ptr<ScanMesh> current_;
    std::vector<std::uint8_t> pixels_;
    std::unique_ptr<QOpenGLTexture> texture_;
};

} // namespace qov
