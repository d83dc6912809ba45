#pragma once

// One report section's table: a row per line of its first column, one text per column.

#include "gui/listmodel/Vector.h"
#include "gui/report/FieldSection.h"

#include <QStringList>

#include <vector>

namespace qov {

struct TableEntry {
    QString header;
    QStringList values;
};

class CompletedTable : public model::Vector<TableEntry, int> {
    Q_OBJECT
    Q_PROPERTY(QStringList header READ header NOTIFY headerChanged)
public:
    explicit CompletedTable(const std::vector<report::FieldColumn>& table,
                            QObject* parent = nullptr);
    ~CompletedTable() override;

    QHash<int, QByteArray> roleNames() const override;
    const QStringList& header() const { return header_; }

    /// Resets the rows, also when they are the same.
    void setTable(const std::vector<report::FieldColumn>& table);

Q_SIGNALS:
    void headerChanged(QStringList header);

protected:
    QVariant roleData(const TableEntry& item, int role) const override;

private:
    QStringList header_;
};

} // namespace qov
