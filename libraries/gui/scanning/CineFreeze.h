#pragma once

// The application's cine, frozen by whoever stops imaging first. The user's freeze (the
// scanning page holding imaging) and a lost link freeze it at once, without waiting for a
// scanner that may have gone silent: the frames on screen stay and a capture takes them.
// The scanner's freeze reports and the answer to a run request set it only where they change
// its state, so a late or repeated report never republishes a frozen cine (the user's place,
// trim range and labels stay) nor empties a live one; the first of a run report and a run
// answer empties it, once. While the user's freeze holds, only a run by the scanner's own
// button or a shake unfreezes it: the run the application asked before the user's latest
// freeze is stale and leaves the frozen frames alone. The page hears the scanner's reports
// later than this gate: its hold at a relayed stop leaves the cine live when a run of the
// scanner's own has come since, and the run answer leaves it frozen when a stop of the
// scanner's own has come since, both of which the page is about to hear of too.

#include "core/wire/Events.h"

#include <QObject>

#include <mutex>

namespace qov {

class Cine;

class CineFreeze : public QObject {
    Q_OBJECT

public:
    /// The cine outlives this object.
    explicit CineFreeze(Cine& cine, QObject* parent = nullptr);
    ~CineFreeze() override;

    /// The scanner's report that it stopped or runs; from any thread (the driver's).
    void onScannerReport(const FreezeInfo& info);

public slots:
    /// The scanning page holds imaging (true): the cine freezes now, unless the page holds it
    /// for a stop of the scanner's own that it heard relayed (`forScannersStop`) and a run of
    /// the scanner's own has been reported since the newest stop. A release (false) waits
    /// for the scanner to run, which its report or the run answer tells.
    void onImagingHeld(bool held, bool forScannersStop = false);
    /// The scanner's run request was answered while imaging is still wanted: it runs, even if
    /// it never stopped or does not report its run; unless it stopped by itself since the
    /// page last held or released imaging, which the page is about to hear of.
    void onSequenceStarted();
    /// The link to the scanner was lost.
    void onLinkLost();

private:
    /// Sets the cine's state only where it differs; the caller holds the mutex.
    void follow(bool frozen);

    Cine& cine_;
    std::mutex mutex_;
    /// The scanning page holds imaging; guarded by the mutex.
    bool held_ = false;
    /// A run of the scanner's own (its button, a shake) was reported after the newest stop
    /// report; guarded by the mutex.
    bool ownRunSinceStop_ = false;
    /// A stop of the scanner's own was reported after the newest run report and since the
    /// page last held or released imaging; guarded by the mutex.
    bool ownStopSinceHold_ = false;
};

} // namespace qov
