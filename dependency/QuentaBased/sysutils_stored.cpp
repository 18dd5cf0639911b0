/*
 * Reads, checks and saves files under fixed limits. Reading goes from open_stored_file, which
 * admits regular files up to a size, through read_stored_file to check_stored_xml, where CXmlScan
 * walks the text once and throws at the first form it refuses. Saving writes a new file beside the
 * target, flushes it and renames it into place, so the old content stays until the new is whole.
 * Failures throw, except in is_storable_text, which answers false.
 */
#include "sysutils_stored.h"

#include "CBaseException.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QuentaBased {

namespace {

// Holds a descriptor so that a throw on the way out still closes it. Copying is barred because two
// owners would close the same number twice, the second time perhaps on a file opened since.
class CFdCloser
{
public:
    explicit CFdCloser(int fd) : m_fd(fd) {}
    ~CFdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Passes ownership to the caller; the destructor then sees -1 and closes nothing.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    CFdCloser(const CFdCloser&) = delete;
    CFdCloser& operator=(const CFdCloser&) = delete;

private:
    int m_fd;
};

// Bytes of the UTF-8 character at q (never past end), 0 when there is none.
size_t Utf8Length(const char* q, const char* end)
{
    // The first byte is read unchecked, so q must lie before end.
    const unsigned char c = static_cast<unsigned char>(*q);
    if (c < 0x80)
        return 1;
    size_t n;
    // Bounds for the second byte. They are narrowed after four lead bytes: E0 and F0 to refuse
    // overlong forms, ED to refuse surrogates, F4 to refuse values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // Here n counts the bytes after the first. C0 and C1 could only start overlong forms, so the
    // range begins at C2; for C3 A9, n is 1 and the result 2.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 2;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 3;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The lead byte and its n followers must all fit: with 2 bytes left and n = 2 the character is
    // cut off.
    if (static_cast<size_t>(end - q) <= n)
        return 0;
    for (size_t i = 1; i <= n; ++i) {
        const unsigned char t = static_cast<unsigned char>(q[i]);
        if (t < (i == 1 ? low : 0x80) || t > (i == 1 ? high : 0xBF))
            return 0;
    }
    return n + 1;
}

[[noreturn]] void TooLarge(const std::string& path, uint64_t maxBytes)
{
    QB_THROW(QB_ERR_MEDIA, path + " is larger than " + std::to_string(maxBytes) + " bytes");
}

// One linear pass over XML text. The tokens are cut exactly where the
// system's XML parsers cut them, and every form whose cut could differ is
// refused, so the depth counted here is the depth any parser reaches.
class CXmlScan
{
public:
    // The text, the bounds and the name are kept by pointer or reference, so they must outlive the
    // scan.
    CXmlScan(const char* text, size_t length, const StoredXmlBounds& bounds, const std::string& what)
        : m_begin(text), m_p(text), m_end(text + length), m_bounds(bounds), m_what(what)
    {}

    void Run()
    {
        if (Left() >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        while (m_p < m_end) {
            if (*m_p != '<') {
                Text();
                continue;
            }
            // Longer openings are tested before the shorter ones they begin with: a comment tested
            // after "<!" would end at its first '>'. Each branch either moves m_p behind its token
            // or throws, so the loop always advances.
            if (Starts("<!--"))
                SkipPast(m_p + 4, "-->", "an unterminated comment");
            else if (Starts("<![CDATA["))
                SkipPast(m_p + 9, "]]>", "an unterminated CDATA section");
            else if (Starts("<!"))
                SkipPast(m_p + 2, ">", "an unterminated declaration");
            else if (StartsNoCase("<?xml"))
                Declaration();
            else if (Starts("<?"))
                SkipPast(m_p + 2, ">", "an unterminated processing instruction");
            else if (Starts("</"))
                EndTag();
            else
                StartTag();
        }
        // Elements left open are reported by the innermost one, at the end of the text.
        if (!m_open.empty())
            Fail(m_end, "<" + m_open.back() + "> is not closed");
    }

private:
    size_t Left() const { return static_cast<size_t>(m_end - m_p); }
    bool Starts(const char* s) const
    {
        const size_t n = std::strlen(s);
        return Left() >= n && std::memcmp(m_p, s, n) == 0;
    }
    bool StartsNoCase(const char* s) const
    {
        const size_t n = std::strlen(s);
        return Left() >= n && strncasecmp(m_p, s, n) == 0;
    }

    [[noreturn]] void Fail(const char* at, const std::string& reason) const
    {
        // The position is counted afresh from the start, which costs nothing until something
        // fails. Continuation bytes (10xxxxxx) are skipped, so columns count characters: after a
        // two-byte letter at column 1 comes column 2.
        size_t line = 1, column = 1;
        for (const char* q = m_begin; q < at && q < m_end; ++q) {
            if (*q == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(*q) & 0xC0) != 0x80) {
                ++column;
            }
        }
        QB_THROW(QB_ERR_MEDIA, "Damaged file " + m_what + ", line " + std::to_string(line) + ", column " +
                                   std::to_string(column) + ": " + reason);
    }

    // Valid UTF-8 only: a parser that reads a multi-byte character by its
    // first byte alone must never step over a '<' or a quote.
    const char* Character(const char* q) const
    {
        // NUL would pass as one-byte UTF-8, so it is refused by itself. The caller makes sure that
        // q lies before m_end.
        if (*q == 0)
            Fail(q, "a NUL byte");
        const size_t n = Utf8Length(q, m_end);
        if (n == 0)
            Fail(q, "text that is not UTF-8");
        return q + n;
    }

    // A character or an entity reference, which must be one the parsers
    // know: they would drop or keep a stray '&' each in their own way.
    const char* Content(const char* q) const
    {
        if (*q != '&')
            return Character(q);
        const char* r = q + 1;
        if (r < m_end && *r == '#') {
            ++r;
            const bool hex = r < m_end && *r == 'x';
            if (hex)
                ++r;
            const char* digits = r;
            // One to eight digits and then ';' are taken, so "&#65;" and "&#x1F600;" pass while
            // "&#x;" does not. The number's value is not judged.
            while (r < m_end && r - digits < 8 &&
                   ((*r >= '0' && *r <= '9') || (hex && ((*r >= 'a' && *r <= 'f') || (*r >= 'A' && *r <= 'F')))))
                ++r;
            if (r > digits && r < m_end && *r == ';')
                return r + 1;
        } else {
            // The ';' belongs to each name, so "&amp" without it fails, as does a name from a DTD
            // or HTML such as "&nbsp;".
            for (const char* name : {"amp;", "lt;", "gt;", "quot;", "apos;"}) {
                const size_t n = std::strlen(name);
                if (static_cast<size_t>(m_end - r) >= n && std::memcmp(r, name, n) == 0)
                    return r + n;
            }
        }
        Fail(q, "a '&' that is no known character reference");
    }

    // Plain ASCII text, the bulk of every file, goes a byte at a time.
    static bool Plain(char c)
    {
        // NUL, '&' and bytes from 0x80 up are left to Content and Character, which check them.
        // Quotes do count as plain, so Quoted tests for its closing quote first.
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x80 && u != 0 && c != '<' && c != '&';
    }

    void Text()
    {
        while (m_p < m_end && *m_p != '<') {
            // Runs over plain bytes, then lets Content check the one character that stopped the
            // run.
            while (m_p < m_end && Plain(*m_p))
                ++m_p;
            if (m_p < m_end && *m_p != '<')
                m_p = Content(m_p);
        }
    }

    void SkipPast(const char* from, const char* mark, const char* what)
    {
        // `from` lies behind the opening mark, so the dashes of "<!-->" cannot serve as the
        // closing ones too. The skipped text is still checked for NUL and bad UTF-8.
        const size_t n = std::strlen(mark);
        const char* q = from;
        while (q < m_end) {
            if (static_cast<size_t>(m_end - q) >= n && std::memcmp(q, mark, n) == 0) {
                m_p = q + n;
                return;
            }
            q = Character(q);
        }
        // m_p has not moved yet, so the error points at the opening mark.
        Fail(m_p, what);
    }

    static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool NameStart(char c)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        // Any byte from 0x7F up may start a name here; Name then has Character check that it is
        // valid UTF-8.
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x7F;
    }
    static bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':'; }
    void SkipSpace()
    {
        while (m_p < m_end && Space(*m_p))
            ++m_p;
    }
    std::string Name(const char* what)
    {
        const char* start = m_p;
        if (m_p >= m_end || !NameStart(*m_p))
            Fail(m_p, std::string("a bad ") + what);
        // Steps by whole characters, so a name cannot end inside a multi-byte one.
        while (m_p < m_end && NameChar(*m_p))
            m_p = Character(m_p);
        return std::string(start, static_cast<size_t>(m_p - start));
    }
    // A quoted value; `strict` also refuses '<', '>', '=' and the other quote.
    void Quoted(bool strict)
    {
        if (m_p >= m_end || (*m_p != '"' && *m_p != '\''))
            Fail(m_p, "an attribute value without quotes");
        const char quote = *m_p;
        const char* start = m_p++;
        while (m_p < m_end && *m_p != quote) {
            if (strict && (*m_p == '<' || *m_p == '>' || *m_p == '=' || *m_p == '"' || *m_p == '\'' || *m_p == '&'))
                Fail(m_p, "a bad declaration");
            // Outside strict mode '<' and '>' are part of the value, so `a="<b>"` opens no element
            // and adds no depth.
            if (!strict && Plain(*m_p))
                ++m_p;
            else
                m_p = Content(m_p);
        }
        // Reported at the opening quote, since the end of the text would not show which value ran
        // on.
        if (m_p >= m_end)
            Fail(start, "an unterminated attribute value");
        ++m_p;
    }

    // <?xml name="value" ...?> in its plain form only.
    void Declaration()
    {
        const char* start = m_p;
        m_p += 5;
        for (;;) {
            const char* before = m_p;
            SkipSpace();
            if (Starts("?>")) {
                m_p += 2;
                return;
            }
            if (m_p >= m_end)
                Fail(start, "an unterminated declaration");
            // White space must stand before each name, otherwise nothing was consumed. "?>" is
            // tested earlier and may follow a quote directly. This also refuses
            // "<?xml-stylesheet", which Run sends here because it begins alike.
            if (m_p == before)
                Fail(m_p, "a bad declaration");
            Name("declaration");
            SkipSpace();
            if (m_p >= m_end || *m_p != '=')
                Fail(m_p, "a bad declaration");
            ++m_p;
            SkipSpace();
            Quoted(true);
        }
    }

    void StartTag()
    {
        const char* start = m_p;
        ++m_p;
        std::string name = Name("element name");
        // Counted before the limit is tested, so exactly maxElements elements pass. Self-closing
        // ones count as well.
        if (++m_elements > m_bounds.maxElements)
            Fail(start, "more than " + std::to_string(m_bounds.maxElements) + " elements");
        uint32_t attributes = 0;
        for (;;) {
            SkipSpace();
            if (m_p >= m_end)
                Fail(start, "an unterminated tag");
            if (*m_p == '/') {
                if (m_end - m_p < 2 || m_p[1] != '>')
                    Fail(m_p, "a bad tag end");
                // A self-closing element is not put on m_open, so it needs no end tag and adds no
                // depth.
                m_p += 2;
                return;
            }
            if (*m_p == '>') {
                ++m_p;
                // Tested before the push: with maxDepth 2, "<a><b>" passes and a further "<c>" is
                // refused, while "<c/>" is not.
                if (static_cast<int>(m_open.size()) >= m_bounds.maxDepth)
                    Fail(start, "elements nested more than " + std::to_string(m_bounds.maxDepth) + " deep");
                m_open.push_back(std::move(name));
                return;
            }
            Name("attribute name");
            if (++attributes > m_bounds.maxAttributes)
                Fail(start, "more than " + std::to_string(m_bounds.maxAttributes) + " attributes on <" + name + ">");
            SkipSpace();
            if (m_p >= m_end || *m_p != '=')
                Fail(m_p, "an attribute without a value");
            ++m_p;
            SkipSpace();
            // A '/' or '>' inside the quotes is consumed here and so cannot be taken for the end
            // of the tag.
            Quoted(false);
        }
    }

    void EndTag()
    {
        const char* start = m_p;
        m_p += 2;
        const std::string name = Name("end tag");
        SkipSpace();
        if (m_p >= m_end || *m_p != '>')
            Fail(m_p, "a bad end tag");
        ++m_p;
        // Names must match byte for byte with the innermost open element, so "<a><b></a>" fails at
        // "</a>". The empty test comes first because back() needs an entry.
        if (m_open.empty() || m_open.back() != name)
            Fail(start, "</" + name + "> closes nothing open");
        m_open.pop_back();
    }

    const char* m_begin;
    // The cursor; between tokens it stands on the next unread byte.
    const char* m_p;
    const char* m_end;
    const StoredXmlBounds& m_bounds;
    const std::string& m_what;
    // Names of the open elements, outermost first; its size is the current depth.
    std::vector<std::string> m_open;
    uint64_t m_elements = 0;
};

} // namespace

int open_stored_file(const std::string& path, uint64_t maxBytes)
{
    // Non-blocking, so a FIFO in the file's place cannot stop the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "open " + path, errno, path);
    // From here on a throw closes the descriptor; the caller owns it only after Release.
    CFdCloser closer(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "fstat " + path, errno, path);
    // A folder can be opened for reading too, so the open alone does not rule it out.
    if (!S_ISREG(st.st_mode))
        QB_THROW(QB_ERR_FILE_IO, path + " is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > maxBytes)
        TooLarge(path, maxBytes);
    // Reads of a regular file never wait; the flag is dropped for callers
    // that hand the descriptor on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return closer.Release();
}

std::string read_stored_file(const std::string& path, uint64_t maxBytes)
{
    const int fd = open_stored_file(path, maxBytes);
    CFdCloser owner(fd);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal arrived before any data was read; the read is simply repeated.
            if (errno == EINTR)
                continue;
            QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "read " + path, errno, path);
        }
        if (n == 0)
            break;
        // The file may have grown since it was measured.
        if (text.size() + static_cast<size_t>(n) > maxBytes)
            TooLarge(path, maxBytes);
        // Appended after the limit test, so the text stays within maxBytes; a file of exactly that
        // size passes.
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

void check_stored_xml(const char* text, size_t length, const StoredXmlBounds& bounds, const std::string& what)
{
    if (!text)
        QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
    // Tested before the scan, so the work done on the text is bounded by maxBytes.
    if (length > bounds.maxBytes)
        TooLarge(what, bounds.maxBytes);
    CXmlScan(text, length, bounds, what).Run();
}

bool is_storable_text(const char* text, size_t length)
{
    if (!text)
        return false;
    const char* end = text + length;
    for (const char* q = text; q < end;) {
        // The same two refusals as CXmlScan::Character: NUL and bad UTF-8. Markup and other
        // control characters pass, and so does an empty text with a non-null pointer.
        const size_t n = *q == 0 ? 0 : Utf8Length(q, end);
        if (n == 0)
            return false;
        q += n;
    }
    return true;
}

std::string read_stored_xml(const std::string& path, const StoredXmlBounds& bounds)
{
    std::string text = read_stored_file(path, bounds.maxBytes);
    // The path serves as the name in the error messages. The text is returned as read, byte order
    // mark included.
    check_stored_xml(text.data(), text.size(), bounds, path);
    return text;
}

namespace {

// The new file's bytes, on the disk: false at the first write, flush or
// size that fails, with errno set.
bool WriteWhole(int fd, const char* data, size_t size)
{
    // write may take fewer bytes than asked, so the rest is offered again from `done`.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, yet the caller reports one.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Flushed before the caller renames the file, so that after a crash the final name does not
    // stand for content that had not reached the disk.
    if (::fsync(fd) != 0)
        return false;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    if (static_cast<uint64_t>(st.st_size) != size) {
        errno = EIO;
        return false;
    }
    return true;
}

// A new file of its own beside `path`, "<path>.saving~XXXXXX": nothing else
// beside the file is opened. Its name in `name`; throws with the reason.
int CreateSavingFile(const std::string& path, std::string& name)
{
    std::vector<char> temp(path.begin(), path.end());
    const char kPattern[] = ".saving~XXXXXX";
    // sizeof counts the closing zero, which mkostemp needs; it then replaces the six X in place.
    // The file lies in the target's folder because rename cannot cross file systems. The caller
    // must close the descriptor and unlink or rename the file.
    temp.insert(temp.end(), kPattern, kPattern + sizeof(kPattern));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Cannot save", errno, path);
    name = temp.data();
    return fd;
}

mode_t ModeFor(const std::string& path, unsigned newMode)
{
    struct stat st
    {
    };
    // An existing file keeps its permission bits through the save, though a new file takes its
    // place.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    // The umask can be read only by setting it, so it is put back at once. It is applied by hand
    // because fchmod ignores it: 0666 under a mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(newMode) & ~mask;
}

} // namespace

void save_stored_file(const std::string& path, const void* data, size_t size, unsigned newMode)
{
    // Null with size 0 is accepted and saves an empty file.
    if (data == nullptr && size > 0)
        QB_THROW(QB_ERR_BAD_POINTER, "Bad pointer");
    std::string tempPath;
    const int fd = CreateSavingFile(path, tempPath);
    // mkostemp makes the file with mode 0600, so the wanted mode is set first; if that fails,
    // nothing is written.
    bool whole = ::fchmod(fd, ModeFor(path, newMode)) == 0 && WriteWhole(fd, static_cast<const char*>(data), size);
    // Kept at once, because the close and unlink below may change errno.
    int err = errno;
    // A failing close can report a late write error. It counts only when all went well before, so
    // that the first reason is the one thrown.
    if (::close(fd) != 0 && whole) {
        whole = false;
        err = errno;
    }
    // rename swaps the name in one step: a reader opens either the old file or the new one. A link
    // at `path` is itself replaced.
    if (whole && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        whole = false;
        err = errno;
    }
    if (!whole) {
        ::unlink(tempPath.c_str());
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Cannot save", err, path);
    }
    // The new name on the disk too; the file is in place whatever this says.
    const size_t slash = path.rfind('/');
    // The folder to flush: "a.xml" gives ".", "/a.xml" gives "/", and "/d/a.xml" gives "/d".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void check_stored_file_savable(const std::string& path)
{
    struct stat st
    {
    };
    // A missing file is no error: then the trial file below decides. lstat leaves links
    // unfollowed, as the rename in save_stored_file does.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Cannot save", EISDIR, path);
        if (S_ISREG(st.st_mode)) {
            // Opened without truncating: the file is left as it is.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0)
                QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Cannot save", errno, path);
            ::close(fd);
        }
    }
    // Saving needs a new file in the folder, so one is made the same way and removed again;
    // CreateSavingFile throws if that cannot be done.
    std::string temp;
    ::close(CreateSavingFile(path, temp));
    ::unlink(temp.c_str());
}

} // namespace QuentaBased
