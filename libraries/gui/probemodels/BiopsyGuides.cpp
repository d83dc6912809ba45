/*
 * Two inputs feed one result: the switch delivered by the parameter watchers and the model of the
 * loaded application's probe both end in recompute(), which looks up the guide and signals a
 * change. The second class produces a parameter value instead of watching one.
 */
#include "gui/probemodels/BiopsyGuides.h"

#include "core/display/ViewDepth.h"
#include "core/log/Log.h"
#include "core/probe/Registry.h"
#include "core/thread/WeakFunctionDirect.h"
#include "gui/parameter/ProducerFactories.h"

#include <stdexcept>

namespace qov::model {

BiopsyGuides::BiopsyGuides(QObject* parent) : QObject(parent) {
    // Registration lets the shared pointer travel through queued signal connections.
    qRegisterMetaType<BiopsyPtr>();
    watchers_.add("biopsy guide on", WeakFunctionDirect(this, &BiopsyGuides::setGuideOn));
}

BiopsyGuides::~BiopsyGuides() = default;

void BiopsyGuides::newParameters(const CollectionWrapper& parameters) {
    watchers_.linkOrLog(parameters.collection, "biopsy guides");
}

void BiopsyGuides::onApplicationLoaded(const QString&, const QUuid&, const ProbeRef& prb) {
    if (prb.model == probeModel_) {
        return;
    }
    probeModel_ = prb.model;
    recompute();
}

void BiopsyGuides::setGuideOn(bool on) {
    guideOn_ = on;
    recompute();
}

void BiopsyGuides::recompute() {
    BiopsyPtr guide;
    if (guideOn_ && !probeModel_.isEmpty()) {
        try {
            const probe::Description description = probe::findModel(probeModel_);
            if (!description.biopsy.empty()) {
                // Only the first biopsy entry of a model is used, copied into an object of its
                // own.
                guide = std::make_shared<const BiopsyGeometry>(description.biopsy.front().geometry);
            }
        } catch (const std::runtime_error& e) {
            // A model without a registry entry has no guide.
            QOV_LOG(warn) << e.what();
        }
    }
    // Pointers are compared, not geometries: a lookup that finds a guide makes a new pointer and
    // is signalled, while going from no guide to no guide stays silent.
    if (guide != biopsy_) {
        biopsy_ = guide;
        emit biopsyChanged(biopsy_);
    }
}

DefaultViewDepth::DefaultViewDepth(QObject* parent) : QObject(parent) {
    const WeakFunctionDirect depth(this, &DefaultViewDepth::viewDepth);
    watchers_.addProducer(parameter::makeViewDepthProducer(
        [depth] { return ViewDepth{depth()}; }, [](const boost::optional<ViewDepth>&) {}));
}

DefaultViewDepth::~DefaultViewDepth() = default;

void DefaultViewDepth::newParameters(const CollectionWrapper& parameters) {
    watchers_.linkOrLog(parameters.collection, "default view depth");
}

} // namespace qov::model

#include "moc_BiopsyGuides.cpp"
