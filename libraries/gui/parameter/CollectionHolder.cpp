/*
 * Binds a parameter collection to two sets of assignments, one for the notifiers passed in and one
 * for its own view port transform. That transform combines zoom, image rectangle and depth from
 * the collection with the probe and image info held in a shared source. New info therefore updates
 * the source first and then has the transform evaluated again.
 */
#include "gui/parameter/CollectionHolder.h"

#include "core/log/Log.h"
#include "core/parameter/Collection.h"
#include "core/parameter/Prefix.h"
#include "core/parameter/Transform.h"
#include "core/probe/ScannerGeometry.h"
#include "core/scanconvert/ScanGeometry.h"

#include <cmath>
#include <exception>
#include <utility>

namespace qov {

namespace {

// Two null pointers are the same and one null pointer is different. Otherwise the values decide,
// so an equal copy does not count as a change.
template <class T>
bool sameShared(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
}

} // namespace

bool CollectionHolder::CreateViewPort::update(const ProbeWrapper& wrapper) {
    std::shared_ptr<const ImageInfo> next;
    if (wrapper.infoMap && wrapper.infoMap->hasCenterFrame()) {
        // Points at the centre frame but shares ownership of the whole map, so the frame stays
        // valid while it is held.
        next = std::shared_ptr<const ImageInfo>(wrapper.infoMap, &wrapper.infoMap->centerFrame());
    }
    const bool unchanged = sameShared(info, next) && sameShared(probe, wrapper.probe);
    info = std::move(next);
    probe = wrapper.probe;
    return !unchanged;
}

boost::optional<ViewPort> CollectionHolder::CreateViewPort::viewPort(const Zoom& zoom,
                                                                     const Rect& rect,
                                                                     const ViewDepth& depth) const {
    // Before any probe or info is known the result is a default view port, unlike the none below
    // for values that cannot be used.
    if (!probe || !info) {
        return ViewPort{};
    }
    const ViewPort result = computeViewPort(zoom, rect, depth, *probe, *info, displaySize);
    // A zoom of 0, for example, makes the half height infinite.
    if (!std::isfinite(result.top) || !std::isfinite(result.bottom) ||
        !std::isfinite(result.horizontalOffset)) {
        return boost::none;
    }
    return result;
}

ViewPort computeViewPort(const Zoom& zoom, const Rect& rect, const ViewDepth& depth,
                         const Probe& probe, const ImageInfo& info, const QSizeF& displaySize) {
    const probe::ScannerGeometry geometry(probe);
    const QRectF bounds = scanconvert::regionOutline(geometry, info, depth.viewDepth);
    const double minimum = scanconvert::minimumWidth(geometry, info, bounds, displaySize.height());
    const double aspect = static_cast<double>(rect.height) / static_cast<double>(rect.width);
    const double h = bounds.height();
    // The height grows if the minimum width would not fit. With height 20000, minimum width 40000
    // and a 400 × 300 rectangle, 0.75 * 40000 = 30000 is used. At zoom 200 the half height is then
    // 7500.
    const double span = h < aspect * minimum ? aspect * minimum : h;
    const double half = span * 0.5 * 100.0 / zoom.zoom;
    const double centre = bounds.y() + h * 0.5 + zoom.displacementY;
    return ViewPort{centre - half, centre + half,
                    bounds.x() + bounds.width() * 0.5 + zoom.displacementX};
}

CollectionHolder::CollectionHolder(const QSizeF& displaySize, bool withViewPort, QObject* parent)
    : QObject(parent) {
    registerParameterTypes();
    if (!withViewPort) {
        return;
    }
    viewPortSource_ = std::make_shared<CreateViewPort>(CreateViewPort{displaySize, {}, {}});
    using Transform =
        parameter::detail::TransformImpl<boost::optional<ViewPort>, Zoom, Rect, ViewDepth>;
    // The prefixes follow the order of the template's types, so only the rectangle is looked up
    // under the B/colour prefix.
    ownTransforms_.push_back(std::make_shared<Transform>(
        [source = viewPortSource_](const Zoom& zoom, const Rect& rect, const ViewDepth& depth) {
            return source->viewPort(zoom, rect, depth);
        },
        std::vector<std::string>{"", "", parameter::prefix::bColor(), ""}));
}

// Both assignments are released before the collection they were created from.
CollectionHolder::~CollectionHolder() {
    viewPortSource_.reset();
    ownTransforms_.clear();
    contextNotifiers_.clear();
    ownAssignments_.reset();
    contextAssignments_.reset();
    collection_.reset();
}

void CollectionHolder::setParameters(std::shared_ptr<parameter::Collection> collection,
                                     Notifiers notifiers) {
    collection_ = std::move(collection);
    contextNotifiers_ = std::move(notifiers);
    if (!collection_) {
        // Nothing to bind to: the old assignments go with their collection.
        contextAssignments_.reset();
        ownAssignments_.reset();
    } else {
        contextAssignments_ = parameter::Assignments::create(*collection_, contextNotifiers_, {});
        ownAssignments_ = parameter::Assignments::create(*collection_, ownTransforms_, {});
    }
    // Sent for a null collection too, and only after the bindings are in place.
    emit parametersChanged(wrapper());
}

void CollectionHolder::newBColorInfo(const qov::ProbeWrapper& wrapper) {
    if (!viewPortSource_) {
        return;
    }
    try {
        // Stored in any case: the first collection's binding evaluates with it.
        if (viewPortSource_->update(wrapper) && collection_) {
            // The collection has not changed, so nothing else would trigger the transform.
            ownTransforms_.front()->evaluate();
        }
    } catch (const std::exception& e) {
        QOV_LOG(error) << "View port after new B/colour info: " << e.what();
    }
}

} // namespace qov

#include "moc_CollectionHolder.cpp"
