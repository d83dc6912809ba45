#include "tools/approot/tests/InterleaveRun.h"

#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/InterleaveClip.h"
#include "tools/approot/tests/RoadStages.h"
#include "tools/examstore/ExamStore.h"

#include "core/cine/Cine.h"
#include "core/enums/Names.h"
#include "core/facade/Core.h"
#include "core/log/Hub.h"
#include "core/testsupport/PrivateNetwork.h"
#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/scanning/ConnectTCP.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"
#include "gui/settingsmodels/Workflows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace qov::approot::interleave {

namespace {

using stages::now;

std::vector<std::int64_t> timesOf(const std::vector<std::uint64_t>& stamps) {
    return std::vector<std::int64_t>(stamps.begin(), stamps.end());
}

/// The step found the cine frozen: a copy, frozen here; a clear and capture, frozen or with a
/// freeze flagged, which it waits for and answers behind.
bool foundFrozen(const Account& account) {
    return account.frozen || (!account.copy && account.freezeFlagged);
}

bool holds(const std::vector<std::int64_t>& times, std::int64_t time) {
    return std::find(times.begin(), times.end(), time) != times.end();
}

std::string text(const QString& value) {
    return value.toStdString();
}

/// Times relative to the run's start, in ms, for the failure's account.
std::string ms(std::int64_t time, std::int64_t origin) {
    return time <= 0 ? std::to_string(time) : std::to_string((time - origin) / 1000000);
}

bool stillNotice(const QString& text) {
    return text.startsWith(QLatin1String("Cannot capture image"));
}

bool movieNotice(const QString& text) {
    return text.startsWith(QLatin1String("Cannot capture movie"));
}

/// What a capture tap can be answered with; each its own rule.
enum class Said { noImages, sessionEnded, noExam, internalError, other };

Said said(const QString& text) {
    if (text.contains(QLatin1String("No images have been received"))) {
        return Said::noImages;
    }
    if (text.contains(QLatin1String("The exam session it was taken in has ended"))) {
        return Said::sessionEnded;
    }
    if (text.contains(QLatin1String("No exam has been started"))) {
        return Said::noExam;
    }
    if (text.contains(QLatin1String("internal error"))) {
        return Said::internalError;
    }
    return Said::other;
}

std::string reportText(const FreezeInfo& info) {
    const auto type = enums::tryToString(info.type);
    return std::string(info.running ? "run" : "stop") + " report of type " +
           (type ? std::string(*type) : std::string("?"));
}

/// The clip's first and last frames; none for a still.
bool rangeOf(const exam::Capture& capture, std::int64_t& first, std::int64_t& last) {
    if (!capture.isCine()) {
        return false;
    }
    first = capture.contexts[0].range->first.time;
    last = capture.contexts[0].range->last.time;
    return true;
}

} // namespace

std::string idText(const QUuid& id) {
    return id.isNull() ? std::string("none")
                       : id.toString(QUuid::WithoutBraces).left(8).toStdString();
}

std::vector<patient::ExamEntry> storedExams(const QString& folder) {
    std::vector<patient::ExamEntry> entries;
    examstore::ExamStore store(folder);
    store.loadExams({0, 1, 2, 3, 4, 5, 6},
                    [&entries](const patient::MaybeError&, std::vector<patient::ExamEntry> exams) {
                        entries = std::move(exams);
                    });
    return entries;
}

struct Run::Accounts {
    mutable std::mutex mutex;
    std::map<std::uint64_t, Account> done;
};

struct Run::Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<log::Connection> connections;
    std::int64_t origin = now();
};

Run::Run(Road& road, Sequence sequence)
    : road_(road), sequence_(std::move(sequence)), accounts_(std::make_shared<Accounts>()),
      log_(std::make_shared<Log>()) {
    for (const log::Level level :
         {log::Level::fatal, log::Level::error, log::Level::warn, log::Level::info}) {
        log_->connections.push_back(log::connect(
            level, [log = std::weak_ptr<Log>(log_)](const log::Info&, const auto& text) {
                if (const auto held = log.lock()) {
                    const std::lock_guard<std::mutex> lock(held->mutex);
                    held->lines.push_back(std::to_string((now() - held->origin) / 1000000) + " " +
                                          *text);
                }
            }));
    }
}

Run::~Run() {
    links_.clear();
    endDrop();
    log_->connections.clear();
}

void Run::watch() {
    Composition& c = app();
    links_.push_back(c.cine().stepSignal().connect([accounts = accounts_](const Account& account) {
        const std::lock_guard<std::mutex> lock(accounts->mutex);
        accounts->done[account.request] = account;
    }));
    QObject::connect(&c.imageHub(), &ScanningMain::imageChanged, [this](const ImageWrapper& shown) {
        lastShown_ = !shown.images || shown.images->empty()
                         ? -1
                         : static_cast<std::int64_t>(shown.images->front().time());
    });
    QObject::connect(&c.capture(), &model::Capture::notify,
                     [this](NotificationType, const QString& text) {
                         notices_.push_back({text, true, ++order_, currentUser()});
                     });
    QObject::connect(&c.currentExam(), &model::CurrentExam::notify,
                     [this](NotificationType, const QString& text) {
                         notices_.push_back({text, false, ++order_, currentUser()});
                     });
    // Connected after the exam's own slot: a refusal it says is the notice just before.
    QObject::connect(&c.capture(), &model::Capture::newCapture,
                     [this](model::CaptureType type, const exam::Capture& capture,
                            const measure::VisibleMap&, const exam::CineRef&, const ProbeRef&,
                            const ImagesPtr&, const model::CaptureTarget& target) {
                         Filing filing;
                         filing.still = type == model::CaptureType::image;
                         filing.capture = capture;
                         filing.target = target;
                         filing.order = ++order_;
                         filing.shownAtAnswer = lastShown_;
                         if (!notices_.empty() && !notices_.back().fromCapture &&
                             notices_.back().order == filing.order - 1 &&
                             notices_.back().text.startsWith(QLatin1String("Cannot capture"))) {
                             filing.refusal = notices_.back().text;
                         }
                         filings_.push_back(std::move(filing));
                     });
    QObject::connect(&c.coreUpdate(), &CoreUpdate::onProbeRunStop, [this](const FreezeInfo& info) {
        heard_.emplace_back(++order_, "the page hears a " + reportText(info) + ", run state " +
                                          std::to_string(app().coreUpdate().runState()) +
                                          ", scanner asked " + std::to_string(scanner().runs()) +
                                          " runs and " + std::to_string(scanner().stops()) +
                                          " stops");
    });
    QObject::connect(&c.scanningPage(), &ScanningModel::frozenChanged, [this](bool frozen) {
        heard_.emplace_back(++order_, frozen ? "the page is frozen" : "the page is live");
    });
    links_.push_back(c.core().freezeSignal().connect([log = log_](const FreezeInfo& info) {
        const std::lock_guard<std::mutex> lock(log->mutex);
        log->lines.push_back(std::to_string((now() - log->origin) / 1000000) +
                             " (the driver hands on a " + reportText(info) + ")");
    }));
    QObject::connect(&c.currentExam(), &model::CurrentExam::captureTargetChanged,
                     [this](const model::CaptureTarget& target) {
                         if (!target_.examID.isNull() && target.examID != target_.examID) {
                             ended_.emplace_back(target_.examID, ++order_);
                         }
                         target_ = target;
                     });
}

void Run::fault(const std::string& text) {
    faults_.push_back(text);
}

void Run::note(const std::string& text) {
    notes_.push_back("step " + std::to_string(step_) + ": " + text);
}

void Run::endDrop() {
    if (dropUntil_ != 0) {
        test::PrivateNetwork::comeBack();
        dropUntil_ = 0;
    }
}

void Run::endDropWhenDue() {
    if (dropUntil_ != 0 && now() >= dropUntil_) {
        endDrop();
    }
}

void Run::runEvents(int ms) {
    const QDeadlineTimer deadline(ms);
    do {
        endDropWhenDue();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!deadline.hasExpired());
}

void Run::busy(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // The network comes back whatever the GUI thread does.
        endDropWhenDue();
        QThread::yieldCurrentThread();
    }
}

void Run::tap(TapKind kind, int step) {
    Composition& c = app();
    Tap t;
    t.step = step;
    t.kind = kind;
    t.at = now();
    t.cineFrozen = c.cine().isFrozen();
    t.pageFrozen = c.scanningPage().frozen();
    t.ends = kind == TapKind::movie && c.capture().captureInProgress();
    t.target = target_;
    t.user = currentUser();
    t.shown = lastShown_;
    t.order = ++order_;
    t.before = witness();
    const std::uint64_t asked = c.cine().requestsAsked();
    if (kind == TapKind::still) {
        c.capture().captureImage();
    } else {
        c.capture().captureCine();
    }
    // The capture model asks the cine last, after what it tells its listeners.
    const std::uint64_t asks = c.cine().requestsAsked();
    t.request = asks > asked ? asks : 0;
    t.after = witness();
    t.cineFrozenAfter = c.cine().isFrozen();
    t.recording = kind == TapKind::movie && !t.ends && c.capture().captureInProgress();
    taps_.push_back(std::move(t));
}

std::uint64_t Run::witness() {
    app().cine().copyFrames([](const cine::StorePtr&) {});
    return app().cine().requestsAsked();
}

bool Run::accountOf(std::uint64_t request, Account& account) const {
    const std::lock_guard<std::mutex> lock(accounts_->mutex);
    const auto found = accounts_->done.find(request);
    if (found == accounts_->done.end()) {
        return false;
    }
    account = found->second;
    return true;
}

void Run::perform() {
    Composition& c = app();
    runsAtStart_ = scanner().runs();
    stopsAtStart_ = scanner().stops();
    for (std::size_t i = 0; i < sequence_.steps.size(); ++i) {
        const Step& step = sequence_.steps[i];
        step_ = static_cast<int>(i + 1);
        switch (mayAct(step) ? step.act : Act::none) {
        case Act::none:
            note("nobody is signed in: only a sign-in can be made");
            break;
        case Act::freezeTap:
            c.scanningPage().toggleFreeze();
            break;
        case Act::movieTap:
            tap(TapKind::movie, step_);
            break;
        case Act::stillTap:
            tap(TapKind::still, step_);
            break;
        case Act::button: {
            const bool run = !scanner().running();
            note(run ? "the button runs the scanner" : "the button stops the scanner");
            scanner().pressButton(run);
            break;
        }
        case Act::shake:
            // A running scanner takes no notice of a shake.
            if (scanner().running()) {
                note("the scanner runs: the shake changes nothing");
            } else {
                scanner().shake();
            }
            break;
        case Act::stationary:
            if (scanner().running()) {
                scanner().freezeBySelf(driver::FreezeType::stationary);
            } else {
                note("the scanner is stopped: it does not freeze by itself");
            }
            break;
        case Act::pageLeftAndBack:
            c.scanningPage().setActive(false);
            if (step.param > 0) {
                runEvents(step.param);
            }
            c.scanningPage().setActive(true);
            break;
        case Act::applicationAgain:
            if (c.workflowApplication().isEmpty()) {
                note("no application is loaded to choose again");
            } else if (!stages::chooseApplication(c, c.workflowApplication())) {
                note("the list did not load the application");
            }
            break;
        case Act::wifiDrop:
            if (dropUntil_ == 0) {
                test::PrivateNetwork::vanish();
            }
            dropUntil_ = std::max(dropUntil_, now() + std::int64_t(step.param) * 1000000);
            break;
        case Act::cineBusy: {
            // The cine's thread taken up, as by a busy phone: what is asked of it meanwhile
            // waits, in order, for it.
            const int length = step.param;
            c.cine().fetchUnprocessed([length](const cine::ImageSet&) {
                const QDeadlineTimer deadline(length);
                while (!deadline.hasExpired()) {
                    std::this_thread::yield();
                }
            });
            break;
        }
        case Act::crossRequest: {
            const Crossing& crossing = crossings().at(static_cast<std::size_t>(step.param));
            std::vector<OwnChange> changes;
            for (const bool run : crossing.changes) {
                const driver::FreezeType type =
                    crossing.automatic
                        ? (run ? driver::FreezeType::wakeOnShake : driver::FreezeType::stationary)
                        : driver::FreezeType::button;
                changes.push_back({type, run});
            }
            scanner().crossNextRequest(crossing.run, std::move(changes));
            break;
        }
        default:
            if (!act(step)) {
                fault("step " + std::to_string(step_) + " (" + describe(step) +
                      ") is no action of this family");
            }
            break;
        }
        if (step.busyMs > 0) {
            busy(step.busyMs);
        }
        // Without a gap the next action is handled in the same turn: what is queued waits.
        if (step.gapMs > 0) {
            runEvents(step.gapMs);
        }
    }
    step_ = 0;
    // A drop lasts its length, events handled; then the network is back.
    while (dropUntil_ != 0) {
        runEvents(std::max<int>(1, static_cast<int>((dropUntil_ - now()) / 1000000)));
    }
    // A crossing no request took is the scanner's no more.
    scanner().crossNextRequest(true, {});
    scanner().crossNextRequest(false, {});
}

void Run::judgeScreenAndTaps() {
    if (settleScreen()) {
        judgeScreen();
    }
    if (waitForTheTaps()) {
        judgeTaps();
    }
    judgeNotices();
}

bool Run::settleScreen() {
    Composition& c = app();
    const auto agree = [&] {
        const bool frozen = c.scanningPage().frozen();
        return stages::screenIs(c, frozen) && scanner().running() == !frozen &&
               c.coreUpdate().runState() == (frozen ? 0 : 1) && c.coreUpdate().probeReady().get() &&
               c.connectTcp().isConnected().get();
    };
    const auto state = [&] {
        return stages::screenState(c) + ", scanner running " + std::to_string(scanner().running()) +
               ", run state " + std::to_string(c.coreUpdate().runState()) + ", ready " +
               std::to_string(c.coreUpdate().probeReady().get()) + ", linked " +
               std::to_string(c.connectTcp().isConnected().get());
    };
    // Agreement, then a request answered behind everything asked before, twice over with no
    // request sent between: nothing is in flight that could change it.
    std::size_t requests = 0;
    int steady = 0;
    for (int round = 0; round < 10 && steady < 2; ++round) {
        if (!stages::settles(agree, 15000 * sanitizerSlowdown)) {
            fault("the page, the image hub, the cine and the scanner do not agree: " + state());
            return false;
        }
        if (const QString failed = road_.requestRound(); !failed.isEmpty()) {
            fault("no request round: " + text(failed));
            return false;
        }
        const std::size_t sent = scanner().runs() + scanner().stops();
        steady = agree() && sent == requests ? steady + 1 : 0;
        requests = sent;
    }
    if (steady < 2) {
        fault("the screen and the scanner never settled: " + state());
        return false;
    }
    return true;
}

void Run::judgeScreen() {
    Composition& c = app();
    const bool frozen = c.scanningPage().frozen();
    const bool taps = mayAct(Step{Act::movieTap});
    if (frozen) {
        const std::vector<std::int64_t> held = stages::cineTimes(c.cine());
        if (held.empty() && lastShown_ > 0) {
            fault("the frozen view shows a frame while the cine holds none");
        } else if (!held.empty() && !holds(held, lastShown_)) {
            fault("the frozen view shows " + std::to_string(lastShown_) +
                  ", a frame the cine does not hold");
        }
        if (taps) {
            tap(TapKind::movie, 0);
        }
        return;
    }
    if (!stages::framesShownAfter(c, scanner().lastRunAt())) {
        fault("live, but no frame taken after the scanner's last run reaches the screen");
        return;
    }
    if (!taps) {
        return;
    }
    // A recording of new frames: it starts, records while frames come, and ends.
    tap(TapKind::movie, 0);
    const std::int64_t from = now();
    int fresh = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &c.imageHub(), &ScanningMain::imageChanged, [&](const ImageWrapper& shown) {
            if (shown.images && !shown.images->empty() &&
                static_cast<std::int64_t>(shown.images->front().time()) > from) {
                ++fresh;
            }
        });
    stages::settles([&] { return fresh >= 3; });
    QObject::disconnect(counting);
    if (c.capture().captureInProgress()) {
        tap(TapKind::movie, 0);
    }
}

bool Run::waitForTheTaps() {
    Composition& c = app();
    // A recording still running is ended by one more tap.
    if (c.capture().captureInProgress()) {
        tap(TapKind::movie, 0);
    }
    const auto expected = [&] {
        return static_cast<std::size_t>(
            std::count_if(taps_.begin(), taps_.end(), [](const Tap& t) { return !t.ends; }));
    };
    const auto answers = [&] {
        return filings_.size() + static_cast<std::size_t>(std::count_if(
                                     notices_.begin(), notices_.end(),
                                     [](const Notice& notice) { return notice.fromCapture; }));
    };
    const bool all = stages::settles(
        [&] {
            return answers() >= expected() && !c.capture().captureInProgress() &&
                   std::all_of(taps_.begin(), taps_.end(), [&](const Tap& t) {
                       Account seen;
                       return accountOf(t.before, seen) && accountOf(t.after, seen) &&
                              (t.request == 0 || accountOf(t.request, seen));
                   });
        },
        20000 * sanitizerSlowdown);
    if (!all) {
        fault("taps unanswered: " + std::to_string(expected()) + " taps to answer, " +
              std::to_string(answers()) + " answers, recording " +
              std::to_string(c.capture().captureInProgress()));
        return false;
    }
    return true;
}

void Run::judgeTaps() {
    // The answers of each kind come in the order of the taps: the cine answers its requests
    // in order, and a recording ends before the next movie tap is asked.
    struct Answer {
        int order;
        bool still;
        const Filing* filing;
        const Notice* notice;
        /// An internal error, of a still or a clip: it answers either kind.
        bool either = false;
    };
    std::vector<Answer> answers;
    for (const Filing& filing : filings_) {
        answers.push_back({filing.order, filing.still, &filing, nullptr});
    }
    for (const Notice& notice : notices_) {
        if (!notice.fromCapture) {
            continue;
        }
        if (stillNotice(notice.text) || movieNotice(notice.text)) {
            answers.push_back({notice.order, stillNotice(notice.text), nullptr, &notice});
        } else if (said(notice.text) == Said::internalError) {
            // Its fault is said once, by `judgeNotices`.
            answers.push_back({notice.order, false, nullptr, &notice, true});
        } else {
            fault("a capture said \"" + text(notice.text) + "\"");
        }
    }
    std::sort(answers.begin(), answers.end(),
              [](const Answer& a, const Answer& b) { return a.order < b.order; });
    const std::int64_t clipNs = std::int64_t(app().inputs().cineLengthSecs.get()) * 1000000000;
    // Each kind's answers go to its taps in order, each after its tap; an internal error is
    // of the kind that leaves the fewest taps unanswered.
    std::vector<std::size_t> either;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].either) {
            either.push_back(i);
        }
    }
    const auto matchAll = [&](unsigned kinds, std::vector<int>& answerOf) {
        answerOf.assign(taps_.size(), -1);
        std::size_t next[2] = {0, 0};
        int matched = 0;
        for (std::size_t index = 0; index < taps_.size(); ++index) {
            const Tap& t = taps_[index];
            const bool still = t.kind == TapKind::still;
            if (t.ends) {
                continue;
            }
            std::size_t& from = next[still ? 1 : 0];
            const auto kindOf = [&](std::size_t i) {
                const auto at = std::find(either.begin(), either.end(), i);
                return at == either.end()
                           ? answers[i].still
                           : ((kinds >> static_cast<unsigned>(at - either.begin())) & 1u) != 0;
            };
            while (from < answers.size() &&
                   (kindOf(from) != still || answers[from].order < t.order)) {
                ++from;
            }
            if (from < answers.size()) {
                answerOf[index] = static_cast<int>(from++);
                ++matched;
            }
        }
        return matched;
    };
    std::vector<int> answerOf;
    unsigned best = 0;
    int bestMatched = -1;
    const unsigned choices = either.size() < 8 ? 1u << either.size() : 1u;
    for (unsigned kinds = 0; kinds < choices; ++kinds) {
        const int matched = matchAll(kinds, answerOf);
        if (matched > bestMatched) {
            bestMatched = matched;
            best = kinds;
        }
    }
    matchAll(best, answerOf);
    // What each recording's witnesses saw the cine hold while it recorded, by the request that
    // began it: the copies asked after it, up to the next clear and capture, that found a
    // recording running. Requests are done on the cine's thread in the order asked.
    std::map<std::uint64_t, std::vector<std::int64_t>> recorded;
    {
        const std::lock_guard<std::mutex> lock(accounts_->mutex);
        std::uint64_t running = 0;
        for (const auto& [number, account] : accounts_->done) {
            if (!account.copy) {
                running = foundFrozen(account) ? 0 : number;
            } else if (account.recording && running != 0) {
                std::vector<std::int64_t>& frames = recorded[running];
                frames.insert(frames.end(), account.held.begin(), account.held.end());
            }
        }
    }
    for (std::size_t index = 0; index < taps_.size(); ++index) {
        const Tap& t = taps_[index];
        const bool still = t.kind == TapKind::still;
        if (t.ends) {
            continue;
        }
        const std::string who =
            std::string(still ? "the still" : "the movie") + " tap of " +
            (t.step > 0 ? "step " + std::to_string(t.step) : std::string("the judge")) +
            (t.cineFrozen ? " (cine frozen)" : " (cine live)");
        if (answerOf[index] < 0) {
            fault(who + " has no answer");
            continue;
        }
        const Answer a = answers[static_cast<std::size_t>(answerOf[index])];
        if (a.either) {
            continue;
        }
        Account witness;
        accountOf(t.after, witness);
        const std::vector<std::int64_t> after = timesOf(witness.held);
        // What the tap's own step found on the cine's thread, in the cine's account: no
        // inference from copies that may have been taken on the other side of it.
        Account own;
        const bool asked = t.request != 0 && accountOf(t.request, own);
        const std::vector<std::int64_t> held = timesOf(own.held);
        const bool frozenStep = asked && foundFrozen(own);
        // A clear and capture that found the cine live: a recording, of frames newer than any
        // the cine held then.
        const bool recording = asked && !own.copy && !frozenStep;
        const QString refusal = a.notice ? a.notice->text : a.filing->refusal;
        if (a.filing) {
            tapOf_[a.filing->order] = index;
        }
        const bool surelyFrozen = t.cineFrozen && t.cineFrozenAfter;
        if (!still && surelyFrozen && t.recording) {
            fault(who + " started a recording on the frozen cine");
        }
        if (frozenStep && own.left != own.held) {
            fault(who + "'s step found the cine frozen" +
                  (own.frozen ? std::string() : std::string(" (a freeze flagged)")) + " holding " +
                  std::to_string(own.held.size()) + " frames, and left " +
                  std::to_string(own.left.size()));
        }
        if (a.filing && a.filing->target != t.target) {
            fault(who + " was handed over for exam " + idText(a.filing->target.examID) +
                  " session " + idText(a.filing->target.sessionID) + ", tapped in exam " +
                  idText(t.target.examID) + " session " + idText(t.target.sessionID));
        }
        const std::int64_t newestAtStart =
            held.empty() ? 0 : *std::max_element(held.begin(), held.end());
        const std::vector<std::int64_t> seen =
            recording ? recorded[t.request] : std::vector<std::int64_t>();
        if (!refusal.isEmpty()) {
            // The exam current when it was said.
            QUuid current = t.target.examID;
            for (const auto& [exam, order] : ended_) {
                if (exam == t.target.examID && order > t.order && order < a.order) {
                    current = QUuid();
                }
            }
            switch (said(refusal)) {
            case Said::noImages:
                // Only over an empty view, or where the cine let its frames go between the
                // tap and the answer (an unfreeze, a clear); for a recording, only when no
                // frame came between its start and its end.
                if (still && t.shown > 0 && holds(after, t.shown)) {
                    fault(who + " said \"" + text(refusal) + "\" over frame " +
                          std::to_string(t.shown) + " while the cine held " +
                          std::to_string(after.size()) + " frames, the one on the screen among " +
                          "them");
                } else if (!still && frozenStep && !held.empty()) {
                    fault(who + " said \"" + text(refusal) + "\" while its step found the cine " +
                          "frozen holding " + std::to_string(held.size()) + " frames");
                } else if (recording && !seen.empty()) {
                    fault(who + ", a recording, said \"" + text(refusal) + "\" while the cine " +
                          "held " + std::to_string(seen.size()) + " frames it recorded");
                }
                break;
            case Said::sessionEnded:
                if (recording) {
                    // An exam that ends while it records waits for the clip.
                    fault(who + ", a recording, said \"" + text(refusal) + "\"");
                } else if (!current.isNull()) {
                    fault(who + " said \"" + text(refusal) + "\" while its exam " +
                          idText(t.target.examID) + " goes on");
                }
                break;
            case Said::noExam:
                if (!t.target.examID.isNull()) {
                    fault(who + " said \"" + text(refusal) + "\" in exam " +
                          idText(t.target.examID));
                }
                break;
            default:
                fault(who + " said \"" + text(refusal) + "\"");
                break;
            }
            continue;
        }
        const exam::Capture& capture = a.filing->capture;
        if (still) {
            const bool image = !capture.contexts.empty() && !capture.contexts[0].images.empty();
            const std::int64_t time = image ? capture.contexts[0].images[0].time : 0;
            // The image on the screen at the tap; a tap on a frozen cine may take the one
            // the screen shows at the answer, behind the freeze's publish.
            const bool frozenTap = t.cineFrozen || t.cineFrozenAfter;
            if (!image || capture.isCine()) {
                fault(who + " filed no still image");
            } else if (time != t.shown && !(frozenTap && time == a.filing->shownAtAnswer)) {
                fault(who + " filed frame " + std::to_string(time) + ", the screen showing " +
                      std::to_string(t.shown) + " at the tap and " +
                      std::to_string(a.filing->shownAtAnswer) + " at the answer");
            }
            continue;
        }
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (!rangeOf(capture, first, last)) {
            fault(who + " filed no clip");
            continue;
        }
        if (!asked) {
            fault(who + " filed a clip without asking the cine for one");
            continue;
        }
        std::string why;
        if (recording) {
            why = recordingFault(newestAtStart, seen, first, last);
        } else if (frozenStep) {
            // The frames the step found frozen: this freeze's newest over the clip length.
            why = frozenClipFault(held, first, last, clipNs);
        } else if (!holds(held, first) || !holds(held, last)) {
            // A copy that found the cine live (an unfreeze applied before it) cuts what it
            // copied.
            why = "frames the cine did not hold when its step copied them";
        }
        if (!why.empty()) {
            fault(who + " filed " + why + " (" + std::to_string(first) + " to " +
                  std::to_string(last) + "; its step found " +
                  (frozenStep ? "the cine frozen" : "the cine live") + " holding " +
                  std::to_string(held.size()) + " frames" +
                  (held.empty() ? std::string()
                                : " from " + std::to_string(held.front()) + " to " +
                                      std::to_string(held.back())) +
                  (recording
                       ? ", and " + std::to_string(seen.size()) + " were seen while it recorded"
                       : std::string()) +
                  ")");
        }
    }
    const std::size_t owed = static_cast<std::size_t>(
        std::count_if(taps_.begin(), taps_.end(), [](const Tap& t) { return !t.ends; }));
    if (answers.size() > owed) {
        fault(std::to_string(answers.size()) + " answers to " + std::to_string(owed) +
              " taps: a tap was answered twice");
    }
}

void Run::judgeNotices() {
    for (const Notice& notice : notices_) {
        if (said(notice.text) == Said::internalError) {
            fault("said \"" + text(notice.text) + "\"");
        }
        // A capture, a record, a clip or a finish the exam could not keep: lost work, whoever is
        // signed in.
        if (notice.text.contains(QLatin1String("Failed to store")) ||
            notice.text.contains(QLatin1String("Failed to mark the exam as complete"))) {
            fault("said \"" + text(notice.text) + "\"");
        }
    }
}

void Run::judgeRequests(std::size_t bound) {
    const std::size_t sent = scanner().runs() + scanner().stops() - runsAtStart_ - stopsAtStart_;
    if (sent > bound) {
        fault(std::to_string(sent) + " runs and stops asked of the scanner, over the bound of " +
              std::to_string(bound));
    }
}

std::multimap<QUuid, Run::Place> Run::places(const QStringList& folders) {
    std::multimap<QUuid, Place> found;
    if (folders.isEmpty()) {
        if (const ExamPtr exam = app().currentExam().published()) {
            for (const exam::Session& session : exam->sessions) {
                for (const exam::Capture& capture : session.captures) {
                    found.emplace(capture.id, Place{exam->id, session.id, QString()});
                }
            }
        }
        return found;
    }
    for (const QString& folder : folders) {
        for (const patient::ExamEntry& entry : storedExams(folder)) {
            if (!entry.exam) {
                continue;
            }
            for (const exam::Session& session : entry.exam->sessions) {
                for (const exam::Capture& capture : session.captures) {
                    found.emplace(capture.id, Place{entry.exam->id, session.id, folder});
                }
            }
        }
    }
    return found;
}

void Run::judgeLanding(const QStringList& folders, const std::function<QString(int)>& folderOf) {
    // The filings each tap's answer handed over and the exam took.
    std::vector<std::pair<const Filing*, const Tap*>> filed;
    for (const Filing& filing : filings_) {
        const auto found = tapOf_.find(filing.order);
        if (filing.refusal.isEmpty() && found != tapOf_.end()) {
            filed.emplace_back(&filing, &taps_[found->second]);
        }
    }
    std::multimap<QUuid, Place> found;
    const auto landed = [&] {
        found = places(folders);
        return std::all_of(filed.begin(), filed.end(), [&](const auto& entry) {
            return found.count(entry.first->capture.id) > 0;
        });
    };
    // The store writes on its own worker: each read is a new store over the folder.
    const QDeadlineTimer deadline(20000 * sanitizerSlowdown);
    while (!landed() && !deadline.hasExpired()) {
        stages::keepRunning(100);
    }
    for (const auto& [filing, t] : filed) {
        const auto [from, to] = found.equal_range(filing->capture.id);
        const auto count = std::distance(from, to);
        const std::string who = std::string(filing->still ? "the still" : "the clip") + " " +
                                idText(filing->capture.id) + " of step " + std::to_string(t->step);
        if (count != 1) {
            fault(who + " is filed " + std::to_string(count) + " times");
            continue;
        }
        const Place& place = from->second;
        if (place.exam != t->target.examID || place.session != t->target.sessionID) {
            fault(who + " is in exam " + idText(place.exam) + " session " + idText(place.session) +
                  ", tapped in exam " + idText(t->target.examID) + " session " +
                  idText(t->target.sessionID));
        }
        if (!folders.isEmpty() && place.folder != folderOf(t->user)) {
            fault(who + ", tapped by user " + std::to_string(t->user + 1) + ", is in " +
                  text(place.folder));
        }
    }
    // Nothing is stored that no tap filed, nothing twice, and no exam in two folders.
    std::set<QUuid> tapped;
    for (const auto& [filing, t] : filed) {
        tapped.insert(filing->capture.id);
    }
    std::map<QUuid, std::set<QString>> foldersOf;
    for (auto at = found.begin(); at != found.end(); at = found.upper_bound(at->first)) {
        if (tapped.count(at->first) == 0) {
            fault("capture " + idText(at->first) + " is stored in exam " + idText(at->second.exam) +
                  (at->second.folder.isEmpty() ? std::string() : " in " + text(at->second.folder)) +
                  ", filed by no tap");
        }
        if (found.count(at->first) > 1) {
            fault("capture " + idText(at->first) + " is filed " +
                  std::to_string(found.count(at->first)) + " times");
        }
    }
    for (const auto& [capture, place] : found) {
        foldersOf[place.exam].insert(place.folder);
    }
    for (const auto& [exam, where] : foldersOf) {
        if (where.size() > 1) {
            fault("exam " + idText(exam) + " is in " + std::to_string(where.size()) + " folders");
        }
    }
}

void Run::expectNoFaults() const {
    EXPECT_TRUE(faults_.empty()) << report();
    if (faults_.empty() && qEnvironmentVariableIsSet("QOV_INTERLEAVE_ACCOUNT")) {
        std::cout << report() << std::flush;
    }
}

std::string Run::report() const {
    std::ostringstream out;
    out << describe(sequence_);
    out << "Faults:\n";
    for (const std::string& f : faults_) {
        out << "  - " << f << "\n";
    }
    if (!notes_.empty()) {
        out << "Notes:\n";
        for (const std::string& n : notes_) {
            out << "  " << n << "\n";
        }
    }
    const std::int64_t origin = taps_.empty() ? 0 : taps_.front().at;
    out << "Taps (ms from the first):\n";
    for (const Tap& t : taps_) {
        Account witnessBefore;
        Account witnessAfter;
        Account own;
        accountOf(t.before, witnessBefore);
        accountOf(t.after, witnessAfter);
        const bool asked = t.request != 0 && accountOf(t.request, own);
        const std::vector<std::int64_t> before = timesOf(witnessBefore.held);
        const std::vector<std::int64_t> after = timesOf(witnessAfter.held);
        const std::vector<std::int64_t> held = timesOf(own.held);
        out << "  #" << t.order << " " << (t.kind == TapKind::still ? "still" : "movie")
            << " of step " << t.step << " at " << ms(t.at, origin) << (t.ends ? ", ends" : "")
            << ", cine " << (t.cineFrozen ? "frozen" : "live")
            << (t.cineFrozenAfter != t.cineFrozen
                    ? std::string(t.cineFrozenAfter ? " then frozen" : " then live")
                    : std::string())
            << ", page " << (t.pageFrozen ? "frozen" : "live") << ", exam "
            << idText(t.target.examID) << " session " << idText(t.target.sessionID) << ", user "
            << t.user << ", shown " << ms(t.shown, origin) << ", cine " << before.size()
            << " frames" << (before.empty() ? std::string() : " to " + ms(before.back(), origin))
            << " then " << after.size()
            << (after.empty() ? std::string() : " to " + ms(after.back(), origin));
        if (t.request == 0) {
            out << ", no step asked of the cine";
        } else if (!asked) {
            out << ", its step's account never came";
        } else {
            out << ", its step (" << (own.copy ? "a copy" : "a clear and capture") << ") found "
                << (own.frozen          ? "frozen"
                    : own.freezeFlagged ? "a freeze flagged"
                                        : "live")
                << (own.recording ? ", recording," : "") << " holding " << held.size()
                << (held.empty() ? std::string() : " to " + ms(held.back(), origin)) << ", left "
                << own.left.size();
        }
        out << "\n";
    }
    out << "Events in order (handed over, said, heard):\n";
    std::vector<std::pair<int, std::string>> lines;
    for (const Filing& f : filings_) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::string what = f.still ? "a still" : "a clip";
        if (rangeOf(f.capture, first, last)) {
            what += " " + ms(first, origin) + " to " + ms(last, origin);
        } else if (!f.capture.contexts.empty() && !f.capture.contexts[0].images.empty()) {
            what += " " + ms(f.capture.contexts[0].images[0].time, origin);
        }
        lines.emplace_back(f.order, what + " " + idText(f.capture.id) + " for exam " +
                                        idText(f.target.examID) + " session " +
                                        idText(f.target.sessionID) +
                                        (f.refusal.isEmpty() ? "" : ", refused"));
    }
    for (const Notice& n : notices_) {
        lines.emplace_back(n.order, std::string(n.fromCapture ? "capture" : "exam") + " said \"" +
                                        text(n.text) + "\"");
    }
    for (const auto& [exam, order] : ended_) {
        lines.emplace_back(order, "exam " + idText(exam) + " no longer current");
    }
    lines.insert(lines.end(), heard_.begin(), heard_.end());
    std::sort(lines.begin(), lines.end());
    for (const auto& [order, line] : lines) {
        out << "  #" << order << " " << line << "\n";
    }
    const std::lock_guard<std::mutex> lock(log_->mutex);
    const std::size_t shown = std::min<std::size_t>(log_->lines.size(), 200);
    out << "The application's log (ms from the road's start), its last " << shown << " lines:\n";
    for (std::size_t i = log_->lines.size() - shown; i < log_->lines.size(); ++i) {
        out << "  " << log_->lines[i] << "\n";
    }
    return out.str();
}

} // namespace qov::approot::interleave
