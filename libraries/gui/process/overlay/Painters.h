#pragma once

// The painters a capture image calls while it renders: over one context's picture, over the
// whole capture picture, and the header strip. They hold read-only data, so copies are cheap.

#include "core/enums/Declare.h"
#include "core/exam/Capture.h"
#include "core/probe/Probe.h"
#include "gui/process/offline/CaptureImage.h"
#include "gui/process/overlay/CaptureOverlays.h"
#include "gui/process/overlay/CaptureTexts.h"

#include <QDateTime>
#include <QFlags>
#include <QRect>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace qov::process {

enum class HeaderDemographic {
    patientName = 0x1,
    patientId = 0x2,
    gender = 0x4,
    dateOfBirth = 0x8,
    institutionName = 0x10,
    institutionAddress = 0x20,
    operatorId = 0x40,
    frequency = 0x80,
    examDate = 0x100,
    probeModel = 0x200,
    application = 0x400,
};

// clang-format off

// The names settings store a set of header items as.
QOV_ENUM_NAMES(HeaderDemographic,
    ((patientName, "patient name"))
    ((patientId, "patient id"))
    ((gender, "gender"))
    ((dateOfBirth, "date of birth"))
    ((institutionName, "institution name"))
    ((institutionAddress, "institution address"))
    ((operatorId, "operator id"))
    ((frequency, "frequency"))
    ((examDate, "exam date"))
    ((probeModel, "probe model"))
    ((application, "application")))

// clang-format on

QString joinNonEmpty(const QString& first, const QString& second, QChar separator);

struct ContextOverlayPainter {
    std::shared_ptr<const exam::Capture> capture;
    std::shared_ptr<const std::vector<exam::Measurement>> measurements;
    Probe probe;
    std::shared_ptr<const MapBytes> maps;
    QString orientationMarkerFile;
    /// The values table's rows of a context.
    std::function<std::vector<CalculationRow>(const exam::Context&)> rows;

    void operator()(QImage& picture, unsigned long index, const StoredReplay& replay,
                    const OverlayChoices& choices) const;
};

struct CaptureOverlayPainter {
    QRect bounds;
    std::shared_ptr<const exam::Capture> capture;
    std::shared_ptr<const PictogramMap> pictograms;
    QString probeMarkerFile;

    void operator()(QPainter& painter, const QSize& size, const OverlayChoices& choices) const;
};

/// Stored in a capture image as its HeaderPainter.
struct DemographicHeader {
    std::shared_ptr<const exam::FieldInfo> fields;
    QDateTime sessionTime;
    int demographics = 0;
    QString applicationName;
    /// Its marketing frequency comes from the model's registry entry.
    QString probeModel;

    /// Left, centre and right boxes and the address box, as drawn.
    struct Layout {
        std::vector<TextBox> left, centre, right;
        TextBox title;
    };
    Layout layout(const QSize& size) const;
    void operator()(QPainter& painter, const QSize& size) const;
};

} // namespace qov::process
