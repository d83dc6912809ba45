#pragma once

// Decides when to ask the user for feedback: shortly after an exam was counted, once
// enough exams have passed since the last prompt, while online and not switched off.

#include "core/qt/PropertyQt.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>

namespace qov::user {

class FeedbackNotification : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// How long after an exam was counted the user may be asked.
    static constexpr std::chrono::seconds window{30};
    /// Exams since the last prompt before the next one.
    static constexpr std::uint32_t minimumNewExams = 4;

    /// Follows the four inputs through their change signals; the rule is first evaluated
    /// at the first change. `clock` reads the steady clock.
    FeedbackNotification(
        const PropertyQt<std::uint32_t>& examCount,
        const PropertyQt<std::uint32_t>& lastPromptExamCount, const PropertyQt<bool>& suppressed,
        const PropertyQt<bool>& online, QObject* parent = nullptr,
        Clock clock = [] { return std::chrono::steady_clock::now(); });

    PropertyQt<bool> timeToAsk;

signals:
    void timeToAskChanged(bool timeToAsk);

public slots:
    void updateExamCount(std::uint32_t count);
    void updateLastPromptExamCount(std::uint32_t count);
    void updateIsSuppressed(bool isSuppressed);
    void updateIsOnline(bool isOnline);

private:
    void evaluate();

    Clock clock_;
    std::uint32_t examCount_;
    std::uint32_t lastPromptExamCount_;
    bool isSuppressed_;
    bool isOnline_;
    std::chrono::steady_clock::time_point lastExamCountChange_{};
};

} // namespace qov::user
