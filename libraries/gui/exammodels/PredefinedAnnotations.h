#pragma once

// Ready-made annotation texts from the cloud bundle of the exam's application and
// institution: a list of categories, each a searchable list of texts. A text of an ordinary
// category is handed out at once; the linked categories each keep one picked text, and the
// picks make one label text.

#include "core/exam/ExamMetaTypes.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/AnnotationBundle.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/listmodel/Vector.h"

#include <QSortFilterProxyModel>

namespace qov::model {

struct AnnotationItem {
    QString label;
    int annotationID = 0;
    bool selected = false;
};

enum class AnnotationRole : int { annotationID = 257, label, selected };

class AnnotationsList : public Vector<AnnotationItem, AnnotationRole> {
    Q_OBJECT
public:
    AnnotationsList(std::vector<AnnotationItem> items, QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;
    /// Selects only `annotationID` when `select`, else nothing; signals each change.
    void selectOnly(int annotationID, bool select);
    void clearSelection();
    const std::vector<AnnotationItem>& rows() const { return items; }

protected:
    QVariant roleData(const AnnotationItem& item, AnnotationRole role) const override;
};

struct AnnotationCategory {
    int categoryID = 0;
    bool linked = false;
    AnnotationsList* annotations = nullptr;  ///< owned by the row
    QSortFilterProxyModel* filter = nullptr; ///< owned by the row
};

enum class AnnotationCategoryRole : int { categoryID = 257, linked, annotations };

class PredefinedAnnotations : public Vector<AnnotationCategory, AnnotationCategoryRole> {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
public:
    PredefinedAnnotations(const PropertyQt<cloud::AnnotationBundlesPtr>& bundles,
                          QObject* parent = nullptr);
    ~PredefinedAnnotations() override;

    QHash<int, QByteArray> roleNames() const override;
    QString searchText() const { return searchText_; }
    QString linkedLabel() const { return linkedLabel_; }

public slots:
    void examSessionStarted(ExamPtr examPtr, cloud::MaybeID institutionID);
    void setAnnotationBundles(cloud::AnnotationBundlesPtr annotationBundles);
    void toggleSelection(int categoryID, int annotationID);
    void clearSelection();
    void setSearchText(QString pattern);

signals:
    void linkedLabelChanged(QString text);
    void labelAdded(QString text);
    void searchTextChanged(QString searchText);

protected:
    QVariant roleData(const AnnotationCategory& item, AnnotationCategoryRole role) const override;

private:
    void rebuild();
    void setLinkedLabel(const QString& text);
    void updateLinkedLabel();
    static void release(std::vector<AnnotationCategory>& rows);

    cloud::AnnotationBundlesPtr bundles_;
    QString application_;
    cloud::MaybeID institution_;
    QString linkedLabel_;
    QString searchText_;
};

} // namespace qov::model
