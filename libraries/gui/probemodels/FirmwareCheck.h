#pragma once

// Whether the software of a scanner this device listens to matches the boot image the
// application carries: asked of the scanner each time the listening link comes up.

#include "core/comm/Error.h"
#include "core/enums/types/CommEnums.h"
#include "core/qt/PropertyQt.h"

#include <QObject>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov {
class FunctionQueue;
}

namespace qov::model {

class FirmwareCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool matches READ matches NOTIFY matchesChanged)
    Q_PROPERTY(bool mismatch READ mismatch NOTIFY mismatchChanged)

public:
    using Answer = std::function<void(const boost::optional<driver::Error>&, comm::SwCheckResp)>;
    /// Sends the 32-bit and 64-bit builds' MD5 bytes; the answer may come on any thread.
    using CheckFn = std::function<void(const std::vector<std::uint8_t>&,
                                       const std::vector<std::uint8_t>&, Answer)>;

    FirmwareCheck(CheckFn check, std::shared_ptr<FunctionQueue> queue,
                  const PropertyQt<bool>& probeConnected, QObject* parent = nullptr);
    ~FirmwareCheck() override;

    bool matches() const { return matches_.get(); }
    bool mismatch() const { return mismatch_; }

signals:
    void matchesChanged(bool matches);
    void mismatchChanged(bool mismatch);

private slots:
    void onProbeConnected(bool probeConnected);

private:
    void runCheck();
    void onAnswer(const boost::optional<driver::Error>& error, comm::SwCheckResp answer);
    void setFlags(bool matches, bool mismatch);

    CheckFn check_;
    std::shared_ptr<FunctionQueue> queue_;
    PropertyQt<bool> matches_;
    bool mismatch_ = false;
};

} // namespace qov::model
