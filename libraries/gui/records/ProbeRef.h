#pragma once

// The probe a workflow or an exam runs on; signals carry it under the type name "ProbeRef".

#include <QMetaType>
#include <QString>

#include <boost/optional/optional.hpp>

#include <utility>

namespace qov {

struct ProbeRef {
    ProbeRef() = default;
    ProbeRef(QString model_, QString serial_, boost::optional<QString> adapter_)
        : model(std::move(model_)), serial(std::move(serial_)), adapter(std::move(adapter_)) {}

    QString model;
    QString serial;
    boost::optional<QString> adapter;
};

inline bool operator==(const ProbeRef& a, const ProbeRef& b) {
    return a.model == b.model && a.serial == b.serial && a.adapter == b.adapter;
}
inline bool operator!=(const ProbeRef& a, const ProbeRef& b) {
    return !(a == b);
}

} // namespace qov

Q_DECLARE_METATYPE(qov::ProbeRef)
