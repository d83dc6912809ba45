#pragma once

// Renders stored image sets and spectra into QImages without a window. Every thread that
// renders through one Offline gets its own GL context, framebuffers and renderers; they are
// freed when that thread ends, or when the Offline goes on the thread that destroys it.
// Construct on the GUI thread (the offscreen surface needs it).

#include "core/display/ViewPort.h"
#include "gui/process/offline/GateSize.h"
#include "gui/render/ColourMaps.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QOpenGLContext;
class QSurface;

namespace qov {
struct Probe;
}

namespace qov::process {

/// Makes a context current on a surface for a scope; failures are logged.
class GLContextCurrent {
public:
    GLContextCurrent(QOpenGLContext* context, QSurface* surface);
    ~GLContextCurrent();
    GLContextCurrent(const GLContextCurrent&) = delete;
    GLContextCurrent& operator=(const GLContextCurrent&) = delete;

    bool isCurrent() const { return current_; }

private:
    QOpenGLContext* context_;
    bool current_ = false;
};

/// View start (ms at the left edge) and ms per output pixel.
using SpectralView = std::pair<double, double>;

class Offline {
public:
    Offline();
    ~Offline();
    Offline(const Offline&) = delete;
    Offline& operator=(const Offline&) = delete;

    /// This thread's context, created on first use.
    QOpenGLContext* getContext();

    /// Lays the image set out for `size` and sets the view; returns the pixel size (µm).
    double prepare(const std::shared_ptr<const InfoMap>& info, const ColourMapLoader& loader,
                   const Probe& probe, const ViewPort& viewDepth, const QSize& size);
    QImage renderImage(const Image& image, int flip);
    QImage renderImages(const std::vector<Image>& images, int flip);
    void uploadSpectrum(const std::vector<Image>& frames);
    QImage renderSpectrum(const std::shared_ptr<const InfoMap>& info, const GateSize& gate,
                          const Angle& angle, const SpectralView& view, const QSize& size);

    /// Whether this thread holds resources of this renderer.
    bool hasThreadResources() const;
    /// Threads holding resources of this renderer.
    int threadResourceCount() const;
    /// This thread's framebuffer sizes; invalid when there is none.
    QSize imageFramebufferSize() const;
    QSize spectrumFramebufferSize() const;

    /// Counts over all threads: layouts made, images uploaded, spectrum uploads.
    std::uint64_t prepares() const { return prepares_; }
    std::uint64_t imageUploads() const { return imageUploads_; }
    std::uint64_t spectrumUploads() const { return spectrumUploads_; }

    /// One thread's GL objects (internal).
    struct Thread;

private:
    struct Shared;

    static std::map<std::uint64_t, std::unique_ptr<Thread>>* resources();
    Thread* thread(bool create) const;
    QImage draw(const std::vector<Image>& images, int flip);

    std::shared_ptr<Shared> shared_;
    std::uint64_t serial_;
    std::atomic<std::uint64_t> prepares_{0};
    std::atomic<std::uint64_t> imageUploads_{0};
    std::atomic<std::uint64_t> spectrumUploads_{0};
};

} // namespace qov::process
