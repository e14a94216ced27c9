#pragma once
// FXImage: the image control with numbered entry and exit transitions. Loads a JPEG file and
// shows or removes it with a transition that runs inside the property change or Refresh that
// starts it, one painted frame per pass, with pending events handled between passes.
//
// Wherever a transition has not yet covered (or has uncovered) the control's area, the window
// and the controls beneath show through. Over the window's own colour with nothing beneath (the
// window says which colour it is, setBackdrop) an opaque picture's frames are opaque: they are
// drawn straight into the window, only where they changed.
//
// Design pixels: the program places and sizes the control, sets its grains and hears its mouse
// movements in the pixels of the window's design; a stage map (set by the window) says where
// those land in the window. The frame buffer has the device's pixels, so a stage shown larger
// than its design is drawn at the screen's resolution, not enlarged.
//
// Timing: a transition of effect e with grain g and length L has ceil(EffectExtent(e) / g)
// passes, the extent in design pixels (g below 1 counts as 1). It lasts L tenths of a second
// (L from 0 to 100; larger values count as 100) on any screen and at any grain: pass p is due
// p / passes of the length after the start, and each painted frame, at most one per frame of
// the display, shows the latest pass that is due. A length of 0 shows the last pass at once.
#include "effects/effect.h"
#include "effects/pan_zoom.h"
#include "forms/stage_fit.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QWindow;

namespace pelorix {

class ServerFences;

// When a transition's passes are due and when its frames are painted (all times from its
// start, in nanoseconds). Pure, for tests.
struct TransitionSchedule {
    int passes = 0;
    qint64 durationNs = 0;
    qint64 periodNs = 0; // the display's frame period
    // The latest pass due at this moment (0 before the first, `passes` from the end on).
    int dueAt(qint64 elapsedNs) const;
    // The moment pass `pass` falls due.
    qint64 dueTime(int pass) const;
    // When the frame after the one showing `shownPass` is painted: at the next frame slot, or
    // later if no further pass is due by then.
    qint64 nextFrame(int shownPass, qint64 slot) const;
    // The pass the frame after the one showing `shownPass` shows when it goes on the screen at
    // `moment`: the latest that is due, and at least the next. Without a length, simply the
    // next: each pass is a display frame of its own, so the designed motion is seen.
    int passAt(int shownPass, qint64 moment) const;
    // The frame slot after one planned for `frameSlot` and painted at `paintedNs`.
    qint64 slotAfter(qint64 frameSlot, qint64 paintedNs) const;
};

class FXImage : public QWidget {
    Q_OBJECT
  public:
    explicit FXImage(QWidget* parent = nullptr);
    ~FXImage() override;

    // Picture file: a full path loads the picture (a missing or unusable file leaves the
    // control empty, never an error); "" releases it and empties the control at once. A hidden
    // control also releases its frame buffer then (frameBuffer() is null until it is shown). A
    // picture loaded into a visible control is not drawn until the next showing (Visible true, even
    // when already visible, or Refresh with the exit switches off).
    void setPictureFile(const QString& path);
    QString pictureFile() const { return pictureFile_; }
    // A picture decoded elsewhere (a photo, already at the control's size) in place of a
    // file, drawn as a loaded file would be; a null image empties the control as "" does.
    void setPicture(const QImage& picture);
    bool hasPicture() const { return !picture_.isNull(); }

    // The kit's Visible: true with the effect and entry switches on plays the entry effect;
    // the transition has finished when this returns. Otherwise true shows the picture at once;
    // false hides the control.
    void setVisibleProperty(bool visible);
    bool visibleProperty() const { return !isHidden(); }

    void setEntryEffect(int effect) { entryEffect_ = effect; }
    int entryEffect() const { return entryEffect_; }
    void setExitEffect(int effect) { exitEffect_ = effect; }
    int exitEffect() const { return exitEffect_; }
    void setEntryGrain(int grain) { entryGrain_ = grain; }
    int entryGrain() const { return entryGrain_; }
    void setExitGrain(int grain) { exitGrain_ = grain; }
    int exitGrain() const { return exitGrain_; }
    // The second pair of entry and exit values: the length of each transition.
    void setEntryLength(int length) { entryLength_ = length; }
    int entryLength() const { return entryLength_; }
    void setExitLength(int length) { exitLength_ = length; }
    int exitLength() const { return exitLength_; }

    void setEffectSwitch(bool on);
    bool effectSwitch() const { return effectSwitch_; }
    // The two exit switches, always set together by the program.
    void setExitSwitches(bool on);
    bool exitSwitches() const { return exitSwitch1_ && exitSwitch2_; }
    // Turning it off ends a running transition (entry or exit) at once.
    void setEntrySwitch(bool on);
    bool entrySwitch() const { return entrySwitch_; }
    // Turning the halt switch on ends a running transition at once; it does not keep later
    // transitions from running. Turning the effect switch off ends one too.
    void setHaltSwitch(bool on);
    bool haltSwitch() const { return haltSwitch_; }

    // The four colour settings of the design (frame and text colours of a text strip).
    void setColors(QRgb c1, QRgb c2, QRgb c3, QRgb c4);
    QRgb color(int index) const { return index >= 0 && index < 4 ? colors_[index] : 0; }

    // Where design pixels land in the parent window. Without one the control's design pixels
    // are the window's (leaveStage: from now on).
    void setStage(const StageMap& map);
    void leaveStage();
    // The control's size in design pixels; without a stage, its widget size.
    void setDesignSize(QSize size);
    QSize designSize() const;
    QPoint designPosition() const;
    // The frame buffer's size: the control's size in the device's pixels.
    QSize deviceSize() const;

    // Methods. Move takes design pixels.
    void Move(int left, int top);
    void ZOrder(int position); // 0: to the front
    // With the exit switches on, removes the picture: with the exit effect when the effect
    // switch is on, leaving the area transparent. With them off, draws the loaded picture at
    // once.
    void Refresh();

    // Seed of the random effects: each transition draws with its own seed, derived from this
    // one and the number of transitions since it was set, so that successive transitions
    // differ while the same seed always draws the same frames.
    void setSeed(quint32 seed);
    quint32 lastTransitionSeed() const { return lastSeed_; }
    // Passes of the last transition, for tests.
    int lastPassCount() const { return lastPasses_; }
    // Mean time of the last transition's painted frames spent drawing and painting (not
    // waiting).
    double lastPassWorkMs() const { return lastPassWorkMs_; }
    // The last transition as it went on the screen: its painted frames, the time from its start
    // to its last frame, and the intervals between successive frames (the first from the start).
    int lastFrameCount() const { return static_cast<int>(lastFrameIntervalsMs_.size()); }
    double lastTransitionMs() const { return lastTransitionMs_; }
    const std::vector<float>& lastFrameIntervalsMs() const { return lastFrameIntervalsMs_; }
    // Transitions run since the control was made (those with passes).
    quint64 transitionCount() const { return transitionCount_; }
    bool transitionRunning() const { return running_; }
    // The picture as currently drawn (transparent where nothing is shown), for tests.
    QImage frameBuffer() const;
    // The colour of the window beneath the controls (invalid: not known).
    void setBackdrop(QColor colour) { backdrop_ = colour; }
    // The next entry comes in over this picture (of the entering picture's size: what another
    // control showed in the same place) instead of over what lies beneath, so it goes from
    // picture to picture. Its frames are whole pictures, drawn straight into the window when
    // both are opaque. Used by that entry only; a null image, or one of another size, is none.
    void setEntryBackdrop(const QImage& backdrop) { entryBackdrop_ = backdrop; }
    // The picture shown at rest as it is drawn now (a pan's current frame); null: none.
    QImage restingPicture() {
        freshenShown();
        return shown_;
    }

    // Pan and zoom of the picture at rest: for `durationMs`, `place` (device pixels) shows the
    // crops of `pan` over `photo`, one frame per frame of the display. The loaded picture
    // should be the pan's first frame. It stops at its last frame, or where it is when the
    // picture changes, a transition starts, the control hides or stopPan() is called.
    void startPan(const QImage& photo, QRect place, const PanZoom& pan, int durationMs);
    void stopPan();
    bool panRunning() const { return panTimer_.isActive(); }
    // The last pan's painted frames: intervals between them (the first from its start) and the
    // mean time spent drawing and painting one.
    const std::vector<float>& lastPanIntervalsMs() const { return panIntervalsMs_; }
    double lastPanWorkMs() const;
    // Of the last transition's frames, the mean time spent drawing the effect, a part of
    // lastPassWorkMs(); the rest is painting.
    double lastPassEffectMs() const { return lastPassEffectMs_; }

  signals:
    // button, shift, x, y in pixels from the control's top-left corner.
    void MouseMove(int button, int shift, float x, float y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void runTransition(int effect, int grain, int length, bool entry);
    // Draws the running transition at `progress` where it changed, then puts it on the
    // screen: drawn into the window's image beforehand where it can be, else painted then.
    void prepareProgress(double progress);
    void presentProgress();
    // `draw` draws a part of the frame (device pixels of the control) into a view of the store.
    bool drawIntoStore(const QRegion& change,
                       const std::function<void(QImage&, const QRect&)>& draw);
    bool presentStore(const QRegion& change);
    // The store is flushed and drawn in bands behind the X server's fences.
    bool useFences(QWindow* handle);
    // The bands of the control's device pixels: a band is big enough to be drawn on every
    // drawing thread, and the first is read by the server after a quarter of the whole.
    static constexpr int StoreBandCount = 4;
    static std::vector<QRect> StoreBands(QSize size);
    QRect toLogical(const QRect& device) const;
    QRegion toLogical(const QRegion& device) const;
    // How long the last frames took to draw.
    struct DrawTimes {
        std::array<qint64, 8> times{};
        std::size_t next = 0;
        std::size_t count = 0;
        void add(qint64 ns);
        qint64 lead(qint64 periodNs) const;
    };
    EffectFrame frameAt(double progress) const;
    // The running transition's current frame, within `clip` of `target` (device pixels).
    void drawFrame(QImage& target, QRect clip) const;
    void finishTransition();
    // Ends a running transition in its end state, painted at once.
    void endTransition();
    void showAtOnce(const QImage& picture);
    void clearAtOnce();
    bool showsSomething() const { return running_ || !shown_.isNull(); }
    // Nothing but the window's own colour lies beneath the control.
    bool overBackdrop() const;
    // A visible sibling above (or beneath) the control shows something in `area` (the
    // parent's pixels).
    bool siblingShowsIn(const QRect& area, bool above) const;
    void paintTransition(QPainter& painter, const QRegion& region);
    bool drawIntoDevice(QPainter& painter, const QRegion& region);
    QRect toDevice(const QRect& logical) const;
    // An image of the control's device pixels, for painting one for one.
    QImage deviceImage() const;
    void placeOnStage();
    QImage loadPicture() const;
    double deviceScale() const;
    qint64 framePeriodNs() const;

    std::optional<StageMap> stage_;
    QSize designSize_;
    QPoint designPosition_;
    QString pictureFile_;
    QImage picture_; // RGB32 or ARGB32_Premultiplied, the control's device size
    QImage shown_;   // the picture shown at rest (null: none), kept for its exit
    QImage frame_;   // a blended transition's frame; else only where painting needs one
    QColor backdrop_;
    int entryEffect_ = 0, exitEffect_ = 0, entryGrain_ = 1, exitGrain_ = 1;
    int entryLength_ = 0, exitLength_ = 0;
    bool effectSwitch_ = true, exitSwitch1_ = false, exitSwitch2_ = false;
    bool entrySwitch_ = true, haltSwitch_ = false;
    QRgb colors_[4] = {0, 0, 0, 0};
    quint32 seed_ = 1;
    quint32 transitionsSinceSeed_ = 0;
    quint32 lastSeed_ = 0;
    int lastPasses_ = 0;
    double lastPassWorkMs_ = 0;
    double lastTransitionMs_ = 0;
    std::vector<float> lastFrameIntervalsMs_;
    quint64 transitionCount_ = 0;
    bool running_ = false;
    bool runningEntry_ = false;
    int runningEffect_ = 0;
    double progress_ = 0;       // of the running transition, as on the screen
    bool opaqueFrames_ = false; // the running transition draws opaque frames into the window
    qint64 effectNs_ = 0;       // drawing the effect, over the running transition
    QRegion pendingChange_;     // drawn, not yet on the screen (device pixels)
    bool pendingInStore_ = false;
    double lastPassEffectMs_ = 0;
    quint64 transitionId_ = 0; // changes when a transition starts or is ended from outside
    QImage runningSource_;
    QImage entryBackdrop_;                 // the next entry's (null: what lies beneath)
    QImage runningBackdrop_;               // the running transition's
    std::unique_ptr<ServerFences> fences_; // on an X server, while a transition runs
    // The running pan.
    void panStep();
    QTimer panTimer_;
    QElapsedTimer panClock_;
    QImage panPhoto_;
    QRect panPlace_;
    PanZoom pan_;
    qint64 panDurationNs_ = 0;
    qint64 panLastNs_ = 0;
    qint64 panPeriodNs_ = 0;
    qint64 panSlot_ = 0; // the next frame's moment, in frames of the display from the start
    qint64 panWorkNs_ = 0;
    std::vector<float> panIntervalsMs_;
    QRectF panCrop_;          // the crop on the screen
    bool shownStale_ = false; // the pan's frames went straight into the window, not into shown_
    // Brings the resting picture up to the pan's frame on the screen.
    void freshenShown();
};

} // namespace pelorix
