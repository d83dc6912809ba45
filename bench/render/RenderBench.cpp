// Update and draw of a 512 x 512 image set into a 512 x 512 framebuffer, against the
// least any renderer must do with the same bytes: upload them as an RGBA texture and draw
// one textured quad. Every iteration ends with glFinish, so the GPU's share is counted.
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24" bench_render

#include "core/image/Image.h"
#include "core/probe/Probe.h"
#include "gui/render/Drawable.h"
#include "gui/render/ImageProgram.h"
#include "gui/render/Merge.h"
#include "gui/render/Palette.h"
#include "gui/render/Streams.h"
#include "gui/render/Texture.h"
#include "resources/Resources.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

// Every benchmark here draws into one offscreen framebuffer, owned by a Gl that the first call of
// gl() builds and leaves current for the rest. The baseline keeps its own program, texture and
// quad. The merge benchmarks differ only in the info map and the probe they hand to mergeFrames,
// which lays out once, makes one image per map entry and then times updates, draw and finish.
// Framebuffer, viewport, images and texture all take their size from `side`, so the pixel counts
// stay comparable.
constexpr int side = 512;

struct Gl {
    Gl() {
        // QGuiApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of the constructor.
        static int argc = 1;
        static char name[] = "bench_render";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        qov::resources::initialise();
        surface = std::make_unique<QOffscreenSurface>();
        surface->create();
        context = std::make_unique<QOpenGLContext>();
        context->create();
        // The context must be current before the framebuffer object is built and before GL
        // functions are called. The surface in turn needs the application to exist, which fixes
        // the order of these steps.
        context->makeCurrent(surface.get());
        target = std::make_unique<QOpenGLFramebufferObject>(side, side);
        target->bind();
        context->functions()->glViewport(0, 0, side, side);
    }
    // Members are destroyed in reverse order: the framebuffer goes while its context still exists,
    // and the application goes last.
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOpenGLFramebufferObject> target;
};

Gl& gl() {
    static Gl instance;
    return instance;
}

qov::Probe linearProbe() {
    qov::Probe p;
    p.geometry.type = qov::probe::Type::linear;
    p.geometry.elements = 128;
    p.geometry.pitch = 300.0;
    p.geometry.lensthickness = 1.0;
    return p;
}

qov::Probe curvedProbe() {
    qov::Probe p = linearProbe();
    // Element count and lens thickness carry over from linearProbe, so the two probes differ only
    // in type, pitch and radius.
    p.geometry.type = qov::probe::Type::curved;
    p.geometry.pitch = 500.0;
    p.geometry.radius = 40.0;
    return p;
}

qov::ImageInfo info(qov::DataType type) {
    qov::ImageInfo i;
    i.size = {side, side, 1};
    i.type = type;
    i.compression = qov::CompressionType::none;
    i.samplingRate = 10.0;
    i.vsound = 1540.0;
    // The last line ends at 127, the highest index of the probes' 128 elements counted from 0.
    i.lines = {{0.0, 0.0, 0.0}, {127.0, 127.0, 0.0}};
    // Only colour streams get map settings; for other types i.map keeps its default.
    if (type == qov::DataType::colorPreScan) {
        i.map = qov::MapSettings{"vel/6.png", false, 1.0, 5};
    }
    return i;
}

qov::Image image(const std::shared_ptr<const qov::InfoMap>& map, std::uint32_t stream) {
    std::vector<std::uint8_t> bytes(side * side);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // The cast wraps modulo 256: k = 36 gives 252 and k = 37 gives 259, stored as 3. As 7 is
        // odd, any 256 successive bytes hold every value once.
        bytes[k] = static_cast<std::uint8_t>(k * 7);
    }
    return qov::Image(std::make_shared<const qov::DataBlock>(bytes.size(), bytes.data()), stream, 1,
                      0, map);
}

// The baseline: the same RGBA bytes uploaded, one quad drawn with the same program.
void BM_BareUploadAndQuad(benchmark::State& state) {
    Gl& g = gl();
    QOpenGLFunctions* f = g.context->functions();
    qov::ImageProgram program;
    program.link();
    QOpenGLTexture texture(QOpenGLTexture::Target2D);
    qov::ensureTexture(g.context.get(), texture, side, side);
    // Four bytes per pixel make 1048576 bytes, against the 262144 that image() fills for one
    // stream.
    std::vector<std::uint8_t> pixels(side * side * 4, 100);
    QOpenGLBuffer quad(QOpenGLBuffer::VertexBuffer);
    quad.create();
    // Each vertex is x, y, s, t. In strip order the corners run bottom left, top left, bottom
    // right, top right, and under the identity matrix they fill the viewport.
    const std::array<float, 16> v = {-1, -1, 0, 0, -1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 1, 1};
    quad.bind();
    quad.allocate(v.data(), sizeof v);
    quad.release();
    for (auto _ : state) {
        texture.setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8,
                        static_cast<const void*>(pixels.data()), nullptr);
        program.bind(QMatrix4x4(), g.context.get());
        quad.bind();
        texture.bind();
        program.setTexture(QSize(side, side), false);
        // With a buffer bound, the last argument is a byte offset, so quad.bind() has to come
        // first. The stride of 16 is four floats, and the texture coordinates start after two, at
        // 8.
        f->glVertexAttribPointer(static_cast<GLuint>(program.vertexLocation()), 2, GL_FLOAT,
                                 GL_FALSE, 16, nullptr);
        f->glVertexAttribPointer(static_cast<GLuint>(program.texCoordLocation()), 2, GL_FLOAT,
                                 GL_FALSE, 16, reinterpret_cast<const void*>(8));
        f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        texture.release();
        quad.release();
        program.unbind();
        f->glFinish();
    }
    quad.destroy();
}
BENCHMARK(BM_BareUploadAndQuad)->Unit(benchmark::kMicrosecond);

void mergeFrames(benchmark::State& state, const std::shared_ptr<const qov::InfoMap>& map,
                 const qov::Probe& probe) {
    Gl& g = gl();
    auto merge = std::make_unique<qov::Merge>();
    merge->layout(probe, map, qov::render::loadColourMap, QSizeF(side, side), true, 1.0);
    const int layouts = 1; // nothing below lays out again
    std::vector<qov::Image> images;
    // The map's key becomes the image's stream number, so a map with two entries costs two updates
    // for each draw.
    for (const auto& entry : *map) {
        images.push_back(image(map, entry.first));
    }
    for (auto _ : state) {
        for (const qov::Image& i : images) {
            merge->update(i, g.context.get());
        }
        merge->draw(g.context.get(), false);
        g.context->functions()->glFinish();
    }
    state.counters["layouts"] = layouts;
    // Reads the first B stream, so bStreams() must not be empty; each caller's map has a bPreScan
    // entry. It must also run before release().
    state.counters["vertices"] =
        2 * merge->bStreams().begin()->second->drawable.currentMesh().columnCount();
    merge->release();
}

void BM_MergeB(benchmark::State& state) {
    mergeFrames(state, qov::InfoMap::make({{1, info(qov::DataType::bPreScan)}}), linearProbe());
}
BENCHMARK(BM_MergeB)->Unit(benchmark::kMicrosecond);

void BM_MergeBColour(benchmark::State& state) {
    mergeFrames(state,
                qov::InfoMap::make(
                    {{1, info(qov::DataType::bPreScan)}, {2, info(qov::DataType::colorPreScan)}}),
                linearProbe());
}
BENCHMARK(BM_MergeBColour)->Unit(benchmark::kMicrosecond);

// Takes the same map as BM_MergeB, so a difference between the two comes from the probe's
// geometry.
void BM_MergeCurvedB(benchmark::State& state) {
    mergeFrames(state, qov::InfoMap::make({{1, info(qov::DataType::bPreScan)}}), curvedProbe());
}
BENCHMARK(BM_MergeCurvedB)->Unit(benchmark::kMicrosecond);

} // namespace
