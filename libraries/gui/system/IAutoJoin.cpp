/*
 * Supplies a join service for platforms without one: it reports itself unsupported and ignores
 * cancel and disconnect.
 */
#include "gui/system/IAutoJoin.h"

namespace qov::system {

namespace {
class UnsupportedAutoJoin : public IAutoJoin {
public:
    bool isSupported() override { return false; }
    void join(const QString&, const QString&,
              std::function<void(AutoConnectResult)> done) override {
        // Answers before returning, so a caller waiting on `done` still gets its outcome.
        done(AutoConnectResult::failed);
    }
    void cancel() override {}
    void disconnectNetwork(const QString&) override {}
};
} // namespace

std::unique_ptr<IAutoJoin> makeUnsupportedAutoJoin() {
    return std::make_unique<UnsupportedAutoJoin>();
}

} // namespace qov::system
