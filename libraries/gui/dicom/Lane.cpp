/*
 * Keeps posted jobs in a map until their turn, so that one can still be taken out before it
 * starts. Posting puts the job in the map and only its id in the one-thread pool; when the id
 * comes up, the worker looks it up and does nothing if a cancel or a stop took the job first. One
 * mutex guards the map, the running job's id and abort, and the stop flag.
 */
#include "gui/dicom/Lane.h"

#include "core/thread/ThreadPool.h"
#include "gui/dicom/Abort.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <map>
#include <mutex>

namespace qov::dicom {

struct Lane::Impl {
    struct Waiting {
        Job job;
        std::shared_ptr<Abort> abort;
    };

    void run(Id id) {
        Waiting job;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            const auto found = waiting.find(id);
            if (found == waiting.end()) {
                return; // dropped
            }
            job = std::move(found->second);
            waiting.erase(found);
            running = id;
            runningAbort = job.abort;
        }
        // Runs without the lock, so that post, cancel and stop can act meanwhile; with it held, a
        // cancel would wait for the very job it should end.
        job.job(*job.abort);
        const std::lock_guard<std::mutex> lock(mutex);
        running = 0;
        runningAbort.reset();
    }

    std::mutex mutex;
    std::map<Id, Waiting> waiting;
    Id running = 0;
    std::shared_ptr<Abort> runningAbort;
    Id last = 0;
    bool stopped = false;
    std::unique_ptr<ThreadPool> thread = std::make_unique<ThreadPool>(1);
};

Lane::Lane() : impl_(std::make_unique<Impl>()) {}

Lane::~Lane() {
    close();
}

Lane::Id Lane::post(Job job, std::shared_ptr<Abort> abort) {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->stopped) {
        return 0;
    }
    // Counts from 1, which leaves 0 for a refused post and for "nothing running".
    const Id id = ++impl_->last;
    impl_->waiting.emplace(id, Impl::Waiting{std::move(job), std::move(abort)});
    boost::asio::post(impl_->thread->context(), [impl = impl_.get(), id] { impl->run(id); });
    return id;
}

void Lane::cancel(Id id) {
    Impl::Waiting dropped; // goes after the lock, with whatever the job held
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto found = impl_->waiting.find(id);
    if (found != impl_->waiting.end()) {
        dropped = std::move(found->second);
        impl_->waiting.erase(found);
    } else if (id != 0 && id == impl_->running) {
        impl_->runningAbort->abort();
    }
}

void Lane::stop() {
    // Declared before the lock, so the dropped jobs are destroyed after the mutex is released.
    std::map<Id, Impl::Waiting> dropped;
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopped = true;
    dropped.swap(impl_->waiting);
    if (impl_->runningAbort) {
        impl_->runningAbort->abort();
    }
}

void Lane::close() {
    stop();
    // The jobs posted run and find nothing; the one running ends at its abort.
    impl_->thread.reset();
}

} // namespace qov::dicom
