/*
 * Plays one scanner towards the application: a fake Bluetooth peripheral whose network report
 * leads to a TCP peer, which answers commands and streams demo frames. The sequencer's state is
 * changed from two sides, by the application's start and stop requests and by the scanner's own
 * changes such as its button. Both go through `Sequencer::set` under one mutex and are followed by
 * a freeze report, so the state, the frame stream and what the application is told move together.
 * The counting methods read the packets the peer has recorded.
 */
#include "tools/approot/ScannerSite.h"

#include "core/wire/Convert.h"
#include "core/wire/Events.h"
#include "gui/bluetooth/fake/Agent.h"
#include "gui/bluetooth/fake/FakeStack.h"
#include "gui/bluetooth/fake/Scanner.h"
#include "gui/bluetooth/probe/ProbeAdvertisement.h"
#include "gui/bluetooth/services/Alert.h"
#include "gui/bluetooth/services/DataExchange.h"
#include "gui/bluetooth/services/DeviceInformation.h"
#include "tools/peer/DemoStream.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include <QBluetoothUuid>

#include <mutex>
#include <utility>
#include <vector>

namespace qov::approot {

/// The sequencer's state and the changes of its own that wait for the next request to stop
/// (0) or to run (1), shared by the test's thread and the peer's, which obeys the requests.
struct ScannerSite::Sequencer {
    // The stream starts paused to match `running`, so no frames flow before the first run.
    explicit Sequencer(peer::DemoStream& stream) : stream(stream) { stream.setPaused(true); }

    /// Runs or stops; frames are streamed only while it runs. The caller holds the mutex.
    void set(bool run) {
        // Only a change from stopped to running sets the time; a second run request while running
        // leaves it. It is taken before the stream is released below.
        if (run && !running) {
            lastRunAt = frameClockNow();
        }
        running = run;
        stream.setPaused(!run);
    }

    peer::DemoStream& stream;
    std::mutex mutex;
    bool running = false;
    std::int64_t lastRunAt = 0;
    std::vector<OwnChange> crossing[2];
    // Indexed like `crossing`, by the state the request asks for.
    bool refusing[2] = {false, false};
};

namespace {

QBluetoothDeviceInfo advertisement(const ScannerIdentity& identity) {
    QBluetoothDeviceInfo info =
        bluetooth::fake::deviceInfo(identity.address, QStringLiteral("QOV-") + identity.serial);
    // Battery and temperature, then a state byte that offers the scanner for control.
    info.setManufacturerData(bluetooth::scannerCompanyId, QByteArray::fromHex("501e00"));
    return info;
}

/// What a scanner sends when its sequencer stops or runs: the freeze report of that type,
/// and the images of a sequence it starts.
std::vector<peer::Bytes> sequencerChanged(driver::FreezeType type, bool running) {
    // A stop gives one message, a run two: the freeze report first, then the list of images of the
    // sequence that starts.
    FreezeInfo freeze;
    freeze.type = type;
    freeze.running = running;
    std::vector<peer::Bytes> sent{
        peer::ScannerModel::unasked(comm::Command::probeStartStop, {comm::toBytes(freeze)})};
    if (running) {
        sent.push_back(peer::ScannerModel::unasked(comm::Command::newImageInfo,
                                                   {comm::toBytes(peer::demoStreamList())}));
    }
    return sent;
}

} // namespace

// The sequencer keeps a reference to the stream, so the stream has to exist before it. The
// sequencer itself is shared, because the request handler below holds it as well.
ScannerSite::ScannerSite(bluetooth::fake::Stack& stack, const QString& phoneSsid,
                         ScannerIdentity identity)
    : identity_(std::move(identity)), stack_(stack),
      stream_(std::make_unique<peer::DemoStream>(25)),
      model_(std::make_unique<peer::ScannerModel>()), peer_(std::make_unique<peer::ScannerPeer>()),
      sequencer_(std::make_shared<Sequencer>(*stream_)) {
    peer::serveDemo(*model_, *stream_);
    // A scanner reports each stop and run of its sequencer, of type "ignore" for those the
    // application asked, after the changes of its own that were set to cross the request; a
    // request it refuses changes nothing.
    model_->answerWith(
        comm::Command::startStopSequencer, [sequencer = sequencer_](const peer::Packet& request) {
            // A first byte other than 0 asks to run. A request with no payload, or an empty one,
            // is taken as a stop.
            const bool run = !request.payloads.empty() && !request.payloads[0].empty() &&
                             request.payloads[0][0] != 0;
            std::vector<peer::Bytes> answers;
            const std::lock_guard<std::mutex> lock(sequencer->mutex);
            // The exchange clears the flag, so one request is refused and the next goes through.
            // Returning here leaves the crossing changes waiting for that next request.
            if (std::exchange(sequencer->refusing[run], false)) {
                answers.push_back(peer::ScannerPeer::reply(request, {peer::Bytes{0}}));
                return answers;
            }
            // The exchange also empties the list, so each change crosses once. With a button stop
            // set to cross a stop request, the application receives the button's report, then the
            // reply, then the report of type "ignore".
            for (const OwnChange& own : std::exchange(sequencer->crossing[run], {})) {
                sequencer->set(own.run);
                for (auto& sent : sequencerChanged(own.type, own.run)) {
                    answers.push_back(std::move(sent));
                }
            }
            // Set and reported even when a crossing change has already brought this state, since
            // the application waits for the outcome of its own request.
            sequencer->set(run);
            answers.push_back(peer::ScannerPeer::reply(request, {peer::Bytes{1}}));
            for (auto& sent : sequencerChanged(driver::FreezeType::ignore, run)) {
                answers.push_back(std::move(sent));
            }
            return answers;
        });
    peer_->setScript(model_->script());

    const auto uuid16 = [](quint16 id) { return QBluetoothUuid(id); };
    peripheral_ = stack_.add(advertisement(identity_));
    peripheral_->services = {
        {bluetooth::DeviceInformation::uuid(),
         QStringLiteral("device information"),
         {{uuid16(0x2A24), identity_.model.toUtf8(), false},
          {uuid16(0x2A25), identity_.serial.toUtf8(), false},
          {uuid16(0x2A27), QByteArray("1.2.3"), false},
          {uuid16(0x2A28), QByteArray("2.0.1,0123456789abcdef0123456789abcdef"), false}}},
        {bluetooth::Alert::uuid(),
         QStringLiteral("alert"),
         {{bluetooth::Alert::levelUuid(), QByteArray(), false}}},
        {bluetooth::DataExchange::uuid(),
         QStringLiteral("data exchange"),
         {{bluetooth::DataExchange::rxUuid(), QByteArray(), true},
          {bluetooth::DataExchange::rxAckUuid(), QByteArray(), false},
          {bluetooth::DataExchange::txUuid(), QByteArray(), false},
          {bluetooth::DataExchange::txAckUuid(), QByteArray(), true}}},
    };
    secure_ = std::make_unique<bluetooth::fake::Scanner>(peripheral_);
    // Already on the phone's network: mode, SSID, address, password, channel, command and
    // listen ports, availability, MAC address.
    secure_->networkReport = QStringLiteral("W,%1,%2,secret,6,%3,%4,0,%5")
                                 .arg(phoneSsid, QString::fromStdString(peer_->host()))
                                 .arg(peer_->port())
                                 .arg(peer_->port() + 1)
                                 .arg(identity_.mac);
}

// The peer's thread runs handlers that use the stream through the sequencer, so the peer ends
// before the model and the stream.
ScannerSite::~ScannerSite() {
    secure_.reset();
    peer_.reset();
    model_.reset();
    stream_.reset();
}

QString ScannerSite::serial() const {
    return identity_.serial;
}

QString ScannerSite::model() const {
    return identity_.model;
}

// The application finds the scanner only while it is searching: without an active agent nothing is
// sent, and the false tells the caller to try again. The first active agent gets this one device,
// and its search then ends.
bool ScannerSite::advertise() {
    for (const auto& agent : stack_.agents) {
        if (agent && agent->active) {
            agent->discover(peripheral_->info);
            agent->finish();
            return true;
        }
    }
    return false;
}

bool ScannerSite::configured() const {
    return secure_->finished;
}

QStringList ScannerSite::problems() const {
    return secure_->problems;
}

void ScannerSite::dropSession() {
    peer_->closeAbruptly();
}

void ScannerSite::resetSession() {
    peer_->resetAbruptly();
}

std::uint16_t ScannerSite::commandPort() const {
    return peer_->port();
}

// Leaves the sequencer alone: `running` goes on answering what the last request or own change set.
void ScannerSite::stopStreaming() {
    stream_->stop();
}

std::size_t ScannerSite::connections() const {
    return peer_->connections();
}

// Asks the model whether it holds an upload at all, whereas `uploads` counts the script packets
// received, repeats after a reconnection included.
bool ScannerSite::uploaded() const {
    return model_->lastUpload() != nullptr;
}

std::size_t ScannerSite::uploads() const {
    std::size_t n = 0;
    for (const auto& packet : peer_->packets()) {
        n += packet.valid && packet.message.command == comm::Command::setScript ? 1 : 0;
    }
    return n;
}

// Counts every recorded packet, also those that are not valid, unlike `uploads`, `runs` and
// `stops`.
std::size_t ScannerSite::requests() const {
    return peer_->packets().size();
}

namespace {

// Counts what was asked, not what was obeyed, so a refused request counts too. Run, stop, run
// gives 2 for `runs` and 1 for `stops`. A request without a payload counts as neither.
std::size_t sequencerRequests(const peer::ScannerPeer& peer, bool run) {
    std::size_t n = 0;
    for (const auto& packet : peer.packets()) {
        const auto& payloads = packet.payloads;
        n += packet.valid && packet.message.command == comm::Command::startStopSequencer &&
                     !payloads.empty() && !payloads[0].empty() && (payloads[0][0] != 0) == run
                 ? 1
                 : 0;
    }
    return n;
}

} // namespace

std::size_t ScannerSite::runs() const {
    return sequencerRequests(*peer_, true);
}

std::size_t ScannerSite::stops() const {
    return sequencerRequests(*peer_, false);
}

// The peer's thread writes the state while it answers requests, hence the lock in this reader and
// the next.
bool ScannerSite::running() const {
    const std::lock_guard<std::mutex> lock(sequencer_->mutex);
    return sequencer_->running;
}

// Stays 0 until the first run, and keeps its value after a stop.
std::int64_t ScannerSite::lastRunAt() const {
    const std::lock_guard<std::mutex> lock(sequencer_->mutex);
    return sequencer_->lastRunAt;
}

// The button can stop or run the sequencer, while `freezeBySelf` only stops it and `shake` only
// runs it. The current state is not checked, so pressing for a run while running sends the reports
// again.
void ScannerSite::pressButton(bool run) {
    changeSequencer(driver::FreezeType::button, run);
}

void ScannerSite::freezeBySelf(driver::FreezeType type) {
    changeSequencer(type, false);
}

void ScannerSite::shake() {
    changeSequencer(driver::FreezeType::wakeOnShake, true);
}

// Replaces changes still waiting for the same kind of request and leaves those for the other kind.
// An empty list takes them back.
void ScannerSite::crossNextRequest(bool run, std::vector<OwnChange> changes) {
    const std::lock_guard<std::mutex> lock(sequencer_->mutex);
    sequencer_->crossing[run] = std::move(changes);
}

void ScannerSite::refuseNextRequest(bool run) {
    const std::lock_guard<std::mutex> lock(sequencer_->mutex);
    // A flag, not a count: two calls before the request comes still refuse one.
    sequencer_->refusing[run] = true;
}

void ScannerSite::changeSequencer(driver::FreezeType type, bool run) {
    // On the peer's thread, so that a request answered after the change is answered after
    // its report too.
    peer_->sendInOneStep([this, type, run] {
        // Locked inside the step, so the state changes at the point where its report is made, and
        // a request's handler cannot come in between.
        const std::lock_guard<std::mutex> lock(sequencer_->mutex);
        sequencer_->set(run);
        return sequencerChanged(type, run);
    });
}

std::uint32_t ScannerSite::framesSent() const {
    return stream_->sent();
}

void ScannerSite::sendMarkerFrame() {
    stream_->sendMarker();
}

// The cast gives the same signed type as `lastRunAt`.
std::int64_t ScannerSite::newestFrameSent() const {
    return static_cast<std::int64_t>(stream_->newestStamped());
}

} // namespace qov::approot
