/*
 * Draws one stream's frames as a textured triangle strip and keeps two meshes, so that a new scan
 * description does not disturb the picture before its first frame arrives. layout builds the next
 * mesh for the new description, update swaps it in when a matching frame comes and uploads that
 * frame's pixels, and draw shows the current mesh with the texture. Uploading and drawing need a
 * current OpenGL context.
 */
#include "gui/render/Drawable.h"

#include "core/image/Image.h"
#include "gui/render/ImageProgram.h"
#include "gui/render/Texture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>

namespace qov {

Merge::Drawable::Drawable()
    : next_(std::make_unique<ScanMesh>()), current_(std::make_unique<ScanMesh>()),
      texture_(std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D)) {}

Merge::Drawable::~Drawable() = default;

void Merge::Drawable::layout(const Probe& probe, const std::shared_ptr<const InfoMap>& infoMap,
                             std::uint32_t stream, const QSizeF& size) {
    if (!current_->matches(infoMap, stream)) {
        next_->build(probe, infoMap, stream, size);
    }
    // Done in either case, so the old picture also fits the new size while it waits for the swap.
    current_->rebuild(probe, size);
}

void Merge::Drawable::update(const Image& image, const Packer& packer, QOpenGLContext* context) {
    const auto& infoMap = image.infoMap();
    const std::uint32_t stream = image.streamId();
    if (!current_->matches(infoMap, stream)) {
        if (!next_->matches(infoMap, stream)) {
            return; // a frame of neither description
        }
        // Swapped before the upload below, so that the mesh and the pixels drawn together share
        // one description.
        std::swap(current_, next_);
    }
    const Size& size = image.info().size;
    // Samples run along the texture's width and scan lines along its height.
    ensureTexture(context, *texture_, static_cast<int>(size.samplesPerLine),
                  static_cast<int>(size.numberOfLines));
    packer(pixels_, image);
    const std::size_t needed = static_cast<std::size_t>(texture_->width()) *
                               static_cast<std::size_t>(texture_->height()) * 4;
    // setData reads the full texture from the pointer without knowing the buffer's length, so a
    // shorter buffer is not uploaded. At four bytes a texel, 128 samples by 64 lines need 32768.
    if (pixels_.size() >= needed) {
        texture_->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8,
                          static_cast<const void*>(pixels_.data()), nullptr);
    }
}

void Merge::Drawable::draw(ImageProgram& program, QOpenGLContext* context, bool smoothing) {
    ScanMesh& mesh = *current_;
    // Nothing is drawn until a mesh has been built and a texture created, or after releaseGl.
    if (!texture_->isCreated() || !mesh.isCreated() || !program.isLinked()) {
        return;
    }
    QOpenGLFunctions* f = context->functions();
    program.bind(mesh.projection(), context);
    mesh.vertexBuffer().bind();
    texture_->bind();
    program.setTexture(QSize(texture_->width(), texture_->height()), smoothing);
    // The pointers are byte offsets into the vertex buffer bound above: position at 0 and texture
    // coordinate at 8 in each 16-byte vertex.
    f->glVertexAttribPointer(static_cast<GLuint>(program.vertexLocation()), 2, GL_FLOAT, GL_FALSE,
                             16, nullptr);
    f->glVertexAttribPointer(static_cast<GLuint>(program.texCoordLocation()), 2, GL_FLOAT, GL_FALSE,
                             16, reinterpret_cast<const void*>(8));
    // Each column supplies two vertices, so 5 columns give 10 vertices and 8 triangles.
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * mesh.columnCount());
    texture_->release();
    mesh.vertexBuffer().release();
    program.unbind();
}

void Merge::Drawable::setView(const Probe& probe, const QSizeF& size, double originX,
                              double originY, double pixelSize) {
    // Both meshes take the view, so a later swap keeps the same origin and scale.
    next_->setView(probe, size, originX, originY, pixelSize);
    current_->setView(probe, size, originX, originY, pixelSize);
}

void Merge::Drawable::releaseGl() {
    next_->releaseGl();
    current_->releaseGl();
    texture_->destroy();
}

void Merge::Drawable::clearTexture() {
    if (!texture_->isCreated()) {
        return;
    }
    // Zeroes all four channels at the texture's present size, which leaves its storage and the
    // meshes in place for the next frame.
    pixels_.assign(static_cast<std::size_t>(texture_->width()) *
                       static_cast<std::size_t>(texture_->height()) * 4,
                   0);
    texture_->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8,
                      static_cast<const void*>(pixels_.data()), nullptr);
}

} // namespace qov
