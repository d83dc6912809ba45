#pragma once

// The test exam store with share records: it keeps the shares stored per exam and answers
// from the base store's worker thread, in order with its other answers, so that hold,
// release and drain govern share answers too.

#include "gui/exammodels/testing/FakeStorage.h"

#include <QCoreApplication>

#include <map>
#include <utility>
#include <vector>

namespace qov::test {

class ShareStore : public FakeStorage {
public:
    using SharePtr = std::shared_ptr<const exam::Share>;

    void loadShare(const QUuid& examID, ShareDone done) override {
        loads.push_back(examID);
        const MaybeError error = std::exchange(loadError, MaybeError());
        const SharePtr share = shares.count(examID) != 0 ? shares.at(examID) : SharePtr();
        later([done = std::move(done), error, share] { done(error, share); });
    }

    void updateExamShare(const QUuid& examID, const SharePtr& share, Done done) override {
        updates.emplace_back(examID, share);
        shares[examID] = share;
        const MaybeError error = std::exchange(updateError, MaybeError());
        later([done = std::move(done), error] { done(error); });
    }

    /// Answers delivered and their posted completions run on this thread.
    void settle() {
        drain();
        QCoreApplication::processEvents();
    }

    std::map<QUuid, SharePtr> shares;
    std::vector<QUuid> loads;
    std::vector<std::pair<QUuid, SharePtr>> updates;
    MaybeError loadError;   ///< the next load's error, without a share
    MaybeError updateError; ///< the next store's error

private:
    void later(std::function<void()> f) {
        spaceUsed([f = std::move(f)](MaybeError, long long) { f(); });
    }
};

} // namespace qov::test
