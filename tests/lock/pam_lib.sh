# A user of a test's own with a known password, and the lock's PAM service as shipped, for the
# login password tests; both go again when the test ends. Source after lib.sh and e2e_init (or
# lock_init), as root.

# pam_test_user NAME PASSWORD: makes the user (PAM_USER, PAM_UID, PAM_GID) and puts the service
# in; a service file already there is put back at the end.
PAM_SERVICE=/etc/pam.d/pelorix
pam_test_user() {
    # The service file is the machine's: one such test at a time, also across build trees (the
    # package test, which installs it too, takes the same lock).
    exec 8>/run/lock/pelorix-pam-test.lock
    flock -w 900 8 || e2e_fail "another test held the PAM service for 15 minutes"
    PAM_USER=$1
    userdel "$PAM_USER" >/dev/null 2>&1 || true
    useradd --no-create-home --shell /usr/sbin/nologin --user-group "$PAM_USER"
    echo "$PAM_USER:$2" | chpasswd
    PAM_UID=$(id -u "$PAM_USER")
    PAM_GID=$(id -g "$PAM_USER")
    [ -e "$PAM_SERVICE" ] && cp -p "$PAM_SERVICE" "$WORK/service.saved"
    trap 'pam_put_back; e2e_cleanup' EXIT
    cp "$SOURCE_DIR/integration/pelorix.pam" "$PAM_SERVICE"
    # The user reaches the work folder.
    chmod 755 "$WORK"
}

pam_put_back() {
    if [ -e "$WORK/service.saved" ]; then
        cp -p "$WORK/service.saved" "$PAM_SERVICE"
    else
        rm -f "$PAM_SERVICE"
    fi
    userdel "$PAM_USER" >/dev/null 2>&1 || true
}

# pam_exec_as_user COMMAND...: becomes COMMAND, run as that user (in a subshell or a
# background job, so that its pid is the command's).
pam_exec_as_user() { exec setpriv --reuid="$PAM_UID" --regid="$PAM_GID" --clear-groups "$@"; }
