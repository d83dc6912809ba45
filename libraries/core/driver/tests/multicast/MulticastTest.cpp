// Multicast needs an interface with a multicast route. The test gives itself one: before
// anything else runs, main moves the process into a network namespace of its own, brings
// its loopback up with multicast and routes 224.0.0.0/4 there. Nothing leaves that
// namespace. Where no namespace can be made it skips, but fails under CI or the test command.

#include "core/driver/Factory.h"
#include "core/driver/socket/Socket.h"
#include "core/driver/tests/Credentials.h"
#include "core/testsupport/Required.h"
#include "tools/peer/ScannerPeer.h"
#include "tools/peer/UdpSender.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/route.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>

namespace {

std::string namespaceProblem; // empty once the namespace is ready

std::string errorText(const char* step) {
    return std::string(step) + ": " + std::strerror(errno);
}

std::string prepareNamespace() {
    if (::unshare(CLONE_NEWNET) != 0) {
        return errorText("unshare(CLONE_NEWNET)");
    }
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (control < 0) {
        return errorText("socket");
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_MULTICAST;
    if (::ioctl(control, SIOCSIFFLAGS, &request) != 0) {
        const auto problem = errorText("bring lo up");
        ::close(control);
        return problem;
    }
    rtentry route{};
    auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    destination->sin_family = AF_INET;
    destination->sin_addr.s_addr = htonl(0xe0000000u);
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(0xf0000000u);
    reinterpret_cast<sockaddr_in*>(&route.rt_gateway)->sin_family = AF_INET;
    char device[] = "lo";
    route.rt_dev = device;
    route.rt_flags = RTF_UP;
    if (::ioctl(control, SIOCADDRT, &route) != 0) {
        const auto problem = errorText("route 224.0.0.0/4");
        ::close(control);
        return problem;
    }
    ::close(control);
    return std::string();
}

} // namespace

namespace qov::driver {
namespace {

using namespace std::chrono_literals;
using peer::Bytes;

TEST(Multicast, TheStreamJoinsTheGroupGivenToSetUdpAddress) {
    if (!namespaceProblem.empty()) {
        QOV_SKIP_UNLESS_REQUIRED("no network namespace of its own (" + namespaceProblem + ")");
    }
    const auto& credentials = test::Credentials::get();
    peer::Options options;
    options.serverPin = credentials.sha256;
    peer::ScannerPeer scanner(options);
    scanner.setScript([](const peer::Packet& request) {
        return std::vector<Bytes>{peer::ScannerPeer::reply(request, {Bytes{1}})};
    });
    // Before the driver: its stream thread still leaves the lock when the frame is seen.
    std::mutex mutex;
    std::promise<StreamedImage> image;
    auto driver = createSocket([] {}, [](long, comm::TCPSession&) {});
    std::promise<bool> keyed;
    driver->setPrivateKey(credentials.key, credentials.certificate, credentials.passPhrase,
                          [&](const boost::optional<Error>& error) { keyed.set_value(!error); });
    ASSERT_TRUE(keyed.get_future().get());
    std::promise<bool> connected;
    driver->connect(scanner.host(), scanner.port(), 0, 5s,
                    [&](const boost::optional<Error>& error, const std::string&) {
                        connected.set_value(!error);
                    });
    ASSERT_TRUE(connected.get_future().get());

    driver->streamedImageSignal().connect([&](const StreamedImage& frame) {
        const std::lock_guard<std::mutex> lock(mutex);
        image.set_value(frame);
    });
    std::promise<unsigned short> port;
    driver->setUDPAddress("239.1.1.1", [&](const boost::optional<Error>& error, unsigned short p) {
        EXPECT_FALSE(error) << (error ? error->message : "");
        port.set_value(p);
    });
    const unsigned short bound = port.get_future().get();
    ASSERT_NE(bound, 0);
    ASSERT_TRUE(scanner.waitForPackets(1));
    EXPECT_EQ(scanner.packets()[0].payloads.at(0),
              (Bytes{'2', '3', '9', '.', '1', '.', '1', '.', '1'}));

    peer::UdpSender sender("127.0.0.1", 0); // TTL 0: the datagram never leaves this host
    const Bytes data(3000, 0x5a);
    sender.send("239.1.1.1", bound, peer::pack(peer::frameRecords({1, 0, data, 1400})));
    auto future = image.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get().data->size(), data.size());
}

} // namespace
} // namespace qov::driver

int main(int argc, char** argv) {
    // Before any thread exists: unshare applies to the calling thread only.
    namespaceProblem = prepareNamespace();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
