/*
 * Keeps the needles a workflow offers as model rows and tracks which one is chosen. The catalogue
 * is read once at construction; onNewNeedles builds the rows from it, onAction switches the
 * selection and updateUserSettings fills in the last use. The rows' selected flags are the only
 * record of the choice: needleInUse and updateLabel both derive their result from them, so code
 * that changes a flag must also refresh the label and emit needleChanged.
 */
#include "gui/workflow/NeedleSelections.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "core/qt/OptionalSlots.h"
#include "gui/records/QtEnums.h"
#include "gui/records/TimeTexts.h"
#include "gui/workflow/MetaTypes.h"

#include <QDir>
#include <QFile>
#include <QSortFilterProxyModel>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace qov::workflow {
namespace {

QDir needlesFolder() {
    return QDir(QDir(QStringLiteral(":")).filePath(QStringLiteral("needles")));
}

std::vector<Needle> readCatalogue() {
    const QString path = needlesFolder().filePath(QStringLiteral("description.yml"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Could not open yaml file: " + path.toStdString());
    }
    return parseNeedles(YAML::Load(file.readAll().toStdString()));
}

QString iconPath(const QString& icon) {
    // Without the check an empty name would yield the path of the folder itself, and the row would
    // seem to have a picture.
    return icon.isEmpty() ? QString() : needlesFolder().filePath(icon);
}

} // namespace

NeedleSelections::NeedleSelections(const PropertyQt<UserSettingsPtr>& userSettings, QObject* parent)
    : Vector(parent), catalogue_(readCatalogue()), userSettings_(userSettings.get()),
      sorted_(new QSortFilterProxyModel(this)),
      label_(this, &NeedleSelections::needleLabelChanged, QString()) {
    registerTypes();
    // The slot and its argument type are given as text, so renaming either one is not caught by
    // the compiler.
    userSettings.connect(this, "updateUserSettings", {"UserSettingsPtr"});
    sorted_->setSourceModel(this);
    sorted_->setSortRole(DateTimeRole);
    // The proxy sorts again by itself when this model reports DateTimeRole as changed, which is
    // why updateUserSettings has to list that role in its notification.
    sorted_->sort(0, Qt::DescendingOrder);
}

NeedleSelections::~NeedleSelections() = default;

QHash<int, QByteArray> NeedleSelections::roleNames() const {
    return {{IconRole, "icon"},        {ItemIdRole, "itemID"}, {NameRole, "name"},
            {GaugeRole, "gauge"},      {NoteRole, "note"},     {DateTimeRole, "dateTime"},
            {SelectedRole, "selected"}};
}

QVariant NeedleSelections::sortedList() const {
    return QVariant::fromValue(sorted_);
}

QVariant NeedleSelections::roleData(const NeedleItem& item, int role) const {
    switch (role) {
    case IconRole:
        return item.icon;
    case ItemIdRole:
        return toQt(item.needleType);
    case NameRole:
        return item.name;
    case GaugeRole:
        // A missing geometry and a missing gauge both read as 0.0, so the view gets a number in
        // either case.
        return item.geometry && item.geometry->gauge ? *item.geometry->gauge : 0.0;
    case NoteRole:
        return item.note;
    case DateTimeRole:
        return item.dateTime;
    case SelectedRole:
        return item.selected;
    default:
        return {};
    }
}

void NeedleSelections::onNewNeedles(std::vector<QString> names) {
    std::vector<NeedleItem> rows;
    for (const QString& name : names) {
        const std::string text = name.toStdString();
        const auto type = enums::tryFromString<NeedleType>(text);
        // Text that names no needle type and a type without a catalogue entry both end up as
        // catalogue_.end(). If the catalogue lists a type twice, the first entry is used; a name
        // passed twice gives two rows.
        const auto entry =
            type ? std::find_if(catalogue_.begin(), catalogue_.end(),
                                [&](const Needle& needle) { return needle.needle == *type; })
                 : catalogue_.end();
        if (entry == catalogue_.end()) {
            QOV_LOG(warn) << "Ignoring unknown needle: " << text;
            continue;
        }
        rows.push_back(NeedleItem{entry->needle, iconPath(entry->icon), entry->text,
                                  entry->geometry, QDateTime::currentDateTime(), QString(), false});
    }
    setItems(std::move(rows));
    const bool has = !items.empty();
    if (has != hasNeedles_) {
        hasNeedles_ = has;
        emit hasNeedlesChanged(has);
    }
    // The new rows all start unselected, so this announces an empty needle and the label is
    // cleared: a choice does not carry over to the new list.
    emit needleChanged(needleInUse());
    updateLabel();
}

void NeedleSelections::onAction(int itemID) {
    const auto type = fromQt<NeedleType>(static_cast<std::uint32_t>(itemID));
    for (std::size_t row = 0; row < items.size(); ++row) {
        NeedleItem& item = items[row];
        // With row A selected, an action on B clears A and selects B; a second action on B clears
        // it too and leaves nothing selected.
        const bool selected = item.needleType == type ? !item.selected : false;
        if (selected != item.selected) {
            item.selected = selected;
            notifyChanged(static_cast<int>(row), {SelectedRole});
        }
    }
    updateLabel();
    const NeedleWrapper needle = needleInUse();
    emit needleChanged(needle);
    // needleChanged also goes out after a deselection, with an empty wrapper, while needleChosen
    // needs a needle that is still selected.
    if (!needle.empty()) {
        emit needleChosen();
    }
}

void NeedleSelections::updateUserSettings(UserSettingsPtr userSettings) {
    userSettings_ = std::move(userSettings);
    const QDateTime now = QDateTime::currentDateTime();
    for (std::size_t row = 0; row < items.size(); ++row) {
        NeedleItem& item = items[row];
        // Stays invalid without settings or without a usage entry for the type, and then replaces
        // the time the row was given when it was made.
        QDateTime lastUse;
        if (userSettings_) {
            const auto& usage = userSettings_->needleUsage;
            const auto found =
                std::find_if(usage.begin(), usage.end(), [&](const user::NeedleUsage& u) {
                    return u.needleType == item.needleType;
                });
            if (found != usage.end()) {
                lastUse = found->used;
            }
        }
        QVector<int> changed;
        if (!(item.dateTime == lastUse)) {
            item.dateTime = lastUse;
            changed << DateTimeRole;
        }
        // Computed even if the date is unchanged, since the current time goes into the text as
        // well.
        const QString note = lastUsedText(now, item.dateTime);
        if (note != item.note) {
            item.note = note;
            changed << NoteRole;
        }
        if (!changed.isEmpty()) {
            notifyChanged(static_cast<int>(row), changed);
        }
    }
}

void NeedleSelections::newListener(QObject* listener) {
    const NeedleWrapper needle = needleInUse();
    // The leading 2 and 1 are the codes that Qt's SIGNAL and SLOT macros put before a signature.
    // The argument holds only the address of the local needle, which therefore has to live until
    // the call returns.
    const bool connected =
        listener != nullptr &&
        connectOptionalAndInvoke(this, "2needleChanged(const qov::NeedleWrapper&)", listener,
                                 "1needleChanged(const qov::NeedleWrapper&)",
                                 QGenericArgument("qov::NeedleWrapper", &needle));
    if (!connected) {
        throw std::logic_error(
            std::string("Connecting to image signals failed because the object '") +
            (listener ? listener->metaObject()->className() : "") +
            "' contains none of the required slots");
    }
}

NeedleWrapper NeedleSelections::needleInUse() const {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [](const NeedleItem& item) { return item.selected; });
    if (found == items.end()) {
        return {};
    }
    // The needle is a copy of the row, so a receiver can keep it after the rows are replaced. Its
    // icon is the full resource path made by iconPath, not the bare file name of the catalogue.
    return NeedleWrapper(std::make_shared<const Needle>(
        Needle{found->needleType, found->icon, found->name, found->geometry}));
}

void NeedleSelections::updateLabel() {
    // A selected needle of type other leaves the label empty, although needleInUse still reports
    // it.
    const auto found = std::find_if(items.begin(), items.end(), [](const NeedleItem& item) {
        return item.selected && item.needleType != NeedleType::other;
    });
    label_.set(found == items.end() ? QString() : found->name);
}

} // namespace qov::workflow

#include "moc_NeedleSelections.cpp"
