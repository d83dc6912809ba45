#pragma once

// One run of the cloud upload chain for one exam, from the tick that starts it until every
// store or cloud answer it waits for and every transfer it queued is in. A retry asked for
// during the run waits for its end, and the delegator starts no other run of the exam
// before it, so no item is ever sent by two runs at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qov::upload {

class UploadAttempt {
public:
    /// Called once, from any thread, when nothing of the attempt is pending any more;
    /// `retry` tells whether a retry was asked for during it.
    using Ended = std::function<void(bool retry)>;

    /// One thing the attempt waits for: an answer of the store or the cloud, or the end of
    /// a transfer. It is over when `finish` is called or, if never, when it is destroyed
    /// (a callback dropped unrun).
    class Step {
    public:
        explicit Step(std::shared_ptr<UploadAttempt> attempt);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

        /// Safe from any thread; only the first call counts.
        void finish();
        const UploadAttempt& attempt() const { return *attempt_; }

    private:
        std::shared_ptr<UploadAttempt> attempt_;
        std::atomic<bool> finished_{false};
    };

    UploadAttempt(std::uint64_t serial, Ended ended);

    std::uint64_t serial() const { return serial_; }
    /// The exam goes back to the queue once the attempt is over.
    void retryWhenOver() { retry_ = true; }
    /// Its steps end doing nothing more, and no retry follows. Safe from any thread.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_.load(); }

private:
    void stepStarted();
    void stepFinished();

    const std::uint64_t serial_;
    std::atomic<int> pending_{0};
    std::atomic<bool> retry_{false};
    std::atomic<bool> cancelled_{false};
    Ended ended_;
};

} // namespace qov::upload
