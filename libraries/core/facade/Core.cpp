/*
 * Forwards scanner calls to a driver and turns the driver's callbacks into completions of a shared
 * Result. Plain requests go straight to the driver, while script uploads, memory writes and
 * changes of the stream address are posted as steps to a worker pool of one, which takes them in
 * turn. For an upload or a write the worker blocks on a Wait until the driver answers, lets go of
 * its callback, or a stop comes; uploads also have a deadline. Destruction sets the stopped flag,
 * ends the running wait and then drops the worker, and a step that comes later is abandoned
 * instead of run.
 */
#include "core/facade/Core.h"

#include "core/driver/CallDriverFunction.h"
#include "core/facade/detail/ConnectAttempts.h"
#include "core/facade/detail/ConnectDeadline.h"
#include "core/facade/detail/Deadlines.h"
#include "core/facade/detail/DriverCalls.h"
#include "core/thread/ThreadPool.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <future>
#include <mutex>
#include <type_traits>
#include <utility>

namespace qov {

namespace {

using facade::Result;

// The stride between records. The last field that timingRecord reads is four bytes at offset 32,
// so it needs 36 bytes, and its caller checks for a full stride before each call.
constexpr unsigned long timingRecordSize = 40;

// Used by both reads when the driver reports no error but hands over a null pointer or zero bytes.
driver::Error missingDataError() {
    return driver::Error(driver::ErrorType::exception, "Missing data");
}

/// Little-endian, whatever the host's order.
template <class T>
T readLittleEndian(const unsigned char* bytes) {
    using Unsigned = std::make_unsigned_t<T>;
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // The byte is widened to the result's type before the shift, because shifting a plain int
        // by 32 or more, as the eight-byte case needs, is undefined. For example, the bytes 01 02
        // 00 00 give 1 | (2 << 8) = 513.
        value = static_cast<Unsigned>(value | (static_cast<Unsigned>(bytes[i]) << (8 * i)));
    }
    // The value is built unsigned so that the top byte can fill the sign bit; this cast then gives
    // the signed value, so four bytes of FF become -1.
    return static_cast<T>(value);
}

// The caller must guarantee a full record. The time is the sum of two fields, the nanoseconds at
// offset 0 and the seconds at offset 8: 5 ns and 2 s give 2000000005. The seconds are widened as
// signed first, so a negative count subtracts.
log::TimingInfo timingRecord(const unsigned char* record) {
    const auto nanoseconds = readLittleEndian<std::int64_t>(record);
    const auto seconds = readLittleEndian<std::int32_t>(record + 8);
    // Wraps instead of overflowing for values no real log holds.
    const auto time = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(nanoseconds) +
        static_cast<std::uint64_t>(static_cast<std::int64_t>(seconds)) * 1000000000ULL);
    // The seconds are passed on as well as being part of the time. Bytes 18 and 19 and those from
    // 36 on are skipped.
    return log::TimingInfo(
        time, seconds, readLittleEndian<std::int32_t>(record + 12), record[16], record[17],
        readLittleEndian<std::int32_t>(record + 20), readLittleEndian<std::int32_t>(record + 24),
        readLittleEndian<std::int32_t>(record + 28), readLittleEndian<std::int32_t>(record + 32));
}

/// How a wait on the worker for a driver's answer ended.
enum class WaitEnd { none, answered, dropped, stopped };

/// The worker's wait for one driver answer; whoever finishes it first decides how it ended.
class Wait {
public:
    void finish(WaitEnd end) {
        // Notified under the lock: the waiter may drop the last reference once it wakes.
        const std::lock_guard<std::mutex> lock(mutex_);
        // The first end stands. An Answer that has been answered still reports a drop from its
        // destructor, and that must not replace the answer.
        if (end_ == WaitEnd::none) {
            end_ = end;
        }
        changed_.notify_all();
    }

    /// WaitEnd::none when the deadline passed first.
    WaitEnd waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested before sleeping, so an answer given inside the driver call,
        // before this wait begins, is not missed, and a spurious wake-up goes back to sleep.
        changed_.wait_until(lock, deadline, [this] { return end_ != WaitEnd::none; });
        return end_;
    }

    // Has no time limit and so does not return WaitEnd::none; it relies on an answer, a dropped
    // completion or a stop to end it.
    WaitEnd wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return end_ != WaitEnd::none; });
        return end_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    WaitEnd end_ = WaitEnd::none;
};

/// Held only by a driver completion: when the driver destroys its last copy uncalled, the
/// wait ends as dropped instead of lasting for ever.
class Answer {
public:
    explicit Answer(std::shared_ptr<Wait> wait) : wait_(std::move(wait)) {}
    // Does nothing after answered(), since the Wait keeps its first end.
    ~Answer() { wait_->finish(WaitEnd::dropped); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    // Must come after an error has been stored in the result: it wakes the worker, which then
    // completes the result as a success unless it is already done.
    void answered() { wait_->finish(WaitEnd::answered); }

private:
    std::shared_ptr<Wait> wait_;
};

/// Completes a result whose driver wait has ended, unless the driver's error already did.
void completeAfterWait(WaitEnd end, Result<>& result, std::chrono::nanoseconds limit) {
    switch (end) {
    case WaitEnd::answered:
        result(boost::none);
        break;
    case WaitEnd::dropped:
        result.setError(driver::Error(driver::ErrorType::portClosed, std::string()));
        break;
    case WaitEnd::stopped:
        result.setError(driver::cancelledError());
        break;
    // Reached from upload(), whose wait has a deadline; transfer() waits without one.
    case WaitEnd::none:
        result.setError(facade::waitTimeoutError(limit));
        break;
    }
}

} // namespace

class Core::Impl {
public:
    /// The one upload that waits for the worker.
    struct PendingUpload {
        // Completed by whoever takes the request out of the slot, or by the sendScripts call that
        // replaces it.
        std::shared_ptr<Result<>> result;
        std::shared_ptr<const sequence::Script> script;
        std::shared_ptr<const sequence::Sequences> sequences;
        std::shared_ptr<const Probe> probe;
        std::shared_ptr<const UserControlsCalc> userGain;
        std::shared_ptr<const parameter::Map> parameters;
        // Tells whether the slot holds a request. The pointers cannot tell, as a take has moved
        // them out. Guarded by the mutex below, like the other members.
        bool pending = false;
        std::mutex mutex;

        /// Moves the waiting request into `into`; false when none waits.
        bool take(PendingUpload& into) {
            // The lock covers this slot only; `into` must belong to the calling thread alone. Its
            // own pending flag is left as it is.
            const std::lock_guard<std::mutex> lock(mutex);
            if (!pending) {
                return false;
            }
            into.result = std::move(result);
            into.script = std::move(script);
            into.sequences = std::move(sequences);
            into.probe = std::move(probe);
            into.userGain = std::move(userGain);
            into.parameters = std::move(parameters);
            pending = false;
            return true;
        }
    };

    /// Work for the worker, and what becomes of it once the Core is stopping.
    struct Step {
        // Runs on the worker, and may block it while later steps wait in the queue.
        std::function<void()> run;
        // Called in place of run, on the worker or on the thread that posted, so it must not touch
        // state that belongs to the worker.
        std::function<void()> abandon;
    };

    Impl(driver::DriverPtr driver, FrameSize frameSize, std::chrono::nanoseconds uploadLimit)
        : uploadLimit(uploadLimit), wrapper(std::move(driver), frameSize),
          worker(std::make_unique<ThreadPool>(1)) {}

    ~Impl() {
        // Stopping first wakes a worker that is blocked on the driver. The worker then goes before
        // the members its steps use, and a driver completion that still posts afterwards finds the
        // stopped flag and does not touch the worker.
        stop();
        worker.reset();
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // The calls made through this reference take no lock here; they come from the caller's threads
    // as well as from the worker.
    driver::IDriver& driver() const noexcept { return wrapper.driver(); }

    bool stopping() const {
        const std::lock_guard<std::mutex> lock(stateMutex);
        return stopped;
    }

    void post(Step step);
    void stop();
    /// Registers the worker's running wait; false once stopping.
    bool beginWait(const std::shared_ptr<Wait>& wait);
    /// Keeps the running transfer's canceller for a stop, or calls it when the stop came.
    void keepCanceller(const driver::Canceller& cancel);
    void endWait();

    const std::string& streamAddress() const {
        // A multicast address wins over the one the driver gave at connect, and setting an empty
        // one goes back to the latter. Call it on the worker, to which both strings belong.
        return multicastAddress.empty() ? localAddress : multicastAddress;
    }

    void connect(std::string host, unsigned short port, long network,
                 std::chrono::milliseconds timeout, driver::Completion<unsigned short> done);
    /// Ends a timed-out connect as a disconnect does, unless a newer connect or a disconnect
    /// has begun.
    void abandonConnect(std::uint64_t attempt);
    void setMulticastAddress(std::shared_ptr<const std::string> address,
                             std::shared_ptr<Result<>> result);
    void disconnect(std::shared_ptr<Result<>> result);

    void sendScripts(const std::shared_ptr<const sequence::Script>& script,
                     const std::shared_ptr<const sequence::Sequences>& sequences,
                     const std::shared_ptr<const Probe>& probe,
                     const std::shared_ptr<const UserControlsCalc>& userGain,
                     const std::shared_ptr<const parameter::Map>& parameters,
                     const std::shared_ptr<Result<>>& result);
    void runUploads();
    void upload(PendingUpload& upload);
    void cancelPendingUpload();

    driver::Canceller readDebugTiming(std::shared_ptr<Result<const TimingLog&>> result);
    driver::Canceller readRawData(unsigned long size,
                                  std::shared_ptr<Result<const RawBytes&>> result,
                                  driver::Progress progress);
    driver::Canceller sendFile(driver::Block block, const RawBytes& bytes,
                               const std::shared_ptr<Result<>>& result,
                               const std::shared_ptr<driver::Progress>& progress);
    void transfer(driver::Block block, const RawBytes& bytes,
                  const std::shared_ptr<Result<>>& result,
                  const std::shared_ptr<std::promise<driver::Canceller>>& started,
                  const std::shared_ptr<driver::Progress>& progress);

    // Bounds the wait for a script upload. A memory write is not bounded by it.
    const std::chrono::nanoseconds uploadLimit;
    // Declared before the wrapper: driver completions still look at them while the
    // driver is being destroyed.
    mutable std::mutex stateMutex;
    // Guarded by stateMutex. Once true it stays true, so a check that finds it set need not be
    // repeated.
    bool stopped = false;
    // The Wait the worker is blocked on, null between waits; stop() finishes it from another
    // thread.
    std::shared_ptr<Wait> runningWait;
    // Set for a memory write only, after the driver has returned from starting it. An upload has
    // no canceller and is ended through its Wait.
    driver::Canceller runningCancel;
    facade::ConnectAttempts connects;

    driver::Wrapper wrapper;
    // A single slot, not a queue: a newer request replaces the one that still waits.
    PendingUpload pending;
    /// Read and written on the worker only.
    std::string multicastAddress;
    // What the driver reported at the last connect that reached the worker in time. Empty means no
    // connection, and setMulticastAddress() then leaves the driver alone.
    std::string localAddress;
    std::unique_ptr<ThreadPool> worker;
    /// Declared last: no connect time-out runs once the rest is being destroyed.
    facade::Deadlines deadlines;
};

void Core::Impl::post(Step step) {
    {
        // The check and the queueing share one lock with stop(), so no step enters the queue once
        // the flag is set, and the worker is still there when it is used.
        const std::lock_guard<std::mutex> lock(stateMutex);
        if (!stopped) {
            // asio's post does not run the step inside this call, so the step's own stopping()
            // check cannot meet the lock held here. It looks again because a stop may come while
            // the step is queued.
            boost::asio::post(worker->context(), [this, step = std::move(step)] {
                if (stopping()) {
                    step.abandon();
                } else {
                    step.run();
                }
            });
            return;
        }
    }
    // Outside the lock, because it may complete a result, and the caller's completion may call
    // back into the Core. The step has not been moved from on this path.
    step.abandon();
}

void Core::Impl::stop() {
    // Before the state's lock: a connect let go holds its own lock while it posts.
    connects.stop();
    // Copies are taken under the lock and used after it, so that neither the canceller nor a
    // completion runs while stateMutex is held.
    std::shared_ptr<Wait> wait;
    driver::Canceller cancel;
    {
        const std::lock_guard<std::mutex> lock(stateMutex);
        stopped = true;
        wait = runningWait;
        cancel = runningCancel;
    }
    // Ends the request still in the slot. One stored after this point is cancelled by its own
    // post(), which sees the flag.
    cancelPendingUpload();
    // The driver is told to end the transfer before the worker is woken, so an error it reports at
    // once can reach the result ahead of the general cancelled error.
    if (cancel) {
        cancel();
    }
    if (wait) {
        wait->finish(WaitEnd::stopped);
    }
}

// Checking the flag and registering the wait under one lock leaves no gap: either stop() finds the
// wait and ends it, or the caller gets false and must not start the driver call.
bool Core::Impl::beginWait(const std::shared_ptr<Wait>& wait) {
    const std::lock_guard<std::mutex> lock(stateMutex);
    if (stopped) {
        return false;
    }
    runningWait = wait;
    return true;
}

void Core::Impl::keepCanceller(const driver::Canceller& cancel) {
    {
        const std::lock_guard<std::mutex> lock(stateMutex);
        if (!stopped) {
            // From here on stop() calls it. Until then a stop has ended the Wait but could not
            // cancel the write, which is why the flag is looked at again here.
            runningCancel = cancel;
            return;
        }
    }
    // The stop came while the driver was starting the write and has not seen it.
    if (cancel) {
        // Called with the lock released, so a canceller that leads back into the Core does not
        // block on it.
        cancel();
    }
}

// Called once the wait is over and before the result is completed, so that a later stop does not
// cancel a transfer that has ended.
void Core::Impl::endWait() {
    const std::lock_guard<std::mutex> lock(stateMutex);
    runningWait.reset();
    runningCancel = nullptr;
}

void Core::Impl::connect(std::string host, unsigned short port, long network,
                         std::chrono::milliseconds timeout,
                         driver::Completion<unsigned short> done) {
    // Numbers this connect so that its time-out can tell whether a newer connect or a disconnect
    // has begun since.
    const std::uint64_t attempt = connects.begin();
    // A connect that times out ends as a disconnect before its caller hears of it, so
    // that a connect made from its completion starts clean.
    auto result =
        facade::letGoWhenTimedOut([this, attempt] { abandonConnect(attempt); }, std::move(done));
    // The time-out covers the stream address too: a scanner that connects and then never
    // answers it would hold the connect for ever.
    facade::boundConnect(deadlines, timeout, result);
    // Completes in two stages: the driver connects and reports an address, then a worker step sets
    // the stream address, whose answer, the port, completes the result. An error at either stage
    // ends the connect.
    driver().connect(
        std::move(host), port, network, timeout,
        [this, result](const boost::optional<driver::Error>& error, const std::string& address) {
            if (error) {
                result->setError(error);
                return;
            }
            // The address members belong to the worker, so the driver's callback hands the second
            // stage over instead of running it. A stop in between completes the connect as
            // cancelled.
            post({[this, result, address] {
                      if (result->isDone()) {
                          return; // timed out: its session is being closed
                      }
                      // Must be stored before streamAddress() is read below, or a connect without
                      // a multicast address would set the previous address.
                      localAddress = address;
                      driver::callDriverFunction(driver(), result, &driver::IDriver::setUDPAddress,
                                                 streamAddress());
                  },
                  [result] { result->setError(driver::cancelledError()); }});
        });
}

// If a first connect times out after a second has begun, the first is no longer the newest and
// nothing is disconnected; otherwise the second would lose its connection. The outcome of the
// disconnect is ignored, as the caller hears of the time-out.
void Core::Impl::abandonConnect(std::uint64_t attempt) {
    connects.letGoIfNewest(attempt, [this] {
        disconnect(std::make_shared<Result<>>([](const boost::optional<driver::Error>&) {}));
    });
}

void Core::Impl::setMulticastAddress(std::shared_ptr<const std::string> address,
                                     std::shared_ptr<Result<>> result) {
    post({[this, address, result] {
              // Kept even when nothing is connected and when the driver call below fails, so the
              // next connect uses it.
              multicastAddress = *address;
              // Without a connection there is no stream to redirect: the call succeeds at once,
              // and the second stage of a later connect sets the address.
              if (localAddress.empty()) {
                  (*result)(boost::none);
                  return;
              }
              // Passes the multicast address, or the local one if the new multicast address is
              // empty. The port in the answer is dropped, as the caller asked for success or
              // failure only.
              driver().setUDPAddress(
                  streamAddress(),
                  [result](const boost::optional<driver::Error>& error, unsigned short) {
                      if (error) {
                          result->setError(error);
                      } else {
                          (*result)(boost::none);
                      }
                  });
          },
          [result] { result->setError(driver::cancelledError()); }});
}

void Core::Impl::disconnect(std::shared_ptr<Result<>> result) {
    // The driver is asked first, on the calling thread, and the address is cleared by a step that
    // does not wait for its answer.
    driver::callDriverFunction(driver(), std::move(result), &driver::IDriver::disconnect);
    // Queued behind the steps already posted, so an address stored by an earlier connect step is
    // cleared too. Abandoning it needs no work because no caller waits on it.
    post({[this] { localAddress.clear(); }, [] {}});
}

void Core::Impl::sendScripts(const std::shared_ptr<const sequence::Script>& script,
                             const std::shared_ptr<const sequence::Sequences>& sequences,
                             const std::shared_ptr<const Probe>& probe,
                             const std::shared_ptr<const UserControlsCalc>& userGain,
                             const std::shared_ptr<const parameter::Map>& parameters,
                             const std::shared_ptr<Result<>>& result) {
    // Checked in this order and the first gap is reported: without probe and parameters the caller
    // hears \"No probe loaded\". A refused request leaves one that is already waiting in the slot
    // untouched.
    const std::pair<bool, const char*> checks[] = {
        {!script, "No script loaded"},         {!sequences, "No sequences loaded"},
        {!probe, "No probe loaded"},           {!userGain, "No user gain loaded"},
        {!parameters, "No parameters loaded"},
    };
    for (const auto& [missing, message] : checks) {
        if (missing) {
            result->setError(driver::Error(driver::ErrorType::exception, message));
            return;
        }
    }
    std::shared_ptr<Result<>> superseded;
    {
        // Filling the slot is one locked action, so the worker takes a request whole and cannot
        // mix the script of one with the probe of another.
        const std::lock_guard<std::mutex> lock(pending.mutex);
        // True only while the worker has not taken the earlier request. With A uploading and B
        // waiting, a new C cancels B and takes its place, while A goes on.
        if (pending.pending) {
            superseded = std::move(pending.result);
        }
        pending.result = result;
        pending.script = script;
        pending.sequences = sequences;
        pending.probe = probe;
        pending.userGain = userGain;
        pending.parameters = parameters;
        pending.pending = true;
    }
    // Completed after the lock is released, since the completion may call sendScripts() again.
    if (superseded) {
        // The run posted for it has not taken it yet and will take this one.
        superseded->setError(driver::cancelledError());
        return;
    }
    // One step is posted when the slot goes from empty to filled. Abandoning cancels whatever the
    // slot then holds, which may be a newer request than the one that led to this step.
    post({[this] { runUploads(); }, [this] { cancelPendingUpload(); }});
}

void Core::Impl::runUploads() {
    PendingUpload next;
    // Loops because a request may arrive during an upload. Its own step then finds the slot empty
    // and ends at once. The stop is checked first, which leaves a waiting request to
    // cancelPendingUpload().
    while (!stopping() && pending.take(next)) {
        upload(next);
    }
}

void Core::Impl::upload(PendingUpload& upload) {
    // A new Wait for each upload: an answer that comes after the deadline finishes the old one and
    // cannot end the wait of the next upload.
    auto wait = std::make_shared<Wait>();
    if (!beginWait(wait)) {
        upload.result->setError(driver::cancelledError());
        return;
    }
    // Taken before the driver is called, so time spent inside that call counts towards the limit.
    const auto deadline = std::chrono::steady_clock::now() + uploadLimit;
    // The completion stores an error before it reports the answer, because the woken worker
    // completes the result as a success. It shares the Answer, so if the driver drops it uncalled
    // the upload ends with a portClosed error.
    driver().sendScripts(upload.script, upload.sequences, upload.probe, upload.userGain,
                         upload.parameters,
                         [answer = std::make_shared<Answer>(wait),
                          result = upload.result](const boost::optional<driver::Error>& error) {
                             if (error) {
                                 result->setError(error);
                             }
                             answer->answered();
                         });
    // Blocks the worker, so connect stages, address changes and file writes posted meanwhile wait
    // until this upload ends.
    const WaitEnd end = wait->waitUntil(deadline);
    endWait();
    // After a time-out the result is completed here although the driver may still be working; an
    // error it reports later finds the result done.
    completeAfterWait(end, *upload.result, uploadLimit);
}

void Core::Impl::cancelPendingUpload() {
    PendingUpload taken;
    // stop() and an abandoned step may both get here; take() gives the request to one of them, so
    // it is cancelled once.
    if (pending.take(taken)) {
        taken.result->setError(driver::cancelledError());
    }
}

// Works in two driver calls, first the size of the log block and then a read of that many bytes,
// without using the worker. The handler converts the bytes on the thread the driver calls it on.
driver::Canceller Core::Impl::readDebugTiming(std::shared_ptr<Result<const TimingLog&>> result) {
    auto handler = [result](const boost::optional<driver::Error>& error, const unsigned char* data,
                            unsigned long length) {
        if (result->isDone()) {
            return; // cancelled: nothing to convert
        }
        if (error) {
            result->setError(error);
            return;
        }
        // An empty answer counts as an error, but data shorter than one record passes and gives an
        // empty list.
        if (!data || length == 0) {
            result->setError(missingDataError());
            return;
        }
        TimingLog records;
        try {
            std::vector<log::TimingInfo> list;
            // An estimate that fits: 100 bytes hold 100 / 40 = 2 full records.
            list.reserve(length / timingRecordSize);
            // Trailing bytes short of a record are ignored: with 100 bytes the loop runs at 0 and
            // 40 and stops at 80, where 20 are left. The offset does not pass the length, so the
            // unsigned difference cannot wrap.
            for (unsigned long at = 0; length - at >= timingRecordSize; at += timingRecordSize) {
                list.push_back(timingRecord(data + at));
            }
            // Built in a local vector and then shared as const, so those who receive the log can
            // hold on to it without copying the records.
            records = std::make_shared<const std::vector<log::TimingInfo>>(std::move(list));
        } catch (const std::exception& failure) {
            // Never let an exception out onto the driver's thread.
            result->setError(driver::Error(driver::ErrorType::exception, failure.what()));
            return;
        }
        (*result)(boost::none, records);
    };
    driver().getBlockSize(driver::Block::timingLogData,
                          [this, result, handler = std::move(handler)](
                              const boost::optional<driver::Error>& error, unsigned int size) {
                              if (error) {
                                  result->setError(error);
                                  return;
                              }
                              // The answer may come while the driver is being destroyed, and no
                              // new read may start then.
                              if (stopping()) {
                                  result->setError(driver::cancelledError());
                                  return;
                              }
                              // Its canceller is dropped: a cancel of the log answers at once, the
                              // read runs on.
                              driver().readFromZynqMemory(driver::Block::timingLogData, 0, size,
                                                          handler, driver::Progress());
                          });
    // Completes the result only. The handler checks isDone() first, so a read that ends after a
    // cancel is dropped without being converted.
    return facade::makeCanceller(std::move(result));
}

// Goes straight to the driver, so it does not queue behind an upload on the worker. The caller
// chooses the size, and reading starts at offset 0.
driver::Canceller Core::Impl::readRawData(unsigned long size,
                                          std::shared_ptr<Result<const RawBytes&>> result,
                                          driver::Progress progress) {
    auto handler = [result](const boost::optional<driver::Error>& error, const unsigned char* data,
                            unsigned long length) {
        if (result->isDone()) {
            return; // cancelled: late bytes are neither copied nor delivered
        }
        if (error) {
            result->setError(error);
            return;
        }
        if (!data || length == 0) {
            result->setError(missingDataError());
            return;
        }
        RawBytes bytes;
        try {
            // Copied so that the result owns its bytes and does not point into the buffer passed
            // to the callback. A failed allocation becomes an error instead of leaving the
            // driver's callback.
            bytes = std::make_shared<const std::vector<unsigned char>>(data, data + length);
        } catch (const std::exception& failure) {
            result->setError(driver::Error(driver::ErrorType::exception, failure.what()));
            return;
        }
        (*result)(boost::none, bytes);
    };
    // The handler holds the result but not the Core, so a late callback touches no member of it.
    const driver::Canceller cancel = driver().readFromZynqMemory(
        driver::Block::rawData, 0, size, std::move(handler), std::move(progress));
    // An empty driver canceller is never called; the cancel still completes the read.
    return facade::buildDualCancel(cancel, std::move(result));
}

driver::Canceller Core::Impl::sendFile(driver::Block block, const RawBytes& bytes,
                                       const std::shared_ptr<Result<>>& result,
                                       const std::shared_ptr<driver::Progress>& progress) {
    // The send waits for the worker to start the write: asked on the worker (from a
    // completion that runs there), it would wait on itself for ever.
    if (worker->context().get_executor().running_in_this_thread()) {
        result->setError(driver::Error(driver::ErrorType::exception,
                                       "sendFile called from the Core's own thread"));
        return facade::makeCanceller(result);
    }
    // Carries the driver's canceller back from the worker, where the write starts, to the thread
    // that must return it.
    auto started = std::make_shared<std::promise<driver::Canceller>>();
    auto canceller = started->get_future();
    // The calling thread then blocks until the worker reaches this step and the driver has started
    // the write. Behind a running upload or another file, that can last until the earlier work
    // ends.
    post({[this, block, bytes, result, started, progress] {
              transfer(block, bytes, result, started, progress);
          },
          [result, started] {
              result->setError(driver::cancelledError());
              // A canceller that does nothing, given so that the thread waiting on the future goes
              // on; the result is already cancelled.
              started->set_value([] {});
          }});
    driver::Canceller cancel;
    try {
        cancel = canceller.get();
    } catch (const std::future_error&) {
        result->setError(driver::cancelledError()); // the step went without running
    }
    return facade::buildDualCancel(cancel, result);
}

// Runs on the worker and must fulfil `started` on both paths, as sendFile() blocks on it.
void Core::Impl::transfer(driver::Block block, const RawBytes& bytes,
                          const std::shared_ptr<Result<>>& result,
                          const std::shared_ptr<std::promise<driver::Canceller>>& started,
                          const std::shared_ptr<driver::Progress>& progress) {
    auto wait = std::make_shared<Wait>();
    // A stop came first: the write is not started, and the waiting sender is released with an
    // empty action.
    if (!beginWait(wait)) {
        result->setError(driver::cancelledError());
        started->set_value([] {});
        return;
    }
    // The completion holds `bytes` too, so the buffer behind the raw pointer lives as long as the
    // driver keeps the completion. As in upload(), the error is stored before the answer is
    // reported.
    const driver::Canceller cancel = driver().writeToZynqMemory(
        block, 0, bytes->data(), static_cast<unsigned long>(bytes->size()),
        [answer = std::make_shared<Answer>(wait), result,
         bytes](const boost::optional<driver::Error>& error) {
            if (error) {
                result->setError(error);
            }
            answer->answered();
        },
        progress ? *progress : driver::Progress());
    // Before the sender is released and the wait begins, so that a stop can cancel the write from
    // here on.
    keepCanceller(cancel);
    // Releases sendFile(), which returns while the write goes on; the caller can then cancel it or
    // let the completion report the end.
    started->set_value(cancel);
    // Without a deadline, so a long write is not cut off, but it holds up the later steps for as
    // long as it takes. The stop or the end of the driver's completion also ends it.
    const WaitEnd end = wait->wait();
    endWait();
    completeAfterWait(end, *result, uploadLimit);
}

Core::Core(driver::DriverPtr driver, FrameSize frameSize, std::chrono::nanoseconds uploadLimit)
    : impl_(std::make_unique<Impl>(std::move(driver), frameSize, uploadLimit)) {}

// Defaulted here, where Impl is complete, as the unique_ptr needs. It ends the running wait and
// cancels the request in the upload slot through the destructor of Impl.
Core::~Core() = default;
// Moves the pointer only: the Impl stays at its address, so callbacks that captured it remain
// valid. The Core moved from has no Impl left and may only be destroyed or assigned to.
Core::Core(Core&& other) noexcept = default;
// The Impl this Core held before is destroyed, which stops its work as the destructor does.
Core& Core::operator=(Core&& other) noexcept = default;

void Core::connect(std::string host, unsigned short port, long network,
                   std::chrono::milliseconds timeout, driver::Completion<unsigned short> done) {
    impl_->connect(std::move(host), port, network, timeout, std::move(done));
}

// The address is shared rather than referenced, because the step that stores it may run after this
// call has returned.
void Core::setMulticastAddress(std::string address, driver::Done done) {
    impl_->setMulticastAddress(std::make_shared<const std::string>(std::move(address)),
                               std::make_shared<Result<>>(std::move(done)));
}

void Core::disconnect(driver::Done done) {
    // Comes first, so that a connect still under way which times out later does not send a second
    // disconnect.
    impl_->connects.supersede();
    impl_->disconnect(std::make_shared<Result<>>(std::move(done)));
}

// Like the other plain requests below, it wraps `done` in a Result and calls the driver without a
// step on the worker, so it does not wait behind uploads.
void Core::setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                         std::string passPhrase, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::setPrivateKey, std::move(privateKeyPath),
                               std::move(certificatePath), std::move(passPhrase));
}

void Core::getStatus(driver::Completion<const StatusInfo&> done) {
    driver::callDriverFunction(impl_->driver(),
                               std::make_shared<Result<const StatusInfo&>>(std::move(done)),
                               &driver::IDriver::getStatus);
}

void Core::requestRawData(const RawDataRequestInfo& request,
                          driver::Completion<const RawDataResponseInfo&> done) {
    driver::callDriverFunction(
        impl_->driver(), std::make_shared<Result<const RawDataResponseInfo&>>(std::move(done)),
        &driver::IDriver::requestRawData, request);
}

void Core::requestBufferedImages(const BufferedImageRequestInfo& request,
                                 driver::Completion<bool> done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<bool>>(std::move(done)),
                               &driver::IDriver::requestBufferedImages, request);
}

void Core::runTest(const test::Run& run, driver::Completion<const test::Result&> done) {
    driver::callDriverFunction(impl_->driver(),
                               std::make_shared<Result<const test::Result&>>(std::move(done)),
                               &driver::IDriver::runTest, run);
}

void Core::ping(const std::string& text, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::ping, text);
}

void Core::checkSoftwareVersion(const std::vector<unsigned char>& first,
                                const std::vector<unsigned char>& second,
                                driver::Completion<comm::SwCheckResp> done) {
    driver::callDriverFunction(impl_->driver(),
                               std::make_shared<Result<comm::SwCheckResp>>(std::move(done)),
                               &driver::IDriver::checkSoftwareVersion, first, second);
}

// Returns without waiting for the upload. `done` reports its end, a missing input, or a cancel
// because a newer request replaced it or the Core stopped.
void Core::sendScripts(std::shared_ptr<const sequence::Script> script,
                       std::shared_ptr<const sequence::Sequences> sequences,
                       std::shared_ptr<const Probe> probe,
                       std::shared_ptr<const UserControlsCalc> userGain,
                       std::shared_ptr<const parameter::Map> parameters, driver::Done done) {
    impl_->sendScripts(script, sequences, probe, userGain, parameters,
                       std::make_shared<Result<>>(std::move(done)));
}

driver::Canceller Core::sendFile(driver::Block block, const unsigned char* data, unsigned long size,
                                 driver::Done done, driver::Progress progress) {
    // A copy: the caller's buffer may go as soon as this returns.
    auto bytes = data ? std::make_shared<const std::vector<unsigned char>>(data, data + size)
                      : std::make_shared<const std::vector<unsigned char>>();
    // Null data becomes an empty buffer, whatever the size says. This blocks until the write has
    // started, and called from the Core's own worker it fails with an error instead.
    return impl_->sendFile(block, bytes, std::make_shared<Result<>>(std::move(done)),
                           std::make_shared<driver::Progress>(std::move(progress)));
}

// One of four senders that differ only in the block they write to; the copying, the waiting and
// the cancelling are those of sendFile().
driver::Canceller Core::sendSoftwareUpdate(const unsigned char* data, unsigned long size,
                                           driver::Done done, driver::Progress progress) {
    return sendFile(driver::Block::softwareUpdate, data, size, std::move(done),
                    std::move(progress));
}

driver::Canceller Core::sendTestSoftware(const unsigned char* data, unsigned long size,
                                         driver::Done done, driver::Progress progress) {
    return sendFile(driver::Block::testSoftware, data, size, std::move(done), std::move(progress));
}

driver::Canceller Core::sendImagingPlugins(const unsigned char* data, unsigned long size,
                                           driver::Done done, driver::Progress progress) {
    return sendFile(driver::Block::imagingPlugins, data, size, std::move(done),
                    std::move(progress));
}

driver::Canceller Core::sendImageMatchData(const unsigned char* data, unsigned long size,
                                           driver::Done done, driver::Progress progress) {
    return sendFile(driver::Block::imageMatchData, data, size, std::move(done),
                    std::move(progress));
}

// The canceller it returns completes the read and also calls the driver's own canceller, if there
// is one.
driver::Canceller Core::readRawData(unsigned long size, driver::Completion<const RawBytes&> done,
                                    driver::Progress progress) {
    return impl_->readRawData(size, std::make_shared<Result<const RawBytes&>>(std::move(done)),
                              std::move(progress));
}

// Unlike readRawData(), its canceller does not reach the driver.
driver::Canceller Core::readDebugTiming(driver::Completion<const TimingLog&> done) {
    return impl_->readDebugTiming(std::make_shared<Result<const TimingLog&>>(std::move(done)));
}

void Core::cancelShutdown(driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::cancelShutdown, true);
}

void Core::optimizeWifi(connectivity::Optimization optimization, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::optimizeWifi, optimization);
}

void Core::requestQualityStatistics(unsigned char first, unsigned char second, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::requestQualityStatistics, first, second);
}

// Shares one driver function with stopSequence(); true runs the sequence and false stops it.
void Core::startSequence(driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::runStopSequence, true);
}

void Core::stopSequence(driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::runStopSequence, false);
}

void Core::setImagingAllowed(bool allowed, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::setImagingAllowed, allowed);
}

void Core::scrollCine(unsigned long position, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::scrollCine, position);
}

void Core::setPlayback(const cine::Playback& playback, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::setPlayback, playback);
}

void Core::sendVibroParameter(driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::sendVibroParameter);
}

void Core::sendShutdownParameter(driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::sendShutdownParameter);
}

// Passes the image to the driver's own request and reports its reply, whereas sendSoftwareUpdate()
// writes a memory block through the worker.
void Core::requestSoftwareUpdate(std::vector<unsigned char> image,
                                 driver::Completion<comm::SwUpdateResp> done) {
    driver::callDriverFunction(impl_->driver(),
                               std::make_shared<Result<comm::SwUpdateResp>>(std::move(done)),
                               &driver::IDriver::requestSoftwareUpdate, image);
}

void Core::setLogFilters(std::vector<log::Level> levels, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::setLogFilters, std::move(levels));
}

void Core::calibrateImu(inertial::CalibrationType type, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::calibrateImu, type);
}

void Core::setInertialModule(const sequence::InertialInfo& inertial,
                             const inertial::Actions& actions, driver::Done done) {
    driver::callDriverFunction(impl_->driver(), std::make_shared<Result<>>(std::move(done)),
                               &driver::IDriver::setInertialModule, inertial, actions);
}

// This signal and the next two come from the wrapper around the driver; those after them are the
// driver's own. Do not keep the reference longer than the Core.
driver::Wrapper::ImageSignal& Core::imageSignal() {
    return impl_->wrapper.imageSignal();
}
driver::Wrapper::InfoMapSignal& Core::infoMapSignal() {
    return impl_->wrapper.infoMapSignal();
}
driver::Wrapper::StreamListSignal& Core::streamListSignal() {
    return impl_->wrapper.streamListSignal();
}
// Bypasses the wrapper, as do the signals below, so a slot connected here gets what the driver
// emits without the wrapper in between.
driver::StreamedImageSignal& Core::streamedImageSignal() {
    return impl_->driver().streamedImageSignal();
}
driver::HeaderSignal& Core::headerSignal() {
    return impl_->driver().headerSignal();
}
driver::FreezeSignal& Core::freezeSignal() {
    return impl_->driver().freezeSignal();
}
driver::ButtonSignal& Core::buttonSignal() {
    return impl_->driver().buttonSignal();
}
driver::UserFunctionSignal& Core::userFunctionSignal() {
    return impl_->driver().userFunctionSignal();
}
driver::ShutdownSignal& Core::shutdownSignal() {
    return impl_->driver().shutdownSignal();
}
driver::ProbeGrabbedSignal& Core::probeGrabbedSignal() {
    return impl_->driver().probeGrabbedSignal();
}
driver::DebugMessageSignal& Core::debugMessageSignal() {
    return impl_->driver().debugMessageSignal();
}
driver::TestResultSignal& Core::testResultSignal() {
    return impl_->driver().testResultSignal();
}
driver::CalibrationSignal& Core::calibrationSignal() {
    return impl_->driver().calibrationSignal();
}
driver::ConnectionLostSignal& Core::connectionLostSignal() {
    return impl_->driver().connectionLostSignal();
}
driver::LogEntriesSignal& Core::logEntriesSignal() {
    return impl_->driver().logEntriesSignal();
}

} // namespace qov
