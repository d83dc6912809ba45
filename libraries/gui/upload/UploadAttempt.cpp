#include "gui/upload/UploadAttempt.h"

#include <utility>

namespace qov::upload {

UploadAttempt::Step::Step(std::shared_ptr<UploadAttempt> attempt) : attempt_(std::move(attempt)) {
    attempt_->stepStarted();
}

UploadAttempt::Step::~Step() {
    finish();
}

void UploadAttempt::Step::finish() {
    if (!finished_.exchange(true)) {
        attempt_->stepFinished();
    }
}

UploadAttempt::UploadAttempt(std::uint64_t serial, Ended ended)
    : serial_(serial), ended_(std::move(ended)) {}

void UploadAttempt::stepStarted() {
    ++pending_;
}

void UploadAttempt::stepFinished() {
    // A step ends only after the steps its answer started have begun, so the count
    // reaches 0 only when the whole run is over.
    if (--pending_ == 0 && ended_) {
        ended_(retry_.load() && !cancelled_.load());
    }
}

} // namespace qov::upload
