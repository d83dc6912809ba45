/*
 * Builds record datagrams for tests and sends them over UDP from a chosen source address.
 * frameRecords cuts a frame into records, the helpers after it reorder, drop, repeat, mix or
 * damage them, pack joins records into datagrams, and UdpSender::send puts those on the wire in
 * order. The helpers return new values and keep no state, so they can be chained before pack.
 */
#include "tools/peer/UdpSender.h"

#include "core/wire/Convert.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace qov::peer {

namespace {

constexpr std::uint32_t magic = 0x6c617572;

std::system_error systemError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

} // namespace

// Lays out header, tag and data without checking the header's sizes against them. `data` may be
// null when `size` is 0, hence the guarded copy.
Bytes record(const comm::RecordHeader& header, const Bytes& tag, const std::uint8_t* data,
             std::size_t size) {
    Bytes bytes(sizeof header + tag.size() + size);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::copy(tag.begin(), tag.end(), bytes.begin() + sizeof header);
    if (size != 0) {
        std::memcpy(bytes.data() + sizeof header + tag.size(), data, size);
    }
    return bytes;
}

// The tag, whose checksum covers the whole frame, travels only in the first record. Ten bytes with
// piece 4 give offsets 0, 4, 8 and sizes 4, 4, 2. An empty frame still yields one record, since
// the loop body runs before its test, and a piece of 0 becomes 1 so that the offset advances.
std::vector<Bytes> frameRecords(const OutgoingFrame& frame, FrameTag tag) {
    tag.streamId = frame.streamId;
    tag.checksum = XXH32(frame.data.data(), frame.data.size(), 0) + (frame.badChecksum ? 1 : 0);
    const Bytes tagBytes = comm::toBytes(tag);
    std::vector<Bytes> records;
    const std::size_t piece = std::max<std::size_t>(frame.piece, 1);
    std::size_t offset = 0;
    do {
        const std::size_t size = std::min(piece, frame.data.size() - offset);
        const bool first = offset == 0;
        comm::RecordHeader header{magic,
                                  first ? static_cast<std::uint32_t>(tagBytes.size()) : 0u,
                                  frame.frameId,
                                  static_cast<std::uint32_t>(frame.data.size()),
                                  static_cast<std::uint32_t>(offset),
                                  static_cast<std::uint32_t>(size)};
        records.push_back(
            record(header, first ? tagBytes : Bytes(), frame.data.data() + offset, size));
        offset += size;
    } while (offset < frame.data.size());
    return records;
}

// Fills datagrams in order without splitting a record: with limit 100, records of 40, 50 and 30
// bytes become datagrams of 90 and 30. Limit 0 gives each record its own datagram, as does a
// record larger than the limit.
std::vector<Bytes> pack(const std::vector<Bytes>& records, std::size_t limit) {
    std::vector<Bytes> datagrams;
    for (const auto& r : records) {
        if (datagrams.empty() || limit == 0 || datagrams.back().size() + r.size() > limit) {
            datagrams.emplace_back();
        }
        datagrams.back().insert(datagrams.back().end(), r.begin(), r.end());
    }
    return datagrams;
}

std::vector<Bytes> reversed(std::vector<Bytes> records) {
    std::reverse(records.begin(), records.end());
    return records;
}

std::vector<Bytes> without(std::vector<Bytes> records, std::size_t index) {
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
    return records;
}

std::vector<Bytes> repeated(std::vector<Bytes> records, std::size_t index) {
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(index), records[index]);
    return records;
}

// Repeats every n-th record one place late, after its successor: with n = 3, records 0 to 6 come
// out as 0 1 2 3 2 4 5 6 5. A repeated last record has no successor, so its copy is added after
// the loop. With n = 0 nothing is repeated.
std::vector<Bytes> repeatedEvery(const std::vector<Bytes>& records, std::size_t n) {
    std::vector<Bytes> out;
    out.reserve(records.size() + (n == 0 ? 0 : records.size() / n));
    const auto isRepeated = [n](std::size_t i) { return n != 0 && i % n == n - 1; };
    for (std::size_t i = 0; i < records.size(); ++i) {
        out.push_back(records[i]);
        if (i >= 1 && isRepeated(i - 1)) {
            out.push_back(records[i - 1]);
        }
    }
    if (!records.empty() && isRepeated(records.size() - 1)) {
        out.push_back(records.back());
    }
    return out;
}

std::vector<Bytes> interleaved(const std::vector<Bytes>& a, const std::vector<Bytes>& b) {
    std::vector<Bytes> records;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size()) {
            records.push_back(a[i]);
        }
        if (i < b.size()) {
            records.push_back(b[i]);
        }
    }
    return records;
}

Bytes withBadMagic(Bytes record) {
    record.at(0) ^= 0xff;
    return record;
}

// Overwrites the tag size and the piece size, the second and sixth header fields, at bytes 4 and
// 20. The copies are unchecked, so the record must hold at least 24 bytes.
Bytes withHugeLengths(Bytes record) {
    const std::uint32_t huge = 0xfffffff0u;
    std::memcpy(record.data() + 4, &huge, 4);
    std::memcpy(record.data() + 20, &huge, 4);
    return record;
}

// The form of `source` decides between IPv6 and IPv4 for the sender's whole life. The bind port
// stays 0, so the system picks one; a negative TTL keeps the system's default, and the TTL is
// applied for IPv4 only.
UdpSender::UdpSender(const std::string& source, int multicastTtl) {
    in6_addr source6{};
    ipv6 = ::inet_pton(AF_INET6, source.c_str(), &source6) == 1;
    descriptor = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0) {
        throw systemError("socket");
    }
    int rc = 0;
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = source6;
        rc = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        if (::inet_pton(AF_INET, source.c_str(), &address.sin_addr) != 1) {
            ::close(descriptor);
            throw std::invalid_argument("not an address: " + source);
        }
        rc = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (rc == 0 && multicastTtl >= 0) {
            const unsigned char ttl = static_cast<unsigned char>(multicastTtl);
            rc = ::setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        }
    }
    if (rc != 0) {
        // Built before close, which could overwrite errno. The destructor does not run when a
        // constructor throws, so the socket is closed here.
        const auto error = systemError("bind");
        ::close(descriptor);
        throw error;
    }
}

UdpSender::~UdpSender() {
    ::close(descriptor);
}

// `host` must be a numeric address of the same family as the source. The first failure throws, and
// datagrams before it have already been sent.
void UdpSender::send(const std::string& host, std::uint16_t port,
                     const std::vector<Bytes>& datagrams) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(port);
        if (::inet_pton(AF_INET6, host.c_str(), &address->sin6_addr) != 1) {
            throw std::invalid_argument("not an address: " + host);
        }
        length = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_port = htons(port);
        if (::inet_pton(AF_INET, host.c_str(), &address->sin_addr) != 1) {
            throw std::invalid_argument("not an address: " + host);
        }
        length = sizeof *address;
    }
    for (const auto& datagram : datagrams) {
        if (datagram.size() > maxDatagram) {
            throw std::length_error("datagram over 65507 bytes");
        }
        if (::sendto(descriptor, datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&storage), length) < 0) {
            throw systemError("sendto");
        }
    }
}

} // namespace qov::peer
