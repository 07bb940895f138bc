#include "curljob.h"
#include "curltransfer.h"
#include "requestrules.h"
#include "testhttpserver.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <curl/curl.h>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

class tst_CurlTransfer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contentIsServedBytes_data();
    void contentIsServedBytes();
    void redirectIsFollowed();
    void failures_data();
    void failures();
    void stallEndsAtTimeout();
    void steadySlowDownloadOutlivesTimeout();
    void cancelEndsTransfer_data();
    void cancelEndsTransfer();
    void cancelWhileIdleDoesNotSpoilNextTransfer();
    void eventLoopRunsDuringTransfer();
    void secondCallDuringTransferIsRefused();
    void deletingDuringTransferEndsIt();
    void requestTimeout_data();
    void requestTimeout();
    void transfersIntoFiles_data();
    void transfersIntoFiles();
    void cancelEndsEveryTransfer();
    void retryAfterValue_data();
    void retryAfterValue();
    void cancelEndsWaitForAHeldHost();
    void identity_data();
    void identity();
    void cookies_data();
    void cookies();
    void answersCookiesAreKeptAndHandedOn();
    void referrerRule_data();
    void referrerRule();
    void referrerSent_data();
    void referrerSent();
    void bodyGoesThroughItsHandle_data();
    void bodyGoesThroughItsHandle();
    void limits_data();
    void limits();
    void bandwidthIsShared_data();
    void bandwidthIsShared();
    void cancelEndsTransfersWaitingForBandwidth();
    void extraHeaders_data();
    void extraHeaders();
    void authorizationStaysWithItsOrigin();
    void requestsAreReported_data();
    void requestsAreReported();
    void pacingFromARange_data();
    void pacingFromARange();

private:
    TestHttpServer m_server;
};

void tst_CurlTransfer::initTestCase()
{
    // The fixture is on loopback; a proxy from the environment must not come between.
    for (const char *name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // A chain /chain/N redirects N times before it reaches a page.
    m_server.addPrefixRoute(QStringLiteral("/chain/"), [](const TestHttpRequest &request) {
        const int left = request.path.mid(7).toInt();
        return left > 0 ? TestHttpResponse::redirect("/chain/" + QByteArray::number(left - 1))
                        : TestHttpResponse::page("end of chain", "text/plain");
    });
    m_server.addRedirect(QStringLiteral("/to-file"), QStringLiteral("file:///etc/hostname"));
    m_server.addPage(QStringLiteral("/with%20space"), "spaced", "text/plain");
}

void tst_CurlTransfer::init()
{
    QVERIFY(m_server.start());
    m_server.clearRequestLog();
}

void tst_CurlTransfer::cleanup()
{
    m_server.stop();
}

void tst_CurlTransfer::contentIsServedBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("two bytes") << 2;
    QTest::newRow("three bytes") << 3;
    QTest::newRow("four megabytes and a bit") << 4 * 1024 * 1024 + 7;
}

void tst_CurlTransfer::contentIsServedBytes()
{
    QFETCH(int, size);
    CurlTransfer transfer;
    const Transfer::Result result = transfer.OpenURL(
        {m_server.url(QStringLiteral("/bytes/%1").arg(size))});
    QVERIFY2(result.ok, qPrintable(result.description));
    QCOMPARE(result.content.size(), size);
    QVERIFY(result.content == TestHttpServer::bytes(size));

    // The same object again, with a Cancel while idle in between: the connection is
    // reused and the stale Cancel does not end the next transfer.
    transfer.Cancel();
    const Transfer::Result again = transfer.OpenURL(
        {m_server.url(QStringLiteral("/bytes/%1").arg(size))});
    QVERIFY2(again.ok, qPrintable(again.description));
    QVERIFY(again.content == result.content);
    QCOMPARE(m_server.connectionCount(), 1);
}

void tst_CurlTransfer::redirectIsFollowed()
{
    CurlTransfer transfer;
    const Transfer::Result result = transfer.OpenURL(
        {m_server.url(QStringLiteral("/redirect/one"))});
    QVERIFY2(result.ok, qPrintable(result.description));
    QVERIFY(result.content.contains("Redirect target"));
    QCOMPARE(m_server.requestLog(),
             QStringList({QStringLiteral("/redirect/one"), QStringLiteral("/redirect/target")}));

    const Transfer::Result tenHops = transfer.OpenURL({m_server.url(QStringLiteral("/chain/10"))});
    QVERIFY2(tenHops.ok, qPrintable(tenHops.description));
    QCOMPARE(tenHops.content, QByteArray("end of chain"));

    const Transfer::Result spaced = transfer.OpenURL({m_server.url(QStringLiteral("/with space"))});
    QVERIFY2(spaced.ok, qPrintable(spaced.description));
    QCOMPARE(spaced.content, QByteArray("spaced"));
}

void tst_CurlTransfer::failures_data()
{
    QTest::addColumn<QString>("address"); // a path on the fixture, or a whole address
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description"); // the start of it

    QTest::newRow("not found") << u"/status/404"_s << 404 << u"HTTP 404 Not Found"_s;
    QTest::newRow("server error") << u"/status/500"_s << 500 << u"HTTP 500 Internal Server Error"_s;
    QTest::newRow("redirect loop") << u"/loop/a"_s << int(CURLE_TOO_MANY_REDIRECTS) << QString();
    QTest::newRow("eleven redirects")
        << u"/chain/11"_s << int(CURLE_TOO_MANY_REDIRECTS) << QString();
    QTest::newRow("body cut short") << u"/cut"_s << int(CURLE_PARTIAL_FILE) << QString();
    QTest::newRow("refused port") << TestHttpServer::refusedAddress() << int(CURLE_COULDNT_CONNECT)
                                  << QString();
    QTest::newRow("file address") << u"file:///etc/hostname"_s << int(CURLE_UNSUPPORTED_PROTOCOL)
                                  << QString();
    QTest::newRow("redirect to a file")
        << u"/to-file"_s << int(CURLE_UNSUPPORTED_PROTOCOL) << QString();
    QTest::newRow("other protocol")
        << u"dict://127.0.0.1/x"_s << int(CURLE_UNSUPPORTED_PROTOCOL) << QString();
    QTest::newRow("empty address") << QString() << int(CURLE_URL_MALFORMAT) << QString();
}

void tst_CurlTransfer::failures()
{
    QFETCH(QString, address);
    QFETCH(int, code);
    QFETCH(QString, description);
    if (address.startsWith(u'/'))
        address = m_server.url(address);

    CurlTransfer transfer;
    const Transfer::Result result = transfer.OpenURL({address});
    QVERIFY(!result.ok);
    QVERIFY(result.content.isEmpty());
    QCOMPARE(result.code, code);
    QVERIFY(!result.description.isEmpty());
    QVERIFY2(result.description.startsWith(description), qPrintable(result.description));
    QVERIFY(!transfer.StillExecuting());
}

void tst_CurlTransfer::stallEndsAtTimeout()
{
    CurlTransfer transfer;
    transfer.SetRequestTimeout(2);
    const Transfer::Result result = transfer.OpenURL({m_server.url(QStringLiteral("/hang"))});
    QVERIFY(!result.ok);
    QCOMPARE(result.code, int(CURLE_OPERATION_TIMEDOUT));
}

void tst_CurlTransfer::steadySlowDownloadOutlivesTimeout()
{
    // About two and a half seconds of a trickle: longer than the time-out, never stalled.
    CurlTransfer transfer;
    transfer.SetRequestTimeout(1);
    const Transfer::Result result = transfer.OpenURL(
        {m_server.url(QStringLiteral("/slow?n=25&ms=100"))});
    QVERIFY2(result.ok, qPrintable(result.description));
    QVERIFY(result.content == TestHttpServer::bytes(25));
}

void tst_CurlTransfer::cancelEndsTransfer_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no answer") << u"/hang"_s;
    QTest::newRow("trickle") << u"/slow?n=1000&ms=100"_s;
}

void tst_CurlTransfer::cancelEndsTransfer()
{
    QFETCH(QString, path);
    CurlTransfer transfer;
    bool executingAtCancel = false;
    QTimer::singleShot(300, this, [&] {
        executingAtCancel = transfer.StillExecuting();
        transfer.Cancel();
    });
    const Transfer::Result result = transfer.OpenURL({m_server.url(path)});
    QVERIFY(executingAtCancel);
    QVERIFY(!result.ok);
    QCOMPARE(result.code, CurlTransfer::CancelledCode);
    QCOMPARE(result.description, u"Cancelled"_s);
    QVERIFY(!transfer.StillExecuting());

    const Transfer::Result next = transfer.OpenURL({m_server.url(QStringLiteral("/bytes/3"))});
    QVERIFY2(next.ok, qPrintable(next.description));
    QVERIFY(next.content == TestHttpServer::bytes(3));
}

void tst_CurlTransfer::cancelWhileIdleDoesNotSpoilNextTransfer()
{
    CurlTransfer transfer;
    transfer.Cancel();
    QVERIFY(!transfer.StillExecuting());
    const Transfer::Result result = transfer.OpenURL(
        {m_server.url(QStringLiteral("/slow?n=3&ms=50"))});
    QVERIFY2(result.ok, qPrintable(result.description));
}

void tst_CurlTransfer::eventLoopRunsDuringTransfer()
{
    CurlTransfer transfer;
    int ticks = 0;
    int ticksWhileExecuting = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        ++ticks;
        if (transfer.StillExecuting())
            ++ticksWhileExecuting;
    });
    timer.start();
    QVERIFY(!transfer.StillExecuting());
    const Transfer::Result result = transfer.OpenURL(
        {m_server.url(QStringLiteral("/slow?n=10&ms=100"))});
    const int ticksDuring = ticks;
    QVERIFY2(result.ok, qPrintable(result.description));
    QVERIFY(ticksDuring > 0);
    QCOMPARE(ticksWhileExecuting, ticksDuring);
    QVERIFY(!transfer.StillExecuting());
}

void tst_CurlTransfer::secondCallDuringTransferIsRefused()
{
    CurlTransfer transfer;
    Transfer::Result inner;
    QTimer::singleShot(
        100, this, [&] { inner = transfer.OpenURL({m_server.url(QStringLiteral("/bytes/3"))}); });
    const Transfer::Result outer = transfer.OpenURL(
        {m_server.url(QStringLiteral("/slow?n=8&ms=100"))});
    QVERIFY(!inner.ok);
    QCOMPARE(inner.code, CurlTransfer::BusyCode);
    QVERIFY2(outer.ok, qPrintable(outer.description));
    QVERIFY(outer.content == TestHttpServer::bytes(8));
    QVERIFY(!m_server.requestLog().contains(u"/bytes/3"_s));
}

void tst_CurlTransfer::deletingDuringTransferEndsIt()
{
    // A window closed from a handler may destroy the component while OpenURL still waits.
    auto *transfer = new CurlTransfer;
    QTimer::singleShot(200, this, [&transfer] {
        delete transfer;
        transfer = nullptr;
    });
    const Transfer::Result result = transfer->OpenURL({m_server.url(QStringLiteral("/hang"))});
    QVERIFY(transfer == nullptr);
    QVERIFY(!result.ok);
    QCOMPARE(result.code, CurlTransfer::CancelledCode);
}

void tst_CurlTransfer::requestTimeout_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("expected");
    QTest::newRow("ordinary") << 5 << 5;
    QTest::newRow("zero would wait for ever") << 0 << 1;
    QTest::newRow("negative") << -3 << 1;
}

void tst_CurlTransfer::requestTimeout()
{
    QFETCH(int, set);
    QFETCH(int, expected);
    CurlTransfer transfer;
    QCOMPARE(transfer.RequestTimeout(), CurlTransfer::DefaultTimeout);
    transfer.SetRequestTimeout(set);
    QCOMPARE(transfer.RequestTimeout(), expected);
}

void tst_CurlTransfer::transfersIntoFiles_data()
{
    // Several transfers at once, each into its own file, handed over in any order.
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("target"); // the file for every transfer; empty: a fresh one each
    QTest::addColumn<QList<QByteArray>>("bodies"); // null: failed as not written
    const auto bytes = &TestHttpServer::bytes;
    QTest::newRow("more than run at once, redirects, mixed sizes")
        << QStringList{u"/bytes/0"_s, u"/bytes/3"_s, u"/slow?n=5&ms=40"_s, u"/bytes/70000"_s,
                       u"/chain/2"_s, u"/bytes/1"_s, u"/slow?n=3&ms=60"_s, u"/bytes/2000000"_s}
        << QString() << QList<QByteArray>{bytes(0),       bytes(3), bytes(5), bytes(70000),
                                          "end of chain", bytes(1), bytes(3), bytes(2000000)};
    QTest::newRow("a disk that is full") << QStringList{u"/bytes/70000"_s, u"/bytes/0"_s}
                                         << u"/dev/full"_s << QList<QByteArray>{{}, ""};
}

void tst_CurlTransfer::transfersIntoFiles()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, target);
    QFETCH(QList<QByteArray>, bodies);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    CurlTransfer transfer;
    QList<Transfer::Ticket> tickets;
    QStringList files;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QString file = target.isEmpty() ? folder.filePath(QString::number(i)) : target;
        if (target.isEmpty()) {
            QFile stale(file);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("stale bytes that must go");
        }
        files.append(file);
        tickets.append(transfer.Start({m_server.url(paths.at(i)), file}));
    }
    // The last first: the others go on meanwhile.
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        const Transfer::Result result = transfer.Finish(tickets.at(i));
        QVERIFY(result.content.isEmpty());
        if (bodies.at(i).isNull()) {
            QVERIFY(!result.ok);
            QVERIFY(result.fileError);
            QVERIFY2(result.description.contains(u"space"_s), qPrintable(result.description));
            continue;
        }
        QVERIFY2(result.ok, qPrintable(paths.at(i) + u": "_s + result.description));
        QCOMPARE(result.size, bodies.at(i).size());
        if (target.isEmpty()) {
            QFile written(files.at(i));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY(written.readAll() == bodies.at(i));
        }
    }
    QVERIFY(!transfer.StillExecuting());
}

void tst_CurlTransfer::cancelEndsEveryTransfer()
{
    CurlTransfer transfer;
    QList<Transfer::Ticket> tickets;
    for (const char *path : {"/hang", "/slow?n=1000&ms=50", "/hang", "/slow?n=1000&ms=50", "/hang"})
        tickets.append(transfer.Start({m_server.url(QString::fromLatin1(path)), QString()}));
    transfer.Discard(tickets.takeLast());
    QTimer::singleShot(300, this, [&transfer] { transfer.Cancel(); });
    for (const Transfer::Ticket ticket : tickets) {
        const Transfer::Result result = transfer.Finish(ticket);
        QCOMPARE(result.code, CurlTransfer::CancelledCode);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!transfer.StillExecuting(), 2000);
    const Transfer::Result next = transfer.OpenURL({m_server.url(QStringLiteral("/bytes/3"))});
    QVERIFY2(next.ok, qPrintable(next.description));
}

void tst_CurlTransfer::retryAfterValue_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("ms"); // -1: none
    QTest::newRow("seconds") << QByteArray(" 2 ") << 2000LL;
    QTest::newRow("an HTTP date 6 s ahead")
        << QByteArray("Thu, 01 Jan 1970 00:00:10 GMT") << 6000LL;
    QTest::newRow("the asctime form") << QByteArray("Thu Jan  1 00:00:10 1970") << 6000LL;
    QTest::newRow("a date gone by") << QByteArray("Thu, 01 Jan 1970 00:00:01 GMT") << 0LL;
    QTest::newRow("beyond a day is a day") << QByteArray("99999999999999999999") << 86400000LL;
    QTest::newRow("neither") << QByteArray("soon") << -1LL;
    QTest::newRow("a negative number") << QByteArray("-5") << -1LL;
}

void tst_CurlTransfer::retryAfterValue()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, ms);
    const auto wait = curltransfer::RetryAfter(value, 4000);
    QCOMPARE(wait ? wait->count() : -1LL, ms);
}

// Regression: a transfer waiting for its host's Retry-After must not outlast Cancel.
void tst_CurlTransfer::cancelEndsWaitForAHeldHost()
{
    m_server.addRoute(u"/busy"_s, [](const TestHttpRequest &) {
        TestHttpResponse response = TestHttpResponse::error(503);
        response.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("3600")));
        return response;
    });
    CurlTransfer transfer;
    transfer.SetPoliteness({0, 2});
    const Transfer::Ticket ticket = transfer.Start({m_server.url(u"/busy"_s), QString()});
    QTimer::singleShot(0, this, [&] {
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/busy"_s), 1, 5000);
        // The host is held: a page to it would have to wait too.
        QVERIFY(transfer.Hosts().TakeTurn(m_server.url(u"/other"_s)) > 3000000);
        transfer.Cancel();
    });
    QCOMPARE(transfer.Finish(ticket).code, CurlTransfer::CancelledCode);
    QCOMPARE(m_server.requestCount(u"/busy"_s), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!transfer.StillExecuting(), 2000);
}

void tst_CurlTransfer::identity_data()
{
    QTest::addColumn<QByteArray>("userAgent"); // null: never set
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("referrer");        // a path on the server; empty: none
    QTest::addColumn<QByteArrayList>("headers");  // of the request
    QTest::addColumn<QByteArrayList>("expected"); // user-agent, accept-language, referer, x-token
    QTest::newRow("never set") << QByteArray() << QByteArray() << QString() << QByteArrayList()
                               << QByteArrayList{"Linkhauler/1.0", "", "", ""};
    QTest::newRow("the browser's")
        << QByteArray("Mozilla/5.0 (X11; Linux x86_64) Test/1.0") << QByteArray("de-DE,de;q=0.9")
        << u"/page.htm?a=1#top"_s << QByteArrayList()
        << QByteArrayList{"Mozilla/5.0 (X11; Linux x86_64) Test/1.0", "de-DE,de;q=0.9",
                          "%1/page.htm?a=1", ""};
    QTest::newRow("line breaks never start a header")
        << QByteArray("Agent\r\nX-Injected: 1") << QByteArray("en\nX-Injected: 2") << QString()
        << QByteArrayList{"X-Token: a\r\nX-Injected: 3", "X-Injected\n: 4"}
        << QByteArrayList{"Agent  X-Injected: 1", "en X-Injected: 2", "", ""};
    // A language given besides the browser's goes out once, as given.
    QTest::newRow("headers of the request, in place of the usual ones of their names")
        << QByteArray("Engine/1") << QByteArray("en") << u"/page.htm"_s
        << QByteArrayList{"X-Token: abc", "User-Agent: Mine/2", "accept-language: fr",
                          "Referer: http://elsewhere.invalid/"}
        << QByteArrayList{"Mine/2", "fr", "http://elsewhere.invalid/", "abc"};
}

void tst_CurlTransfer::identity()
{
    QFETCH(QByteArray, userAgent);
    QFETCH(QByteArray, language);
    QFETCH(QString, referrer);
    QFETCH(QByteArrayList, headers);
    QFETCH(QByteArrayList, expected);
    CurlTransfer transfer;
    if (!userAgent.isNull())
        transfer.SetIdentity(userAgent, language);
    // Applies to what starts after, and to every transfer of a redirect chain.
    QVERIFY(transfer
                .OpenURL({.address = m_server.url(u"/chain/1"_s),
                          .referrer = referrer.isEmpty() ? QString() : m_server.url(referrer),
                          .headers = headers})
                .ok);
    const QList<TestHttpRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 2);
    for (const TestHttpRequest &request : requests) {
        QCOMPARE(request.header("user-agent"), expected.at(0));
        QCOMPARE(request.header("accept-language"), expected.at(1));
        QCOMPARE(request.header("referer"),
                 QByteArray(expected.at(2)).replace("%1", m_server.url(QString()).toUtf8()));
        QCOMPARE(request.header("x-token"), expected.at(3));
        QCOMPARE(request.header("x-injected"), QByteArray());
    }
}

void tst_CurlTransfer::cookies_data()
{
    QTest::addColumn<QByteArrayList>("lines"); // %h: the server's host
    QTest::addColumn<QByteArray>("sent");      // the Cookie header of a request for /files/x
    QTest::newRow("none") << QByteArrayList() << QByteArray();
    QTest::newRow("host, path and HttpOnly match")
        << QByteArrayList{"%h\tFALSE\t/\tFALSE\t0\ta\t1",
                          "#HttpOnly_%h\tFALSE\t/files\tFALSE\t0\tb\t2"}
        << QByteArray("b=2; a=1");
    QTest::newRow("another path, another host, expired") << QByteArrayList{
        "%h\tFALSE\t/private\tFALSE\t0\tp\t1", "example.invalid\tFALSE\t/\tFALSE\t0\th\t1",
        "%h\tFALSE\t/\tFALSE\t1000000000\told\t1"} << QByteArray();
    QTest::newRow("replaced, then removed by an expiry in the past")
        << QByteArrayList{"%h\tFALSE\t/\tFALSE\t0\tkeep\t1", "%h\tFALSE\t/\tFALSE\t0\tgone\t1",
                          "%h\tFALSE\t/\tFALSE\t0\tkeep\t2", "%h\tFALSE\t/\tFALSE\t1\tgone\t1"}
        << QByteArray("keep=2");
}

void tst_CurlTransfer::cookies()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, sent);
    CurlTransfer transfer;
    for (const QByteArray &line : lines)
        transfer.SetCookie(QByteArray(line).replace("%h", m_server.baseUrl().host().toUtf8()));
    transfer.OpenURL({m_server.url(u"/files/x"_s)});
    QCOMPARE(m_server.requests().constLast().header("cookie"), sent);
}

void tst_CurlTransfer::answersCookiesAreKeptAndHandedOn()
{
    m_server.addRoute(u"/login"_s, [](const TestHttpRequest &) {
        TestHttpResponse response = TestHttpResponse::redirect("/files/in");
        response.headers.append(
            qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/; HttpOnly")));
        return response;
    });
    CurlTransfer transfer;
    QList<QPair<QByteArray, QString>> handed;
    transfer.OnCookieReceived([&handed](const QByteArray &value, const QString &address) {
        handed.append({value, address});
    });
    transfer.OpenURL({m_server.url(u"/login"_s)});
    QTRY_COMPARE(handed.size(), 1);
    QCOMPARE(handed.constFirst().first, QByteArray("session=abc; Path=/; HttpOnly"));
    QCOMPARE(handed.constFirst().second, m_server.url(u"/login"_s));
    // The redirect's own request and every later transfer send it.
    QCOMPARE(m_server.requests().constLast().header("cookie"), QByteArray("session=abc"));
    transfer.OpenURL({m_server.url(u"/files/y"_s)});
    QCOMPARE(m_server.requests().constLast().header("cookie"), QByteArray("session=abc"));
}

void tst_CurlTransfer::referrerRule_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("sent"); // empty: no Referer
    const QString longQuery = u"http://a.example/p?"_s + QString(5000, u'q');
    QTest::newRow("same origin: the whole address but its fragment")
        << u"http://a.example/p.htm?session=S#top"_s << u"http://a.example/f/x.zip"_s
        << QByteArray("http://a.example/p.htm?session=S");
    QTest::newRow("user information in the page address is never sent")
        << u"http://user:secret@a.example/p.htm"_s << u"http://a.example/x.zip"_s
        << QByteArray("http://a.example/p.htm");
    QTest::newRow("other host: only the origin")
        << u"http://a.example/p.htm?session=S"_s << u"http://b.example/x.zip"_s
        << QByteArray("http://a.example/");
    QTest::newRow("other port: only the origin, with its port")
        << u"http://user:secret@a.example:8080/p.htm"_s << u"http://a.example:8081/x.zip"_s
        << QByteArray("http://a.example:8080/");
    QTest::newRow("default port written or not: one origin")
        << u"http://A.example:80/p.htm"_s << u"http://a.example/x.zip"_s
        << QByteArray("http://a.example/p.htm");
    QTest::newRow("other scheme, http to https: only the origin")
        << u"http://a.example/p.htm"_s << u"https://a.example/x.zip"_s
        << QByteArray("http://a.example/");
    QTest::newRow("https to http: nothing")
        << u"https://a.example/p.htm"_s << u"http://a.example/x.zip"_s << QByteArray();
    QTest::newRow("https to another https host: the origin without its default port")
        << u"https://a.example:443/p.htm"_s << u"https://b.example/x.zip"_s
        << QByteArray("https://a.example/");
    QTest::newRow("an address host in brackets")
        << u"http://[::1]:8080/p.htm"_s << u"http://127.0.0.1:8080/x.zip"_s
        << QByteArray("http://[::1]:8080/");
    QTest::newRow("a page that is not http: nothing")
        << u"ftp://a.example/p.htm"_s << u"ftp://a.example/x.zip"_s << QByteArray();
    QTest::newRow("no page: nothing") << QString() << u"http://a.example/x.zip"_s << QByteArray();
    QTest::newRow("an address too long to send: the origin")
        << longQuery << u"http://a.example/x.zip"_s << QByteArray("http://a.example/");
}

void tst_CurlTransfer::referrerRule()
{
    QFETCH(QString, page);
    QFETCH(QString, target);
    QFETCH(QByteArray, sent);
    QCOMPARE(ReferrerFor(QUrl(page), QUrl(target)), sent);
}

void tst_CurlTransfer::referrerSent_data()
{
    // %1: the server as 127.0.0.1, %2: the same server as localhost, another origin.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArrayList>("referers");       // of each request, in order
    QTest::addColumn<QByteArrayList>("authorizations"); // of each request, in order
    QTest::newRow("same origin") << u"%1/p.htm?session=S#top"_s << u"%1/bytes/3"_s
                                 << QByteArrayList{"%1/p.htm?session=S"} << QByteArrayList{""};
    QTest::newRow("other origin") << u"%2/p.htm?session=S"_s << u"%1/bytes/3"_s
                                  << QByteArrayList{"%2/"} << QByteArrayList{""};
    QTest::newRow("a redirect across origins, credentials left behind")
        << u"%1/p.htm?session=S"_s << u"http://user:secret@%h/to-localhost"_s
        << QByteArrayList{"%1/p.htm?session=S", "%1/"}
        << QByteArrayList{"Basic dXNlcjpzZWNyZXQ=", ""};
}

void tst_CurlTransfer::referrerSent()
{
    QFETCH(QString, page);
    QFETCH(QString, address);
    QFETCH(QByteArrayList, referers);
    QFETCH(QByteArrayList, authorizations);
    const QString here = m_server.url(QString());
    const QString there = m_server.url(QString(), u"localhost"_s);
    m_server.addRedirect(u"/to-localhost"_s, m_server.url(u"/bytes/3"_s, u"localhost"_s));
    const auto fill = [&](QString text) {
        return text.replace(u"%1"_s, here)
            .replace(u"%2"_s, there)
            .replace(u"%h"_s, here.mid(7)); // without "http://"
    };
    CurlTransfer transfer;
    const Transfer::Result result = transfer.OpenURL(
        {.address = fill(address), .referrer = fill(page)});
    QVERIFY2(result.ok, qPrintable(result.description));
    const QList<TestHttpRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), referers.size());
    for (qsizetype i = 0; i < requests.size(); ++i) {
        QCOMPARE(requests.at(i).header("referer"),
                 fill(QString::fromUtf8(referers.at(i))).toUtf8());
        QCOMPARE(requests.at(i).header("authorization"), authorizations.at(i));
    }
}

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

void tst_CurlTransfer::bodyGoesThroughItsHandle_data()
{
    QTest::addColumn<bool>("byDescriptor"); // or by name
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("linkAtStart"); // the link is in place before the transfer starts
    QTest::newRow("through the descriptor, a link swapped in while held")
        << true << u"/held/70000"_s << false;
    QTest::newRow("through the descriptor, a link swapped in before a further try")
        << true << u"/busy-then-held"_s << false;
    QTest::newRow("by name, a link swapped in before a further try")
        << false << u"/busy-then-held"_s << false;
    QTest::newRow("by name, a link already in its place is refused")
        << false << u"/bytes/3"_s << true;
}

void tst_CurlTransfer::bodyGoesThroughItsHandle()
{
    QFETCH(bool, byDescriptor);
    QFETCH(QString, path);
    QFETCH(bool, linkAtStart);
    // The first request is told to come back in a second, the second is held.
    auto asked = std::make_shared<std::atomic<int>>(0);
    m_server.addRoute(u"/busy-then-held"_s, [asked](const TestHttpRequest &) {
        if (asked->fetch_add(1) > 0) {
            TestHttpResponse held = TestHttpResponse::page(TestHttpServer::bytes(70000));
            held.delivery = TestHttpResponse::Delivery::Held;
            return held;
        }
        TestHttpResponse busy = TestHttpResponse::error(503);
        busy.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
        return busy;
    });
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(u"elsewhere"_s);
    const QString part = folder.filePath(u".part"_s);
    const QString aside = folder.filePath(u"aside"_s);
    {
        QFile precious(target);
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.write("precious");
    }
    const int made = ::open(QFile::encodeName(part).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(made >= 0);
    QVERIFY(::write(made, "stale", 5) == 5);
    const auto swapInLink = [&] {
        return ::rename(QFile::encodeName(part).constData(), QFile::encodeName(aside).constData())
            == 0
            && ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(part).constData())
            == 0;
    };
    if (linkAtStart)
        QVERIFY(swapInLink());

    CurlTransfer transfer;
    transfer.SetPoliteness({0, 1});
    Transfer::Request request{m_server.url(path)};
    if (byDescriptor)
        request.descriptor = made;
    else
        request.file = part;
    const Transfer::Ticket ticket = transfer.Start(request);
    // The transfer has its own handle: the caller's may go at once.
    ::close(made);
    if (linkAtStart) {
        const Transfer::Result refused = transfer.Finish(ticket);
        QVERIFY(!refused.ok);
        QVERIFY(refused.fileError);
        QCOMPARE(ReadFile(target), QByteArray("precious"));
        QCOMPARE(m_server.requestCount(path), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(path), 1, 10000);
    QVERIFY(swapInLink());
    const int requests = path == u"/busy-then-held"_s ? 2 : 1;
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(path), requests, 10000);
    m_server.releaseHeld();
    const Transfer::Result result = transfer.Finish(ticket);
    QVERIFY2(result.ok, qPrintable(result.description));
    QCOMPARE(ReadFile(target), QByteArray("precious"));
    QVERIFY(ReadFile(aside) == TestHttpServer::bytes(70000));
}

void tst_CurlTransfer::limits_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxTimeMs");
    QTest::addColumn<int>("code"); // 0: succeeds
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint64>("mostWritten"); // into the file
    const int tooLarge = Transfer::TooLargeCode;
    const int timedOut = CURLE_OPERATION_TIMEDOUT;
    QTest::newRow("announced larger: refused before a byte is written")
        << u"/bytes/5000"_s << true << 4096LL << 0 << tooLarge << u"larger than 4k"_s << 0LL;
    QTest::newRow("growing past it unannounced: ends at it")
        << u"/unannounced/70000"_s << true << 4096LL << 0 << tooLarge << u"larger than 4k"_s
        << 4096LL;
    QTest::newRow("growing past it in memory") << u"/unannounced/70000"_s << false << 4096LL << 0
                                               << tooLarge << u"larger than 4k"_s << 0LL;
    QTest::newRow("exactly the limit is within it")
        << u"/unannounced/4096"_s << true << 4096LL << 0 << 0 << QString() << 4096LL;
    QTest::newRow("an error page is no body to measure")
        << u"/status/404"_s << true << 3LL << 0 << 404 << u"HTTP 404"_s << 0LL;
    QTest::newRow("a trickle ends at the longest time")
        << u"/slow?n=100&ms=200"_s << true << 0LL << 1000 << timedOut
        << u"Timeout was reached: Operation took longer than 1 seconds"_s << 100LL;
    QTest::newRow("a transfer within the longest time")
        << u"/bytes/3"_s << false << 0LL << 5000 << 0 << QString() << 0LL;
}

void tst_CurlTransfer::limits()
{
    QFETCH(QString, path);
    QFETCH(bool, toFile);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxTimeMs);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(qint64, mostWritten);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(u"part"_s);
    if (toFile) {
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    CurlTransfer transfer;
    // Neither limit is tried again, even where further tries are allowed.
    transfer.SetPoliteness({0, 2});
    Transfer::Request request{m_server.url(path), toFile ? file : QString()};
    request.maxBytes = maxBytes;
    request.maxBytesText = u"4k"_s;
    request.maxTime = std::chrono::milliseconds(maxTimeMs);
    const Transfer::Result result = transfer.OpenURL(request);
    QCOMPARE(result.ok, code == 0);
    QCOMPARE(result.code, code);
    QVERIFY2(result.description.startsWith(description), qPrintable(result.description));
    if (code != 0)
        QVERIFY(result.content.isEmpty());
    if (toFile)
        QVERIFY(QFileInfo(file).size() <= mostWritten);
    if (code == Transfer::TooLargeCode || code == CURLE_OPERATION_TIMEDOUT)
        QCOMPARE(m_server.requestCount(path), 1);
}

void tst_CurlTransfer::bandwidthIsShared_data()
{
    QTest::addColumn<int>("transfers");
    QTest::addColumn<int>("size"); // of each body
    QTest::addColumn<int>("rate"); // bytes per second, for all of them together
    QTest::newRow("one transfer") << 1 << 1536 * 1024 << 1024 * 1024;
    QTest::newRow("four at once") << 4 << 384 * 1024 << 1024 * 1024;
}

void tst_CurlTransfer::bandwidthIsShared()
{
    QFETCH(int, transfers);
    QFETCH(int, size);
    QFETCH(int, rate);
    CurlTransfer transfer;
    transfer.SetRate(rate);
    QElapsedTimer clock;
    clock.start();
    QList<Transfer::Ticket> tickets;
    for (int i = 0; i < transfers; ++i)
        tickets.append(transfer.Start({m_server.url(u"/generated/%1?n=%2"_s.arg(size).arg(i))}));
    for (const Transfer::Ticket ticket : tickets) {
        const Transfer::Result result = transfer.Finish(ticket);
        QVERIFY2(result.ok, qPrintable(result.description));
        QCOMPARE(result.size, size);
    }
    const double seconds = double(clock.elapsed()) / 1000;
    const double total = double(transfers) * size;
    qInfo("%d transfers, %.0f bytes in %.2f s: %.0f bytes/s under a cap of %d (%.1f%%)", transfers,
          total, seconds, total / seconds, rate, 100 * total / seconds / rate);
    // Generous: only a cap that does not hold at all, or one per transfer, goes past this.
    QVERIFY2(total / seconds < 1.6 * rate, "the cap did not hold");
}

// Regression: a transfer paused for the shared bandwidth must not outlast Cancel.
void tst_CurlTransfer::cancelEndsTransfersWaitingForBandwidth()
{
    CurlTransfer transfer;
    transfer.SetRate(2000);
    const Transfer::Ticket first = transfer.Start({m_server.url(u"/generated/1000000"_s)});
    const Transfer::Ticket second = transfer.Start({m_server.url(u"/generated/1000001"_s)});
    QTimer::singleShot(0, this, [&] {
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestLog().size(), 2, 5000);
        transfer.Cancel();
    });
    QCOMPARE(transfer.Finish(first).code, CurlTransfer::CancelledCode);
    QCOMPARE(transfer.Finish(second).code, CurlTransfer::CancelledCode);
    QTRY_VERIFY_WITH_TIMEOUT(!transfer.StillExecuting(), 2000);
}

void tst_CurlTransfer::extraHeaders_data()
{
    QTest::addColumn<QByteArrayList>("headers");
    QTest::addColumn<bool>("accepted");
    // On every request, names in lower case: "name=value" once, "name" never.
    QTest::addColumn<QByteArrayList>("seen");
    QTest::newRow("sent on a download and after its redirect")
        << QByteArrayList{"X-Token: abc", "X-Other:  a b "} << true
        << QByteArrayList{"x-token=abc", "x-other=a b", "x-before", "accept-language=de"};
    QTest::newRow("an Accept-Language of one's own replaces the identity's")
        << QByteArrayList{"Accept-Language: fr"} << true << QByteArrayList{"accept-language=fr"};
    QTest::newRow("an empty value goes out empty")
        << QByteArrayList{"X-Empty:"} << true << QByteArrayList{"x-empty="};
    const QByteArrayList before{"x-before=1"};
    QTest::newRow("a line break is refused")
        << QByteArrayList{"X-A: 1\r\nX-Injected: 2"} << false << before;
    QTest::newRow("Host is refused") << QByteArrayList{"Host: elsewhere"} << false << before;
    QTest::newRow("Cookie is refused")
        << QByteArrayList{"X-A: 1", "cookie: a=1"} << false << before;
    QTest::newRow("Content-Length is refused")
        << QByteArrayList{"Content-Length: 5"} << false << before;
    QTest::newRow("no name is refused") << QByteArrayList{": 1", "X-A 1"} << false << before;
    QTest::newRow("a space in a name is refused") << QByteArrayList{"X A: 1"} << false << before;
}

void tst_CurlTransfer::extraHeaders()
{
    QFETCH(QByteArrayList, headers);
    QFETCH(bool, accepted);
    QFETCH(QByteArrayList, seen);
    CurlTransfer transfer;
    transfer.SetIdentity("Agent/1", "de");
    QVERIFY(transfer.SetHeaders({"X-Before: 1"}));
    QCOMPARE(transfer.SetHeaders(headers), accepted);
    QCOMPARE(std::all_of(headers.begin(), headers.end(), &IsExtraHeader), accepted);
    QVERIFY(transfer.OpenURL({m_server.url(u"/chain/1"_s)}).ok);
    const QList<TestHttpRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 2);
    for (const TestHttpRequest &request : requests) {
        for (const QByteArray &pair : seen) {
            const qsizetype equals = pair.indexOf('=');
            QByteArrayList values;
            for (const auto &[name, value] : request.headers) {
                if (name == pair.left(equals))
                    values.append(value);
            }
            QCOMPARE(values, equals < 0 ? QByteArrayList() : QByteArrayList{pair.mid(equals + 1)});
        }
        QCOMPARE(request.header("x-injected"), QByteArray());
        QCOMPARE(request.header("user-agent"), QByteArray("Agent/1"));
        QVERIFY(request.header("host").startsWith("127.0.0.1:"));
    }
}

// As with curl, a header's credentials do not follow a redirect to another origin.
void tst_CurlTransfer::authorizationStaysWithItsOrigin()
{
    m_server.addRedirect(u"/to-localhost"_s, m_server.url(u"/bytes/3"_s, u"localhost"_s));
    CurlTransfer transfer;
    QVERIFY(transfer.SetHeaders({"Authorization: Bearer T", "X-Other: 1"}));
    QVERIFY(transfer.OpenURL({m_server.url(u"/to-localhost"_s)}).ok);
    QByteArrayList seen;
    for (const TestHttpRequest &request : m_server.requests())
        seen.append(request.header("authorization") + '|' + request.header("x-other"));
    QCOMPARE(seen, (QByteArrayList{"Bearer T|1", "|1"}));
}

void tst_CurlTransfer::requestsAreReported_data()
{
    QTest::addColumn<QString>("path"); // on the server; empty: an address where nothing listens
    QTest::addColumn<QStringList>("reports"); // "status bytes path" of each, in order
    QTest::addColumn<qint64>("lastAtLeastMs");
    QTest::newRow("each hop of a redirect chain")
        << u"/chain/2"_s
        << QStringList{u"302 18 /chain/2"_s, u"302 18 /chain/1"_s, u"200 12 /chain/0"_s} << 0LL;
    QTest::newRow("an error") << u"/status/404"_s << QStringList{u"404 11 /status/404"_s} << 0LL;
    QTest::newRow("a server error, each try")
        << u"/status/500"_s << QStringList{u"500 11 /status/500"_s, u"500 11 /status/500"_s} << 0LL;
    QTest::newRow("no answer, each try") << QString() << QStringList{u"0 0 /"_s, u"0 0 /"_s} << 0LL;
    QTest::newRow("the time it took")
        << u"/slow?n=5&ms=100"_s << QStringList{u"200 5 /slow?n=5&ms=100"_s} << 400LL;
}

void tst_CurlTransfer::requestsAreReported()
{
    QFETCH(QString, path);
    QFETCH(QStringList, reports);
    QFETCH(qint64, lastAtLeastMs);
    const QString address = path.isEmpty() ? TestHttpServer::refusedAddress() : m_server.url(path);
    const QString base = QUrl(address).adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
    CurlTransfer transfer;
    transfer.SetPoliteness({0, 1});
    QList<CurlTransfer::RequestReport> seen;
    transfer.OnRequestReported(
        [&seen](const CurlTransfer::RequestReport &report) { seen.append(report); });
    const Transfer::Ticket ticket = transfer.Start({address});
    for (QDeadlineTimer ends(10'000); transfer.StillExecuting() && !ends.hasExpired();)
        QThread::msleep(5); // ended before its wait: its reports still come before its result
    transfer.Finish(ticket);
    QCOMPARE(seen.size(), reports.size());
    QStringList described;
    for (const CurlTransfer::RequestReport &report : std::as_const(seen)) {
        QVERIFY(report.durationMs >= 0);
        described.append(u"%1 %2 %3"_s.arg(report.status)
                             .arg(report.bytes)
                             .arg(report.address.mid(base.size())));
    }
    QCOMPARE(described, reports);
    QVERIFY(seen.constLast().durationMs >= lastAtLeastMs);
}

void tst_CurlTransfer::pacingFromARange_data()
{
    QTest::addColumn<int>("least");
    QTest::addColumn<int>("most");
    QTest::addColumn<int>("lowest"); // of every wait drawn
    QTest::addColumn<int>("highest");
    QTest::newRow("a single number: a fixed delay") << 250 << 0 << 250 << 250;
    QTest::newRow("a range: drawn from all of it") << 100 << 300 << 100 << 300;
    QTest::newRow("a range given backwards: the least") << 300 << 100 << 300 << 300;
}

void tst_CurlTransfer::pacingFromARange()
{
    QFETCH(int, least);
    QFETCH(int, most);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    using namespace std::chrono;
    PoliteSchedule schedule;
    schedule.SetPoliteness({least, 0, most});
    PoliteSchedule::Clock::time_point now{};
    QCOMPARE(schedule.Claim("a.example", now), PoliteSchedule::Clock::duration::zero());
    milliseconds low = milliseconds::max(), high = milliseconds::zero();
    for (int i = 0; i < 400; ++i) {
        // Asking again while it waits does not draw again.
        const auto wait = duration_cast<milliseconds>(schedule.Claim("a.example", now));
        QCOMPARE(duration_cast<milliseconds>(schedule.Claim("a.example", now)), wait);
        QVERIFY(wait >= milliseconds(lowest) && wait <= milliseconds(highest));
        low = std::min(low, wait);
        high = std::max(high, wait);
        now += wait;
        QCOMPARE(schedule.Claim("a.example", now), PoliteSchedule::Clock::duration::zero());
    }
    // With 400 draws, a tenth of the range at either end goes unvisited about once in 10^18.
    QVERIFY(low.count() <= lowest + (highest - lowest) / 10);
    QVERIFY(high.count() >= highest - (highest - lowest) / 10);
}

QTEST_GUILESS_MAIN(tst_CurlTransfer)
#include "tst_curltransfer.moc"
