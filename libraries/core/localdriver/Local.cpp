/*
 * Runs a simulated scanner in the caller's process behind the asynchronous driver interface. A
 * scanner request such as getStatus tests the connection flag on the caller's thread, then posts a
 * work to a strand on a one-thread pool, where the scanner is called and the completion answered.
 * The connection is no more than a host text: connect and disconnect swap it on the strand, and an
 * empty one means disconnected. The scanner is lent some signals to emit on, while others are
 * emitted by the driver's own works. Destruction drains the strand first, because the works hold
 * raw pointers to the Impl and the scanner.
 */
#include "core/localdriver/Local.h"

#include "core/enums/Names.h"
#include "core/localdriver/LentSignals.h"
#include "core/log/Clock.h"
#include "core/log/Hub.h"
#include "core/log/Log.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/simulator/FrameGenerator.h"
#include "core/simulator/IMachine.h"
#include "core/thread/AsyncResult.h"
#include "core/thread/ThreadPool.h"
#include "core/wire/Message.h"
#include "core/wire/ParameterValue.h"
#include "core/wire/ScriptUpload.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace qov::driver {

namespace {

/// A transfer goes to the scanner in chunks whose size fits the header's 16 bits.
constexpr std::uint64_t chunkLimit = std::numeric_limits<std::uint16_t>::max();
// Kept as a signed 64-bit value so that sums of offset and size can be compared with it before
// they are narrowed to the header's 32 bits.
constexpr std::int64_t offsetLimit = std::numeric_limits<std::int32_t>::max();

template <class... Results>
using Answer = AsyncResult<void(const boost::optional<Error>&, Results...)>;

// Shared because the posted work and, for memory transfers, the returned canceller both hold the
// same answer.
template <class... Results>
std::shared_ptr<Answer<Results...>> makeAnswer(Completion<Results...> done) {
    return std::make_shared<Answer<Results...>>(std::move(done));
}

/// The answer of a request that needs a connection and finds none.
template <class... Results, class... Values>
void answerClosed(const Completion<Results...>& done, Values&&... values) {
    // A caller may pass an empty completion. Otherwise it runs right here on the caller's thread,
    // with `values` filling the arguments after the error.
    if (done) {
        done(Error(ErrorType::portClosed, std::string()), std::forward<Values>(values)...);
    }
}

// A block without a name gives its number instead, so an error text can be built for any value.
std::string blockName(Block block) {
    if (const auto name = enums::tryToString(block)) {
        return *name;
    }
    return std::to_string(static_cast<std::int32_t>(block));
}

// The verb brings its own trailing space and the preposition none: "Could not write " and "to"
// with 10 bytes at offset 4 give "Could not write 10 bytes to block ... at offset 4".
std::string transferError(const char* verb, const char* preposition, std::uint64_t size,
                          Block block, int offset) {
    return std::string(verb) + std::to_string(size) + " bytes " + preposition + " block " +
           blockName(block) + " at offset " + std::to_string(offset);
}

void report(const Progress& progress, int percent) {
    if (progress) {
        progress(percent);
    }
}

// Builds a list of one entry whose number is 0.0 and whose optional part is empty, so the
// parameter itself is the only thing that varies.
parameter::Values oneParameter(parameter::Param param) {
    parameter::Values values;
    values.values.push_back(parameter::Value{param, 0.0, boost::none});
    return values;
}

} // namespace

// Owns the scanner, the signals and the strand. `host` and the log connections are touched only by
// works on the strand; callers on other threads go through `connected` and `post`. Member order
// matters, since destruction runs in reverse: the scanner goes before the signals it was lent.
class Local::Impl {
public:
    // The factory receives `lent` while the Impl is still being built; that works because `lent`
    // is declared, and so constructed, before `generator`. A factory that returns null makes
    // construction fail.
    explicit Impl(const MachineFactory& makeMachine)
        : generator(makeMachine(lent)), strand(pool.context().get_executor()) {
        if (!generator) {
            throw std::runtime_error("The simulated driver needs a simulated scanner");
        }
    }

    /// Posts a work through the strand; it never runs inside the caller.
    template <class Work>
    void post(Work work) {
        // Held over both the test of `closed` and the count, so drain() cannot find zero works and
        // close between the two.
        std::lock_guard<std::mutex> lock(postMutex);
        if (closed) {
            // The driver is going (a frame slot may still call it): dropped unanswered.
            return;
        }
        // Counted before it is posted, so a work that was accepted is never missing from the
        // count.
        queued.fetch_add(1, std::memory_order_acq_rel);
        boost::asio::post(strand, [this, work = std::move(work)]() mutable {
            // Without this catch an exception would skip the decrement below, and drain() would
            // wait for a work that no longer exists.
            try {
                work();
            } catch (const std::exception& e) {
                QOV_LOG(error) << "Simulated driver request failed: " << e.what();
            }
            // Comes after the work has returned. Whatever that work posted is already counted by
            // then, so the count cannot touch zero in between.
            queued.fetch_sub(1, std::memory_order_acq_rel);
        });
    }

    /// Posts a work that answers through `answer`; an exception answers code 1 with its text.
    template <class AnswerPtr, class Work>
    void postAnswered(AnswerPtr answer, Work work) {
        post([answer, work = std::move(work)]() mutable {
            try {
                work(*answer);
            } catch (const std::exception& e) {
                answer->setError(Error(ErrorType::exception, e.what()));
            }
        });
    }

    /// Runs `job` on the driver's thread: true answers no error, false code 1.
    void postJob(std::function<bool()> job, Done done) {
        // std::function needs a copyable job, so whatever a job captures must be copyable. A false
        // result carries an empty text, unlike an exception, which brings its own.
        postAnswered(makeAnswer(std::move(done)), [job = std::move(job)](Answer<>& answer) {
            if (job()) {
                answer(boost::none);
            } else {
                answer.setError(Error(ErrorType::exception, std::string()));
            }
        });
    }

    /// A request that binds one scanner setter: code 0 at once when not connected, else a job.
    template <class Call>
    void setter(Done done, Call call) {
        // Tested on the caller's thread, so when disconnected `done` runs before this call
        // returns; when connected it runs later on the strand. A disconnect that is still queued
        // does not count yet.
        if (!isConnected()) {
            return answerClosed(done);
        }
        // The raw scanner pointer stays valid because the destructor drains the strand before the
        // scanner goes.
        postJob([machine = generator.get(), call = std::move(call)] { return call(*machine); },
                std::move(done));
    }

    bool isConnected() const noexcept { return connected.load(std::memory_order_acquire); }

    // Runs on the strand only. The old text leaves through `text`, and any empty new text makes
    // the driver disconnected, whichever call brought it. The release store pairs with the acquire
    // load in isConnected().
    bool setHost(const std::shared_ptr<std::string>& text) {
        std::swap(host, *text);
        connected.store(!host.empty(), std::memory_order_release);
        return true;
    }

    bool setLogFilters(const std::shared_ptr<const std::vector<log::Level>>& levels) {
        for (const log::Level level : *levels) {
            // The map creates an empty connection for a level seen for the first time. One that is
            // already connected is skipped, so naming a level twice does not deliver its messages
            // twice.
            log::Connection& handle = logConnections[level];
            if (handle) {
                continue;
            }
            // Held weakly so that a log handler does not keep the signal alive; once the driver is
            // gone, the handler finds nothing and returns.
            std::weak_ptr<LogEntriesSignal> target = entriesSignal;
            handle = log::connect(level, [target,
                                          level](const log::Info& info,
                                                 const std::shared_ptr<const std::string>& text) {
                // The locked pointer keeps the signal in existence until the emission below has
                // ended.
                const auto signal = target.lock();
                if (!signal) {
                    return;
                }
                auto entries = std::make_shared<log::Entries>();
                // Each message goes out as a batch of one, stamped when it arrives here; a null
                // file, function or text becomes an empty string.
                entries->entries.push_back(log::Entry{log::now(), level, info.file ? info.file : "",
                                                      info.line, info.function ? info.function : "",
                                                      text ? *text : std::string()});
                (*signal)(std::shared_ptr<const log::Entries>(std::move(entries)));
            });
        }
        return true;
    }

    // Declared in the order of construction; the destructor drains the pool first.
    ThreadPool pool{1};
    // Works accepted by post() that have not finished yet, the running one included.
    std::atomic<int> queued{0};
    /// Set once the teardown has drained the strand; outlives the scanner, whose thread
    /// may still make requests until it is joined.
    std::mutex postMutex;
    // Read and written only under `postMutex`, and never set back to false.
    bool closed = false;
    /// Mirrors `host` so that callers on any thread, the scanner's too, can test the connection.
    std::atomic<bool> connected{false};
    // Declared before `generator`, which keeps references to these signals, so they are still
    // there while the scanner is destroyed.
    LentSignals lent;
    HeaderSignal header;
    ImageInfoSignal imageInfo;
    ProbeInfoSignal probeInfo;
    ProbeGrabbedSignal probeGrabbed;
    // Emitted by runStopSequence; the scanner listens to `lent.freeze` instead.
    FreezeSignal freeze;
    CineScrollSignal cineScroll;
    CinePlaybackSignal cinePlayback;
    ConnectionLostSignal connectionLost;
    std::unique_ptr<IMachine> generator;
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    std::string host;
    // A shared pointer only so that the log handlers can hold it weakly.
    std::shared_ptr<LogEntriesSignal> entriesSignal = std::make_shared<LogEntriesSignal>();
    std::map<log::Level, log::Connection> logConnections;

    /// Waits until every queued work, and every work that those posted, has run.
    /// Then closes the strand to new requests.
    void drain() {
        // One pass is not enough when works post more works. If A is queued, then the barrier, and
        // A posts B, the order is A, barrier, B: the barrier passes with the count at 1, and a
        // second round waits for B.
        for (;;) {
            std::promise<void> barrier;
            std::future<void> passed = barrier.get_future();
            // Posted directly rather than through post(), so the barrier does not count itself.
            // Waiting for it on the pool's own thread would never end, so the driver must not be
            // destroyed from one of its completions.
            boost::asio::post(strand, [&barrier] { barrier.set_value(); });
            passed.wait();
            // With the lock held, no request can slip in between finding zero and setting
            // `closed`.
            std::lock_guard<std::mutex> lock(postMutex);
            if (queued.load(std::memory_order_acquire) == 0) {
                closed = true;
                return;
            }
        }
    }
};

// Wraps the choice of scanner in a factory that owns copies of both arguments, then delegates to
// the other constructor. The signals are passed by position, so their order here must match the
// FrameGenerator's parameters.
Local::Local(const std::string& directory, Encoder encoder)
    : Local(MachineFactory([directory, encoder = std::move(encoder)](LentSignals& s) {
          return std::unique_ptr<IMachine>(new FrameGenerator(
              s.freeze, s.button, s.userFunction, s.flags, s.flag, s.shutdown, s.streamSelection,
              s.debugMessage, s.testResult, s.calibration, s.ellipse, directory, encoder));
      })) {}

// Takes any IMachine, so the strand and connection handling can run with another scanner. The
// factory is called once, during this construction.
Local::Local(const MachineFactory& makeMachine) : impl_(std::make_unique<Impl>(makeMachine)) {}

Local::~Local() {
    // Queued requests run and answer while the scanner and the signals still exist, and
    // requests that their answers make still reach a whole driver.
    impl_->drain();
}

// The port, the number and the timeout are ignored, as nothing is dialled. Setting the host is
// queued like any other job, so the driver counts as connected only once that job has run, not
// when this call returns.
void Local::connect(std::string host, unsigned short, long, std::chrono::milliseconds,
                    Completion<const std::string&> done) {
    // Behind a pointer because the lambda's captures are const, while setHost swaps the text.
    auto text = std::make_shared<std::string>(std::move(host));
    impl_->postJob([impl = impl_.get(), text] { return impl->setHost(text); },
                   [done = std::move(done)](const boost::optional<Error>& error) {
                       if (done) {
                           // Passed along with an error too, so the caller has to look at the
                           // error first.
                           done(error, std::string("localhost"));
                       }
                   });
}

// Queues an empty host. Requests posted earlier still run against the scanner and are answered.
void Local::disconnect(Done done) {
    auto text = std::make_shared<std::string>();
    impl_->postJob([impl = impl_.get(), text] { return impl->setHost(text); }, std::move(done));
}

// Ignores all three texts and answers success before returning, connected or not.
void Local::setPrivateKey(std::string, std::string, std::string, Done done) {
    if (done) {
        done(boost::none);
    }
}

// The completion receives the status by reference, so it should copy whatever it needs after it
// returns.
void Local::getStatus(Completion<const StatusInfo&> done) {
    if (!impl_->isConnected()) {
        return answerClosed(done, StatusInfo());
    }
    impl_->postAnswered(makeAnswer(std::move(done)),
                        [machine = impl_->generator.get()](Answer<const StatusInfo&>& answer) {
                            answer(boost::none, machine->getStatus());
                        });
}

// The probe itself travels through the probeInfo signal; `done` only says whether it was sent.
void Local::getProbeInfo(Done done) {
    if (!impl_->isConnected()) {
        return answerClosed(done);
    }
    impl_->postAnswered(makeAnswer(std::move(done)), [impl = impl_.get()](Answer<>& answer) {
        auto probe = impl->generator->getProbe();
        if (!probe) {
            answer.setError(Error(ErrorType::exception, "Scanner not initialized"));
            return;
        }
        // Emitted before the answer, so listeners have already been called when `done` runs.
        impl->probeInfo(std::make_shared<const Probe>(std::move(*probe)));
        answer(boost::none);
    });
}

// Works like getProbeInfo, with an empty stream list as the sign that the scanner has nothing to
// describe yet.
void Local::getImageInfo(Done done) {
    if (!impl_->isConnected()) {
        return answerClosed(done);
    }
    impl_->postAnswered(makeAnswer(std::move(done)), [impl = impl_.get()](Answer<>& answer) {
        StreamList list = impl->generator->getImageInfo();
        if (list.streams.empty()) {
            answer.setError(Error(ErrorType::exception, "Image info not initialized"));
            return;
        }
        impl->imageInfo(std::make_shared<const StreamList>(std::move(list)));
        answer(boost::none);
    });
}

// The address is ignored and the port reported is 0. The answer still goes through the strand, so
// it comes after those of earlier requests and, when connected, not from inside this call.
void Local::setUDPAddress(std::string, Completion<unsigned short> done) {
    if (!impl_->isConnected()) {
        return answerClosed(done, static_cast<unsigned short>(0));
    }
    impl_->post([done = std::move(done)] {
        if (done) {
            done(boost::none, static_cast<unsigned short>(0));
        }
    });
}

void Local::getMulticastInfo(std::string localAddress, Completion<unsigned short> done) {
    setUDPAddress(std::move(localAddress), std::move(done));
}

// Answers "Not supported" on the caller's thread each time, even when the load that it queued
// later succeeds. It does not test the connection either, so a disconnected driver still loads the
// scripts. The captured shared pointers keep the five inputs alive until then.
void Local::sendScripts(const std::shared_ptr<const sequence::Script>& script,
                        const std::shared_ptr<const sequence::Sequences>& sequences,
                        const std::shared_ptr<const Probe>& probe,
                        const std::shared_ptr<const UserControlsCalc>& userControls,
                        const std::shared_ptr<const parameter::Map>& parameters, Done done) {
    // The load still runs; its outcome is only logged, since the caller has its answer.
    impl_->post([machine = impl_->generator.get(), script, sequences, probe, userControls,
                 parameters] {
        // All five pointers are dereferenced below, so a missing one has to end the work here.
        if (const char* missing = comm::missingUploadInput(
                script.get(), sequences.get(), probe.get(), userControls.get(), parameters.get())) {
            QOV_LOG(error) << "Simulated scanner cannot load scripts: " << missing;
            return;
        }
        // An empty result means success; otherwise it holds the error text.
        if (const auto error =
                machine->loadScripts(*probe, *userControls, *script, *sequences, *parameters)) {
            QOV_LOG(error) << "Simulated scanner failed to load scripts: " << *error;
        }
    });
    if (done) {
        done(Error(ErrorType::failed, "Not supported"));
    }
}

// Copies the bytes before returning, so the caller may reuse its buffer at once, and writes them
// on the strand in chunks. The returned canceller answers with the cancelled error. The loop
// notices that between chunks and stops, but chunks already written stay written.
Canceller Local::writeToZynqMemory(Block block, int offset, const unsigned char* data,
                                   unsigned long size, Done done, Progress progress) {
    if (!impl_->isConnected()) {
        answerClosed(done);
        // A canceller that does nothing, so the caller can invoke the result without testing it.
        return [] {};
    }
    auto answer = makeAnswer(std::move(done));
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    boost::optional<Error> refused;
    // A null pointer is accepted together with size 0, which makes an empty transfer.
    if (!data && size != 0) {
        refused = Error(ErrorType::exception, "No bytes to write");
    } else {
        try {
            bytes = std::make_shared<const std::vector<unsigned char>>(data, data + size);
        } catch (const std::bad_alloc&) {
            refused = Error(ErrorType::exception,
                            "Cannot copy " + std::to_string(size) + " bytes for a memory write");
        }
    }
    // A refusal is answered on the strand like a real write, so `done` does not run inside this
    // call.
    if (refused) {
        impl_->postAnswered(
            answer, [error = std::move(*refused)](Answer<>& answer) { answer.setError(error); });
        return [answer] { answer->setError(cancelledError()); };
    }
    impl_->postAnswered(answer, [machine = impl_->generator.get(), bytes, block, offset,
                                 progress = std::move(progress)](Answer<>& answer) {
        // Cancelled while still queued: neither progress nor a write happens.
        if (answer.isDone()) {
            return;
        }
        report(progress, 0);
        const std::uint64_t total = bytes->size();
        // Counts the bytes sent so far; the completion of that name has already moved into the
        // answer.
        std::uint64_t done = 0;
        // The test sits at the end so that an empty transfer still sends one header, with size 0
        // and `last` set.
        do {
            if (answer.isDone()) {
                return;
            }
            // 70000 bytes go as 65535 at the start and then 4465, the second with `last` set.
            const std::uint64_t length = std::min(chunkLimit, total - done);
            const std::int64_t at =
                static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(done);
            comm::hdr header;
            header.block = block;
            header.offset = static_cast<std::int32_t>(at);
            header.size = static_cast<std::uint16_t>(length);
            header.last = done + length == total;
            // The range is tested first, so the scanner never sees a header whose offset was cut
            // to 32 bits. Offset 2147483640 with 10 bytes would end at 2147483650, above
            // 2147483647, and fails.
            if (at < 0 || at + static_cast<std::int64_t>(length) > offsetLimit ||
                !machine->writeMemory(header, bytes->data() + done, length)) {
                // Names the size and offset of the whole transfer, not of the chunk that failed.
                answer.setError(Error(ErrorType::exception, transferError("Could not write ", "to",
                                                                          total, block, offset)));
                return;
            }
            done += length;
        } while (done < total);
        // A cancel during the last chunk must not be followed by a report of 100.
        if (answer.isDone()) {
            return;
        }
        report(progress, 100);
        answer(boost::none);
    });
    // Captures the answer alone, so invoking it does not touch the Impl.
    return [answer] { answer->setError(cancelledError()); };
}

// Checks the range against the block, then reads in one piece or gathers chunks. The pointer
// passed to `done` may lead into a vector local to the work, so the bytes must be copied before
// the completion returns.
Canceller Local::readFromZynqMemory(Block block, int offset, unsigned long size,
                                    Completion<const unsigned char*, unsigned long> done,
                                    Progress progress) {
    if (!impl_->isConnected()) {
        answerClosed(done, static_cast<const unsigned char*>(nullptr), 0UL);
        return [] {};
    }
    auto answer = makeAnswer(std::move(done));
    impl_->postAnswered(answer, [machine = impl_->generator.get(), block, offset, size,
                                 progress = std::move(progress)](
                                    Answer<const unsigned char*, unsigned long>& answer) {
        if (answer.isDone()) {
            return;
        }
        report(progress, 0);
        const auto fail = [&] {
            answer.setError(Error(ErrorType::exception,
                                  transferError("Could not read ", "from", size, block, offset)));
        };
        // The block's size bounds the read before anything is allocated for it.
        const std::int64_t end =
            static_cast<std::int64_t>(offset) +
            static_cast<std::int64_t>(std::min<std::uint64_t>(size, offsetLimit + 1));
        // Capping the size at 2147483648 keeps a huge one from turning negative when made signed;
        // at offset 0 it still ends one past the limit and fails. A read may end exactly at the
        // block's end: offset 90 with 10 bytes passes in a block of 100. The cast to unsigned
        // relies on the test for a negative offset coming first.
        if (offset < 0 || end > offsetLimit ||
            static_cast<std::uint64_t>(end) > machine->getBlockSize(block)) {
            return fail();
        }
        const unsigned char* data = nullptr;
        std::vector<unsigned char> gathered;
        // One header can describe this much, so the scanner's pointer is passed on without a copy.
        // Size 0 comes this way too and still needs a non-null pointer to succeed.
        if (size <= chunkLimit) {
            comm::hdr header;
            header.block = block;
            header.offset = offset;
            header.size = static_cast<std::uint16_t>(size);
            data = machine->readMemory(header);
        } else {
            gathered.resize(size);
            // 131080 bytes are read at 0, 65535 and 131070, with sizes 65535, 65535 and 10.
            for (std::uint64_t at = 0; at < size; at += chunkLimit) {
                comm::hdr header;
                header.block = block;
                header.offset = static_cast<std::int32_t>(offset + static_cast<std::int64_t>(at));
                header.size =
                    static_cast<std::uint16_t>(std::min<std::uint64_t>(chunkLimit, size - at));
                const unsigned char* chunk = machine->readMemory(header);
                if (!chunk) {
                    return fail();
                }
                // Copied out before the next readMemory, so only one returned pointer has to stay
                // valid at a time.
                std::copy(chunk, chunk + header.size,
                          gathered.begin() + static_cast<std::ptrdiff_t>(at));
            }
            data = gathered.data();
        }
        // Catches a failed single read; the gathering loop has already returned on its own
        // failures.
        if (!data) {
            return fail();
        }
        report(progress, 100);
        answer(boost::none, data, size);
    });
    return [answer] { answer->setError(cancelledError()); };
}

// Reports the same size that readFromZynqMemory uses as its upper bound.
void Local::getBlockSize(Block block, Completion<unsigned int> done) {
    if (!impl_->isConnected()) {
        return answerClosed(done, 0U);
    }
    impl_->postAnswered(makeAnswer(std::move(done)),
                        [machine = impl_->generator.get(), block](Answer<unsigned int>& answer) {
                            answer(boost::none, machine->getBlockSize(block));
                        });
}

// Needs no connection, so logging can be set up before connect.
void Local::setLogFilters(std::vector<log::Level> levels, Done done) {
    auto list = std::make_shared<const std::vector<log::Level>>(std::move(levels));
    impl_->postJob([impl = impl_.get(), list] { return impl->setLogFilters(list); },
                   std::move(done));
}

LogEntriesSignal& Local::logEntriesSignal() {
    return *impl_->entriesSignal;
}

// The request is captured by value, since the caller's object may be gone by the time the work
// runs.
void Local::requestRawData(const RawDataRequestInfo& request,
                           Completion<const RawDataResponseInfo&> done) {
    if (!impl_->isConnected()) {
        return answerClosed(done, RawDataResponseInfo());
    }
    impl_->postAnswered(
        makeAnswer(std::move(done)),
        [machine = impl_->generator.get(), request](Answer<const RawDataResponseInfo&>& answer) {
            answer(boost::none, machine->requestRawData(request));
        });
}

// Disconnected also gives false, so only the error separates that from a scanner that declined.
void Local::requestBufferedImages(const BufferedImageRequestInfo& request, Completion<bool> done) {
    if (!impl_->isConnected()) {
        return answerClosed(done, false);
    }
    impl_->postAnswered(makeAnswer(std::move(done)),
                        [machine = impl_->generator.get(), request](Answer<bool>& answer) {
                            answer(boost::none, machine->requestBufferedImages(request));
                        });
}

void Local::runUserFunction(UserFunction function, Completion<bool> done) {
    if (!impl_->isConnected()) {
        return answerClosed(done, false);
    }
    impl_->postAnswered(makeAnswer(std::move(done)),
                        [machine = impl_->generator.get(), function](Answer<bool>& answer) {
                            answer(boost::none, machine->runUserFunction(function));
                        });
}

// Holds the strand until the scanner's runTest returns; requests made meanwhile wait behind it.
void Local::runTest(const test::Run& run, Completion<const test::Result&> done) {
    if (!impl_->isConnected()) {
        return answerClosed(done, test::Result());
    }
    impl_->postAnswered(makeAnswer(std::move(done)), [machine = impl_->generator.get(),
                                                      run](Answer<const test::Result&>& answer) {
        answer(boost::none, machine->runTest(run));
    });
}

// This signal belongs to the scanner itself, so the reference ends with the driver that owns it.
StreamedImageSignal& Local::streamedImageSignal() {
    return impl_->generator->streamedImageSignal();
}
HeaderSignal& Local::headerSignal() {
    return impl_->header;
}
ImageInfoSignal& Local::imageInfoSignal() {
    return impl_->imageInfo;
}
ProbeInfoSignal& Local::probeInfoSignal() {
    return impl_->probeInfo;
}
FreezeSignal& Local::freezeSignal() {
    return impl_->freeze;
}
CineScrollSignal& Local::cineScrollSignal() {
    return impl_->cineScroll;
}
CinePlaybackSignal& Local::cinePlaybackSignal() {
    return impl_->cinePlayback;
}
// Listeners attach to the very object that the scanner was lent, so nothing in the driver has to
// forward its emissions.
ButtonSignal& Local::buttonSignal() {
    return impl_->lent.button;
}
UserFunctionSignal& Local::userFunctionSignal() {
    return impl_->lent.userFunction;
}
ShutdownSignal& Local::shutdownSignal() {
    return impl_->lent.shutdown;
}
ProbeGrabbedSignal& Local::probeGrabbedSignal() {
    return impl_->probeGrabbed;
}
DebugMessageSignal& Local::debugMessageSignal() {
    return impl_->lent.debugMessage;
}
TestResultSignal& Local::testResultSignal() {
    return impl_->lent.testResult;
}
CalibrationSignal& Local::calibrationSignal() {
    return impl_->lent.calibration;
}
ConnectionLostSignal& Local::connectionLostSignal() {
    return impl_->connectionLost;
}

// Tells the freeze listeners first and then asks the scanner. They are told whatever the scanner
// returns; a false from it reaches only `done`.
void Local::runStopSequence(bool run, Done done) {
    if (!impl_->isConnected()) {
        return answerClosed(done);
    }
    impl_->postJob(
        [impl = impl_.get(), run] {
            impl->freeze(FreezeInfo{FreezeType::ignore, run});
            return impl->generator->runStopSequence(run);
        },
        std::move(done));
}

void Local::setImagingAllowed(bool allowed, Done done) {
    impl_->setter(std::move(done), [allowed](IMachine& m) { return m.setImagingAllowed(allowed); });
}

// The scanner takes no part: the position goes to the cineScroll listeners on the strand, and
// `done` is answered after they have been called.
void Local::scrollCine(unsigned long position, Done done) {
    if (!impl_->isConnected()) {
        return answerClosed(done);
    }
    impl_->postJob(
        [impl = impl_.get(), position] {
            impl->cineScroll(position);
            return true;
        },
        std::move(done));
}

// Like scrollCine, only emits to listeners and then answers success.
void Local::setPlayback(const cine::Playback& playback, Done done) {
    if (!impl_->isConnected()) {
        return answerClosed(done);
    }
    impl_->postJob(
        [impl = impl_.get(), playback] {
            impl->cinePlayback(playback);
            return true;
        },
        std::move(done));
}

// The text is copied into the job, so the caller's string need not outlive this call.
void Local::ping(const std::string& text, Done done) {
    impl_->setter(std::move(done), [text](IMachine& m) { return m.ping(text); });
}

void Local::cancelShutdown(bool cancel, Done done) {
    impl_->setter(std::move(done), [cancel](IMachine& m) { return m.cancelShutdown(cancel); });
}

void Local::optimizeWifi(connectivity::Optimization optimization, Done done) {
    impl_->setter(std::move(done),
                  [optimization](IMachine& m) { return m.optimizeWifi(optimization); });
}

void Local::requestSoftwareUpdate(const std::vector<unsigned char>& image,
                                  Completion<comm::SwUpdateResp> done) {
    if (!impl_->isConnected()) {
        return answerClosed(done, comm::SwUpdateResp::probeAlreadyHasLatest);
    }
    impl_->postAnswered(makeAnswer(std::move(done)), [machine = impl_->generator.get(),
                                                      image](Answer<comm::SwUpdateResp>& answer) {
        // True from the scanner means the probe already has this image; false means that it is
        // ready for the update. A disconnected driver passes the first of these with its error, so
        // the error decides.
        answer(boost::none, machine->requestSoftwareUpdate(image.data(), image.size())
                                ? comm::SwUpdateResp::probeAlreadyHasLatest
                                : comm::SwUpdateResp::readyForSoftwareUpdate);
    });
}

// Both images are copied into the work, as the scanner gets only pointers and sizes. `different`
// also accompanies the answer of a disconnected driver.
void Local::checkSoftwareVersion(const std::vector<unsigned char>& first,
                                 const std::vector<unsigned char>& second,
                                 Completion<comm::SwCheckResp> done) {
    if (!impl_->isConnected()) {
        return answerClosed(done, comm::SwCheckResp::different);
    }
    impl_->postAnswered(makeAnswer(std::move(done)), [machine = impl_->generator.get(), first,
                                                      second](Answer<comm::SwCheckResp>& answer) {
        answer(boost::none, machine->checkSoftwareVersion(first.data(), first.size(), second.data(),
                                                          second.size())
                                ? comm::SwCheckResp::matches
                                : comm::SwCheckResp::different);
    });
}

void Local::setVcaParameters(const sequence::AfeInfo& afe, Done done) {
    impl_->setter(std::move(done), [afe](IMachine& m) { return m.setVcaParameters(afe); });
}

void Local::setPowerSupply(const sequence::PowerSupplyInfo& powerSupply, Done done) {
    impl_->setter(std::move(done),
                  [powerSupply](IMachine& m) { return m.setPowerSupply(powerSupply); });
}

void Local::setInertialModule(const sequence::InertialInfo& inertial,
                              const inertial::Actions& actions, Done done) {
    impl_->setter(std::move(done), [inertial, actions](IMachine& m) {
        return m.setInertialModule(inertial, actions);
    });
}

void Local::sendVibroParameter(Done done) {
    // The list is built on the caller's thread, and even when disconnected, since it is made
    // before setter() tests the connection.
    impl_->setter(std::move(done), [values = oneParameter(parameter::Param::vibro)](IMachine& m) {
        return m.setParameters(values);
    });
}

void Local::sendShutdownParameter(Done done) {
    impl_->setter(std::move(done), [values = oneParameter(parameter::Param::shutdown)](
                                       IMachine& m) { return m.setParameters(values); });
}

void Local::requestQualityStatistics(unsigned char first, unsigned char second, Done done) {
    impl_->setter(std::move(done), [first, second](IMachine& m) {
        return m.requestQualityStatistics(first, second);
    });
}

// A successful `done` says only that the scanner's call returned true.
void Local::calibrateImu(const inertial::CalibrationType& type, Done done) {
    impl_->setter(std::move(done), [type](IMachine& m) { return m.calibrateImu(type); });
}

} // namespace qov::driver
