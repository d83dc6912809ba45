/*
 * Records calls as lines of text and answers them from public fields that a test fills in
 * beforehand. The contact sources and peers handed out keep a reference to the host and write to
 * the same list, so the host must outlive them. Permission requests are either answered at once or
 * queued until answerPermission() releases them, oldest first. One mutex guards the call list,
 * peer handles, rationale counters and queued requests. The scripted fields are read without it,
 * so set them before other threads use the host.
 */
#include "gui/system/testing/FakeHost.h"

#include <utility>

namespace qov::test {

namespace {

// Works on its own copy of the contacts, so changing the host's list after the import does not
// affect a source already handed out.
class FakeContacts : public system::ContactSource {
public:
    FakeContacts(FakeHost& host, std::vector<FakeContact> contacts)
        : host_(host), contacts_(std::move(contacts)) {}

    int size() override { return static_cast<int>(contacts_.size()); }
    // The call is recorded before the lookup, so a failing read still shows in the list. With fail
    // set to "name" the answer is none plus an exception; with "emails" this call returns the name
    // normally. An index outside the list makes at() throw, and a negative one does too because
    // the cast turns it into a huge value.
    system::Answer<boost::optional<QString>> displayName(int index) override {
        host_.record(QString("getDisplayName %1").arg(index));
        const FakeContact& c = contacts_.at(static_cast<std::size_t>(index));
        return {c.fail == "name" ? boost::none : c.name, c.fail == "name"};
    }
    system::Answer<boost::optional<std::vector<QString>>> emailAddresses(int index) override {
        host_.record(QString("getEmailAddresses %1").arg(index));
        const FakeContact& c = contacts_.at(static_cast<std::size_t>(index));
        return {c.fail == "emails" ? boost::none : c.emails, c.fail == "emails"};
    }
    system::Answer<boost::optional<std::vector<QString>>> phoneNumbers(int index) override {
        host_.record(QString("getPhoneNumbers %1").arg(index));
        const FakeContact& c = contacts_.at(static_cast<std::size_t>(index));
        return {c.fail == "phones" ? boost::none : c.phones, c.fail == "phones"};
    }

private:
    FakeHost& host_;
    std::vector<FakeContact> contacts_;
};

class FakePeer : public system::Peer {
public:
    FakePeer(FakeHost& host, system::PeerKind kind, std::atomic<int>& live)
        : host_(host), kind_(kind), live_(live) {
        ++live_;
    }
    // The entry is recorded before the count drops, so a test that has seen livePeers() reach 0
    // will also find the "destruct" line in calls().
    ~FakePeer() override {
        host_.record(QString("destruct %1").arg(static_cast<int>(kind_)));
        --live_;
    }
    // Indexing the map inserts false for a kind the test has not set, so an unset kind reads as
    // off. Since a read can change the map, it must not overlap another access to it.
    bool isPoweredOn() override { return host_.peerOn[kind_]; }
    bool isValid() override { return host_.peerValid[kind_]; }
    void powerOn() override { host_.record(QString("powerOn %1").arg(static_cast<int>(kind_))); }

private:
    FakeHost& host_;
    system::PeerKind kind_;
    std::atomic<int>& live_;
};

} // namespace

QStringList FakeHost::calls() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeHost::clearCalls() {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void FakeHost::record(const QString& call) {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_ << call;
}

// Gives 0 for a kind no peer was requested for. The handle stays after the peer is destroyed,
// until a later makePeer() for that kind replaces it.
std::int64_t FakeHost::peerHandle(system::PeerKind kind) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = handles_.find(kind);
    return found != handles_.end() ? found->second : 0;
}

// The callback is moved out under the lock but called after the lock is released. It may call back
// into the host, for example to ask for the rationale again, and mutex_ is not recursive, so
// calling it inside the block would deadlock.
bool FakeHost::answerPermission(const QHash<QString, bool>& results) {
    std::function<void(const QHash<QString, bool>&)> done;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (held_.empty()) {
            return false;
        }
        done = std::move(held_.front());
        held_.erase(held_.begin());
    }
    done(results);
    return true;
}

std::size_t FakeHost::heldPermissions() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
}

void FakeHost::enableSleep() {
    record("enableSleep");
}
void FakeHost::disableSleep() {
    record("disableSleep");
}
void FakeHost::setScreenBrightness(float value) {
    // arg() prints a float in its shortest general form, so -1.0 is recorded as
    // "setScreenBrightness -1" and 0.5 as "setScreenBrightness 0.5".
    record(QString("setScreenBrightness %1").arg(value));
}
float FakeHost::getScreenBrightness() {
    record("getScreenBrightness");
    return brightness;
}
bool FakeHost::is5GHzBandSupported() {
    record("is5GHzBandSupported");
    return fiveGHz;
}
bool FakeHost::supportsVibration() {
    record("supportsVibration");
    return vibration;
}
QString FakeHost::getPackageId() {
    record("getPackageId");
    return packageId;
}
void FakeHost::vibrate(int milliseconds) {
    record(QString("vibrate %1").arg(milliseconds));
}
void FakeHost::askToOpenApplicationSettings(const QString& title, const QString& message,
                                            const QString& accept, const QString& cancel) {
    record(QString("askToOpenApplicationSettings %1|%2|%3|%4").arg(title, message, accept, cancel));
}
bool FakeHost::checkPermission(const QString& permission) {
    record("checkPermission " + permission);
    return granted.value(permission, false);
}
bool FakeHost::shouldShowRequestPermissionRationale(const QString& permission) {
    record("shouldShowRequestPermissionRationale " + permission);
    int asked = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Counts the questions per permission, starting from 0. The first question is answered
        // from rationaleBefore and later ones from rationaleAfter, so with before false and after
        // true the answers run false, true, true. clearCalls() does not reset the count.
        asked = rationaleAsked_[permission]++;
    }
    return asked == 0 ? rationaleBefore.value(permission, false)
                      : rationaleAfter.value(permission, false);
}
void FakeHost::requestPermissions(const QStringList& permissions,
                                  std::function<void(const QHash<QString, bool>&)> done) {
    record("requestPermissions " + permissions.join(','));
    // The immediate answer runs before the mutex is taken, so done can call other host methods.
    if (permissionAnswer) {
        done(*permissionAnswer);
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    held_.push_back(std::move(done));
}
system::Answer<std::unique_ptr<system::ContactSource>> FakeHost::importContacts() {
    record("importContacts");
    system::Answer<std::unique_ptr<system::ContactSource>> answer;
    answer.exception = contactsException;
    // The exception flag wins over contactsNull, and both leave the value null. An empty contact
    // list still yields a real source, of size 0.
    if (!contactsException && !contactsNull) {
        answer.value = std::make_unique<FakeContacts>(*this, contacts);
    }
    return answer;
}
system::Answer<std::unique_ptr<system::Peer>> FakeHost::makePeer(system::PeerKind kind,
                                                                 std::int64_t handle) {
    record(QString("makePeer %1").arg(static_cast<int>(kind)));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The handle is stored even when the peer is then refused, so a test can read it after a
        // scripted failure.
        handles_[kind] = handle;
    }
    system::Answer<std::unique_ptr<system::Peer>> answer;
    answer.exception = peerException;
    if (peerMade && !peerException) {
        answer.value = std::make_unique<FakePeer>(*this, kind, livePeers_);
    }
    return answer;
}
int FakeHost::sdkVersion() {
    // Leaves no entry in the call list, so tests that compare the whole list need not expect one.
    return sdk;
}
std::int64_t FakeHost::currentNetworkID() {
    record("currentNetworkID");
    return networkId;
}
boost::optional<QString> FakeHost::currentSSID() {
    record("currentSSID");
    return ssid;
}

} // namespace qov::test
