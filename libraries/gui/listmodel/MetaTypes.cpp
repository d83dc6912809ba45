#include "gui/listmodel/MetaTypes.h"

#include <QMetaType>
#include <QVector>

namespace qov::model {

void registerListModelTypes() {
    // Registering a Qt container also registers its conversion to QSequentialIterable.
    static const int id = qRegisterMetaType<QVector<int>>("QVector<int>");
    (void)id;
}

} // namespace qov::model
