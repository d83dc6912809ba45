#pragma once

// One option button of the imaging screen, as the mode list shows it.

#include <QString>

#include <string>

namespace qov {

struct ModeStruct {
    ModeStruct(QString icon, std::string stream, std::string id, std::string help, bool activated,
               bool visible)
        : icon(std::move(icon)), stream(std::move(stream)), id(std::move(id)),
          help(std::move(help)), activated(activated), visible(visible) {}

    /// Icon, stream and id together name a row.
    bool sameOption(const ModeStruct& other) const {
        return icon == other.icon && stream == other.stream && id == other.id;
    }

    QString icon;
    /// Empty for an option of the control.
    std::string stream;
    /// The parameter the option switches.
    std::string id;
    std::string help;
    bool activated;
    bool visible;
};

} // namespace qov
