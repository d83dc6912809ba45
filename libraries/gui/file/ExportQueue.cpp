/*
 * Writes exports below one folder on a single worker thread: a lone image as a still, several as
 * an AVI, or either as DICOM through the writer, and raw files as copies. The public methods run
 * on the caller's thread and post a task; the task works through `Impl`, turns an exception into
 * its text and hands the result to the callback. Posted tasks run one at a time in order, so the
 * writer's `prepare` and `write` calls for one request are not mixed with another's. A clean
 * export is a second pass into a file with `_clean` in its name.
 */
#include "gui/file/ExportQueue.h"

#include "core/enums/Names.h"
#include "core/enumsqt/QNames.h"
#include "core/log/Log.h"
#include "core/qt/WholeFile.h"
#include "core/thread/ThreadPool.h"
#include "gui/file/CineTiming.h"
#include "gui/file/ErrorWithText.h"
#include "gui/gwavi/Gwavi.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/post.hpp>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace qov::file {

namespace {

using process::CaptureImage;
using process::OverlayChoice;
using process::OverlayChoices;
using Images = std::vector<CaptureImage>;
using Result = boost::optional<std::string>;

// Reaches the callback as the error of a request whose image list is null or empty.
constexpr const char* noImages = "Empty or null images received for saving";
/// Exported files are readable by all, as the other pictures are.
constexpr QFileDevice::Permissions exportedFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::ReadOther;
// The clean pass uses these in place of the request's overlay choices: scales only.
const OverlayChoices cleanChoices{OverlayChoice::scales};

std::string utf8(const QString& text) {
    return text.toStdString();
}

/// The exception's text, "Unknown error" when it is not a std::exception.
std::string currentErrorText() {
    // Rethrows the exception being handled to learn its type, so it may be called only inside a
    // catch block; elsewhere the bare `throw` ends the program.
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

/// Reports once; a callback that throws is logged, so the worker lives on.
void complete(const upload::CallbackPtr& callback, const Result& result) {
    // The export's result is settled by now, so a failing callback changes nothing but the log.
    try {
        (*callback)(result);
    } catch (...) {
        QOV_LOG(error) << "An export callback failed: " << currentErrorText();
    }
}

bool isEmpty(const CaptureImagesPtr& images) {
    return !images || images->empty();
}

// Names the output file after the first image's capture. The list must not be empty, which the
// tasks check before they use it.
QString idOf(const Images& images) {
    return images.front().captureId.toString();
}

// The stamp goes between text and path: `text` + `5000` + ` ns for file at ` + path.
std::runtime_error frameError(const char* text, std::uint64_t stamp, const QString& path) {
    return std::runtime_error(text + std::to_string(stamp) + " ns for file at " + utf8(path));
}

/// One pass of a still or cine export: what differs between the normal and clean file.
struct Pass {
    // The request's own choices in the normal pass, `cleanChoices` in the clean one.
    OverlayChoices choices;
    // Adds `_clean` to the file name, so the two passes do not overwrite each other.
    bool clean = false;
    // Steps done before this pass: 0 for the normal pass, the number of images for the clean one.
    long long stepOffset = 0;
    // Covers both passes, so progress rises through them without starting again.
    long long stepTotal = 0;
};

} // namespace

// The static's initializer runs once however many queues and delegators are built, also when they
// are built on different threads.
void registerExportTypes() {
    static const bool registered = [] {
        qRegisterMetaType<CaptureImagesPtr>("qov::file::CaptureImagesPtr");
        qRegisterMetaType<dicom::ExportInfo>("qov::dicom::ExportInfo");
        qRegisterMetaType<upload::CallbackPtr>("qov::upload::CallbackPtr");
        qRegisterMetaType<upload::ProgressCallbackPtr>("qov::upload::ProgressCallbackPtr");
        qRegisterMetaType<process::OverlayChoices>("qov::process::OverlayChoices");
        qRegisterMetaType<process::HeaderDemographics>("qov::process::HeaderDemographics");
        qRegisterMetaType<process::ExportFormat>("qov::process::ExportFormat");
        return true;
    }();
    (void)registered;
}

// The renderer used when the constructor is not given another one.
QImage renderForExport(const CaptureImage& image, const QSize& size, const OverlayChoices& choices,
                       bool withHeader) {
    return image.render(size.width(), size.height(), 1, choices, withHeader, Qt::black);
}

// Holds what the tasks use. They capture a plain pointer to it, so it must outlive the last of
// them, which the destructor sees to.
class ExportQueue::Impl {
public:
    // The export folder is made by the first request that writes below it, not here: a
    // user who never exports gets no folder among the pictures.
    Impl(std::unique_ptr<IDicomWriter> w, RenderImage r)
        : render(std::move(r)), folder(exportFolder()), writer(std::move(w)) {}

    // The explicit reset is needed: members go in reverse order, so `strand`, declared after
    // `pool`, would otherwise be destroyed while the worker still ran tasks on it.
    ~Impl() {
        // Queued requests finish before the writer and folder go.
        pool.reset();
    }

    // The strand keeps tasks in posting order and one at a time, and would do so even with more
    // threads in the pool.
    template <class Task>
    void post(Task task) {
        boost::asio::post(strand, std::move(task));
    }

    /// The request's folder below the export folder, created with its parents (the export
    /// folder among them).
    QDir target(const QString& location) const {
        // A relative location lands below the export folder; an absolute one would be taken as it
        // is.
        QDir dir(folder.absoluteFilePath(location));
        if (!dir.exists() && !dir.mkpath(".")) {
            throw errorWithText("Unable to create the folder for saving capture: ",
                                dir.absolutePath());
        }
        return dir;
    }

    // The format is checked before anything is rendered, so an invalid value fails with its number
    // in the message.
    void writeStill(const CaptureImage& image, const QDir& dir, const QString& location,
                    const QSize& size, int quality, process::ExportFormat format, const Pass& pass,
                    bool withHeader) const {
        const boost::optional<QString> qName = enums::tryToQString(format);
        const boost::optional<const char*> name = enums::tryToString(format);
        if (!qName || !name) {
            throw std::runtime_error("Failed to save invalid format (" +
                                     std::to_string(static_cast<int>(format)) + ") to " +
                                     utf8(location));
        }
        const QImage picture = render(image, size, pass.choices, withHeader);
        // The format's name serves twice: in lower case as the file extension, and unchanged as
        // the encoder name for Qt. A name of `PNG` would give `.png`, or `_clean.png` in the clean
        // pass.
        const QString path = dir.absoluteFilePath(
            image.captureId.toString() + (pass.clean ? "_clean." : ".") + qName->toLower());
        // Encoded in memory (an encoder that meets a failed write leaks inside Qt), then
        // written beside the target and renamed over it once whole: a failed write leaves an
        // earlier file of the same name as it was.
        QByteArray encoded;
        QBuffer buffer(&encoded);
        // The steps stop at the first failure, so nothing touches the disk unless encoding worked.
        // `saveWhole` is true on a problem, the reverse of the two calls before it.
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, *name, quality) ||
            saveWhole(path, encoded.constData(), encoded.size())) {
            throw std::runtime_error("Failed to save " + utf8(*qName) + " to " + utf8(path));
        }
    }

    // Turns images with uneven time stamps into an AVI of constant rate: `cineTiming` picks the
    // rate, and `sampleFrames` says which image each AVI frame shows.
    void writeCine(const Images& images, const QDir& dir, const QSize& size, const Pass& pass,
                   bool withHeader, const upload::ProgressCallbackPtr& progress) const {
        std::vector<std::uint64_t> stamps;
        stamps.reserve(images.size());
        for (const CaptureImage& image : images) {
            stamps.push_back(image.timeOffset);
        }
        const CineTiming timing = cineTiming(stamps);
        const QString path =
            dir.absoluteFilePath(idOf(images) + (pass.clean ? "_clean.avi" : ".avi"));
        // Written under a temporary name beside the target, which it replaces once whole.
        QTemporaryFile temporary(dir.absoluteFilePath(QStringLiteral(".avi-XXXXXX")));
        if (!temporary.open()) {
            throw errorWithText("gwavi_open failed for file at ", path);
        }
        // Temporary files are created for the owner only, and a rename keeps the permissions, so
        // they are widened here.
        temporary.setPermissions(exportedFilePermissions);
        // gwavi opens the file by name itself. Closing keeps the file on disk, and the object
        // still removes it on destruction unless told otherwise.
        temporary.close();
        // The width and height must match the size the frames are rendered at below.
        gwavi::gwavi_writer_ptr avi =
            gwavi::gwavi_open(QFile::encodeName(temporary.fileName()).constData(), size.width(),
                              size.height(), "MJPG", timing.rate, nullptr);
        if (!avi) {
            throw errorWithText("gwavi_open failed for file at ", path);
        }
        try {
            QByteArray bytes;
            // One past the last index, so no image matches it and the first frame is always
            // rendered.
            std::size_t shown = images.size();
            sampleFrames(stamps, timing, [&](std::size_t i) {
                const std::uint64_t stamp = stamps[i];
                // An image shown over several AVI frames is rendered and encoded once: for the
                // indexes 0, 0, 1 there are two renderings and three added frames. Progress
                // follows the images and not the AVI frames, so with 10 images the clean pass
                // reports index 3 as 13 of 20.
                if (i != shown || bytes.isEmpty()) {
                    (*progress)(pass.stepOffset + static_cast<long long>(i), pass.stepTotal);
                    const QImage picture = render(images[i], size, pass.choices, withHeader);
                    bytes.clear();
                    QBuffer buffer(&bytes);
                    if (!buffer.open(QIODevice::WriteOnly)) {
                        throw frameError("Failed to open memory buffer for writing for frame at ",
                                         stamp, path);
                    }
                    if (!picture.save(&buffer, "JPG", 100)) {
                        bytes.clear();
                        throw frameError("Failed to save JPG to memory buffer for frame at ", stamp,
                                         path);
                    }
                    shown = i;
                }
                if (gwavi::gwavi_add_frame(
                        avi.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                        static_cast<std::size_t>(bytes.size())) != 0) {
                    throw frameError("gwavi_add_frame failed for frame at ", stamp, path);
                }
                return true;
            });
        } catch (...) {
            // The file keeps the frames written so far; it takes the name only where no
            // earlier file has it.
            if (gwavi::gwavi_close(std::move(avi)) == 0 &&
                QFile::rename(temporary.fileName(), path)) {
                // `QFile::rename` refuses to replace an existing file, which protects an earlier
                // export. After a successful rename the temporary name is gone; otherwise the
                // partial file is removed with `temporary`.
                temporary.setAutoRemove(false);
            }
            // The request still fails with the first error, even when a partial file was kept.
            throw;
        }
        // Closing completes the AVI, so a failure here must come before the rename: the earlier
        // file stays, and the temporary one is removed.
        if (gwavi::gwavi_close(std::move(avi)) != 0) {
            throw errorWithText("gwavi_close failed for file at ", path);
        }
        // Unlike `QFile::rename`, this replaces an existing file on POSIX systems, so a repeated
        // export takes the place of the earlier one.
        if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                        QFile::encodeName(path).constData()) != 0) {
            throw errorWithText("Failed to rename the finished AVI file to ", path);
        }
        temporary.setAutoRemove(false);
    }

    // Writes the normal file and then, if asked, the clean one; an error in the first pass skips
    // the second. The header setting is the same for both, as only the overlays differ.
    void exportImages(const Images& images, const OverlayChoices& choices, bool withHeader,
                      const QString& location, const QSize& size, int quality, bool clean,
                      process::ExportFormat format,
                      const upload::ProgressCallbackPtr& progress) const {
        const QDir dir = target(location);
        const auto n = static_cast<long long>(images.size());
        // 10 images make 10 steps, or 20 with a clean file.
        const long long total = clean ? 2 * n : n;
        (*progress)(0, total);
        const Pass normal{choices, false, 0, total};
        const Pass cleanPass{cleanChoices, true, n, 2 * n};
        // Only a single image uses the requested format and quality; two or more become an AVI
        // whatever the format says.
        if (n == 1) {
            writeStill(images.front(), dir, location, size, quality, format, normal, withHeader);
        } else {
            writeCine(images, dir, size, normal, withHeader, progress);
        }
        if (clean) {
            (*progress)(n, total);
            if (n == 1) {
                writeStill(images.front(), dir, location, size, quality, format, cleanPass,
                           withHeader);
            } else {
                writeCine(images, dir, size, cleanPass, withHeader, progress);
            }
        }
        (*progress)(total, total);
    }

    // Writes one or two DICOM files from the same images. The progress lambdas refer to local
    // variables, so the writer may call them only until `write` returns.
    void exportDicom(const Images& images, const dicom::ExportInfo& info,
                     const OverlayChoices& choices, const process::HeaderDemographics& fields,
                     const QDir& dir, const QSize& size, bool clean,
                     const upload::ProgressCallbackPtr& progress) {
        const std::int64_t count = writer->countSteps(images, size);
        // Progress spans both files: if the writer counts 12 steps, the first file runs from 0 to
        // 12 of 24 and the second from 12 to 24.
        const std::int64_t extra = clean ? count : 0;
        // Called once, ahead of both writes, which share the series and capture indexes.
        writer->prepare(info, info.seriesIndex);
        const QString id = idOf(images);
        writer->write(info.capture, info, info.captureIndex, images, size,
                      dir.absoluteFilePath(id + ".dcm"), choices, fields, false,
                      [&](long long done, long long total) { (*progress)(done, total + extra); });
        if (clean) {
            writer->write(
                info.capture, info, info.captureIndex, images, size,
                dir.absoluteFilePath(id + "_clean.dcm"), cleanChoices, fields, true,
                [&](long long done, long long total) { (*progress)(done + count, total + count); });
        }
    }

    /// Copies through a temporary file renamed over the destination, so a retry replaces
    /// an earlier copy and a failed copy leaves nothing half-written.
    static bool copyOver(const QString& source, const QString& destination) {
        // Returns false on failure instead of throwing; `copyRaw` builds the message with both
        // paths.
        QFile in(source);
        QSaveFile out(destination);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            return false;
        }
        // Reads 1,048,576 bytes at a time, so a large raw file is not held in memory whole.
        constexpr qint64 chunk = 1 << 20;
        while (!in.atEnd()) {
            const QByteArray bytes = in.read(chunk);
            // An empty read counts as a failure only together with an error; a write shorter than
            // the chunk, as on a full disk, always does.
            if ((bytes.isEmpty() && in.error() != QFile::NoError) ||
                out.write(bytes) != bytes.size()) {
                out.cancelWriting();
                return false;
            }
        }
        // `commitWhole` is true on a problem, hence the negation.
        return !commitWhole(out);
    }

    void copyRaw(const QString& source, const QString& location) const {
        // Checked before `target`, so a missing source or a directory leaves no empty folder
        // behind.
        if (!QFileInfo(source).isFile()) {
            throw errorWithText("Raw file does not exist: ", source);
        }
        const QDir dir = target(location);
        // The copy keeps the source's file name, so a second source of the same name in this
        // folder replaces the first.
        const QString destination = dir.absoluteFilePath(QFileInfo(source).fileName());
        if (!copyOver(source, destination)) {
            throw std::runtime_error("Failed to copy '" + utf8(source) + "' to '" +
                                     utf8(destination) + "'");
        }
    }

    RenderImage render;
    // Only a path until `target` creates the request's folder below it.
    QDir folder;
    std::unique_ptr<IDicomWriter> writer;
    // Reset first by the destructor: the worker finishes before what its tasks use goes.
    std::unique_ptr<ThreadPool> pool = std::make_unique<ThreadPool>(1);
    // Must stay declared after `pool`, whose context it is built on.
    boost::asio::io_context::strand strand{pool->context()};
};

ExportQueue::ExportQueue(std::unique_ptr<IDicomWriter> writer, QObject* parent)
    : ExportQueue(std::move(writer), renderForExport, parent) {}

// Registers the signal types too, so a queue can be used without a delegator.
ExportQueue::ExportQueue(std::unique_ptr<IDicomWriter> writer, RenderImage render, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(std::move(writer), std::move(render))) {
    registerExportTypes();
}

ExportQueue::~ExportQueue() = default;

// Falls back to the home directory when the system names no pictures folder. It computes the path
// and creates nothing.
QString ExportQueue::exportFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (base.isEmpty()) {
        base = QDir::homePath();
    }
    return QDir(base).absoluteFilePath(QStringLiteral("Quorvel Export"));
}

void ExportQueue::queueExport(CaptureImagesPtr captureImagesPtr, process::OverlayChoices choices,
                              process::HeaderDemographics demographicsFields, QString location,
                              QSize exportSize, int quality, bool exportCleanImage,
                              process::ExportFormat format, upload::CallbackPtr callback,
                              upload::ProgressCallbackPtr progress) {
    // A null list counts as no images here; the task reports the error.
    const auto n = static_cast<long long>(captureImagesPtr ? captureImagesPtr->size() : 0);
    try {
        (*progress)(0, exportCleanImage ? 2 * n : n);
    } catch (...) {
        QOV_LOG(error) << "An export progress report failed: " << currentErrorText();
    }
    // The shared pointer keeps the images alive until the task is done. A header is drawn when the
    // demographic fields differ from their default value.
    impl_->post([impl = impl_.get(), images = std::move(captureImagesPtr), choices,
                 withHeader = demographicsFields != process::HeaderDemographics(),
                 location = std::move(location), exportSize, quality, exportCleanImage, format,
                 callback = std::move(callback), progress = std::move(progress)] {
        // Checked in the task, so this failure reaches the callback from the worker like any other
        // result.
        if (isEmpty(images)) {
            complete(callback, Result(noImages));
            return;
        }
        // Left empty, it means success.
        Result result;
        try {
            impl->exportImages(*images, choices, withHeader, location, exportSize, quality,
                               exportCleanImage, format, progress);
        } catch (...) {
            result = currentErrorText();
        }
        complete(callback, result);
    });
}

void ExportQueue::queueDicomExport(CaptureImagesPtr captureImagesPtr, dicom::ExportInfo info,
                                   process::OverlayChoices choices,
                                   process::HeaderDemographics demographicsFields, QString location,
                                   QSize exportSize, bool exportCleanImage,
                                   upload::CallbackPtr callback,
                                   upload::ProgressCallbackPtr progress) {
    // The null flag makes this a request that is never dropped.
    queueDroppableDicomExport(std::move(captureImagesPtr), std::move(info), choices,
                              demographicsFields, std::move(location), exportSize, exportCleanImage,
                              std::move(callback), std::move(progress), nullptr);
}

// The flag is looked at before the work starts, at each progress report of the task and before the
// callback. Setting it while the task runs silences the request but does not stop the writing. A
// dropped request may never call its callback, so the caller must not wait for it.
void ExportQueue::queueDroppableDicomExport(CaptureImagesPtr captureImagesPtr,
                                            dicom::ExportInfo info, process::OverlayChoices choices,
                                            process::HeaderDemographics demographicsFields,
                                            QString location, QSize exportSize,
                                            bool exportCleanImage, upload::CallbackPtr callback,
                                            upload::ProgressCallbackPtr progress, Dropped dropped) {
    long long steps = 0;
    try {
        if (captureImagesPtr) {
            // Counted before the task is posted, so the total is known while the request still
            // waits its turn.
            steps = impl_->writer->countSteps(*captureImagesPtr, exportSize);
        }
    } catch (...) {
        // The task fails when it counts again.
        QOV_LOG(error) << "Counting the DICOM steps failed: " << currentErrorText();
        steps = 0;
    }
    try {
        (*progress)(0, exportCleanImage ? 2 * steps : steps);
    } catch (...) {
        QOV_LOG(error) << "An export progress report failed: " << currentErrorText();
    }
    // A null flag reads as not dropped. The copy held by the lambdas keeps the flag alive for as
    // long as a task may ask.
    const auto isDropped = [dropped] { return dropped && dropped->load(); };
    // Reports of a request dropped while it runs go nowhere.
    auto shown = std::make_shared<const std::function<void(long long, long long)>>(
        [isDropped, progress = std::move(progress)](long long done, long long total) {
            if (!isDropped()) {
                (*progress)(done, total);
            }
        });
    impl_->post([impl = impl_.get(), images = std::move(captureImagesPtr), info = std::move(info),
                 choices, demographicsFields, location = std::move(location), exportSize,
                 exportCleanImage, callback = std::move(callback), progress = std::move(shown),
                 isDropped] {
        // A request dropped while waiting costs nothing: no folder is made and no file written.
        if (isDropped()) {
            return;
        }
        if (isEmpty(images)) {
            complete(callback, Result(noImages));
            return;
        }
        Result result;
        try {
            // Stands outside the inner try because its error already names the folder; errors from
            // the DICOM writing get the capture's id put in front.
            const QDir dir = impl->target(location);
            try {
                impl->exportDicom(*images, info, choices, demographicsFields, dir, exportSize,
                                  exportCleanImage, progress);
            } catch (...) {
                result = "Failed to create DICOM file for capture " + utf8(idOf(*images)) + " : " +
                         currentErrorText();
            }
        } catch (...) {
            result = currentErrorText();
        }
        // Asked again, since the flag may have been set during the writing.
        if (!isDropped()) {
            complete(callback, result);
        }
    });
}

// Shares the strand with the image exports, so a copy waits for the requests posted before it. It
// reports only its result, not its progress.
void ExportQueue::queueRaw(QString source, QString location, upload::CallbackPtr callback) {
    impl_->post([impl = impl_.get(), source = std::move(source), location = std::move(location),
                 callback = std::move(callback)] {
        Result result;
        try {
            impl->copyRaw(source, location);
        } catch (...) {
            result = currentErrorText();
        }
        complete(callback, result);
    });
}

} // namespace qov::file

#include "moc_ExportQueue.cpp"
