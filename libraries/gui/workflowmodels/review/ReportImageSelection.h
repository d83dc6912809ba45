#pragma once

// The predicates with which report images pick the captures of a session: by the pictogram
// ids stored with them.

#include "core/exam/Capture.h"
#include "core/exam/RangeBoundedByIds.h"
#include "gui/workflow/PictogramRecords.h"

#include <QString>
#include <QUuid>

#include <vector>

namespace qov::report {

using CaptureRefs = std::vector<const exam::Capture*>;

/// Whether one of the capture's stored pictograms has exactly that id.
bool imageHasText(const exam::Capture& capture, const QString& text);
/// Whether at least one of the captures has it.
bool imagesHaveText(const CaptureRefs& captures, const QString& text);
/// Whether one of the group's pictograms is used by at least one of the captures.
bool groupMatchesImages(const workflow::CombinedPictogram& group, const CaptureRefs& captures);
/// References to every capture, in order.
CaptureRefs allImages(const std::vector<exam::Capture>& captures);
/// References to the captures from the one with id `first` to the one with id `last`.
CaptureRefs imagesBetweenIds(const std::vector<exam::Capture>& captures, const QUuid& first,
                             const QUuid& last);

} // namespace qov::report
