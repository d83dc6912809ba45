#pragma once

// How an exam is shared: which captures (none listed means all), with whom, as a video,
// and with which public message.

#include "core/exam/ShareChoices.h"

#include <boost/optional/optional.hpp>

#include <QString>

#include <vector>

namespace qov::exam {

struct VideoShare {
    QString email;
    QString title;
};

inline bool operator==(const VideoShare& a, const VideoShare& b) {
    return a.email == b.email && a.title == b.title;
}

struct Share {
    std::vector<QString> captures; ///< capture IDs without braces; empty: every capture
    boost::optional<ShareChoices> reviewers;
    boost::optional<VideoShare> video;
    boost::optional<QString> publicMessage;
};

inline bool operator==(const Share& a, const Share& b) {
    return a.captures == b.captures && a.reviewers == b.reviewers && a.video == b.video &&
           a.publicMessage == b.publicMessage;
}
inline bool operator!=(const Share& a, const Share& b) {
    return !(a == b);
}

} // namespace qov::exam
