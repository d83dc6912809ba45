/*
 * Guides the user through a protocol as a two-level tree: passes at the top, their steps below,
 * with a new pass added when the last one runs out. ProtocolItems holds the tree and the
 * completion marks; Protocol is an identity proxy over it that adds the current step and an active
 * state. examSessionStarted clears the tree, picks the protocol and replays labels already in the
 * exam; next and skip then move the current step. Tree indexes belong to the source model and
 * selection indexes to the proxy, so they are mapped at each crossing.
 */
#include "gui/exammodels/Protocol.h"

#include "core/log/Log.h"
#include "gui/exammodels/ProtocolProgress.h"

#include <utility>

namespace qov::model {
namespace {

constexpr int shortLabelRole = static_cast<int>(ProtocolItemsRole::ShortLabelRole);
constexpr int completedRole = static_cast<int>(ProtocolItemsRole::IsCompletedRole);

} // namespace

ProtocolItems::ProtocolItems(QObject* parent) : QStandardItemModel(parent) {
    setItemRoleNames({{Qt::DisplayRole, "label"},
                      {shortLabelRole, "shortLabel"},
                      {completedRole, "isCompleted"}});
}

// Needs a prototype. With prefix "P", labels "A" and "B" and one pass present, the new pass is
// "P2" with steps "P2 A" and "P2 B"; the index of its first step is returned.
QModelIndex ProtocolItems::appendPass() {
    auto* pass = new QStandardItem(prototype_->prefix + QString::number(rowCount() + 1));
    for (const QString& label : prototype_->labels) {
        auto* step = new QStandardItem(pass->text() + ' ' + label);
        step->setData(label, shortLabelRole);
        step->setData(false, completedRole);
        pass->appendRow(step);
    }
    // Appended after its steps are in it, so attached views learn of the whole pass in one
    // insertion.
    appendRow(pass);
    return index(0, 0, pass->index());
}

// Adds a first pass but removes no old rows; the caller clears them beforehand.
QModelIndex ProtocolItems::setRowPrototype(boost::optional<cloud::Protocol> rowPrototype) {
    prototype_ = std::move(rowPrototype);
    return prototype_ ? appendPass() : QModelIndex();
}

// Tries the next step, then the first step of the next pass, then a new pass. For an invalid index
// the parent's row is -1, so the search lands on row 0, the first pass.
QModelIndex ProtocolItems::advance(const QModelIndex& index, bool done) {
    // Skipping writes false, so a step completed earlier loses its mark when skipped.
    setData(index, done, completedRole);
    const QModelIndex sibling = index.sibling(index.row() + 1, 0);
    if (sibling.isValid()) {
        return sibling;
    }
    const QModelIndex pass = index.parent();
    const QModelIndex nextPass = this->index(pass.row() + 1, 0);
    if (nextPass.isValid()) {
        return this->index(0, 0, nextPass);
    }
    return prototype_ ? appendPass() : QModelIndex();
}

QModelIndex ProtocolItems::next(QModelIndex index) {
    return advance(index, true);
}

QModelIndex ProtocolItems::skip(QModelIndex index) {
    return advance(index, false);
}

QModelIndex ProtocolItems::restoreProgressionFromLabels(QStringList labels) {
    const int limit = labels.size();
    return restoreProgressionFromLabels(std::move(labels), limit);
}

QModelIndex ProtocolItems::restoreProgressionFromLabels(QStringList labels, int passLimit) {
    if (!prototype_) {
        return {};
    }
    const ProtocolProgress progress = protocolProgress(*prototype_, labels, passLimit);
    if (progress.beyond > 0) {
        QOV_LOG(warn) << "Ignored " << progress.beyond << " protocol label(s) naming a pass above "
                      << passLimit;
    }
    const auto& done = progress.done;
    if (done.empty()) {
        return {};
    }
    // Passes count from 0: a last entry in pass 2 needs 3 rows. This relies on the list ending
    // with its highest pass.
    while (rowCount() <= done.back().first) {
        appendPass();
    }
    QModelIndex result;
    for (const auto& [pass, step] : done) {
        // next marks the step and yields the one after it, so the final result is the position
        // following the last restored step; steps absent from the list are not marked.
        result = next(index(step, 0, index(pass, 0)));
    }
    return result;
}

Protocol::Protocol(const PropertyQt<cloud::ProtocolsPtr>& protocols, QObject* parent)
    : QIdentityProxyModel(parent), items_(new ProtocolItems(this)), protocols_(protocols.get()),
      selection_(new QItemSelectionModel(this, this)) {
    qRegisterMetaType<ExamPtr>("ExamPtr");
    cloud::registerCloudTypes();
    protocols.connectByName(this, "setProtocols", {"cloud::ProtocolsPtr"});
    connect(selection_, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { onCurrentIndexChanged(index); });
    setSourceModel(items_);
}

QStringList Protocol::shortLabels() const {
    QStringList labels;
    if (items_->prototype()) {
        for (const QString& label : items_->prototype()->labels) {
            labels << label;
        }
    }
    return labels;
}

// Unlike setCurrentIndex, this takes a source index and works while inactive too.
void Protocol::select(const QModelIndex& sourceIndex) {
    selection_->setCurrentIndex(mapFromSource(sourceIndex), QItemSelectionModel::ClearAndSelect);
}

void Protocol::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    emit activeChanged(active_);
    // The current label depends on the active state, so it is worked out again although the index
    // is the same.
    onCurrentIndexChanged(selection_->currentIndex());
}

void Protocol::setInactive() {
    setActive(false);
}

void Protocol::toggleActive() {
    setActive(!isActive());
}

void Protocol::next() {
    if (active_) {
        select(items_->next(mapToSource(selection_->currentIndex())));
    }
}

void Protocol::skip() {
    if (active_) {
        select(items_->skip(mapToSource(selection_->currentIndex())));
    }
}

void Protocol::setCurrentIndex(QModelIndex index) {
    if (active_) {
        selection_->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
}

void Protocol::examSessionStarted(ExamPtr examPtr, cloud::MaybeID institutionID) {
    items_->removeRows(0, items_->rowCount());
    if (protocols_ && institutionID && examPtr && !examPtr->sessions.empty()) {
        const exam::Session& last = examPtr->sessions.back();
        boost::optional<cloud::Protocol> chosen;
        for (const cloud::Protocol& protocol : *protocols_) {
            if (protocol.exam_type == last.application && protocol.institution == *institutionID) {
                // The first match decides: if it has no labels, no later protocol is tried and
                // none is chosen.
                if (!protocol.exam_type.isEmpty() && !protocol.labels.empty()) {
                    chosen = protocol;
                }
                break;
            }
        }
        QModelIndex current = items_->setRowPrototype(chosen);
        QStringList labels;
        int captures = 0;
        for (const exam::Session& session : examPtr->sessions) {
            // The captures of all sessions together cap the pass number accepted from labels, so
            // that a label with a huge number does not add a flood of passes.
            captures += static_cast<int>(session.captures.size());
        }
        for (const exam::Session& session : examPtr->sessions) {
            // Labels made with another application or probe than the last session's do not count
            // as progress.
            if (session.application != last.application ||
                session.probeSerial != last.probeSerial) {
                continue;
            }
            for (const exam::Capture& capture : session.captures) {
                for (const TextBox& label : capture.labels) {
                    if (!label.text.isEmpty()) {
                        labels << label.text;
                    }
                }
            }
        }
        const QModelIndex restored = items_->restoreProgressionFromLabels(labels, captures);
        // With nothing to restore, the first step of the new tree stays current.
        if (restored.isValid()) {
            current = restored;
        }
        select(current);
    }
    emit readyChanged(isReady());
    setActive(isReady());
    emit shortLabelsChanged(shortLabels());
}

void Protocol::setProtocols(cloud::ProtocolsPtr protocols) {
    // Only stored: a new list takes effect at the next examSessionStarted.
    protocols_ = std::move(protocols);
}

void Protocol::onCurrentIndexChanged(QModelIndex index) {
    // While inactive the label is empty. The index signal below goes out on each call, even if the
    // label is unchanged.
    const QString label = active_ ? mapToSource(index).data(Qt::DisplayRole).toString() : QString();
    if (label != currentLabel_) {
        currentLabel_ = label;
        emit currentLabelChanged(currentLabel_);
    }
    emit currentIndexChanged(index);
}

} // namespace qov::model

#include "moc_Protocol.cpp"
