/*
 * Lists the kinds of data the application stores with the space they take, and lets some of them
 * be cleared. The constructor gives each row an ID and callbacks for measuring and, where allowed,
 * clearing. refreshSpace runs the measuring callbacks; their answers come back through post to
 * sizeResult, which finds the row by ID and tells the views. deleteFiles runs a clearing callback,
 * whose answer measures that row again. Free space on the volume is kept apart from the rows, with
 * its own signal.
 */
#include "gui/exammodels/Storage.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"
#include "core/units/Quantity.h"
#include "gui/demo/Storage.h"
#include "gui/logger/Worker.h"

#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStorageInfo>

namespace qov::model {

template <class F>
auto Storage::post(F f) {
    // Callbacks receive the model as their first argument, which is why the lambdas below take
    // self and capture just the ID.
    return WeakFunctionPost<Storage, F>(std::weak_ptr<const FunctionQueue>(queue_), this,
                                        std::move(f));
}

Storage::Storage(const std::shared_ptr<FunctionQueue>& queue, patient::IStorage* examStore,
                 log::Worker& logWorker, std::shared_ptr<const demo::Storage> demoStore,
                 QObject* parent)
    : QAbstractListModel(parent), queue_(queue) {
    // The empty last field means there is no clear callback, so exams can be measured here but not
    // deleted. examStore is captured as a plain pointer and must outlive this model's use of it.
    if (examStore) {
        rows_.push_back(
            {QUuid::createUuid(),
             tr("Exam Data"),
             {},
             [examStore](const QUuid& id, Storage* model) {
                 examStore->spaceUsed(model->post(
                     [id](Storage* self, const patient::MaybeError& error, long long bytes) {
                         if (error) {
                             // The old text stays: a failed count is no size.
                             QOV_LOG(error) << "Failed to compute the space used by exams: "
                                            << error->toStdString();
                             return;
                         }
                         self->sizeResult(id, bytes);
                     }));
             },
             {}});
    }
    rows_.push_back({QUuid::createUuid(),
                     tr("Log Files"),
                     {},
                     [&logWorker](const QUuid& id, Storage* model) {
                         logWorker.logsSize(model->post(
                             [id](Storage* self, qint64 bytes) { self->sizeResult(id, bytes); }));
                     },
                     [&logWorker](const QUuid& id, Storage* model) {
                         logWorker.clearLogs(model->post([id](Storage* self) {
                             // The row is looked up again when the answer comes, instead of
                             // keeping an address into rows_, and is then measured so that the
                             // text shows what is left after clearing.
                             if (const Row* row = self->rowOf(id)) {
                                 row->size(id, self);
                             }
                         }));
                     }});
    if (demoStore) {
        // Both lambdas share ownership of demoStore, which therefore lives at least as long as
        // this row.
        rows_.push_back({QUuid::createUuid(),
                         tr("Virtual Scanners"),
                         {},
                         [demoStore](const QUuid& id, Storage* model) {
                             demoStore->spaceUsed(model->post([id](Storage* self, qint64 bytes) {
                                 self->sizeResult(id, bytes);
                             }));
                         },
                         [demoStore](const QUuid& id, Storage* model) {
                             demoStore->clear(model->post([id](Storage* self) {
                                 if (const Row* row = self->rowOf(id)) {
                                     row->size(id, self);
                                 }
                                 // Emitted from the store's answer and not when clearing is
                                 // requested, so listeners hear of it after the clear has reported
                                 // back.
                                 emit self->demoCinesRemoved();
                                 QOV_LOG(info) << "Successfully cleared demo from memory.";
                             }));
                         }});
    }
}

Storage::~Storage() = default;

int Storage::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant Storage::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0 || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (static_cast<StorageRoles>(role)) {
    case StorageRoles::displayText:
        return row.displayText;
    case StorageRoles::spaceUsed:
        // An empty text means that no size has arrived for this row yet.
        return row.spaceUsed.isEmpty() ? tr("Calculating...") : row.spaceUsed;
    case StorageRoles::optionID:
        return row.id;
    case StorageRoles::canClear:
        return static_cast<bool>(row.clear);
    }
    return {};
}

QHash<int, QByteArray> Storage::roleNames() const {
    return {{static_cast<int>(StorageRoles::displayText), "displayText"},
            {static_cast<int>(StorageRoles::spaceUsed), "spaceUsed"},
            {static_cast<int>(StorageRoles::optionID), "optionID"},
            {static_cast<int>(StorageRoles::canClear), "canClear"}};
}

QString Storage::bytesText(qint64 bytes) {
    const Quantity best = Quantity(static_cast<double>(bytes), UnitType::bytes).inBestUnit();
    // With 'g' the 3 counts significant digits, not decimals: 12.345 is shown as 12.3, with the
    // decimal sign of the system's locale.
    return QLocale::system().toString(best.value, 'g', 3) + ' ' +
           QString::fromStdString(enums::toString(*best.unit));
}

const Storage::Row* Storage::rowOf(const QUuid& id) const {
    for (const Row& row : rows_) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

void Storage::sizeResult(const QUuid& id, qint64 bytes) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id != id) {
            continue;
        }
        const QString text = bytesText(bytes);
        // Texts are compared, not bytes: going from 12.31 to 12.34 in the same unit still reads
        // 12.3, so views are not told. An ID that matches no row has no effect.
        if (text != rows_[i].spaceUsed) {
            rows_[i].spaceUsed = text;
            const QModelIndex changed = index(static_cast<int>(i), 0);
            emit dataChanged(changed, changed, {static_cast<int>(StorageRoles::spaceUsed)});
        }
        return;
    }
}

void Storage::deleteFiles(QUuid id) {
    const Row* row = rowOf(id);
    // An unknown ID and a row without a clear callback, such as the exam data, are both ignored.
    if (row && row->clear) {
        row->clear(id, this);
    }
}

void Storage::refreshSpace() {
    // The data folder may not exist yet: its volume is that of its nearest existing parent.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // If only /a exists, /a/b/c is shortened to /a/b and then to /a. A root is its own parent, so
    // a missing root turns into an empty path, which ends the loop.
    while (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        folder = parent == folder ? QString() : parent;
    }
    const QStorageInfo volume(folder);
    const qint64 available = volume.isValid() ? volume.bytesAvailable() : -1;
    // A volume that cannot be read leaves the old text (empty before any reading).
    const QString text = available >= 0 ? bytesText(available) : spaceAvailable_;
    if (text != spaceAvailable_) {
        spaceAvailable_ = text;
        emit spaceAvailableChanged(spaceAvailable_);
    }
    // Earlier sizes stay on show until the new answers reach sizeResult, so a refresh does not
    // bring back the "Calculating..." text.
    for (const Row& row : rows_) {
        row.size(row.id, this);
    }
}

} // namespace qov::model

#include "moc_Storage.cpp"
