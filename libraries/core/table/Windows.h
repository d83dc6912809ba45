#pragma once

// Window functions: the value of a window of a kind at a real position within a real
// length, vectors of such values, and normalisation to unit sum.

#include "core/enums/types/WindowEnums.h"

#include <vector>

namespace qov::table {

/// The window of kind `type` at position `n` of a window of `length`: zero-based (n from 0
/// to length - 1) when the lowest bit of `centred` is clear, else measured from the centre.
/// 1 for every kind when length <= 0, and for "rectangle" and unknown kinds.
double windowValue(WindowType type, int centred, double n, double length);

/// Replaces `values` with windowValue(type, centred, i, count) for i = 0 .. count - 1.
void makeWindow(std::vector<double>& values, int count, WindowType type, int centred);
void makeWindow(std::vector<float>& values, int count, WindowType type, int centred);

/// Divides every value by the sum of all values.
void normalizeToUnitSum(std::vector<double>& values);
void normalizeToUnitSum(std::vector<float>& values);

} // namespace qov::table
