#include "tools/approot/Road.h"

#include "tools/approot/ScannerSite.h"

#include "core/cine/Cine.h"
#include "gui/bluetooth/fake/FakeStack.h"
#include "gui/model/testing/FakeStorage.h"
#include "gui/scanning/ConnectTCP.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/system/testing/FakeHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace qov::approot {

namespace {

const QString phoneSsid = QStringLiteral("ScannerNet");

/// The exam store of the road; one seam, so that the store can change in one place.
std::shared_ptr<patient::IStorage> makeStore(const QString&) {
    return std::make_shared<test::FakeStorage>();
}

/// The user has scanned with the sample application on this scanner model before, so the
/// automatic selection picks it.
UserSettingsPtr userSettings(const QString& model) {
    auto settings = std::make_shared<user::Settings>();
    user::WorkflowUsage usage;
    usage.applicationId = QStringLiteral("sample");
    usage.used = QDateTime::currentDateTime();
    usage.probeModel = model;
    settings->workflowUsage.push_back(usage);
    return settings;
}

} // namespace

Road::Road(RoadOptions options)
    : options_(std::move(options)),
      folder_(options_.folder.isEmpty() ? temporary_.path() : options_.folder),
      host_(std::make_shared<test::FakeHost>()),
      stack_(std::make_shared<bluetooth::fake::Stack>()) {
    host_->ssid = phoneSsid;
    host_->networkId = 7;
    scanner_ = std::make_unique<ScannerSite>(*stack_, phoneSsid);
}

Road::~Road() {
    tearDown();
    scanner_.reset();
}

QString Road::build() {
    if (!storage_) {
        storage_ = makeStore(folder_);
    }
    Setup setup;
    setup.folder = folder_;
    setup.stack = stack_;
    setup.host = host_;
    setup.makeStorage = [storage = storage_](const QString&) { return storage; };
    try {
        composition_ = std::make_unique<Composition>(std::move(setup));
    } catch (const std::exception& e) {
        return QStringLiteral("the composition could not be built: ") + e.what();
    }
    QObject::connect(composition_.get(), &Composition::error,
                     [this](const QString& text) { errors_.push_back(text); });
    QObject::connect(&composition_->imageHub(), &ScanningMain::imageChanged,
                     [this](const ImageWrapper&) { ++framesSeen_; });
    composition_->inputs().userSettings.set(userSettings(scanner_->model()));
    return QString();
}

void Road::tearDown() {
    composition_.reset();
    QCoreApplication::sendPostedEvents();
}

QString Road::waitFor(const std::function<bool()>& done, const QString& what, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            QString text = QStringLiteral("timed out waiting for ") + what;
            if (!errors_.isEmpty()) {
                text += QStringLiteral(" (errors: ") + errors_.join(QStringLiteral("; ")) + ")";
            }
            return text;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return QString();
}

QString Road::discoverAndConnect() {
    composition_->chooseScanner(scanner_->serial());
    if (auto failed = waitFor([this] { return scanner_->advertise(); },
                              QStringLiteral("a Bluetooth discovery"));
        !failed.isEmpty()) {
        return failed;
    }
    if (auto failed = waitFor([this] { return scanner_->configured(); },
                              QStringLiteral("the secure channel's network report"));
        !failed.isEmpty()) {
        return failed;
    }
    return waitFor([this] { return composition_->connectTcp().isConnected().get(); },
                   QStringLiteral("the TCP link"));
}

QString Road::loadApplication() {
    return waitFor(
        [this] {
            return scanner_->uploaded() && composition_->coreUpdate().probeReady().get() &&
                   composition_->coreUpdate().runState() == 1;
        },
        QStringLiteral("the sample application's upload and the running sequence"));
}

QString Road::receiveFrames() {
    const std::uint64_t before = framesSeen_;
    return waitFor([&] { return framesSeen_ >= before + 5; },
                   QStringLiteral("five image sets at the image hub"));
}

QString Road::freeze() {
    composition_->setImagingHeld(true);
    return waitFor(
        [this] { return composition_->cine().isFrozen() && composition_->imageHub().frozen(); },
        QStringLiteral("the scanner's freeze report to freeze the cine"));
}

} // namespace qov::approot
