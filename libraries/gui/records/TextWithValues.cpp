/*
 * Builds a measurement's combined result, trading places between the measurement and a lone part,
 * and compares results field by field.
 */
#include "gui/records/TextWithValues.h"

namespace qov {

TextWithValuesList TextWithValuesList::fromParts(TextWithValues own,
                                                 std::vector<TextWithValues> parts) {
    if (parts.size() == 1) {
        TextWithValues first = std::move(parts.front());
        // The emptied slot takes own: Volume with the single part Length gives text Length and
        // parts {Volume}.
        parts.front() = std::move(own);
        return {std::move(first.label), first.value, first.extra, std::move(parts)};
    }
    return {std::move(own.label), own.value, own.extra, std::move(parts)};
}

bool operator==(const TextWithValues& a, const TextWithValues& b) {
    // The unit is compared separately too, so equal numbers in different units differ.
    return a.label == b.label && a.value == b.value && a.value.unit == b.value.unit &&
           a.extra == b.extra;
}

} // namespace qov
