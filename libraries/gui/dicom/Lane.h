#pragma once

// One worker thread of the network layer: its jobs run one at a time in the order posted,
// each with an Abort of its own to hand to its associations. A job still waiting can be
// dropped and the one running aborted; closing does both to every job, then joins.

#include <cstdint>
#include <functional>
#include <memory>

namespace qov::dicom {

class Abort;

class Lane {
public:
    using Id = std::uint64_t;
    /// Catches its own exceptions.
    using Job = std::function<void(Abort& abort)>;

    Lane();
    /// Closes.
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    /// Runs `job` after the jobs posted before it, with `abort`. Once stopped the job is
    /// dropped and the id is 0.
    Id post(Job job, std::shared_ptr<Abort> abort);
    /// Drops the job while it waits, aborts it while it runs; an id that ended, or 0,
    /// changes nothing.
    void cancel(Id id);
    /// Drops the jobs waiting and aborts the one running; later posts are dropped.
    void stop();
    /// Stops, then waits for the thread. Must not run on it.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::dicom
