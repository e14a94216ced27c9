#pragma once
// The show inside a foreign X window (the screen-saver daemon's, or its settings preview).
// The show window itself stays off the screen; this view, a child of the foreign window,
// paints it, scaled down when the foreign window is smaller than the pictures. It takes no
// input: the daemon decides when the show ends.
#include <QTimer>
#include <QWidget>

namespace pelorix {

class EmbeddedView : public QWidget {
    Q_OBJECT
  public:
    // `source` (the show window) is painted into the window `host`, which must exist (see
    // X11WindowSize).
    EmbeddedView(QWidget& source, quint32 host);
    ~EmbeddedView() override;

    // The size the show window needs to fill a host of `hostSize`: the host's own size, or,
    // for a host too small for the 640 × 480 pictures, that size enlarged in its own aspect
    // until they fit; the view then scales it down.
    static QSize ShowSizeFor(const QSize& hostSize);

  signals:
    // The foreign window is gone: its owner closed it, or the daemon ended.
    void hostGone();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watchHost();

    QWidget& show_;
    quint32 host_;
    QTimer watch_;
    bool rendering_ = false; // the show's paint events while the view renders it
};

} // namespace pelorix
