#pragma once

// The four top-level pages of the user interface and the one that is current.

#include "core/qt/PropertyQt.h"

#include <QAbstractListModel>

namespace qov::model {

class Pages : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    enum Roles : int { pageFileRole = 257, showWorksheetButtonRole, showProbeStatusRole };

    /// Starts on the start page when `toStartPage` is true, otherwise on the login page.
    Pages(bool toStartPage, const PropertyQt<bool>& quickScan, QObject* parent = nullptr);
    ~Pages() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// A `TopLevelPage` value, or any other number for no page.
    int currentPage() const noexcept { return currentPage_.get(); }
    /// The observable current page, for models that follow it.
    const PropertyQt<int>& currentPageProperty() const noexcept { return currentPage_; }
    /// The row of the current page, 4 when it is no page.
    int currentIndex() const noexcept { return currentIndex_; }

    /// The scanning page with quick scan on, otherwise the home page.
    void showStartPage();
    void showLogin();

signals:
    void currentPageChanged(int page);
    void currentIndexChanged(int currentIndex);

public slots:
    void setCurrentPage(int page);
    /// Takes effect at the next start page.
    void setQuickScan(bool quickScan);

private:
    int startPage() const;

    bool quickScan_;
    PropertyQt<int> currentPage_;
    int currentIndex_;
};

} // namespace qov::model
