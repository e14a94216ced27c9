#pragma once
// The about box: the about picture with an OK button under it, sized round the picture. It
// closes on OK, a click on its background or any key.
#include "dialogkit/dialog_kit.h"
#include "forms/form.h"

namespace pelorix {

class FrmAbout : public Form {
    Q_OBJECT
  public:
    explicit FrmAbout(QWidget* parent = nullptr);
    ~FrmAbout() override;

  protected:
    bool previewKeyDown(int keyCode, int shift) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Form_Load();

    Controls controls_;
};

} // namespace pelorix
