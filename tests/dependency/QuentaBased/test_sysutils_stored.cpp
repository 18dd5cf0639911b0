// The one bounded way stored files are read back: only regular files of a
// sensible size, and XML checked in one linear pass that no nesting, no
// attribute flood and no comment or quoted value can fool.

#include "CBaseException.h"
#include "sysutils_stored.h"
#include "../../TestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <tinyxml.h>

namespace {

using QuentaBased::StoredXmlBounds;

const StoredXmlBounds kBounds = {1u << 20, 16, 8, 100000};

struct TempDir
{
    MediaTest::Folder folder{"stored-test"};
    const std::string& path = folder.Dir();
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string p = path + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

// The code and message of what `body` throws; code 0 when it throws nothing.
template <typename F> std::pair<int, std::string> Outcome(F&& body)
{
    try {
        body();
    } catch (CBaseException& e) {
        return {e.GetExceptionCode(), e.GetExceptionMsg()};
    }
    return {0, ""};
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

TEST(StoredFile, OnlyRegularFilesOfTheirSizeAreRead)
{
    TempDir dir;
    const std::string good = dir.Write("good.xml", "<a/>");
    const std::string fifo = dir.path + "/fifo.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.Write("big.xml", std::string(2000, ' '));
    const struct
    {
        const char* what;
        std::string path;
        int code;       // 0: read whole
        const char* in; // part of the message
    } cases[] = {
        {"regular file", good, 0, ""},
        {"FIFO", fifo, QB_ERR_FILE_IO, "is not a regular file"},
        {"device that never ends", "/dev/zero", QB_ERR_FILE_IO, "is not a regular file"},
        {"folder", dir.path, QB_ERR_FILE_IO, "is not a regular file"},
        {"missing", dir.path + "/missing.xml", QB_ERR_FILE_IO, "missing.xml"},
        {"too large", big, QB_ERR_MEDIA, "larger than 1000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A read that waited on a FIFO or read the endless device would not
        // come back.
        std::string text;
        const auto r = Outcome([&] { text = QuentaBased::read_stored_file(c.path, 1000); });
        EXPECT_EQ(r.first, c.code) << r.second;
        EXPECT_NE(r.second.find(c.in), std::string::npos) << r.second;
        if (c.code == 0) {
            EXPECT_EQ(text, "<a/>");
        } else if (c.code == QB_ERR_FILE_IO && std::string(c.what) != "missing") {
            EXPECT_NE(r.second.find(c.path), std::string::npos) << "the message names the file";
        }
    }
}

TEST(StoredFile, XmlIsCheckedInOneBoundedPass)
{
    // Nesting hidden from a naive tag count: closing tags in a comment, in a
    // CDATA section, in an attribute value, behind a multi-byte lead byte.
    const std::string deep = Repeat("<x>", 40000) + Repeat("</x>", 40000);
    const struct
    {
        const char* what;
        std::string text;
        bool ok;
        const char* in; // part of the message when refused
    } cases[] = {
        {"plain", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"1\" c='2'><d/>text &amp; more</a>", true, ""},
        {"comments, CDATA, PI, doctype", "<!DOCTYPE a><a><!-- </a> <b> --><![CDATA[</a><b>]]><?pi </a>?></a>", true,
         ""},
        {"quoted markup", "<a v=\"</a><b>\" w='<c>'/>", true, ""},
        {"bound depth", Repeat("<x>", 16) + Repeat("</x>", 16), true, ""},
        {"one too deep", Repeat("<x>", 17) + Repeat("</x>", 17), false, "nested more than 16 deep"},
        {"deep behind a comment", "<!--" + Repeat("</x>", 40000) + "-->" + deep, false, "nested more than"},
        {"deep behind CDATA", "<r><![CDATA[" + Repeat("</x>", 40000) + "]]>" + deep + "</r>", false,
         "nested more than"},
        {"deep behind an attribute", "<r v=\"" + Repeat("</x>", 40000) + "\">" + deep + "</r>", false,
         "nested more than"},
        {"closing tag behind a lead byte", "<r>" + Repeat("<x>\xF0</x>", 40) + "</r>", false, "not UTF-8"},
        {"bound attributes",
         "<a " +
             [] {
                 std::string s;
                 for (int i = 0; i < 8; ++i)
                     s += "a" + std::to_string(i) + "=\"\" ";
                 return s;
             }() +
             "/>",
         true, ""},
        {"many attributes",
         "<a " +
             [] {
                 std::string s;
                 for (int i = 0; i < 40000; ++i)
                     s += "a" + std::to_string(i) + "=\"\" ";
                 return s;
             }() +
             "/>",
         false, "more than 8 attributes"},
        {"many elements", "<r>" + Repeat("<e/>", 100001) + "</r>", false, "more than 100000 elements"},
        {"opening brackets only", Repeat("<a", 100000), false, ""},
        {"unterminated comment", "<a><!-- </a>", false, "unterminated comment"},
        {"mismatched end", "<a></b>", false, "</b> closes nothing open"},
        {"stray end", "</a>", false, "closes nothing open"},
        {"unclosed", "<a><b></b>", false, "<a> is not closed"},
        {"unquoted value", "<a b=1/>", false, "without quotes"},
        {"NUL byte", std::string("<a>\0</a>", 8), false, "NUL byte"},
        {"references", "<a v=\"&lt;&#60;&#x3C;&quot;\">&amp;&gt;&apos;</a>", true, ""},
        {"stray ampersand in a value", "<a ID=\"1450&\"/>", false, "no known character reference"},
        {"unknown reference", "<a>&nbsp;</a>", false, "no known character reference"},
        {"overlong UTF-8", "<a>\xC0\xBC</a>", false, "not UTF-8"},
        {"declaration with a quoted end", "<?xml version=\"1.0?> <x>\"?><a/>", false, "bad declaration"},
        {"declaration token with a quote", "<?xml a=\"b\" x\"y version=\"z?>\"?><a/>", false, "bad declaration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = Outcome([&] { QuentaBased::check_stored_xml(c.text.data(), c.text.size(), kBounds, "t.xml"); });
        EXPECT_EQ(r.first, c.ok ? 0 : QB_ERR_MEDIA) << r.second;
        if (!c.ok) {
            EXPECT_NE(r.second.find(c.in), std::string::npos) << r.second;
            EXPECT_NE(r.second.find("t.xml, line "), std::string::npos) << r.second;
        } else {
            // What passes parses, and no deeper than the bound.
            TiXmlDocument doc;
            doc.Parse(c.text.c_str(), nullptr, TIXML_ENCODING_UTF8);
            EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
        }
    }
}

TEST(StoredFile, EveryTruncationIsRefusedOrWhole)
{
    const std::string good =
        "<?xml version=\"1.0\"?>\n<Root a=\"1\">\n  <!-- c -->\n  <Item id=\"7\" name=\"x &amp; y\"/>\n</Root>\n";
    for (size_t n = 0; n < good.size(); ++n) {
        const std::string cut = good.substr(0, n);
        const auto r = Outcome([&] { QuentaBased::check_stored_xml(cut.data(), cut.size(), kBounds, "cut.xml"); });
        // Only the declaration alone, or the whole root, is complete text.
        const std::string declaration = good.substr(0, good.find("?>") + 2);
        const bool whole =
            n == 0 || cut == declaration || cut == declaration + "\n" || cut.find("</Root>") != std::string::npos;
        EXPECT_EQ(r.first, whole ? 0 : QB_ERR_MEDIA) << "cut at " << n << ": " << r.second;
    }
}

TEST(StoredFile, StorableTextIsUtf8WithoutNul)
{
    const struct
    {
        std::string text;
        bool ok;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", true},
        {"\xE9t\xE9", false},        // Latin-1
        {"\xC3", false},             // cut short
        {"\xC0\xBC", false},         // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuentaBased::is_storable_text(c.text.data(), c.text.size()), c.ok) << c.text;
}

// A save replaces the file whole or leaves it as it was: a full disk, a
// folder or an immutable file in the way and a disk mounted read-only keep
// every byte of the old file, leave no working file behind and say why; a
// save that fits keeps the old file's permissions. The disks are small file
// systems mounted in the test's own folder.
TEST(StoredFile, ASaveIsWholeOrLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::string old = "the settings saved before\n";
    const struct
    {
        const char* what;
        const char* make; // shell commands run in the row's folder, which holds "file"
        const char* undo; // run after the row
        size_t size;      // bytes saved
        bool whole;
        const char* reason; // in the failure's message
    } rows[] = {
        {"a save that fits", "chmod 0640 file", "", 64 << 10, true, ""},
        {"an empty save", "", "", 0, true, ""},
        {"a full disk", "mount -t tmpfs -o size=64k tmpfs disk && printf 'the settings saved before\\n' > disk/file",
         "umount disk", 256 << 10, false, "No space left on device"},
        {"a folder in the way", "rm file && mkdir -p file/inside", "", 100, false, "Is a directory"},
        {"an immutable file", "chattr +i file", "chattr -i file", 100, false, "Operation not permitted"},
        {"a disk mounted read-only",
         "mount -t tmpfs -o size=64k tmpfs disk && printf 'the settings saved before\\n' > disk/file && "
         "mount -o remount,ro disk",
         "umount disk", 100, false, "Read-only file system"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string folder = dir.path + "/" + std::to_string(&row - rows);
        ASSERT_TRUE(MediaTest::Run("mkdir -p '" + folder + "/disk'"));
        dir.Write(folder.substr(dir.path.size() + 1) + "/file", old);
        const bool onDisk = std::string(row.make).find("disk/file") != std::string::npos;
        const std::string file = folder + (onDisk ? "/disk/file" : "/file");
        if (*row.make && !MediaTest::Run("cd '" + folder + "' && { " + std::string(row.make) + " ; } 2>/dev/null")) {
            std::printf("skipped (%s): cannot be made on this machine\n", row.what);
            continue;
        }
        struct stat before
        {
        };
        ::stat(file.c_str(), &before);
        const std::string bytes(row.size, 'x');
        const auto [code, message] = Outcome([&] { QuentaBased::save_stored_file(file, bytes.data(), bytes.size()); });
        const bool isFolder = std::string(row.make).find("mkdir") != std::string::npos;
        std::string now;
        if (!isFolder) {
            std::ifstream in(file, std::ios::binary);
            now.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (row.whole) {
            EXPECT_EQ(0, code) << message;
            EXPECT_EQ(bytes, now);
            struct stat after
            {
            };
            ::stat(file.c_str(), &after);
            EXPECT_EQ(before.st_mode & 07777, after.st_mode & 07777) << "the permissions are kept";
        } else {
            EXPECT_EQ(QB_ERR_FILE_IO, code);
            EXPECT_NE(std::string::npos, message.find(row.reason)) << message;
            EXPECT_NE(std::string::npos, message.find(file)) << message;
            if (!isFolder) {
                EXPECT_EQ(old, now) << "the old file is kept whole";
            }
        }
        // Nothing but the file is left beside it.
        EXPECT_TRUE(MediaTest::Run("test -z \"$(ls -A '" + file.substr(0, file.rfind('/')) +
                                   "' | grep -v -e '^file$' -e '^disk$')\""));
        if (*row.undo)
            MediaTest::Run("cd '" + folder + "' && " + row.undo);
    }
}
