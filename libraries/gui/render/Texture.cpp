/*
 * Allocates texture storage on demand. The texture's context must be current, and a change of size
 * discards the old contents, so pixels have to be uploaded again afterwards.
 */
#include "gui/render/Texture.h"

#include <QOpenGLContext>
#include <QOpenGLTexture>

#include <stdexcept>

namespace qov {

void ensureTexture(QOpenGLContext* context, QOpenGLTexture& texture, int width, int height) {
    if (texture.isCreated() && texture.width() == width && texture.height() == height) {
        return;
    }
    // Qt does not allow the size or format to change once storage is allocated, hence the new
    // texture object.
    texture.destroy();
    if (!texture.create()) {
        throw std::runtime_error("Could not create OpenGL texture");
    }
    texture.setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
    texture.setAutoMipMapGenerationEnabled(false);
    texture.setWrapMode(QOpenGLTexture::ClampToEdge);
    const bool es2 = context->isOpenGLES() && context->format().majorVersion() < 3;
    texture.setFormat(es2 ? QOpenGLTexture::RGBAFormat : QOpenGLTexture::RGBA8_UNorm);
    texture.setSize(width, height, 1);
    texture.allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
}

} // namespace qov
