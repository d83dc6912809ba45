/*
 * Makes the types carried by these signals known to Qt's meta-type system under the exact
 * spellings that name-based and queued connections look up; a function-local static runs the
 * registration once, and C++ guards its initialization across threads.
 */
#include "gui/wifi/MetaTypes.h"

#include "core/enumsqt/EnumMetaTypes.h"
#include "core/probe/Network.h"
#include "core/wire/Status.h"

#include <QMetaType>

#include <cstdint>

Q_DECLARE_METATYPE(qov::StatusInfo)

namespace qov::wifi {

void registerTypes() {
    static const bool registered = [] {
        qRegisterMetaType<std::int64_t>("std::int64_t");
        qRegisterMetaType<std::uint16_t>("std::uint16_t");
        qRegisterMetaType<probe::ConnectFor>("probe::ConnectFor");
        qRegisterMetaType<StatusInfo>("qov::StatusInfo");
        probe::registerNetworkType();
        return true;
    }();
    (void)registered;
}

} // namespace qov::wifi
