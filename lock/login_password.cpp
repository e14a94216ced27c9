#include "lock/login_password.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

namespace pelorix::lock {

namespace {

// Where PAM reads its service files, and where Debian's pam_unix keeps its helper.
constexpr const char* ServiceFolders[] = {"/etc/pam.d/", "/usr/lib/pam.d/"};
constexpr const char* ShadowHelpers[] = {"/usr/sbin/unix_chkpwd", "/sbin/unix_chkpwd"};

struct Conversation {
    const char* password;
};

// Answers PAM's prompts: the typed text to a hidden prompt, nothing to a visible one (the user
// is given to pam_start); messages are dropped, as the prompt shows its own.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    auto* answers = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    const auto* conversation = static_cast<const Conversation*>(data);
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF)
            continue;
        answers[i].resp = ::strdup(conversation->password);
        if (!answers[i].resp) {
            for (int j = 0; j < i; ++j)
                if (answers[j].resp) {
                    explicit_bzero(answers[j].resp, std::strlen(answers[j].resp));
                    std::free(answers[j].resp);
                }
            std::free(answers);
            return PAM_BUF_ERR;
        }
    }
    *responses = answers; // PAM frees them
    return PAM_SUCCESS;
}

} // namespace

std::string SessionUserName() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}

std::string PamUnusableReason() {
    bool service = false;
    for (const char* folder : ServiceFolders)
        service = service || ::access((std::string(folder) + PamService).c_str(), R_OK) == 0;
    if (!service)
        return std::string("no PAM service file /etc/pam.d/") + PamService;
    if (::getuid() != 0) {
        bool helper = false;
        for (const char* path : ShadowHelpers)
            helper = helper || ::access(path, X_OK) == 0;
        if (!helper)
            return "no unix_chkpwd, through which PAM checks a user's own password";
    }
    if (SessionUserName().empty())
        return "no passwd entry for this user";
    return {};
}

CheckResult CheckLoginPassword(const std::string& user, std::span<const std::byte> typed) {
    // PAM takes a C string: a text with a NUL in it is no password of any account.
    std::string password(reinterpret_cast<const char*>(typed.data()), typed.size());
    if (password.find('\0') != std::string::npos) {
        explicit_bzero(password.data(), password.size());
        return CheckResult::Wrong;
    }
    Conversation conversation{password.c_str()};
    const pam_conv conv{Converse, &conversation};
    pam_handle_t* handle = nullptr;
    int status = ::pam_start(PamService, user.c_str(), &conv, &handle);
    CheckResult result = CheckResult::Unchecked;
    if (status == PAM_SUCCESS) {
        status = ::pam_authenticate(handle, 0);
        if (status == PAM_SUCCESS) {
            status = ::pam_acct_mgmt(handle, 0);
            if (status == PAM_SUCCESS) {
                result = CheckResult::Right;
            } else {
                std::fprintf(stderr,
                             "pelorix-lock: the login password is right, but PAM refuses the "
                             "account of %s (%s); the screen stays locked\n",
                             user.c_str(), ::pam_strerror(handle, status));
                result = CheckResult::Refused;
            }
        } else if (status == PAM_AUTH_ERR || status == PAM_USER_UNKNOWN || status == PAM_MAXTRIES ||
                   status == PAM_CRED_INSUFFICIENT) {
            result = CheckResult::Wrong;
        } else {
            std::fprintf(stderr, "pelorix-lock: PAM could not check the password (%s)\n",
                         ::pam_strerror(handle, status));
        }
        ::pam_end(handle, status);
    } else {
        std::fprintf(stderr, "pelorix-lock: PAM does not start (%s)\n",
                     ::pam_strerror(nullptr, status));
    }
    explicit_bzero(password.data(), password.size());
    return result;
}

} // namespace pelorix::lock
