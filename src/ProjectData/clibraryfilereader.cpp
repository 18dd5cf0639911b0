/*
 * Serves a file of known size through a single block buffer. Bytes and readData share that buffer,
 * and Fill replaces its contents, which is why a pointer from Bytes lasts only until the next
 * read. Reads use pread at explicit offsets, so the descriptor's own file position is neither used
 * nor moved.
 */
#include "clibraryfilereader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

CLibraryFileReader::CLibraryFileReader(int fd, qint64 size) : m_fd(fd), m_size(std::max<qint64>(0, size))
{
    // Unbuffered keeps QIODevice from reading ahead into a second buffer of its own.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool CLibraryFileReader::Fill(qint64 at)
{
    if (m_block.isEmpty())
        m_block.resize(int(kBlockBytes));
    m_blockStart = at;
    m_blockLength = 0;
    // pread may return less than asked, so the loop goes on until the block is full or the file's
    // size is reached.
    while (m_blockLength < kBlockBytes && at + m_blockLength < m_size) {
        const ssize_t n = ::pread(m_fd, m_block.data() + m_blockLength, size_t(kBlockBytes - m_blockLength),
                                  off_t(at + m_blockLength));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        m_blockLength += n;
    }
    return m_blockLength > 0;
}

const char* CLibraryFileReader::Bytes(qint64 at, qint64 length)
{
    if (at < 0 || length < 0 || length > kBlockBytes || at + length > m_size)
        return nullptr;
    const bool held = at >= m_blockStart && at + length <= m_blockStart + m_blockLength;
    // A range only partly in the block is read again from its own start, so it ends up contiguous.
    if (!held && (!Fill(at) || length > m_blockLength))
        return nullptr;
    return m_block.constData() + (at - m_blockStart);
}

qint64 CLibraryFileReader::readData(char* data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize) {
        // pos() stands still during this call; done carries the progress.
        const qint64 at = pos() + done;
        if (at >= m_size)
            break;
        const qint64 wanted = std::min(maxSize - done, m_size - at);
        if (at < m_blockStart || at >= m_blockStart + m_blockLength) {
            if (wanted >= kBlockBytes) {
                // A read of a block or more goes straight to the caller.
                const ssize_t n = ::pread(m_fd, data + done, size_t(wanted), off_t(at));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += n;
                continue;
            }
            if (!Fill(at))
                break;
        }
        const qint64 n = std::min(wanted, m_blockStart + m_blockLength - at);
        memcpy(data + done, m_block.constData() + (at - m_blockStart), size_t(n));
        done += n;
    }
    // Short at the file's end or where it can no longer be read: the
    // stream then reports what it could not read.
    return done;
}
