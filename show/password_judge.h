#pragma once
// Who decides whether the prompt's typed text is the password. Without a judge the prompt
// checks the show's own record itself (a show outside the lock, such as the setup's preview).
// Inside the lock the guard decides: the prompt only proposes the text and waits for the
// answer, while its window stays responsive.
#include <QByteArray>
#include <QString>
#include <functional>

namespace pelorix {

class PasswordJudge {
  public:
    struct Answer {
        enum class Kind { Accepted, Wrong, TooEarly, Unchecked, Refused };
        Kind kind = Kind::Unchecked;
        int retryMs = 0; // how long no try is taken from now
    };
    using AnswerHandler = std::function<void(const Answer&)>;

    virtual ~PasswordJudge() = default;
    // Proposes the typed text (UTF-8; the judge wipes its copy once sent). `onAnswer` runs
    // later on the user-interface thread, unless `forget` comes first.
    virtual void ask(QByteArray& typedUtf8, AnswerHandler onAnswer) = 0;
    // The prompt that asked has closed: no answer is wanted any more.
    virtual void forget() = 0;
    // What the judge last said about the next try: milliseconds from now, 0 when a try is
    // taken now.
    virtual int msUntilNextTry() const = 0;
    // The heading over the password box: "Password", or whose login password is asked for.
    virtual QString heading() const = 0;
};

// The judge of this process's prompts; null outside the lock.
PasswordJudge* CurrentPasswordJudge();
void SetPasswordJudge(PasswordJudge* judge);

} // namespace pelorix
