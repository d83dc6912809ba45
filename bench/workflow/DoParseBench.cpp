// Background parsing's own share of a load: reading every preset text of the largest sample
// control and submitting its jobs to a parser that never answers, beside plain QFile reads
// of the same files. The load should stay within 1.3 times the reads.

#include "core/probe/Registry.h"
#include "gui/application/Catalogue.h"
#include "gui/application/Paths.h"
#include "gui/workflow/DoParse.h"
#include "resources/Resources.h"

#include <QFile>
#include <QObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qov::workflow {
namespace {

/// Takes every request and never answers.
class SilentParser final : public Parser {
public:
    // The promise is a temporary dropped on return without a value being set. The texts are not
    // moved from, so they stay with the caller, and their release is part of the caller's cost.
    // The other requests work the same way.
    Result<meta::Producer<sequence::Script>> script(std::vector<std::string>&&) override {
        return Promise<Error, meta::Producer<sequence::Script>>().future();
    }
    Result<meta::Producer<sequence::Sequences>> sequences(std::vector<std::string>&&) override {
        return Promise<Error, meta::Producer<sequence::Sequences>>().future();
    }
    Result<meta::Producer<sequence::Blocks>> blocks(std::vector<std::string>&&) override {
        return Promise<Error, meta::Producer<sequence::Blocks>>().future();
    }
    Result<Probe> probe(std::vector<std::string>&&) override {
        return Promise<Error, Probe>().future();
    }
    Result<parameter::Definitions> parameters(std::vector<std::string>&&) override {
        return Promise<Error, parameter::Definitions>().future();
    }
};

/// The control of the sample tree naming the most preset files, with its first model and
/// that model's streams, all of them active.
struct Largest {
    // The resources are initialised before the catalogue is asked for anything. The search then
    // counts the files of each control and keeps the best one so far.
    Largest() {
        resources::initialise();
        std::size_t most = 0;
        for (const QString& id : application::all()) {
            const Application& app = application::find(id);
            for (const application::Control& c : app.control) {
                std::size_t files = 0;
                for (const application::Script& s : c.scripts) {
                    // A file named by two scripts of a control counts twice, just as paths() lists
                    // it twice.
                    files += s.script.size() + s.sequences.size() + s.parameters.size();
                }
                // The comparison is strict, so on a tie the control found first stays. A control
                // without probe models is passed over, because front() needs an element.
                if (files > most && !c.probeModels.empty()) {
                    most = files;
                    // The control is copied into shared ownership, as loaded() is given shared
                    // pointers and not references into the catalogue.
                    control = std::make_shared<const application::Control>(c);
                    model = c.probeModels.front();
                    streams = std::make_shared<const std::vector<application::Stream>>(
                        application::streamsFor(app, model));
                }
            }
        }
        // These icons are what onStreamsActive gets, which makes all the streams count as active.
        for (const application::Stream& s : *streams) {
            icons << s.icon;
        }
    }

    /// Every file that a load reads, in reading order, each stream file once.
    std::vector<QString> paths() const {
        // ":" is the root of Qt's resource system, so the baseline reads embedded files and not
        // the disk.
        const QDir root(QStringLiteral(":"));
        std::vector<QString> result;
        // Streams may name the same file, and the sets fold those repeats. They also sort, so
        // stream files come in name order within their group, while the control's own files keep
        // the order of its scripts.
        std::set<QString> streamParameters;
        std::set<QString> streamScripts;
        std::set<QString> streamSequences;
        for (const application::Stream& s : *streams) {
            streamParameters.insert(s.parameters.begin(), s.parameters.end());
            streamScripts.insert(s.script.begin(), s.script.end());
            streamSequences.insert(s.sequences.begin(), s.sequences.end());
        }
        for (const QString& name : streamParameters) {
            result.push_back(application::parametersPath(root, name));
        }
        result.push_back(probe::definitionPath(root, model));
        // The adapter is optional and adds one path only when the control names one.
        if (control->adapter) {
            result.push_back(probe::adapterPath(root, model, *control->adapter));
        }
        for (const application::Script& s : control->scripts) {
            for (const QString& name : s.script) {
                result.push_back(application::scriptPath(root, name));
            }
            for (const QString& name : s.sequences) {
                result.push_back(application::sequencesPath(root, name));
            }
            for (const QString& name : s.parameters) {
                result.push_back(application::parametersPath(root, name));
            }
        }
        for (const QString& name : streamScripts) {
            result.push_back(application::scriptPath(root, name));
        }
        for (const QString& name : streamSequences) {
            result.push_back(application::sequencesPath(root, name));
        }
        return result;
    }

    ControlPtr control;
    QString model;
    StreamsPtr streams;
    QStringList icons;
};

/// The baseline.
void readPresetFiles(benchmark::State& state) {
    const Largest largest;
    // The path list is built before the loop, so the search and the path building stay out of the
    // timing.
    const std::vector<QString> paths = largest.paths();
    for (auto _ : state) {
        for (const QString& path : paths) {
            // A new QFile for each path puts opening and closing into the measured time, along
            // with the read.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                // SkipWithError only marks the run as failed; the return is needed to leave the
                // loop.
                state.SkipWithError("a preset file is missing");
                return;
            }
            benchmark::DoNotOptimize(file.readAll());
        }
    }
    state.counters["files"] = static_cast<double>(paths.size());
}
BENCHMARK(readPresetFiles);

void loadedLargestControl(benchmark::State& state) {
    const Largest largest;
    // Declared before the parser object, so it is destroyed after the queue's user is gone.
    QObject target;
    DoParse parse(FunctionQueue::create(&target), std::make_unique<SilentParser>());
    // Set once ahead of the loop, so that activating the streams is not timed and each load finds
    // them active.
    parse.onStreamsActive(largest.icons);
    for (auto _ : state) {
        // Each pass hands over the same control, streams and model, so the passes differ only in
        // the state that DoParse keeps between them.
        parse.loaded(largest.control, largest.streams, largest.model);
    }
}
BENCHMARK(loadedLargestControl);

} // namespace
} // namespace qov::workflow
