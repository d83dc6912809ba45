/*
 * Exposes the slider's state as notifying Qt properties and takes tick moves and play toggles as
 * invokable methods and slots. Input from the cine enters through the private newFrames() and
 * playbackChanged(), and commands leave through the cine_ reference. The ticks, the tether flag
 * and the held frames are shared by nearly all of these paths, so they are changed together and
 * followed by an update of the trim times.
 */
#pragma once

// The cine slider of the scanning page: the frames held for review, two ticks bounding the
// stretch to keep, scrolling to the tick being moved and playback between the ticks.

#include "core/cine/FrameInterfaces.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"

#include <boost/signals2/connection.hpp>

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::model {

// Keeps a plain reference to the cine, which therefore has to outlive the slider.
class CineSlider : public QObject {
    Q_OBJECT
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameCountChanged)
    Q_PROPERTY(double trimTimeSecs READ trimTimeSecs NOTIFY trimTimeSecsChanged)
    Q_PROPERTY(int rightTick READ rightTick NOTIFY rightTickChanged)
    Q_PROPERTY(int leftTick READ leftTick NOTIFY leftTickChanged)
    Q_PROPERTY(bool isTethered READ isTethered NOTIFY isTetheredChanged)
    Q_PROPERTY(bool isRightTickActive READ isRightTickActive NOTIFY isRightTickActiveChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
public:
    CineSlider(const std::shared_ptr<const FunctionQueue>& queue, IScrollableReplayFrames& cine,
               const PropertyQt<int>& prospectiveLengthSecs, QObject* parent = nullptr);

    int frameCount() const { return frameCount_.get(); }
    double trimTimeSecs() const { return trimTimeSecs_.get(); }
    int rightTick() const { return rightTick_.get(); }
    int leftTick() const { return leftTick_.get(); }
    bool isTethered() const { return isTethered_.get(); }
    bool isRightTickActive() const { return isRightTickActive_.get(); }
    bool isPlaying() const { return isPlaying_; }

    Q_INVOKABLE void moveRightTick(int tick);
    Q_INVOKABLE void moveLeftTick(int leftTick);
    Q_INVOKABLE void setMinimumTrimCount(int minimumTrimCount);
    Q_INVOKABLE void togglePlaying();

public slots:
    void moveTick(bool rightTick, int tick);
    void setProspectiveLengthSecs(int lengthSecs);

signals:
    void frameCountChanged(int frameCount);
    void trimTimeSecsChanged(double trimTimeSecs);
    void rightTickChanged(int rightTick);
    void leftTickChanged(int leftTick);
    void isTetheredChanged(bool isTethered);
    void isRightTickActiveChanged(bool isRightTickActive);
    void isPlayingChanged(bool isPlaying);
    // Carries the start of the left tick's frame and the end of the right tick's frame in
    // nanoseconds, or 0 and 0 when a tick lies outside the frames.
    void trimTimesChanged(std::uint64_t start, std::uint64_t end);

private:
    int count() const;
    boost::optional<std::uint64_t> timeOf(int index) const;
    void scrollTo(int index);
    void setPlaying(bool playing);
    void updateTrimTimes();
    int prospectiveLeftTick(int right) const;
    void resetLeftTick();
    void newFrames(int index, const cine::FrameList& frames);
    void playbackChanged(const cine::Playback& playback);

    IScrollableReplayFrames& cine_;
    // In whole seconds, whereas the frame times are in nanoseconds.
    int prospectiveLength_;
    // Can be null until the first frames arrive; count() then gives 0, so go through it before
    // dereferencing.
    cine::FrameList frames_;
    PropertyQt<int> frameCount_{this, &CineSlider::frameCountChanged, 0};
    PropertyQt<double> trimTimeSecs_{this, &CineSlider::trimTimeSecsChanged, -1.0};
    // Smallest distance between the ticks, counted in indices: 1 allows left 4 with right 5, which
    // encloses two frames.
    int minimumTrimCount_ = 1;
    PropertyQt<int> rightTick_{this, &CineSlider::rightTickChanged, 0};
    PropertyQt<int> leftTick_{this, &CineSlider::leftTickChanged, 0};
    // Index last sent to the cine, or -1 when the next valid index must be sent whatever it is.
    int lastScrolled_ = -1;
    // While true, moving the right tick recomputes the left one from the prospective length.
    PropertyQt<bool> isTethered_{this, &CineSlider::isTetheredChanged, true};
    PropertyQt<bool> isRightTickActive_{this, &CineSlider::isRightTickActiveChanged, true};
    bool isPlaying_ = false;
    std::uint64_t trimStart_ = 0;
    std::uint64_t trimEnd_ = 0;
    // Declared last and so destroyed first, which disconnects the callbacks before the members
    // they use are gone.
    std::vector<boost::signals2::scoped_connection> subscriptions_;
};

} // namespace qov::model
