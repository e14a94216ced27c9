#pragma once
// The saver window: a borderless black window over the whole screen that plays the picture
// script until a key, a real mouse movement or the loss of activation ends it.
#include "platform/form.h"

namespace pelorix {

class FrmSave : public Form {
    Q_OBJECT
  public:
    explicit FrmSave(QWidget* parent = nullptr);
    ~FrmSave() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace pelorix
