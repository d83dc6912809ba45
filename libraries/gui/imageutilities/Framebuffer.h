#pragma once

#include <QImage>

class QOpenGLFramebufferObject;

namespace qov::imageutilities {

/// The framebuffer's pixels as RGBA8888 (premultiplied), read in the current GL context.
/// Flip code 0 gives an upright image, bit 0 mirrors it left-right, and with bit 1 the rows
/// stay in GL order (bottom row first). A GL error is only logged; a null framebuffer or no
/// current context gives a null image.
QImage fboToImage(QOpenGLFramebufferObject* framebuffer, int flip);

} // namespace qov::imageutilities
