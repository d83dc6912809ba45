/*
 * Builds the application, surface, context and framebuffer in that order, since the later ones
 * need the earlier, and shares them through a function-local static made on the first call to
 * gl().
 */
#include "bench/live/Gl.h"

#include "resources/Resources.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <stdexcept>

namespace qov::livebench {

Gl::Gl() {
    // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "bench_live_imaging";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
    resources::initialise();
    surface = std::make_unique<QOffscreenSurface>();
    surface->create();
    context = std::make_unique<QOpenGLContext>();
    if (!context->create() || !context->makeCurrent(surface.get())) {
        throw std::runtime_error("no OpenGL context (run under xvfb-run)");
    }
    target = std::make_unique<QOpenGLFramebufferObject>(size);
    bind();
}

Gl::~Gl() = default;

void Gl::bind() {
    context->makeCurrent(surface.get());
    target->bind();
    context->functions()->glViewport(0, 0, size.width(), size.height());
}

Gl& gl() {
    static Gl instance;
    return instance;
}

} // namespace qov::livebench
