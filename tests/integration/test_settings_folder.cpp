// Which folder holds the settings file: the program's when the user may write it, the user's
// configuration folder (seeded from the shipped default) when not.
#include "integration/settings_folder.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using pelorix::SettingsFolder;

namespace {

constexpr uid_t Nobody = 65534;

// Root may write anywhere, so as root the call runs in a child process as the unprivileged
// user; its answer comes back through a pipe.
QString SettingsFolderAsUser(const QString& programFolder) {
    if (::geteuid() != 0)
        return SettingsFolder(programFolder);
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("<pipe failed>");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(2);
        const QByteArray answer = SettingsFolder(programFolder).toUtf8();
        const bool written = ::write(fds[1], answer.constData(),
                                     static_cast<size_t>(answer.size())) == answer.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(fds[1]);
    QByteArray answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("<child failed>");
    return QString::fromUtf8(answer);
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

unsigned Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777u) : 0u;
}

constexpr auto Shipped = "[PELORIX]\nTmrSpeed=5\n";

} // namespace

class TestSettingsFolder : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    QString program_; // the program's folder, read-only for the user
    QString user_;    // the user's own folder

  private slots:
    void init();
    void writableProgramFolderKeepsTheFile();
    void systemInstallUsesXdgConfigHome();
    void homeConfigWhenXdgUnset();
    void existingUserSettingsAreKept();
    void noShippedDefault();
    void readOnlySettingsFileCountsAsNotWritable();
    void unusableConfigFolderFallsBack();
    void folderUnderUsrIsNeverTheSettingsFolder_data();
    void folderUnderUsrIsNeverTheSettingsFolder();
};

void TestSettingsFolder::init() {
    QVERIFY(tmp_.isValid());
    // Both the user and root must reach into the test folders.
    QFile::setPermissions(tmp_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther);
    const QString base = tmp_.path() + QStringLiteral("/") + QTest::currentTestFunction();
    program_ = base + QStringLiteral("/lib/pelorix/");
    user_ = base + QStringLiteral("/home/");
    QVERIFY(QDir().mkpath(program_));
    QVERIFY(QDir().mkpath(user_));
    WriteFile(program_ + QStringLiteral("PELORIX.ini"), Shipped);
    const auto dirPerms =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    for (QString dir = program_; dir.size() > tmp_.path().size(); dir = QFileInfo(dir).path())
        QFile::setPermissions(dir, dirPerms);
    if (::geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(user_).constData(), Nobody, Nobody), 0);
    qputenv("HOME", user_.toUtf8());
    qputenv("XDG_CONFIG_HOME", (user_ + QStringLiteral("xdg")).toUtf8());
}

void TestSettingsFolder::writableProgramFolderKeepsTheFile() {
    // The current user writes the program folder (root does, and so does its owner).
    QCOMPARE(SettingsFolder(program_), program_);
    QCOMPARE(SettingsFolder(program_.chopped(1)), program_);
    QVERIFY(!QFileInfo::exists(user_ + QStringLiteral("xdg")));
}

void TestSettingsFolder::systemInstallUsesXdgConfigHome() {
    const QString expected = user_ + QStringLiteral("xdg/pelorix/");
    QCOMPARE(SettingsFolderAsUser(program_), expected);
    QCOMPARE(ReadFile(expected + QStringLiteral("PELORIX.ini")), QByteArray(Shipped));
    QCOMPARE(Mode(expected + QStringLiteral("PELORIX.ini")), 0600u);
    QCOMPARE(Mode(expected), 0700u);
    // The shipped default stays as it was.
    QCOMPARE(ReadFile(program_ + QStringLiteral("PELORIX.ini")), QByteArray(Shipped));
}

void TestSettingsFolder::homeConfigWhenXdgUnset() {
    qunsetenv("XDG_CONFIG_HOME");
    const QString expected = user_ + QStringLiteral(".config/pelorix/");
    QCOMPARE(SettingsFolderAsUser(program_), expected);
    QCOMPARE(ReadFile(expected + QStringLiteral("PELORIX.ini")), QByteArray(Shipped));
}

void TestSettingsFolder::existingUserSettingsAreKept() {
    const QString folder = user_ + QStringLiteral("xdg/pelorix/");
    QCOMPARE(SettingsFolderAsUser(program_), folder);
    // The user's own settings, written by an earlier run.
    const QString file = folder + QStringLiteral("PELORIX.ini");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                    QFile::WriteOther);
    WriteFile(file, "[PELORIX]\nTmrSpeed=17\n");
    QCOMPARE(SettingsFolderAsUser(program_), folder);
    QCOMPARE(ReadFile(file), QByteArray("[PELORIX]\nTmrSpeed=17\n"));
}

void TestSettingsFolder::noShippedDefault() {
    QVERIFY(QFile::remove(program_ + QStringLiteral("PELORIX.ini")));
    const QString expected = user_ + QStringLiteral("xdg/pelorix/");
    QCOMPARE(SettingsFolderAsUser(program_), expected);
    // No file: the first start reports the load failure and falls back, as it does beside
    // the program.
    QVERIFY(!QFileInfo::exists(expected + QStringLiteral("PELORIX.ini")));
}

void TestSettingsFolder::readOnlySettingsFileCountsAsNotWritable() {
    if (::geteuid() != 0)
        QSKIP("needs root to hand the program folder to another user");
    // A folder the user may write, holding a settings file the user may not.
    QCOMPARE(::chown(QFile::encodeName(program_).constData(), Nobody, Nobody), 0);
    QCOMPARE(SettingsFolderAsUser(program_), user_ + QStringLiteral("xdg/pelorix/"));
    QVERIFY(QFile::remove(program_ + QStringLiteral("PELORIX.ini")));
    QCOMPARE(SettingsFolderAsUser(program_), program_);
}

void TestSettingsFolder::unusableConfigFolderFallsBack() {
    // A configuration folder under a file cannot be made.
    WriteFile(user_ + QStringLiteral("blocker"), "");
    if (::geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(user_ + QStringLiteral("blocker")).constData(), Nobody,
                         Nobody),
                 0);
    qputenv("XDG_CONFIG_HOME", (user_ + QStringLiteral("blocker")).toUtf8());
    QCOMPARE(SettingsFolderAsUser(program_), program_);
}

void TestSettingsFolder::folderUnderUsrIsNeverTheSettingsFolder_data() {
    QTest::addColumn<QString>("programFolder");
    QTest::newRow("a package's folder") << QStringLiteral("/usr/lib");
    QTest::newRow("under /usr/local") << QStringLiteral("/usr/local/lib/");
}

void TestSettingsFolder::folderUnderUsrIsNeverTheSettingsFolder() {
    if (::geteuid() != 0)
        QSKIP("only root may write under /usr, so only root can tell");
    QFETCH(QString, programFolder);
    // Root could write there, yet its settings go to its own folder, as every user's do.
    QCOMPARE(SettingsFolder(programFolder), user_ + QStringLiteral("xdg/pelorix/"));
}

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "test_settings_folder.moc"
