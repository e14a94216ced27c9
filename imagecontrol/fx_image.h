#pragma once
// FXImage: the image control with numbered entry and exit transitions. Loads a JPEG file and
// shows or removes it with a transition that runs inside the property change or Refresh that
// starts it, one painted frame per pass, with pending events handled between passes.
//
// The control paints only its frame buffer, with alpha: wherever a transition has not yet
// covered (or has uncovered) its area, the window and the controls beneath show through.
//
// Timing: a transition of effect e with grain g and length L has ceil(EffectExtent(e) / g)
// passes (g below 1 counts as 1). It lasts at least L tenths of a second (L from 0 to 100;
// larger values count as 100) and each pass stays on screen at least one frame period of the
// display, so it lasts max(L x 100 ms, passes x frame period), evenly spread over the passes.
#include <QColor>
#include <QImage>
#include <QWidget>

namespace pelorix {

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

    // Methods.
    void Move(int left, int top) { move(left, top); }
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
    // Mean time of the last transition's passes spent drawing and painting (not waiting).
    double lastPassWorkMs() const { return lastPassWorkMs_; }
    bool transitionRunning() const { return running_; }
    // The picture as currently drawn (transparent where nothing is shown).
    const QImage& frameBuffer() const { return frame_; }

  signals:
    // button, shift, x, y in pixels from the control's top-left corner.
    void MouseMove(int button, int shift, float x, float y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void runTransition(int effect, int grain, int length, bool entry);
    // Ends a running transition in its end state, painted at once.
    void endTransition();
    void showAtOnce(const QImage& picture);
    void clearAtOnce();
    void copyIntoFrame(const QImage& picture);
    qint64 framePeriodNs() const;

    QString pictureFile_;
    QImage picture_; // ARGB32_Premultiplied, the control's size
    QImage shown_;   // the picture the frame buffer shows, kept for its exit
    QImage frame_;
    bool frameEmpty_ = true;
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
    bool running_ = false;
    bool runningEntry_ = false;
    quint64 transitionId_ = 0; // changes when a transition starts or is ended from outside
    QImage runningSource_;
};

} // namespace pelorix
