/*
 * Reacts to two application properties and three scanner signals. Link and page changes come in
 * through slots that compare with the stored state and act only on a real change. The scanner
 * signals touch none of that state and go straight to the freeze callback or the cine.
 */
#include "gui/probemodels/Listen.h"

#include "core/cine/FrameInterfaces.h"
#include "core/driver/LogIfError.h"
#include "core/facade/ReadOnly.h"
#include "gui/system/Device.h"

namespace qov::model {

namespace {
constexpr int listeningPage = 2;
}

Listen::Listen(ReadOnly& facade, const PropertyQt<bool>& tcpConnected,
               const PropertyQt<int>& appPage, const std::shared_ptr<FunctionQueue>& queue,
               const std::function<void(bool)>& freeze, IScrollable& cine, QObject* parent)
    : QObject(parent), facade_(facade), queue_(queue),
      listeningPage_(appPage.get() == listeningPage), connected_(tcpConnected.get()) {
    // The current values were read in the initialiser list; later ones arrive by slot name, so
    // renaming a slot means changing its string as well.
    tcpConnected.connectByName(this, "setTCPConnected", {"bool"});
    appPage.connectByName(this, "setAppPage", {"int"});
    subscriptions_.emplace_back(facade_.freezeSignal().connect(
        [freeze](const FreezeInfo& info) { freeze(!info.running); }));
    subscriptions_.emplace_back(
        facade_.cineScrollSignal().connect([&cine](unsigned long time) { cine.scroll(time); }));
    subscriptions_.emplace_back(
        facade_.cinePlaybackSignal().connect([&cine](const cine::Playback& playback) {
            cine.playback(playback.playing, playback.start, playback.end);
        }));
}

Listen::~Listen() {
    subscriptions_.clear();
}

void Listen::setTCPConnected(bool connected) {
    if (connected == connected_) {
        return;
    }
    connected_ = connected;
    emit connectedChanged(connected);
    // A dropped link is only announced; the descriptions are requested again when it returns.
    if (connected) {
        facade_.getProbeInfo(driver::LogIfError("Failed to get probe info: "));
        facade_.getImageInfo(driver::LogIfError("Failed to get image info: "));
    }
}

void Listen::setAppPage(int page) {
    const bool listening = page == listeningPage;
    // Moving between two other pages, say 0 to 1, leaves the sleep setting alone.
    if (listening == listeningPage_) {
        return;
    }
    listeningPage_ = listening;
    if (listening) {
        system::disableSleep();
    } else {
        system::enableSleep();
    }
}

} // namespace qov::model

#include "moc_Listen.cpp"
