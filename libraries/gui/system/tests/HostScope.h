#pragma once

#include "gui/system/testing/FakeHost.h"

#include <memory>

namespace qov::test {

/// Installs a fresh fake host for one test and puts the previous one back.
class HostScope {
public:
    HostScope() : fake(std::make_shared<FakeHost>()), previous_(system::installHost(fake)) {}
    ~HostScope() { system::installHost(previous_); }
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;

    std::shared_ptr<FakeHost> fake;

private:
    std::shared_ptr<system::Host> previous_;
};

} // namespace qov::test
