#pragma once

// A scripted host for tests: answers as set, records every call, leaves exceptions pending
// where told, and reports peer states and permission answers from any thread on request.

#include "gui/system/Host.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace qov::test {

/// One scripted contact; `fail` names the call that leaves an exception pending
/// ("name", "emails", "phones").
struct FakeContact {
    boost::optional<QString> name;
    boost::optional<std::vector<QString>> emails;
    boost::optional<std::vector<QString>> phones;
    QString fail;
};

class FakeHost : public system::Host {
public:
    // Scripted answers.
    float brightness = 1.0f;
    bool fiveGHz = false;
    bool vibration = true;
    QString packageId = "test.package";
    QHash<QString, bool> granted;
    /// Rationale answers: before the request, then after it.
    QHash<QString, bool> rationaleBefore;
    QHash<QString, bool> rationaleAfter;
    /// Answers requests at once with this map when set; else they are held.
    boost::optional<QHash<QString, bool>> permissionAnswer;
    bool contactsException = false;
    bool contactsNull = false;
    std::vector<FakeContact> contacts;
    bool peerException = false;
    bool peerMade = true;
    int sdk = 29;
    std::int64_t networkId = 0;
    boost::optional<QString> ssid = QString();

    /// Each call's name and arguments, e.g. "setScreenBrightness -1", "vibrate 200".
    QStringList calls() const;
    void clearCalls();
    /// Peer state as the host would report it.
    std::map<system::PeerKind, bool> peerOn;
    std::map<system::PeerKind, bool> peerValid;
    /// The handle each kind's latest peer was made with.
    std::int64_t peerHandle(system::PeerKind kind) const;
    int livePeers() const { return livePeers_.load(); }
    /// Answers the oldest held permission request with `results`; false when none.
    bool answerPermission(const QHash<QString, bool>& results);
    std::size_t heldPermissions() const;

    void enableSleep() override;
    void disableSleep() override;
    void setScreenBrightness(float value) override;
    float getScreenBrightness() override;
    bool is5GHzBandSupported() override;
    bool supportsVibration() override;
    QString getPackageId() override;
    void vibrate(int milliseconds) override;
    void askToOpenApplicationSettings(const QString& title, const QString& message,
                                      const QString& accept, const QString& cancel) override;
    bool checkPermission(const QString& permission) override;
    bool shouldShowRequestPermissionRationale(const QString& permission) override;
    void requestPermissions(const QStringList& permissions,
                            std::function<void(const QHash<QString, bool>&)> done) override;
    system::Answer<std::unique_ptr<system::ContactSource>> importContacts() override;
    system::Answer<std::unique_ptr<system::Peer>> makePeer(system::PeerKind kind,
                                                           std::int64_t handle) override;
    int sdkVersion() override;
    std::int64_t currentNetworkID() override;
    boost::optional<QString> currentSSID() override;

    void record(const QString& call);

private:
    mutable std::mutex mutex_;
    QStringList calls_;
    std::vector<std::function<void(const QHash<QString, bool>&)>> held_;
    std::map<system::PeerKind, std::int64_t> handles_;
    std::map<QString, int> rationaleAsked_;
    std::atomic<int> livePeers_{0};
};

} // namespace qov::test
