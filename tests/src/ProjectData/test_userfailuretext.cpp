// Failures as the layers word them, said to the user: what an operating-system
// error means for the file, and the media layer's reasons, in English and in
// the German and Chinese interfaces.

#include "ProjectData/userfailuretext.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <string>

namespace {

QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "test_userfailuretext";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

struct Case
{
    const char* message;
    const char* english;
    const char* german;
    const char* chinese;
};

const Case kCases[] = {
    {"open /m/Holiday.mp4 error: errno: 2 No such file or directory", "the file /m/Holiday.mp4 no longer exists",
     "die Datei /m/Holiday.mp4 gibt es nicht mehr", "文件“/m/Holiday.mp4”已不存在"},
    {"Can't read the stream file /d/BDMV/00001.m2ts: errno: 13 Permission denied",
     "the file /d/BDMV/00001.m2ts may not be read or written (permission denied)",
     "die Datei /d/BDMV/00001.m2ts darf nicht gelesen oder geschrieben werden (keine Berechtigung)",
     "文件“/d/BDMV/00001.m2ts”无权读写（权限被拒绝）"},
    {"read error: errno: 2 No such file or directory", "the file no longer exists", "die Datei gibt es nicht mehr",
     "该文件已不存在"},
    {"Can't write the file /out/a.m2ts: errno: 28 No space left on device", "the disk is full",
     "der Datenträger ist voll", "磁盘已满"},
    {"open /m/x error: errno: 36 File name too long",
     "the file /m/x could not be used: the system reports \"File name too long\"",
     "die Datei /m/x ließ sich nicht verwenden: Das System meldet „File name too long“",
     "无法使用文件“/m/x”：系统报告“File name too long”"},
    {"The file /m/beach.mp4 is damaged: the data ends at 3.20 s of the 10.00 s its header states (the file is cut "
     "short)",
     "the file /m/beach.mp4 is damaged: its data ends at 3.20 s of the 10.00 s its header states (it is cut short)",
     "die Datei /m/beach.mp4 ist beschädigt: Ihre Daten enden bei 3.20 s der 10.00 s, die ihr Kopf angibt (sie ist "
     "abgeschnitten)",
     "文件“/m/beach.mp4”已损坏：其数据在 3.20 秒处结束，而文件头声明为 10.00 秒（文件被截断）"},
    {"No video or audio stream found in /m/notes.txt", "it holds no pictures and no sound",
     "sie enthält weder Bilder noch Ton", "其中没有画面也没有声音"},
    {"Not a media file or damaged: /m/beach.mp4: Invalid data found when processing input",
     "it is not a media file, or it is damaged", "es ist keine Mediendatei, oder sie ist beschädigt",
     "这不是媒体文件，或者文件已损坏"},
    {"The file is empty: /m/empty.mp4", "the file is empty", "die Datei ist leer", "文件为空"},
    // A failure raised as a kind with its figures is worded here; a refused
    // join as the task row words it.
    {"failure:JoinRefused; clip=/m/b.mp4; firstClip=/m/a.mp4; refusal=3; parameter=10; value=yuv444p; "
     "firstValue=yuv420p",
     "The clip /m/b.mp4 can't be joined to the first clip /m/a.mp4 without converting: its pixel format is "
     "yuv444p, where the first clip's is yuv420p. Choose a profile that converts.",
     "Der Clip /m/b.mp4 kann ohne Umwandlung nicht an den ersten Clip /m/a.mp4 angefügt werden: sein Wert für "
     "Pixelformat ist yuv444p, der des ersten Clips yuv420p. Wählen Sie ein Profil, das umwandelt.",
     "片段 /m/b.mp4 不经转换无法与第一个片段 /m/a.mp4 拼接：它的像素格式为 yuv444p，而第一个片段的为 "
     "yuv420p。请选择一个会转换的配置文件。"},
    // A kind this window does not know still shows its figures.
    {"failure:Unheard; file=/m/a%3Bb.mp4; at=3.5", "Unheard (file: /m/a;b.mp4, at: 3.5)",
     "Unheard (file: /m/a;b.mp4, at: 3.5)", "Unheard（file: /m/a;b.mp4, at: 3.5）"},
    // A message nobody words for the user stays as it is.
    {"Something else went wrong", "Something else went wrong", "Something else went wrong",
     "Something else went wrong"},
};

} // namespace

TEST(UserFailureText, SaysWhatAFailureMeansInEachLanguage)
{
    App();
    for (const Case& c : kCases)
        EXPECT_EQ(UserFailureText::Explain(QString::fromUtf8(c.message)).toStdString(), std::string(c.english))
            << c.message;
    const struct
    {
        const char* qm;
        int column;
    } languages[] = {{"fablecut_de_DE.qm", 1}, {"fablecut_zh_CN.qm", 2}};
    for (const auto& l : languages) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(FABLECUT_BIN_DIR "/language/") + l.qm)) << l.qm;
        QCoreApplication::installTranslator(&translator);
        for (const Case& c : kCases) {
            const char* want = l.column == 1 ? c.german : c.chinese;
            EXPECT_EQ(UserFailureText::Explain(QString::fromUtf8(c.message)).toStdString(), std::string(want))
                << l.qm << ": " << c.message;
        }
        QCoreApplication::removeTranslator(&translator);
    }
}
