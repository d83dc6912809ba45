#pragma once

// The capture model's handle on a cine: its operations forwarded one to one to an owned
// implementation (a cine, or a stand-in in tests).

#include "core/cine/Types.h"
#include "core/image/ImageMatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov {

class Cine;

class ICaptureFrames {
public:
    using ImagesCallback = std::function<void(const cine::ImageSet&)>;
    using CountdownCallback = std::function<void(int)>;
    using StoreCallback = std::function<void(const cine::StorePtr&)>;

    virtual ~ICaptureFrames() = default;
    virtual void setRetrospectiveSeconds(int seconds) = 0;
    virtual void setProspectiveSeconds(int seconds) = 0;
    virtual void clear() = 0;
    virtual void captureProspectiveCine(bool continuous, const ImagesCallback& done,
                                        const CountdownCallback& countdown) = 0;
    virtual void finishProspectiveCine() = 0;
    virtual void fetchUnprocessed(const ImagesCallback& done) = 0;
    virtual void fetchUnprocessed(const ImagesCallback& done, std::uint64_t start,
                                  std::uint64_t end) = 0;
    virtual void fetchUnprocessed(const std::vector<ImageMatch>& matches,
                                  const ImagesCallback& done) = 0;
    virtual void fetchProcessed(const ImagesCallback& done) = 0;
    /// Whether the cine is frozen now; it freezes before its users hear of it.
    virtual bool isFrozen() const = 0;
    /// A copy of what the cine holds, behind the freeze `isFrozen` showed.
    virtual void copyFrames(const StoreCallback& done) = 0;
    /// Clears a live cine and starts a prospective capture in one step; a frozen one is
    /// kept and answered through `whenFrozen` as `copyFrames` answers.
    virtual void clearAndCapture(bool continuous, const ImagesCallback& done,
                                 const CountdownCallback& countdown,
                                 const StoreCallback& whenFrozen) = 0;
};

class CineCapture {
public:
    using ImagesCallback = ICaptureFrames::ImagesCallback;
    using CountdownCallback = ICaptureFrames::CountdownCallback;
    using StoreCallback = ICaptureFrames::StoreCallback;

    explicit CineCapture(std::unique_ptr<ICaptureFrames> frames);
    /// Forwards to `cine`, which must outlive the handle.
    explicit CineCapture(Cine& cine);

    void setRetrospectiveSeconds(int seconds) { frames_->setRetrospectiveSeconds(seconds); }
    void setProspectiveSeconds(int seconds) { frames_->setProspectiveSeconds(seconds); }
    void clear() { frames_->clear(); }
    void captureProspectiveCine(bool continuous, const ImagesCallback& done,
                                const CountdownCallback& countdown) {
        frames_->captureProspectiveCine(continuous, done, countdown);
    }
    void finishProspectiveCine() { frames_->finishProspectiveCine(); }
    void fetchUnprocessed(const ImagesCallback& done) { frames_->fetchUnprocessed(done); }
    void fetchUnprocessed(const ImagesCallback& done, std::uint64_t start, std::uint64_t end) {
        frames_->fetchUnprocessed(done, start, end);
    }
    void fetchUnprocessed(const std::vector<ImageMatch>& matches, const ImagesCallback& done) {
        frames_->fetchUnprocessed(matches, done);
    }
    void fetchProcessed(const ImagesCallback& done) { frames_->fetchProcessed(done); }
    bool isFrozen() const { return frames_->isFrozen(); }
    void copyFrames(const StoreCallback& done) { frames_->copyFrames(done); }
    void clearAndCapture(bool continuous, const ImagesCallback& done,
                         const CountdownCallback& countdown, const StoreCallback& whenFrozen) {
        frames_->clearAndCapture(continuous, done, countdown, whenFrozen);
    }

    /// The implementation, for the capture model, which takes the interface.
    ICaptureFrames& frames() { return *frames_; }

    // The names the capture model uses.
    void setRetrospectiveLength(int seconds) { setRetrospectiveSeconds(seconds); }
    void setProspectiveLength(int seconds) { setProspectiveSeconds(seconds); }
    void captureProspective(bool continuous, const ImagesCallback& done,
                            const CountdownCallback& countdown) {
        captureProspectiveCine(continuous, done, countdown);
    }
    void finishProspective() { finishProspectiveCine(); }
    void framesInRange(const ImagesCallback& done, std::uint64_t start, std::uint64_t end) {
        fetchUnprocessed(done, start, end);
    }
    void framesAt(const std::vector<ImageMatch>& matches, const ImagesCallback& done) {
        fetchUnprocessed(matches, done);
    }

private:
    std::unique_ptr<ICaptureFrames> frames_;
};

} // namespace qov
