/*
 * Fills the list from the report's calculation entries and keeps a flag derived from the rows,
 * which is announced only when it flips.
 */
#include "gui/workflowmodels/review/ReviewCalculations.h"

namespace qov {

ReviewCalculations::ReviewCalculations(const exam::Session& session, QObject* parent)
    : ReviewEntries(parent) {
    if (auto rows = tryBuild([&] { return report::calculationEntries(session); }, "calculations")) {
        items = std::move(*rows);
    }
    hasGA_ = report::hasGA(items);
}

ReviewCalculations::~ReviewCalculations() = default;

void ReviewCalculations::update(const exam::Session& session) {
    if (auto rows = tryBuild([&] { return report::calculationEntries(session); }, "calculations")) {
        mergeEntries(std::move(*rows));
    }
    // Read from the merged rows, so after a failed build the flag still agrees with the rows that
    // were kept.
    const bool now = report::hasGA(items);
    if (now != hasGA_) {
        hasGA_ = now;
        emit hasGAChanged(hasGA_);
    }
}

} // namespace qov

#include "moc_ReviewCalculations.cpp"
