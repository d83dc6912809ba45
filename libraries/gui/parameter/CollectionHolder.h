#pragma once

// Owns the live parameters of one context on the user-interface thread: the collection, the
// context's notifiers and the assignments that bind them, and, for the imaging contexts,
// the display view-port transform that follows zoom, display rectangle, view depth and the
// current probe. Listeners receive each new collection through `parametersChanged`.

#include "core/display/Rect.h"
#include "core/display/ViewDepth.h"
#include "core/display/ViewPort.h"
#include "core/display/Zoom.h"
#include "core/image/ImageInfo.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Notifier.h"
#include "core/probe/Probe.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/parameter/ProbeWrapper.h"

#include <QObject>
#include <QSizeF>

#include <boost/optional/optional.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace qov {

class CollectionHolder : public QObject {
    Q_OBJECT
public:
    using Notifiers = std::vector<std::shared_ptr<parameter::Notifier>>;

    /// What the view-port transform computes from: shared with its function.
    struct CreateViewPort {
        QSizeF displaySize;
        /// The centre frame of the last B/colour info map (sharing the map).
        std::shared_ptr<const ImageInfo> info;
        std::shared_ptr<const Probe> probe;

        /// Stores both; true when either differs from what was stored.
        bool update(const ProbeWrapper& wrapper);
        /// Zeros until both a probe and an info are known; none for a non-finite result.
        boost::optional<ViewPort> viewPort(const Zoom& zoom, const Rect& rect,
                                           const ViewDepth& depth) const;
    };

    CollectionHolder(const QSizeF& displaySize, bool withViewPort, QObject* parent = nullptr);
    ~CollectionHolder() override;

    /// Binds the notifiers and the own transforms to the collection, evaluates them once and
    /// emits the new collection. Errors of binding propagate; nothing is emitted then.
    void setParameters(std::shared_ptr<parameter::Collection> collection, Notifiers notifiers);

    CollectionWrapper wrapper() const { return CollectionWrapper{collection_}; }
    parameter::Collection* collection() const { return collection_.get(); }
    bool hasViewPort() const { return viewPortSource_ != nullptr; }

signals:
    void parametersChanged(const qov::CollectionWrapper& wrapper);

public slots:
    /// Keeps the B/colour geometry current; re-evaluates the view port when it changed.
    void newBColorInfo(const qov::ProbeWrapper& wrapper);

private:
    std::shared_ptr<parameter::Collection> collection_;
    std::shared_ptr<parameter::Assignments> contextAssignments_;
    std::shared_ptr<parameter::Assignments> ownAssignments_;
    Notifiers contextNotifiers_;
    Notifiers ownTransforms_;
    std::shared_ptr<CreateViewPort> viewPortSource_;
};

/// The view port that shows the region imaged in `info` down to `depth` cm: its span is the
/// region's height, or the height the rectangle's aspect gives the minimum view width,
/// divided by the zoom in %; the displacements move its centre.
ViewPort computeViewPort(const Zoom& zoom, const Rect& rect, const ViewDepth& depth,
                         const Probe& probe, const ImageInfo& info, const QSizeF& displaySize);

} // namespace qov
