/*
 * Keeps copies of four inputs and derives one decision from them, timeToAsk. The constructor takes
 * the current values without evaluating; after that each update slot stores its value and calls
 * evaluate(). The passing of time alone triggers nothing, so a decision stands until the next
 * update.
 */
#include "gui/user/FeedbackNotification.h"

#include <utility>

namespace qov::user {

FeedbackNotification::FeedbackNotification(const PropertyQt<std::uint32_t>& examCount,
                                           const PropertyQt<std::uint32_t>& lastPromptExamCount,
                                           const PropertyQt<bool>& suppressed,
                                           const PropertyQt<bool>& online, QObject* parent,
                                           Clock clock)
    : QObject(parent), timeToAsk(this, &FeedbackNotification::timeToAskChanged, false),
      clock_(std::move(clock)), examCount_(examCount.get()),
      lastPromptExamCount_(lastPromptExamCount.get()), isSuppressed_(suppressed.get()),
      isOnline_(online.get()) {
    // The slots are found by name and argument type, so these strings must match the declarations.
    examCount.connectByName(this, "updateExamCount", {"std::uint32_t"});
    lastPromptExamCount.connectByName(this, "updateLastPromptExamCount", {"std::uint32_t"});
    suppressed.connectByName(this, "updateIsSuppressed", {"bool"});
    online.connectByName(this, "updateIsOnline", {"bool"});
}

void FeedbackNotification::updateExamCount(std::uint32_t count) {
    examCount_ = count;
    // Only a count update restarts the window, and evaluate() below already needs the new time.
    lastExamCountChange_ = clock_();
    evaluate();
}

void FeedbackNotification::updateLastPromptExamCount(std::uint32_t count) {
    lastPromptExamCount_ = count;
    evaluate();
}

void FeedbackNotification::updateIsSuppressed(bool isSuppressed) {
    isSuppressed_ = isSuppressed;
    evaluate();
}

void FeedbackNotification::updateIsOnline(bool isOnline) {
    isOnline_ = isOnline;
    evaluate();
}

void FeedbackNotification::evaluate() {
    // The > test must precede the subtraction: the counts are unsigned, so 5 - 10 would wrap to
    // 4294967291 and pass the minimum.
    const bool ask = !isSuppressed_ && isOnline_ && examCount_ > lastPromptExamCount_ &&
                     clock_() - lastExamCountChange_ < window &&
                     examCount_ - lastPromptExamCount_ >= minimumNewExams;
    timeToAsk.set(ask);
}

} // namespace qov::user

#include "moc_FeedbackNotification.cpp"
