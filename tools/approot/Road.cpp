/*
 * Drives the built application from Bluetooth discovery to the stored and uploaded exam, with a
 * fake stack and host, a scanner site and local cloud and DICOM peers around it. Steps return an
 * empty string on success and otherwise a text saying what failed; those that depend on other
 * threads wait in waitFor, which turns the event loop. The usual order is build,
 * discoverAndConnect, loadApplication, receiveFrames, then measuring and capturing, finishExam,
 * and the exports and uploads. folder_ outlives each composition, so tearDown and a new build read
 * back what was stored; examID_ and finished_ link the later steps to the exam.
 */
#include "tools/approot/Road.h"

#include "tools/approot/RoadPeers.h"
#include "tools/approot/ScannerSite.h"
#include "tools/examstore/ExamStore.h"

#include "core/cine/Cine.h"
#include "core/equationq/QuantityText.h"
#include "core/facade/Core.h"
#include "core/thread/FunctionQueue.h"
#include "gui/bluetooth/fake/FakeStack.h"
#include "gui/capturemodels/Capture.h"
#include "gui/capturemodels/CineSlider.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/file/ExportQueue.h"
#include "gui/measure/calculation/Engine.h"
#include "gui/measure/results/Summary.h"
#include "gui/report/Demographics.h"
#include "gui/scanning/ConnectTCP.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"
#include "gui/secrets/MemoryStore.h"
#include "gui/system/testing/FakeHost.h"
#include "gui/upload/CompletedModel.h"
#include "gui/usersettingscache/UserSettingsCache.h"
#include "gui/validator/Validator.h"
#include "gui/workflowmodels/entry/PatientModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QThread>

namespace qov::approot {

namespace {

// Given both to the fake host and to the scanner sites, so the phone and the scanners name the
// same network.
const QString phoneSsid = QStringLiteral("ScannerNet");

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

/// The length of a line: what the user interface computes for a distance.
boost::optional<Quantity> lineLength(const measure::InputQ& input,
                                     const std::vector<QPointF>& points) {
    if (points.size() < 2) {
        return boost::none;
    }
    // Just the end points count: points between them do not lengthen the line. For {10, 10} and
    // {40, 50} the difference is (30, 40) and the length 50, in the unit of the x axis, which y is
    // taken to share.
    const QPointF d = points.back() - points.front();
    return Quantity(std::hypot(d.x(), d.y()), input.units.x);
}

/// A copy of the embedded preset folders, with the sample linear array's block-form
/// sequence broken: its frame ends at a depth plus decibels.
QString brokenPresets(const QString& folder) {
    const QString root = QDir(folder).filePath(QStringLiteral("presets"));
    for (const char* area : {"script", "sequences", "parameters", "probe"}) {
        QDirIterator it(QStringLiteral(":/") + area, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // mid(2) drops the ":/" of the resource path, so ":/sequences/blocks/linear.yml" lands
            // at "sequences/blocks/linear.yml" below the new root.
            const QString target = QDir(root).filePath(source.mid(2));
            QDir().mkpath(QFileInfo(target).path());
            // QFile::copy does not overwrite, and a second build over the same folder finds the
            // copies of the first. Removing them also undoes the earlier edit before it is made
            // again.
            QFile::remove(target);
            QFile::copy(source, target);
            // Files copied out of the resources come out read-only; the sequence file is rewritten
            // below and needs the write permission.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    QFile linear(QDir(root).filePath(QStringLiteral("sequences/blocks/linear.yml")));
    if (linear.open(QIODevice::ReadOnly)) {
        // The pattern takes in whole lines whose key "end:" is indented by exactly four spaces,
        // with the line breaks on both sides, and the replacement puts those breaks back. Ends at
        // other depths of the file stay as they are.
        QString text = QString::fromUtf8(linear.readAll());
        // An open QFile cannot be opened again, so it is closed before it is reopened for writing.
        linear.close();
        // Whatever the frame's end, it becomes one that does not evaluate.
        text.replace(QRegularExpression(QStringLiteral("\\n    end: [^\\n]*\\n")),
                     QStringLiteral("\n    end: \"{enddepth} + 1 dB\"\n"));
        if (linear.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            linear.write(text.toUtf8());
        }
    }
    return root;
}

} // namespace

// Looks at the last session alone and returns a copy. An exam that is unpublished or has no
// session counts as having no captures, so callers can compare sizes before and after a step
// without a special case for the first one.
std::vector<exam::Capture> capturesOf(const model::CurrentExam& exam) {
    const ExamPtr published = exam.published();
    return published && !published->sessions.empty() ? published->sessions.back().captures
                                                     : std::vector<exam::Capture>();
}

// folder_ is read from options_, not from the moved-from parameter, so options_ and temporary_
// have to be declared before folder_ in the class: members are initialised in declaration order.
Road::Road(RoadOptions options)
    : options_(std::move(options)),
      folder_(options_.folder.isEmpty() ? temporary_.path() : options_.folder),
      host_(std::make_shared<test::FakeHost>()),
      stack_(std::make_shared<bluetooth::fake::Stack>()) {
    host_->ssid = phoneSsid;
    host_->networkId = 7;
    // Export writes below the user's pictures folder: the road's own home.
    QDir().mkpath(QDir(folder_).filePath(QStringLiteral("home")));
    // Set for the whole process and before any composition exists, so that paths derived from the
    // home directory point into the road's folder. XDG_CONFIG_HOME is removed because it takes
    // precedence over HOME for the configuration directory.
    qputenv("HOME", QDir(folder_).filePath(QStringLiteral("home")).toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    QDir().mkpath(dicomFolder());
    for (const log::Level level : {log::Level::fatal, log::Level::error, log::Level::warn}) {
        // The handler captures the line list and its mutex, not the road. Log records can come
        // from worker threads, so each access to the lines takes the mutex, as waitFor and
        // presetHeld do.
        logged_.push_back(log::connect(
            level, [lines = logLines_, mutex = logMutex_](const log::Info&, const auto& text) {
                const std::lock_guard<std::mutex> lock(*mutex);
                lines->push_back(QString::fromStdString(*text));
            }));
    }
    scanner_ = std::make_unique<ScannerSite>(*stack_, phoneSsid);
    peers_ = std::make_unique<RoadPeers>(dicomFolder());
}

QString Road::exportFolder() const {
    return file::ExportQueue::exportFolder();
}

QString Road::dicomFolder() const {
    return QDir(folder_).filePath(QStringLiteral("dicom-server"));
}

// The composition goes first, while the peers and the scanner it talks to still exist; they follow
// in the reverse of the order they were made in.
Road::~Road() {
    tearDown();
    peers_.reset();
    scanner_.reset();
}

// Can be called again after tearDown, as findCompletedExam does: folder, host, stack, scanner and
// peers carry over, the composition and the cloud client are new.
QString Road::build() {
    Setup setup;
    setup.folder = folder_;
    setup.stack = stack_;
    setup.host = host_;
    // A new store over a patient folder finds what the last one stored there.
    setup.makeStorage = [this](const QString& folder) {
        auto store = std::make_shared<examstore::ExamStore>(folder);
        // stores_ holds weak references, so it does not keep a store alive; findCompletedExam uses
        // them to check that the old stores are gone.
        stores_.push_back(store);
        return store;
    };
    setup.singleStore = QDir(folder_).filePath(QStringLiteral("exams"));
    // With sign-in the client starts without a token, since the validator has still to sign a user
    // in; without it the road's own token is given from the start.
    cloud_ = peers_->cloudClient(options_.signIn ? QString() : RoadPeers::roadToken());
    setup.cloud = cloud_;
    setup.uploadTickMs = options_.uploadTickMs;
    setup.transferInactivityMs = options_.transferInactivityMs;
    if (options_.brokenPreset) {
        setup.presetRoot = brokenPresets(folder_);
    }
    // An exception thrown while composing becomes an ordinary failure text, so callers deal with a
    // single way of failing.
    try {
        composition_ = std::make_unique<Composition>(std::move(setup));
    } catch (const std::exception& e) {
        return QStringLiteral("the composition could not be built: ") + e.what();
    }
    // The texts collected here do not fail a step by themselves; waitFor adds them to its message
    // when it times out.
    QObject::connect(composition_.get(), &Composition::error,
                     [this](const QString& text) { errors_.push_back(text); });
    QObject::connect(&composition_->imageHub(), &ScanningMain::imageChanged,
                     [this](const ImageWrapper& shown) {
                         // A frozen cine that holds nothing clears the view: no frame.
                         if (!shown.images || shown.images->empty()) {
                             return;
                         }
                         ++framesSeen_;
                         // framesSeen_ counts each non-empty image set, recordedSeen_ just those
                         // whose first image was taken after recordingFrom_. startRecording sets
                         // that time and clears the second count.
                         if (shown.images->front().time() > recordingFrom_) {
                             ++recordedSeen_;
                         }
                     });
    Inputs& inputs = composition_->inputs();
    // The usage entry names the scanner site's own model, so the match does not depend on a model
    // name repeated here.
    inputs.userSettings.set(userSettings(scanner_->model()));
    if (options_.signIn) {
        // Needs the composition, whose inputs the account's signals are connected to.
        buildAccount();
    } else {
        // The completed list shows the exams of the patient folder.
        inputs.patientDir.set(QDir(folder_).filePath(QStringLiteral("patients")));
    }
    QObject::connect(&composition_->currentExam(), &model::CurrentExam::examCompleted,
                     [this](const ExamPtr&) { completed_ = true; });
    // freeze compares this count to tell new trim times from those of an earlier freeze.
    QObject::connect(&composition_->cineSlider(), &model::CineSlider::trimTimesChanged,
                     [this](std::uint64_t, std::uint64_t) { ++trimsSeen_; });
    return QString();
}

// Does nothing harmful when nothing is built, so the destructor can call it after a failed build.
// The validator goes before the account and the cloud client because it was built on both; the
// client goes last, as the composition was given it too.
void Road::tearDown() {
    validator_.reset();
    account_.reset();
    // The stores answer what they were asked, then go with the composition: the next build
    // reads the folders anew.
    composition_.reset();
    // Delivers what was queued during the destruction now, so it does not turn up in the next
    // build.
    QCoreApplication::sendPostedEvents();
    cloud_.reset();
}

// Wires a chain: the validator's results go to the account cache, and the cache's user, folder and
// servers go to the composition's inputs. The account folder lies below folder_ and survives a
// rebuild, while the secrets live in a memory store made anew each time.
void Road::buildAccount() {
    const QString dir = QDir(folder_).filePath(QStringLiteral("account"));
    account_ =
        std::make_unique<UserSettingsCache>(QDir(dir), std::make_shared<secrets::MemoryStore>());
    validator_ = std::make_unique<Validator>([](const QString&, const QString&) { return true; },
                                             FunctionQueue::create(account_.get()), *cloud_,
                                             account_->userInfo().get(), peers_->apiHost());
    Validator* validator = validator_.get();
    UserSettingsCache* account = account_.get();
    QObject::connect(validator, &Validator::validationSuccess, account,
                     &UserSettingsCache::changedUser);
    QObject::connect(validator, &Validator::signedOut, account, &UserSettingsCache::signedOut);
    QObject::connect(validator, &Validator::dicomServersRefresh, account,
                     &UserSettingsCache::dicomServersRefresh);
    // What the embedding application hands the composition, in the cache's order: the user,
    // then the user's patient folder; the servers when they come.
    Inputs& inputs = composition_->inputs();
    // The composition is the context object of these connections, so they end with it and the
    // lambdas' reference to its inputs is not used afterwards.
    QObject::connect(account, &UserSettingsCache::newUserInfo, composition_.get(),
                     [&inputs](const cloud::UserPtr& user) { inputs.user.set(user); });
    QObject::connect(validator, &Validator::validatingChanged, composition_.get(),
                     [&inputs](bool validating) { inputs.signingIn.set(validating); });
    QObject::connect(account, &UserSettingsCache::patientDirChanged, composition_.get(),
                     [&inputs](const QString& dir) { inputs.patientDir.set(dir); });
    QObject::connect(
        account, &UserSettingsCache::newDicomServers, composition_.get(),
        [&inputs](const cloud::DicomServersPtr& servers) { inputs.dicomServers.set(servers); });
    // What the cache held before the connections were made sent no signal to the inputs, so its
    // present state is copied once by hand.
    inputs.user.set(account->userInfo().get());
    inputs.dicomServers.set(account->dicomServers().get());
    inputs.patientDir.set(account->patientDir());
    const cloud::UserPtr held = account->userInfo().get();
    // -1 marks that nobody is signed in; accountSettled chooses what to wait for by this value.
    accountUser_ = held ? held->id : -1;
}

// For user 12 this gives "account/12/exams" below the road's folder, as an absolute path.
// accountSettled compares it as a string with the folder the cache reports, so the two must be
// spelled alike.
QString Road::patientFolder(int userId) const {
    return QDir(QDir(folder_).filePath(QStringLiteral("account")))
        .absoluteFilePath(QString::number(userId) + QStringLiteral("/exams"));
}

// Beginning and settling are separate steps so that a caller can also use beginSignIn alone and
// act while the sign-in is still under way.
QString Road::signIn(const RoadUser& user) {
    if (const QString failed = beginSignIn(user); !failed.isEmpty()) {
        return failed;
    }
    return accountSettled();
}

QString Road::signOut() {
    if (const QString failed = beginSignOut(); !failed.isEmpty()) {
        return failed;
    }
    return accountSettled();
}

QString Road::beginSignIn(const RoadUser& user, std::shared_ptr<const cloudpeer::Hold> hold) {
    if (!validator_) {
        return QStringLiteral("the road was built without sign-in");
    }
    // The peer must know its answer before the validator sends the request on the next line.
    peers_->answerSignIn(user.id, user.name, user.token, user.dicomServers, std::move(hold));
    validator_->developerSignIn(peers_->apiHost(), user.name, QStringLiteral("Secret-1"));
    // Set at once and not on the answer, so after several sign-ins in a row accountSettled waits
    // for the last user asked for.
    accountUser_ = user.id;
    return QString();
}

QString Road::beginSignOut() {
    if (!validator_) {
        return QStringLiteral("the road was built without sign-in");
    }
    validator_->signOut();
    accountUser_ = -1;
    return QString();
}

// Precondition: a composition is built. The values reach the inputs through separate signals, so
// all of them are awaited: the user alone could already be new while the patient folder is still
// that of the previous one.
QString Road::accountSettled() {
    Inputs& inputs = composition_->inputs();
    if (accountUser_ < 0) {
        return waitFor([&] { return !inputs.user.get() && inputs.patientDir.get().isEmpty(); },
                       QStringLiteral("the sign-out to reach the composition"));
    }
    return waitFor(
        [&] {
            const cloud::UserPtr held = inputs.user.get();
            return held && held->id == accountUser_ &&
                   inputs.patientDir.get() == patientFolder(accountUser_) &&
                   inputs.dicomServers.get();
        },
        QStringLiteral("the user, the patient folder and the DICOM servers of the sign-in"));
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// limit of 0. It runs on the calling thread, again and again, so it has to be cheap and bear
// repetition; some callers use it to repeat an action. The limit grows with sanitizerSlowdown:
// 1000 ms at a factor of 10 allows 10000 ms.
QString Road::waitFor(const std::function<bool()>& done, const QString& what, int limitMs) {
    const QDeadlineTimer deadline(limitMs * sanitizerSlowdown);
    while (!done()) {
        if (deadline.hasExpired()) {
            QString text = QStringLiteral("timed out waiting for ") + what;
            if (!errors_.isEmpty()) {
                text += QStringLiteral(" (errors: ") + errors_.join(QStringLiteral("; ")) + ")";
            }
            const std::lock_guard<std::mutex> lock(*logMutex_);
            // At most the last eight lines are added: with 20 lines mid starts at 12, with 5 the
            // maximum keeps it at 0.
            if (!logLines_->isEmpty()) {
                text +=
                    QStringLiteral(" (logged: ") +
                    logLines_->mid(std::max(0, logLines_->size() - 8)).join(QStringLiteral("; ")) +
                    ")";
            }
            return text;
        }
        // Signals queued from other threads arrive here. processEvents returns early when nothing
        // is pending, so the yield gives the workers a turn in an otherwise busy loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return QString();
}

// The scanner is chosen before it advertises, so the choice is already known when the discovery
// finds it. Each later wait relies on the one before it.
QString Road::discoverAndConnect() {
    composition_->chooseScanner(scanner_->serial());
    // The condition acts as well as tests: it calls advertise on every pass until that reports
    // success.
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
            // All three are needed: the upload seen at the scanner, the application's view that
            // the probe is ready, and the run state 1, which stands for running in these checks.
            return scanner_->uploaded() && composition_->coreUpdate().probeReady().get() &&
                   composition_->coreUpdate().runState() == 1;
        },
        QStringLiteral("the sample application's upload and the running sequence"));
}

QString Road::receiveFrames() {
    composition_->showScanningPage();
    // Counts from the present number, so sets shown earlier do not satisfy the wait: with 12 seen
    // before, it ends at 17.
    const std::uint64_t before = framesSeen_;
    return waitFor([&] { return framesSeen_ >= before + 5; },
                   QStringLiteral("five image sets at the image hub"));
}

QString Road::freeze() {
    // Taken before the freeze, because new trim times may be reported while the next call is still
    // running.
    const std::uint64_t trims = trimsSeen_;
    composition_->setImagingHeld(true);
    // Frozen, the cine slider holds the frozen cine's frames and bounds them anew.
    return waitFor(
        [this, trims] {
            return composition_->cine().isFrozen() && composition_->imageHub().frozen() &&
                   composition_->cineSlider().frameCount() > 1 && trimsSeen_ > trims;
        },
        QStringLiteral("the user's freeze to freeze the cine and reach the slider"));
}

} // namespace qov::approot

namespace qov::approot {

// The end of the cine's freeze is awaited before frames are counted, and receiveFrames then shows
// that new images really arrive.
QString Road::unfreeze() {
    composition_->setImagingHeld(false);
    if (auto failed = waitFor([this] { return !composition_->cine().isFrozen(); },
                              QStringLiteral("the scanner running again to unfreeze the cine"));
        !failed.isEmpty()) {
        return failed;
    }
    return receiveFrames();
}

QString Road::dropSession() {
    auto& exam = composition_->currentExam();
    const QUuid examID = exam.examID();
    // These counts are taken before the drop and compared with "greater than" afterwards. A plain
    // test for a connection or an upload could be met by what the first session left behind: with
    // one upload so far, a second one has to follow.
    const std::size_t captures = capturesOf(exam).size();
    const std::size_t uploads = scanner_->uploads();
    const std::size_t connections = scanner_->connections();
    scanner_->dropSession();
    // The loss has to be seen first; otherwise the wait for the link's return could begin while
    // the old link still counts as connected.
    if (auto failed = waitFor([this] { return !composition_->connectTcp().isConnected().get(); },
                              QStringLiteral("the link to notice the drop"));
        !failed.isEmpty()) {
        return failed;
    }
    if (auto failed = waitFor(
            [&] {
                return scanner_->connections() > connections &&
                       composition_->connectTcp().isConnected().get() &&
                       scanner_->uploads() > uploads &&
                       composition_->coreUpdate().probeReady().get();
            },
            QStringLiteral("the link to come back and the scripts to reach the scanner again"));
        !failed.isEmpty()) {
        return failed;
    }
    // capturesOf reads the last session, so captures left behind in an earlier session after the
    // reconnect would show up here as a changed count.
    if (!exam.active() || exam.examID() != examID || capturesOf(exam).size() != captures) {
        return QStringLiteral("the exam in progress did not survive the drop");
    }
    return QString();
}

QString Road::presetHeld() {
    // Compared as the beginning of a log line, so the reason that follows in the line is left
    // open. The names come from the preset files, and a change to those has to be made here as
    // well.
    const QString name = QStringLiteral(
        "Unable to evaluate the preset 'target depth' 0 (script sample/base, dtgc/shallow; "
        "sequences blocks/linear; parameters L7/general, sample/common)");
    if (auto failed = waitFor(
            [&] {
                const std::lock_guard<std::mutex> lock(*logMutex_);
                return std::any_of(logLines_->begin(), logLines_->end(),
                                   [&](const QString& line) { return line.startsWith(name); });
            },
            QStringLiteral("the broken preset's failure in the log"));
        !failed.isEmpty()) {
        return failed;
    }
    // The application runs on: the selection and the exam go ahead, imaging does not.
    if (auto failed = waitFor([this] { return composition_->currentExam().active(); },
                              QStringLiteral("the exam to start"));
        !failed.isEmpty()) {
        return failed;
    }
    // The witness: a request sent after everything the failure set going.
    if (auto failed = requestRound(*scanner_); !failed.isEmpty()) {
        return failed;
    }
    if (scanner_->uploads() != 0 || composition_->coreUpdate().probeReady().get() ||
        composition_->coreUpdate().runState() == 1) {
        return QStringLiteral("the broken preset reached the scanner");
    }
    return QString();
}

QString Road::requestRound(ScannerSite& scanner) {
    // It takes the core's worker, which sends each script upload and waits for the scanner's
    // answer before the next request, and the scanner answers in order: whatever the
    // application asked before it is in first. The stream address it sets is the one the
    // scanner has (no multicast address).
    QCoreApplication::sendPostedEvents();
    const std::size_t requests = scanner.requests();
    // 0 means no answer yet, 1 success and 2 an error. The value is shared with the callback
    // because the answer may come after this method has timed out and returned, and atomic because
    // it may come on another thread.
    const auto answered = std::make_shared<std::atomic<int>>(0);
    composition_->core().setMulticastAddress(
        std::string(), [answered](const boost::optional<driver::Error>& error) {
            answered->store(error ? 2 : 1);
        });
    if (auto failed = waitFor([&] { return answered->load() != 0; },
                              QStringLiteral("the scanner's answer to a request round"));
        !failed.isEmpty()) {
        return failed;
    }
    // The scanner's own count must have risen too: an answer alone would not show that the request
    // reached this scanner and not another one.
    if (answered->load() != 1 || scanner.requests() <= requests) {
        return QStringLiteral("the request round failed or did not reach the scanner");
    }
    // What its answer and the answers before it set going on the GUI thread is done too.
    QCoreApplication::sendPostedEvents();
    return QString();
}

QString Road::reachSecondScanner(const QString& model, const std::function<void()>& sameTurn) {
    // Address, serial and hardware address are the second scanner's own, so that it can be told
    // from the first; the model is the caller's choice.
    ScannerIdentity identity;
    identity.address = QStringLiteral("00:11:22:33:44:76");
    identity.serial = QStringLiteral("S76");
    identity.model = model;
    identity.mac = QStringLiteral("aa:bb:cc:dd:ee:76");
    // Replaces any second scanner from an earlier call. The site is new, so its counts start
    // afresh and callers can test them against zero.
    second_ = std::make_unique<ScannerSite>(*stack_, phoneSsid, identity);
    ScannerSite& scanner = *second_;
    composition_->chooseScanner(scanner.serial());
    // Called after the choice and before waitFor processes any event, so whatever it does falls in
    // the same turn of the event loop as the change of scanner.
    if (sameTurn) {
        sameTurn();
    }
    if (auto failed = waitFor([&] { return scanner.advertise(); },
                              QStringLiteral("a Bluetooth discovery of the second scanner"));
        !failed.isEmpty()) {
        return failed;
    }
    if (auto failed = waitFor([&] { return scanner.configured(); },
                              QStringLiteral("the second scanner's network report"));
        !failed.isEmpty()) {
        return failed;
    }
    return waitFor(
        [&] { return scanner.connections() > 0 && composition_->connectTcp().isConnected().get(); },
        QStringLiteral("the TCP link to the second scanner"));
}

QString Road::chooseScannerOfTheSameModel() {
    if (auto failed = reachSecondScanner(scanner_->model()); !failed.isEmpty()) {
        return failed;
    }
    return waitFor(
        [this] {
            // The second scanner's own counts are needed next to the application's state, which
            // may still describe the first scanner just after the change.
            return second_->uploads() > 0 && second_->runs() > 0 &&
                   composition_->coreUpdate().probeReady().get() &&
                   composition_->coreUpdate().runState() == 1;
        },
        QStringLiteral("the application's upload to the second scanner and its running "
                       "sequence"));
}

QString Road::chooseScannerOfTheSameModelWhileFrozen() {
    // An empty function stands for no action in the turn of the choice.
    return chooseScannerOfTheSameModelWhileFrozen({});
}

QString Road::chooseScannerOfTheSameModelWhileFrozen(const std::function<void()>& sameTurn) {
    // Without a frozen page at the start, finding it live at the end would prove nothing.
    if (!composition_->scanningPage().frozen()) {
        return QStringLiteral("the page is not frozen");
    }
    if (auto failed = reachSecondScanner(scanner_->model(), sameTurn); !failed.isEmpty()) {
        return failed;
    }
    // The change of scanner is a change of workflow: the page goes live, and the second
    // scanner runs once its set is uploaded.
    return waitFor(
        [this] {
            return second_->uploads() > 0 && second_->runs() > 0 &&
                   composition_->coreUpdate().probeReady().get() &&
                   composition_->coreUpdate().runState() == 1 &&
                   !composition_->scanningPage().frozen() && !composition_->cine().isFrozen();
        },
        QStringLiteral("the application's upload to the second scanner, running, and the page "
                       "and the cine live"));
}

QString Road::chooseUnservedScanner() {
    // Its device information names no model, so no application is chosen for it.
    if (auto failed = reachSecondScanner(QString()); !failed.isEmpty()) {
        return failed;
    }
    ScannerSite& scanner = *second_;
    // The witness: a request sent once the link is up, after any upload the link set going.
    if (auto failed = requestRound(scanner); !failed.isEmpty()) {
        return failed;
    }
    // The request round has come back by now, so an upload set off by the link would already be
    // counted.
    if (scanner.uploads() != 0) {
        return QStringLiteral("the second scanner was sent %1 script uploads")
            .arg(scanner.uploads());
    }
    // The application's state and the scanner's run count are checked separately: either side
    // alone could miss imaging that the other has seen.
    if (composition_->coreUpdate().probeReady().get() ||
        composition_->coreUpdate().runState() == 1 || scanner.runs() != 0) {
        return QStringLiteral("the second scanner images");
    }
    return QString();
}

void Road::beginMeasurement() {
    auto calculations =
        std::make_shared<const std::vector<measure::CalcEntry>>(std::vector<measure::CalcEntry>{
            {QStringLiteral("line 1"),
             boost::none,
             QString(),
             {{measure::OutputType::distance, measure::Calculator::distance, &lineLength}},
             {}}});
    // The end points are chosen for a whole result: 30 across and 40 down make 50.
    composition_->placeMeasurement(QStringLiteral("D"),
                                   {{QStringLiteral("line 1"), QString(), 0, {{10, 10}, {40, 50}}}},
                                   calculations);
}

QString Road::placeMeasurement() {
    beginMeasurement();
    // The result is worked out after the line is placed, so every level on the way to the value
    // may still be missing, and none is returned until all are there. The last measurement of the
    // list is read, which is the one just placed.
    const auto value = [this]() -> boost::optional<Quantity> {
        const auto& shown = composition_->shownMeasurements();
        const auto found = shown.find(ContextType::bColor);
        if (found == shown.end() || found->second.empty() || !found->second.back().result) {
            return boost::none;
        }
        const auto& outputs = found->second.back().result->outputs;
        if (outputs.empty() || outputs[0].values.empty()) {
            return boost::none;
        }
        return outputs[0].values[0].value;
    };
    if (auto failed =
            waitFor([&] { return value().has_value(); }, QStringLiteral("the distance's result"));
        !failed.isEmpty()) {
        return failed;
    }
    const Quantity distance = *value();
    // The comparison is in millimetres, so the image's own unit does not matter to it; the
    // tolerance leaves room for rounding in the conversion.
    if (std::abs(distance.valueIn(UnitType::mm) - 50.0) > 1e-9) {
        return QStringLiteral("the distance is %1, not 50 mm").arg(distance.valueIn(UnitType::mm));
    }
    return QString();
}

QString Road::captureImage() {
    auto& exam = composition_->currentExam();
    if (!exam.active()) {
        return QStringLiteral("no exam is open");
    }
    // Kept for the later steps: exports, uploads and findCompletedExam look the exam up by this
    // id, so an image has to be captured before them.
    examID_ = exam.examID();
    const std::size_t before = capturesOf(exam).size();
    composition_->capture().captureImage();
    // Waits for exactly one more, so a capture that was added twice between two looks does not
    // pass.
    if (auto failed = waitFor([&] { return capturesOf(exam).size() == before + 1; },
                              QStringLiteral("the image capture in the exam"));
        !failed.isEmpty()) {
        return failed;
    }
    const exam::Capture image = capturesOf(exam).back();
    if (image.isCine() || image.contexts.empty()) {
        return QStringLiteral("the image capture holds no still image");
    }
    // The capture holds the measurements placed on its own image, and only those.
    std::set<QUuid> shownIds;
    const auto shown = composition_->shownMeasurements().find(ContextType::bColor);
    if (shown != composition_->shownMeasurements().end()) {
        for (const measure::ScreenMeasurement& measurement : shown->second) {
            if (measurement.input) {
                shownIds.insert(measurement.input->id);
            }
        }
    }
    const std::vector<QUuid>& heldIds = image.contexts[0].measurementIds;
    const std::set<QUuid> held(heldIds.begin(), heldIds.end());
    // Comparing the sets finds missing and foreign ids, comparing the sizes finds repeated ones:
    // held ids a, a make the set {a}, which equals a shown {a}, but 2 differs from 1.
    if (held != shownIds || heldIds.size() != held.size()) {
        return QStringLiteral("the image capture holds %1 measurements where its image shows %2")
            .arg(heldIds.size())
            .arg(shownIds.size());
    }
    return QString();
}

QString Road::captureCine() {
    auto& exam = composition_->currentExam();
    const std::size_t before = capturesOf(exam).size();
    composition_->capture().captureCine();
    if (auto failed = waitFor([&] { return capturesOf(exam).size() == before + 1; },
                              QStringLiteral("the cine capture in the exam"));
        !failed.isEmpty()) {
        return failed;
    }
    const exam::Capture movie = capturesOf(exam).back();
    // Equal first and last frames would be a single picture, so the range has to span at least two
    // frames.
    if (!movie.isCine() || !movie.contexts[0].range ||
        movie.contexts[0].range->first == movie.contexts[0].range->last) {
        return QStringLiteral("the cine capture holds no stretch of frames");
    }
    return QString();
}

QString Road::startRecording() {
    model::Capture& capture = composition_->capture();
    if (composition_->cine().isFrozen() || capture.captureInProgress()) {
        return QStringLiteral("the live image is frozen, or a recording runs already");
    }
    // Frames taken after the tap, which the recording holds: frames shown just after it may
    // have been taken before, on a busy machine.
    recordingFrom_ = static_cast<std::uint64_t>(frameClockNow());
    // Cleared before the recording starts, so that the three sets awaited below all belong to it.
    recordedSeen_ = 0;
    capture.captureCine();
    if (auto failed = waitFor([&] { return recordedSeen_ >= 3; },
                              QStringLiteral("frames during the recording"));
        !failed.isEmpty()) {
        return failed;
    }
    // On success the recording is left running for the caller to end.
    return capture.captureInProgress() ? QString()
                                       : QStringLiteral("the recording ended by itself");
}

QString Road::fillPatientForm() {
    PatientModel& form = composition_->patientForm();
    form.setField(QStringLiteral("last name"), QStringLiteral("Road"));
    form.setField(QStringLiteral("first name"), QStringLiteral("Ada"));
    form.setField(QStringLiteral("patient id"), QStringLiteral("PID-75"));
    form.setField(QStringLiteral("gender"), QStringLiteral("female"));
    auto& exam = composition_->currentExam();
    // The form's fields reach the published exam later, so the exam is polled. Two fields stand
    // for all four here; findCompletedExam compares the whole patient record afterwards and
    // expects the same patient id.
    return waitFor(
        [&] {
            const ExamPtr published = exam.published();
            return published && published->patient.text("patient id") == "PID-75" &&
                   published->patient.text("last name") == "Road";
        },
        QStringLiteral("the patient's fields in the exam"));
}

QString Road::finishExam() {
    // Cleared first, because the handler made in build sets it and an earlier exam may have left
    // it true.
    completed_ = false;
    // The cloud will hand out a slot for each cine of the exam.
    if (const ExamPtr exam = composition_->currentExam().published()) {
        // The cloud has to know the exam's items before the exam is finished, since the upload
        // follows without a further request from the road.
        peers_->expectUpload(*exam);
        if (stallOnce_ && !peers_->expectedItems().empty()) {
            peers_->stallOnce(peers_->expectedItems().front());
        }
    }
    // Keeps the exam as it was finished, for comparison with what is read back later and for the
    // report. The connection ends with the composition, but the exam is held by the road and
    // survives tearDown.
    QObject::connect(&composition_->currentExam(), &model::CurrentExam::examCompleted,
                     [this](const ExamPtr& exam) { finished_ = exam; });
    composition_->currentExam().finishExam();
    return waitFor([this] { return completed_; }, QStringLiteral("the completed exam"));
}

namespace {

// A folder that does not exist yet gives an empty list, so callers can poll before the first file
// is written.
QStringList filesBelow(const QString& folder, const QStringList& patterns) {
    QStringList found;
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

/// Whether every pixel has the first one's colour: what a picture drawn without a GL
/// context shows.
bool oneColour(const QImage& picture) {
    // In this format each row is an array of 32-bit QRgb values, which the cast below depends on.
    // The picture must not be null, since pixel (0, 0) is read; exportExam checks that first.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The first pixel that differs ends the search, so a picture with content is usually
        // settled within a few rows.
        if (std::any_of(row, row + image.width(), [first](QRgb pixel) { return pixel != first; })) {
            return false;
        }
    }
    return true;
}

/// The completed list's row of the exam: its cloud and DICOM status; none without a row.
boost::optional<std::pair<int, int>> completedStatus(upload::CompletedModel& list,
                                                     const QUuid& examID) {
    // The model is searched anew on each call, because rows can come and go between two looks of a
    // waiting caller.
    for (int row = 0; row < list.rowCount(); ++row) {
        const QModelIndex index = list.index(row);
        if (list.data(index, static_cast<int>(upload::CompletedRoles::examID)).toUuid() == examID) {
            return std::make_pair(
                list.data(index, static_cast<int>(upload::CompletedRoles::cloudUploadStatus))
                    .toInt(),
                list.data(index, static_cast<int>(upload::CompletedRoles::dicomUploadStatus))
                    .toInt());
        }
    }
    return boost::none;
}

} // namespace

QString Road::exportExam() {
    const QString folder = exportFolder();
    // Both kinds of file follow from finishing the exam with the default inputs; the DICOM export
    // is the one this step requests itself, further down.
    if (auto failed = waitFor(
            [&] {
                return !filesBelow(folder, {QStringLiteral("*.png")}).isEmpty() &&
                       !filesBelow(folder, {QStringLiteral("*.avi")}).isEmpty();
            },
            QStringLiteral("the exported picture and AVI cine"));
        !failed.isEmpty()) {
        return failed;
    }
    for (const QString& picture : filesBelow(folder, {QStringLiteral("*.png")})) {
        const QImage image = QImageReader(picture).read();
        if (image.isNull()) {
            return QStringLiteral("the exported picture %1 does not read back").arg(picture);
        }
        if (oneColour(image)) {
            return QStringLiteral("the exported picture %1 is all one colour, without the "
                                  "scanner's pattern (platform %2)")
                .arg(picture, QGuiApplication::platformName());
        }
    }
    composition_->completedList().mediaExportExam(examID_,
                                                  static_cast<int>(process::ExportFormat::dicom));
    return waitFor([&] { return !filesBelow(folder, {QStringLiteral("*.dcm")}).isEmpty(); },
                   QStringLiteral("the exported DICOM files"));
}

QString Road::sendToDicom() {
    // The server must be listening before its port is read below and entered in the server list.
    if (auto failed = peers_->startDicom(); !failed.isEmpty()) {
        return failed;
    }
    cloud::DicomServer server;
    server.id = 5;
    server.ip_address = QStringLiteral("127.0.0.1");
    server.port = QString::number(peers_->dicomPort());
    server.application_entity = RoadPeers::dicomTitle();
    server.server_type = QStringLiteral("storage");
    // Replaces the whole list, so this one server is all the composition knows. Its id must match
    // the one passed to dicomUploadExam, which picks the server by it.
    composition_->inputs().dicomServers.set(std::make_shared<const std::vector<cloud::DicomServer>>(
        std::vector<cloud::DicomServer>{server}));
    composition_->completedList().dicomUploadExam(examID_, server.id);
    return waitFor(
        [&] {
            const auto status = completedStatus(composition_->completedList(), examID_);
            // Files in the folder show that data arrived, and status 3, which these checks take as
            // finished, shows that the application knows it too. The first file alone would end
            // the wait too early for an exam with several.
            return !filesBelow(dicomFolder(), {QStringLiteral("*")}).isEmpty() && status &&
                   status->second == 3;
        },
        QStringLiteral("the exam's files at the DICOM server and its DICOM status"));
}

QString Road::sendToCloud() {
    if (auto failed = waitFor(
            [&] {
                for (const QUuid& item : peers_->expectedItems()) {
                    if (peers_->arrivals(item) == 0) {
                        return false;
                    }
                }
                const auto status = completedStatus(composition_->completedList(), examID_);
                // Without items the loop above would pass at once, so an exam with no cine has to
                // be excluded here.
                return !peers_->expectedItems().empty() && status && status->first == 3;
            },
            QStringLiteral("every cine at the cloud's object store and the exam's cloud status"));
        !failed.isEmpty()) {
        return failed;
    }
    // Each cine arrived whole exactly once, a stalled transfer included.
    for (const QUuid& item : peers_->expectedItems()) {
        // The wait ended at one or more arrivals per cine; more than one would mean that a
        // transfer was repeated although it had already arrived.
        if (peers_->arrivals(item) != 1) {
            return QStringLiteral("a cine arrived %1 times").arg(peers_->arrivals(item));
        }
    }
    return QString();
}

// Needs the earlier steps in full: an image and a cine captured, a measurement, the patient form,
// and both uploads finished, since the statuses and contents of all of them are compared below.
QString Road::findCompletedExam() {
    if (!finished_) {
        return QStringLiteral("no exam was finished");
    }
    tearDown();
    // A store still alive here would share its folder with the new one, and the exam could then
    // come from memory instead of from disk.
    if (std::any_of(
            stores_.begin(), stores_.end(),
            [](const std::weak_ptr<patient::IStorage>& store) { return !store.expired(); })) {
        return QStringLiteral("an exam store outlived its composition");
    }
    if (auto failed = build(); !failed.isEmpty()) {
        return failed;
    }
    upload::CompletedModel& list = composition_->completedList();
    if (auto failed = waitFor(
            [&] {
                const auto status = completedStatus(list, examID_);
                return status && status->first == 3 && status->second == 3;
            },
            QStringLiteral("the exam in the completed list of a new store and composition, "
                           "uploaded to the cloud and to the DICOM server"));
        !failed.isEmpty()) {
        return failed;
    }
    // The user opens it from the list: the exam as the new store read it, compared with the
    // exam as it was finished, which holds what the road made.
    ExamPtr opened;
    const QMetaObject::Connection review =
        QObject::connect(&list, &upload::CompletedModel::reviewExam,
                         [&opened](const ExamPtr& exam) { opened = exam; });
    // The handler is removed right after this call, so the exam has to be handed over while
    // openExam runs. The disconnect also keeps the lambda from writing to the local variable after
    // this method has returned.
    list.openExam(examID_);
    QObject::disconnect(review);
    if (!opened) {
        return QStringLiteral("the completed list did not open the exam");
    }
    const auto count = [](const exam::Exam& exam, auto member) {
        std::size_t n = 0;
        for (const exam::Session& session : exam.sessions) {
            n += (session.*member).size();
        }
        return n;
    };
    // Compares one member, chosen by pointer, session by session in order; a different number of
    // sessions already counts as different.
    const auto same = [&](auto member) {
        if (opened->sessions.size() != finished_->sessions.size()) {
            return false;
        }
        for (std::size_t i = 0; i < opened->sessions.size(); ++i) {
            if (opened->sessions[i].*member != finished_->sessions[i].*member) {
                return false;
            }
        }
        return true;
    };
    // The minimum counts matter next to the comparisons, because two empty exams would also be
    // equal. Two captures stand for the image and the cine.
    const std::pair<bool, const char*> checks[] = {
        {count(*opened, &exam::Session::captures) >= 2 && same(&exam::Session::captures),
         "its captures"},
        {count(*opened, &exam::Session::measurements) >= 1 && same(&exam::Session::measurements),
         "its measurements"},
        {opened->patient.text("patient id") == QLatin1String("PID-75") &&
             opened->patient == finished_->patient,
         "its patient fields"},
    };
    for (const auto& [kept, what] : checks) {
        if (!kept) {
            return QStringLiteral("the exam read back from disk lost ") + what;
        }
    }
    return QString();
}

// A lighter way back to the exam than findCompletedExam: it needs a finished exam but no finished
// uploads, and it finds it by the id in finished_ and not by examID_, so it also works when no
// image was captured.
QString Road::openFinishedExam(ExamPtr& opened) {
    if (!finished_) {
        return QStringLiteral("no exam was finished");
    }
    tearDown();
    if (auto failed = build(); !failed.isEmpty()) {
        return failed;
    }
    upload::CompletedModel& list = composition_->completedList();
    const QUuid examID = finished_->id;
    if (auto failed =
            waitFor([&] { return completedStatus(list, examID).has_value(); },
                    QStringLiteral("the finished exam in the completed list of a new store"));
        !failed.isEmpty()) {
        return failed;
    }
    // Cleared so that an exam the caller passed in cannot be mistaken for the one opened here.
    opened.reset();
    const QMetaObject::Connection review =
        QObject::connect(&list, &upload::CompletedModel::reviewExam,
                         [&opened](const ExamPtr& exam) { opened = exam; });
    list.openExam(examID);
    QObject::disconnect(review);
    return opened ? QString() : QStringLiteral("the completed list did not open the exam");
}

} // namespace qov::approot

namespace qov::approot {

QString Road::reportText() {
    // Without a finished exam the text is empty, and collectOutput then writes an empty report.
    if (!finished_) {
        return QString();
    }
    QStringList lines;
    lines << QStringLiteral("Exam %1").arg(finished_->id.toString(QUuid::WithoutBraces));
    const report::FieldSection demographics = report::demographicsSection(finished_->patient);
    // The demographics section may come without a title; a plain heading takes its place so that
    // the indented fields below still have one.
    lines << (demographics.title ? *demographics.title : QStringLiteral("Patient"));
    for (const ReviewField& field : demographics.fields) {
        lines << QStringLiteral("  %1: %2").arg(field.title, field.value.value_or(QString()));
    }
    for (const exam::Session& session : finished_->sessions) {
        lines << QStringLiteral("Session %1, %2 on %3 %4")
                     .arg(session.id.toString(QUuid::WithoutBraces), session.application,
                          session.probeModel, session.probeSerial);
        for (const exam::Capture& capture : session.captures) {
            lines << QStringLiteral("  %1 %2").arg(capture.isCine() ? QStringLiteral("Cine")
                                                                    : QStringLiteral("Image"),
                                                   capture.id.toString(QUuid::WithoutBraces));
        }
        for (const exam::Measurement& measurement : session.measurements) {
            const measure::ResultSummary summary = measure::measurementSummary(measurement);
            lines << QStringLiteral("  Measurement %1: %2")
                         .arg(summary.label,
                              summary.value ? quantityText(*summary.value) : QString());
        }
    }
    // The status lines come from the list of the running composition, so they are left out after
    // tearDown or when the list has no row for the exam.
    if (composition_) {
        const auto status = completedStatus(composition_->completedList(), finished_->id);
        if (status) {
            lines << QStringLiteral("Cloud status %1, DICOM status %2")
                         .arg(status->first)
                         .arg(status->second);
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString Road::collectOutput(const QString& folder) {
    const QDir target(folder);
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot make %1").arg(folder);
    }
    // Gathers the files of a folder and its subfolders flat into one target folder, under their
    // bare names.
    const auto copyAll = [&](const QString& from, const QStringList& patterns,
                             const QString& into) -> QString {
        QDir().mkpath(target.filePath(into));
        for (const QString& file : filesBelow(from, patterns)) {
            const QString copy = QDir(target.filePath(into)).filePath(QFileInfo(file).fileName());
            // QFile::copy refuses an existing target, so a copy from an earlier run is removed
            // first.
            QFile::remove(copy);
            if (!QFile::copy(file, copy)) {
                return QStringLiteral("cannot copy %1").arg(file);
            }
        }
        return QString();
    };
    for (const auto& [from, patterns, into] :
         std::vector<std::tuple<QString, QStringList, QString>>{
             {exportFolder(),
              {QStringLiteral("*.png"), QStringLiteral("*.avi")},
              QStringLiteral("pictures")},
             {exportFolder(), {QStringLiteral("*.dcm")}, QStringLiteral("dicom-files")},
             {dicomFolder(), {QStringLiteral("*")}, QStringLiteral("dicom-server")}}) {
        // The first failure ends the collection, and what was copied before it stays in place.
        if (auto failed = copyAll(from, patterns, into); !failed.isEmpty()) {
            return failed;
        }
    }
    if (!peers_->saveUploads(target.filePath(QStringLiteral("cloud")))) {
        return QStringLiteral("cannot write the cloud's uploads");
    }
    QFile report(target.filePath(QStringLiteral("report.txt")));
    // Truncating drops the text of an earlier run, which could be longer than the new one.
    if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QStringLiteral("cannot write the report text");
    }
    report.write(reportText().toUtf8());
    return QString();
}

} // namespace qov::approot
