#include "core/testsupport/PrivateNetwork.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov::test {

namespace {

bool entered = false;
// A machine without IPv6 still gets its IPv4 loopback dropped.
bool withIpv6 = false;
std::string failure;
// The blackhole rules in place, per family, all at the same preference.
int rules4 = 0;
int rules6 = 0;

// Runs `ip` with the given arguments, without a shell; the output goes to the test's log.
bool runIp(std::initializer_list<const char*> arguments, std::string& why) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ip"));
    for (const char* argument : arguments) {
        argv.push_back(const_cast<char*>(argument));
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        why = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        ::execvp("ip", argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            why = std::string("waitpid failed: ") + std::strerror(errno);
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command = "ip";
        for (const char* argument : arguments) {
            command += ' ';
            command += argument;
        }
        why = "'" + command + "' failed" +
              (WIFEXITED(status) && WEXITSTATUS(status) == 127 ? " (is iproute2 installed?)"
                                                               : std::string());
        return false;
    }
    return true;
}

void mustRunIp(std::initializer_list<const char*> arguments) {
    std::string why;
    if (!runIp(arguments, why)) {
        throw std::runtime_error(why);
    }
}

} // namespace

bool PrivateNetwork::enter() {
    if (entered) {
        return true;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        failure = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
        return false;
    }
    // The local table's rule goes behind the place where `vanish` puts its blackhole, so
    // that the blackhole is looked at first for local addresses too.
    for (auto arguments : {std::initializer_list<const char*>{"link", "set", "lo", "up"},
                           {"rule", "add", "pref", "100", "lookup", "local"},
                           {"rule", "del", "pref", "0"}}) {
        if (!runIp(arguments, failure)) {
            return false;
        }
    }
    std::string ignored;
    withIpv6 = runIp({"-6", "rule", "add", "pref", "100", "lookup", "local"}, ignored) &&
               runIp({"-6", "rule", "del", "pref", "0"}, ignored);
    entered = true;
    return true;
}

bool PrivateNetwork::ready() {
    return entered;
}

std::string PrivateNetwork::whyNot() {
    return failure;
}

void PrivateNetwork::vanish() {
    mustRunIp({"rule", "add", "pref", "10", "blackhole", "to", "127.0.0.0/8"});
    ++rules4;
    if (withIpv6) {
        mustRunIp({"-6", "rule", "add", "pref", "10", "blackhole", "to", "::1/128"});
        ++rules6;
    }
}

void PrivateNetwork::vanish(std::uint16_t port) {
    // A local connection's packets are routed as they leave their socket: those towards
    // the port leave the other end, those from it leave the peer's own.
    const std::string number = std::to_string(port);
    for (const char* selector : {"dport", "sport"}) {
        mustRunIp({"rule", "add", "pref", "10", "blackhole", selector, number.c_str()});
        ++rules4;
        if (withIpv6) {
            mustRunIp({"-6", "rule", "add", "pref", "10", "blackhole", selector, number.c_str()});
            ++rules6;
        }
    }
}

void PrivateNetwork::comeBack() {
    for (; rules4 > 0; --rules4) {
        mustRunIp({"rule", "del", "pref", "10"});
    }
    for (; rules6 > 0; --rules6) {
        mustRunIp({"-6", "rule", "del", "pref", "10"});
    }
}

} // namespace qov::test
