/*
 * Connects the gain record to the generic field-list code: range check, parameter names and
 * reading from a map all follow the one field list.
 */
#include "core/parameter/UserControlsCalc.h"

namespace qov {

void UserControlsCalc::checkRanges() const {
    meta::checkRanges(*this);
}

std::vector<std::string> UserControlsCalc::names(const std::string& prefix,
                                                 parameter::SkipPredicate skip) {
    return parameter::detail::recordNames<UserControlsCalc>(prefix, skip);
}

namespace parameter {

boost::optional<UserControlsCalc>
readUserControlsCalc(const std::map<std::string, ValueVariant>& values, const std::string& prefix,
                     SkipPredicate skip) {
    // An empty map gives none at once, whatever `skip` leaves out.
    if (values.empty()) {
        return boost::none;
    }
    // Holds the map by reference, so it must not outlive this call. A name not found becomes an
    // empty value, which Absence::fails turns into none.
    const ValueReader reader = [&values](const std::string& name) -> OptionalValue {
        const auto found = values.find(name);
        if (found == values.end()) {
            return {};
        }
        return toOptional(found->second);
    };
    return detail::readRecord<UserControlsCalc>(reader, prefix, skip, Absence::fails);
}

} // namespace parameter

} // namespace qov
