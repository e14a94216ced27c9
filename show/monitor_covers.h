#pragma once
// Black windows over every monitor but the show's, so that the whole desk goes dark during a
// show. They take no focus and no input the show needs, and follow monitors that come and go
// or change their size.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace pelorix {

class MonitorCovers : public QObject {
    Q_OBJECT
  public:
    explicit MonitorCovers(QWidget* show);
    ~MonitorCovers() override;

    // Called for each cover made, and before each cover goes (a protected show keeps them
    // above other clients' windows).
    void onCoverMade(std::function<void(QWidget*)> hook) { made_ = std::move(hook); }
    void onCoverGone(std::function<void(QWidget*)> hook) { gone_ = std::move(hook); }

    // Called when the show window is on the screen; stop() before it goes away.
    void start();
    void stop();
    bool running() const { return running_; }
    int count() const { return static_cast<int>(covers_.size()); }

    // The window title covers bear, for tests and screenshots.
    static constexpr auto Title = "Pelorix cover";

  private:
    void cover();
    void release();
    void coverLater();

    QPointer<QWidget> show_;
    std::vector<QPointer<QWidget>> covers_;
    std::function<void(QWidget*)> made_;
    std::function<void(QWidget*)> gone_;
    bool running_ = false;
};

} // namespace pelorix
