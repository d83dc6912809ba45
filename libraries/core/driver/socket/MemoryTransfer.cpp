/*
 * Moves memory blocks to and from the device in chunks, where each chunk is a request packet with
 * its own id and a reply awaited under that id. writeMemory and readMemory check the range on the
 * caller's thread, post a job through commandStrand to the session's queue and return a Canceller;
 * job and Canceller share one result object. A write sends all its chunks before it awaits the
 * first reply, while a read awaits each reply before the next request goes out. Both take
 * positions and sizes from chunkHeader, whose index must stay below chunkCount.
 */
#include "core/driver/socket/MemoryTransfer.h"

#include "core/comm/AwaitReply.h"
#include "core/comm/ErrorKind.h"
#include "core/comm/detail/StackPoison.h"
#include "core/driver/socket/ReplyParse.h"
#include "core/driver/socket/SocketImpl.h"
#include "core/thread/AsyncResult.h"
#include "core/wire/Builder.h"
#include "core/wire/Convert.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace qov::driver {
namespace {

using comm::Command;
using WriteResult = AsyncResult<void(const boost::optional<Error>&)>;
using ReadResult =
    AsyncResult<void(const boost::optional<Error>&, const unsigned char*, unsigned long)>;
using SharedProgress = std::shared_ptr<const Progress>;

// The pointer itself must not be null, which holds because both entry points create one; the
// Progress inside may be empty, and then nothing is reported.
void report(const SharedProgress& progress, int percent) {
    if (*progress) {
        (*progress)(percent);
    }
}

/// The message and the header go into the first two builders; throws what the converters
/// throw (a block without a name).
void packChunk(std::vector<comm::Builder>& builders, Command command, std::int32_t id,
               const comm::hdr& header) {
    // The vector belongs to the caller and is used again for each chunk, so it only grows when it
    // holds fewer than two builders.
    if (builders.size() < 2) {
        builders.resize(2);
    }
    comm::pack(comm::Message{command, id}, builders[0]);
    comm::pack(header, builders[1]);
}

/// One packet of the two builders, in one gather write.
boost::optional<Error> writeRequest(comm::TCPSession& session, const comm::YieldContext& yield,
                                    const std::vector<comm::Builder>& builders) {
    const std::uint32_t messageSize = builders[0].size();
    const std::uint32_t headerSize = builders[1].size();
    // Counts the two length fields of four bytes and the two bodies, but not its own four bytes:
    // bodies of 10 and 20 bytes give 38, and 42 bytes go out.
    const std::uint32_t total = 8 + messageSize + headerSize;
    // The buffers only point at these locals and at the builders. All of them must stay in place
    // until the write ends, which holds because the coroutine waits inside this function.
    const std::array<boost::asio::const_buffer, 5> buffers = {
        boost::asio::buffer(&total, sizeof total),
        boost::asio::buffer(&messageSize, sizeof messageSize),
        boost::asio::buffer(builders[0].data(), messageSize),
        boost::asio::buffer(&headerSize, sizeof headerSize),
        boost::asio::buffer(builders[1].data(), headerSize)};
    // With yield[code] a failed write lands in the code instead of being thrown through the
    // coroutine.
    boost::system::error_code code;
    boost::asio::async_write(session.stream, buffers, yield[code]);
    if (code) {
        return Error(comm::toErrorType(code), "Write of " + std::to_string(total) +
                                                  " bytes failed with error: " + code.message());
    }
    return boost::none;
}

/// The chunk packets of a write on their way out, in whole TLS records. Every write to the
/// TLS stream ends in a record of at most 16384 bytes sent on its own, so a chunk packet,
/// a few bytes over that, cost two records and two sends written alone; written as a
/// stream of full records it costs about one. The bytes that do not fill a record wait
/// for the next chunk and are flushed before the transfer waits for replies or gives up
/// the channel, so no packet is ever left cut.
class RecordWriter {
public:
    static constexpr std::size_t recordSize = 16384;

    /// Appends one chunk packet: the two builders and the chunk's bytes.
    void append(const std::vector<comm::Builder>& builders, const unsigned char* bytes,
                std::uint32_t size) {
        const std::uint32_t messageSize = builders[0].size();
        const std::uint32_t headerSize = builders[1].size();
        // Three length fields of four bytes plus the three bodies, without the four bytes of the
        // total itself. Bodies of 10, 20 and 100 bytes give 142, and the staged bytes grow by 146.
        total = 12 + messageSize + headerSize + size;
        const std::size_t at = staged.size();
        staged.resize(at + 4 + std::size_t{total});
        // Taken after the resize, since growing may move the storage and leave an earlier pointer
        // dangling.
        std::uint8_t* to = staged.data() + at;
        to = put(to, &total, sizeof total);
        to = put(to, &messageSize, sizeof messageSize);
        to = put(to, builders[0].data(), messageSize);
        to = put(to, &headerSize, sizeof headerSize);
        to = put(to, builders[1].data(), headerSize);
        to = put(to, &size, sizeof size);
        put(to, bytes, size);
    }

    /// Writes the whole records held and keeps the rest.
    boost::optional<Error> writeRecords(comm::TCPSession& session,
                                        const comm::YieldContext& yield) {
        // The division rounds down to full records: of 40000 staged bytes 32768 are written and
        // 7232 stay. Below one record the size is 0 and nothing is sent.
        return write(session, yield, staged.size() / recordSize * recordSize);
    }

    /// Writes everything held.
    boost::optional<Error> flush(comm::TCPSession& session, const comm::YieldContext& yield) {
        return write(session, yield, staged.size());
    }

private:
    static std::uint8_t* put(std::uint8_t* to, const void* from, std::size_t size) {
        // memcpy may not be given a null pointer even for zero bytes, so an empty piece is
        // skipped.
        if (size != 0) {
            std::memcpy(to, from, size);
        }
        return to + size;
    }

    boost::optional<Error> write(comm::TCPSession& session, const comm::YieldContext& yield,
                                 std::size_t size) {
        if (size == 0) {
            return boost::none;
        }
        boost::system::error_code code;
        // The write reads straight from the staged bytes, so nothing may be appended until it
        // ends; the one coroutine that owns the writer waits here.
        boost::asio::async_write(session.stream, boost::asio::buffer(staged.data(), size),
                                 yield[code]);
        if (code) {
            // Named by the packet last appended, the one whose write did not end.
            return Error(comm::toErrorType(code),
                         "Write of " + std::to_string(total + 4) +
                             " bytes failed with error: " + code.message());
        }
        // Moves the rest to the front, so that the next packet is appended right behind it and the
        // byte order of the stream is kept. After a failed write this is not reached.
        staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(size));
        return boost::none;
    }

    std::vector<std::uint8_t> staged;
    // Length of the packet last appended, without its own length field; the error text adds those
    // four bytes back.
    std::uint32_t total = 0;
};

/// The reply's single payload, or the shape error.
boost::optional<Error> checkShape(const comm::Payloads& payloads, Command command,
                                  std::int32_t id) {
    // Missing payloads count as zero and so end in the error. After a result of none the callers
    // may use front() without a further check.
    const std::size_t count = payloads ? payloads->size() : 0;
    if (count == 1) {
        return boost::none;
    }
    return Error(ErrorType::exception, invalidResponsePrefix(command, id) + "contains " +
                                           std::to_string(count) + " sub-packets rather than 2)");
}

/// Hands the ids whose replies nobody will await back to the router.
void releaseFrom(comm::MessageRouter& router, const std::vector<std::int32_t>& ids,
                 std::size_t from) {
    for (std::size_t j = from; j < ids.size(); ++j) {
        router.release(comm::MessageKey{Command::writeMemory, ids[j]});
    }
}

/// Runs `job` on the session's job queue, or answers "Port is closed" without a connection.
template <class Result>
void onSocket(Socket::Impl& impl, const std::shared_ptr<Result>& result, comm::SessionJob job) {
    // The queue pointer is looked at when the handler runs on the strand, not when the transfer is
    // asked for. The handler keeps only a reference to impl, which must therefore outlive it.
    boost::asio::post(impl.commandStrand, [&impl, result, job = std::move(job)]() mutable {
        if (!impl.queue) {
            result->setError(Error(ErrorType::portClosed, std::string()));
            return;
        }
        impl.queue->push(std::move(job));
    });
}

// Cancelling only completes the result with an error; it does not touch the queue. A job already
// running notices through isDone() between chunks and winds up there. The returned function shares
// ownership of the result, so it may be called after the job is gone.
template <class Result>
Canceller cancellerOf(const std::shared_ptr<Result>& result) {
    return [result] { result->setError(cancelledError()); };
}

// Posting keeps the error from being delivered inside the call to writeMemory or readMemory, on
// the caller's own stack.
template <class Result>
void failLater(Socket::Impl& impl, const std::shared_ptr<Result>& result, Error error) {
    boost::asio::post(impl.commandStrand,
                      [result, error = std::move(error)] { result->setError(error); });
}

void runWrite(Socket::Impl& impl, const std::shared_ptr<WriteResult>& result,
              const SharedProgress& progress, Block block, int offset,
              std::shared_ptr<const std::vector<unsigned char>> bytes, comm::TCPSession& session,
              std::vector<comm::Builder>& builders, const comm::YieldContext& yield) {
    // Cancelled while still waiting in the queue: no packet has been sent and no id taken, so
    // there is nothing to give back.
    if (result->isDone()) {
        return;
    }
    const unsigned long length = bytes->size();
    const std::size_t count = chunkCount(length, writeChunkSize);
    // A write of no bytes succeeds without any packet.
    if (count == 0) {
        (*result)(boost::none);
        return;
    }
    std::vector<std::int32_t> ids;
    ids.reserve(count);
    RecordWriter out;
    for (std::size_t i = 0; i < count; ++i) {
        if (result->isDone()) {
            // The chunks already begun go out whole; their replies are dropped.
            out.flush(session, yield);
            releaseFrom(impl.router, ids, 0);
            return;
        }
        const std::int32_t id = impl.nextRequestId.fetch_add(1);
        ids.push_back(id);
        // Registered before the packet is sent, because its reply may arrive while later chunks
        // are still being written and nobody awaits it yet.
        impl.router.expect(comm::MessageKey{Command::writeMemory, id});
        const comm::hdr header = chunkHeader(block, offset, length, writeChunkSize, i);
        boost::optional<Error> failure;
        try {
            packChunk(builders, Command::writeMemory, id, header);
        } catch (const std::exception& error) {
            comm::detail::clearStackPoisonBelow();
            failure = Error(ErrorType::exception, error.what());
            // Nothing of this chunk has been staged yet, so this only completes the packets of
            // earlier chunks.
            out.flush(session, yield);
        }
        if (!failure) {
            out.append(builders, bytes->data() + std::size_t{writeChunkSize} * i, header.size);
            // Only the last chunk forces the partly filled record out; the ones before leave their
            // tail to be filled by the next chunk.
            failure = i + 1 == count ? out.flush(session, yield) : out.writeRecords(session, yield);
        }
        if (failure) {
            // Includes the id of the chunk that failed, as it was added to the list before
            // packing.
            releaseFrom(impl.router, ids, 0);
            result->setError(*failure);
            return;
        }
        // Sending fills the first half of the progress and the replies the second: three chunks
        // report 0, 17, 33 and then 50, 67, 83.
        report(progress, progressAt(i, count, 50));
    }
    // Every byte is on its way: the copy goes now, before the caller hears of the end, so
    // that the caller's next write finds its memory free instead of mapping fresh pages.
    bytes.reset();
    // Replies are taken in the order of sending. A cancel does not end this loop early; since all
    // packets are out, their replies are still awaited until one fails.
    for (std::size_t j = 0; j < count; ++j) {
        const comm::Payloads payloads = comm::awaitReply(
            impl.router, session, comm::MessageKey{Command::writeMemory, ids[j]}, yield);
        auto failure = checkShape(payloads, Command::writeMemory, ids[j]);
        bool acknowledged = false;
        if (!failure) {
            const auto& payload = payloads->front();
            failure = parsePayload(payload, Command::writeMemory, ids[j], acknowledged);
        }
        // A well-formed reply may still say no; that becomes ErrorType::failed, apart from the
        // errors for a malformed reply.
        if (!failure && !acknowledged) {
            failure = Error(ErrorType::failed, "Message with command " +
                                                   enums::toString(Command::writeMemory) + " (" +
                                                   std::to_string(ids[j]) + ") failed.");
        }
        if (failure) {
            // The ids up to and including j have been awaited already, so only those behind it are
            // given back.
            releaseFrom(impl.router, ids, j + 1);
            result->setError(*failure);
            return;
        }
        report(progress, 50 + progressAt(j, count, 50));
    }
    (*result)(boost::none);
}

void runRead(Socket::Impl& impl, const std::shared_ptr<ReadResult>& result,
             const SharedProgress& progress, Block block, int offset, unsigned long length,
             comm::TCPSession& session, std::vector<comm::Builder>& builders,
             const comm::YieldContext& yield) {
    // A read of no bytes succeeds with a null pointer and sends no request.
    if (length == 0) {
        (*result)(boost::none, nullptr, 0ul);
        return;
    }
    // Allocated without throwing, so that a large length which finds no memory ends as an error of
    // this transfer. The buffer is freed when this function returns.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[length]());
    if (!buffer) {
        result->setError(Error(ErrorType::exception, "Cannot allocate " + std::to_string(length) +
                                                         " bytes for a memory read"));
        return;
    }
    const std::size_t count = chunkCount(length, readChunkSize);
    for (std::size_t i = 0; i < count; ++i) {
        // Reported before the request, so four chunks give 0, 25, 50, 75; the end is told by the
        // result alone.
        report(progress, progressAt(i, count, 100));
        const std::int32_t id = impl.nextRequestId.fetch_add(1);
        const comm::hdr header = chunkHeader(block, offset, length, readChunkSize, i);
        boost::optional<Error> failure;
        try {
            packChunk(builders, Command::readMemory, id, header);
        } catch (const std::exception& error) {
            comm::detail::clearStackPoisonBelow();
            failure = Error(ErrorType::exception, error.what());
        }
        if (!failure) {
            failure = writeRequest(session, yield, builders);
        }
        if (failure) {
            impl.router.release(comm::MessageKey{Command::readMemory, id});
            result->setError(*failure);
            return;
        }
        const comm::Payloads payloads = comm::awaitReply(
            impl.router, session, comm::MessageKey{Command::readMemory, id}, yield);
        failure = checkShape(payloads, Command::readMemory, id);
        // Must come before the copy: a longer reply would run over its chunk's place and, for the
        // last chunk, past the buffer, and a shorter one would leave a gap of zeros.
        if (!failure && payloads->front().size() != header.size) {
            failure = Error(ErrorType::exception, wrongSizeText(header, payloads->front().size()));
        }
        if (failure) {
            result->setError(*failure);
            return;
        }
        std::copy(payloads->front().begin(), payloads->front().end(),
                  buffer.get() + std::size_t{readChunkSize} * i);
        // Looked at only after the reply has been taken, so a cancelled read leaves no request of
        // its own unanswered for the job that follows.
        if (result->isDone()) {
            return;
        }
    }
    (*result)(boost::none, static_cast<const unsigned char*>(buffer.get()), length);
}

} // namespace

boost::optional<Error> checkTransferRange(int offset, unsigned long length) {
    constexpr std::uint64_t limit = std::uint64_t{1} << 31;
    // The length is compared first, so that limit - length cannot wrap below zero. The end may
    // touch the limit: offset 2147483647 with 1 byte passes, with 2 bytes it does not.
    if (offset < 0 || length > limit || static_cast<std::uint64_t>(offset) > limit - length) {
        return Error(ErrorType::exception, "Memory range of " + std::to_string(length) +
                                               " bytes at offset " + std::to_string(offset) +
                                               " lies outside 0 to 2147483648");
    }
    return boost::none;
}

// Rounds up: 2500 bytes in chunks of 1000 give 3499 / 1000 = 3, and a length of 0 gives 0. The sum
// is made in 64 bits because unsigned long has only 32 on some platforms.
std::size_t chunkCount(unsigned long length, std::uint32_t chunkSize) {
    return static_cast<std::size_t>((std::uint64_t{length} + chunkSize - 1) / chunkSize);
}

// For offset 100, length 2500 and chunks of 1000, index 2 starts at 2000 and gives offset 2100,
// size 500 and last set. An index at or beyond the chunk count would make length - start wrap
// around.
comm::hdr chunkHeader(Block block, int offset, unsigned long length, std::uint32_t chunkSize,
                      std::size_t index) {
    const std::uint64_t start = std::uint64_t{chunkSize} * index;
    comm::hdr header;
    header.block = block;
    // Fits in 32 bits with sign for a range that passed checkTransferRange, since a chunk starts
    // before the end of the range.
    header.offset = static_cast<std::int32_t>(static_cast<std::uint64_t>(offset) + start);
    header.size = static_cast<std::uint16_t>(std::min<std::uint64_t>(length - start, chunkSize));
    header.last = index + 1 == chunkCount(length, chunkSize);
    return header;
}

// Adding half the count rounds to the nearest whole number: index 1 of 3 over a span of 50 gives
// (50 + 1) / 3 = 17. The count must not be zero; the callers ask only from inside their chunk
// loops.
int progressAt(std::size_t index, std::size_t count, int span) {
    return static_cast<int>((static_cast<std::uint64_t>(span) * index + count / 2) / count);
}

std::string wrongSizeText(const comm::hdr& header, std::size_t got) {
    return "Wrong size returned when trying to read " + std::to_string(header.size) +
           " bytes at offset " + std::to_string(header.offset) + " from block " +
           enums::toString(header.block) + " (got " + std::to_string(got) + " bytes)";
}

Canceller writeMemory(Socket::Impl& impl, Block block, int offset, const unsigned char* data,
                      unsigned long size, Done done, Progress progress) {
    auto result = std::make_shared<WriteResult>(std::move(done));
    if (auto error = checkTransferRange(offset, size)) {
        failLater(impl, result, std::move(*error));
        return cancellerOf(result);
    }
    // Null is accepted together with size 0, which then makes an empty copy and goes through the
    // queue like other writes.
    if (!data && size != 0) {
        failLater(impl, result, Error(ErrorType::exception, "No bytes to write"));
        return cancellerOf(result);
    }
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    try {
        // Copied before returning, so the caller may reuse or free its memory at once, although
        // the job runs later.
        bytes = std::make_shared<const std::vector<unsigned char>>(data, data + size);
    } catch (const std::bad_alloc&) {
        failLater(impl, result,
                  Error(ErrorType::exception,
                        "Cannot copy " + std::to_string(size) + " bytes for a memory write"));
        return cancellerOf(result);
    }
    auto shared = std::make_shared<const Progress>(std::move(progress));
    onSocket(impl, result,
             [&impl, result, shared, block, offset,
              bytes](comm::TCPSession& session, std::vector<comm::Builder>& builders,
                     const comm::YieldContext& yield) mutable {
                 // Moving gives up the job's own reference, which is why the lambda is mutable. If
                 // it were kept, the reset in runWrite would not free the copy before the replies
                 // are awaited.
                 runWrite(impl, result, shared, block, offset, std::move(bytes), session, builders,
                          yield);
             });
    return cancellerOf(result);
}

Canceller readMemory(Socket::Impl& impl, Block block, int offset, unsigned long size,
                     Completion<const unsigned char*, unsigned long> done, Progress progress) {
    auto result = std::make_shared<ReadResult>(std::move(done));
    if (auto error = checkTransferRange(offset, size)) {
        failLater(impl, result, std::move(*error));
        return cancellerOf(result);
    }
    auto shared = std::make_shared<const Progress>(std::move(progress));
    // Only the numbers of the request are captured; the buffer is allocated when the job runs, so
    // a read waiting in the queue holds no memory for its data.
    onSocket(impl, result,
             [&impl, result, shared, block, offset, size](comm::TCPSession& session,
                                                          std::vector<comm::Builder>& builders,
                                                          const comm::YieldContext& yield) {
                 runRead(impl, result, shared, block, offset, size, session, builders, yield);
             });
    return cancellerOf(result);
}

} // namespace qov::driver
