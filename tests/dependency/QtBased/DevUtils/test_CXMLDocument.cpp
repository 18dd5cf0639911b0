/*
 * Checks building, parsing, loading and saving of XML documents, and the iterator over child
 * elements, with files kept in temporary folders. The files are written and read back with plain
 * QFile helpers, so saved output is judged by its bytes and not by the class that made it.
 * Failures arrive in two ways: LoadFile and SaveFile leave a code in the object behind
 * GetQuentaException(), while Parse and the iterator's constructor throw CBaseException. That
 * object keeps its last error, so it is cleared before a call whose error is examined.
 */
#include "DevUtils/CXMLDocument.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// The result of open is not checked: a file that cannot be opened gives an empty array, and the
// caller's check of the content fails.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// ASSERT_TRUE works only in a function returning void and leaves just this helper, so after a
// failed open the calling test goes on with the failure recorded.
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Turns an iteration into strings, "item:1" for an element with an id and "other" for one without,
// so that order, names and number are compared in one step.
std::vector<std::string> Walk(const TiXmlElement* parent, const char* name)
{
    std::vector<std::string> names;
    TixmlNextIterator it(parent, name);
    while (it.HasNext()) {
        TiXmlElement* element = it.Next();
        // After Next(), Current() must give the element just handed out, not the one that follows.
        EXPECT_EQ(element, it.Current());
        const char* id = element->Attribute("id");
        names.push_back(std::string(element->Value()) + (id ? std::string(":") + id : ""));
    }
    return names;
}

} // namespace

TEST(CXMLDocument, NewDocumentSavesDeclarationAndRoot)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* setName;
        const char* root;
    };
    // A null setName means SetRootName is not called at all. Blanks around a name are trimmed, and
    // a name with nothing left falls back to "root".
    const Case cases[] = {{nullptr, "root"}, {"  ProfileLib  ", "ProfileLib"}, {"   ", "root"}, {"", "root"}};
    for (const Case& c : cases) {
        CXMLDocument doc;
        if (c.setName)
            doc.SetRootName(c.setName);
        const QString path = dir.filePath("new.xml");
        doc.SaveFile(path);
        const QByteArray text = ReadAll(path);
        EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>")) << text.constData();
        EXPECT_TRUE(text.contains(QByteArray("<") + c.root + " />")) << text.constData();
        // Each round saves over the same new.xml. Hidden files are listed too, so a temporary file
        // left by the save would show up here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"new.xml"});
    }
}

TEST(CXMLDocument, RootIsKeptOrRecreated)
{
    CXMLDocument doc;
    TiXmlElement* root = doc.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "root");
    // Renaming after the element exists changes only the stored name.
    doc.SetRootName("ProfileConfig");
    EXPECT_EQ(doc.GetRoot(), root);
    EXPECT_STREQ(doc.GetRoot()->Value(), "root");
    doc.Clear();
    // Clear() drops the old element, and the next root takes the stored name. The pointer in root
    // must not be used after this.
    EXPECT_STREQ(doc.GetRoot()->Value(), "ProfileConfig");

    // A parsed document keeps its own first element whatever its name.
    CXMLDocument parsed;
    parsed.Parse("<?xml version=\"1.0\"?><Other a=\"1\"/>");
    EXPECT_STREQ(parsed.GetRoot()->Value(), "Other");
}

TEST(CXMLDocument, IteratorVisitsMatchingElementsOnly)
{
    CXMLDocument doc;
    // Text and a comment stand between the elements, so the iterator has to step over nodes that
    // are not elements.
    doc.Parse("<r><item id=\"1\"/>text<!-- note --><other/><item id=\"2\"/><item id=\"3\"/></r>"
              "");
    const TiXmlElement* root = doc.GetRoot();
    EXPECT_EQ(Walk(root, "item"), (std::vector<std::string>{"item:1", "item:2", "item:3"}));
    // An empty or null name switches the filter off and lets every child element through.
    EXPECT_EQ(Walk(root, ""), (std::vector<std::string>{"item:1", "other", "item:2", "item:3"}));
    EXPECT_EQ(Walk(root, nullptr), Walk(root, ""));
    EXPECT_TRUE(Walk(root, "missing").empty());

    TixmlNextIterator end(root, "missing");
    EXPECT_FALSE(end.HasNext());
    // Running past the end gives null and does not throw.
    EXPECT_EQ(end.Next(), nullptr);

    try {
        TixmlNextIterator bad(nullptr, "item");
        FAIL() << "null parent accepted";
    } catch (CBaseException& e) {
        EXPECT_EQ(e.GetCode(), QB_ERR_BAD_POINTER);
        EXPECT_STREQ(e.GetMsg(), "Bad pointer");
    }
}

TEST(CXMLDocument, LoadAndParseFailuresAreReported)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.xml");
    WriteAll(good, "<?xml version=\"1.0\"?>\n<ProfileLib><p id=\"7\"/></ProfileLib>\n");
    const QString broken = dir.filePath("broken.xml");
    // The p element is still open when the closing ProfileLib tag arrives.
    WriteAll(broken, "<ProfileLib><p id=\"7\"></ProfileLib>");

    CXMLDocument doc;
    doc.LoadFile(good);
    EXPECT_FALSE(doc.HasLoadError());
    EXPECT_STREQ(doc.GetRoot()->FirstChildElement("p")->Attribute("id"), "7");

    struct Case
    {
        QString path;
        const char* what;
    };
    const QString fifo = dir.filePath("fifo.xml");
    // Opening a FIFO for reading normally blocks until a writer appears, and this test never
    // provides one.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString deep = dir.filePath("deep.xml");
    // A depth counter that did not skip the comment would first fall by 40,000 and then climb back
    // to 1, so the real depth of 40,001 elements would escape it.
    WriteAll(deep, "<ProfileLib><!--" + QByteArray("</p>").repeated(40000) + "-->" + QByteArray("<p>").repeated(40000) +
                       QByteArray("</p>").repeated(40000) + "</ProfileLib>");
    // The names run from a0 to a39999 and are all different, so a refusal cannot come from a
    // duplicate attribute.
    QByteArray manyAttributes = "<ProfileLib><p";
    for (int i = 0; i < 40000; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "=\"1\"";
    const QString attributes = dir.filePath("attributes.xml");
    WriteAll(attributes, manyAttributes + "/></ProfileLib>");
    const QString declaration = dir.filePath("declaration.xml");
    WriteAll(declaration, "<?xml version=\"1.0\" ?>\n");
    const Case cases[] = {{broken, "malformed"},
                          {dir.filePath("absent.xml"), "missing"},
                          {declaration, "a declaration without a root"},
                          {fifo, "FIFO"},
                          {"/dev/zero", "endless device"},
                          {dir.path(), "folder"},
                          {deep, "nested 40,000 deep behind a comment"},
                          {attributes, "40,000 attributes"}};
    for (const Case& c : cases) {
        // Without this, the error of the previous case would pass for the error of this one.
        GetQuentaException()->Clear();
        // A reader that waited on the FIFO or read the endless device would
        // not come back.
        doc.LoadFile(c.path);
        EXPECT_TRUE(doc.HasLoadError()) << c.what;
        EXPECT_EQ(GetQuentaException()->GetExceptionCode(), QB_ERR_FILE_IO) << c.what;
        EXPECT_NE(std::string(GetQuentaException()->GetExceptionMsg()).find(c.path.toStdString()), std::string::npos);
    }
    // A later good load clears the report.
    doc.LoadFile(good);
    EXPECT_FALSE(doc.HasLoadError());

    CXMLDocument parsed;
    try {
        parsed.Parse("<a><b></a>");
        FAIL() << "malformed text accepted";
    } catch (CBaseException& e) {
        EXPECT_EQ(e.GetCode(), QB_ERR_UNEXPECTED);
        EXPECT_STREQ(e.GetMsg(), "Unexpected error");
    }
}

TEST(CXMLDocument, SaveFailureKeepsTheOldFile)
{
    QTemporaryDir dir;
    CXMLDocument doc;
    GetQuentaException()->Clear();
    // The parent folders are missing and SaveFile does not create them. It reports the error
    // through the shared object and does not throw, so the same document can be saved again below.
    doc.SaveFile(dir.filePath("no/such/folder/x.xml"));
    EXPECT_EQ(GetQuentaException()->GetExceptionCode(), QB_ERR_FILE_IO);

    // Replacing a file goes through a temporary name; the result is whole.
    const QString path = dir.filePath("keep.xml");
    WriteAll(path, "old");
    doc.GetRoot()->SetAttribute("v", "new");
    doc.SaveFile(path);
    EXPECT_TRUE(ReadAll(path).contains("v=\"new\""));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.xml"});

    // Whatever lies beside the file is never opened: a pipe there would
    // hold the save until some reader came.
    ASSERT_EQ(mkfifo((path + ".saving~").toLocal8Bit().constData(), 0600), 0);
    doc.GetRoot()->SetAttribute("v", "newer");
    // A save held by the pipe would never come back.
    doc.SaveFile(path);
    EXPECT_TRUE(ReadAll(path).contains("v=\"newer\""));
}
