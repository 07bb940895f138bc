// What linkhauler-run prints of texts from outside: nothing a terminal obeys, no password.
#include "safetext.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSafeText final : public QObject
{
    Q_OBJECT

private slots:
    void escapeControls_data();
    void escapeControls();
    void hideUserInfo_data();
    void hideUserInfo();
};

void TestSafeText::escapeControls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    QTest::newRow("plain text stays")
        << u"HTTP 404 Not Found: é ü"_s << u"HTTP 404 Not Found: é ü"_s;
    QTest::newRow("a title change and a bell")
        << u"Not Found\x1b]0;owned\x07"_s << u"Not Found\\x1b]0;owned\\x07"_s;
    QTest::newRow("colours") << u"\x1b[31mred\x1b[0m"_s << u"\\x1b[31mred\\x1b[0m"_s;
    QTest::newRow("line breaks and tabs") << u"a\r\nb\tc"_s << u"a\\x0d\\x0ab\\x09c"_s;
    QTest::newRow("DEL and C1") << u"a\x7f\u009b2J"_s << u"a\\x7f\\x9b2J"_s;
    QTest::newRow("bidirectional override and isolate")
        << u"file\u202Egpj.exe\u2066"_s << u"file\\u202egpj.exe\\u2066"_s;
    QTest::newRow("the ends of each range, and their neighbours")
        << u"\x1f \x7e\x80\x9f\xa0\u2029\u202a\u202e\u202f\u2065\u2066\u2069\u206a"_s
        << u"\\x1f \x7e\\x80\\x9f\xa0\u2029\\u202a\\u202e\u202f\u2065\\u2066\\u2069\u206a"_s;
}

void TestSafeText::escapeControls()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);
    QCOMPARE(safetext::EscapeControls(text), printed);
}

void TestSafeText::hideUserInfo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hidden");
    QTest::newRow("user and password")
        << u"Source code has been downloaded: http://me:secret@host/p1.htm."_s
        << u"Source code has been downloaded: http://***@host/p1.htm."_s;
    QTest::newRow("user alone, port kept") << u"ftp://me@host:21/x"_s << u"ftp://***@host:21/x"_s;
    QTest::newRow("the last @ ends it") << u"http://a@b:c@host/"_s << u"http://***@host/"_s;
    QTest::newRow("every address of the line")
        << u"http://u:p@a/x and https://v:q@b?y"_s << u"http://***@a/x and https://***@b?y"_s;
    QTest::newRow("an @ in the path is no user")
        << u"http://host/a@b.jpg?to=c@d"_s << u"http://host/a@b.jpg?to=c@d"_s;
    QTest::newRow("an @ beyond a space is no user")
        << u"http://host and me@there"_s << u"http://host and me@there"_s;
    QTest::newRow("no address") << u"me:secret@host"_s << u"me:secret@host"_s;
}

void TestSafeText::hideUserInfo()
{
    QFETCH(QString, text);
    QFETCH(QString, hidden);
    QCOMPARE(safetext::HideUserInfo(text), hidden);
}

QTEST_GUILESS_MAIN(TestSafeText)
#include "tst_safetext.moc"
