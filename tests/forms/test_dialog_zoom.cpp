// The dialogs' zoom: design lengths at a zoom, and a message box laid out at the zoom of a
// show's fitted stage (its text and margins at the larger size, the box growing with them).
#include "forms/dialog_zoom.h"
#include "forms/messagebox.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using namespace pelorix;

namespace {

struct SeenBox {
    double points = 0;
    QSize size;
    int margin = 0;
};

// Shows a box at the zoom and closes it once it is up; what it looked like.
SeenBox ShowBox(double zoom) {
    SetDialogZoom(zoom);
    SeenBox seen;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                seen.points = box->font().pointSizeF();
                seen.size = box->size();
                seen.margin = box->layout()->contentsMargins().left();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    closer.start();
    MsgBox(QStringLiteral("The picture folder cannot be read."), MbExclamation);
    SetDialogZoom(1.0);
    return seen;
}

} // namespace

class DialogZoomTest : public QObject {
    Q_OBJECT
  private slots:
    void zoomed_data() {
        QTest::addColumn<int>("design");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("pixels");
        QTest::newRow("design") << 185 << 1.0 << 185;
        QTest::newRow("twice") << 185 << 2.0 << 370;
        QTest::newRow("half a pixel rounds up") << 185 << 4.5 << 833;
        QTest::newRow("2.25") << 2 << 2.25 << 5;
        QTest::newRow("a line stays visible") << 1 << 0.3 << 1;
        QTest::newRow("nothing stays nothing") << 0 << 4.5 << 0;
    }
    void zoomed() {
        QFETCH(int, design);
        QFETCH(double, zoom);
        QFETCH(int, pixels);
        QCOMPARE(Zoomed(design, zoom), pixels);
    }

    void onlyAPositiveZoom_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("taken");
        QTest::newRow("4.5") << 4.5 << 4.5;
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -2.0 << 1.0;
        QTest::newRow("not a number") << std::nan("") << 1.0;
        QTest::newRow("infinite") << HUGE_VAL << 1.0;
    }
    void onlyAPositiveZoom() {
        QFETCH(double, zoom);
        QFETCH(double, taken);
        SetDialogZoom(zoom);
        const auto restore = qScopeGuard([] { SetDialogZoom(1.0); });
        QCOMPARE(DialogZoom(), taken);
    }

    void messageBoxAtTheZoom() {
        const SeenBox plain = ShowBox(1.0);
        const SeenBox large = ShowBox(2.25);
        QVERIFY(plain.points > 0);
        QCOMPARE(large.points, plain.points * 2.25);
        // The margins at the larger size; the box grows both ways (Qt wraps a long line of a
        // message box at a width of its own, so not by the whole zoom).
        QVERIFY(plain.margin > 0);
        QCOMPARE(large.margin, Zoomed(plain.margin, 2.25));
        QVERIFY2(large.size.width() > plain.size.width() &&
                     large.size.height() > plain.size.height() * 3 / 2,
                 qPrintable(QStringLiteral("%1x%2 at 1, %3x%4 at 2.25")
                                .arg(plain.size.width())
                                .arg(plain.size.height())
                                .arg(large.size.width())
                                .arg(large.size.height())));
        QCOMPARE(DialogZoom(), 1.0);
    }
};

QTEST_MAIN(DialogZoomTest)
#include "test_dialog_zoom.moc"
