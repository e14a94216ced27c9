#pragma once
// What a password-protected show holds while it runs: all keyboard and pointer input, every
// other screen covered by a black window that takes no focus, the show's windows above any
// other client's, and a process that leaves no core dump behind.
#include "show/monitor_covers.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace pelorix {

class ShowProtection : public QObject {
    Q_OBJECT
  public:
    explicit ShowProtection(QWidget* show);
    ~ShowProtection() override;

    // Called when the show window is on the screen.
    void start();
    // Called before the show window goes away: input and screens are released.
    void stop();

    bool running() const { return running_; }
    // The grab is held by the show or the prompt it opened.
    bool inputHeld() const;
    int coverCount() const { return covers_.count(); }

    // No core file, and no other process of the user may read this one's memory.
    static void ForbidCoreDumps();

  private:
    QPointer<QWidget> show_;
    MonitorCovers covers_;
    bool running_ = false;
};

} // namespace pelorix
