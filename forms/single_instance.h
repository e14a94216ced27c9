#pragma once
// One running instance per display (X display or Wayland socket) and user. The first start
// listens on a local socket in a folder only the user can enter; a later start connects, asks
// the first to activate its window with a given caption, and ends. A protected show does not
// give way: it locks the display over whatever runs there, and only a lock already holding the
// display (its screen lock, a second flock) turns it back.
#include <QObject>
#include <QString>
#include <functional>

class QEventLoop;
class QLocalServer;

namespace pelorix {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // name distinguishes test runs; the default is the display's (NameForDisplay of
    // WAYLAND_DISPLAY and DISPLAY), or the one the lock's guard was started with.
    explicit SingleInstance(QString name = {}, QObject* parent = nullptr);

    // The instance name for a display: the Wayland socket where there is one (the lock is the
    // compositor's), else the X display without its screen number; "pelorix" without either.
    static QString NameForDisplay(const QString& waylandDisplay, const QString& x11Display);
    QString name() const { return name_; }

    // The display's screen lock, held by the lock's guard for as long as it runs. False when
    // another process holds it: a protected show already locks this display.
    bool takeScreenLock();
    ~SingleInstance() override;

    // True when no other instance runs: this one now answers later starts. A stale socket
    // left behind by a killed instance is removed; two starts at the same moment cannot both
    // become the first.
    bool becomeFirst();

    // The lock's guard runs the show of the instance that became first, in a child process:
    // the lock stays with the process image that the first instance turns into (so a start in
    // between still finds an instance running), and the child answers the later starts.
    // keepLockAcrossExec is called just before the guard runs (it keeps the screen lock, and
    // the instance lock if this start was first); answerForGuard by the child. When another
    // instance holds the display (a setup dialog the lock was started over), the child leaves
    // the answering to it; else it listens.
    bool keepLockAcrossExec();
    void answerForGuard();

    // A lock that starts over the running instance asks it for the display's input (its show
    // holds the keyboard, which the lock needs). True when it said it gives it up.
    bool askRunningToYield();
    // What this instance does when a lock started over it asks for the display's input.
    void setYieldHandler(std::function<void()> handler) { yieldHandler_ = std::move(handler); }

    // Asks the running instance to activate its top-level window whose caption equals caption
    // without regard to case. Returns false (error 5 to the caller) when it has none.
    bool activateRunning(const QString& caption);
    // Ends a wait of activateRunning at once, with no answer: the program is told to end.
    void stopWaiting();

    // How long this instance, once first, waits for the window a later start asks for (a
    // start that raced it may ask before the window is up); 2 seconds unless a test sets
    // another.
    void setWindowGraceMs(int ms) { windowGraceMs_ = ms; }

  private:
    void listen(const QString& folder);

    QString name_;
    QLocalServer* server_ = nullptr;
    int lockFd_ = -1;
    int screenLockFd_ = -1;
    QEventLoop* waiting_ = nullptr;
    std::function<void()> yieldHandler_;
    int windowGraceMs_ = 2000;
};

} // namespace pelorix
