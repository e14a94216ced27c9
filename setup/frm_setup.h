#pragma once
// The setup dialog: display time, effect, grain, speed and password protection.
#include "platform/form.h"

namespace pelorix {

class FrmSetup : public Form {
    Q_OBJECT
public:
    explicit FrmSetup(QWidget* parent = nullptr);
    ~FrmSetup() override;
};

} // namespace pelorix
