/*
 * Sends posts from HttpPost to a small server on the loopback address and compares the received
 * bytes and the reported result with what is expected. Tests that send call App() first, start the
 * post, wait for its finished signal and then read both the server's copy and the post's own
 * state. Tests about the body alone call build() and look at the request without any network. The
 * boundary changes with each build, so expected bodies are put together afterwards from
 * lastBoundary().
 */
#include "utility/HttpPost.h"
#include "../../../EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Creates the application object on the first call and returns the same one later.
// QCoreApplication keeps referring to argc and argv, so both are static and live as long as it
// does. Network replies and timers need its event loop.
QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "test_HttpPost";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// A one-request HTTP server on the loopback address: keeps the raw request
// and answers with a fixed status, or never answers when told to stay silent.
class LoopbackServer : public QObject
{
public:
    explicit LoopbackServer(QByteArray statusLine, bool silent = false)
        : m_statusLine(std::move(statusLine)), m_silent(silent)
    {
        // Port 0 lets the system choose a free port, which url() then reads back, so runs side by
        // side do not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            QTcpSocket* socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onRead(socket); });
        });
    }

    QString url(const QString& path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    QByteArray headers() const { return m_headers; }
    QByteArray body() const { return m_body; }
    bool complete() const { return m_complete; }

private:
    // A request can arrive in several pieces. The bytes are collected in m_raw and parsed again
    // from the start on each signal, until the headers and the full body are there.
    void onRead(QTcpSocket* socket)
    {
        m_raw += socket->readAll();
        const int end = m_raw.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_headers = m_raw.left(end);
        int length = 0;
        // Header names are compared in lower case because their case is free. The name with its
        // colon is 15 characters long, and trimmed() also removes the carriage return left by
        // splitting at line feeds. Without this header the length stays 0 and the body is taken as
        // empty.
        for (const QByteArray& line : m_headers.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        // The 4 stands for the blank line that ends the headers. With end at 100 and a length of
        // 20, the request is complete at 124 bytes.
        if (m_raw.size() < end + 4 + length)
            return;
        m_body = m_raw.mid(end + 4, length);
        m_complete = true;
        // The request is already recorded at this point; a silent server just leaves the
        // connection open without a reply.
        if (m_silent)
            return;
        // The length of 5 matches the word reply.
        socket->write(m_statusLine + "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nreply");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_statusLine;
    bool m_silent;
    QByteArray m_raw;
    QByteArray m_headers;
    QByteArray m_body;
    bool m_complete = false;
};

// Waits for the post's end, however long that takes.
bool WaitFinished(HttpPost& post, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    // The spy sees signals sent after it is made. Callers therefore wait right after postData(),
    // before the event loop runs again and can deliver the end of the post. The defaults for file
    // and line are taken at the call, so a timeout is reported at the calling test.
    QSignalSpy spy(&post, &HttpPost::finished);
    return EventLoop::WaitForSignal(spy, 60000, file, line);
}

} // namespace

TEST(HttpPost, ProfileUploadBodyByteForByte)
{
    App();
    LoopbackServer server("HTTP/1.1 200 OK");
    // The content starts with a null byte, so its length of 12 is given explicitly. It also holds
    // a line break followed by two dashes, which must not be taken for a delimiter.
    HttpPost post;
    // The file part is added first yet still follows the field.
    post.addFile("upfile", QByteArray("\x00\x01\r\n--binary", 12), QString::fromUtf8("prof\xC3\xA9.puf"),
                 "multipart/form-data");
    post.addField("operate_version", QString::fromUtf8("2 \xE2\x82\xAC"));
    QNetworkReply* reply = post.postData(server.url("/PRM/upfile/upfile.php"));
    ASSERT_NE(reply, nullptr);
    ASSERT_TRUE(WaitFinished(post));
    ASSERT_TRUE(server.complete());

    const QByteArray b = post.lastBoundary();
    // The boundary is 27 dashes plus at least one more character.
    ASSERT_TRUE(b.startsWith(QByteArray(27, '-')));
    ASSERT_GT(b.size(), 27);
    QByteArray expected;
    expected += "--" + b + "\r\n";
    expected += "Content-Disposition: form-data; name=\"operate_version\"\r\n";
    expected += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    expected += "2 \xE2\x82\xAC"; // UTF-8 value
    expected += "\r\n--" + b + "\r\n";
    expected += "Content-Disposition: form-data; name=\"upfile\"; filename=\"prof\xE9.puf\"\r\n"; // Latin-1 name
    expected += "Content-Type: multipart/form-data\r\n\r\n";
    expected += QByteArray("\x00\x01\r\n--binary", 12);
    expected += "\r\n--" + b + "--\r\n";
    EXPECT_EQ(server.body(), expected);
    EXPECT_TRUE(server.headers().startsWith("POST /PRM/upfile/upfile.php HTTP/1.1"));
    EXPECT_TRUE(server.headers().contains("multipart/form-data; boundary=" + b));
    // The announced length covers the whole body, with the closing delimiter included.
    EXPECT_TRUE(server.headers().contains("Content-Length: " + QByteArray::number(expected.size())));

    EXPECT_TRUE(post.isSucceeded());
    EXPECT_EQ(post.httpStatus(), 200);
    EXPECT_EQ(post.response(), QByteArray("reply"));
}

TEST(HttpPost, OneManagerServesEveryPostAndRepliesAreFreed)
{
    App();
    HttpPost post;
    for (int i = 0; i < 3; ++i) {
        LoopbackServer server("HTTP/1.1 200 OK");
        post.addField("n", QString::number(i));
        // The QPointer turns null when the reply is deleted, which is how the test notices it.
        QPointer<QNetworkReply> reply = post.postData(server.url("/p"));
        ASSERT_FALSE(reply.isNull());
        ASSERT_TRUE(WaitFinished(post));
        EXPECT_TRUE(post.isSucceeded());
        EXPECT_TRUE(server.body().contains("\r\n\r\n" + QByteArray::number(i) + "\r\n"));
        // The reply goes away once control is back in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(reply.isNull());
    }
    // The network manager is a child of the post, so three posts that each made their own would
    // show up here as three.
    EXPECT_EQ(post.findChildren<QNetworkAccessManager*>().size(), 1);
}

TEST(HttpPost, BodiesOfFilesOnlyAndOfNothing)
{
    HttpPost post;
    post.addFile("a", QByteArray("A"), "a.bin", "application/octet-stream");
    post.addFile("b", QByteArray("B"), "b.bin", "application/octet-stream");
    HttpPost::PostRequest request;
    ASSERT_TRUE(post.build(&request, QUrl("http://127.0.0.1/")));
    QByteArray b = post.lastBoundary();
    EXPECT_TRUE(request.body.startsWith("--" + b + "\r\nContent-Disposition: form-data; name=\"a\""));
    EXPECT_TRUE(request.body.contains("\r\nA\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"b\""));
    // The length header has to follow the body that was just built, not an earlier one.
    EXPECT_EQ(request.request.header(QNetworkRequest::ContentLengthHeader).toByteArray().toInt(), request.body.size());

    // Nothing added since: only the closing delimiter.
    ASSERT_TRUE(post.build(&request, QUrl("http://127.0.0.1/")));
    b = post.lastBoundary();
    // With no parts the body still begins with the line break that otherwise ends the last part.
    EXPECT_EQ(request.body, "\r\n--" + b + "--\r\n");
    // Without a request to fill in, build() returns false.
    EXPECT_FALSE(post.build(nullptr, QUrl("http://127.0.0.1/")));
}

TEST(HttpPost, BoundaryIsFreshAndNeverInsideTheContent)
{
    HttpPost post;
    HttpPost::PostRequest request;
    ASSERT_TRUE(post.build(&request, QUrl("http://127.0.0.1/")));
    const QByteArray first = post.lastBoundary();
    ASSERT_TRUE(post.build(&request, QUrl("http://127.0.0.1/")));
    EXPECT_NE(post.lastBoundary(), first);

    // Content made of many boundary-like lines still gets a boundary of its own.
    for (int i = 0; i < 20; ++i) {
        // Fifty lines of two dashes, 27 dashes and a number imitate delimiters, to provoke a clash
        // with the boundary.
        QByteArray content;
        for (int j = 0; j < 50; ++j)
            content += "--" + QByteArray(27, '-') + QByteArray::number(j) + "\r\n";
        post.addFile("f", content, "f.bin", "application/octet-stream");
        ASSERT_TRUE(post.build(&request, QUrl("http://127.0.0.1/")));
        EXPECT_FALSE(content.contains(post.lastBoundary()));
        // The two hits are the opening and the closing delimiter of a single part. A file left
        // over from an earlier round would add another, so this also shows that each build uses up
        // what was added.
        EXPECT_EQ(request.body.count("--" + post.lastBoundary()), 2);
    }
}

TEST(HttpPost, PathBasedFileAnnouncesTheLastComponent)
{
    // The process id in the name keeps runs at the same time out of each other's folder.
    const QString dir = QDir::tempPath() + "/httppost_" + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(dir);
    const QString path = dir + "/x.puf";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    // Closing writes the buffered data out, so that the post can read it from the path.
    file.close();

    HttpPost post;
    post.addFile("upfile", path, "application/octet-stream");
    // A file that cannot be found is left out of the body, and build() still succeeds with the
    // other part.
    post.addFile("missing", dir + "/none.puf", "application/octet-stream");
    HttpPost::PostRequest request;
    ASSERT_TRUE(post.build(&request, QUrl("http://127.0.0.1/")));
    EXPECT_TRUE(request.body.contains("name=\"upfile\"; filename=\"x.puf\"\r\n"));
    EXPECT_TRUE(request.body.contains("\r\n\r\ndata\r\n"));
    EXPECT_FALSE(request.body.contains("missing"));
    QDir(dir).removeRecursively();
}

TEST(HttpPost, FailuresAreReported)
{
    App();
    struct Case
    {
        const char* name;
        const char* status; // null: refused connection
        bool silent;
        const char* errorPart;
    };
    const Case cases[] = {
        {"http error status", "HTTP/1.1 500 Internal Server Error", false, "500"},
        {"refused connection", nullptr, false, "Network error"},
        {"no answer", "HTTP/1.1 200 OK", true, "timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LoopbackServer> server;
        QString url;
        if (c.status != nullptr) {
            server.reset(new LoopbackServer(c.status, c.silent));
            url = server->url("/upload");
        } else {
            // A port that was just free and now has no listener.
            QTcpServer probe;
            // Listening and closing again yields a port number where nothing answers, so the
            // connection is refused.
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            url = QString("http://127.0.0.1:%1/upload").arg(probe.serverPort());
            probe.close();
        }
        HttpPost post;
        // Half a second is far below the 60 seconds of WaitFinished, so on the silent server the
        // post's own limit ends the wait.
        post.setTimeout(500);
        post.addField("operate_version", "2");
        // A post without its time limit would wait on the silent server
        // past the wait here.
        ASSERT_NE(post.postData(url), nullptr);
        ASSERT_TRUE(WaitFinished(post));
        EXPECT_FALSE(post.isSucceeded());
        // The error text has to name the kind of failure: the status code, a network error or the
        // timeout.
        EXPECT_TRUE(post.errorString().contains(c.errorPart)) << post.errorString().toStdString();
    }
}
