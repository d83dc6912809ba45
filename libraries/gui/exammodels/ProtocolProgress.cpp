/*
 * Reads finished steps back out of stored capture labels: each label is matched against prefix,
 * pass number and step text, and whatever does not fit is skipped without an error.
 */
#include "gui/exammodels/ProtocolProgress.h"

#include <QRegularExpression>

#include <algorithm>

namespace qov::model {

ProtocolProgress protocolProgress(const cloud::Protocol& protocol, const QStringList& labels,
                                  int passLimit) {
    // The prefix is matched literally: cloud text never becomes pattern syntax.
    const QRegularExpression expression("^" + QRegularExpression::escape(protocol.prefix) +
                                        "(\\d+) +(.+)");
    ProtocolProgress progress;
    for (const QString& label : labels) {
        const QRegularExpressionMatch match = expression.match(label);
        if (!match.hasMatch()) {
            continue;
        }
        bool ok = false;
        // toInt clears ok for digits too large for an int, and pass 0 is refused because labels
        // count from 1. With prefix "A", "A2 Left" gives (1, 0) if "Left" is the first step.
        const int pass = match.captured(1).toInt(&ok);
        if (!ok || pass <= 0) {
            continue;
        }
        if (pass > passLimit) {
            ++progress.beyond;
            continue;
        }
        const auto& steps = protocol.labels;
        const auto step = std::find(steps.begin(), steps.end(), match.captured(2));
        if (step != steps.end()) {
            progress.done.emplace_back(pass - 1, static_cast<int>(step - steps.begin()));
        }
    }
    std::sort(progress.done.begin(), progress.done.end());
    return progress;
}

} // namespace qov::model
