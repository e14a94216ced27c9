#pragma once
// The set-password dialog: sets, changes or clears the password record in memory. With a
// password set, the old one must be typed first; the new one is typed twice.
#include "dialogkit/dialog_kit.h"
#include "forms/form.h"

#include <optional>

class QLineEdit;
class QPushButton;

namespace pelorix {

class HelpLine;

class FrmSetPwd : public Form {
    Q_OBJECT
  public:
    explicit FrmSetPwd(QWidget* parent = nullptr);
    ~FrmSetPwd() override;

  protected:
    bool previewKeyDown(int keyCode, int shift) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void Form_Load();
    void Form_Activate();
    void cmdOk_Click();
    void cmdCancel_Click();
    void txtPwdOld_Change(const QString& text);
    void txtPwdOld_LostFocus();
    void txtPwdNew_Change(const QString& text);
    void DisableNewFields();
    void EnableNewFields();
    void DisableOldField();
    // The old-password refusal: the message, the new rows closed, the old box emptied.
    void RefuseOldPassword();

    QWidget* named(const char* name) const;

    Controls controls_;
    QLineEdit* txtPwdOld_ = nullptr;
    QLineEdit* txtPwdNew_ = nullptr;
    QLineEdit* txtPwdRetype_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    HelpLine* help_ = nullptr;
    bool exitPressed_ = false;
    int okClicks_ = 0; // OK actions so far
    // A press on OK took the focus from the old box: the OK action count before it, until the
    // press ends.
    std::optional<int> checkOldOnOkRelease_;
    bool shownOnce_ = false;
};

} // namespace pelorix
