#pragma once

// The pictograms stored with a capture, listed for review.

#include "core/exam/Pictogram.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflow/PlacedPictogram.h"

#include <vector>

namespace qov::model {

class PictogramsReadOnly : public Vector<Pictogram, int> {
    Q_OBJECT
public:
    explicit PictogramsReadOnly(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;
    /// Replaces every row; none for no capture.
    void setPictograms(const std::vector<exam::CapturePictogram>& stored);

protected:
    QVariant roleData(const Pictogram& item, int role) const override;
};

} // namespace qov::model
