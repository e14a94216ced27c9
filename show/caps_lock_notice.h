#pragma once
// What the password prompt says about the keyboard: "Caps Lock is on" while Caps Lock is on
// (a right password typed in capitals is refused without a word otherwise), with the current
// layout's short name where the keymap has more than one ("Caps Lock is on (de)"). The state
// comes from where the keys come from: the display server in a show, the guard's key messages
// in the lock.
#include <QObject>
#include <QString>
#include <QStringList>

namespace pelorix {

class CapsLockNotice : public QObject {
    Q_OBJECT
  public:
    static CapsLockNotice& instance();

    // The keyboard as the keys' source reports it. `layout` is the current layout's short
    // name where the keymap has more than one, else empty.
    void report(bool capsLock, const QString& layout);
    // A key as the lock's guard passes it on, with the Caps Lock state from before the key (as
    // X and the compositors report keys). Only the Caps Lock key changes that state: it locks
    // at the press that finds it off, and unlocks at the release of a press that found it on.
    void reportKey(bool capsLockKey, bool pressed, bool capsBefore, const QString& layout);
    // Asks the display server for the keyboard's state now, where the program talks to one
    // (an X server); elsewhere (the lock's child) the reports are all there is.
    void query();

    bool capsLock() const { return capsLock_; }
    QString layout() const { return layout_; }
    // The notice now; empty while Caps Lock is off.
    QString text() const { return TextFor(capsLock_, layout_); }

    static QString TextFor(bool capsLock, const QString& layout);
    // The short name of layout `group` (from 0) of an XKB rules' layout field ("us,de"), or
    // empty where the field names fewer than two layouts.
    static QString LayoutOf(const QString& rulesLayouts, int group);

  signals:
    void changed();

  private:
    CapsLockNotice() = default;
    bool capsLock_ = false;
    bool pressFoundLocked_ = false;
    QString layout_;
};

} // namespace pelorix
