/*
 * Keeps the row of the placed pictogram and corrects its position whenever it is moved, resized or
 * the surrounding geometry changes. All placements end in place(), which replaces the whole list,
 * while later corrections end in keepInside(), which clamps and notifies. Both work from the image
 * area and button height last set, so these should arrive before the first placement for its start
 * position to be meaningful.
 */
#include "gui/workflow/PlacedPictograms.h"

#include <QMetaType>

#include <algorithm>

namespace qov {

namespace {

// Clamps one coordinate to the range from margin to extent - margin. With margin 90 and extent
// 800, 20 becomes 90, 750 becomes 710 and 400 stays.
double keepWithin(double wanted, double margin, double extent) {
    if (wanted < margin) {
        return margin;
    }
    if (wanted > extent - margin) {
        return extent - margin;
    }
    return wanted;
}

// The point (0, 0) counts as "not given", which is how the shorter overloads leave out a marker.
bool isNull(const QPointF& point) {
    return point.x() == 0.0 && point.y() == 0.0;
}

} // namespace

Pictograms::Pictograms(QObject* parent) : Vector(parent) {
    // Registers the pointer type under its qualified name, so that Qt can look it up by that
    // string.
    qRegisterMetaType<Pictograms*>("qov::Pictograms*");
}

QHash<int, QByteArray> Pictograms::roleNames() const {
    return pictogramRoleNames();
}

QVariant Pictograms::roleData(const Pictogram& item, int role) const {
    return pictogramRoleData(item, role);
}

void Pictograms::clear() {
    setItems({});
}

// Whatever position the argument carries is overwritten. A replacement takes over the position of
// the pictogram it replaces; the first one starts near the lower left corner, at (80, 520) for
// button height 40 and image height 600.
void Pictograms::place(Pictogram pictogram) {
    pictogram.position = items.empty()
                             ? QPointF(2 * buttonHeight_, imageArea_.height() - 2 * buttonHeight_)
                             : items.front().position;
    std::vector<Pictogram> rows;
    // Built as a new one-row vector, after the old front position has been read, because setItems
    // drops the previous rows.
    rows.push_back(std::move(pictogram));
    setItems(std::move(rows));
}

void Pictograms::newPictogram(QString id, int flip) {
    place(Pictogram(std::move(id), flip, {}, boost::none, boost::none));
}

void Pictograms::newPictogram(QString id, int flip, double rotation, QPointF position, QSizeF size,
                              QPointF marker1, QPointF marker2, QSizeF markerSize) {
    boost::optional<Pictogram::Markers> markers;
    // Markers are kept whole or not at all: both points and a positive size are needed. The
    // overloads that pass a size of (-1, -1) therefore place a pictogram without markers.
    if (!isNull(marker1) && !isNull(marker2) && markerSize.width() > 0 && markerSize.height() > 0) {
        markers = Pictogram::Markers{marker1, marker2, markerSize};
    }
    place(Pictogram(std::move(id), flip, {}, Pictogram::Probe{rotation, position, size}, markers));
}

void Pictograms::newPictogram(QString id, int flip, double rotation, QPointF position, QSizeF size,
                              QPointF marker1, QPointF marker2) {
    newPictogram(std::move(id), flip, rotation, position, size, marker1, marker2, {-1.0, -1.0});
}

void Pictograms::newPictogram(QString id, int flip, double rotation, QPointF position, QSizeF size,
                              QPointF marker1) {
    newPictogram(std::move(id), flip, rotation, position, size, marker1, {}, {-1.0, -1.0});
}

void Pictograms::newPictogram(QString id, int flip, double rotation, QPointF position,
                              QSizeF size) {
    newPictogram(std::move(id), flip, rotation, position, size, {}, {}, {-1.0, -1.0});
}

// Gives the first row with this ID, or -1, which callers test before they index items.
int Pictograms::rowOf(const QString& id) const {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const Pictogram& pictogram) { return pictogram.id == id; });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

// Needs a valid row. The margins use half the pictogram's size, so the position is treated as its
// centre.
void Pictograms::keepInside(int row, QPointF wanted) {
    Pictogram& pictogram = items[static_cast<std::size_t>(row)];
    const double b = buttonHeight_;
    // Horizontally a full button height is kept free as well. With button height 40 and size 100 x
    // 60, mx is 40 + 50 = 90 and my is 30. A size not yet reported is -1, so the button height
    // stands in for it and mx is 60.
    const double mx = b + std::max(b, pictogram.size.width()) / 2;
    const double my = std::max(b, pictogram.size.height()) / 2;
    const QPointF inside{keepWithin(wanted.x(), mx, imageArea_.width()),
                         keepWithin(wanted.y(), my, imageArea_.height())};
    // An unchanged position sends no notification, so repeated moves against an edge stay quiet.
    if (inside == pictogram.position) {
        return;
    }
    pictogram.position = inside;
    notifyChanged(row, {259});
}

void Pictograms::movePictogram(QString id, QPointF position) {
    const int row = rowOf(id);
    if (row >= 0) {
        keepInside(row, position);
    }
}

void Pictograms::resizePictogram(QString id, QSizeF size) {
    const int row = rowOf(id);
    if (row < 0) {
        return;
    }
    // Stored before the clamp, which reads it for the margins. A pictogram that grows at the edge
    // is thereby pushed inwards.
    items[static_cast<std::size_t>(row)].size = size;
    keepInside(row, items[static_cast<std::size_t>(row)].position);
}

void Pictograms::removePictogram(QString id) {
    const int row = rowOf(id);
    if (row >= 0) {
        removeItems(row, row);
    }
}

void Pictograms::setImageArea(QSizeF imageArea) {
    if (imageArea == imageArea_) {
        return;
    }
    imageArea_ = imageArea;
    // Sent before the rows are corrected, so a directly connected receiver still sees the old
    // positions.
    emit imageAreaChanged(imageArea_);
    replaceAll();
}

void Pictograms::setButtonHeight(double buttonHeight) {
    if (buttonHeight == buttonHeight_) {
        return;
    }
    buttonHeight_ = buttonHeight;
    emit buttonHeightChanged(buttonHeight_);
    replaceAll();
}

void Pictograms::replaceAll() {
    // Waits until both the area and the button height are known. With width 0 and button height
    // 40, an x of 80 would otherwise be clamped to -60 and the old position lost.
    if (!(buttonHeight_ > 0 && imageArea_.width() > 0 && imageArea_.height() > 0)) {
        return;
    }
    for (std::size_t row = 0; row < items.size(); ++row) {
        keepInside(static_cast<int>(row), items[row].position);
    }
}

std::vector<exam::CapturePictogram> Pictograms::storedPictograms() const {
    std::vector<exam::CapturePictogram> stored;
    stored.reserve(items.size());
    for (const Pictogram& pictogram : items) {
        stored.push_back(toStored(pictogram));
    }
    return stored;
}

} // namespace qov

#include "moc_PlacedPictograms.cpp"
