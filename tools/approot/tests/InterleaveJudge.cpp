// The run's judgements by the road's rules: the screen, each tap's answer, the notices, the
// requests asked of the scanner, and where the captures landed.

#include "tools/approot/tests/InterleaveRun.h"

#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/InterleaveAnswer.h"
#include "tools/approot/tests/InterleaveClip.h"
#include "tools/approot/tests/InterleaveRunParts.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/cine/Cine.h"
#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/scanning/ConnectTCP.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <iterator>
#include <set>

namespace qov::approot::interleave {

namespace {

using stages::now;

/// The step found the cine frozen: a copy, frozen here; a clear and capture, frozen or with a
/// freeze flagged, which it waits for and answers behind.
bool foundFrozen(const Account& account) {
    return account.frozen || (!account.copy && account.freezeFlagged);
}

bool holds(const std::vector<std::int64_t>& times, std::int64_t time) {
    return std::find(times.begin(), times.end(), time) != times.end();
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

} // namespace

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
    const bool began = taps_.back().recording;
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
    // Nothing that ends a recording came since it began (the same exam and session, the
    // screen still live): it still runs, and the witness before its stop finds it running.
    const bool unended = began && target_ == taps_.back().target && !c.scanningPage().frozen() &&
                         !c.cine().isFrozen();
    if (!c.capture().captureInProgress()) {
        if (unended) {
            fault("the recording the judge began on the settled live screen ended with nothing " +
                  std::string("to end it, after ") + std::to_string(fresh) + " new frames");
        }
        return;
    }
    tap(TapKind::movie, 0);
    if (unended) {
        unended_.insert(taps_.back().before);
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
    const auto fetched = [](const Tap& t) {
        if (!t.fetched) {
            return true;
        }
        const std::lock_guard<std::mutex> lock(t.fetched->mutex);
        return t.fetched->done;
    };
    const bool all = stages::settles(
        [&] {
            Account seen;
            return answers() >= expected() && !c.capture().captureInProgress() &&
                   std::all_of(taps_.begin(), taps_.end(),
                               [&](const Tap& t) {
                                   return (t.request == 0 || accountOf(t.request, seen)) &&
                                          fetched(t);
                               }) &&
                   std::all_of(witnesses_.begin(), witnesses_.end(),
                               [&](std::uint64_t request) { return accountOf(request, seen); });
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
    // What each recording's witnesses found, by the request that began it: the copies asked
    // after it, up to the next clear and capture. Requests are done on the cine's thread in the
    // order asked.
    std::map<std::uint64_t, std::vector<RecordingWitness>> witnessed;
    {
        const std::lock_guard<std::mutex> lock(accounts_->mutex);
        std::uint64_t running = 0;
        for (const auto& [number, account] : accounts_->done) {
            if (!account.copy) {
                running = foundFrozen(account) ? 0 : number;
            } else if (running != 0) {
                RecordingWitness witness;
                witness.running = account.recording;
                witness.held = timesOf(account.held);
                witness.afterStop = afterStops_.count(number) > 0;
                witness.unended = unended_.count(number) > 0;
                witnessed[running].push_back(std::move(witness));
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
        const std::vector<RecordingWitness>& witnesses = witnessed[recording ? t.request : 0];
        const std::vector<std::int64_t> seen = recordedFrames(witnesses);
        if (recording) {
            if (const std::string why = recordingEndFault(witnesses); !why.empty()) {
                fault(who + " began " + why);
            }
        }
        if (!refusal.isEmpty()) {
            // The exam current when it was said.
            QUuid current = t.target.examID;
            for (const auto& [exam, order] : ended_) {
                if (exam == t.target.examID && order > t.order && order < a.order) {
                    current = QUuid();
                }
            }
            switch (said(refusal)) {
            case Said::noImages: {
                // Only over an empty view, or where the cine let its frames go between the
                // tap and the answer (an unfreeze, a clear), or with no movie tap offered; for
                // a recording, only when no frame came between its start and its end.
                NoImagesTap said;
                said.still = still;
                said.shown = t.shown;
                said.offered = t.offered;
                said.asked = asked;
                said.frozenStep = frozenStep;
                said.held = held;
                if (t.fetched) {
                    const std::lock_guard<std::mutex> lock(t.fetched->mutex);
                    said.fetched = t.fetched->times;
                }
                said.recording = recording;
                said.recorded = seen;
                if (const std::string why = noImagesFault(said); !why.empty()) {
                    fault(who + " said \"" + text(refusal) + "\" " + why);
                }
                break;
            }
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
            why = recordingFault(newestAtStart, witnesses, first, last);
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

} // namespace qov::approot::interleave
