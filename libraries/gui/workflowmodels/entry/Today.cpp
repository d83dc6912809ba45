/*
 * Holds the replaceable date function in a function-local static, created on first use, and asks
 * the system clock while it is empty.
 */
#include "gui/workflowmodels/entry/Today.h"

#include <utility>

namespace qov::workflow {

namespace {

DateSource& source() {
    static DateSource current;
    return current;
}

} // namespace

QDate today() {
    return source() ? source()() : QDate::currentDate();
}

void setDateSource(DateSource newSource) {
    source() = std::move(newSource);
}

} // namespace qov::workflow
