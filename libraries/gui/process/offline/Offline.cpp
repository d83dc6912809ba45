/*
 * Draws image sets and spectral strips into framebuffers and reads them back as pictures. GL
 * objects sit in a thread-local map keyed by renderer serial, while a Shared block, owned jointly
 * by the Offline and its Thread entries, decides who disposes of the surface. Images need prepare
 * first and then renderImage or renderImages on the same thread; spectra need uploadSpectrum and
 * then renderSpectrum. A render call that finds its thread's objects missing returns a null QImage
 * and creates none.
 */
#include "gui/process/offline/Offline.h"

#include "core/log/Log.h"
#include "core/parameter/ViewTransform.h"
#include "gui/imageutilities/Framebuffer.h"
#include "gui/process/offline/SpectrumStrip.h"
#include "gui/render/Merge.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <map>
#include <mutex>

namespace qov::process {

/// What outlives the Offline for threads that still hold its resources: the surface stays
/// until the last of them has freed its objects with its own context current on it.
struct Offline::Shared {
    // Held over a Thread's whole teardown and over the handover in ~Offline, so that exactly one
    // of them takes the surface.
    std::mutex mutex;
    QOffscreenSurface* surface = nullptr;
    bool alive = true; ///< false once the Offline is gone
    // Live Thread objects: raised in their constructor, lowered in their destructor. Atomic
    // because the constructor and threadResourceCount touch it without the mutex.
    std::atomic<int> threads{0};
};

struct Offline::Thread {
    // Shared ownership keeps the mutex and the surface pointer reachable when this thread ends
    // after the Offline.
    std::shared_ptr<Shared> shared;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOpenGLFramebufferObject> imageFbo;
    std::unique_ptr<QOpenGLFramebufferObject> spectrumFbo;
    std::unique_ptr<Merge> renderer;
    std::unique_ptr<SpectrumStrip> spectrum;

    explicit Thread(std::shared_ptr<Shared> s) : shared(std::move(s)) { ++shared->threads; }

    ~Thread() {
        // GL objects are freed with their own context current; without it they are
        // dropped without GL calls and the context's destruction frees them.
        std::lock_guard<std::mutex> lock(shared->mutex);
        const bool current = shared->surface && context && context->isValid() &&
                             context->makeCurrent(shared->surface);
        spectrum.reset();
        renderer.reset();
        spectrumFbo.reset();
        imageFbo.reset();
        if (current) {
            context->doneCurrent();
        }
        context.reset();
        // With threads A and B still holding objects when the Offline goes, A lowers the count to
        // 1 and leaves the surface alone; B lowers it to 0 and disposes of it.
        if (--shared->threads == 0 && !shared->alive && shared->surface) {
            // The surface belongs to the GUI thread: delete it there.
            shared->surface->deleteLater();
            shared->surface = nullptr;
        }
    }
};

namespace {

std::atomic<std::uint64_t> nextSerial{1};

/// The framebuffer with the given flip. The read-back turns its bottom-first rows upright
/// with a copy; asking it for the opposite and mirroring in place saves a full-size buffer
/// per picture (and the allocator's churn with it).
QImage readBack(QOpenGLFramebufferObject* fbo, int flip) {
    // XOR with 2 swaps 0 with 2 and 1 with 3, which toggles only the vertical flip; the mirror
    // then cancels that toggle. Being called on a temporary lets mirrored work in its buffer.
    return imageutilities::fboToImage(fbo, flip ^ 2).mirrored(false, true);
}

// Keeps the framebuffer while the size stays the same. Needs a current context, because creating
// the new object and destroying the old one both make GL calls.
void ensureFBO(std::unique_ptr<QOpenGLFramebufferObject>& fbo, const QSize& size) {
    if (fbo && fbo->size() == size) {
        return;
    }
    auto next = std::make_unique<QOpenGLFramebufferObject>(
        size, QOpenGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D, 0);
    if (!next->isValid()) {
        QOV_LOG(error) << "Unable to create FrameBuffer object for offscreen rendering";
    }
    fbo = std::move(next);
}

} // namespace

namespace {

/// Set once this thread's map is gone (thread exit); plain, so it outlives the map.
thread_local bool resourcesGone = false;

// The map is cleared in the destructor body, so the Thread objects are torn down before the flag
// goes up and resources() starts to return null.
struct PerThread {
    std::map<std::uint64_t, std::unique_ptr<Offline::Thread>> map;
    ~PerThread() {
        map.clear();
        resourcesGone = true;
    }
};

} // namespace

// Keyed by a serial that is never reused, so that a later renderer never sees an earlier
// one's objects on a thread that outlived it. Null while the thread is ending.
std::map<std::uint64_t, std::unique_ptr<Offline::Thread>>* Offline::resources() {
    // Covers calls during later thread-local or static destruction, for example from ~Offline,
    // when the map no longer exists.
    if (resourcesGone) {
        return nullptr;
    }
    thread_local PerThread perThread;
    return &perThread.map;
}

// A null context or surface counts as a failure, so callers can pass what they have and need to
// test isCurrent() before any GL call.
GLContextCurrent::GLContextCurrent(QOpenGLContext* context, QSurface* surface) : context_(context) {
    current_ = context_ && surface && context_->makeCurrent(surface);
    if (!current_) {
        QOV_LOG(error) << "Failed to make openGL context current";
    }
}

// Leaves no context current on this thread; one that was current before the scope is not restored.
GLContextCurrent::~GLContextCurrent() {
    if (context_) {
        context_->doneCurrent();
    }
}

// One surface serves the contexts of all threads. Nothing here swaps its buffers, since pictures
// are drawn into framebuffer objects.
Offline::Offline() : shared_(std::make_shared<Shared>()), serial_(nextSerial++) {
    auto surface = std::make_unique<QOffscreenSurface>();
    QSurfaceFormat format;
    format.setSwapBehavior(QSurfaceFormat::SingleBuffer);
    surface->setFormat(format);
    surface->create();
    if (!surface->isValid() || !surface->supportsOpenGL()) {
        QOV_LOG(error) << "Unable to create offscreen surface";
    }
    shared_->surface = surface.release();
}

// Only the calling thread's entry can be freed here. Entries on other threads go when those
// threads end, or when thread(true) next creates an entry there. Erasing first lowers the count,
// so with no other holder it is 0 below and the surface is deleted here.
Offline::~Offline() {
    if (auto* perThread = resources()) {
        perThread->erase(serial_);
    }
    QOffscreenSurface* surface = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->alive = false;
        if (shared_->threads == 0) {
            surface = shared_->surface;
            shared_->surface = nullptr;
        }
    }
    delete surface;
}

// Finds this thread's entry for this renderer. With create false it allocates nothing, so the
// queries and render calls can use it as a plain test.
Offline::Thread* Offline::thread(bool create) const {
    auto* map = resources();
    if (!map) {
        return nullptr;
    }
    auto& perThread = *map;
    auto found = perThread.find(serial_);
    if (found != perThread.end()) {
        return found->second.get();
    }
    if (!create) {
        return nullptr;
    }
    // Drop what renderers that are gone left on this thread.
    for (auto it = perThread.begin(); it != perThread.end();) {
        // The flag is read in an inner scope because erase runs ~Thread, which locks the same
        // non-recursive mutex and would deadlock if it were still held here.
        bool gone = false;
        {
            std::lock_guard<std::mutex> lock(it->second->shared->mutex);
            gone = !it->second->shared->alive;
        }
        it = gone ? perThread.erase(it) : std::next(it);
    }
    return perThread.emplace(serial_, std::make_unique<Thread>(shared_)).first->second.get();
}

// A QOpenGLContext can be made current only on the thread it lives in, so each thread creates its
// own, with the screen and format of the shared surface. Null while the thread is ending.
QOpenGLContext* Offline::getContext() {
    Thread* t = thread(true);
    if (!t) {
        return nullptr;
    }
    if (!t->context) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setScreen(shared_->surface->screen());
        context->setFormat(shared_->surface->format());
        if (!context->create()) {
            QOV_LOG(error) << "Unable to create OpenGL context for offscreen rendering";
        }
        t->context = std::move(context);
    }
    return t->context.get();
}

int Offline::threadResourceCount() const {
    return shared_->threads;
}

bool Offline::hasThreadResources() const {
    return thread(false) != nullptr;
}

QSize Offline::imageFramebufferSize() const {
    Thread* t = thread(false);
    return t && t->imageFbo ? t->imageFbo->size() : QSize();
}

QSize Offline::spectrumFramebufferSize() const {
    Thread* t = thread(false);
    return t && t->spectrumFbo ? t->spectrumFbo->size() : QSize();
}

// The view is worked out before any GL call, so the pixel size is returned even when the context
// cannot be made current; the framebuffer, the layout and the count are then left untouched.
double Offline::prepare(const std::shared_ptr<const InfoMap>& info, const ColourMapLoader& loader,
                        const Probe& probe, const ViewPort& viewDepth, const QSize& size) {
    QOpenGLContext* context = getContext();
    Thread* t = thread(false);
    // Clamped before the cast, where a width of -1 would turn into 4294967295.
    const Rect rect{0, 0, static_cast<std::uint32_t>(std::max(size.width(), 0)),
                    static_cast<std::uint32_t>(std::max(size.height(), 0))};
    const ScanConvert view = parameter::viewportToScanConvert(rect, viewDepth);
    GLContextCurrent current(context, shared_->surface);
    if (!current.isCurrent()) {
        return view.pixelSize;
    }
    context->functions()->glViewport(0, 0, size.width(), size.height());
    ensureFBO(t->imageFbo, size);
    if (!t->renderer) {
        t->renderer = std::make_unique<Merge>();
    }
    const QSizeF floating(size);
    t->renderer->layout(probe, info, loader, floating, false, 1.0);
    t->renderer->setView(probe, floating, view.originX, view.originY, view.pixelSize);
    ++prepares_;
    return view.pixelSize;
}

QImage Offline::renderImage(const Image& image, int flip) {
    return draw({image}, flip);
}

QImage Offline::renderImages(const std::vector<Image>& images, int flip) {
    return draw(images, flip);
}

// Works only with what prepare left on this thread; a prepare made on another thread does not
// count. The picture has the size given to the last prepare here.
QImage Offline::draw(const std::vector<Image>& images, int flip) {
    Thread* t = thread(false);
    if (!t || !t->imageFbo || !t->renderer || !t->context) {
        return {};
    }
    QOpenGLContext* context = t->context.get();
    GLContextCurrent current(context, shared_->surface);
    if (!current.isCurrent()) {
        return {};
    }
    const QSize size = t->imageFbo->size();
    // The viewport is state of the context, which renderSpectrum may have left at the strip's
    // size.
    context->functions()->glViewport(0, 0, size.width(), size.height());
    for (const Image& image : images) {
        t->renderer->update(image, context);
        ++imageUploads_;
    }
    // Releases the framebuffer on every way out, exceptions included. Declared after current, it
    // is destroyed first, while the context is still current, and the read-back in the return
    // statement runs before either.
    struct Binding {
        QOpenGLFramebufferObject& fbo;
        ~Binding() { fbo.release(); }
    } binding{*t->imageFbo};
    t->imageFbo->bind();
    t->renderer->draw(context, false);
    return readBack(t->imageFbo.get(), flip);
}

void Offline::uploadSpectrum(const std::vector<Image>& frames) {
    // An empty list leaves the strip as it is, whereas SpectrumStrip::update would drop its tiles.
    if (frames.empty()) {
        return;
    }
    QOpenGLContext* context = getContext();
    Thread* t = thread(false);
    GLContextCurrent current(context, shared_->surface);
    if (!current.isCurrent()) {
        return;
    }
    if (!t->spectrum) {
        t->spectrum = std::make_unique<SpectrumStrip>();
    }
    t->spectrum->update(frames, context);
    ++spectrumUploads_;
}

QImage Offline::renderSpectrum(const std::shared_ptr<const InfoMap>& info, const GateSize& gate,
                               const Angle& angle, const SpectralView& view, const QSize& size) {
    Thread* t = thread(false);
    if (!t || !t->context || !t->spectrum || !info) {
        return {};
    }
    QOpenGLContext* context = t->context.get();
    GLContextCurrent current(context, shared_->surface);
    if (!current.isCurrent()) {
        return {};
    }
    QOpenGLFunctions* gl = context->functions();
    gl->glViewport(0, 0, size.width(), size.height());
    ensureFBO(t->spectrumFbo, size);
    gl->glViewport(0, 0, size.width(), size.height());
    // Has to follow the upload, as it places one rectangle per tile and skips the blank rows of
    // the first, and needs the context current to fill the vertex buffers.
    t->spectrum->layout(size.width(), size.height(), gate, angle, view.first, view.second, *info);
    struct Binding {
        QOpenGLFramebufferObject& fbo;
        ~Binding() { fbo.release(); }
    } binding{*t->spectrumFbo};
    t->spectrumFbo->bind();
    t->spectrum->draw(context, false);
    return readBack(t->spectrumFbo.get(), 0);
}

} // namespace qov::process
