#pragma once
// The password-messages dialog: the two texts the wake-up prompt shows. OK copies both into the
// settings, Cancel leaves them.
#include "dialogkit/dialog_kit.h"
#include "forms/form.h"

namespace pelorix {

class HelpLine;
class MessageEdit;

class FrmPwdMsg : public Form {
    Q_OBJECT
  public:
    explicit FrmPwdMsg(QWidget* parent = nullptr);
    ~FrmPwdMsg() override;

  protected:
    bool previewKeyDown(int keyCode, int shift) override;

  private:
    void Form_Load();
    void cmdOk_Click();
    void cmdCancel_Click();

    Controls controls_;
    MessageEdit* text1_ = nullptr;
    MessageEdit* text2_ = nullptr;
    HelpLine* help_ = nullptr;
};

} // namespace pelorix
