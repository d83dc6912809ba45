/*
 * Connects stored capture data to the functions that draw it. The context painter looks up one
 * context and its images before it hands everything on, while the capture painter draws the marks
 * that span the whole picture. The header works in two steps, first arranging texts in a grid of
 * thirds and then drawing them. Measurements, maps, pictograms and header fields may be null and
 * then count as empty, but a capture must be present as soon as a chosen overlay is drawn.
 */
#include "gui/process/overlay/Painters.h"

#include "core/probe/Registry.h"

#include <QPainter>

#include <stdexcept>

namespace qov::process {

// The separator appears only between two non-empty texts, so "A" and "" give "A", and two empty
// texts give an empty one.
QString joinNonEmpty(const QString& first, const QString& second, QChar separator) {
    if (first.isEmpty()) {
        return second;
    }
    return second.isEmpty() ? first : first + separator + second;
}

void ContextOverlayPainter::operator()(QImage& picture, unsigned long index,
                                       const StoredReplay& replay,
                                       const OverlayChoices& choices) const {
    // No choice means the picture stays untouched, and the capture is not even read.
    if (!choices) {
        return;
    }
    const exam::Context& context = capture->contexts.at(index);
    const ImageSetPtr images = imagesFor(replay, static_cast<int>(context.context));
    // A context whose images the replay does not supply gets no overlays at all.
    if (!images || images->empty()) {
        return;
    }
    // Static, so the empty list is built once and can be passed by reference in place of missing
    // measurements.
    static const std::vector<exam::Measurement> none;
    drawCaptureOverlays(picture, capture->contexts, index, capture->device, capture->controlsOnLeft,
                        measurements ? *measurements : none, probe, replay,
                        maps ? *maps : MapBytes(), orientationMarkerFile,
                        static_cast<unsigned>(choices),
                        rows ? rows(context) : std::vector<CalculationRow>());
}

void CaptureOverlayPainter::operator()(QPainter& painter, const QSize& size,
                                       const OverlayChoices& choices) const {
    // Annotations come first, so pictograms cover them where both overlap.
    if (choices & OverlayChoice::annotations) {
        drawCaptureAnnotations(painter, size, bounds, capture->device, capture->labels);
    }
    if (choices & OverlayChoice::pictograms) {
        drawPictograms(painter, size, bounds, capture->device, capture->pictograms,
                       pictograms ? *pictograms : PictogramMap(), probeMarkerFile);
    }
}

// Gives each text a cell a third of the strip wide and high. Items switched off leave an empty
// text, but their boxes remain, so the others keep their places.
DemographicHeader::Layout DemographicHeader::layout(const QSize& size) const {
    const double w = static_cast<float>(size.width()) / 3.0f;
    const double h = static_cast<float>(size.height()) / 3.0f;
    const auto on = [this](HeaderDemographic flag) { return (demographics & int(flag)) != 0; };
    const exam::FieldInfo empty;
    const exam::FieldInfo& f = fields ? *fields : empty;
    const auto text = [&](HeaderDemographic flag, const QString& value) {
        return on(flag) ? value : QString();
    };
    const QString name =
        text(HeaderDemographic::patientName,
             exam::personName(f.text("last name"), f.text("first name"), f.text("middle name")));
    const QString id = text(HeaderDemographic::patientId, f.text("patient id"));
    const QString gender = text(HeaderDemographic::gender, f.text("gender").toUpper());
    const QString birth = text(HeaderDemographic::dateOfBirth,
                               f.date("date of birth").toString(QStringLiteral("dd/MM/yyyy")));
    const QString institution =
        text(HeaderDemographic::institutionName, f.text("institution name"));
    const QString address =
        text(HeaderDemographic::institutionAddress, f.text("institution address"));
    QString operatorText;
    // The operator's name is only a substitute for a missing id; the two are not shown together.
    if (on(HeaderDemographic::operatorId)) {
        operatorText = f.text("operator id");
        if (operatorText.isEmpty()) {
            operatorText =
                exam::personName(f.text("operator last name"), f.text("operator first name"),
                                 f.text("operator middle name"));
        }
    }
    QString frequency;
    // The model registry is consulted only when the frequency is wanted.
    if (on(HeaderDemographic::frequency)) {
        const double kHz = probe::findModel(probeModel).marketingFrequency;
        // The registry value is in kHz: 7500 becomes "7.5MHz", with no blank before the unit.
        frequency = QStringLiteral("%1MHz").arg(kHz / 1000.0, 0, 'g', -1, ' ');
    }
    // An invalid session time formats as an empty text.
    const QString date = text(HeaderDemographic::examDate,
                              sessionTime.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    const QString model = text(HeaderDemographic::probeModel, probeModel);
    const QString application = text(HeaderDemographic::application, applicationName.toUpper());

    // A TextBox takes its text, width, height, left and top in that order.
    const auto box = [&](const QString& t, double left, double top) {
        return TextBox{t, w, h, left, top};
    };
    Layout layout;
    // On a strip of 900 × 90 a cell is 300 × 30, so birth date and gender share the cell at (0,
    // 60).
    layout.left = {box(name, 0, 0), box(id, 0, h), box(joinNonEmpty(birth, gender, ' '), 0, h + h)};
    layout.centre = {box(joinNonEmpty(model, application, '/'), w, 0), box(institution, w, h)};
    layout.right = {box(date, w + w, 0), box(operatorText, w + w, h), box(frequency, w + w, h + h)};
    // The address fills the bottom cell of the middle column, which the centre list leaves free.
    layout.title = box(address, w, h + h);
    return layout;
}

void DemographicHeader::operator()(QPainter& painter, const QSize& size) const {
    const Layout boxes = layout(size);
    drawHeader(painter, size, boxes.left, boxes.centre, boxes.right, boxes.title);
}

} // namespace qov::process
