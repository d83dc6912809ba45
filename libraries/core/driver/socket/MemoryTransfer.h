#pragma once

// Writing and reading scanner memory blocks in chunks, each chunk a request of its own.

#include "core/comm/Error.h"
#include "core/driver/Completion.h"
#include "core/driver/socket/Socket.h"
#include "core/enums/types/DriverEnums.h"
#include "core/wire/Message.h"

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qov::driver {

inline constexpr std::uint32_t writeChunkSize = 16384;
/// The largest size a chunk header can carry.
inline constexpr std::uint32_t readChunkSize = 65535;

/// Every chunk offset must fit the header's signed 32-bit field.
boost::optional<Error> checkTransferRange(int offset, unsigned long length);

std::size_t chunkCount(unsigned long length, std::uint32_t chunkSize);

/// The header of chunk `index` of a transfer of `length` bytes at `offset`.
comm::hdr chunkHeader(Block block, int offset, unsigned long length, std::uint32_t chunkSize,
                      std::size_t index);

/// Progress, in whole percent, after step `index` of `count` when the steps span `span`
/// percent.
int progressAt(std::size_t index, std::size_t count, int span);

std::string wrongSizeText(const comm::hdr& header, std::size_t got);

/// Sends the bytes (copied before it returns) in chunks of 16384, all of them before any
/// acknowledgement is awaited.
Canceller writeMemory(Socket::Impl& impl, Block block, int offset, const unsigned char* data,
                      unsigned long size, Done done, Progress progress);

/// Asks for the bytes one chunk of 65535 at a time.
Canceller readMemory(Socket::Impl& impl, Block block, int offset, unsigned long size,
                     Completion<const unsigned char*, unsigned long> done, Progress progress);

} // namespace qov::driver
