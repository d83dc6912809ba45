#pragma once

#include <boost/optional/optional.hpp>

#include <QString>

namespace qov {

/// Two texts and an optional third, such as a probe's model, serial and adapter.
struct NamedOptionalText {
    QString name;
    QString text;
    boost::optional<QString> option;

    NamedOptionalText() = default;
    NamedOptionalText(QString name, QString text, boost::optional<QString> option)
        : name(std::move(name)), text(std::move(text)), option(std::move(option)) {}
};

inline bool operator==(const NamedOptionalText& a, const NamedOptionalText& b) {
    return a.name == b.name && a.text == b.text && a.option == b.option;
}
inline bool operator!=(const NamedOptionalText& a, const NamedOptionalText& b) {
    return !(a == b);
}

} // namespace qov
