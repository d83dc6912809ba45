#pragma once

// Keeps the scanner's imaging context in step with the loaded application: one entry per
// "scripts" item of the application's control, the entry whose range holds the control's
// value current, its definitions loaded into the parameter collection, its equations
// evaluated against the parameters they read, and the results passed on through three
// change-filtered outputs. Lives on the GUI thread.

#include "core/meta/Producer.h"
#include "core/parameter/Definitions.h"
#include "core/parameter/Map.h"
#include "core/parameter/Path.h"
#include "core/parameter/Value.h"
#include "core/probe/BiopsyGeometry.h"
#include "core/probe/Probe.h"
#include "core/sequence/Blocks.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/scanning/Outputs.h"
#include "gui/workflow/NeedleWrapper.h"

#include <QObject>
#include <QString>

#include <boost/optional/optional.hpp>
#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qov {

class FunctionQueue;

namespace application {
struct Control;
struct Stream;
} // namespace application

namespace parameter {
class Collection;
}

class ContextSwitch : public QObject {
    Q_OBJECT

public:
    using ScriptProducerPtr = std::shared_ptr<const meta::Producer<sequence::Script>>;
    using SequencesProducerPtr = std::shared_ptr<const meta::Producer<sequence::Sequences>>;
    using BlocksProducerPtr = std::shared_ptr<const meta::Producer<sequence::Blocks>>;
    using ProbePtr = std::shared_ptr<const Probe>;
    using DefinitionsPtr = std::shared_ptr<const parameter::Definitions>;
    using ControlPtr = std::shared_ptr<const application::Control>;

    struct Entry {
        ScriptProducerPtr script;
        SequencesProducerPtr sequences;
        BlocksProducerPtr blocks;
        ProbePtr probe;
        /// With the control's parameter added.
        DefinitionsPtr definitions;
    };

    /// Shared with the watchers, which may outlive one entry.
    struct InputState {
        /// The equation inputs.
        std::map<std::string, parameter::ValueVariant> values;
        /// Parameter texts published with the script.
        parameter::Map texts;
        /// An evaluation is posted and has not run yet.
        bool pending = false;
    };

    /// `checkInputs`: a producer whose inputs are not all present yields no record.
    ContextSwitch(bool checkInputs, const std::shared_ptr<FunctionQueue>& queue,
                  QObject* parent = nullptr);
    ~ContextSwitch() override;

    /// The control must not be empty; the streams and the probe model are not used.
    void loaded(const ControlPtr& control,
                const std::shared_ptr<const std::vector<application::Stream>>& streams,
                const QString& probeModel);
    void clearApplication();

    // Filling entries from the stream parser; an index past the entries does nothing, an
    // empty required producer throws.
    void newSequences(std::size_t index, const ScriptProducerPtr& script,
                      const SequencesProducerPtr& sequences, const ProbePtr& probe,
                      const DefinitionsPtr& definitions);
    void updatedSequences(std::size_t index, const ScriptProducerPtr& script,
                          const SequencesProducerPtr& sequences);
    void newBlocks(std::size_t index, const ScriptProducerPtr& script,
                   const BlocksProducerPtr& blocks, const ProbePtr& probe,
                   const DefinitionsPtr& definitions);
    void updatedBlocks(std::size_t index, const ScriptProducerPtr& script,
                       const BlocksProducerPtr& blocks);
    void replaceSequences(std::size_t index, const SequencesProducerPtr& sequences);

    void biopsyChanged(const std::shared_ptr<const BiopsyGeometry>& biopsy);

    BlocksOutput& blocksOutput() { return outputs->blocks; }
    ScriptOutput& scriptOutput() { return outputs->script; }
    ProbeOutput& probeOutput() { return outputs->probe; }

    /// Produces the current entry's records and passes them to the outputs.
    void evaluate();
    void selectByValue(double value);
    void selectEntry(std::size_t index);

    /// Writes the text of the quantity under the path's name into the parameter texts.
    void setInput(const parameter::Path& path, double value, boost::optional<UnitType> unit);
    void eraseInput(const parameter::Path& path);

    void setControlValue(double value) { selectByValue(value); }
    void selectRange(std::size_t index) { selectEntry(index); }
    void refreshInputs();
    void unload() { clearApplication(); }
    void setBiopsy(const std::shared_ptr<const BiopsyGeometry>& biopsy) { biopsyChanged(biopsy); }

    std::size_t current() const noexcept { return current_; }
    std::size_t entryCount() const noexcept { return entries.size(); }
    const Entry& entry(std::size_t index) const { return entries.at(index); }
    double controlValue() const noexcept { return controlValue_; }
    const InputState& inputs() const noexcept { return *inputs_; }
    const std::vector<std::string>& neededNames() const noexcept { return neededNames_; }
    const std::vector<std::string>& parameterNames() const noexcept { return parameterNames_; }

    /// The value-change rule of the equation inputs: kind, text, flag, number or unit.
    static bool sameValue(const parameter::ValueVariant& a, const parameter::ValueVariant& b);

signals:
    void onError(QString message);

public slots:
    void newParameters(const qov::CollectionWrapper& parameters);
    void needleChanged(const qov::NeedleWrapper& needle);

private:
    void applyDefinitions(const Entry& entry);
    DefinitionsPtr controlDefinitions(const DefinitionsPtr& definitions) const;
    void linkNew();
    void rebuildNeeded(const Entry& entry, bool withSequences, bool withBlocks);
    template <class P>
    void appendInputs(const P& producer);
    void watchControl(const parameter::ValueVariant& value);
    void postedEvaluation();
    /// Evaluates; a failure is logged with the preset's name, reported, and empties the
    /// script output so that no set of the failing preset is uploaded.
    void evaluateOrHold();
    /// Loads the definitions of the entry at `index` into the collection. A failure is logged
    /// with the preset's name, reported, empties the script output and holds every evaluation
    /// until a later load succeeds; false then.
    bool loadOrHold(std::size_t index, const Entry& entry);
    /// Empties the script output and tells its consumers, whatever it held.
    void withdrawScript();
    std::string presetName(std::size_t index) const;
    void reportError(const std::exception& error);
    boost::signals2::connection watch(const std::string& name, bool text);

    bool checkInputs;
    bool firstLoad = false;
    double controlValue_ = 0.0;
    std::vector<Entry> entries;
    ControlPtr control;
    std::size_t current_ = 0;
    /// The current entry's definitions failed to load: nothing is evaluated.
    bool held_ = false;
    std::vector<std::string> parameterNames_;
    std::unordered_map<std::string, boost::signals2::scoped_connection> valueWatchers;
    std::unordered_map<std::string, boost::signals2::scoped_connection> parameterWatchers;
    boost::signals2::scoped_connection controlWatcher;
    std::shared_ptr<FunctionQueue> queue;
    std::shared_ptr<parameter::Collection> collection;
    std::shared_ptr<const workflow::Needle> needle;
    std::shared_ptr<const BiopsyGeometry> biopsy;
    std::shared_ptr<InputState> inputs_;
    std::vector<std::string> neededNames_;
    std::unique_ptr<Outputs> outputs;
};

} // namespace qov
