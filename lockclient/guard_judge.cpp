#include "lockclient/guard_judge.h"

#include <QDateTime>
#include <cstdio>
#include <cstring>

namespace pelorix::lockclient {

void GuardJudge::ask(QByteArray& typedUtf8, AnswerHandler onAnswer) {
    std::optional<lock::Unlock> unlock = lock::MakeUnlock(
        {reinterpret_cast<const std::byte*>(typedUtf8.constData()), size_t(typedUtf8.size())});
    explicit_bzero(typedUtf8.data(), size_t(typedUtf8.size()));
    typedUtf8.clear();
    if (!unlock) {
        // Longer than any password box lets through: no guard checks it.
        if (onAnswer)
            onAnswer({Answer::Kind::Wrong, msUntilNextTry()});
        return;
    }
    lock::ChildMessage message{*unlock};
    explicit_bzero(&*unlock, sizeof *unlock);
    const lock::SendResult sent = lock::Send(channel_, message);
    lock::Wipe(message);
    if (sent != lock::SendResult::Sent) {
        if (onAnswer)
            onAnswer({Answer::Kind::Unchecked, 0});
        return;
    }
    waiting_ = std::move(onAnswer);
}

int GuardJudge::msUntilNextTry() const {
    if (!sinceVerdict_.isValid())
        return 0;
    const qint64 left = retryMs_ - sinceVerdict_.elapsed();
    return left > 0 ? int(left) : 0;
}

QString GuardJudge::heading() const {
    return loginUser_.isEmpty() ? QStringLiteral("Password")
                                : QStringLiteral("Password for %1").arg(loginUser_);
}

void GuardJudge::onPasswordMode(const lock::PasswordMode& mode) {
    loginUser_ = mode.login ? QString::fromUtf8(mode.user) : QString();
}

void GuardJudge::onVerdict(const lock::Verdict& verdict) {
    retryMs_ = int(std::min<std::uint32_t>(verdict.retryMs, 24u * 60 * 60 * 1000));
    sinceVerdict_.start();
    Answer answer;
    answer.retryMs = retryMs_;
    switch (static_cast<lock::Outcome>(verdict.outcome)) {
    case lock::Outcome::Accepted:
        answer.kind = Answer::Kind::Accepted;
        break;
    case lock::Outcome::Wrong:
        answer.kind = Answer::Kind::Wrong;
        break;
    case lock::Outcome::TooEarly:
        answer.kind = Answer::Kind::TooEarly;
        break;
    case lock::Outcome::Unchecked:
        answer.kind = Answer::Kind::Unchecked;
        break;
    case lock::Outcome::Refused:
        answer.kind = Answer::Kind::Refused;
        break;
    }
    // Traced for the tests and the measurements: what the guard said, never what was typed.
    if (qEnvironmentVariableIsSet("PELORIX_SHOW_TRACE")) {
        static const char* const names[] = {"accepted", "wrong", "too-early", "unchecked",
                                            "refused"};
        std::fprintf(stderr, "pelorix: lock child hears %s, next try in %d ms at %lld ms\n",
                     names[int(answer.kind)], retryMs_,
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    }
    // A verdict nobody waits for (its prompt has closed) still tells when the next try is.
    AnswerHandler handler = std::move(waiting_);
    waiting_ = nullptr;
    if (handler)
        handler(answer);
    else if (answer.kind == Answer::Kind::Accepted && acceptedUnasked_)
        acceptedUnasked_();
}

} // namespace pelorix::lockclient
