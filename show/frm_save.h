#pragma once
// The saver window: a borderless black window over the whole screen that plays the picture
// script until a key, a real mouse movement or the loss of activation ends it.
#include "forms/form.h"
#include "forms/stage_fit.h"
#include "show/photo_frame.h"

#include <QPointF>
#include <QPointer>
#include <QRandomGenerator>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QMouseEvent;
class QCloseEvent;

namespace pelorix {

class FXImage;
class MonitorCovers;
class FrmGetPwd;
class PhotoShow;
class ShowProtection;
struct Photo;

class FrmSave : public Form {
    Q_OBJECT
  public:
    // With an `embeddedSize`, the show plays off the screen at that size, for a view that
    // paints it into a foreign window (the screen-saver daemon's): no grab, no prompt, no
    // pointer parking, and activation does not end it; the daemon ends it.
    explicit FrmSave(QWidget* parent = nullptr, QSize embeddedSize = QSize());
    ~FrmSave() override;

    bool embedded() const { return embedded_; }

    // Ends the show as if the right password had been given: SIGTERM or SIGINT from the
    // session, or the end of the daemon's window. An open prompt closes first.
    void EndAccepted();

    // One step of the picture script (1 to 16); any other number does nothing.
    void ShowStep(int step);
    // Decides whether a movement (x, y in pixels of the window or of an image control)
    // ends the show.
    void CheckMouseMove(float& x, float& y);
    // Turns the transitions off when the show is ending.
    void StopEffects();
    // The show's end request: a running transition ends at once, as its halt switch ends it.
    void HaltTransitions();

    // The step shown last (0 after loading).
    int pictureStep() const { return pictureStep_; }
    // The show plays the picture folder's own photos (it does not hold the script's pictures).
    bool playsPhotos() const { return photos_ != nullptr; }
    // The folder the script's pictures are read from: the picture folder, or the program's
    // own when the picture folder has nothing to show.
    QString scriptFolder() const { return pictureFolder_; }

    // The four image controls, 1 to 4, for tests.
    FXImage* fxImage(int number) const;

    // The design's stage: the four controls' area, in design pixels.
    static constexpr QSize DesignStage{640, 480};
    // Where design pixels land in the window: scaled to fit the window when FitScreen is on,
    // else the window's own pixels.
    const StageMap& stage() const { return stage_; }
    // The window's inner size in design pixels (the runtime's ScaleWidth and ScaleHeight).
    QSize designSize() const { return designWindow_; }

    // Tests see every operation on the image controls, in order ("3.file pic2.jpg",
    // "1.visible 0", ...), before it is carried out.
    void setTraceHook(std::function<void(const QString&)> hook) { trace_ = std::move(hook); }

    // The offset by which each image's mouse handler reduces x and y before passing the
    // movement on to the next image's handler.
    static constexpr float ChainOffset = 0.0f;

  protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

  private:
    void Form_Load();
    void Form_Activate();
    void Form_KeyDown();
    // Keys typed after the show was asked to end, kept for the password prompt.
    void keepTypedAhead(const QKeyEvent& key);
    void Form_MouseMove(float x, float y);
    bool Form_QueryUnload();
    void Form_Unload();

    void FXImage1_MouseMove(int button, int shift, float x, float y);
    void FXImage2_MouseMove(int button, int shift, float x, float y);
    void FXImage3_MouseMove(int button, int shift, float x, float y);
    void FXImage4_MouseMove(int button, int shift, float x, float y);

    // Fits the stage to the window and places the controls at their design places on it.
    void placeStage();
    // On the window's last column or row (window pixels; an image's movement in its design
    // pixels).
    bool onWindowEdge(QPointF at) const;
    bool onWindowEdge(const FXImage& image, float x, float y) const;
    void runShowLoop();
    void afterRefusedClose();
    // The pointer over the show: shown while the prompt is up, else hidden.
    void showPointer(bool on);

    void titleGroup(int step, int removeFrom);
    void pictureGroup(int step, int into, int removeFrom);
    void closingGroup(int step);
    bool stopCheck();
    // The folder's own photos in place of the script (when it does not hold the script).
    void ChoosePictures();
    void ShowPhotoStep();
    PhotoOnScreen setPhoto(int n, const Photo& photo);
    // Image n's photo rests: it pans and zooms over the display time, when that is on.
    void startRest(int n, const PhotoOnScreen& shown);
    // With RandomEffect on, image n (3 or 4) takes a new effect before its next transition.
    void pickRandomEffect(int n);

    // Image operations, each traced for tests.
    void setFile(int n, const QString& name);
    // Image n's Visible (the kit's property, not the widget's own setVisible).
    void setShown(int n, bool on);
    // Asks for the close request later when no show loop runs to act on endShow.
    void closeIfNoLoop();
    void setSwitch(int n, const char* what, void (FXImage::*change)(bool), bool on);
    void setEffect(int n, bool on);
    void setExits(int n, bool on);
    void setEntry(int n, bool on);
    void refresh(int n);
    void toFront(int n);
    void trace(int n, const char* what, const QString& value = {});
    // For the measuring script: how the transition just run on image n went on the screen.
    void traceTransition(int n, quint64 before) const;
    // And how image n's last pan went.
    void tracePan(int n) const;

    FXImage* images_[4] = {nullptr, nullptr, nullptr, nullptr};
    StageMap stage_;
    QSize designWindow_;
    bool placed_ = false;
    std::unique_ptr<ShowProtection> protection_;
    std::unique_ptr<MonitorCovers> covers_; // an unprotected show's
    std::unique_ptr<PhotoShow> photos_;
    QString pictureFolder_;
    int photoControl_ = 4; // the control that shows the current photo
    PanChoice lastPan_{0, false};
    int lastRandomEffect_ = -1;
    QRandomGenerator effectRandom_{QRandomGenerator::global()->generate()};
    std::function<void(const QString&)> trace_;
    std::vector<std::unique_ptr<QKeyEvent>> typedAhead_;
    int wakingKey_ = 0;
    QPointer<FrmGetPwd> prompt_; // the open prompt, while the close request waits for it
    int pictureStep_ = 0;
    bool loopStarted_ = false;
    bool loopRunning_ = false;
    bool closing_ = false;        // a close request has been let through
    bool queryingUnload_ = false; // a close request is being decided (the prompt is open)
    bool closed_ = false;
    bool embedded_ = false;
    bool acceptedEnd_ = false; // EndAccepted: the close request asks for no password
};

} // namespace pelorix
