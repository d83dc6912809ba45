/*
 * Connects the capture handle to a cine through the ICaptureFrames interface. A handle built from
 * a Cine owns a thin adapter that only borrows the cine, while one built from a ready
 * implementation owns that directly. Both constructors leave frames_ set, which the handle's
 * forwarding methods rely on.
 */
#include "core/cine/CineCapture.h"

#include "core/cine/Cine.h"

#include <stdexcept>

namespace qov {

namespace {

// Adds no state, thread or ordering of its own, so callbacks arrive on the cine's thread, just as
// from the cine itself.
class CineFrames final : public ICaptureFrames {
public:
    explicit CineFrames(Cine& cine) : cine_(cine) {}

    void setRetrospectiveSeconds(int seconds) override { cine_.setRetrospectiveSeconds(seconds); }
    void setProspectiveSeconds(int seconds) override { cine_.setProspectiveSeconds(seconds); }
    void clear() override { cine_.clear(); }
    void captureProspectiveCine(bool continuous, const ImagesCallback& done,
                                const CountdownCallback& countdown) override {
        cine_.captureProspectiveCine(continuous, done, countdown);
    }
    void finishProspectiveCine() override { cine_.finishProspectiveCine(); }
    void fetchUnprocessed(const ImagesCallback& done) override { cine_.fetchUnprocessed(done); }
    void fetchUnprocessed(const ImagesCallback& done, std::uint64_t start,
                          std::uint64_t end) override {
        cine_.fetchUnprocessed(done, start, end);
    }
    void fetchUnprocessed(const std::vector<ImageMatch>& matches,
                          const ImagesCallback& done) override {
        cine_.fetchUnprocessed(matches, done);
    }
    void fetchProcessed(const ImagesCallback& done) override { cine_.fetchProcessed(done); }
    bool isFrozen() const override { return cine_.isFrozen(); }
    void copyFrames(const StoreCallback& done) override { cine_.copyFrames(done); }
    void clearAndCapture(bool continuous, const ImagesCallback& done,
                         const CountdownCallback& countdown,
                         const StoreCallback& whenFrozen) override {
        // Passed on as one call; a separate clear and capture would let a freeze come between
        // them.
        cine_.clearAndCapture(continuous, done, countdown, whenFrozen);
    }

private:
    Cine& cine_;
};

} // namespace

CineCapture::CineCapture(std::unique_ptr<ICaptureFrames> frames) : frames_(std::move(frames)) {
    // Tests the member, because the parameter has already been moved from and would be null here.
    if (!frames_) {
        throw std::invalid_argument("CineCapture needs an implementation");
    }
}

CineCapture::CineCapture(Cine& cine) : frames_(std::make_unique<CineFrames>(cine)) {}

} // namespace qov
