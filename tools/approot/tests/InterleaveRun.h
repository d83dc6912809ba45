#pragma once

// One drawn sequence run along the road in the test's private network, and its judge. The
// run watches what the user sees and what is filed (the page, the image hub, the cine, the
// captures handed to the exam, every notice), performs the steps with their gaps and busy
// spells, and then judges by the road's rules alone (docs/road-rules.md), once the messages
// have arrived: whatever
// both orders of a true race allow passes, so that a failure is a fault, not the machine's
// speed. Each family adds its own actions and judgements.

#include "tools/approot/Road.h"
#include "tools/approot/tests/InterleaveSequence.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/cine/StepAccount.h"
#include "core/patient/IStorage.h"
#include "gui/capturemodels/CaptureRecord.h"

#include <QString>
#include <QStringList>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qov::approot::interleave {

/// The first eight digits of an id, or "none", for a failure's account.
std::string idText(const QUuid& id);
/// Every exam a new store over `folder` reads.
std::vector<patient::ExamEntry> storedExams(const QString& folder);

/// What a capture request's step found on the cine's thread, in the cine's own account.
using Account = cine::StepAccount;

enum class TapKind { still, movie };

/// A capture tap and what held at it.
struct Tap {
    int step = 0; ///< 1-based; 0 for the judge's own taps
    TapKind kind = TapKind::still;
    std::int64_t at = 0;          ///< the frame clock
    bool cineFrozen = false;      ///< the cine's own state
    bool cineFrozenAfter = false; ///< and once the tap was handled
    bool pageFrozen = false;
    bool ends = false;      ///< a movie tap that ends a running recording
    bool recording = false; ///< a movie tap after which the model records
    model::CaptureTarget target;
    int user = -1;          ///< -1: nobody signed in
    std::int64_t shown = 0; ///< the frame on the screen; -1: an empty view; 0: none yet
    /// The page laid out a B/colour area with its depth window: the movie tap is offered.
    bool offered = false;
    /// The cine's requests, by number: copies asked just before and just after the tap (its
    /// witnesses, behind the same flagged freeze or unfreeze as its step), and the tap's own
    /// step (0: the tap asked no copy and no clear of the cine).
    std::uint64_t before = 0;
    std::uint64_t request = 0;
    std::uint64_t after = 0;
    /// A still that asked no step (a live still): a fetch asked right after its own, which
    /// waits behind no flagged change either.
    std::shared_ptr<stages::CineTimes> fetched;
    int order = 0; ///< in the run's order of events
};

/// A capture the capture model handed to the exam.
struct Filing {
    bool still = true;
    exam::Capture capture;
    model::CaptureTarget target;
    int order = 0;
    /// The exam's refusal, said as it was handed over; empty when it was filed.
    QString refusal;
    /// The frame on the screen when it was handed over (-1: an empty view; 0: none yet).
    std::int64_t shownAtAnswer = 0;
};

struct Notice {
    QString text;
    bool fromCapture = false;
    int order = 0;
    int user = -1;
};

class Run {
public:
    Run(Road& road, Sequence sequence);
    virtual ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    /// Watches the composition the road built; call before the scanner is reached.
    void watch();
    /// Performs every step, then lets a Wi-Fi drop end.
    void perform();
    /// Everything found against the road's rules, each with what was seen; empty: none.
    const std::vector<std::string>& faults() const { return faults_; }
    /// The sequence, the faults and what was seen, for a failure's text.
    std::string report() const;
    /// The run passes without a fault; with QOV_INTERLEAVE_ACCOUNT set, a passing run prints
    /// its account too.
    void expectNoFaults() const;

protected:
    Composition& app() { return road_.composition(); }
    ScannerSite& scanner() { return road_.scanner(); }

    /// A family's own action; false when it is not one of them.
    virtual bool act(const Step& step) = 0;
    /// The user signed in now (-1: nobody); the scanning family has none.
    virtual int currentUser() { return -1; }
    /// Whether the user can make the step now: with nobody signed in, the application shows
    /// only its sign-in.
    virtual bool mayAct(const Step&) { return true; }

    void fault(const std::string& text);
    void note(const std::string& text);
    /// Runs the event loop for `ms`, ending a Wi-Fi drop when its time comes.
    void runEvents(int ms);
    /// Keeps the GUI thread busy for `ms`, handling no event.
    void busy(int ms);
    void endDrop();
    /// Ends a Wi-Fi drop whose time has come.
    void endDropWhenDue();
    std::int64_t lastShown() const { return lastShown_; }

    /// The user's capture taps, recorded as they are made.
    void tap(TapKind kind, int step);
    /// Asks the cine for a copy, a witness of what it holds; the copy's request. Every act
    /// that may end a recording is made between two.
    std::uint64_t witness();
    /// Every capture tap has had its answer (a capture handed over, or a notice), a running
    /// recording ended by one more tap; false (and a fault) when one never came.
    bool waitForTheTaps();
    /// Each tap's answer against the road's rules: what it filed, where, and what it said.
    void judgeTaps();
    /// What both families judge first: the screen once it has settled, each tap's answer once
    /// all have come, and the notices.
    void judgeScreenAndTaps();
    /// The page, the image hub, the cine and the scanner agree once the requests in flight
    /// have been answered; false (and a fault) when they do not within the bound.
    bool settleScreen();
    /// What the screen shows agrees with the cine, and a capture tap files it: a clip of the
    /// frozen frames, or a recording of new frames.
    void judgeScreen();
    /// No internal error, and no more requests than the bound.
    void judgeNotices();
    void judgeRequests(std::size_t bound);
    /// The account of the cine's request `request`; false while it has not come.
    bool accountOf(std::uint64_t request, Account& account) const;

    /// Where the filed captures were filed, by capture: the exam's and the session's ids, and
    /// the folder (empty for the exam in progress as published).
    struct Place {
        QUuid exam;
        QUuid session;
        QString folder;
    };
    /// Every capture of the exam in progress (no folders) or of the stored exams of `folders`.
    std::multimap<QUuid, Place> places(const QStringList& folders);
    /// Each capture filed is found once, in the exam and session of its tap, in the folder of
    /// the user signed in at its tap (`folderOf`); without folders, in the exam in progress.
    /// Nothing else is stored: no capture that no tap made. Waits for the store to have them
    /// all.
    void judgeLanding(const QStringList& folders, const std::function<QString(int)>& folderOf);

    Road& road_;
    Sequence sequence_;
    std::vector<Tap> taps_;
    std::vector<Filing> filings_;
    /// The tap each filing answers, by the filing's order (index into `taps_`).
    std::map<int, std::size_t> tapOf_;
    std::vector<Notice> notices_;
    /// Exams ended (finished, closed, discarded) in the order of events.
    std::vector<std::pair<QUuid, int>> ended_;
    /// What the page and the core update heard, in the order of events, for the account.
    std::vector<std::pair<int, std::string>> heard_;
    model::CaptureTarget target_;
    int order_ = 0;
    std::int64_t lastShown_ = 0;
    std::vector<std::string> faults_;
    std::vector<std::string> notes_;
    std::size_t runsAtStart_ = 0;
    std::size_t stopsAtStart_ = 0;
    std::int64_t dropUntil_ = 0;
    int step_ = 0;

private:
    struct Log;
    struct Accounts;
    struct Layout;
    std::shared_ptr<Accounts> accounts_;
    /// Every witness asked, by its request; those asked right behind a tap that stopped a
    /// recording, and those asked while nothing had ended the recording the judge began.
    std::vector<std::uint64_t> witnesses_;
    std::set<std::uint64_t> afterStops_;
    std::set<std::uint64_t> unended_;
    /// The page's layout of the live image, as the capture model reads it.
    std::shared_ptr<Layout> layout_;
    std::vector<boost::signals2::scoped_connection> links_;
    /// The application's log from info up while the run lasts, for a failure's account.
    std::shared_ptr<Log> log_;
};

/// Runs the sequence along a new road in the private network and judges it; a failure
/// prints the seed, the actions and what was seen.
void runScanning(const Sequence& sequence);
void runExam(const Sequence& sequence);

} // namespace qov::approot::interleave
