/*
 * Turns presses on imaging modes into wanted flag states, and flag values back into list rows. A
 * press works out a state for each stream and hands the set to the nested notifier, which writes
 * the flags that differ and then refreshes the rows, the icons and the active text from what it
 * read. The rows and the notifier share the stream ids, so the rows must be in place before a
 * notifier is attached. Presses have no effect until the initial states have been taken over.
 */
#include "gui/settingsmodels/Streams.h"

#include "core/log/Log.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "gui/settingsmodels/StreamsNotifier.h"
#include "gui/settingsmodels/WantedValues.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <unordered_map>

namespace qov::model {

namespace {

using Role = workflow::MenuRolesEnum;
using parameter::OptionalValue;
using parameter::ValueVariant;

bool isOn(const OptionalValue& value) {
    return std::holds_alternative<bool>(value) && std::get<bool>(value);
}

// Gives the untranslated source text, or null for an id outside the table. QT_TRANSLATE_NOOP only
// marks the texts for extraction; roleData translates them on each read, and its context string
// must match the one used here.
const char* displayName(const std::string& id) {
    static const std::unordered_map<std::string, const char*> names{
        {"", QT_TRANSLATE_NOOP("imaging modes", "B-Mode")},
        {"mModeEnabled", QT_TRANSLATE_NOOP("imaging modes", "M-Mode")},
        {"compoundModeEnabled", QT_TRANSLATE_NOOP("imaging modes", "Compound")},
        {"needleModeEnabled", QT_TRANSLATE_NOOP("imaging modes", "Needle Enhance")},
        {"pwModeEnabled", QT_TRANSLATE_NOOP("imaging modes", "PW Doppler")},
        {"cfiModeEnabled", QT_TRANSLATE_NOOP("imaging modes", "Color Doppler")},
        {"pdiModeEnabled", QT_TRANSLATE_NOOP("imaging modes", "Power Doppler")},
        {"siModeEnabled", QT_TRANSLATE_NOOP("imaging modes", "Elastography")},
        {"veModeEnabled", QT_TRANSLATE_NOOP("imaging modes", "Vibro-Elastography")},
        {"rfModeEnabled", QT_TRANSLATE_NOOP("imaging modes", "RF Mode")},
        {"elemTestEnabled", QT_TRANSLATE_NOOP("imaging modes", "Element Test")}};
    const auto it = names.find(id);
    return it == names.end() ? nullptr : it->second;
}

} // namespace

Streams::Streams(std::vector<qov::Permission> permissions, QObject* parent)
    : Vector(parent), permissions_(std::move(permissions)), filter_(ValueFilter::create(this)) {
    registerWantedValueTypes();
}

Streams::~Streams() {
    // Done in the body, while the rows and the rest of the model still exist, since the notifier
    // reaches back into them.
    assignments_.reset();
    notifier_.reset();
}

// The B-mode row comes first, starts activated and needs no permission; stream rows start off and
// get their real state from evaluate().
void Streams::onControlLoaded(ControlPtr, StreamsPtr streams) {
    std::vector<StreamItem> rows{StreamItem("b", std::string(), {}, true, true, {})};
    if (streams) {
        for (const auto& stream : *streams) {
            rows.emplace_back(stream.icon, stream.id, stream.worksWith, false,
                              holdsAll(permissions_, stream.permissions), stream.permissions);
        }
    }
    setItems(std::move(rows));
    // Must follow setItems: the notifier names its parameters from the rows, so attaching it
    // earlier would use the previous rows' ids.
    renewNotifier();
}

void Streams::onClearApplication() {
    notifier_.reset();
    setItems({});
    assignments_.reset();
}

void Streams::newParameters(qov::CollectionWrapper parameters) {
    collection_ = std::move(parameters);
    renewNotifier();
}

// Starts over with a notifier that holds no wanted states, so press() does nothing until update()
// has filled them.
void Streams::renewNotifier() {
    notifier_ = std::make_shared<StreamsNotifier>(this);
    if (!collection_.collection) {
        return;
    }
    try {
        auto fresh = parameter::Assignments::create(*collection_.collection, {notifier_}, {});
        assignments_.swap(fresh);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "streams: cannot attach the stream flags: " << e.what();
    }
}

// Only the visibility is recomputed; an activated stream whose row gets hidden is not switched off
// here. A stream that needs no permission is visible under any list.
void Streams::onPermissions(std::vector<qov::Permission> permissions) {
    permissions_ = std::move(permissions);
    for (std::size_t row = 0; row < items.size(); ++row) {
        StreamItem& item = items[row];
        const bool visible = holdsAll(permissions_, item.permissions);
        if (visible != item.visible) {
            item.visible = visible;
            notifyChanged(static_cast<int>(row), {int(Role::visible)});
        }
    }
}

void Streams::activate(int index) {
    const int row = filter_->sourceRow(index);
    if (row < 0 || row >= rowCount()) {
        QOV_LOG(warn) << "streams: no shown stream at row " << index;
        return;
    }
    press(row);
}

void Streams::activateStream(const std::string& id) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const StreamItem& item) { return item.id == id; });
    if (it == items.end() || !it->visible) {
        QOV_LOG(warn) << "streams: no shown stream '" << id << "'";
        return;
    }
    press(static_cast<int>(it - items.begin()));
}

// Pressing toggles that stream; another stays on only if it is on already and the pressed stream
// lists it in worksWith. With A and C on, and B listing only A, pressing B wants A and B on and C
// off. Pressing B-mode wants every stream off, as its row lists no partners.
void Streams::press(int row) {
    if (!notifier_ || !notifier_->hasStates()) {
        return;
    }
    const StreamItem& pressed = items[static_cast<std::size_t>(row)];
    StreamsNotifier::States states;
    for (const StreamItem& item : items) {
        if (item.id.empty() || states.count(item.id) != 0) {
            continue;
        }
        if (item.id == pressed.id) {
            states.emplace(item.id, !pressed.activated);
        } else {
            const bool keep =
                item.activated && std::find(pressed.worksWith.begin(), pressed.worksWith.end(),
                                            item.id) != pressed.worksWith.end();
            states.emplace(item.id, keep);
        }
    }
    notifier_->want(std::move(states));
}

void Streams::setActivated(const std::string& id, bool activated) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const StreamItem& item) { return item.id == id; });
    if (it != items.end() && it->activated != activated) {
        it->activated = activated;
        notifyChanged(static_cast<int>(it - items.begin()), {int(Role::activated)});
    }
}

void Streams::setActiveText(const QString& text) {
    if (text != activeText_) {
        activeText_ = text;
        emit activeTextChanged(activeText_);
    }
}

QVariant Streams::filtered() const {
    return QVariant::fromValue(static_cast<QSortFilterProxyModel*>(filter_));
}

QHash<int, QByteArray> Streams::roleNames() const {
    return toolRoleNames();
}

QVariant Streams::roleData(const StreamItem& item, workflow::MenuRolesEnum role) const {
    switch (role) {
    case Role::icon:
        return QStringLiteral("roi.svg");
    case Role::iconText:
        return item.iconText;
    case Role::text: {
        const char* name = displayName(item.id);
        if (name == nullptr) {
            QOV_LOG(error) << "Cannot provide text for stream activated with parameter '" << item.id
                           << "'";
            return {};
        }
        return QCoreApplication::translate("imaging modes", name);
    }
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

Streams::StreamsNotifier::StreamsNotifier(QObject* model) : model_(model) {}

// Null once the model is destroyed, since QPointer clears itself, so callers must check. The cast
// requires that the constructor was given a Streams.
Streams* Streams::StreamsNotifier::model() const {
    return static_cast<Streams*>(model_.data());
}

void Streams::StreamsNotifier::bind(const parameter::ValueReader& input,
                                    const parameter::ValueWriter& output) {
    getInput_ = input;
    setOutput_ = output;
}

// Takes over the present values as the wanted ones; a flag without a value gets no entry. Calls
// that are not initial are ignored, so they cannot overwrite what a press asked for.
void Streams::StreamsNotifier::update(const parameter::ValueReader& output, bool initial) {
    Streams* const owner = model();
    if (!initial || owner == nullptr) {
        return;
    }
    desired_.emplace();
    for (const StreamItem& item : owner->items) {
        if (item.id.empty() || desired_->count(item.id) != 0) {
            continue;
        }
        if (const auto value = present(output(item.id))) {
            desired_->emplace(item.id, *value);
        }
    }
}

std::vector<std::string> Streams::StreamsNotifier::inputs() const {
    std::vector<std::string> names;
    if (Streams* const owner = model()) {
        for (const StreamItem& item : owner->items) {
            if (!item.id.empty()) {
                names.push_back(item.id);
            }
        }
    }
    return names;
}

std::vector<std::string> Streams::StreamsNotifier::outputs() const {
    return inputs();
}

bool Streams::StreamsNotifier::want(States states) {
    // The maps are sorted by id, so walking them in step compares like with like; the size test
    // comes first because std::equal takes its length from `states` alone.
    const bool same = desired_ && desired_->size() == states.size() &&
                      std::equal(states.begin(), states.end(), desired_->begin(),
                                 [](const auto& a, const auto& b) {
                                     return a.first == b.first && sameValue(a.second, b.second);
                                 });
    if (same) {
        return false;
    }
    desired_ = std::move(states);
    evaluate();
    return true;
}

// Runs in a fixed order: write what differs, update the stream rows, derive B-mode from them, then
// publish the icons, the text and the two mode properties. It returns early without a model,
// wanted states or a bound reader.
void Streams::StreamsNotifier::evaluate() {
    Streams* const owner = model();
    if (owner == nullptr || !desired_ || !getInput_) {
        return;
    }
    // Copied: setting a row's activation must not walk the list it changes.
    std::vector<std::string> ids;
    for (const StreamItem& item : owner->items) {
        if (!item.id.empty()) {
            ids.push_back(item.id);
        }
    }
    for (const std::string& id : ids) {
        const OptionalValue input = getInput_(id);
        const auto value = present(input);
        if (!value) {
            continue;
        }
        const auto wanted = desired_->find(id);
        if (wanted != desired_->end() && !sameValue(wanted->second, *value)) {
            try {
                setOutput_(id, wanted->second, parameter::ChangingUnits::Disallow);
            } catch (const std::exception& e) {
                QOV_LOG(error) << "streams: cannot set stream '" << id << "': " << e.what();
                // Not wanted again, or every later evaluation would fail the same way.
                wanted->second = *value;
            }
        }
        // `input` was read before the write above, so the row shows the flag's earlier value until
        // a later evaluation reads the new one.
        owner->setActivated(id, isOn(input));
    }
    // Needs the updated rows: with one stream on, the B-mode row goes off; with none, it comes on.
    const bool anyStream =
        std::any_of(owner->items.begin(), owner->items.end(),
                    [](const StreamItem& i) { return i.activated && !i.id.empty(); });
    owner->setActivated(std::string(), !anyStream);
    QStringList icons;
    QString text;
    for (const StreamItem& item : owner->items) {
        if (item.activated) {
            icons << item.icon;
            // The text comes from the first active row, in list order, with a non-empty icon text,
            // while the icons cover each active row.
            if (text.isEmpty()) {
                text = item.iconText;
            }
        }
    }
    emit owner->streamsActive(icons);
    owner->setActiveText(text);
    // Looks at the wanted states, not the rows, so hasM and hasPW can change before the flags are
    // read back. A missing entry counts as off.
    const auto wants = [this](const char* id) {
        const auto it = desired_->find(id);
        return it != desired_->end() && std::holds_alternative<bool>(it->second) &&
               std::get<bool>(it->second);
    };
    owner->hasM_.set(wants("mModeEnabled"));
    owner->hasPW_.set(wants("pwModeEnabled"));
}

} // namespace qov::model

#include "moc_Streams.cpp"
