#pragma once
// One running instance per user. The first start listens on a per-user local socket; a later
// start connects, asks the first to activate its window with a given caption, and ends.
#include <QObject>
#include <QString>

class QLocalServer;

namespace pelorix {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // name distinguishes test runs; the default is per user.
    explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when no other instance runs: this one now answers later starts. A stale socket
    // left behind by a killed instance is removed; two starts at the same moment cannot both
    // become the first.
    bool becomeFirst();

    // The lock's guard runs the show of the instance that became first, in a child process:
    // the lock stays with the process image that the first instance turns into (so a start in
    // between still finds an instance running), and the child answers the later starts.
    // keepLockAcrossExec is called by the first instance just before it runs the guard;
    // answerForGuard by the child, which listens whether or not it could take the lock.
    bool keepLockAcrossExec();
    void answerForGuard();

    // Asks the running instance to activate its top-level window whose caption equals caption
    // without regard to case. Returns false (error 5 to the caller) when it has none.
    bool activateRunning(const QString& caption);

    // How long this instance, once first, waits for the window a later start asks for (a
    // start that raced it may ask before the window is up); 2 seconds unless a test sets
    // another.
    void setWindowGraceMs(int ms) { windowGraceMs_ = ms; }

  private:
    void listen(const QString& folder);

    QString name_;
    QLocalServer* server_ = nullptr;
    int lockFd_ = -1;
    int windowGraceMs_ = 2000;
};

} // namespace pelorix
