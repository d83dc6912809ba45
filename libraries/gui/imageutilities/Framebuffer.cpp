/*
 * Reads a framebuffer object's pixels back into a QImage and turns them the right way up. It works
 * in whichever GL context is current on the calling thread, and puts the previous framebuffer
 * binding back before returning.
 */
#include "gui/imageutilities/Framebuffer.h"

#include "core/log/Log.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <ios>

namespace qov::imageutilities {

namespace {
// A lost context can report errors without end; clearing stops after this many.
constexpr int maxPendingErrors = 64;
} // namespace

QImage fboToImage(QOpenGLFramebufferObject* framebuffer, int flip) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!framebuffer || !context) {
        QOV_LOG(error) << "Cannot read a frame buffer without "
                       << (framebuffer ? "a current GL context" : "a frame buffer");
        return {};
    }
    QOpenGLFunctions* gl = context->functions();
    // Errors left by earlier GL calls are drained first, so that the check after the read does not
    // blame them on it.
    for (int i = 0; i < maxPendingErrors && gl->glGetError() != GL_NO_ERROR; ++i) {
    }

    GLint bound = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    const bool rebind = static_cast<GLuint>(bound) != framebuffer->handle();
    if (rebind) {
        framebuffer->bind();
    }
    const QSize size = framebuffer->size();
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    if (!image.isNull()) {
        // Four-byte pixels make each row a multiple of 4, so GL's rows match the image's stride
        // without padding.
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                         image.bits());
    }
    const GLenum error = gl->glGetError();
    if (rebind) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    }
    // The image is still returned after an error, so its pixels may be undefined.
    if (error != GL_NO_ERROR) {
        QOV_LOG(error) << "Error converting frame buffer: 0x" << std::hex << error;
    }
    // GL rows come bottom first: an upright image is mirrored top-bottom.
    return image.mirrored((flip & 1) != 0, (flip & 2) == 0);
}

} // namespace qov::imageutilities
