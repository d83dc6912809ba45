#pragma once

// One entry of the tools menu: what it shows and what activating it does.

#include <QString>

#include <functional>

namespace qov {

struct ToolEntry {
    QString id;
    QString icon; ///< file name, resolved by the user interface
    QString text; ///< translated when the menu is made
    std::function<void()> action;
    bool visible = false;
};

} // namespace qov
