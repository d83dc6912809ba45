/*
 * Holds the two editable values and derives their presence from them: 0 stars or an empty comment
 * counts as none, so there are no separate flags to keep in step. Readers go through the
 * properties, and the change signals tell them when to read again.
 */
#pragma once

// The star rating and the comment while the user interface edits them.

#include <QObject>
#include <QString>

namespace qov::user {

class FeedbackModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int maxRating READ maxRating CONSTANT)
    Q_PROPERTY(int rating READ rating WRITE setRating NOTIFY ratingChanged)
    Q_PROPERTY(bool hasRating READ hasRating NOTIFY hasRatingChanged)
    Q_PROPERTY(bool hasComment READ hasComment NOTIFY hasCommentChanged)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)

public:
    // Also the divisor when summarize() turns a rating into a fraction; setRating() does not
    // enforce it.
    static constexpr int maximumRating = 5;

    explicit FeedbackModel(QObject* parent = nullptr);

    int maxRating() const { return maximumRating; }
    /// 0: no rating. Any value is kept as given.
    int rating() const { return rating_; }
    bool hasRating() const { return rating_ != 0; }
    bool hasComment() const { return !comment_.isEmpty(); }
    QString comment() const { return comment_; }

signals:
    void ratingChanged(int rating);
    void commentChanged(QString comment);
    void hasRatingChanged(bool hasRating);
    void hasCommentChanged(bool hasComment);

public slots:
    void setRating(int rating);
    void setComment(QString comment);
    void clearRating();
    void clearComment();
    void clear();

private:
    int rating_ = 0;
    QString comment_;
};

} // namespace qov::user
