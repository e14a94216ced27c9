// The prompt's Caps Lock notice: its text for each state, the layout's short name from the
// rules' layout field, and the prompt showing it on its message panel's last line while Caps
// Lock is on (also when it was on before the prompt opened), never over the message.
#include "drawing/panel_drawing.h"
#include "forms/dialog_zoom.h"
#include "settings/globals.h"
#include "show/caps_lock_notice.h"
#include "show/frm_get_pwd.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace pelorix;

class ShowCapsLockTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { InitPanelDrawing(); }
    void init() {
        ResetGlobals();
        pwdMessage1 = QStringLiteral("Locked.");
        CapsLockNotice::instance().report(false, QString());
    }

    void text_data() {
        QTest::addColumn<bool>("capsLock");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("text");
        QTest::newRow("off") << false << ""
                             << "";
        QTest::newRow("off, two layouts") << false << "de"
                                          << "";
        QTest::newRow("on, one layout") << true << ""
                                        << "Caps Lock is on";
        QTest::newRow("on, two layouts") << true << "de"
                                         << "Caps Lock is on (de)";
    }
    void text() {
        QFETCH(bool, capsLock);
        QFETCH(QString, layout);
        QFETCH(QString, text);
        QCOMPARE(CapsLockNotice::TextFor(capsLock, layout), text);
        CapsLockNotice::instance().report(capsLock, layout);
        QCOMPARE(CapsLockNotice::instance().text(), text);
    }

    void layoutOf_data() {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("layout");
        QTest::newRow("one layout") << "us" << 0 << "";
        QTest::newRow("first of two") << "us,de" << 0 << "us";
        QTest::newRow("second of two") << "us,de" << 1 << "de";
        QTest::newRow("with a variant") << "us,de(nodeadkeys)" << 1 << "de";
        QTest::newRow("group beyond") << "us,de" << 2 << "";
        QTest::newRow("no rules") << "" << 0 << "";
    }
    void layoutOf() {
        QFETCH(QString, rules);
        QFETCH(int, group);
        QFETCH(QString, layout);
        QCOMPARE(CapsLockNotice::LayoutOf(rules, group), layout);
    }

    // Keys as the lock's guard passes them on, each with the Caps Lock state from before it
    // (X's release of the Caps Lock key that turns it off still says "on"): after each key,
    // whether the notice is up. C: the Caps Lock key, pressed (v) or released (^); a: another
    // key; + / -: the state the key carries.
    void fromTheGuardsKeys_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        QTest::newRow("on") << "Cv- C^+"
                            << "11";
        QTest::newRow("on, then off") << "Cv- C^+ Cv+ C^+"
                                      << "1110";
        QTest::newRow("a key while it is held") << "Cv- a+ C^+ Cv+ a+ C^+"
                                                << "111110";
        QTest::newRow("other keys say it as it stands") << "a+ a- a+"
                                                        << "101";
        QTest::newRow("on before the first key") << "a+ Cv+ C^+"
                                                 << "110";
    }
    void fromTheGuardsKeys() {
        QFETCH(QString, keys);
        QFETCH(QString, after);
        CapsLockNotice& notice = CapsLockNotice::instance();
        QString seen;
        for (const QString& key : keys.split(QLatin1Char(' '))) {
            const bool capsKey = key.startsWith(QLatin1Char('C'));
            const bool pressed = !capsKey || key.at(1) == QLatin1Char('v');
            notice.reportKey(capsKey, pressed, key.endsWith(QLatin1Char('+')), QString());
            seen += notice.capsLock() ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(seen, after);
    }

    void promptFollowsTheKeyboard() {
        FrmGetPwd prompt;
        QSignalSpy changes(&prompt, &FrmGetPwd::capsNoticeChanged);
        QVERIFY(!prompt.lblCaps()->isVisibleTo(&prompt));
        CapsLockNotice& notice = CapsLockNotice::instance();
        notice.report(true, QString());
        QVERIFY(prompt.lblCaps()->isVisibleTo(&prompt));
        QCOMPARE(prompt.lblCaps()->text(), QStringLiteral("Caps Lock is on"));
        notice.report(true, QStringLiteral("de"));
        QCOMPARE(prompt.lblCaps()->text(), QStringLiteral("Caps Lock is on (de)"));
        notice.report(false, QStringLiteral("de"));
        QVERIFY(!prompt.lblCaps()->isVisibleTo(&prompt));
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.last().at(0).toString(), QString());
        // The message is not touched.
        QCOMPARE(prompt.lblMsg()->text(), pwdMessage1);
    }

    void onBeforeThePromptOpened() {
        CapsLockNotice::instance().report(true, QStringLiteral("de"));
        FrmGetPwd prompt;
        QVERIFY(prompt.lblCaps()->isVisibleTo(&prompt));
        QCOMPARE(prompt.lblCaps()->text(), QStringLiteral("Caps Lock is on (de)"));
    }

    // The notice has the panel's last line to itself, at any zoom: the message, fitted into
    // the rest, never runs under it.
    void noticeKeepsOffTheMessage_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("design") << 1.0;
        QTest::newRow("3840x2160") << 4.5;
    }
    void noticeKeepsOffTheMessage() {
        QFETCH(double, zoom);
        SetDialogZoom(zoom);
        const auto restore = qScopeGuard([] { SetDialogZoom(1.0); });
        pwdMessage1 = QStringLiteral("WWWWWW MMMMMM ").repeated(10).left(127);
        CapsLockNotice::instance().report(true, QStringLiteral("de"));
        FrmGetPwd prompt;
        const QRect panel = prompt.lblMsg()->geometry();
        const QRect line = prompt.lblCaps()->geometry();
        QVERIFY(panel.contains(line));
        QCOMPARE(line.bottom(), panel.bottom());
        QCOMPARE(line.width(), panel.width());
        const QFontMetrics caps(prompt.lblCaps()->font());
        QVERIFY(line.height() >= caps.height());
        QVERIFY(caps.horizontalAdvance(prompt.lblCaps()->text()) <= line.width());
        // The message's room ends where the line begins, and the whole message fits in it.
        const QRect room = prompt.lblMsg()->contentsRect().translated(panel.topLeft());
        QVERIFY(room.bottom() < line.top());
        const QFontMetrics message(prompt.lblMsg()->font());
        const QRect needed =
            message.boundingRect(QRect(QPoint(0, 0), room.size()),
                                 Qt::TextWordWrap | Qt::AlignHCenter, prompt.lblMsg()->text());
        QVERIFY2(needed.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(needed.height()).arg(room.height())));
    }
};

QTEST_MAIN(ShowCapsLockTest)
#include "show_caps_lock_test.moc"
