#include "gui/file/DicomWriter.h"

#include "core/enums/Names.h"
#include "core/enums/types/DicomEnums.h"
#include "core/enums/types/ExamEnums.h"
#include "core/log/Log.h"
#include "gui/application/Catalogue.h"
#include "gui/file/CineTiming.h"
#include "gui/file/DrawnPixelData.h"
#include "gui/report/DicomText.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcostrmf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrds.h>
#include <dcmtk/dcmdata/dcvrui.h>
#include <dcmtk/dcmdata/dcwcache.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace qov::file {

namespace {

using exam::KnownFields;

QString field(const exam::FieldInfo& fields, KnownFields name) {
    return fields.text(enums::toString(name));
}

void check(const OFCondition& status, const char* what) {
    if (status.bad()) {
        throw std::runtime_error(std::string(what) + ": " + status.text());
    }
}

void put(DcmDataset& data, const DcmTagKey& tag, const std::string& value) {
    check(data.putAndInsertString(tag, value.c_str()), "Cannot set a DICOM attribute");
}

void putNumber(DcmDataset& data, const DcmTagKey& tag, Uint16 value) {
    check(data.putAndInsertUint16(tag, value), "Cannot set a DICOM attribute");
}

/// The characters one value of a text representation holds; a person name's are those of
/// one component group, the only one written. 0 for none of ours.
int maxCharacters(DcmEVR vr) {
    switch (vr) {
    case EVR_SH:
        return 16;
    case EVR_LO:
    case EVR_PN:
        return 64;
    default:
        return 0;
    }
}

/// A text from the exam's fields (typed, pasted or from a worklist) as one value the
/// attribute's representation holds; a cut is logged by the attribute's name, never with
/// the patient's value.
void putText(DcmDataset& data, const DcmTagKey& tag, const QString& text) {
    DcmTag described(tag);
    const int limit = maxCharacters(described.getEVR());
    bool cut = false;
    const std::string value = dicom::textValue(text, limit, &cut);
    if (cut) {
        QOV_LOG(warn) << "DICOM attribute " << described.getTagName() << " cut to " << limit
                      << " characters";
    }
    put(data, tag, value);
}

/// A name kept as one text ("Last^First^Middle" from a worklist, or typed), by its
/// components; what lies past the first group or the third component is dropped.
QString personNameOf(const QString& text) {
    const QStringList parts = text.section(QLatin1Char('='), 0, 0).split(QLatin1Char('^'));
    return QString::fromStdString(dicom::personName(
        parts.value(0).trimmed(), parts.value(1).trimmed(), parts.value(2).trimmed()));
}

/// The exam's own study UID (from a worklist entry) when it is a valid UID, so that the
/// images join the scheduled study; otherwise the one derived from the exam id.
std::string studyUidOf(const exam::Series& series) {
    const std::string given = field(series.fields, KnownFields::studyInstanceUid).toStdString();
    if (!given.empty() && DcmUniqueIdentifier::checkStringValue(given, "1").good()) {
        return given;
    }
    return DicomWriter::uidOf(series.examId);
}

/// A DICOM date (DA) or time (TM): ASCII digits whatever the device's language.
std::string dicomText(const QDateTime& time, const char* format) {
    return QLocale::c().toString(time, QString::fromLatin1(format)).toStdString();
}

void putPatientAndStudy(DcmDataset& data, const exam::Series& series, const QDateTime& study) {
    const exam::FieldInfo& f = series.fields;
    putText(data, DCM_PatientName,
            QString::fromStdString(dicom::personName(field(f, KnownFields::lastName),
                                                     field(f, KnownFields::firstName),
                                                     field(f, KnownFields::middleName))));
    putText(data, DCM_PatientID, field(f, KnownFields::patientId));
    put(data, DCM_PatientBirthDate,
        dicom::dateText(f.date(enums::toString(KnownFields::dateOfBirth))));
    put(data, DCM_PatientSex, dicom::sexCode(field(f, KnownFields::gender)));
    // One study date and time for every series: when the exam began.
    put(data, DCM_StudyDate, dicomText(study, "yyyyMMdd"));
    put(data, DCM_StudyTime, dicomText(study, "HHmmss"));
    if (series.sessionTime.isValid()) {
        put(data, DCM_SeriesDate, dicomText(series.sessionTime, "yyyyMMdd"));
        put(data, DCM_SeriesTime, dicomText(series.sessionTime, "HHmmss"));
    }
    putText(data, DCM_StudyID, field(f, KnownFields::studyId));
    putText(data, DCM_AccessionNumber, field(f, KnownFields::accessionNumber));
    putText(data, DCM_ReferringPhysicianName,
            personNameOf(field(f, KnownFields::referringPhysician)));
    put(data, DCM_StudyInstanceUID, studyUidOf(series));
    put(data, DCM_SeriesInstanceUID, DicomWriter::uidOf(series.sessionId));
}

/// The images' mean period in ms: a viewer plays the frames in the time they were recorded,
/// whatever the rate and whatever frames were lost on the way.
double frameTimeOf(const std::vector<process::CaptureImage>& images) {
    const std::uint64_t first = images.front().timeOffset;
    const std::uint64_t last = images.back().timeOffset;
    if (last > first) {
        return static_cast<double>(last - first) / static_cast<double>(images.size() - 1) / 1e6;
    }
    // Images stamped alike have no period of their own: the AVI's.
    std::vector<std::uint64_t> stamps;
    for (const process::CaptureImage& image : images) {
        stamps.push_back(image.timeOffset);
    }
    return static_cast<double>(cineTiming(stamps).period) / 1e6;
}

void putFrameTime(DcmDataset& data, double milliseconds) {
    auto element = std::make_unique<DcmDecimalString>(DCM_FrameTime);
    // To the nanosecond, as the stamps are.
    check(element->putFloat64Prec(milliseconds, 0, 6), "Cannot set the frame time");
    check(data.insert(element.get(), true), "Cannot set the frame time");
    element.release();
}

/// "ORIGINAL\PRIMARY" or "DERIVED\SECONDARY", the kind of examination, then what the
/// pictures show as DICOM's ultrasound image type bits.
std::string imageTypeOf(bool clean, const std::string& examination, std::uint32_t bits) {
    const QString hex = QStringLiteral("%1").arg(bits, 4, 16, QLatin1Char('0')).toUpper();
    return std::string(clean ? "DERIVED\\SECONDARY\\" : "ORIGINAL\\PRIMARY\\") + examination +
           "\\" + hex.toStdString();
}

/// The DICOM image type the application declares; empty for none or an unknown application.
std::string examinationOf(const QString& applicationId) {
    if (applicationId.isEmpty()) {
        return {};
    }
    try {
        const auto& type = application::find(applicationId).dicomImageType;
        return type ? enums::toString(*type) : std::string();
    } catch (const std::exception& e) {
        QOV_LOG(warn) << "DICOM files without the kind of examination: " << e.what();
        return {};
    }
}

using RegionNumber = std::int32_t process::ImageRegion::*;
using RegionDelta = double process::ImageRegion::*;

// The fields of a region under their attributes, by value representation.
const std::array<std::pair<DcmTagKey, RegionNumber>, 5> regionLongs = {{
    {DCM_RegionLocationMinX0, &process::ImageRegion::x0},
    {DCM_RegionLocationMinY0, &process::ImageRegion::y0},
    {DCM_RegionLocationMaxX1, &process::ImageRegion::x1},
    {DCM_RegionLocationMaxY1, &process::ImageRegion::y1},
    {DCM_RegionFlags, &process::ImageRegion::regionFlags},
}};
const std::array<std::pair<DcmTagKey, RegionNumber>, 4> regionShorts = {{
    {DCM_PhysicalUnitsXDirection, &process::ImageRegion::unitsX},
    {DCM_PhysicalUnitsYDirection, &process::ImageRegion::unitsY},
    {DCM_RegionSpatialFormat, &process::ImageRegion::regionFormat},
    {DCM_RegionDataType, &process::ImageRegion::regionData},
}};
const std::array<std::pair<DcmTagKey, RegionDelta>, 2> regionDeltas = {{
    {DCM_PhysicalDeltaX, &process::ImageRegion::deltaX},
    {DCM_PhysicalDeltaY, &process::ImageRegion::deltaY},
}};

using RegionReference = boost::optional<std::int32_t> process::ImageRegion::*;
using RegionReferenceValue = boost::optional<double> process::ImageRegion::*;

// A spectral region's reference pixel and its physical values, written when set.
const std::array<std::pair<DcmTagKey, RegionReference>, 2> regionReferences = {{
    {DCM_ReferencePixelX0, &process::ImageRegion::referenceX0},
    {DCM_ReferencePixelY0, &process::ImageRegion::referenceY0},
}};
const std::array<std::pair<DcmTagKey, RegionReferenceValue>, 2> regionReferenceValues = {{
    {DCM_ReferencePixelPhysicalValueX, &process::ImageRegion::referenceValueX},
    {DCM_ReferencePixelPhysicalValueY, &process::ImageRegion::referenceValueY},
}};

/// A code left unset (-1) is DICOM's 0, "none"; the attributes are unsigned.
std::uint32_t unsignedOf(std::int32_t value) {
    return static_cast<std::uint32_t>(std::max(value, 0));
}

/// The Sequence of Ultrasound Regions of the picture `image` gives at this size, letterboxed
/// (fit mode 1) under the header when asked, as it is drawn. Without regions (a context
/// whose units are unknown) the file is written without the sequence.
void putRegions(DcmDataset& data, const process::CaptureImage& image, const QSize& size,
                bool withHeader) {
    std::vector<process::ImageRegion> regions;
    try {
        regions = image.regions(size.width(), size.height(), 1, withHeader);
    } catch (const std::exception& e) {
        QOV_LOG(warn) << "DICOM file of capture " << image.captureId.toString().toStdString()
                      << " without ultrasound regions: " << e.what();
        return;
    }
    for (const process::ImageRegion& region : regions) {
        DcmItem* item = nullptr;
        check(data.findOrCreateSequenceItem(DCM_SequenceOfUltrasoundRegions, item, -2),
              "Cannot add an ultrasound region");
        for (const auto& [tag, member] : regionLongs) {
            check(item->putAndInsertUint32(tag, unsignedOf(region.*member)),
                  "Cannot set an ultrasound region");
        }
        for (const auto& [tag, member] : regionShorts) {
            check(item->putAndInsertUint16(tag, static_cast<Uint16>(unsignedOf(region.*member))),
                  "Cannot set an ultrasound region");
        }
        for (const auto& [tag, member] : regionDeltas) {
            check(item->putAndInsertFloat64(tag, region.*member),
                  "Cannot set an ultrasound region");
        }
        for (const auto& [tag, member] : regionReferences) {
            if (const auto& value = region.*member) {
                check(item->putAndInsertSint32(tag, *value), "Cannot set an ultrasound region");
            }
        }
        for (const auto& [tag, member] : regionReferenceValues) {
            if (const auto& value = region.*member) {
                check(item->putAndInsertFloat64(tag, *value), "Cannot set an ultrasound region");
            }
        }
    }
}

/// Saves through a temporary file beside `path`, renamed over it once whole. Written
/// unbuffered: DCMTK closes its file without checking the last flush, so on a full disk a
/// buffered file comes out short while the write is reported done.
void save(DcmFileFormat& file, const DrawnPixelData& pixels, const QString& path) {
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + "/.dicom-XXXXXX");
    if (!temporary.open()) {
        throw std::runtime_error("Cannot create a temporary file beside " + path.toStdString());
    }
    // Readable as the other exported files are, not only by its owner.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const int descriptor = ::dup(temporary.handle());
    std::FILE* stream = descriptor < 0 ? nullptr : ::fdopen(descriptor, "wb");
    if (!stream) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        throw std::runtime_error("Cannot create a temporary file beside " + path.toStdString());
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    {
        DcmOutputFileStream out(stream); // closes the stream
        DcmWriteCache cache;
        file.transferInit();
        const OFCondition status =
            file.write(out, EXS_LittleEndianExplicit, EET_UndefinedLength, &cache, EGL_recalcGL,
                       EPD_noChange, 0, 0, 0, EWM_createNewMeta);
        file.transferEnd();
        // The toolkit does not see a value it could not read whole: a picture that could not
        // be drawn is the failure, whatever the status says.
        pixels.rethrowFailure();
        check(status, "Cannot write the DICOM file");
    }
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    if (std::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        throw std::runtime_error("Cannot rename the DICOM file to " + path.toStdString());
    }
    temporary.setAutoRemove(false);
}

} // namespace

DicomWriter::DicomWriter(RenderImage render) : render_(std::move(render)) {}

std::int64_t DicomWriter::countSteps(const std::vector<process::CaptureImage>& images,
                                     const QSize&) {
    return static_cast<std::int64_t>(images.size());
}

void DicomWriter::prepare(const dicom::ExportInfo& info, int seriesIndex) {
    series_ = info.series;
    studyTime_ = info.studyTime.isValid() ? info.studyTime : info.series.sessionTime;
    seriesIndex_ = seriesIndex;
    examination_ = examinationOf(info.series.application);
}

void DicomWriter::write(const exam::Capture& capture, const dicom::ExportInfo&, int captureIndex,
                        const std::vector<process::CaptureImage>& images, const QSize& exportSize,
                        const QString& path, const process::OverlayChoices& choices,
                        const process::HeaderDemographics& demographicsFields, bool clean,
                        const Progress& progress) {
    if (images.empty()) {
        throw std::runtime_error("No images to write");
    }
    const int width = exportSize.width();
    const int height = exportSize.height();
    const bool withHeader = demographicsFields != process::HeaderDemographics();
    // Drawn frame after frame as the file is written, so that a clip is never held whole.
    const DrawnPixelData pixels(render_, images, exportSize, choices, withHeader, progress);
    std::unique_ptr<DcmPixelData> element = pixels.element();

    const bool multiFrame = images.size() > 1;
    const char* sopClass =
        multiFrame ? UID_UltrasoundMultiframeImageStorage : UID_UltrasoundImageStorage;
    const std::string instance = uidOf(clean ? cleanIdOf(capture.id) : capture.id);

    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    put(data, DCM_SpecificCharacterSet, std::string("ISO_IR 192"));
    put(data, DCM_SOPClassUID, std::string(sopClass));
    put(data, DCM_SOPInstanceUID, instance);
    put(data, DCM_Modality, dicom::ultrasoundModality());
    std::uint32_t bits = 0;
    for (const process::CaptureImage& image : images) {
        bits |= image.imageTypeBits();
    }
    put(data, DCM_ImageType, imageTypeOf(clean, examination_, bits));
    putPatientAndStudy(data, series_, studyTime_);
    put(data, DCM_SeriesNumber, std::to_string(seriesIndex_ + 1));
    put(data, DCM_InstanceNumber, std::to_string(captureIndex + 1));
    if (capture.time.isValid()) {
        put(data, DCM_ContentDate, dicomText(capture.time, "yyyyMMdd"));
        put(data, DCM_ContentTime, dicomText(capture.time, "HHmmss"));
    }
    put(data, DCM_Manufacturer, std::string());
    put(data, DCM_PatientOrientation, std::string());

    putNumber(data, DCM_SamplesPerPixel, 3);
    put(data, DCM_PhotometricInterpretation, std::string("RGB"));
    putNumber(data, DCM_PlanarConfiguration, 0);
    putNumber(data, DCM_Rows, static_cast<Uint16>(height));
    putNumber(data, DCM_Columns, static_cast<Uint16>(width));
    putNumber(data, DCM_BitsAllocated, 8);
    putNumber(data, DCM_BitsStored, 8);
    putNumber(data, DCM_HighBit, 7);
    putNumber(data, DCM_PixelRepresentation, 0);
    if (multiFrame) {
        put(data, DCM_NumberOfFrames, std::to_string(images.size()));
        putFrameTime(data, frameTimeOf(images));
        check(data.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTime),
              "Cannot set a DICOM attribute");
    }
    // The images of a capture share their geometry.
    putRegions(data, images.front(), exportSize, withHeader);
    check(data.insert(element.get(), true), "Cannot set the pixel data");
    element.release();
    save(file, pixels, path);
}

std::string DicomWriter::uidOf(const QUuid& id) {
    // The 128 bits as a decimal number, by long division of the big-endian bytes.
    const QByteArray raw = id.toRfc4122();
    std::array<unsigned, 16> bytes{};
    for (int i = 0; i < 16; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(raw[i]);
    }
    std::string digits;
    bool zero = false;
    while (!zero) {
        unsigned remainder = 0;
        zero = true;
        for (unsigned& byte : bytes) {
            const unsigned value = remainder * 256 + byte;
            byte = value / 10;
            remainder = value % 10;
            zero = zero && byte == 0;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    }
    return "2.25." + digits;
}

QUuid DicomWriter::cleanIdOf(const QUuid& captureId) {
    return QUuid::createUuidV5(captureId, QStringLiteral("clean"));
}

} // namespace qov::file
