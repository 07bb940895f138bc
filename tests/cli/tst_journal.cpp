// The journal read back after a cut: which files of the page cut short stand whole, and so are
// not fetched again.
#include "journal.h"
#include "ledger.h"
#include "posixfile.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool AppendFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

const Journal::Identity kIdentity{QJsonObject{{u"txtAddress"_s, u"http://host/^N.htm"_s}}};

} // namespace

class TestJournal final : public QObject
{
    Q_OBJECT

private slots:
    void savedWhole_data();
    void savedWhole();
    void onlyOwnLeftoversRemoved_data();
    void onlyOwnLeftoversRemoved();
    void damagedLinesRefused_data();
    void damagedLinesRefused();
    void otherFilesLeftAsTheyAre_data();
    void otherFilesLeftAsTheyAre();
    void noPasswordKept();
    void recordLockWaitEndsOnStop();
};

void TestJournal::savedWhole_data()
{
    QTest::addColumn<bool>("moved");    // the temporary went onto the path before the cut
    QTest::addColumn<bool>("laterRun"); // a run carried on and was cut in turn before the link
    QTest::addColumn<bool>("whole");

    QTest::newRow("moved, not yet noted") << true << false << true;
    QTest::newRow("cut before the move") << false << false << false;
    QTest::newRow("moved, a later run cut before the link") << true << true << true;
    // The later run removed the temporary as left over: its absence is no move, and the
    // path still holds the file the download was to overwrite.
    QTest::newRow("cut before the move, a later run cut before the link") << false << true << false;
}

void TestJournal::savedWhole()
{
    QFETCH(bool, moved);
    QFETCH(bool, laterRun);
    QFETCH(bool, whole);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RunSettings settings;
    settings.job.saveLinksFolder = dir.path();
    const Journal::Identity identity{QJsonObject{{u"txtAddress"_s, u"http://host/^N.htm"_s}}};
    const QString journalPath = dir.filePath(u"journal"_s);
    const QString path = dir.filePath(u"f.bin"_s);
    const QString temporary = dir.filePath(u".lh-0123456789abcdef.part"_s);
    const QString address = u"http://host/f.bin"_s;
    QVERIFY(WriteFile(path, "older"));
    QString error;
    {
        const std::unique_ptr<Journal> journal = Journal::Open(journalPath, identity, error);
        QVERIFY2(journal, qPrintable(error));
        QVERIFY(journal->PageStarted(0) && journal->TemporaryMade(temporary));
        QVERIFY(WriteFile(temporary, "newer"));
        QVERIFY(journal->Saving(address, path, temporary));
        if (moved)
            QVERIFY(QFile::remove(path) && QFile::rename(temporary, path));
    }
    if (laterRun) {
        const std::unique_ptr<Journal> journal = Journal::Open(journalPath, identity, error);
        QVERIFY2(journal, qPrintable(error));
        QCOMPARE(journal->SavedWhole(0, address, path), whole);
        QVERIFY(RemoveStaleTemporaries(settings, journal.get()));
        QVERIFY(!QFile::exists(temporary));
    }
    const std::unique_ptr<Journal> journal = Journal::Open(journalPath, identity, error);
    QVERIFY2(journal, qPrintable(error));
    QCOMPARE(journal->SavedWhole(0, address, path), whole);
}

void TestJournal::onlyOwnLeftoversRemoved_data()
{
    QTest::addColumn<QString>("planted"); // relative to the test's folder
    QTest::addColumn<bool>("link");       // a symbolic link to a file elsewhere
    QTest::addColumn<bool>("held");       // a run sharing the folder is writing it now
    QTest::addColumn<bool>("removed");
    const QString own = u"out/.lh-0123456789abcdef.part"_s;
    QTest::newRow("this program's leftover") << own << false << false << true;
    QTest::newRow("a file outside the download folder")
        << u"elsewhere/.lh-0123456789abcdef.part"_s << false << false << false;
    QTest::newRow("in a folder below it")
        << u"out/sub/.lh-0123456789abcdef.part"_s << false << false << false;
    QTest::newRow("not a temporary name") << u"out/keep.jpg"_s << false << false << false;
    QTest::newRow("a symbolic link") << own << true << false << false;
    QTest::newRow("another run's, being written") << own << false << true << false;
}

void TestJournal::onlyOwnLeftoversRemoved()
{
    QFETCH(QString, planted);
    QFETCH(bool, link);
    QFETCH(bool, held);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(u"out/sub"_s) && QDir(dir.path()).mkpath(u"elsewhere"_s));
    const QString file = dir.filePath(planted);
    const QString target = dir.filePath(u"elsewhere/target"_s);
    QVERIFY(WriteFile(target, "precious"));
    if (link)
        QVERIFY(QFile::link(target, file));
    else
        QVERIFY(WriteFile(file, "precious"));
    const int holder = held ? ::open(QFile::encodeName(file).constData(), O_RDONLY) : -1;
    const auto released = qScopeGuard([holder] {
        if (holder >= 0)
            ::close(holder);
    });
    QVERIFY(!held || ::flock(holder, LOCK_EX) == 0);
    const QString journalPath = dir.filePath(u"journal"_s);
    QString error;
    QVERIFY2(Journal::Open(journalPath, kIdentity, error), qPrintable(error));
    // As an attacker would append it, or a run that did make the file.
    QVERIFY(AppendFile(journalPath, "{\"temporary\":\"" + file.toUtf8() + "\"}\n"));

    RunSettings settings;
    settings.job.saveLinksFolder = dir.filePath(u"out"_s);
    settings.shards = 2; // the folder is not swept: only what the journal names is looked at
    const std::unique_ptr<Journal> journal = Journal::Open(journalPath, kIdentity, error);
    QVERIFY2(journal, qPrintable(error));
    QVERIFY(RemoveStaleTemporaries(settings, journal.get()));
    QCOMPARE(!posixfile::Exists(file), removed);
    QCOMPARE(ReadFile(target), QByteArray("precious"));
}

void TestJournal::damagedLinesRefused_data()
{
    QTest::addColumn<QByteArray>("lines"); // after the first line
    QTest::addColumn<QString>("error");    // empty: the journal is taken
    const QString line3 = u"is damaged at line 3: "_s;
    QTest::newRow("whole entries")
        << QByteArray("{\"page\":0}\n{\"done\":0,\"items\":2}\n") << QString();
    QTest::newRow("a torn last line goes")
        << QByteArray("{\"page\":0}\n{\"done\":0,\"items\":2}\n{\"page\":1,") << QString();
    QTest::newRow("a position that is no whole number")
        << QByteArray("{\"page\":0}\n{\"page\":1.5}\n")
        << line3 + u"the page's position is not a whole number from 0 on."_s;
    QTest::newRow("a count beyond 64 bits")
        << QByteArray("{\"page\":0}\n{\"done\":0,\"items\":18446744073709551616}\n")
        << line3 + u"the page's position or count"_s;
    QTest::newRow("a count beyond the run's count")
        << QByteArray("{\"page\":0}\n{\"done\":0,\"items\":2147483648}\n")
        << line3 + u"the page's position or count"_s;
    QTest::newRow("a middle line that does not parse")
        << QByteArray("{\"page\":0}\n{\"page\":1\n{\"done\":0,\"items\":2}\n")
        << line3 + u"it is not a JSON object."_s;
    QTest::newRow("an entry of no known kind")
        << QByteArray("{\"page\":0}\n{\"delete\":\"/etc/passwd\"}\n")
        << line3 + u"it is not an entry of a journal."_s;
    QTest::newRow("a file noted outside a page")
        << QByteArray("{\"page\":0}\n{\"done\":0,\"items\":0}\n"
                      "{\"saved\":true,\"file\":{\"address\":\"a\",\"path\":\"/etc/x\"}}\n")
        << u"is damaged at line 4: a file is noted outside a page."_s;
    QTest::newRow("a file with a key too many")
        << QByteArray("{\"page\":0}\n{\"saved\":true,\"file\":{\"address\":\"a\",\"path\":\"/x\","
                      "\"mode\":\"0777\"}}\n")
        << line3 + u"the file's address, path or temporary file is missing."_s;
}

void TestJournal::damagedLinesRefused()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journalPath = dir.filePath(u"journal"_s);
    QString refusal;
    QVERIFY2(Journal::Open(journalPath, kIdentity, refusal), qPrintable(refusal));
    QVERIFY(AppendFile(journalPath, lines));
    const QByteArray before = ReadFile(journalPath);

    const std::unique_ptr<Journal> journal = Journal::Open(journalPath, kIdentity, refusal);
    if (!error.isEmpty()) {
        QVERIFY(!journal);
        QVERIFY2(refusal.contains(error), qPrintable(refusal));
        QCOMPARE(ReadFile(journalPath), before);
        return;
    }
    QVERIFY2(journal, qPrintable(refusal));
    QVERIFY(journal->Done(0));
    // Whatever a cut left of its last line is gone, and the next entry starts a line.
    QVERIFY(journal->PageStarted(1));
    QVERIFY(ReadFile(journalPath).endsWith("{\"done\":0,\"items\":2}\n{\"page\":1}\n"));
}

void TestJournal::otherFilesLeftAsTheyAre_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("this job's first line, cut short") << QByteArray("{\"fingerprint\":\"") << true;
    QTest::newRow("a job file without a line break")
        << QByteArray("{\"txtAddress\":\"http://host/^N.htm\"}") << false;
    QTest::newRow("a text of lines") << QByteArray("one\ntwo\n") << false;
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0",
                                          9)
                            << false;
}

void TestJournal::otherFilesLeftAsTheyAre()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"journal"_s);
    QVERIFY(WriteFile(path, content));
    QString error;
    const std::unique_ptr<Journal> journal = Journal::Open(path, kIdentity, error);
    QCOMPARE(bool(journal), taken);
    if (taken)
        QVERIFY(ReadFile(path).startsWith("{\"fingerprint\":\""));
    else
        QCOMPARE(ReadFile(path), content);
}

void TestJournal::noPasswordKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journalPath = dir.filePath(u"journal"_s);
    const QString records = dir.filePath(u"1.txt"_s);
    const QString address = u"http://me:secret@host/f.bin"_s;
    const Journal::Identity identity{
        QJsonObject{{u"txtAddress"_s, u"http://me:secret@host/^N.htm"_s}}};
    QString error;
    {
        const std::unique_ptr<Journal> journal = Journal::Open(journalPath, identity, error);
        QVERIFY2(journal, qPrintable(error));
        QVERIFY(journal->PageStarted(0) && journal->Appending(records, 0, address));
        QVERIFY(WriteFile(records, RecordBytes(address)));
    }
    struct stat status = {};
    QVERIFY(::stat(QFile::encodeName(journalPath).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 0777, 0600u);
    QVERIFY(!ReadFile(journalPath).contains("secret"));
    // The record the cut-short run appended is still known, by its address without the password.
    const std::unique_ptr<Journal> journal = Journal::Open(journalPath, identity, error);
    QVERIFY2(journal, qPrintable(error));
    QVERIFY(!journal->TakeAppended(0, records, u"http://me:other@host/g.bin"_s));
    QVERIFY(journal->TakeAppended(0, records, address));
}

void TestJournal::recordLockWaitEndsOnStop()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(u"1.txt"_s));
    int release[2], held[2];
    QVERIFY(::pipe(release) == 0 && ::pipe(held) == 0);
    const pid_t holder = ::fork();
    QVERIFY(holder >= 0);
    if (holder == 0) { // another shard, holding the file's lock until told to let go
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        char byte = 1;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0 || ::write(held[1], &byte, 1) != 1
            || ::read(release[0], &byte, 1) != 1)
            ::_exit(1);
        ::_exit(0);
    }
    char byte = 0;
    QCOMPARE(::read(held[0], &byte, 1), ssize_t(1));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND);
    QVERIFY(fd >= 0);
    int asked = 0;
    QCOMPARE(posixfile::LockWhole(fd, 60000, [&] { return ++asked == 3; }),
             posixfile::Locked::Stopped);
    QVERIFY(::write(release[1], &byte, 1) == 1);
    int status = 0;
    QCOMPARE(::waitpid(holder, &status, 0), holder);
    QCOMPARE(posixfile::LockWhole(fd, 60000, [] { return false; }), posixfile::Locked::Yes);
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
