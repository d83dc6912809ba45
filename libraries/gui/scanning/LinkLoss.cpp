/*
 * Remembers which scanner was chosen when the link came up and, when the link drops, compares it
 * with the one chosen now to decide whether to emit lost().
 */
#include "gui/scanning/LinkLoss.h"

#include "core/log/Log.h"

#include <utility>

namespace qov {

LinkLoss::LinkLoss(const PropertyQt<bool>& connected,
                   const PropertyQt<Qt::ApplicationState>& applicationState, QString chosenScanner,
                   QObject* parent)
    : QObject(parent), applicationState_(applicationState.get()),
      chosen_(std::move(chosenScanner)) {
    // A link already up at construction counts, so its later drop can be reported.
    if (connected.get()) {
        linked_ = chosen_;
    }
    connected.connect(this, "onConnectedChanged", {"bool"});
    applicationState.connect(this, "applicationStateChanged");
}

LinkLoss::~LinkLoss() = default;

void LinkLoss::onConnectedChanged(bool connected) {
    if (connected) {
        linked_ = chosen_;
        return;
    }
    // Cleared before the checks, so a drop that is no loss also ends the link.
    const QString linked = std::exchange(linked_, QString());
    if (linked.isEmpty() || linked != chosen_ || applicationState_ != Qt::ApplicationActive) {
        return;
    }
    QOV_LOG(warn) << "The link to scanner " << linked.toStdString() << " was lost";
    emit lost();
}

// Leaves linked_ alone: with a link to A and B chosen, the next drop finds them different and
// stays silent.
void LinkLoss::onChosenScanner(QString serial) {
    chosen_ = std::move(serial);
}

void LinkLoss::applicationStateChanged(Qt::ApplicationState state) {
    applicationState_ = state;
}

} // namespace qov

#include "moc_LinkLoss.cpp"
