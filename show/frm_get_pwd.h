#pragma once
// The wake-up password prompt: asks for the password when a protected show is to end,
// answers through pwdAccepted, and closes by itself after a time-out.
#include "dialogkit/dialog_kit.h"
#include "forms/form.h"
#include "show/password_judge.h"

#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorix {

class FrmGetPwd : public Form {
    Q_OBJECT
  public:
    explicit FrmGetPwd(QWidget* parent = nullptr);
    ~FrmGetPwd() override;

    // The time-out, counted from the opening or from the last key, whichever is later; 15
    // seconds unless a test sets another.
    static void setTimeoutMs(int ms);
    static int timeoutMs();

    // A key typed before the prompt had the keyboard (after the key that woke the show): it
    // goes into the password box, in the order typed, as soon as the box has the focus.
    void typeAhead(const QKeyEvent& key);

    // After a wrong password the prompt takes no new check for this long (on the time of day,
    // so tests can move it); the time-out runs on meanwhile. Inside the lock the guard keeps
    // the delay instead (PasswordJudge).
    static constexpr double FailDelaySeconds = 1.0;
    bool failDelayRunning() const;

    // The password box takes at most this many characters.
    static constexpr int MaxPasswordLength = 1024;
    // The judge has the typed text and the prompt waits for its answer.
    bool checking() const { return checking_; }
    // How much larger than its design the prompt is drawn (the dialog zoom when it opened).
    double zoom() const { return zoom_; }

    // The controls, for tests.
    QLineEdit* txtPwd() const { return txtPwd_; }
    QPushButton* cmdOk() const { return cmdOk_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QLabel* lblMsg() const { return lblMsg_; }
    QLabel* label1() const { return label1_; }
    // The Caps Lock notice on the message panel's last line, shown while Caps Lock is on.
    QLabel* lblCaps() const { return lblCaps_; }
    const QTimer& timer1() const { return timer1_; }

  signals:
    // The Caps Lock notice now reads `notice` (empty: hidden).
    void capsNoticeChanged(const QString& notice);

  public slots:
    void done(int result) override;
    void reject() override;

  protected:
    bool previewKeyDown(int keyCode, int shift) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void cmdOk_Click();
    void cmdCancel_Click();
    void Timer1_Timer();
    void clearTyped();
    void keyArrived();
    void showCapsNotice();
    void showMessage(const QString& text);
    // Inside the lock: the typed text goes to the judge; its answer comes later.
    void askJudge(PasswordJudge& judge);
    void onAnswer(const PasswordJudge::Answer& answer);
    // The user's message with a line of the prompt's own below it (checking, next try).
    void showStatus();

    double zoom_ = 1.0;
    Controls controls_;
    QLineEdit* txtPwd_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QLabel* lblMsg_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* lblCaps_ = nullptr;
    QTimer timer1_;
    std::vector<std::unique_ptr<QKeyEvent>> typedAhead_;
    bool boxReady_ = false;
    bool unloaded_ = false;
    std::optional<double> failedAt_; // time of day of the last wrong password
    bool checking_ = false;
    // What the panel says below the user's message while the judge checks or a delay runs.
    enum class Status { None, Checking, Wrong, TooEarly, Unchecked, Refused };
    Status status_ = Status::None;
    QString message_; // the user's message the panel shows
    QTimer countdown_;
};

} // namespace pelorix
