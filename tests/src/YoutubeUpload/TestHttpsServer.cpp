/*
 * Runs an HTTPS server on a thread of its own: scripted answers go in by path, and what clients
 * sent comes out as recorded requests. The listener gives each accepted socket to a connection
 * object, which parses a request, takes its answer once the headers end, streams the body through
 * a hash, then records and replies. An answer may instead cut the connection, stop reading, or
 * pause until released. Sockets are used on the server's thread alone, reached by blocking queued
 * calls; queues, records and counts are shared under one mutex.
 */
#include "TestHttpsServer.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QMutexLocker>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

// Names compare without regard to case and the first match wins. A missing header and one with an
// empty value both give an empty array; headerCount tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.toLower() == name.toLower())
            return h.second;
    return QByteArray();
}

int RecordedRequest::headerCount(const QByteArray& name) const
{
    int n = 0;
    for (const auto& h : headers)
        if (h.first.toLower() == name.toLower())
            ++n;
    return n;
}

namespace {

// Read buffer limit of a socket, set when it is accepted and put back by release() after a hold
// has cut it to 1.
constexpr qint64 kReadAhead = 64 * 1024;

struct DigestFree
{
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestPtr = std::unique_ptr<EVP_MD_CTX, DigestFree>;

// The SHA-256 of a body as it streams in, by OpenSSL, whose code uses the
// processor's own instructions: a body of gigabytes is hashed in about two
// seconds, where QCryptographicHash takes half a minute of the server's
// thread. It runs on the server's thread, so it throws nothing: a hash that
// could not be made is empty, which no body's hash equals.
class BodyHash
{
public:
    BodyHash() : m_ctx(EVP_MD_CTX_new()) { reset(); }

    // Also the way back from a failure: m_ok stays false after a failed step until a reset
    // succeeds.
    void reset() { m_ok = m_ctx && EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) == 1; }
    void addData(const char* data, qint64 size)
    {
        m_ok = m_ok && EVP_DigestUpdate(m_ctx.get(), data, size_t(size)) == 1;
    }
    // The hash of what was added so far; adding goes on after it.
    QByteArray result() const
    {
        // Finalising ends a context, so it is done on a copy and m_ctx can still take data.
        DigestPtr copy(EVP_MD_CTX_new());
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!m_ok || !copy || EVP_MD_CTX_copy_ex(copy.get(), m_ctx.get()) != 1 ||
            EVP_DigestFinal_ex(copy.get(), digest, &size) != 1)
            return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(digest), int(size));
    }

private:
    DigestPtr m_ctx;
    bool m_ok = false;
};

} // namespace

// One connection: reads requests one after another and answers each.
class TestHttpsConnection : public QObject
{
public:
    TestHttpsConnection(TestHttpsServer* pOwner, QSslSocket* socket, QObject* parent)
        : QObject(parent), m_pOwner(pOwner), m_socket(socket)
    {
        // The connection owns its socket, and the listener owns the connection, so deleting the
        // listener frees both.
        m_socket->setParent(this);
        QObject::connect(m_socket, &QSslSocket::readyRead, this, [this]() { onReadyRead(); });
        // A client that leaves in the middle of a body still gets its request recorded. The
        // deletion is deferred because this signal can arrive from inside abort() or
        // disconnectFromHost(), with methods of this object still running.
        QObject::connect(m_socket, &QSslSocket::disconnected, this, [this]() {
            finishPartial();
            deleteLater();
        });
    }

private:
    void onReadyRead()
    {
        if (m_stalled)
            return;
        while (!m_stalled && m_socket->bytesAvailable() > 0) {
            if (!m_inBody) {
                if (!m_socket->canReadLine())
                    return;
                const QByteArray line = m_socket->readLine();
                if (m_requestLine.isEmpty()) {
                    // Blank lines ahead of a request line are skipped, so they do not count as the
                    // end of empty headers.
                    if (line.trimmed().isEmpty())
                        continue;
                    m_requestLine = line.trimmed();
                    continue;
                }
                if (line == "\r\n" || line == "\n") {
                    startBody();
                    continue;
                }
                // Only the first colon splits: "Host: a:1" gives "Host" and "a:1". A line with no
                // colon, or with nothing before it, is dropped.
                const int colon = line.indexOf(':');
                if (colon > 0)
                    m_request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                continue;
            }
            // Never reads past this body, so bytes of a following request stay in the socket. An
            // answer that interrupts also stops the read at its own mark: with Content-Length 5000
            // and afterBytes 1000, want is 1000 at first, and after a release the remaining 4000.
            qint64 want = m_expected - m_request.bodySize;
            if (m_answer.kind != ServerAnswer::Respond && !m_released)
                want = qMin(want, qMax<qint64>(0, m_answer.afterBytes - m_request.bodySize));
            if (want > 0) {
                // One buffer for the whole connection: large bodies pass
                // through without an allocation per read.
                const qint64 got = m_socket->read(m_buffer.data(), qMin<qint64>(want, m_buffer.size()));
                if (got <= 0)
                    return;
                m_hash.addData(m_buffer.constData(), got);
                // Only the start of a body is kept, while the hash and bodySize cover all of it.
                // With a limit of 1000 and 900 kept, a read of 300 appends 100 and adds 300 to
                // bodySize.
                const qint64 room = m_pOwner->m_keepBodyBytes - m_request.body.size();
                if (room > 0)
                    m_request.body.append(m_buffer.constData(), int(qMin(room, got)));
                m_request.bodySize += got;
            }
            if (!afterBodyStep())
                return;
        }
        // A request without a body may leave no bytes waiting after its headers, so the loop ends
        // before answering it; this call does.
        if (m_inBody && !m_stalled)
            afterBodyStep();
    }

    void startBody()
    {
        // "POST /up HTTP/1.1" gives "POST" and "/up"; missing parts come out empty. A query string
        // stays in the path, so answers must be set for the path with its query.
        const QList<QByteArray> parts = m_requestLine.split(' ');
        m_request.method = parts.value(0);
        m_request.path = parts.value(1);
        // Without a Content-Length this is 0, and the request is complete when its headers end.
        m_expected = m_request.header("Content-Length").toLongLong();
        m_inBody = true;
        m_pOwner->noteStarted(m_request.path);
        // Taken before the body is read, because the answer decides how much of it to read. Queued
        // answers therefore go out in the order requests start, not the order they finish.
        m_answer = m_pOwner->takeAnswer(m_request.path);
    }

    // False when nothing more is to be read now.
    bool afterBodyStep()
    {
        // The smaller of the two marks counts, so an afterBytes of 5000 on a 300 byte body still
        // acts at 300.
        if (m_answer.kind == ServerAnswer::CloseMidBody &&
            m_request.bodySize >= qMin(m_answer.afterBytes, m_expected)) {
            finishPartial();
            m_socket->abort();
            return false;
        }
        if (m_answer.kind == ServerAnswer::Stall && m_request.bodySize >= qMin(m_answer.afterBytes, m_expected)) {
            finishPartial();
            m_stalled = true;
            // Stop taking bytes off the connection, so the sender's buffers fill.
            m_socket->setReadBufferSize(1);
            return false;
        }
        if (m_answer.kind == ServerAnswer::Hold && !m_released &&
            m_request.bodySize >= qMin(m_answer.afterBytes, m_expected)) {
            m_stalled = true;
            // 1 is the smallest limit, as Qt takes 0 to mean no limit.
            m_socket->setReadBufferSize(1);
            m_pOwner->noteHeld(m_request.path);
            return false;
        }
        if (m_request.bodySize < m_expected)
            return m_socket->bytesAvailable() > 0;

        m_request.complete = true;
        m_request.bodySha256 = m_hash.result();
        // Recorded before the reply is written, so a client that has its answer already finds the
        // request in requests().
        m_pOwner->record(m_request);
        const bool close = m_request.header("Connection").toLower() == "close";
        QByteArray out = "HTTP/1.1 " + QByteArray::number(m_answer.status) + " Answer\r\n";
        for (const auto& h : m_answer.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(m_answer.body.size()) + "\r\n";
        if (close)
            out += "Connection: close\r\n";
        out += "\r\n" + m_answer.body;
        m_socket->write(out);
        m_socket->flush();
        // Closes only after the pending reply is written. The reset() below clears m_inBody, so
        // the disconnect records nothing more.
        if (close)
            m_socket->disconnectFromHost();
        reset();
        return true;
    }

public:
    // A held request reads on, with the socket's usual read-ahead.
    void release()
    {
        // Does nothing for a connection that is not holding yet, so a caller should first see
        // heldCount rise.
        if (!m_stalled || m_answer.kind != ServerAnswer::Hold)
            return;
        m_stalled = false;
        m_released = true;
        m_socket->setReadBufferSize(kReadAhead);
        // Called directly because the bytes already waiting may bring no new readyRead.
        onReadyRead();
    }

private:
    // Records a request whose body did not finish, leaving `complete` unset. m_recorded keeps the
    // later disconnect from recording it a second time.
    void finishPartial()
    {
        if (m_inBody && !m_recorded) {
            RecordedRequest copy = m_request;
            copy.bodySha256 = m_hash.result();
            m_pOwner->record(copy);
            m_recorded = true;
        }
    }

    void reset()
    {
        m_request = RecordedRequest();
        m_requestLine.clear();
        m_hash.reset();
        m_inBody = false;
        m_recorded = false;
        m_released = false;
        m_expected = 0;
    }

    TestHttpsServer* m_pOwner;
    QSslSocket* m_socket;
    QByteArray m_requestLine;
    QByteArray m_buffer = QByteArray(256 * 1024, '\0');
    RecordedRequest m_request;
    BodyHash m_hash;
    ServerAnswer m_answer;
    qint64 m_expected = 0;
    bool m_inBody = false;
    // Set for good by Stall, and until release() by Hold. reset() leaves it alone, since a stalled
    // request does not get that far.
    bool m_stalled = false;
    bool m_recorded = false;
    bool m_released = false;
};

class TestHttpsServerImpl : public QTcpServer
{
public:
    explicit TestHttpsServerImpl(TestHttpsServer* pOwner) : m_pOwner(pOwner) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_pOwner->m_identity.certificate);
        socket->setPrivateKey(m_pOwner->m_identity.key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // The socket takes at most this much off the connection before the
        // connection's reader has read it. Unbounded, the TLS layer copies
        // everything waiting (megabytes while a large body streams in) into
        // a fresh block on each pass; a block this size is reused instead,
        // which halves the processor time of a large upload. The sender
        // meets a full window the way it does on a slow link.
        socket->setReadBufferSize(kReadAhead);
        // Connected to the socket's signals before the handshake starts, so no readyRead is
        // missed.
        new TestHttpsConnection(m_pOwner, socket, this);
        socket->startServerEncryption();
    }

private:
    TestHttpsServer* m_pOwner;
};

TestHttpsServer::TestHttpsServer(const TlsIdentity& identity, qint64 keepBodyBytes)
    : m_identity(identity), m_keepBodyBytes(keepBodyBytes)
{
    m_thread.start();
    // Made without a parent, as Qt moves only parentless objects to another thread.
    m_pImpl = new TestHttpsServerImpl(this);
    m_pImpl->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_pImpl,
        [this]() {
            // Port 0 lets the system pick a free one. The blocking call ensures m_port is written
            // before the constructor reads it.
            m_pImpl->listen(QHostAddress::LocalHost, 0);
            m_port = m_pImpl->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (m_port == 0)
        throw std::runtime_error("test server did not listen");
}

TestHttpsServer::~TestHttpsServer()
{
    // The listener and its sockets must go on their own thread while its event loop still runs,
    // hence before quit().
    QMetaObject::invokeMethod(
        m_pImpl,
        [this]() {
            m_pImpl->close();
            delete m_pImpl;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TestHttpsServer::setDefault(const QByteArray& path, const ServerAnswer& answer)
{
    QMutexLocker lock(&m_lock);
    m_defaults[path] = answer;
}

void TestHttpsServer::enqueue(const QByteArray& path, const ServerAnswer& answer)
{
    QMutexLocker lock(&m_lock);
    m_queues[path].append(answer);
}

// Queued answers are used up first, then the default repeats, then 404. With a default of 200 and
// one queued 500, the first request gets 500 and later ones 200.
ServerAnswer TestHttpsServer::takeAnswer(const QByteArray& path)
{
    QMutexLocker lock(&m_lock);
    QList<ServerAnswer>& queue = m_queues[path];
    if (!queue.isEmpty())
        return queue.takeFirst();
    if (m_defaults.contains(path))
        return m_defaults.value(path);
    return ServerAnswer::Ok("", 404);
}

void TestHttpsServer::record(const RecordedRequest& request)
{
    QMutexLocker lock(&m_lock);
    m_requests.append(request);
}

void TestHttpsServer::noteStarted(const QByteArray& path)
{
    QMutexLocker lock(&m_lock);
    ++m_started[path];
}

QList<RecordedRequest> TestHttpsServer::requests() const
{
    QMutexLocker lock(&m_lock);
    return m_requests;
}

QList<RecordedRequest> TestHttpsServer::requestsFor(const QByteArray& path) const
{
    QList<RecordedRequest> out;
    // Takes no lock here: requests() locks and returns a copy.
    for (const RecordedRequest& r : requests())
        if (r.path == path)
            out.append(r);
    return out;
}

int TestHttpsServer::startedCount(const QByteArray& path) const
{
    QMutexLocker lock(&m_lock);
    return m_started.value(path);
}

void TestHttpsServer::noteHeld(const QByteArray& path)
{
    QMutexLocker lock(&m_lock);
    ++m_held[path];
}

int TestHttpsServer::heldCount(const QByteArray& path) const
{
    QMutexLocker lock(&m_lock);
    return m_held.value(path);
}

void TestHttpsServer::releaseHeld()
{
    // Blocks until every held connection has read on, so it must not be called from the server's
    // thread, where it would deadlock. Connections that close meanwhile use deleteLater, which
    // leaves the list of children unchanged during the loop.
    QMetaObject::invokeMethod(
        m_pImpl,
        [this]() {
            for (QObject* child : m_pImpl->children())
                if (auto* connection = dynamic_cast<TestHttpsConnection*>(child))
                    connection->release();
        },
        Qt::BlockingQueuedConnection);
}

namespace {

// Makes a self-signed certificate and key with the openssl program, which must be on the path.
// Throws when it cannot start or fails.
TlsIdentity MakeIdentity(const QString& dir, const QString& name, const QString& cn, const QString& san)
{
    const QString key = dir + "/" + name + ".key";
    const QString cert = dir + "/" + name + ".pem";
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   key, "-out", cert, "-days", "2", "-subj", "/CN=" + cn, "-addext", "subjectAltName=" + san});
    if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a test certificate: " +
                                 openssl.readAllStandardError().toStdString());
    QFile keyFile(key), certFile(cert);
    keyFile.open(QIODevice::ReadOnly);
    certFile.open(QIODevice::ReadOnly);
    TlsIdentity id;
    id.key = QSslKey(keyFile.readAll(), QSsl::Ec);
    id.certificate = QSslCertificate(certFile.readAll());
    if (id.key.isNull() || id.certificate.isNull())
        throw std::runtime_error("test certificate unreadable");
    return id;
}

} // namespace

const TestCertificates& TestCertificates::Get()
{
    // Declared before certs so that it exists when they are made and is removed after them at
    // exit; caFile stays valid until then.
    static QTemporaryDir dir;
    static const TestCertificates certs = [] {
        TestCertificates c;
        c.trusted = MakeIdentity(dir.path(), "trusted", "127.0.0.1", "IP:127.0.0.1");
        c.untrusted = MakeIdentity(dir.path(), "untrusted", "127.0.0.1", "IP:127.0.0.1");
        c.otherHost = MakeIdentity(dir.path(), "other", "wrong.example", "DNS:wrong.example");
        c.caFile = dir.path() + "/ca.pem";
        QFile ca(c.caFile);
        ca.open(QIODevice::WriteOnly);
        // `untrusted` is left out on purpose of the checks: a client using this file finds no
        // issuer for it though its address matches, while `otherHost` has its issuer here and
        // fails only on the name.
        ca.write(c.trusted.certificate.toPem());
        ca.write(c.otherHost.certificate.toPem());
        ca.close();
        return c;
    }();
    return certs;
}
