/*
 * Shows options as buttons and writes their parameter values when pressed. Rows need both a loaded
 * control and a parameter collection; whichever arrives last makes `rebuild` attach the notifier
 * to the parameters. The notifier's `evaluate` then compares current values with the wanted ones
 * in `desired_`, writes back those that differ and hands each option to `addOrUpdate`. A press
 * travels the other way, from a filtered row through `press` and `want` to the parameter writer.
 */
#include "gui/settingsmodels/ModeActions.h"

#include "core/equation/ParseValue.h"
#include "core/log/Log.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "gui/settingsmodels/ModesNotifier.h"
#include "gui/settingsmodels/WantedValues.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <set>

namespace qov::model {

namespace {

using Role = workflow::MenuRolesEnum;
using parameter::OptionalValue;
using parameter::ValueVariant;

} // namespace

ModeActions::ModeActions(std::vector<qov::Permission> permissions, QObject* parent)
    : Vector(parent), permissions_(std::move(permissions)), filter_(ValueFilter::create(this)) {
    registerWantedValueTypes();
}

// The assignments were created with the notifier, so they go first. Both go while the rows and
// permissions still exist; the notifier's QPointer to this model is cleared only later, in the
// QObject destructor.
ModeActions::~ModeActions() {
    assignments_.reset();
    notifier_.reset();
}

// A new notifier starts without wanted values, so nothing set under the previous control carries
// over.
void ModeActions::onControlLoaded(ControlPtr control, StreamsPtr streams) {
    notifier_ = std::make_shared<ModesNotifier>(this, control, std::move(streams));
    rebuild();
}

// `collection_` is kept, so a control loaded later can attach without waiting for new parameters.
void ModeActions::onClearApplication() {
    notifier_.reset();
    setItems({});
    assignments_.reset();
}

// The notifier survives a parameter reload, and with it the wanted values, unless an update with
// `initial` set replaces them.
void ModeActions::newParameters(qov::CollectionWrapper parameters) {
    collection_ = std::move(parameters);
    rebuild();
}

// Empties the rows first; they return through `addOrUpdate` when the notifier evaluates.
void ModeActions::rebuild() {
    setItems({});
    if (!collection_.collection || !notifier_) {
        assignments_.reset();
        return;
    }
    try {
        // Created in full before the swap; the previous assignments are released when `fresh`
        // leaves the block.
        auto fresh = parameter::Assignments::create(*collection_.collection, {notifier_}, {});
        assignments_.swap(fresh);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "mode actions: cannot attach the options: " << e.what();
    }
}

void ModeActions::onPermissions(std::vector<qov::Permission> permissions) {
    permissions_ = std::move(permissions);
    // The new permissions must be stored before this, as `evaluate` reads them back from the
    // model.
    if (notifier_) {
        notifier_->evaluate();
    }
}

// `index` counts shown rows only, so it is mapped to a row of `items` before use; an index without
// a source row is logged and ignored.
void ModeActions::activate(int index) {
    const int row = filter_->sourceRow(index);
    if (row < 0 || !notifier_ || row >= rowCount()) {
        QOV_LOG(warn) << "mode actions: no shown option at row " << index;
        return;
    }
    notifier_->press(items[static_cast<std::size_t>(row)]);
}

// A known option is updated in place and a new one appended; with three rows the new one becomes
// row 3. Rows are not removed here, an option out of use just gets `visible` false.
void ModeActions::addOrUpdate(ModeStruct row) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const ModeStruct& r) { return r.sameOption(row); });
    if (it == items.end()) {
        const int count = rowCount();
        beginInsertRows(QModelIndex(), count, count);
        items.push_back(std::move(row));
        endInsertRows();
        return;
    }
    // Only these two values are compared: icon, stream and id already match, and the help text is
    // fixed for a notifier's lifetime.
    QVector<int> roles;
    if (it->visible != row.visible) {
        roles << int(Role::visible);
    }
    if (it->activated != row.activated) {
        roles << int(Role::activated);
    }
    *it = std::move(row);
    if (!roles.isEmpty()) {
        notifyChanged(static_cast<int>(it - items.begin()), roles);
    }
}

QVariant ModeActions::filtered() const {
    return QVariant::fromValue(static_cast<QSortFilterProxyModel*>(filter_));
}

QHash<int, QByteArray> ModeActions::roleNames() const {
    return toolRoleNames();
}

QVariant ModeActions::roleData(const ModeStruct& item, workflow::MenuRolesEnum role) const {
    switch (role) {
    case Role::icon:
        return item.icon;
    case Role::help:
        return QCoreApplication::translate("tool tooltips", item.help.c_str());
    case Role::activated:
        return item.activated;
    case Role::visible:
        return item.visible;
    case Role::id:
        return QString::fromStdString(item.id);
    default:
        return {};
    }
}

// Entries are filled only here, so references to them stay valid during later writes. Options of
// the control come first, with an empty stream name, then those of each stream in order.
ModeActions::ModesNotifier::ModesNotifier(QObject* model, const ControlPtr& control,
                                          StreamsPtr streams)
    : model_(model), streams_(std::move(streams)) {
    const auto add = [this](const std::string& stream, const application::Option& option) {
        boost::optional<ValueVariant> disable;
        if (option.disable) {
            disable = parameter::parseValue(*option.disable);
        }
        entries_.push_back({option.icon, stream, option.id, option.help.value_or(std::string()),
                            parameter::parseValue(option.enable), disable, option.permissions});
    };
    if (control) {
        for (const auto& option : control->options) {
            add(std::string(), option);
        }
    }
    if (streams_) {
        for (const auto& stream : *streams_) {
            for (const auto& option : stream.options) {
                add(stream.id, option);
            }
        }
    }
}

ModeActions* ModeActions::ModesNotifier::model() const {
    return static_cast<ModeActions*>(model_.data());
}

void ModeActions::ModesNotifier::bind(const parameter::ValueReader& input,
                                      const parameter::ValueWriter& output) {
    getInput_ = input;
    setOutput_ = output;
}

// Only the initial values become wanted values. Later ones are ignored, so that a changed
// parameter cannot overwrite what an option set.
void ModeActions::ModesNotifier::update(const parameter::ValueReader& output, bool initial) {
    if (!initial) {
        return;
    }
    desired_.emplace();
    for (const ModeEntry& entry : entries_) {
        if (const auto value = present(output(entry.id))) {
            (*desired_)[entry.id] = *value;
        }
    }
}

// The set removes duplicates, since several options may switch the same parameter. Stream names
// are included because `evaluate` reads each as an on/off value.
std::vector<std::string> ModeActions::ModesNotifier::inputs() const {
    std::set<std::string> names;
    for (const ModeEntry& entry : entries_) {
        names.insert(entry.id);
        if (!entry.stream.empty()) {
            names.insert(entry.stream);
        }
    }
    return {names.begin(), names.end()};
}

std::vector<std::string> ModeActions::ModesNotifier::outputs() const {
    std::set<std::string> names;
    for (const ModeEntry& entry : entries_) {
        names.insert(entry.id);
    }
    return {names.begin(), names.end()};
}

// Callers must have checked `desired_`. Options sharing a parameter act as alternatives: with
// enable values 1 and 2 and a wanted value of 2, only the second is on.
bool ModeActions::ModesNotifier::isOn(const ModeEntry& entry) const {
    const auto it = desired_->find(entry.id);
    return it != desired_->end() && sameValue(it->second, entry.enable);
}

void ModeActions::ModesNotifier::evaluate() {
    ModeActions* const owner = model();
    if (owner == nullptr || !streams_ || !desired_ || !getInput_) {
        return;
    }
    // The empty name stands for the control, so its options count as active whatever the streams
    // do. A stream whose value is missing or not a bool counts as off.
    std::vector<std::string> active{std::string()};
    for (const auto& stream : *streams_) {
        const OptionalValue on = getInput_(stream.id);
        if (std::holds_alternative<bool>(on) && std::get<bool>(on)) {
            active.push_back(stream.id);
        }
    }
    for (const ModeEntry& entry : entries_) {
        const bool visible =
            std::find(active.begin(), active.end(), entry.stream) != active.end() &&
            holdsAll(owner->permissions(), entry.permissions);
        // Undo a reload that changed what the option set.
        const auto current = present(getInput_(entry.id));
        // If 2 is wanted and a reload brought 1, 2 is written again. Should that fail, 1 becomes
        // the wanted value and the row below shows the option as off.
        const auto wanted = desired_->find(entry.id);
        if (current && wanted != desired_->end() && !sameValue(*current, wanted->second)) {
            try {
                setOutput_(entry.id, wanted->second, parameter::ChangingUnits::Disallow);
            } catch (const std::exception& e) {
                QOV_LOG(error) << "mode actions: cannot set option '" << entry.id
                               << "': " << e.what();
                // Not wanted again, or every later evaluation would fail the same way.
                wanted->second = *current;
            }
        }
        owner->addOrUpdate(
            ModeStruct(entry.icon, entry.stream, entry.id, entry.help, isOn(entry), visible));
    }
}

// `row` may refer into the model's `items`, which a write can change through `evaluate`; it is
// therefore used only for the lookup, and the entry from then on.
void ModeActions::ModesNotifier::press(const ModeStruct& row) {
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const ModeEntry& e) {
        return e.icon == row.icon && e.stream == row.stream && e.id == row.id;
    });
    if (entry == entries_.end() || !desired_ || !setOutput_) {
        return;
    }
    // An option without a disable value stays on when pressed again.
    if (isOn(*entry)) {
        if (entry->disable) {
            want(entry->id, *entry->disable);
        }
        return;
    }
    want(entry->id, entry->enable);
}

void ModeActions::ModesNotifier::want(const std::string& id, const ValueVariant& value) {
    // Wanted before the write, which may evaluate at once; a refused value is not kept.
    const auto previous = desired_->find(id);
    // A copy, because the next line overwrites the stored value. None means the parameter had no
    // wanted value, and a refused write then erases it again.
    const boost::optional<ValueVariant> before =
        previous == desired_->end() ? boost::none : boost::make_optional(previous->second);
    (*desired_)[id] = value;
    try {
        setOutput_(id, value, parameter::ChangingUnits::Disallow);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "mode actions: cannot set option '" << id << "': " << e.what();
        if (before) {
            (*desired_)[id] = *before;
        } else {
            desired_->erase(id);
        }
    }
}

} // namespace qov::model

#include "moc_ModeActions.cpp"
