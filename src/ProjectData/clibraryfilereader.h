#ifndef CLIBRARYFILEREADER_H
#define CLIBRARYFILEREADER_H

#include <QIODevice>
#include <QVector>

// The media library file read from start to end in large blocks. A library
// of thousands of clips is hundreds of megabytes, most of it thumbnails: a
// thumbnail is taken out of the block it lies in with one copy, and the
// reader never holds more than one block, whatever the file's size.
class CLibraryFileReader : public QIODevice
{
public:
    // Reads `size` bytes of the open regular file `fd`; the caller keeps and
    // closes the descriptor.
    CLibraryFileReader(int fd, qint64 size);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

    // The `length` bytes at `at`, read into memory if they were not yet and
    // valid until the next read; null where the file holds fewer or they are
    // more than one block.
    const char* Bytes(qint64 at, qint64 length);

    static constexpr qint64 kBlockBytes = 4 * 1024 * 1024;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool Fill(qint64 at);

    int m_fd = -1;
    qint64 m_size = 0;
    QVector<char> m_block;
    qint64 m_blockStart = 0;
    qint64 m_blockLength = 0;
};

#endif // CLIBRARYFILEREADER_H
