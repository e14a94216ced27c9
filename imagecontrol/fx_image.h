#pragma once
// FXImage: the image control with numbered entry and exit transitions. Loads a JPEG file and
// shows or removes it with a transition that runs inside the property change or Refresh that
// starts it, one painted frame per pass, with pending events handled between passes.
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
    // control empty, never an error); "" releases it.
    void setPictureFile(const QString& path);
    QString pictureFile() const { return pictureFile_; }
    bool hasPicture() const { return !picture_.isNull(); }

    // The kit's Visible: true with the effect and entry switches on plays the entry effect;
    // the transition has finished when this returns.
    void setVisibleProperty(bool visible);
    bool visibleProperty() const { return isVisible(); }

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
    void setEntrySwitch(bool on);
    bool entrySwitch() const { return entrySwitch_; }
    // Turning the halt switch on ends a running transition at once.
    void setHaltSwitch(bool on);
    bool haltSwitch() const { return haltSwitch_; }

    // The four colour settings of the design (frame and text colours of a text strip).
    void setColors(QRgb c1, QRgb c2, QRgb c3, QRgb c4);

    // Methods.
    void Move(int left, int top) { move(left, top); }
    void ZOrder(int position); // 0: to the front
    // With the effect switch and the exit switches on, plays the exit effect.
    void Refresh();

    // Seed of the random effects; the same seed draws the same frames.
    void setSeed(quint32 seed) { seed_ = seed; }
    // Passes of the last transition, for tests.
    int lastPassCount() const { return lastPasses_; }
    bool transitionRunning() const { return running_; }
    // The picture as currently drawn (transparent where nothing is shown).
    const QImage& frameBuffer() const { return frame_; }

signals:
    // button, shift, x, y in pixels from the control's top-left corner.
    void MouseMove(int button, int shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void runTransition(int effect, int grain, int length, bool entry);

    QString pictureFile_;
    QImage picture_; // ARGB32_Premultiplied, the control's size
    QImage frame_;
    int entryEffect_ = 0, exitEffect_ = 0, entryGrain_ = 1, exitGrain_ = 1;
    int entryLength_ = 0, exitLength_ = 0;
    bool effectSwitch_ = true, exitSwitch1_ = false, exitSwitch2_ = false;
    bool entrySwitch_ = true, haltSwitch_ = false;
    QRgb colors_[4] = {0, 0, 0, 0};
    quint32 seed_ = 1;
    int lastPasses_ = 0;
    bool running_ = false;
    bool abort_ = false;
};

} // namespace pelorix
