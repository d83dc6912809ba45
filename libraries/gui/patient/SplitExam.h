#pragma once

// An exam as one self-contained series per session, without what the user trashed, and
// the exam rebuilt from such series.

#include "core/exam/Exam.h"

#include <vector>

namespace qov::exam {

/// One series per session, in session order. Each carries the exam's fields and the
/// groups that some kept measurement of any session uses. Throws std::runtime_error for an
/// exam without sessions.
std::vector<Series> splitExam(const Exam& exam);

/// The exam of the first series (its id, groups and fields) with one session per series,
/// trash empty. Throws std::runtime_error for an empty list.
Exam joinSeries(const std::vector<Series>& series);

} // namespace qov::exam
