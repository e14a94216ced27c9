#pragma once
// The prompt's judge inside the lock: the typed text goes to the guard in an Unlock, and the
// guard's Verdict comes back as the answer. The child decodes pictures from any folder, so it
// only proposes; the guard alone ends the lock.
#include "lock/channel.h"
#include "show/password_judge.h"

#include <QElapsedTimer>

namespace pelorix::lockclient {

class GuardJudge : public PasswordJudge {
  public:
    // `acceptedUnasked` runs when the guard accepts a text whose prompt has closed meanwhile
    // (Escape right after Return): the lock ends all the same, so the show must end too.
    GuardJudge(int channel, std::function<void()> acceptedUnasked)
        : channel_(channel), acceptedUnasked_(std::move(acceptedUnasked)) {}

    void ask(QByteArray& typedUtf8, AnswerHandler onAnswer) override;
    void forget() override { waiting_ = nullptr; }
    int msUntilNextTry() const override;
    QString heading() const override;

    // A Verdict from the guard.
    void onVerdict(const lock::Verdict& verdict);
    // The guard's word on which password it asks for.
    void onPasswordMode(const lock::PasswordMode& mode);

  private:
    int channel_;
    std::function<void()> acceptedUnasked_;
    AnswerHandler waiting_;
    QElapsedTimer sinceVerdict_;
    int retryMs_ = 0;
    QString loginUser_; // empty: the show's own password
};

} // namespace pelorix::lockclient
