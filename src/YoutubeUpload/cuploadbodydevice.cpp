/*
 * Serves an upload body as one seekable, read-only stream pieced together from a header in memory,
 * a stretch of a file and a trailer in memory. open() must succeed before reads; after that
 * readData maps the current position to one of the three parts and can cross from one into the
 * next within a single call. Trouble with the file goes through Fail, which keeps the reason in
 * m_failure and makes later reads return -1.
 */
#include "cuploadbodydevice.h"

#include <algorithm>
#include <cstring>

CUploadBodyDevice::CUploadBodyDevice(const QByteArray& header, const QString& sourcePath, qint64 sourceSize,
                                     const QByteArray& trailer, QObject* parent)
    : QIODevice(parent), m_header(header), m_trailer(trailer), m_source(sourcePath), m_sourceSize(sourceSize)
{}

CUploadBodyDevice::~CUploadBodyDevice()
{
    close();
}

bool CUploadBodyDevice::open(OpenMode mode)
{
    // ReadWrite is refused as well, since it contains the WriteOnly bit.
    if ((mode & (WriteOnly | Append | Truncate)) || !(mode & ReadOnly)) {
        setErrorString(QStringLiteral("The upload body can only be read"));
        return false;
    }
    if (!m_source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setErrorString(m_source.errorString());
        return false;
    }
    // Unbuffered: the network layer reads in chunks of its own; a second
    // buffer here would only copy every byte once more.
    return QIODevice::open(ReadOnly | Unbuffered);
}

void CUploadBodyDevice::close()
{
    if (isOpen())
        QIODevice::close();
    m_source.close();
}

qint64 CUploadBodyDevice::size() const
{
    return m_header.size() + m_sourceSize + m_trailer.size();
}

bool CUploadBodyDevice::seek(qint64 pos)
{
    // Position size() itself is allowed and means the end. The source file is not moved here;
    // readData seeks it when the position calls for it.
    if (pos < 0 || pos > size())
        return false;
    return QIODevice::seek(pos);
}

bool CUploadBodyDevice::atEnd() const
{
    return !isOpen() || pos() >= size();
}

qint64 CUploadBodyDevice::bytesAvailable() const
{
    if (!isOpen())
        return 0;
    return std::max<qint64>(0, size() - pos()) + QIODevice::bytesAvailable();
}

qint64 CUploadBodyDevice::Fail(const QString& why, qint64 done)
{
    if (m_failure.isEmpty()) {
        m_failure = why;
        setErrorString(why);
        emit sourceReadFailed();
    }
    // What was read so far goes out; the failure comes with the next read.
    return done > 0 ? done : -1;
}

qint64 CUploadBodyDevice::readData(char* data, qint64 maxSize)
{
    if (!m_failure.isEmpty())
        return -1;
    // pos() does not advance while this method runs, so a local cursor is kept. With a 100-byte
    // header and a 1000-byte source, a read of 200 at position 50 takes 50 header bytes, then 150
    // bytes from file offset 0.
    qint64 at = pos();
    qint64 done = 0;
    const qint64 headerSize = m_header.size();
    const qint64 fileEnd = headerSize + m_sourceSize;
    while (done < maxSize && at < size()) {
        if (at < headerSize) {
            const qint64 n = std::min(maxSize - done, headerSize - at);
            memcpy(data + done, m_header.constData() + at, size_t(n));
            done += n;
            at += n;
        } else if (at < fileEnd) {
            const qint64 offset = at - headerSize;
            if (m_source.pos() != offset && !m_source.seek(offset))
                return Fail(QStringLiteral("The file %1 could not be read at byte %2: %3")
                                .arg(m_source.fileName())
                                .arg(offset)
                                .arg(m_source.errorString()),
                            done);
            // Capped at the described length, so bytes appended to the file since then are not
            // sent. A short read is fine: the loop asks again for the rest.
            const qint64 want = std::min(maxSize - done, fileEnd - at);
            const qint64 got = m_source.read(data + done, want);
            if (got < 0)
                return Fail(QStringLiteral("The file %1 could not be read at byte %2: %3")
                                .arg(m_source.fileName())
                                .arg(offset)
                                .arg(m_source.errorString()),
                            done);
            if (got == 0)
                return Fail(
                    QStringLiteral("The file %1 became shorter while it was being sent: it ends at byte %2 of %3")
                        .arg(m_source.fileName())
                        .arg(m_source.size())
                        .arg(m_sourceSize),
                    done);
            done += got;
            at += got;
        } else {
            const qint64 offset = at - fileEnd;
            const qint64 n = std::min(maxSize - done, qint64(m_trailer.size()) - offset);
            memcpy(data + done, m_trailer.constData() + offset, size_t(n));
            done += n;
            at += n;
        }
    }
    return done;
}

// open() grants no write mode; the base class still demands this method.
qint64 CUploadBodyDevice::writeData(const char*, qint64)
{
    return -1;
}
