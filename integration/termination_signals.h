#pragma once
// SIGTERM and SIGINT as a Qt signal. Idle daemons end their screen saver with SIGTERM and a
// terminal sends SIGINT; either must end the program through its normal path (pictures
// released, settings saved), which only the event loop can do. The handler itself only writes
// the signal number into a pipe that the event loop watches.
#include <QObject>

class QSocketNotifier;

namespace pelorix {

class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the handlers; one object at a time. The destructor restores the defaults.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // True once SIGTERM or SIGINT has arrived (and been seen by the event loop), for code
    // that must not start anything new while the program ends.
    static bool Received();

  signals:
    void terminationRequested(int signalNumber);

  private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace pelorix
