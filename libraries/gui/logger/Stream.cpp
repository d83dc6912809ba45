/*
 * Keeps one log file open in the current session folder and folds repeated records. A write first
 * compares the folder's date with the one the file was opened under and reopens the file if they
 * differ, then either counts the record as a repeat or ends the pending run and writes a line. The
 * stream does not move the folder itself, so its owner must update the folder before writing.
 */
#include "gui/logger/Stream.h"

#include "core/util/Version.h"
#include "gui/logger/SessionFolder.h"

#include <QFile>
#include <QLocale>
#include <QTextStream>

#include <utility>

namespace qov::log {

namespace {

const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

QString dateChangeNote(const char* pattern, const QDateTime& date) {
    // The three values are filled in together, so a percent sign in one of them is not taken for a
    // placeholder.
    return QString::fromLatin1(pattern).arg(QLatin1String(version::fullVersion()),
                                            QLatin1String(version::commitId()),
                                            QLocale::c().toString(date.date(), "yyyy-MM-dd"));
}

} // namespace

// The text stream is declared after the file and so destroyed before it, which lets it flush into
// a file that still exists.
struct Repository::Stream::OpenFile {
    explicit OpenFile(const QString& path) : file(path) {}
    QFile file;
    QTextStream text;
    QDateTime openTime;
};

Repository::Stream::Stream(const SessionFolder& folder, QString fileName, HeaderWriter header,
                           LineWriter line)
    : folder_(&folder), fileName_(std::move(fileName)), header_(std::move(header)),
      line_(std::move(line)) {}

Repository::Stream::~Stream() = default;

void Repository::Stream::write(const QDateTime& time, const Info& info, Level level,
                               const std::string& text) {
    if (file_ && folder_->time().date() != file_->openTime.date()) {
        const QString closing =
            dateChangeNote("%1 : %2 : Date change detected: log continues on %3", folder_->time());
        // Both notes are built before reopening, which replaces the old openTime.
        const QString opening = dateChangeNote(
            "%1 : %2 : Date change detected: log continued from %3", file_->openTime);
        reopen(&closing, &opening);
    } else if (!file_) {
        reopen(nullptr, nullptr);
    }
    if (!file_ || countRepeat(info, level, text)) {
        return;
    }
    flushRepeat(time);
    line_(file_->text, time, info, level, QString::fromStdString(text));
    // The count includes the line just written: three identical records give one line and " x 3".
    last_ = LastRecord{orEmpty(info.file), info.line, orEmpty(info.function), level, text, 1};
}

void Repository::Stream::flushRepeat(const QDateTime& time) {
    if (file_ && last_ && last_->count > 1) {
        // This Info borrows the strings of last_, so last_ may be reset only after the line is
        // written.
        const Info info{last_->file.c_str(), last_->line, last_->function.c_str()};
        line_(file_->text, time, info, last_->level, QStringLiteral(" x %1").arg(last_->count));
    }
    last_.reset();
}

bool Repository::Stream::countRepeat(const Info& info, Level level, const std::string& text) {
    // The time is not compared, so repeats fold however far apart they come.
    if (!last_ || last_->line != info.line || last_->level != level || last_->message != text ||
        last_->file != orEmpty(info.file) || last_->function != orEmpty(info.function)) {
        return false;
    }
    ++last_->count;
    return true;
}

void Repository::Stream::reopen(const QString* closingNote, const QString* openingNote) {
    const QDateTime time = folder_->time();
    if (file_) {
        flushRepeat(time);
        if (closingNote) {
            printInfo(time, *closingNote);
        }
    }
    // From here until a successful open file_ stays empty, so after a failure the next write tries
    // again, without date change notes.
    file_.reset();
    auto file = std::make_unique<OpenFile>(folder_->dir().filePath(fileName_));
    if (!file->file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    file->text.setDevice(&file->file);
    file->text.setCodec("UTF-8");
    file->text.setLocale(QLocale::c());
    file->openTime = time;
    // The file must be in place before the header and the note, as both write through file_.
    file_ = std::move(file);
    header_(file_->text, time);
    if (openingNote) {
        printInfo(time, *openingNote);
    }
}

// Notes bypass last_, so they are neither counted nor folded.
void Repository::Stream::printInfo(const QDateTime& time, const QString& note) {
    line_(file_->text, time, Info{__FILE__, __LINE__, "printInfo"}, Level::info, note);
}

} // namespace qov::log
