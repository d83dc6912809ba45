#pragma once

class QOpenGLContext;
class QOpenGLTexture;

namespace qov {

/// Gives a 2D texture RGBA storage of that size, linear filtering and clamped edges;
/// leaves it alone when it already has that size. Unsized RGBA on OpenGL ES 2, which knows
/// no sized formats. Throws std::runtime_error "Could not create OpenGL texture".
void ensureTexture(QOpenGLContext* context, QOpenGLTexture& texture, int width, int height);

} // namespace qov
