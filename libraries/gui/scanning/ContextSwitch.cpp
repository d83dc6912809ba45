/*
 * Turns the control's position and the parameters' values into the records that the three outputs
 * hand on. Selecting an entry, or receiving new producers for the current one, runs a fixed chain:
 * collect the names its equations read, load its definitions, copy and watch the named parameters,
 * then evaluate. Later parameter changes go into the shared input state and post an evaluation
 * through the queue. An evaluation passes on the probe first, then the blocks, and goes on to the
 * script, sequences and texts unless the blocks output's update returns true. For the control to
 * be followed, newParameters() must have supplied a collection before loaded() is called.
 */
#include "gui/scanning/ContextSwitch.h"

#include "core/display/DisplayControls.h"
#include "core/log/Log.h"
#include "core/parameter/Collection.h"
#include "core/parameter/Groups.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/parameter/ValueText.h"
#include "core/sequence/Compression.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/application/Control.h"
#include "gui/scanning/AddInputs.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

namespace qov {

namespace {

using parameter::ValueVariant;

// Joins nine name lists into the one that newParameters() watches as texts. A name found in two
// lists does no harm, since the watchers are keyed by name and the second connection replaces the
// first.
std::vector<std::string> fixedParameterNames() {
    std::vector<std::string> names;
    for (auto&& group :
         {parameter::colorMetricsNames(), parameter::colorRoiNames(), parameter::colorMapNames(),
          parameter::needleMapNames(), parameter::vibroMapNames(), parameter::strainMetricsNames(),
          parameter::strainRoiNames(), parameter::strainMapNames(), parameter::compoundNames()}) {
        names.insert(names.end(), group.begin(), group.end());
    }
    return names;
}

// Called just before the matching assignment, so a null pointer is refused while the entry still
// holds its former producer. A null script gives "Null script producer given."
template <class P>
void requireProducer(const P& producer, const char* kind) {
    if (!producer) {
        throw std::runtime_error(std::string("Null ") + kind + " producer given.");
    }
}

/// Evaluates a producer into a shared record; empty without a producer, or with
/// `checkInputs` when an equation lacks an input.
template <class T, class Adjust>
std::shared_ptr<const T> produce(const std::shared_ptr<const meta::Producer<T>>& producer,
                                 const parameter::InputMap& values, bool checkInputs,
                                 Adjust&& adjust) {
    if (!producer) {
        return nullptr;
    }
    // A producer without an equation tree has no inputs to check and is evaluated even with
    // checkInputs set.
    if (checkInputs && producer->tree && !producer->tree->canEvaluate(values)) {
        return nullptr;
    }
    // The record stays writable just long enough for adjust to change it; callers receive it as
    // const and may share it.
    auto record = std::make_shared<T>(producer->produce(values));
    adjust(*record);
    return record;
}

template <class T>
std::shared_ptr<const T> produce(const std::shared_ptr<const meta::Producer<T>>& producer,
                                 const parameter::InputMap& values, bool checkInputs) {
    return produce(producer, values, checkInputs, [](T&) {});
}

/// Stores a changed parameter into the shared input state and posts one evaluation per
/// burst of changes.
class InputWatcher {
public:
    using Post = WeakFunctionPost<ContextSwitch, std::function<void(ContextSwitch*)>>;

    InputWatcher(std::shared_ptr<ContextSwitch::InputState> state, Post post, bool text)
        : state_(std::move(state)), post_(std::move(post)), text_(text) {}

    void operator()(const std::string& name, const ValueVariant& value) const {
        // store() has to come first in the condition: a change that arrives while an evaluation is
        // pending must still be kept, although it posts nothing. Three changes before the queue
        // runs give three stored values and one evaluation.
        if (store(name, value) && !state_->pending) {
            state_->pending = true;
            post_();
        }
    }

private:
    // Returns true when the name is new or its content differs, so setting a parameter to the
    // value it already has causes no evaluation. Texts are compared as formatted strings, so a
    // change that valueText() does not show counts as none.
    bool store(const std::string& name, const ValueVariant& value) const {
        if (text_) {
            std::string text = parameter::valueText(value);
            const auto [at, inserted] = state_->texts.try_emplace(name, text);
            if (inserted || at->second == text) {
                return inserted;
            }
            at->second = std::move(text);
            return true;
        }
        const auto [at, inserted] = state_->values.try_emplace(name, value);
        if (inserted || ContextSwitch::sameValue(at->second, value)) {
            return inserted;
        }
        at->second = value;
        return true;
    }

    std::shared_ptr<ContextSwitch::InputState> state_;
    Post post_;
    bool text_;
};

// The keys are views, so they must outlive the path; the callers here pass string literals.
const parameter::Path needlePath(std::vector<std::string_view> keys) {
    return {std::move(keys), "needle "};
}

} // namespace

// Starts with one empty entry, and current_ is 0, so producers delivered for index 0 are taken and
// evaluated even before an application is loaded.
ContextSwitch::ContextSwitch(bool checkInputs_, const std::shared_ptr<FunctionQueue>& queue_,
                             QObject* parent)
    : QObject(parent), checkInputs(checkInputs_), entries(1),
      parameterNames_(fixedParameterNames()), queue(queue_),
      inputs_(std::make_shared<InputState>()), outputs(std::make_unique<Outputs>()) {
    registerParameterTypes();
}

// The outputs go first, while the entries, inputs and watchers still exist.
ContextSwitch::~ContextSwitch() {
    outputs.reset();
}

// Quantities are compared without conversion: the same length given in two units counts as a
// change. The index check comes first so that std::get below finds the kind it asks for.
bool ContextSwitch::sameValue(const ValueVariant& a, const ValueVariant& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* left = std::get_if<Quantity>(&a)) {
        const auto& right = std::get<Quantity>(b);
        return left->value == right.value && left->unit == right.unit;
    }
    return a == b;
}

// Throws on an empty control before anything is changed. Otherwise it empties the outputs, sizes
// the entries to the control's scripts and selects the start value's entry. The producers arrive
// later, through newSequences() or newBlocks().
void ContextSwitch::loaded(const ControlPtr& control_,
                           const std::shared_ptr<const std::vector<application::Stream>>&,
                           const QString&) {
    if (!control_) {
        throw std::invalid_argument("ContextSwitch::loaded needs a control");
    }
    outputs->blocks.update(0, nullptr, nullptr);
    // The consumers drop the last application's set: the screen no longer shows it, and the
    // new application's set may never come.
    withdrawScript();
    control = control_;
    entries.assign(control->scripts.size(), Entry{});
    controlValue_ = -1.0;
    firstLoad = true;
    held_ = false;
    // One past the last index, so that selecting entry 0 is not dropped as a repeat of the former
    // application's selection.
    current_ = entries.size();
    // The start entry is selected before the control is watched, so the watcher only deals with
    // later moves.
    selectByValue(control->start);
    if (collection) {
        controlWatcher =
            collection->get(control->id)
                ->valueChanged.connect(
                    [this](const std::string&, const ValueVariant& value) { watchControl(value); });
    }
}

// The watchers are cut first so that no parameter change reaches an application that is being
// taken down. With the entries gone every index is out of range, so late deliveries and posted
// evaluations return at once. The text watchers stay, as they belong to the collection and not to
// the application.
void ContextSwitch::clearApplication() {
    valueWatchers.clear();
    controlWatcher.disconnect();
    outputs->blocks.update(0, nullptr, nullptr);
    withdrawScript();
    control.reset();
    entries.clear();
    held_ = false;
}

void ContextSwitch::selectByValue(double value) {
    if (value == controlValue_) {
        return;
    }
    // Stored before the range search because applyDefinitions() loads this value as the control's
    // parameter. If the load reports the same value back through watchControl(), the comparison
    // above ends the round trip.
    controlValue_ = value;
    if (!control || control->scripts.empty()) {
        return;
    }
    const auto& scripts = control->scripts;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const bool last = i + 1 == scripts.size();
        // Ranges include their lower end and exclude their upper one, except that the last has no
        // upper limit. With 0 to 5 and 5 to 10, the value 5 selects index 1, and so does 12. A
        // value below the first range, or in a gap, leaves the current entry as it is.
        if (scripts[i].from <= value && (last || scripts[i].to > value)) {
            selectEntry(i);
            return;
        }
    }
}

// The load precedes linkNew(), which copies the values the load has just put into the collection.
// If the load fails, nothing is linked or evaluated.
void ContextSwitch::selectEntry(std::size_t index) {
    if (index == current_ || index >= entries.size()) {
        return;
    }
    current_ = index;
    // A copy, because the load can move the control and so change the current entry while this one
    // is still in use.
    const Entry entry = entries[index];
    rebuildNeeded(entry, true, true);
    if (!loadOrHold(index, entry)) {
        return;
    }
    linkNew();
    evaluateOrHold();
}

template <class P>
void ContextSwitch::appendInputs(const P& producer) {
    if (producer && producer->tree) {
        producer->tree->collectInputs(neededNames_);
    }
}

// Starts the list afresh with the user control names, because evaluate() reads those whatever the
// equations use. The flags choose which producers add their inputs; the script's are included in
// both cases.
void ContextSwitch::rebuildNeeded(const Entry& entry, bool withSequences, bool withBlocks) {
    neededNames_ = UserControlsCalc::names("");
    appendInputs(entry.script);
    if (withBlocks) {
        appendInputs(entry.blocks);
    }
    if (withSequences) {
        appendInputs(entry.sequences);
    }
}

// An entry filled this way works without blocks, so older ones are dropped and their inputs left
// out. For an entry that is not current the producers are only stored; its definitions are loaded
// once it is selected.
void ContextSwitch::newSequences(std::size_t index, const ScriptProducerPtr& script,
                                 const SequencesProducerPtr& sequences, const ProbePtr& probe,
                                 const DefinitionsPtr& definitions) {
    if (index >= entries.size()) {
        return;
    }
    Entry& entry = entries[index];
    entry.blocks.reset();
    requireProducer(script, "script");
    entry.script = script;
    requireProducer(sequences, "sequences");
    entry.sequences = sequences;
    entry.probe = probe;
    entry.definitions = controlDefinitions(definitions);
    if (index == current_) {
        const Entry copy = entry;
        rebuildNeeded(copy, true, false);
        if (!loadOrHold(index, copy)) {
            return;
        }
        linkNew();
        evaluateOrHold();
    }
}

// Takes over new equations but keeps the probe and definitions, so nothing is loaded and the
// parameters keep their present values. An entry held after a failed load therefore stays held.
void ContextSwitch::updatedSequences(std::size_t index, const ScriptProducerPtr& script,
                                     const SequencesProducerPtr& sequences) {
    if (index >= entries.size()) {
        return;
    }
    Entry& entry = entries[index];
    entry.blocks.reset();
    requireProducer(script, "script");
    entry.script = script;
    requireProducer(sequences, "sequences");
    entry.sequences = sequences;
    if (index == current_) {
        rebuildNeeded(entry, true, false);
        linkNew();
        evaluateOrHold();
    }
}

// Keeps the sequences the entry already has but leaves their inputs out of the needed names;
// replaceSequences() adds those of the producer it is given.
void ContextSwitch::newBlocks(std::size_t index, const ScriptProducerPtr& script,
                              const BlocksProducerPtr& blocks, const ProbePtr& probe,
                              const DefinitionsPtr& definitions) {
    if (index >= entries.size()) {
        return;
    }
    Entry& entry = entries[index];
    requireProducer(script, "script");
    entry.script = script;
    requireProducer(blocks, "blocks");
    entry.blocks = blocks;
    entry.probe = probe;
    entry.definitions = controlDefinitions(definitions);
    if (index == current_) {
        const Entry copy = entry;
        rebuildNeeded(copy, false, true);
        if (!loadOrHold(index, copy)) {
            return;
        }
        linkNew();
        evaluateOrHold();
    }
}

// Like newBlocks() but without a load: the probe, the definitions and a possible hold stay as they
// are.
void ContextSwitch::updatedBlocks(std::size_t index, const ScriptProducerPtr& script,
                                  const BlocksProducerPtr& blocks) {
    if (index >= entries.size()) {
        return;
    }
    Entry& entry = entries[index];
    requireProducer(script, "script");
    entry.script = script;
    requireProducer(blocks, "blocks");
    entry.blocks = blocks;
    if (index == current_) {
        rebuildNeeded(entry, false, true);
        linkNew();
        evaluateOrHold();
    }
}

// Unlike updatedSequences() this keeps the blocks and the script. The new inputs are appended to
// the needed names, so those of the former sequences stay watched until the next rebuild.
void ContextSwitch::replaceSequences(std::size_t index, const SequencesProducerPtr& sequences) {
    if (index >= entries.size()) {
        return;
    }
    requireProducer(sequences, "sequences");
    entries[index].sequences = sequences;
    if (index == current_) {
        appendInputs(sequences);
        linkNew();
        evaluateOrHold();
    }
}

// Works on a copy because the given definitions are shared and const. Without a control they are
// returned unchanged.
ContextSwitch::DefinitionsPtr
ContextSwitch::controlDefinitions(const DefinitionsPtr& definitions) const {
    if (!control || !definitions) {
        return definitions;
    }
    auto copy = std::make_shared<parameter::Definitions>(*definitions);
    // Ties the assigned parameter to the control. With the id "zoom" and assign "level",
    // params["level"] becomes "{zoom}", replacing any earlier text, and "zoom" itself is defined
    // below with the control's units and range.
    copy->params[control->assign] = "{" + control->id + "}";
    parameter::Info info;
    info.id = control->id;
    info.description = control->assign;
    info.units = control->units;
    info.min = control->from;
    info.max = control->to;
    copy->definitions.push_back(std::move(info));
    return copy;
}

// Without a collection, definitions or a probe there is nothing to load. That is not a failure,
// and loadOrHold() then returns true.
void ContextSwitch::applyDefinitions(const Entry& entry) {
    if (!collection || !entry.definitions || !entry.probe) {
        return;
    }
    parameter::InputMap overrides;
    // Target depth comes from the control, automatic gain from the user.
    parameter::addInputs(overrides, UserControlsCalc{}, "",
                         [](std::size_t index) { return index == 3 || index > 4; });
    parameter::addInputs(overrides, DisplayControls{}, "");
    parameter::addInputs(overrides, *entry.probe, "probe::");
    if (control) {
        // Hands the load the position that selected this entry, in the control's own units.
        overrides[control->id] = Quantity(controlValue_, control->units);
    }
    // The local pointer keeps the collection alive should a callback during the load replace the
    // member.
    const auto target = collection;
    const bool initial = firstLoad;
    // Cleared before the call, so a load started from within this one is not treated as the
    // initial one.
    firstLoad = false;
    target->load(*entry.definitions, overrides, initial);
}

// Only loads the definitions again; it neither relinks nor evaluates by itself.
void ContextSwitch::refreshInputs() {
    if (current_ < entries.size()) {
        loadOrHold(current_, entries[current_]);
    }
}

boost::signals2::connection ContextSwitch::watch(const std::string& name, bool text) {
    InputWatcher::Post post(queue, this, [](ContextSwitch* target) { target->postedEvaluation(); });
    return collection->get(name)->valueChanged.connect(InputWatcher(inputs_, post, text));
}

// Brings the value watchers in line with neededNames_. If the names go from a and b to b and c,
// then a's watcher is removed, b's is renewed and c's is added.
void ContextSwitch::linkNew() {
    if (!collection || neededNames_.empty()) {
        return;
    }
    for (const std::string& name : neededNames_) {
        // The present value is copied in because the watcher reports later changes only. An empty
        // parameter writes nothing.
        const auto& parameter = collection->get(name);
        if (!parameter->isEmpty()) {
            ValueVariant value = parameter->toVariant();
            const auto [at, inserted] = inputs_->values.try_emplace(name, value);
            if (!inserted && !sameValue(at->second, value)) {
                at->second = std::move(value);
            }
        }
        // Assigning to a scoped connection disconnects the one it held, so relinking a name does
        // not leave two watchers storing the same change.
        valueWatchers[name] = watch(name, false);
    }
    for (auto it = valueWatchers.begin(); it != valueWatchers.end();) {
        if (std::find(neededNames_.begin(), neededNames_.end(), it->first) == neededNames_.end()) {
            // Erasing the scoped connection also disconnects it. The stored value stays in the
            // input state.
            it = valueWatchers.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes the present texts directly and evaluates nothing itself. The equation inputs are attached
// to the new collection at the next linkNew().
void ContextSwitch::newParameters(const qov::CollectionWrapper& parameters) {
    collection = parameters.collection;
    if (!collection) {
        parameterWatchers.clear();
        return;
    }
    for (const std::string& name : parameterNames_) {
        const auto& parameter = collection->get(name);
        if (!parameter->isEmpty()) {
            inputs_->texts[name] = parameter::valueText(parameter->toVariant());
        }
        parameterWatchers[name] = watch(name, true);
    }
}

// Starts no evaluation, so a caller can write several texts and evaluate once at the end.
void ContextSwitch::setInput(const parameter::Path& path, double value,
                             boost::optional<UnitType> unit) {
    inputs_->texts[parameter::pathName(path)] = parameter::valueText(Quantity(value, unit));
}

void ContextSwitch::eraseInput(const parameter::Path& path) {
    inputs_->texts.erase(parameter::pathName(path));
}

void ContextSwitch::needleChanged(const qov::NeedleWrapper& wrapper) {
    try {
        needle = wrapper.needle;
        // All six texts are erased first because some are optional: after a needle with a throw
        // distance, one without it must not leave the old distance behind.
        for (auto&& keys : std::vector<std::vector<std::string_view>>{{"errorMargin"},
                                                                      {"gauge"},
                                                                      {"size", "aperture"},
                                                                      {"size", "tip"},
                                                                      {"size", "length"},
                                                                      {"size", "throw distance"}}) {
            eraseInput(needlePath(keys));
        }
        if (needle && needle->geometry) {
            const auto& geometry = *needle->geometry;
            setInput(needlePath({"errorMargin"}), geometry.errorMargin, UnitType::mm);
            if (geometry.gauge) {
                setInput(needlePath({"gauge"}), *geometry.gauge, boost::none);
            }
            if (const auto& size = geometry.size) {
                setInput(needlePath({"size", "aperture"}), size->aperture, UnitType::mm);
                setInput(needlePath({"size", "tip"}), size->tip, UnitType::mm);
                setInput(needlePath({"size", "length"}), size->length, UnitType::mm);
                if (size->throwDistance) {
                    setInput(needlePath({"size", "throw distance"}), *size->throwDistance,
                             UnitType::mm);
                }
            }
        }
        evaluateOrHold();
    } catch (const std::exception& error) {
        reportError(error);
    }
}

// A biopsy geometry writes all four texts, so they need erasing only when there is none.
void ContextSwitch::biopsyChanged(const std::shared_ptr<const BiopsyGeometry>& biopsy_) {
    try {
        biopsy = biopsy_;
        const auto path = [](std::string_view key) { return parameter::Path{{key}, "biopsy "}; };
        if (biopsy) {
            setInput(path("x origin"), biopsy->xOrigin, UnitType::mm);
            setInput(path("y origin"), biopsy->yOrigin, UnitType::mm);
            setInput(path("width"), biopsy->width, UnitType::mm);
            setInput(path("angle"), biopsy->angle, UnitType::degrees);
        } else {
            for (const char* key : {"x origin", "y origin", "width", "angle"}) {
                eraseInput(path(key));
            }
        }
        evaluateOrHold();
    } catch (const std::exception& error) {
        reportError(error);
    }
}

void ContextSwitch::watchControl(const ValueVariant& value) {
    try {
        if (!control) {
            return;
        }
        // Converted to the control's units because the script ranges are compared as plain
        // numbers.
        selectByValue(parameter::getQuantity(value).valueIn(control->units));
    } catch (const std::exception& error) {
        reportError(error);
    }
}

void ContextSwitch::postedEvaluation() {
    evaluateOrHold();
}

// Unlike a failed load, a failed evaluation sets no hold, so the next one, for example after a
// parameter change, tries again.
void ContextSwitch::evaluateOrHold() {
    try {
        evaluate();
    } catch (const std::exception& error) {
        // Runs inside posted events and parser deliveries, where a throw would end the
        // event loop: the failing preset is named, and nothing of it reaches the scanner.
        QOV_LOG(error) << "Unable to evaluate the preset " << presetName(current_) << ": "
                       << error.what();
        withdrawScript();
        reportError(error);
    }
}

bool ContextSwitch::loadOrHold(std::size_t index, const Entry& entry) {
    try {
        applyDefinitions(entry);
    } catch (const std::exception& error) {
        // Parser deliveries and the control's watcher run from the event loop, where a throw
        // would end the program. What the failed load left in the collection is no preset:
        // nothing is evaluated from it until a load succeeds. Named by the entry loaded: the
        // load may have moved the control, and the current entry with it.
        QOV_LOG(error) << "Unable to load the preset " << presetName(index) << ": " << error.what();
        held_ = true;
        withdrawScript();
        reportError(error);
        return false;
    }
    // Also reached when there was nothing to load, so moving to an entry without definitions lifts
    // the hold left by another.
    held_ = false;
    return true;
}

// The output's update passes on changes only, so the signal is also raised directly: consumers
// hear of the withdrawal even if the output was already empty. They must accept being told more
// than once.
void ContextSwitch::withdrawScript() {
    outputs->script.update(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    outputs->script.signal()(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Names the preset for the log. Control "zoom", entry 1, gives "'zoom' 1 (script a; sequences b,
// c; parameters d)"; without a matching script it is "of entry 1".
std::string ContextSwitch::presetName(std::size_t index) const {
    if (!control || index >= control->scripts.size()) {
        return "of entry " + std::to_string(index);
    }
    const auto join = [](const std::vector<QString>& names) {
        return QStringList(names.begin(), names.end()).join(QStringLiteral(", ")).toStdString();
    };
    const application::Script& selection = control->scripts[index];
    return "'" + control->id + "' " + std::to_string(index) + " (script " + join(selection.script) +
           "; sequences " + join(selection.sequences) + "; parameters " +
           join(selection.parameters) + ")";
}

void ContextSwitch::reportError(const std::exception& error) {
    emit onError(QString::fromUtf8(error.what()));
}

// Returns early after an application was cleared or while a failed load holds the entry.
// Exceptions from the producers pass through to the caller; evaluateOrHold() is the variant that
// catches them.
void ContextSwitch::evaluate() {
    if (current_ >= entries.size() || held_) {
        return;
    }
    // A copy: consumers of the outputs may call back into the object.
    const Entry entry = entries[current_];
    const auto index = static_cast<unsigned long>(current_);
    outputs->probe.update(entry.probe);
    // Cleared before anything is produced, so a change made by a consumer during this pass posts a
    // new evaluation, and a throwing producer does not leave the flag set.
    inputs_->pending = false;
    const auto& values = inputs_->values;
    const auto blocks = produce(entry.blocks, values, checkInputs);
    // A true result ends the pass here, before the script and sequences are produced or sent.
    if (outputs->blocks.update(index, blocks, entry.probe)) {
        return;
    }
    const auto script = produce(entry.script, values, checkInputs);
    const auto sequences =
        produce(entry.sequences, values, checkInputs,
                [](sequence::Sequences& produced) { sequence::compressRepeatingEvents(produced); });
    std::shared_ptr<const UserControlsCalc> userControls;
    // The pointer stays null when the user controls cannot be read from the inputs; the rest is
    // still sent.
    if (const auto read = parameter::readUserControlsCalc(values, "")) {
        userControls = std::make_shared<const UserControlsCalc>(*read);
    }
    // A snapshot, so texts changed later do not alter the map consumers already hold.
    const auto texts = std::make_shared<const parameter::Map>(inputs_->texts);
    outputs->script.update(script, sequences, entry.probe, blocks, userControls, texts);
}

} // namespace qov

#include "moc_ContextSwitch.cpp"
