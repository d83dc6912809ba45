/*
 * Builds the menu from a fixed table whose rows each name a signal, so activating an entry emits
 * that signal and its listeners do the work. After construction the code here only flips the
 * visible flag of entries, in setEntryVisible, and the filtered view follows. Indexes that come
 * from the view are mapped back to rows of the full list before use.
 */
#include "gui/workflowmodels/endofexam/ToolsMenu.h"

#include <QCoreApplication>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace qov {

namespace {

struct FixedEntry {
    const char* id;
    const char* icon;
    const char* text;
    void (ToolsMenu::*signal)();
    bool visible;
};

// The order here is the order of the rows. setEntryVisible finds entries by these ids, and the
// "tools" context must equal the one passed to translate in the constructor.
const FixedEntry fixedEntries[] = {
    {"annotations", "label.svg", QT_TRANSLATE_NOOP("tools", "Annotations"), &ToolsMenu::addLabel,
     true},
    {"protocols", "protocol.svg", QT_TRANSLATE_NOOP("tools", "Protocol"), &ToolsMenu::addProtocol,
     false},
    {"pictograms", "pictogram.svg", QT_TRANSLATE_NOOP("tools", "Pictograms"),
     &ToolsMenu::addPictogram, false},
    {"cleartools", "clear_tools.svg", QT_TRANSLATE_NOOP("tools", "Clear Tools"),
     &ToolsMenu::clearTools, true},
};

} // namespace

ToolsMenu::ToolsMenu(QObject* parent) : Vector(parent) {
    for (const FixedEntry& entry : fixedEntries) {
        items.push_back({entry.id, entry.icon, QCoreApplication::translate("tools", entry.text),
                         [this, signal = entry.signal] { (this->*signal)(); }, entry.visible});
    }
    filtered_ = model::ValueFilter::create(this);
}

ToolsMenu::~ToolsMenu() = default;

QVariant ToolsMenu::filtered() const {
    return QVariant::fromValue(static_cast<QSortFilterProxyModel*>(filtered_));
}

void ToolsMenu::activate(int index) {
    // With only annotations and cleartools visible, index 1 of the view is row 3 of items.
    const int row = filtered_->sourceRow(index);
    if (row >= 0 && row < rowCount()) {
        // A copy: the action may change the menu.
        const auto action = items[static_cast<std::size_t>(row)].action;
        action();
    }
}

void ToolsMenu::onPictogramsChanged(std::vector<workflow::Pictogram> pictograms) {
    setEntryVisible(QStringLiteral("pictograms"), !pictograms.empty());
}

void ToolsMenu::setProtocolVisible(bool visible) {
    setEntryVisible(QStringLiteral("protocols"), visible);
}

void ToolsMenu::showLabelMenu() {
    // Emits the same signal as the annotations entry, whether or not that entry is visible.
    emit addLabel();
}

void ToolsMenu::showProtocolMenu() {
    emit addProtocol();
}

QVariant ToolsMenu::roleData(const ToolEntry& item, workflow::MenuRolesEnum role) const {
    using R = workflow::MenuRolesEnum;
    switch (role) {
    case R::icon:
        return item.icon;
    case R::text:
        return item.text;
    case R::activated:
        return false;
    case R::visible:
        return item.visible;
    case R::id:
        return item.id;
    default:
        return {};
    }
}

void ToolsMenu::setEntryVisible(const QString& id, bool visible) {
    const auto entry = std::find_if(items.begin(), items.end(),
                                    [&id](const ToolEntry& item) { return item.id == id; });
    if (entry == items.end() || entry->visible == visible) {
        return;
    }
    entry->visible = visible;
    // The flag is changed directly in items, so the views learn of it only through this notice.
    notifyChanged(static_cast<int>(entry - items.begin()),
                  {static_cast<int>(workflow::MenuRolesEnum::visible)});
}

} // namespace qov

#include "moc_ToolsMenu.cpp"
