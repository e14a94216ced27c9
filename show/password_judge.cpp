#include "show/password_judge.h"

namespace pelorix {

namespace {
PasswordJudge* current = nullptr;
}

PasswordJudge* CurrentPasswordJudge() {
    return current;
}

void SetPasswordJudge(PasswordJudge* judge) {
    current = judge;
}

} // namespace pelorix
