/*
 * Finds a stored capture by its id and combines it with the loaded frames into renderable images.
 * Both public methods fill a Build and pass it to buildCaptureImages, which creates the contexts,
 * painters and header once and gives the same ones to each image. The first B/Color context then
 * decides the path: with a range, the frames starting inside its window become one image each;
 * without one, a single still is assembled from the stored image references. Ids or references
 * that cannot be found end in a std::runtime_error.
 */
#include "gui/process/capture/CaptureImageFactory.h"

#include "core/cine/FrameIndex.h"
#include "core/cine/PlaybackTiming.h"
#include "core/probe/Registry.h"
#include "gui/measure/results/ResultRows.h"
#include "gui/process/capture/CaptureImageArea.h"
#include "gui/process/offline/Offline.h"

#include <stdexcept>
#include <string>

namespace qov::process {

namespace {

std::string idText(const QUuid& id) {
    return id.toByteArray().toStdString();
}

// Stream and time together identify an image, so images of two streams with the same time stay
// distinct.
bool same(const LoadedImage& image, const exam::ImageRef& ref) {
    return static_cast<std::int64_t>(image.hardwareId()) == ref.stream &&
           static_cast<std::int64_t>(image.time()) == ref.time;
}

// Order counts: the same images in another sequence do not match. Two empty lists do match, which
// is why the caller handles an empty reference list first.
bool matches(const std::vector<LoadedImage>& images, const std::vector<exam::ImageRef>& still) {
    if (images.size() != still.size()) {
        return false;
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (!same(images[i], still[i])) {
            return false;
        }
    }
    return true;
}

CalculationRow calculationRow(const measure::ResultItem& item) {
    return {item.label, item.valueString,
            std::vector<QString>(item.otherLabels.begin(), item.otherLabels.end()),
            std::vector<QString>(item.otherValues.begin(), item.otherValues.end())};
}

/// The values table of a context lists its result rows.
std::function<std::vector<CalculationRow>(const exam::Context&)>
valuesTableRows(std::shared_ptr<const std::vector<exam::Measurement>> measurements) {
    // The captured pointer shares ownership of the measurements, so the function can run after the
    // build has returned. The rows are worked out anew on each call.
    return [measurements](const exam::Context& context) {
        std::vector<CalculationRow> rows;
        for (const measure::ResultItem& item : measure::resultItems(context, *measurements)) {
            rows.push_back(calculationRow(item));
        }
        return rows;
    };
}

// Everything one build needs. The raw pointers borrow from the caller's series or exam, must not
// be null, and have to stay valid during the build only, since what they point to is copied there.
struct Build {
    std::shared_ptr<const patient::LoadedImages> loaded;
    std::shared_ptr<Offline> offline;
    QUuid examId;
    const exam::Capture* capture = nullptr;
    const std::vector<exam::Measurement>* measurements = nullptr;
    QString orientationMarkerFile;
    QString probeMarkerFile;
    const exam::FieldInfo* fields = nullptr;
    HeaderDemographics demographics;
    QDateTime sessionTime;
    QString application;
    QString probeModel;
};

std::vector<CaptureImage> buildCaptureImages(const Build& b) {
    const exam::Capture& capture = *b.capture;
    const Probe probe = probe::loadDefinition(b.loaded->probe.name, b.loaded->probe.option);
    // This pointer addresses the maps inside the bundle but shares ownership of the whole bundle,
    // so the map bytes are not copied and live as long as a context uses them.
    const std::shared_ptr<const MapBytes> maps(b.loaded, &b.loaded->maps);

    // All images share this one vector. The CaptureContext constructor throws for a type it cannot
    // convert, so a single such context fails the whole build.
    auto contexts = std::make_shared<std::vector<CaptureContext>>();
    for (const exam::Context& context : capture.contexts) {
        contexts->emplace_back(b.offline, maps, probe, context);
    }
    const CaptureContexts shared = contexts;
    // The painters and the header outlive this call, while Build only borrows these objects. The
    // copies cut that tie to the caller's data.
    const auto sharedCapture = std::make_shared<const exam::Capture>(capture);
    const auto sharedMeasurements =
        std::make_shared<const std::vector<exam::Measurement>>(*b.measurements);
    const auto sharedFields = std::make_shared<const exam::FieldInfo>(*b.fields);

    const QRect bounds = captureImageArea(capture);

    cine::FrameIndex<LoadedImage> store;
    for (const LoadedImage& image : b.loaded->images) {
        store.add(image);
    }

    const ContextOverlayPainter contextOverlay{
        sharedCapture, sharedMeasurements,      probe,
        maps,          b.orientationMarkerFile, valuesTableRows(sharedMeasurements)};
    const CaptureOverlayPainter captureOverlay{
        bounds, sharedCapture, std::shared_ptr<const PictogramMap>(b.loaded, &b.loaded->pictograms),
        b.probeMarkerFile};
    const DemographicHeader header{sharedFields, b.sessionTime, static_cast<int>(b.demographics),
                                   b.application, b.probeModel};

    // The first B/Color context sets the timing for the whole capture, spectrum contexts included.
    const auto reference = std::find_if(
        capture.contexts.begin(), capture.contexts.end(),
        [](const exam::Context& context) { return context.context == ContextType::bColor; });
    if (reference == capture.contexts.end()) {
        throw std::runtime_error("Unable to find B/Color context in capture " + idText(capture.id));
    }
    // A still takes its time from the first and last image reference, and front() and back() are
    // undefined on an empty list. A cine may have no references, as its range is enough.
    if (!reference->range && reference->images.empty()) {
        throw std::runtime_error("B/Color context contains no images for still capture " +
                                 idText(capture.id));
    }

    std::vector<CaptureImage> result;
    // Only the offset, the replay and the still flag differ between the images of one capture.
    const auto append = [&](std::uint64_t offset, StoredReplay replay, bool still) {
        result.emplace_back(shared, bounds, capture.device, b.examId, capture.id, offset,
                            std::move(replay), contextOverlay, captureOverlay, header, still);
    };

    if (reference->range) {
        // A stored trim takes precedence over the full span from the first to the last image.
        const exam::ImageRange& range = *reference->range;
        const cine::TimeRange window =
            range.trim ? *range.trim
                       : cine::TimeRange{static_cast<std::uint64_t>(range.first.time),
                                         static_cast<std::uint64_t>(range.last.time)};
        std::vector<cine::Frame> kept;
        for (const cine::Frame& frame : store.frameRanges()) {
            // The start alone decides, with both window ends included. For a window of 100 to 200,
            // frames starting at 90, 100, 150, 200 and 210 leave 100, 150 and 200, even if the
            // last one ends after 200.
            if (frame.start >= window.start && frame.start <= window.end) {
                kept.push_back(frame);
            }
        }
        for (const cine::Frame& frame : kept) {
            // Offsets count from the first kept frame, not from the window's start: with a window
            // from 100 and frames at 120 and 160 they are 0 and 40. The offset is unsigned, so the
            // first kept frame must be the earliest.
            append(frame.start - kept.front().start, store.replayAt(frame.start), false);
        }
        return result;
    }

    // A stored frame time is preferred over the span of the references. Only the start is used, to
    // pick the replay.
    const cine::TimeRange range =
        reference->frame
            ? *reference->frame
            : cine::TimeRange{static_cast<std::uint64_t>(reference->images.front().time),
                              static_cast<std::uint64_t>(reference->images.back().time)};
    // The replay found by time is a first guess. The loop then compares it with the references
    // stored for each context and replaces the set that differs.
    StoredReplay replay = store.replayAt(range.start);
    for (const exam::Context& context : capture.contexts) {
        const ImageSetPtr images = imagesFor(replay, static_cast<int>(context.context));
        // Without stored references there is nothing to compare, so the context keeps what the
        // replay holds.
        if (context.images.empty()) {
            continue;
        }
        if (images && matches(*images, context.images)) {
            continue;
        }
        // The new set holds exactly the referenced images in their stored order. It goes to the
        // replay's images for B/Color and to its sweep for other types. One missing image throws
        // rather than giving a still that differs from the stored one.
        auto found = std::make_shared<std::vector<LoadedImage>>();
        for (const exam::ImageRef& still : context.images) {
            const auto image = std::find_if(b.loaded->images.begin(), b.loaded->images.end(),
                                            [&](const LoadedImage& i) { return same(i, still); });
            if (image == b.loaded->images.end()) {
                throw std::runtime_error("Unable to find image ID " + std::to_string(still.stream) +
                                         ", time " + std::to_string(still.time) + " ns");
            }
            found->push_back(*image);
        }
        (context.context == ContextType::bColor ? replay.images : replay.sweep) = std::move(found);
    }
    append(0, std::move(replay), true);
    return result;
}

} // namespace

// The one Offline made here is handed to every build, so images of different captures share it.
CaptureImageFactory::CaptureImageFactory(const QString& orientationMarkerFile,
                                         const QString& probeMarkerFile)
    : offline_(std::make_shared<Offline>()), orientationMarkerFile_(orientationMarkerFile),
      probeMarkerFile_(probeMarkerFile) {}

std::vector<CaptureImage> CaptureImageFactory::captureImages(
    const exam::Series& series, const std::shared_ptr<const patient::LoadedImages>& loaded,
    const HeaderDemographics& demographics, const QUuid& captureId) const {
    const auto capture = std::find_if(series.captures.begin(), series.captures.end(),
                                      [&](const exam::Capture& c) { return c.id == captureId; });
    if (capture == series.captures.end()) {
        throw std::runtime_error("Cannot find capture " + idText(captureId));
    }
    // The values follow the member order of Build. Both marker files are QStrings, so swapping
    // them would still compile.
    return buildCaptureImages(Build{loaded, offline_, series.examId, &*capture,
                                    &series.measurements, orientationMarkerFile_, probeMarkerFile_,
                                    &series.fields, demographics, series.sessionTime,
                                    series.application, series.probeModel});
}

// Gives the still, or the first kept frame of a cine, with an empty set of demographics flags for
// the header.
CaptureImage
CaptureImageFactory::captureImage(const exam::Exam& exam,
                                  const std::shared_ptr<const patient::LoadedImages>& loaded,
                                  const QUuid& sessionId, const QUuid& captureId) const {
    const auto session = std::find_if(exam.sessions.begin(), exam.sessions.end(),
                                      [&](const exam::Session& s) { return s.id == sessionId; });
    if (session == exam.sessions.end()) {
        throw std::runtime_error("Cannot find session " + idText(sessionId));
    }
    const auto capture = std::find_if(session->captures.begin(), session->captures.end(),
                                      [&](const exam::Capture& c) { return c.id == captureId; });
    if (capture == session->captures.end()) {
        throw std::runtime_error("Cannot find capture " + idText(captureId));
    }
    auto images = buildCaptureImages(
        Build{loaded, offline_, exam.id, &*capture, &session->measurements, orientationMarkerFile_,
              probeMarkerFile_, &exam.patient, HeaderDemographics(), session->start,
              session->application, session->probeModel});
    // Only a cine can get here, when no frame starts inside its window; a still always yields one
    // image. front() needs this check.
    if (images.empty()) {
        throw std::runtime_error("Capture " + idText(captureId) + " contains 0 images");
    }
    return images.front();
}

} // namespace qov::process
