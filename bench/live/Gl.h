#pragma once

// The GUI thread's OpenGL set-up: the application, a context current on an offscreen
// surface and a framebuffer of the demo host's size, which the live path and the bare
// stages both draw into. Needs a display (xvfb-run): the offscreen platform has no GL.

#include <QSize>

#include <memory>

class QGuiApplication;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace qov::livebench {

struct Gl {
    Gl();
    ~Gl();
    /// Makes the context current and binds the framebuffer with a viewport over it.
    void bind();

    static constexpr QSize size{640, 480};
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOpenGLFramebufferObject> target;
};

/// The one set-up of the process; std::runtime_error when there is no GL context.
Gl& gl();

} // namespace qov::livebench
