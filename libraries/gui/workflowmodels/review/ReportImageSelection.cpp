/*
 * Tests captures for pictograms and collects captures as plain pointers. The tests build on each
 * other: a group tries each of its ids, each id is looked for in the captures, and each capture
 * compares its stored names, stopping at the first match. The collected pointers refer to elements
 * of the caller's vector, so they hold only until it is changed or destroyed.
 */
#include "gui/workflowmodels/review/ReportImageSelection.h"

#include <algorithm>

namespace qov::report {

bool imageHasText(const exam::Capture& capture, const QString& text) {
    return std::any_of(capture.pictograms.begin(), capture.pictograms.end(),
                       [&](const exam::CapturePictogram& p) { return p.name == text; });
}

bool imagesHaveText(const CaptureRefs& captures, const QString& text) {
    return std::any_of(captures.begin(), captures.end(),
                       [&](const exam::Capture* c) { return imageHasText(*c, text); });
}

bool groupMatchesImages(const workflow::CombinedPictogram& group, const CaptureRefs& captures) {
    // A group without uses, or an empty capture list, matches nothing.
    return std::any_of(
        group.uses.begin(), group.uses.end(),
        [&](const workflow::PictogramRef& use) { return imagesHaveText(captures, use.id); });
}

CaptureRefs allImages(const std::vector<exam::Capture>& captures) {
    CaptureRefs refs;
    refs.reserve(captures.size());
    for (const exam::Capture& capture : captures) {
        refs.push_back(&capture);
    }
    return refs;
}

CaptureRefs imagesBetweenIds(const std::vector<exam::Capture>& captures, const QUuid& first,
                             const QUuid& last) {
    return exam::rangeBoundedByIds(captures, first, last);
}

} // namespace qov::report
