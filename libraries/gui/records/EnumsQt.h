#pragma once

// Qt-exposed copies of core enums: each a gadget with one plain enum `Enum`, whose keys are
// the value names the user interface sees. The values are the core enums' own.

#include "core/enums/types/DicomEnums.h"
#include "core/enums/types/ImageEnums.h"
#include "core/enums/types/NotificationEnums.h"
#include "core/enums/types/ProcessEnums.h"

#include <QObject>

namespace qov {

class ContextTypeQt {
    Q_GADGET
public:
    enum Enum {
        BColor = int(ContextType::bColor),
        Spectrum = int(ContextType::spectrum),
        Vibro = int(ContextType::vibro),
    };
    Q_ENUM(Enum)
};

class NotificationTypeQt {
    Q_GADGET
public:
    enum Enum {
        Info = int(NotificationType::info),
        Warn = int(NotificationType::warn),
        Error = int(NotificationType::error),
    };
    Q_ENUM(Enum)
};

} // namespace qov

namespace qov::dicom::cecho {

class StatusQt {
    Q_GADGET
public:
    enum Enum {
        Inprogress = int(Status::inProgress),
        Success = int(Status::success),
        Failed = int(Status::failed),
        Notechoed = int(Status::notEchoed),
    };
    Q_ENUM(Enum)
};

} // namespace qov::dicom::cecho

namespace qov::process {

class ExportFormatQt {
    Q_GADGET
public:
    enum Enum {
        Dicom = int(ExportFormat::dicom),
        Jpeg = int(ExportFormat::jpeg),
        Png = int(ExportFormat::png),
        Bmp = int(ExportFormat::bmp),
    };
    Q_ENUM(Enum)
};

/// The header items of exported images (process::HeaderDemographic), one bit each.
class HeaderDemographicQt {
    Q_GADGET
public:
    enum Enum {
        Patientname = 0x1,
        Patientid = 0x2,
        Gender = 0x4,
        Dateofbirth = 0x8,
        Institutionname = 0x10,
        Institutionaddress = 0x20,
        Operatorid = 0x40,
        Frequency = 0x80,
        Examdate = 0x100,
        Probemodel = 0x200,
        Application = 0x400,
    };
    Q_ENUM(Enum)
};

class OnScreenDisplayQt {
    Q_GADGET
public:
    enum Enum {
        Depth = int(OnScreenDisplay::depth),
        Framerate = int(OnScreenDisplay::frameRate),
        Patientname = int(OnScreenDisplay::patientName),
        Patientid = int(OnScreenDisplay::patientId),
        Battery = int(OnScreenDisplay::battery),
        Temperature = int(OnScreenDisplay::temperature),
    };
    Q_ENUM(Enum)
};

/// The overlays of exported images (process::OverlayChoice), one bit each.
class OverlayChoiceQt {
    Q_GADGET
public:
    enum Enum {
        Scales = 0x1,
        Annotations = 0x2,
        Pictograms = 0x4,
        Measuretools = 0x8,
        Measurevalues = 0x10,
    };
    Q_ENUM(Enum)
};

} // namespace qov::process
