// Every shipped application, for every scanner model it names, wired as the scanning session
// wires it: the loader, the background parser over the embedded presets and the context
// switch over the main parameter context. Each selection of the control must evaluate into a
// set the scanner can take, with no error; and every set a user can choose (each selection
// with no stream, each stream alone and each with the streams it works with) must be taken
// by the simulated scanner, as an upload over the in-process driver hands it on, and image;
// and at the ends and middle of each selection's range, the image must follow the control
// (behind a flat adapter, as drawn: the depth label and the view fitted to the image).

#include "gui/scanning/BlockSequences.h"
#include "gui/scanning/ContextSwitch.h"

#include "core/image/FrameTag.h"
#include "core/image/MapSettings.h"
#include "core/parameter/Collection.h"
#include "core/probe/Probe.h"
#include "core/probe/ScannerGeometry.h"
#include "core/scanconvert/ScanGeometry.h"
#include "core/simulator/FrameGenerator.h"
#include "core/simulator/Frames.h"
#include "core/simulator/tests/Signals.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/FunctionQueue.h"
#include "gui/application/Catalogue.h"
#include "gui/parameter/ParameterProvider.h"
#include "gui/workflow/DoParse.h"
#include "gui/workflow/Loader.h"
#include "resources/Resources.h"

#include <QFile>
#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qov {
namespace {

/// The models an application names, in its probe list or in a control's.
std::set<QString> modelsOf(const Application& application) {
    std::set<QString> models;
    for (const auto& probe : application.probes) {
        models.insert(probe.model);
    }
    for (const auto& control : application.control) {
        models.insert(control.probeModels.begin(), control.probeModels.end());
    }
    return models;
}

/// The scanning session's wiring of one application at a time.
struct Session {
    Session() {
        resources::initialise();
        provider.setContexts({parameter::ContextInfo{parameter::Context::main, {}}});
        collection = provider.buildContext(parameter::Context::main)->wrapper().collection;
        // The user's automatic gain, which no preset holds.
        collection->get("autoGainEnabled")->setValue(false);
        QObject::connect(
            &loader, &workflow::Loader::controlLoaded,
            [this](const ControlPtr& loaded, const StreamsPtr& offered, const QString& model) {
                control = loaded;
                streams = offered;
                delivered = 0;
                context.loaded(loaded, offered, model);
                parse.loaded(loaded, offered, model);
            });
        const auto count = [this] { ++delivered; };
        const auto countUpdate = [this] { ++updated; };
        QObject::connect(&parse, &workflow::DoParse::newSequences, &context,
                         &ContextSwitch::newSequences);
        QObject::connect(&parse, &workflow::DoParse::newBlocks, &context,
                         &ContextSwitch::newBlocks);
        QObject::connect(&parse, &workflow::DoParse::updatedSequences, &context,
                         &ContextSwitch::updatedSequences);
        QObject::connect(&parse, &workflow::DoParse::updatedBlocks, &context,
                         &ContextSwitch::updatedBlocks);
        QObject::connect(&parse, &workflow::DoParse::newSequences, count);
        QObject::connect(&parse, &workflow::DoParse::newBlocks, count);
        QObject::connect(&parse, &workflow::DoParse::updatedSequences, countUpdate);
        QObject::connect(&parse, &workflow::DoParse::updatedBlocks, countUpdate);
        feed = feedBlockSequences(context, queue);
        context.newParameters(CollectionWrapper{collection});
    }

    /// Loads the application for the model and waits for every selection's records; false
    /// when no control came or an error was logged first.
    bool load(const QString& id, const QString& model, const test::LogRecords& logged) {
        // Streams switched on for the last application are off for the next.
        activate({});
        control.reset();
        auto workflow = std::make_shared<workflow::Workflow>();
        workflow->application = id;
        loader.loadApplication(workflow, model, QStringLiteral("SN-1"));
        return control && test::processUntil([&] {
                   return delivered >= control->scripts.size() || !logged.texts().empty();
               });
    }

    /// Switches exactly these streams on, as the streams menu does: their flags in the
    /// collection, then the parser for their files; waits until every selection is parsed
    /// again.
    bool activate(const std::vector<application::Stream>& active) {
        QStringList icons;
        for (const auto& stream : active) {
            icons << stream.icon;
        }
        if (icons == parse.activeIcons()) {
            return true;
        }
        updated = 0;
        parse.onStreamsActive(icons);
        return !control || test::processUntil([&] { return updated >= control->scripts.size(); });
    }

    /// Moves the user control to the middle of the selection's range.
    void select(std::size_t index, const std::vector<application::Stream>& active) {
        const auto& selection = control->scripts[index];
        set((selection.from + selection.to) / 2, active);
    }

    /// Moves the user control to `value`; the active streams' flags, which a new selection's
    /// presets reset, are switched on again.
    void set(double value, const std::vector<application::Stream>& active) {
        collection->get(control->id)->setValue(Quantity(value, control->units));
        test::drainEvents();
        for (const auto& stream : *streams) {
            const bool on = std::any_of(active.begin(), active.end(),
                                        [&](const auto& a) { return a.id == stream.id; });
            collection->get(stream.id)->setValue(on);
        }
        test::drainEvents();
    }

    QObject target;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    ParameterProvider provider{QSizeF(640, 480), queue};
    std::shared_ptr<parameter::Collection> collection;
    workflow::Loader loader;
    workflow::DoParse parse{queue};
    ContextSwitch context{false, queue};
    ControlPtr control;
    StreamsPtr streams;
    std::size_t delivered = 0;
    std::size_t updated = 0;
    boost::signals2::scoped_connection feed;
};

TEST(ShippedApplications, EverySelectionForEveryModelEvaluatesIntoASetWithoutError) {
    Session session;
    auto& context = session.context;
    QSignalSpy errors(&context, &ContextSwitch::onError);
    const test::LogRecords logged(log::Level::error);

    std::set<std::string> run;
    for (const QString& id : application::all()) {
        for (const QString& model : modelsOf(application::find(id))) {
            const std::string name = id.toStdString() + " for " + model.toStdString();
            SCOPED_TRACE(name);
            ASSERT_TRUE(session.load(id, model, logged)) << "no control loaded";
            const auto& control = session.control;
            for (std::size_t i = 0; i < control->scripts.size(); ++i) {
                SCOPED_TRACE("selection " + std::to_string(i));
                const auto& selection = control->scripts[i];
                // The user moves the control into the selection's range.
                const double value = (selection.from + selection.to) / 2;
                session.collection->get(control->id)->setValue(Quantity(value, control->units));
                test::drainEvents();
                EXPECT_EQ(context.current(), i);
                const auto& [script, sequences, probe, blocks, controls, texts] =
                    context.scriptOutput().last();
                std::ignore = blocks;
                EXPECT_TRUE(script && sequences && probe && controls && texts)
                    << "the selection yields no set the scanner takes";
                EXPECT_TRUE(controls && controls->targetDepth == value)
                    << "the set is not the selection's";
                EXPECT_EQ(errors.count(), 0) << errors.value(0).value(0).toString().toStdString();
                EXPECT_EQ(logged.texts(), std::vector<std::string>{});
                if (HasFailure()) {
                    return;
                }
            }
            run.insert(name);
        }
    }
    // The sample content names both made-up arrays; the curved one runs in several.
    EXPECT_TRUE(run.count("sample for C3") && run.count("sample for L7") &&
                run.count("sampleLinear for C3") && run.count("sample_hfr for C3"));
}

/// The sets of streams a user can have on together. Switching a stream on keeps only the
/// active streams it works with, so a set can be reached when some order of switching its
/// streams on builds it. Smaller sets first.
std::vector<std::vector<application::Stream>>
streamSets(const std::vector<application::Stream>& offered) {
    const std::size_t n = offered.size();
    const auto keeps = [&](std::size_t last, std::size_t other) {
        const auto& with = offered[last].worksWith;
        return std::find(with.begin(), with.end(), offered[other].id) != with.end();
    };
    // Each mask's subsets are smaller numbers, so they are decided before it.
    std::vector<bool> reachable(std::size_t{1} << n, false);
    reachable[0] = true;
    for (std::size_t mask = 1; mask < reachable.size(); ++mask) {
        for (std::size_t last = 0; last < n && !reachable[mask]; ++last) {
            const std::size_t rest = mask & ~(std::size_t{1} << last);
            if (!(mask >> last & 1u) || !reachable[rest]) {
                continue;
            }
            bool kept = true;
            for (std::size_t other = 0; other < n; ++other) {
                kept = kept && (!(rest >> other & 1u) || keeps(last, other));
            }
            reachable[mask] = kept;
        }
    }
    std::vector<std::size_t> masks;
    for (std::size_t mask = 0; mask < reachable.size(); ++mask) {
        if (reachable[mask]) {
            masks.push_back(mask);
        }
    }
    std::stable_sort(masks.begin(), masks.end(), [](std::size_t a, std::size_t b) {
        return std::bitset<64>(a).count() < std::bitset<64>(b).count();
    });
    std::vector<std::vector<application::Stream>> sets;
    for (const std::size_t mask : masks) {
        std::vector<application::Stream> set;
        for (std::size_t i = 0; i < n; ++i) {
            if (mask >> i & 1u) {
                set.push_back(offered[i]);
            }
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

TEST(ShippedApplications, TheStreamSetsAreThoseTheStreamsMenuCanReach) {
    const auto stream = [](const char* id, std::vector<std::string> with) {
        application::Stream s;
        s.id = id;
        s.worksWith = std::move(with);
        return s;
    };
    const auto ids = [](const std::vector<std::vector<application::Stream>>& sets) {
        std::vector<std::string> texts;
        for (const auto& set : sets) {
            std::string text;
            for (const auto& s : set) {
                text += s.id;
            }
            texts.push_back(text);
        }
        return texts;
    };
    // The colour streams each work with the spectrum, but not with each other; the spectrum
    // with both; the last with none.
    EXPECT_EQ(ids(streamSets({stream("c", {"s"}), stream("p", {"s"}), stream("s", {"c", "p"}),
                              stream("m", {})})),
              (std::vector<std::string>{"", "c", "p", "s", "m", "cs", "ps"}));
    // Kept only one way round is enough: switched on after "a", "b" keeps it.
    EXPECT_EQ(ids(streamSets({stream("a", {}), stream("b", {"a"})})),
              (std::vector<std::string>{"", "a", "b", "ab"}));
    EXPECT_EQ(ids(streamSets({})), std::vector<std::string>{""});
}

/// A simulated scanner as the in-process driver holds one, noting which streams it has sent
/// frames of.
class Scanner {
public:
    explicit Scanner(const std::string& folder)
        : machine_(signals_.make(folder)),
          frames_(
              machine_->streamedImageSignal().connect([this](const driver::StreamedImage& image) {
                  if (image.tag) {
                      const std::lock_guard<std::mutex> lock(mutex_);
                      imaged_.insert(image.tag->streamId);
                      changed_.notify_all();
                  }
              })) {}

    FrameGenerator& machine() { return *machine_; }

    /// Waits for a frame of every stream among `ids`; returns those that sent none.
    std::set<std::uint32_t> silent(const std::set<std::uint32_t>& ids) {
        const auto missing = [&] {
            std::set<std::uint32_t> left;
            std::set_difference(ids.begin(), ids.end(), imaged_.begin(), imaged_.end(),
                                std::inserter(left, left.end()));
            return left;
        };
        std::unique_lock<std::mutex> lock(mutex_);
        // A guard against hanging, not a timing check.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return missing().empty(); });
        return missing();
    }

private:
    simulatortest::GeneratorSignals signals_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::uint32_t> imaged_;
    std::unique_ptr<FrameGenerator> machine_;
    boost::signals2::scoped_connection frames_;
};

std::string streamNames(const std::vector<application::Stream>& set) {
    std::string text;
    for (const auto& stream : set) {
        text += (text.empty() ? "" : " + ") + stream.icon.toStdString();
    }
    return text.empty() ? "none" : text;
}

std::string describe(const StreamInfo& stream) {
    return "stream " + std::to_string(stream.streamId) + " (sequence '" + stream.sequenceName +
           "', chain '" + stream.processingName + "')";
}

/// What keeps the set from imaging once the scanner took it: a stream that draws in colour
/// without a map, a map the resource tree does not hold, a stream that sends no frame.
std::vector<std::string> imagingFaults(Scanner& scanner) {
    std::vector<std::string> faults;
    const StreamList list = scanner.machine().getImageInfo();
    if (list.streams.empty()) {
        faults.push_back("the scanner lists no stream");
    }
    std::set<std::uint32_t> framed;
    for (const StreamInfo& stream : list.streams) {
        const ImageInfo& info = stream.outputInfo;
        const bool drawsWithMap = info.type == DataType::colorPreScan ||
                                  info.type == DataType::strainPreScan ||
                                  info.type == DataType::vibroElastographyImage;
        if (drawsWithMap && !info.map) {
            faults.push_back(describe(stream) + " has no colour map");
        }
        if (info.map) {
            const auto path = colorMapPath(info.map->mapId);
            if (!path || !QFile::exists(QString::fromStdString(*path))) {
                faults.push_back(describe(stream) + " names the colour map '" + info.map->mapId +
                                 "', which the resource tree does not hold");
            }
        }
        if (simulator::slotOf(info.type)) {
            framed.insert(stream.streamId);
        }
    }
    if (!scanner.machine().runStopSequence(true)) {
        faults.push_back("the scanner does not run");
    }
    for (const std::uint32_t id : scanner.silent(framed)) {
        const auto stream = std::find_if(list.streams.begin(), list.streams.end(),
                                         [id](const StreamInfo& s) { return s.streamId == id; });
        faults.push_back(describe(*stream) + " sends no frame");
    }
    return faults;
}

TEST(ShippedApplications, EverySetAUserCanChooseImagesOnTheSimulatedScanner) {
    Session session;
    QSignalSpy errors(&session.context, &ContextSwitch::onError);
    const test::LogRecords logged(log::Level::error);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    std::set<std::string> run;
    std::size_t failed = 0;
    const auto fail = [&failed](const std::string& set, const std::string& reason) {
        ++failed;
        ADD_FAILURE() << set << ": " << reason;
    };
    for (const QString& id : application::all()) {
        for (const QString& model : modelsOf(application::find(id))) {
            const std::string application = id.toStdString() + " for " + model.toStdString();
            ASSERT_TRUE(session.load(id, model, logged))
                << application << ": no control loaded "
                << ::testing::PrintToString(logged.texts());
            ASSERT_TRUE(session.streams);
            for (const auto& active : streamSets(*session.streams)) {
                ASSERT_TRUE(session.activate(active))
                    << application << ": streams " << streamNames(active) << " never parsed";
                for (std::size_t i = 0; i < session.control->scripts.size(); ++i) {
                    const std::string set = application + ", selection " + std::to_string(i) +
                                            ", streams " + streamNames(active);
                    const std::size_t errorsBefore = logged.texts().size();
                    errors.clear();
                    session.select(i, active);
                    if (errors.count() != 0) {
                        fail(set, errors.value(0).value(0).toString().toStdString());
                        continue;
                    }
                    if (session.context.current() != i) {
                        fail(set, "the control does not reach the selection");
                        continue;
                    }
                    const auto& [script, sequences, probe, blocks, controls, texts] =
                        session.context.scriptOutput().last();
                    std::ignore = blocks;
                    if (!(script && sequences && probe && controls && texts)) {
                        fail(set, "the selection yields no set the scanner takes");
                        continue;
                    }
                    // A sequence that no imaging configuration names is never fired.
                    for (const auto& named : sequences->seq) {
                        const auto& imaging = script->imaging;
                        if (std::none_of(imaging.begin(), imaging.end(),
                                         [&](const auto& c) { return c.seq == named.first; })) {
                            fail(set, "no imaging configuration names the sequence '" +
                                          named.first + "'");
                        }
                    }
                    // What the in-process driver's upload hands the simulated scanner.
                    Scanner scanner(folder.path().toStdString());
                    boost::optional<std::string> refused;
                    try {
                        refused = scanner.machine().loadScripts(*probe, *controls, *script,
                                                                *sequences, *texts);
                    } catch (const std::exception& error) {
                        refused = std::string("(thrown) ") + error.what();
                    }
                    if (refused) {
                        fail(set, "the simulated scanner refuses it: " + *refused);
                        continue;
                    }
                    for (const std::string& fault : imagingFaults(scanner)) {
                        fail(set, fault);
                    }
                    const auto all = logged.texts();
                    for (std::size_t e = errorsBefore; e < all.size(); ++e) {
                        fail(set, "logged: " + all[e]);
                    }
                    run.insert(set);
                }
            }
        }
    }
    EXPECT_EQ(failed, 0u) << "sets that do not image on the simulated scanner";
    // Both made-up arrays, both sequence forms, streams alone and together.
    for (const char* set :
         {"sample for C3, selection 0, streams none",
          "sample for C3, selection 2, streams cfi + pw",
          "sample for C3, selection 1, streams pdi + pw", "sample for C3, selection 2, streams m",
          "sample for L7, selection 1, streams sc", "sampleLinear for L7, selection 0, streams et",
          "sampleLinear for C3, selection 3, streams none",
          "sample_hfr for C3, selection 4, streams ne"}) {
        EXPECT_TRUE(run.count(set)) << set << " was not run";
    }
}

/// The array as its definition lays it out, in µm: x across the array, y along the normal at
/// its centre, from the centre of curvature of a curved array and from the face of a linear
/// one. Angles in radians.
class Array {
public:
    explicit Array(const Probe& probe)
        : curved_(probe.geometry.type == probe::Type::curved),
          centre_((probe.geometry.elements - 1) / 2.0), pitch_(probe.geometry.pitch),
          radius_(probe.geometry.radius * 1000.0),
          lens_((probe.geometry.lensthickness + (probe.adapter ? probe.adapter->thickness : 0.0)) *
                1000.0),
          span_(pitch_ * (probe.geometry.elements - 1)) {}

    bool curved() const { return curved_; }
    double centre() const { return centre_; }
    /// Lens and adapter, µm.
    double lens() const { return lens_; }
    /// The probe's field: the angle between the outer elements' normals, or the distance
    /// between the outer elements.
    double field() const { return curved_ ? span_ / radius_ : span_; }
    double normal(double element) const {
        return curved_ ? pitch_ * (element - centre_) / radius_ : 0.0;
    }
    /// The point `depth` µm along the line from `element`, steered `steer` degrees.
    std::pair<double, double> point(double element, double steer, double depth) const {
        const double n = normal(element);
        const double direction = n + steer * pi / 180.0;
        const double x = curved_ ? radius_ * std::sin(n) : pitch_ * (element - centre_);
        const double y = curved_ ? radius_ * std::cos(n) : 0.0;
        return {x + depth * std::sin(direction), y + depth * std::cos(direction)};
    }
    /// Where a point lies among unsteered lines: the lateral coordinate (the normal's angle,
    /// or x) and the depth along the line through it.
    std::pair<double, double> lineCoordinates(std::pair<double, double> p) const {
        if (curved_) {
            return {std::atan2(p.first, p.second), std::hypot(p.first, p.second) - radius_};
        }
        return p;
    }
    /// The lateral coordinate of an unsteered line from `element`.
    double lateral(double element) const {
        return curved_ ? normal(element) : pitch_ * (element - centre_);
    }

    static constexpr double pi = 3.14159265358979323846;

private:
    bool curved_;
    double centre_;
    double pitch_;
    double radius_;
    double lens_;
    double span_;
};

/// µm from the transducer to an absolute sample (delay included).
double sampleDepth(const ImageInfo& info, double sample) {
    return sample / info.samplingRate * info.vsound / 2.0;
}

std::string number(double value) {
    std::ostringstream text;
    text.precision(4);
    text << value;
    return text.str();
}

/// Lines spread evenly from a first to a last, each from a first to a last absolute sample.
struct Patch {
    LineInfo first;
    LineInfo last;
    double firstSample = 0;
    double lastSample = 0;
};

/// What keeps the image from following its control at `depth` cm: the B image's depth, its
/// place on the array and its field, and the colour, gate and M line beside it.
std::vector<std::string> geometryFaults(const StreamList& list, const Probe& probe, double depth) {
    std::vector<std::string> faults;
    const Array array(probe);
    const auto b = std::find_if(list.streams.begin(), list.streams.end(), [](const auto& s) {
        return s.sequenceName == "b" && s.outputInfo.type == DataType::bPreScan;
    });
    if (b == list.streams.end()) {
        faults.push_back("no B stream images the sequence 'b'");
        return faults;
    }
    const ImageInfo& image = b->outputInfo;
    const prescan::ROI region = image.region().value_or(prescan::ROI{});
    const double sample = sampleDepth(image, 1.0);
    const double top = sampleDepth(image, image.delaySamples + region.startSample);
    const double lastSample = image.delaySamples + region.endSample;
    const double bottom = sampleDepth(image, lastSample);
    const double imaged = (bottom - array.lens()) / 10000.0;
    // A flat adapter's sagitta, µm: behind it the middle line runs that much deeper than the
    // depth chosen, which is drawn below the adapter's face.
    const probe::ScannerGeometry geometry(probe);
    const double sagitta = geometry.sag();
    // The depth chosen, in samples from the transducer. A sample stands for the period that
    // follows it, and the window holds whole samples from its rounded start up to its rounded
    // end: the depth chosen lies in the last sample's period, within one sample either side.
    const double chosen = (array.lens() + sagitta + depth * 10000.0) / sample;
    const auto outsideWindow = [](double asked, double reached) {
        return asked < reached - 1.0 || asked > reached + 2.0;
    };
    if (outsideWindow(chosen, lastSample)) {
        faults.push_back("the B image reaches " + number(imaged) + " cm below the lens, not the " +
                         number(depth) + " cm its control sets" +
                         (sagitta > 0
                              ? " and the adapter's " + number(sagitta / 10000.0) + " cm sagitta"
                              : std::string()));
    }
    if (sagitta > 0) {
        // What a capture's depth label shows, as it is drawn below the adapter's face.
        const double drawn = scanconvert::imagingDepth(geometry, image);
        if (outsideWindow(depth * 10000.0 / sample, drawn / sample)) {
            faults.push_back("the depth label shows " + number(drawn / 10000.0) + " cm, not the " +
                             number(depth) + " cm its control sets");
        }
        // The view fitted to 640 x 480 shows the outline's rows (across, the live view widens
        // to the outline's width). It holds every line as the renderer draws it: each end, and
        // each start that lies below the face. The image begins on the face at the middle
        // line's first sample, its start depth rounded to the receive clock.
        const ScanConvert fit = scanconvert::fitRegion(geometry, image, QSizeF(640, 480), 0.0);
        const QRectF outline = scanconvert::regionOutline(geometry, image, 0.0);
        const double lowest = fit.originY + 480.0 * fit.pixelSize;
        const double face =
            scanconvert::samplePosition(geometry, image, (region.startLine + region.endLine) / 2.0,
                                        region.startSample)
                .y();
        const double slack = 1e-3;
        const auto held = [&](const QPointF& p) {
            return p.y() >= fit.originY - slack && p.y() <= lowest + slack &&
                   p.x() >= outline.left() - slack && p.x() <= outline.right() + slack;
        };
        for (std::uint32_t line = region.startLine; line <= region.endLine; ++line) {
            const scanconvert::LineSegment s = scanconvert::lineSegmentAtAngle(
                geometry, image.samplingRate, image.interpolateAngle(line),
                image.interpolateRxElement(line), image.delaySamples + region.startSample,
                image.delaySamples + region.endSample, image.vsound);
            if (!held(s.end) || (s.start.y() >= face && !held(s.start))) {
                faults.push_back("the view fitted to 640 x 480 reaches " +
                                 number(lowest / 10000.0) + " cm and cuts line " +
                                 std::to_string(line) + ", drawn to " +
                                 number(s.end.y() / 10000.0) + " cm");
                break;
            }
        }
    }
    const double first = region.startLine;
    const double last = region.endLine;
    const double middle = image.interpolateRxElement((first + last) / 2.0);
    if (std::abs(middle - array.centre()) > 1.0) {
        faults.push_back("the B image's middle line starts at element " + number(middle) +
                         ", not within a pitch of the array's centre " + number(array.centre()));
    }
    for (const double line : {first, (first + last) / 2.0, last}) {
        if (image.interpolateAngle(line) != 0.0) {
            faults.push_back("the B image is steered");
            return faults;
        }
    }
    const double left = array.lateral(image.interpolateRxElement(first));
    const double right = array.lateral(image.interpolateRxElement(last));
    const double field = std::abs(right - left);
    if (field < array.field() * 2.0 / 3.0) {
        faults.push_back(array.curved()
                             ? "the B image spans " + number(field * 180.0 / Array::pi) +
                                   "° of the array's " + number(array.field() * 180.0 / Array::pi) +
                                   "°"
                             : "the B image spans " + number(field / 1000.0) +
                                   " mm of the array's " + number(array.field() / 1000.0) + " mm");
    }
    // A patch lies inside when its corners and middles do: its lines are straight and
    // spread evenly, the B image's radiate from the array. The image reaches the depth chosen,
    // as far as the samples that end it do (checked above).
    const double reach = std::max(bottom, chosen * sample);
    const auto inside = [&](const ImageInfo& info, const Patch& patch, const std::string& what) {
        for (const double u : {0.0, 0.5, 1.0}) {
            const double element =
                patch.first.rxElement + u * (patch.last.rxElement - patch.first.rxElement);
            const double steer = patch.first.angle + u * (patch.last.angle - patch.first.angle);
            for (const double s : {patch.firstSample, (patch.firstSample + patch.lastSample) / 2.0,
                                   patch.lastSample}) {
                const auto [across, along] =
                    array.lineCoordinates(array.point(element, steer, sampleDepth(info, s)));
                const bool within = across >= std::min(left, right) - 1e-9 &&
                                    across <= std::max(left, right) + 1e-9 &&
                                    along >= top - sample && along <= reach + sample;
                if (!within) {
                    faults.push_back(what + " leaves the B image at element " + number(element) +
                                     ", " + number((along - array.lens()) / 10000.0) +
                                     " cm below the lens");
                    return;
                }
            }
        }
    };
    for (const StreamInfo& stream : list.streams) {
        const ImageInfo& info = stream.outputInfo;
        const std::string name = "the " + stream.sequenceName + " stream's ";
        if (info.lines.empty()) {
            continue;
        }
        // A gate and an M line are one line, however many the frames hold.
        const LineInfo& one = info.lines.front();
        if (info.type == DataType::colorPreScan) {
            // As sampled: every line and sample the frames hold, the region among them.
            inside(info,
                   {one, info.lines.back(), info.delaySamples,
                    info.delaySamples + info.size.samplesPerLine - 1.0},
                   name + "colour region");
        } else if (info.type == DataType::pwSpectrum && info.pwDoppler) {
            inside(info,
                   {one, one, info.delaySamples,
                    info.delaySamples + info.pwDoppler->samplesBeforeFft - 1.0},
                   name + "gate");
        } else if (info.type == DataType::mPreScan) {
            const prescan::ROI m = info.region().value_or(prescan::ROI{});
            inside(info,
                   {one, one, info.delaySamples + m.startSample, info.delaySamples + m.endSample},
                   name + "M line");
        }
    }
    return faults;
}

TEST(ShippedApplications, EverySetImagesTheDepthItsControlSetsWithItsStreamsOnTheBImage) {
    Session session;
    QSignalSpy errors(&session.context, &ContextSwitch::onError);
    const test::LogRecords logged(log::Level::error);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Descriptions only: one scanner takes every set in turn, and none runs.
    Scanner scanner(folder.path().toStdString());

    std::set<std::string> run;
    // Sets behind a flat adapter, measured as drawn.
    std::size_t drawn = 0;
    std::size_t failed = 0;
    const auto fail = [&failed](const std::string& set, const std::string& reason) {
        ++failed;
        ADD_FAILURE() << set << ": " << reason;
    };
    for (const QString& id : application::all()) {
        for (const QString& model : modelsOf(application::find(id))) {
            const std::string application = id.toStdString() + " for " + model.toStdString();
            ASSERT_TRUE(session.load(id, model, logged)) << application << ": no control loaded";
            for (const auto& active : streamSets(*session.streams)) {
                ASSERT_TRUE(session.activate(active))
                    << application << ": streams " << streamNames(active) << " never parsed";
                const auto& scripts = session.control->scripts;
                for (std::size_t i = 0; i < scripts.size(); ++i) {
                    // The deepest value short of the next selection's start still picks this
                    // one.
                    const double upper =
                        i + 1 == scripts.size() ? scripts[i].to : scripts[i].to - 0.01;
                    for (const double depth :
                         {scripts[i].from, (scripts[i].from + scripts[i].to) / 2, upper}) {
                        const std::string set = application + ", selection " + std::to_string(i) +
                                                ", streams " + streamNames(active) + ", at " +
                                                number(depth) + " cm";
                        errors.clear();
                        session.set(depth, active);
                        if (errors.count() != 0 || session.context.current() != i) {
                            fail(set, "the control does not reach the selection");
                            continue;
                        }
                        const auto& [script, sequences, probe, blocks, controls, texts] =
                            session.context.scriptOutput().last();
                        std::ignore = blocks;
                        if (!(script && sequences && probe && controls && texts)) {
                            fail(set, "the selection yields no set the scanner takes");
                            continue;
                        }
                        boost::optional<std::string> refused;
                        try {
                            refused = scanner.machine().loadScripts(*probe, *controls, *script,
                                                                    *sequences, *texts);
                        } catch (const std::exception& error) {
                            refused = std::string("(thrown) ") + error.what();
                        }
                        if (refused) {
                            fail(set, "the simulated scanner refuses it: " + *refused);
                            continue;
                        }
                        try {
                            for (const std::string& fault :
                                 geometryFaults(scanner.machine().getImageInfo(), *probe, depth)) {
                                fail(set, fault);
                            }
                            if (probe::ScannerGeometry(*probe).sag() > 0) {
                                ++drawn;
                            }
                        } catch (const std::exception& error) {
                            fail(set, std::string("its descriptions do not read: ") + error.what());
                        }
                        run.insert(set);
                    }
                }
            }
        }
    }
    EXPECT_EQ(failed, 0u) << "sets whose image does not follow its control";
    EXPECT_EQ(logged.texts(), std::vector<std::string>{});
    // Three depths of every set a user can choose; of them, Sample Fast's five selections,
    // with and without its needle stream, behind the flat adapter.
    EXPECT_EQ(run.size(), 3u * 41u);
    EXPECT_EQ(drawn, 3u * 10u);
}

} // namespace
} // namespace qov
