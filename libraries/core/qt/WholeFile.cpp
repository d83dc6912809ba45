#include "core/qt/WholeFile.h"

#include <QSaveFile>

namespace qov {

WriteError commitWhole(QSaveFile& file) {
    if (!file.isOpen()) {
        return file.errorString();
    }
    // Flushed here, where a failure shows: inside commit() it is ignored.
    if (!file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return why;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return boost::none;
}

WriteError saveWhole(const QString& path, const char* data, qint64 size) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(data, size) != size) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        return why;
    }
    return commitWhole(file);
}

} // namespace qov
