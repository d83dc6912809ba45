/*
 * Turns a report section, which is stored column by column, into table rows for a view. The first
 * column sets the number of rows and their headers, and each column, the first included, adds one
 * text to each row. The column headers are kept apart from the rows, as a property with its own
 * change signal.
 */
#include "gui/upload/CompletedTable.h"

#include "gui/upload/CompletedFields.h"

namespace qov {

namespace {

QStringList headerOf(const std::vector<report::FieldColumn>& table) {
    QStringList header;
    for (const report::FieldColumn& column : table) {
        header << column.header;
    }
    return header;
}

std::vector<TableEntry> rowsOf(const std::vector<report::FieldColumn>& table) {
    std::vector<TableEntry> rows;
    if (table.empty()) {
        return rows;
    }
    const std::vector<ReviewField>& first = table.front().fields;
    rows.reserve(first.size());
    // A shorter column is padded with empty texts, and lines beyond the first column's length are
    // dropped. With columns of 2, 1 and 3 lines there are two rows of three texts; the second
    // row's middle text is empty.
    for (std::size_t line = 0; line < first.size(); ++line) {
        TableEntry row{first[line].title, {}};
        for (const report::FieldColumn& column : table) {
            row.values << (line < column.fields.size() ? fieldValueText(column.fields[line])
                                                       : QString());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

CompletedTable::CompletedTable(const std::vector<report::FieldColumn>& table, QObject* parent)
    : Vector(parent), header_(headerOf(table)) {
    items = rowsOf(table);
}

CompletedTable::~CompletedTable() = default;

QHash<int, QByteArray> CompletedTable::roleNames() const {
    return {{Qt::UserRole + 1, "header"}, {Qt::UserRole + 2, "values"}};
}

QVariant CompletedTable::roleData(const TableEntry& item, int role) const {
    switch (role) {
    case Qt::UserRole + 1:
        return item.header;
    case Qt::UserRole + 2:
        return item.values;
    default:
        return {};
    }
}

void CompletedTable::setTable(const std::vector<report::FieldColumn>& table) {
    QStringList header = headerOf(table);
    // The header is announced only when it differs, and before the rows are replaced, so a
    // receiver of headerChanged still finds the old rows.
    if (header != header_) {
        header_ = std::move(header);
        emit headerChanged(header_);
    }
    setItems(rowsOf(table));
}

} // namespace qov

#include "moc_CompletedTable.cpp"
