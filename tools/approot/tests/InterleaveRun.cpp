// The run: what it watches, the steps it performs and its account of a failure. Its judgements
// are in InterleaveJudge.cpp.

#include "tools/approot/tests/InterleaveRun.h"

#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/InterleaveRunParts.h"
#include "tools/approot/tests/RoadStages.h"
#include "tools/examstore/ExamStore.h"

#include "core/cine/Cine.h"
#include "core/display/Rect.h"
#include "core/display/ViewPort.h"
#include "core/enums/Names.h"
#include "core/facade/Core.h"
#include "core/log/Hub.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/MakeNotifier.h"
#include "core/testsupport/PrivateNetwork.h"
#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/imageutilities/ImageWrapper.h"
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
#include <sstream>
#include <thread>
#include <utility>

namespace qov::approot::interleave {

namespace {

using stages::now;

/// Times relative to the run's start, in ms, for the failure's account.
std::string ms(std::int64_t time, std::int64_t origin) {
    // Zero and negative values are marks (0: no frame yet, -1: an empty view) and are printed as
    // they stand. Others are nanoseconds: 5250000000 with an origin of 5000000000 prints 250.
    return time <= 0 ? std::to_string(time) : std::to_string((time - origin) / 1000000);
}

std::string reportText(const FreezeInfo& info) {
    const auto type = enums::tryToString(info.type);
    return std::string(info.running ? "run" : "stop") + " report of type " +
           (type ? std::string(*type) : std::string("?"));
}

} // namespace

std::string idText(const QUuid& id) {
    return id.isNull() ? std::string("none")
                       : id.toString(QUuid::WithoutBraces).left(8).toStdString();
}

// The callback fills a local by reference, so this relies on loadExams calling back before it
// returns.
std::vector<patient::ExamEntry> storedExams(const QString& folder) {
    std::vector<patient::ExamEntry> entries;
    examstore::ExamStore store(folder);
    store.loadExams({0, 1, 2, 3, 4, 5, 6},
                    [&entries](const patient::MaybeError&, std::vector<patient::ExamEntry> exams) {
                        entries = std::move(exams);
                    });
    return entries;
}

// What the parameter callbacks last learned of the live image. They hold it weakly, since it owns
// the notifiers that own them. `area` follows each rectangle, back to false for an empty one,
// while `depthWindow` stays true once a view port has been seen.
struct Run::Layout {
    bool area = false;
    bool depthWindow = false;
    std::vector<std::shared_ptr<parameter::Notifier>> notifiers;
    std::shared_ptr<parameter::Assignments> assignments;
};

// The lines are shared between the log's callers, the driver's signal and report(), so each access
// to them takes the mutex. `origin` is the moment of construction, unlike the taps' times, which
// count from the first tap.
struct Run::Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<log::Connection> connections;
    std::int64_t origin = now();
};

// The log is caught from construction on; everything else is connected by watch(), which needs the
// composition to exist.
Run::Run(Road& road, Sequence sequence)
    : road_(road), sequence_(std::move(sequence)), accounts_(std::make_shared<Accounts>()),
      layout_(std::make_shared<Layout>()), log_(std::make_shared<Log>()) {
    for (const log::Level level :
         {log::Level::fatal, log::Level::error, log::Level::warn, log::Level::info}) {
        // The slot holds the log weakly because the log owns this connection: a shared pointer
        // here would form a cycle and keep both alive.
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

// Signals are cut before the drop is ended, and the drop is ended here as well so that a run left
// early does not leave the network away for the next one.
Run::~Run() {
    links_.clear();
    endDrop();
    log_->connections.clear();
}

// Most handlers below take the next number of `order_`, the counter the taps use too. That lets
// separate lists be merged into one sequence of events, and lets a filing recognise the notice
// directly before it.
void Run::watch() {
    Composition& c = app();
    // The B/colour area and the depth window the capture model reads, from the same
    // parameters: where they are laid out, the page offers the movie tap.
    const std::weak_ptr<Layout> layout = layout_;
    layout_->notifiers = {
        parameter::makeNotifier(parameter::RecordCallback<Rect>([layout](const Rect& rect) {
                                    if (const auto held = layout.lock()) {
                                        held->area = rect.width != 0 && rect.height != 0;
                                    }
                                }),
                                "b/color "),
        parameter::makeNotifier(parameter::RecordCallback<ViewPort>([layout](const ViewPort&) {
            if (const auto held = layout.lock()) {
                held->depthWindow = true;
            }
        }))};
    layout_->assignments = parameter::Assignments::create(c.parameters(), layout_->notifiers, {});
    // The account arrives on the cine's thread, so the slot shares ownership of the table and
    // locks it instead of reaching through `this`. Accounts are keyed by request number, which is
    // how a tap or a witness finds its own later.
    links_.push_back(c.cine().stepSignal().connect([accounts = accounts_](const Account& account) {
        const std::lock_guard<std::mutex> lock(accounts->mutex);
        accounts->done[account.request] = account;
    }));
    QObject::connect(&c.imageHub(), &ScanningMain::imageChanged, [this](const ImageWrapper& shown) {
        // Keeps the time of the first image shown, which is what a tap and a filing record as the
        // frame on the screen; -1 stands for an empty view.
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
                         // Only a notice with the number directly before this filing counts as its
                         // refusal. With the filing at 8, an exam notice at 7 qualifies; one at 6
                         // with another event at 7 does not, as it belongs to something earlier.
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
    // This goes into the locked log and not into `heard_`, because neither `heard_` nor `order_`
    // has a lock of its own.
    links_.push_back(c.core().freezeSignal().connect([log = log_](const FreezeInfo& info) {
        const std::lock_guard<std::mutex> lock(log->mutex);
        log->lines.push_back(std::to_string((now() - log->origin) / 1000000) +
                             " (the driver hands on a " + reportText(info) + ")");
    }));
    QObject::connect(&c.currentExam(), &model::CurrentExam::captureTargetChanged,
                     [this](const model::CaptureTarget& target) {
                         // An exam counts as ended when the target moves from it to another exam
                         // or to none. The first exam to appear ends nothing, and a new session
                         // within the same exam only updates `target_`.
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

// The loop body runs at least once, even for 0 ms. Each pass gives the event queue about 5 ms at
// most, so a steady stream of events cannot hold back the end of a Wi-Fi drop.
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

// The state is read first, then one witness is asked, the capture model is called, and a second
// witness is asked. The order matters: the call may freeze the cine or start or stop a recording,
// and the two witnesses must enclose the tap's own request so that the three accounts can be
// compared.
void Run::tap(TapKind kind, int step) {
    Composition& c = app();
    Tap t;
    t.step = step;
    t.kind = kind;
    t.at = now();
    t.cineFrozen = c.cine().isFrozen();
    t.pageFrozen = c.scanningPage().frozen();
    // Read before the call, because captureCine() itself changes whether a capture is in progress.
    t.ends = kind == TapKind::movie && c.capture().captureInProgress();
    t.target = target_;
    t.user = currentUser();
    t.shown = lastShown_;
    t.offered = layout_->area && layout_->depthWindow;
    t.order = ++order_;
    t.before = witness();
    // Read after the first witness, so that the witness is not taken for the tap's request. If the
    // witness was request 12 and the counter then reads 13 after the call, the tap's request is
    // 13; if it still reads 12, the tap asked nothing and 0 is kept.
    const std::uint64_t asked = c.cine().requestsAsked();
    if (kind == TapKind::still) {
        c.capture().captureImage();
    } else {
        c.capture().captureCine();
    }
    // The capture model asks the cine last, after what it tells its listeners.
    const std::uint64_t asks = c.cine().requestsAsked();
    t.request = asks > asked ? asks : 0;
    if (kind == TapKind::still && t.request == 0) {
        // Posted right behind the still's own fetch, which waits behind no flagged change.
        t.fetched = stages::askCineTimes(c.cine());
    }
    t.after = witness();
    if (t.ends) {
        // Remembered apart, since this copy was asked right behind a tap that stopped a recording.
        afterStops_.insert(t.after);
    }
    t.cineFrozenAfter = c.cine().isFrozen();
    // The tap that ends a recording is excluded, as the model may still report a capture in
    // progress while it finishes.
    t.recording = kind == TapKind::movie && !t.ends && c.capture().captureInProgress();
    taps_.push_back(std::move(t));
}

// The copied frames are ignored: the request's number is what counts, and what the cine held at
// that point comes back through stepSignal under that number, to be read with accountOf().
std::uint64_t Run::witness() {
    app().cine().copyFrames([](const cine::StorePtr&) {});
    const std::uint64_t request = app().cine().requestsAsked();
    witnesses_.push_back(request);
    return request;
}

// When the account has not come, `account` is left as the caller passed it. The copy is made under
// the lock, as the cine's thread may be adding entries.
bool Run::accountOf(std::uint64_t request, Account& account) const {
    const std::lock_guard<std::mutex> lock(accounts_->mutex);
    const auto found = accounts_->done.find(request);
    if (found == accounts_->done.end()) {
        return false;
    }
    account = found->second;
    return true;
}

// Each step is made between two witnesses, followed by its busy spell and then its gap. The busy
// spell comes first so that whatever the step queued waits through it and is delivered only in the
// gap, or in a later one when this gap is 0.
void Run::perform() {
    Composition& c = app();
    runsAtStart_ = scanner().runs();
    stopsAtStart_ = scanner().stops();
    for (std::size_t i = 0; i < sequence_.steps.size(); ++i) {
        const Step& step = sequence_.steps[i];
        step_ = static_cast<int>(i + 1);
        // Any act may end a recording (a freeze, a change of application, an exam's end, a
        // change of user): the cine's witnesses on both sides of it, as a tap has its own.
        const bool tapped = step.act == Act::movieTap || step.act == Act::stillTap;
        if (!tapped) {
            witness();
        }
        // A step the user cannot make becomes a mere note, but its witnesses, busy spell and gap
        // still take place, so the timing of the remaining steps is kept.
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
            // The direction is chosen from the scanner's state at this moment, so the same step
            // runs a stopped scanner and stops a running one.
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
            // With a parameter of 0 the page is left and entered in the same turn, with no event
            // handled in between.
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
            // Overlapping drops merge into one: the network vanishes once, and the later end wins.
            // A drop of 500 ms followed 100 ms later by one of 200 ms still ends at 500, not 300.
            // The cast comes before the multiplication because 5000 ms in nanoseconds no longer
            // fits an int.
            if (dropUntil_ == 0) {
                test::PrivateNetwork::vanish();
            }
            dropUntil_ = std::max(dropUntil_, now() + std::int64_t(step.param) * 1000000);
            break;
        case Act::cineBusy: {
            // The cine's thread taken up, as by a busy phone: what is asked of it meanwhile
            // waits, in order, for it.
            const int length = step.param;
            // The deadline is made inside the callback, so the spell is counted from when the cine
            // reaches this request and not from when it was asked. The length is captured by value
            // because the callback may run after this step is over.
            c.cine().fetchUnprocessed([length](const cine::ImageSet&) {
                const QDeadlineTimer deadline(length);
                while (!deadline.hasExpired()) {
                    std::this_thread::yield();
                }
            });
            break;
        }
        case Act::crossRequest: {
            // The parameter is an index into the table of crossings; at() throws if it lies
            // outside.
            const Crossing& crossing = crossings().at(static_cast<std::size_t>(step.param));
            std::vector<OwnChange> changes;
            for (const bool run : crossing.changes) {
                // The changes keep the table's order. An automatic crossing of {true, false}
                // becomes a wake on shake followed by a stationary freeze; otherwise both are
                // button presses.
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
            // Whatever is not handled above goes to the family. A step it does not know is
            // recorded as a fault, and the sequence goes on, so that the account still covers the
            // rest.
            if (!act(step)) {
                fault("step " + std::to_string(step_) + " (" + describe(step) +
                      ") is no action of this family");
            }
            break;
        }
        if (!tapped) {
            witness();
        }
        if (step.busyMs > 0) {
            busy(step.busyMs);
        }
        // Without a gap the next action is handled in the same turn: what is queued waits.
        if (step.gapMs > 0) {
            runEvents(step.gapMs);
        }
    }
    // Notes made from here on carry step 0, as do the judge's own taps.
    step_ = 0;
    // A drop lasts its length, events handled; then the network is back.
    while (dropUntil_ != 0) {
        // The lower bound of 1 is essential: if the drop's end has just passed, the division can
        // give -1, which QDeadlineTimer takes as "never expires", and runEvents() would not
        // return.
        runEvents(std::max<int>(1, static_cast<int>((dropUntil_ - now()) / 1000000)));
    }
    // A crossing no request took is the scanner's no more.
    scanner().crossNextRequest(true, {});
    scanner().crossNextRequest(false, {});
}

void Run::expectNoFaults() const {
    // GoogleTest evaluates the streamed text only when the expectation fails, so a passing run
    // builds no report unless the environment variable asks for one.
    EXPECT_TRUE(faults_.empty()) << report();
    if (faults_.empty() && qEnvironmentVariableIsSet("QOV_INTERLEAVE_ACCOUNT")) {
        std::cout << report() << std::flush;
    }
}

// Puts the taps first, each with its witnesses and its own step, then the other events merged by
// number, then the log. It only reads what was gathered, so it can be called while some accounts
// are still to come.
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
    // Taps, frames and filed images are all counted from the first tap, so a frame taken before it
    // prints as a negative number. Without taps the origin is 0 and the clock's own value is shown
    // in ms.
    const std::int64_t origin = taps_.empty() ? 0 : taps_.front().at;
    out << "Taps (ms from the first):\n";
    for (const Tap& t : taps_) {
        Account witnessBefore;
        Account witnessAfter;
        Account own;
        // The results are ignored here: a witness whose account has not come is described from a
        // default-built Account. Only the tap's own step is told apart, through `asked`.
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
            << ", page " << (t.pageFrozen ? "frozen" : "live")
            << (t.offered ? "" : ", no movie tap offered") << ", exam " << idText(t.target.examID)
            << " session " << idText(t.target.sessionID) << ", user " << t.user << ", shown "
            << ms(t.shown, origin) << ", cine " << before.size() << " frames"
            << (before.empty() ? std::string() : " to " + ms(before.back(), origin)) << " then "
            << after.size() << (after.empty() ? std::string() : " to " + ms(after.back(), origin));
        // Three cases are kept distinct: the tap asked nothing, it asked but no account came, or
        // the account came and can be described. The first is normal for a live still.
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
        // A capture without a range is described by the time of its first image, if it has one,
        // and otherwise by its kind alone.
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
    // Pairs compare by event number first, which puts the lists in the order things happened. Taps
    // draw on the same counter, so tap #4 above falls between events #3 and #5 here.
    std::sort(lines.begin(), lines.end());
    for (const auto& [order, line] : lines) {
        out << "  #" << order << " " << line << "\n";
    }
    // Held until the text is built, since other threads may still be adding lines.
    const std::lock_guard<std::mutex> lock(log_->mutex);
    const std::size_t shown = std::min<std::size_t>(log_->lines.size(), 200);
    out << "The application's log (ms from the road's start), its last " << shown << " lines:\n";
    // Starts so that the newest lines are kept: with 350 lines, 200 are shown, from index 150 to
    // 349. With fewer than 200 the start is 0.
    for (std::size_t i = log_->lines.size() - shown; i < log_->lines.size(); ++i) {
        out << "  " << log_->lines[i] << "\n";
    }
    return out.str();
}

} // namespace qov::approot::interleave
