// Failures as the layers raise them, a kind with its figures, said to the
// user: what an operating-system error means for the file, and the media
// layer's and the engine's reasons, in English and in the German and Chinese
// interfaces.

#include "ProjectData/userfailuretext.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives the test its single application object, made at the first call and handed back unchanged
// at later ones. Qt keeps its list of installed translators in the application object, so
// installTranslator has nowhere to put a catalogue until one exists, and the German and Chinese
// passes would then get the English source texts. The statics below are set up in the order they
// stand, each needing the ones before it, and they live until the process ends because the
// application goes on using them.
QCoreApplication* App()
{
    // QCoreApplication takes the count by reference and keeps that reference, so it has to be a
    // variable that lives as long as the application. A plain local would be gone once this
    // function returned. The value counts the entries of argv before its closing null, which here
    // is the program name alone, so a further argument would have to raise it too.
    static int argc = 1;
    // A writable array, because argv holds plain char pointers and a string literal does not
    // convert to one in C++. It is static for the same reason as the count: the application holds
    // on to the argument data after this function has returned. The text stands in the place of
    // the program's name, and no row of the table depends on it.
    static char name[] = "test_userfailuretext";
    // Laid out as main would receive it: the entries first, then a null pointer at index argc, so
    // argv[1] is null while argc is 1. A new argument goes before the null, together with a
    // matching change to argc.
    static char* argv[] = {name, nullptr};
    // The initialiser runs only the first time control gets here, so a second call cannot build a
    // second application, which Qt does not allow beside the first. The object is on the heap and
    // is never deleted, so no destructor of it runs among the other statics at process exit. It
    // also outlives every QTranslator the test makes on its stack, which lets each of those be
    // removed from it in good order.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    // The pointer stays the property of the static above. A caller that deleted it would leave the
    // static dangling, and the next call would hand out the dead object, since the initialiser
    // does not run again.
    return app;
}

// One message and the exact sentence expected for it in each of the three languages. It is an
// aggregate filled by position, so the order of the members is the order of the strings in each
// row: with German and Chinese swapped a row would still compile and fail only when run. All four
// strings are needed, because a member left out becomes a null pointer, and the test builds a
// std::string from the expected text, which must not be done from null. A further language needs a
// member here and a string in every row.
struct Case
{
    // The text handed to Explain. A raised failure starts with "failure:" and its kind, followed
    // by any number of figures written "; key=value"; "failure:NoMemory" has none. As a semicolon
    // parts the figures, one inside a value is written %3B, so "/m/a%3Bb.mp4" is shown as
    // /m/a;b.mp4. A value may be empty, as in "codec=", and keys may repeat: in the ClipsNotKept
    // row each "clip=" begins the figures of another clip. Text without the prefix is no failure
    // and must come back unchanged.
    const char* message;
    // Expected while no translator is installed, so it is the source wording itself. Missing or
    // empty figures change the sentence instead of leaving a gap: errno=2 without a file gives
    // "the file no longer exists", and an empty codec drops the bracketed name. Lists are joined
    // as speech would: "MKV,MP4" becomes "MKV or MP4", "MKV,MP4,M2TS" becomes "MKV, MP4 or M2TS",
    // and an empty list turns the advice into "convert the clips instead". Qt finds a translation
    // by its source text, so a reworded sentence needs its catalogue entries renewed as well.
    const char* english;
    // Expected with the German catalogue installed. Times take a decimal comma and a point between
    // thousands, so 3.20 becomes 3,20 and 1000.02 becomes 1.000,02, while whole counts stay
    // ungrouped, as in "24000 Hz" and "Byte 1000". Whole sentences are translated, not a noun put
    // into one frame, because the pronoun and verb follow it: "der Ton ... Er lässt sich" but "die
    // Bilder ... Sie lassen sich". Texts of the system or of FFmpeg that are quoted stay in
    // English inside the German sentence.
    const char* german;
    // Expected with the Chinese catalogue installed. Times keep the decimal point but take a comma
    // between thousands, so 1000.02 becomes 1,000.02, unlike both other languages. Brackets,
    // colons and full stops of the sentence are full-width characters and count in the comparison,
    // as do the spaces around figures. Long texts are split into neighbouring literals, which the
    // compiler joins with nothing between them, so a space at a split has to stand inside one of
    // the two pieces.
    const char* chinese;
};

// Rows are independent of one another, and the loops take their bounds from the array, so a new
// row is tested wherever it is put. Several rows share a kind because its figures choose the
// sentence. OutputOutOfStep with offset=-0.19 says "0.19 s earlier", with 0.68 "0.68 s later", and
// with offset=none that the track holds none of its cues. The kind matters as much as the number:
// errno=2 means a file that no longer exists in SystemFailure, but a program that is not installed
// in ToolFailed.
const Case kCases[] = {
    // What an operating-system error means for the file.
    {"failure:SystemFailure; operation=open /m/Holiday.mp4 error; errno=2; system=No such file or directory; "
     "file=/m/Holiday.mp4",
     "the file /m/Holiday.mp4 no longer exists", "die Datei /m/Holiday.mp4 gibt es nicht mehr",
     "文件“/m/Holiday.mp4”已不存在"},
    {"failure:SystemFailure; operation=Can't read the stream file /d/BDMV/00001.m2ts; errno=13; system=Permission "
     "denied; file=/d/BDMV/00001.m2ts",
     "the file /d/BDMV/00001.m2ts may not be read or written (permission denied)",
     "die Datei /d/BDMV/00001.m2ts darf nicht gelesen oder geschrieben werden (keine Berechtigung)",
     "文件“/d/BDMV/00001.m2ts”无权读写（权限被拒绝）"},
    {"failure:SystemFailure; operation=read error; errno=2; system=No such file or directory",
     "the file no longer exists", "die Datei gibt es nicht mehr", "该文件已不存在"},
    {"failure:SystemFailure; operation=Can't write to /out/a.m2ts; errno=28; system=No space left on device; "
     "file=/out/a.m2ts",
     "the disk is full", "der Datenträger ist voll", "磁盘已满"},
    // A refusal of a read-only disk names the file it refused.
    {"failure:SystemFailure; operation=Can't write to /cd/a.mp4; errno=30; system=Read-only file system; "
     "file=/cd/a.mp4",
     "/cd/a.mp4 lies on a disk that can only be read", "/cd/a.mp4 liegt auf einem schreibgeschützten Datenträger",
     "“/cd/a.mp4”所在的磁盘只能读取"},
    {"failure:SystemFailure; operation=open /m/x error; errno=36; system=File name too long; file=/m/x",
     "the file /m/x could not be used: the system reports \"File name too long\"",
     "die Datei /m/x ließ sich nicht verwenden: Das System meldet „File name too long“",
     "无法使用文件“/m/x”：系统报告“File name too long”"},
    {"failure:NoRoomForWorkFiles; folder=/tmp/small",
     "No space left in /tmp/small for the conversion's work files. Make room there and add the task again.",
     "In /tmp/small ist kein Platz für die Arbeitsdateien der Umwandlung. Schaffen Sie dort Platz und fügen Sie die "
     "Aufgabe erneut hinzu.",
     "/tmp/small 中没有空间存放转换的工作文件。请在那里腾出空间，然后重新添加任务。"},
    {"failure:OutputNotPlaced; file=/out/a.mp4; errno=21; system=Is a directory; kept=/out/.a.mp4.part",
     "The finished output could not be put in place as /out/a.mp4: the file /out/a.mp4 is a folder, not a file. The "
     "whole output is kept as /out/.a.mp4.part.",
     "Die fertige Ausgabe ließ sich nicht als /out/a.mp4 ablegen: die Datei /out/a.mp4 ist ein Ordner, keine Datei. "
     "Die ganze Ausgabe bleibt als /out/.a.mp4.part erhalten.",
     "完成的输出无法放置为“/out/a.mp4”：文件“/out/a.mp4”是文件夹，不是文件。完整的输出保留为“/out/.a.mp4.part”。"},
    // A source cut short, when it is opened and while it is read.
    {"failure:SourceCut; file=/m/beach.mp4; reached=3.20; stated=10.00",
     "the file /m/beach.mp4 is damaged: its data ends at 3.20 s of the 10.00 s its header states (it is cut short)",
     "die Datei /m/beach.mp4 ist beschädigt: ihre Daten enden bei 3,20 s der 10,00 s, die ihr Kopf angibt (sie ist "
     "abgeschnitten)",
     "文件“/m/beach.mp4”已损坏：其数据在 3.20 秒处结束，而文件头声明为 10.00 秒（文件被截断）"},
    {"failure:SourceCut; file=/m/a.avi; reached=2.00; stated=5.00; estimated=1; zerosFrom=1000; size=5000",
     "the file /m/a.avi is damaged: its data ends at about 2.00 s of the 5.00 s its header states (it is cut short); "
     "from byte 1000 of its 5000 on it holds only zeros",
     "die Datei /m/a.avi ist beschädigt: ihre Daten enden bei etwa 2,00 s der 5,00 s, die ihr Kopf angibt (sie ist "
     "abgeschnitten); ab Byte 1000 ihrer 5000 enthält sie nur Nullen",
     "文件“/m/a.avi”已损坏：其数据约在 2.00 秒处结束，而文件头声明为 5.00 秒（文件被截断）；从其 5000 字节中的第 "
     "1000 字节起只有零"},
    {"failure:SourceCut; file=/m/a.avi; reached=2.00; stated=5.00; whileRead=1",
     "the source /m/a.avi ended at 2.00 s of its 5.00 s: it is damaged or cut short",
     "die Quelle /m/a.avi endete bei 2,00 s ihrer 5,00 s: Sie ist beschädigt oder abgeschnitten",
     "源文件“/m/a.avi”在 2.00 秒处结束，而其长度为 5.00 秒：文件已损坏或被截断"},
    {"failure:SourceTimesDamaged; file=/m/a.ts; stream=audio; stamped=95.00; others=9.80",
     "the file /m/a.ts is damaged: a frame of sound near its end is stamped 95.00 s, far from the 9.80 s of the "
     "others (its times are damaged)",
     "die Datei /m/a.ts ist beschädigt: Ein Tonblock nahe ihrem Ende trägt die Zeit 95,00 s, weit entfernt von den "
     "9,80 s der anderen (ihre Zeiten sind beschädigt)",
     "文件“/m/a.ts”已损坏：其结尾附近的一段声音时间为 95.00 秒，与其他声音的 9.80 秒相差很远（其时间已损坏）"},
    {"failure:SourceTimesDamaged; file=/m/a.ts; stream=video; jumpsFrom=5.96; jumpsTo=1000.02",
     "the file /m/a.ts is damaged: its times jump from 5.96 s to 1000.02 s, as where recordings were joined (its times "
     "are damaged)",
     "die Datei /m/a.ts ist beschädigt: Ihre Zeiten springen von 5,96 s auf 1.000,02 s, wie wo Aufnahmen "
     "aneinandergefügt wurden (ihre Zeiten sind beschädigt)",
     "文件“/m/a.ts”已损坏：其时间从 5.96 秒跳到 1,000.02 秒，如同几段录像被拼接处（其时间已损坏）"},
    {"failure:SourceTimesDamaged; file=/m/a.mp4; stream=video; stamped=20.00; stated=6.00; edits=OutsideTheMedia",
     "the file /m/a.mp4 is damaged: its edit list shows none of the 6.00 s its track holds (its times are damaged)",
     "die Datei /m/a.mp4 ist beschädigt: Ihre Schnittliste zeigt nichts von den 6,00 s, die ihre Spur enthält (ihre "
     "Zeiten sind beschädigt)",
     "文件“/m/a.mp4”已损坏：其编辑列表未显示其轨道所含 6.00 秒中的任何内容（其时间已损坏）"},
    {"failure:SourceTimesDamaged; file=/m/a.avi; stream=video; index=OutOfOrder",
     "the file /m/a.avi is damaged: its index lists the pictures out of their order (its times are damaged)",
     "die Datei /m/a.avi ist beschädigt: Ihr Index führt die Bilder außer der Reihe auf (ihre Zeiten sind "
     "beschädigt)",
     "文件“/m/a.avi”已损坏：其索引列出的画面顺序错乱（其时间已损坏）"},
    {"failure:SourceTimesDamaged; file=/m/a.mp4; stream=video; index=Overlapping",
     "the file /m/a.mp4 is damaged: its index places pictures or sound over one another (its index is damaged)",
     "die Datei /m/a.mp4 ist beschädigt: Ihr Index legt Bilder oder Ton übereinander (ihr Index ist beschädigt)",
     "文件“/m/a.mp4”已损坏：其索引将画面或声音相互重叠（其索引已损坏）"},
    {"failure:SourceTimesDamaged; file=/m/a.mp4; stream=video; index=NoShowingTimes",
     "the file /m/a.mp4 is damaged: its pictures are stored out of the order they are shown, and its index doesn't "
     "say when each is shown (its times are damaged)",
     "die Datei /m/a.mp4 ist beschädigt: Ihre Bilder sind nicht in der Reihenfolge gespeichert, in der sie gezeigt "
     "werden, und ihr Index sagt nicht, wann jedes gezeigt wird (ihre Zeiten sind beschädigt)",
     "文件“/m/a.mp4”已损坏：其画面未按显示顺序存放，且其索引未说明每幅画面何时显示（其时间已损坏）"},
    {"failure:SourceTimesDamaged; file=/m/a.ts; stream=video; pictureTimes=AsStored",
     "the file /m/a.ts is damaged: its pictures are stamped in the order they are stored, not in the order they are "
     "shown (its times are damaged)",
     "die Datei /m/a.ts ist beschädigt: Ihre Bilder sind in der Reihenfolge gestempelt, in der sie gespeichert sind, "
     "nicht in der, in der sie gezeigt werden (ihre Zeiten sind beschädigt)",
     "文件“/m/a.ts”已损坏：其画面按存放顺序而非显示顺序标记时间（其时间已损坏）"},
    {"failure:SourceTimesDamaged; file=/m/a.mp4; stream=video; index=NoSizes",
     "the file /m/a.mp4 is damaged: its index gives its pictures or sound no bytes (its index is damaged)",
     "die Datei /m/a.mp4 ist beschädigt: Ihr Index gibt ihren Bildern oder ihrem Ton keine Bytes (ihr Index ist "
     "beschädigt)",
     "文件“/m/a.mp4”已损坏：其索引未给画面或声音任何字节（其索引已损坏）"},
    {"failure:SourceUnreadable; file=/m/a.mkv; reading=RestDamaged; reached=4.50; error=Invalid data found when "
     "processing input",
     "the file /m/a.mkv can't be read after 4.50 s: the rest of it is damaged (Invalid data found when processing "
     "input)",
     "die Datei /m/a.mkv lässt sich nach 4,50 s nicht weiter lesen: Der Rest ist beschädigt (Invalid data found when "
     "processing input)",
     "文件“/m/a.mkv”在 4.50 秒之后无法读取：其余部分已损坏（Invalid data found when processing input）"},
    // No coder, a container that can't hold the codec, a lossless refusal.
    {"failure:CodecMissing; codec=libfdk_aac; role=encoder; stream=audio",
     "no encoder here can write libfdk_aac sound: choose a profile with another codec",
     "kein Encoder hier kann libfdk_aac-Ton schreiben: Wählen Sie ein Profil mit einem anderen Codec",
     "此处没有能写入 libfdk_aac 声音的编码器：请选择使用其他编解码器的配置文件"},
    {"failure:CodecMissing; codec=cavs; role=decoder; stream=video; file=/m/a.avi",
     "no decoder here can read the cavs pictures of the file /m/a.avi",
     "kein Decoder hier kann die cavs-Bilder der Datei /m/a.avi lesen",
     "此处没有能读取文件“/m/a.avi”中 cavs 画面的解码器"},
    {"failure:ContainerRefusesCodec; container=M2TS; codec=vp9; stream=video; containers=MKV,MP4",
     "M2TS can't hold the clip's VP9 pictures: choose MKV or MP4",
     "M2TS kann die VP9-Bilder des Clips nicht aufnehmen: Wählen Sie MKV oder MP4",
     "M2TS 无法容纳该片段的 VP9 画面：请选择 MKV 或 MP4"},
    // A codec is named as people know it, not by the media layer's name.
    {"failure:CodecMissing; codec=amr_nb; role=decoder; stream=audio; file=/m/a.3gp",
     "no decoder here can read the AMR-NB sound of the file /m/a.3gp",
     "kein Decoder hier kann den AMR-NB-Ton der Datei /m/a.3gp lesen",
     "此处没有能读取文件“/m/a.3gp”中 AMR-NB 声音的解码器"},
    {"failure:ContainerRefusesCodec; container=MP4; codec=theora; stream=video; containers=MKV",
     "MP4 can't hold the clip's Theora pictures: choose MKV",
     "MP4 kann die Theora-Bilder des Clips nicht aufnehmen: Wählen Sie MKV",
     "MP4 无法容纳该片段的 Theora 画面：请选择 MKV"},
    // A join whose sound gap AVI can't state and no silence can fill.
    {"failure:ContainerRefusesCodec; container=AVI; codec=aac; stream=audio; clip=2; file=/m/a.avi; early=1.47; "
     "containers=MKV,MP4,M2TS",
     "AVI can't state the gap before the AAC sound of clip 2 (/m/a.avi), and no silence in its codec can be made "
     "here to fill it, so from there on the sound would play 1.47 s early: choose MKV, MP4 or M2TS",
     "AVI kann die Lücke vor dem AAC-Ton von Clip 2 (/m/a.avi) nicht angeben, und hier lässt sich keine Stille in "
     "seinem Codec erzeugen, die sie füllt, daher würde der Ton ab dort 1,47 s zu früh spielen: Wählen Sie MKV, MP4 "
     "oder M2TS",
     "AVI 无法标明片段 2（/m/a.avi）的 AAC "
     "声音之前的空隙，此处也无法生成其编解码器的静音来填补，因此从那里起声音会提前 "
     "1.47 秒播放：请选择 MKV, MP4 或 M2TS"},
    {"failure:ContainerRefusesCodec; container=AVI; codec=vorbis; stream=audio; clip=3; file=/m/b.avi; early=0.50; "
     "containers=",
     "AVI can't state the gap before the Vorbis sound of clip 3 (/m/b.avi), and no silence in its codec can be made "
     "here to fill it, so from there on the sound would play 0.50 s early: convert the clips instead",
     "AVI kann die Lücke vor dem Vorbis-Ton von Clip 3 (/m/b.avi) nicht angeben, und hier lässt sich keine Stille in "
     "seinem Codec erzeugen, die sie füllt, daher würde der Ton ab dort 0,50 s zu früh spielen: Wandeln Sie die Clips "
     "stattdessen um",
     "AVI 无法标明片段 3（/m/b.avi）的 Vorbis "
     "声音之前的空隙，此处也无法生成其编解码器的静音来填补，因此从那里起声音会提前 "
     "0.50 秒播放：请改为转换这些片段"},
    {"failure:LosslessRefused",
     "The timeline cannot be output losslessly: its clips differ in their stream parameters, so they cannot be "
     "joined without converting. Choose a profile that converts.",
     "Die Zeitleiste kann nicht verlustfrei ausgegeben werden: Ihre Clips unterscheiden sich in ihren "
     "Stream-Parametern und lassen sich daher nicht ohne Umwandlung verbinden. Wählen Sie ein Profil, das umwandelt.",
     "时间线无法无损输出：其片段的流参数不同，不经转换无法拼接。请选择一个会转换的配置文件。"},
    // A stream in a codec this build does not know, with and without its name.
    {"failure:CodecUnknown; stream=video; codec=cinepak2",
     "the pictures of the source are in a codec this program does not know (cinepak2): they can't be copied, "
     "choose a profile that converts",
     "die Bilder von der Quelle sind in einem Codec, den dieses Programm nicht kennt (cinepak2): Sie lassen sich "
     "nicht kopieren, wählen Sie ein Profil, das umwandelt",
     "源文件 的画面使用本程序不认识的编解码器（cinepak2）：无法复制，请选择一个会转换的配置文件"},
    {"failure:CodecUnknown; stream=audio; codec=; file=/m/a.avi",
     "the sound of /m/a.avi is in a codec this program does not know: it can't be copied, choose a profile that "
     "converts",
     "der Ton von /m/a.avi ist in einem Codec, den dieses Programm nicht kennt: Er lässt sich nicht kopieren, "
     "wählen Sie ein Profil, das umwandelt",
     "/m/a.avi 的声音使用本程序不认识的编解码器：无法复制，请选择一个会转换的配置文件"},
    {"failure:CodecUnknown; stream=subtitle; codec=xsub2; file=/m/a.mkv",
     "the subtitles of /m/a.mkv are in a codec this program does not know (xsub2): they can't be copied, choose a "
     "profile that converts",
     "die Untertitel von /m/a.mkv sind in einem Codec, den dieses Programm nicht kennt (xsub2): Sie lassen sich "
     "nicht kopieren, wählen Sie ein Profil, das umwandelt",
     "/m/a.mkv 的字幕使用本程序不认识的编解码器（xsub2）：无法复制，请选择一个会转换的配置文件"},
    // Memory that could not be had.
    {"failure:NoMemory", "there was not enough memory for the work: close other programs and start the task again",
     "für die Arbeit war nicht genug Arbeitsspeicher frei: Schließen Sie andere Programme und starten Sie die "
     "Aufgabe erneut",
     "内存不足，无法完成工作：请关闭其他程序，然后重新开始任务"},
    // An output that holds less than the job gave it, or can't be read back.
    {"failure:OutputShort; file=/out/a.mp4; missing=Sound", "the output /out/a.mp4 holds no sound",
     "die Ausgabe /out/a.mp4 enthält keinen Ton", "输出“/out/a.mp4”中没有声音"},
    {"failure:OutputShort; file=/out/a.mp4; missing=PictureAndSound",
     "the output /out/a.mp4 holds no pictures and no sound", "die Ausgabe /out/a.mp4 enthält weder Bilder noch Ton",
     "输出“/out/a.mp4”中没有画面也没有声音"},
    {"failure:OutputShort; file=/out/a.mov; stream=video; held=0.52; gave=3.00; source=/m/a.mkv",
     "the output /out/a.mov holds 0.52 s of pictures of the 3.00 s /m/a.mkv gave: it is cut short",
     "die Ausgabe /out/a.mov enthält 0,52 s Bilder der 3,00 s, die /m/a.mkv lieferte: Sie ist abgeschnitten",
     "输出“/out/a.mov”只有 0.52 秒的画面，而 /m/a.mkv 提供了 3.00 秒：输出被截断"},
    {"failure:OutputShort; file=/out/a.mov; stream=audio; held=2.50; gave=3.00; source=/m/a.mkv",
     "the output /out/a.mov holds 2.50 s of sound of the 3.00 s /m/a.mkv gave: it is cut short",
     "die Ausgabe /out/a.mov enthält 2,50 s Ton der 3,00 s, die /m/a.mkv lieferte: Sie ist abgeschnitten",
     "输出“/out/a.mov”只有 2.50 秒的声音，而 /m/a.mkv 提供了 3.00 秒：输出被截断"},
    // An output that holds more than the job gave it.
    {"failure:OutputLong; file=/out/a.mov; stream=video; held=9.52; gave=3.00; source=/m/a.mkv",
     "the output /out/a.mov holds 9.52 s of pictures of the 3.00 s /m/a.mkv gave: it runs too long",
     "die Ausgabe /out/a.mov enthält 9,52 s Bilder der 3,00 s, die /m/a.mkv lieferte: Sie ist zu lang",
     "输出“/out/a.mov”有 9.52 秒的画面，而 /m/a.mkv 只提供了 3.00 秒：输出过长"},
    {"failure:OutputLong; file=/out/a.mov; stream=audio; held=3.50; gave=3.00; source=/m/a.mkv",
     "the output /out/a.mov holds 3.50 s of sound of the 3.00 s /m/a.mkv gave: it runs too long",
     "die Ausgabe /out/a.mov enthält 3,50 s Ton der 3,00 s, die /m/a.mkv lieferte: Sie ist zu lang",
     "输出“/out/a.mov”有 3.50 秒的声音，而 /m/a.mkv 只提供了 3.00 秒：输出过长"},
    {"failure:OutputLong; file=/out/a.mp4; clip=2; stream=video; pictures=80; planned=75; source=/m/a.mkv",
     "clip 2 of the output /out/a.mp4 holds 80 pictures where 75 were planned: it runs too long",
     "Clip 2 der Ausgabe /out/a.mp4 enthält 80 Bilder, wo 75 geplant waren: Er ist zu lang",
     "输出“/out/a.mp4”的第 2 个片段有 80 帧画面，而计划为 75 帧：输出过长"},
    // One clip holds less of its chosen sound, of another sound track or
    // of its subtitle cues than planned, or holds them out of place.
    {"failure:OutputShort; file=/out/a.mkv; clip=3; stream=audio; held=1.02; planned=3.00; source=/m/a.mkv",
     "the sound of clip 3 of the output /out/a.mkv lasts 1.02 s of the 3.00 s planned: it is cut short",
     "der Ton von Clip 3 der Ausgabe /out/a.mkv dauert 1,02 s der geplanten 3,00 s: Er ist abgeschnitten",
     "输出“/out/a.mkv”的第 3 个片段的声音只有 1.02 秒，而计划为 3.00 秒：输出被截断"},
    {"failure:OutputShort; file=/out/a.mkv; clip=2; stream=audio; track=3; held=1.02; planned=3.00; "
     "source=/m/a.mkv",
     "sound track 3 of clip 2 of the output /out/a.mkv lasts 1.02 s of the 3.00 s planned: it is cut short",
     "Tonspur 3 von Clip 2 der Ausgabe /out/a.mkv dauert 1,02 s der geplanten 3,00 s: Sie ist abgeschnitten",
     "输出“/out/a.mkv”的第 2 个片段的音轨 3 只有 1.02 秒，而计划为 3.00 秒：输出被截断"},
    {"failure:OutputShort; file=/out/a.mkv; clip=2; stream=audio; track=3; missing=Sound",
     "sound track 3 of clip 2 of the output /out/a.mkv holds no sound",
     "Tonspur 3 von Clip 2 der Ausgabe /out/a.mkv enthält keinen Ton",
     "输出“/out/a.mkv”的第 2 个片段的音轨 3 没有声音"},
    {"failure:OutputShort; file=/out/a.mp4; clip=3; stream=subtitle; track=4; cues=1; planned=4; source=/m/a.mp4",
     "subtitle track 4 of clip 3 of the output /out/a.mp4 holds 1 of its 4 cues: it is cut short",
     "Untertitelspur 4 von Clip 3 der Ausgabe /out/a.mp4 enthält 1 ihrer 4 Untertitel: Sie ist abgeschnitten",
     "输出“/out/a.mp4”的第 3 个片段的字幕轨 4 只有 1 条字幕，而计划为 4 条：输出被截断"},
    {"failure:OutputLong; file=/out/a.mkv; clip=2; stream=subtitle; track=3; cues=3; planned=2; source=/m/a.mkv",
     "subtitle track 3 of clip 2 of the output /out/a.mkv holds 3 cues where 2 were planned: it holds cues it was not "
     "to keep",
     "Untertitelspur 3 von Clip 2 der Ausgabe /out/a.mkv enthält 3 Untertitel, geplant waren 2: Sie enthält "
     "Untertitel, die sie nicht behalten sollte",
     "输出“/out/a.mkv”的第 2 个片段的字幕轨 3 有 3 条字幕，而计划为 2 条：其中有不应保留的字幕"},
    {"failure:OutputOutOfStep; file=/out/a.m2ts; clip=4; stream=audio; track=3; offset=-0.19; source=/m/a.mkv",
     "sound track 3 of clip 4 of the output /out/a.m2ts lies 0.19 s earlier against its pictures than in /m/a.mkv: "
     "sound and pictures are out of step",
     "Tonspur 3 von Clip 4 der Ausgabe /out/a.m2ts liegt 0,19 s früher zu ihren Bildern als in /m/a.mkv: Ton und Bild "
     "laufen auseinander",
     "输出“/out/a.m2ts”的第 4 个片段的音轨 3 相对画面比在 /m/a.mkv 中早 0.19 秒：声音与画面不同步"},
    {"failure:OutputOutOfStep; file=/out/a.mkv; clip=2; stream=subtitle; track=4; offset=0.20; at=0.40; "
     "source=/m/a.mkv",
     "a subtitle cue of clip 2 of the output /out/a.mkv (track 4, planned 0.40 s into the clip) lies 0.20 s later "
     "than planned: subtitles and pictures are out of step",
     "ein Untertitel von Clip 2 der Ausgabe /out/a.mkv (Spur 4, geplant 0,40 s nach Beginn des Clips) liegt 0,20 s "
     "später als geplant: Untertitel und Bild laufen auseinander",
     "输出“/out/a.mkv”的第 2 个片段的一条字幕（字幕轨 4，计划在片段开始后 0.40 秒）比计划晚 0.20 秒：字幕与画面不同步"},
    {"failure:OutputOutOfStep; file=/out/a.mkv; clip=2; stream=subtitle; track=4; offset=none; at=0.40; "
     "source=/m/a.mkv",
     "subtitle track 4 of clip 2 of the output /out/a.mkv holds none of its cues",
     "Untertitelspur 4 von Clip 2 der Ausgabe /out/a.mkv enthält keinen ihrer Untertitel",
     "输出“/out/a.mkv”的第 2 个片段的字幕轨 4 没有任何应有的字幕"},
    // An output that lacks a track, a chapter or the timecode its job
    // planned, or holds one it did not.
    {"failure:OutputShort; file=/out/a.mkv; missing=Track; track=3; stream=audio; codec=aac",
     "the output /out/a.mkv lacks its track 3 (sound, AAC): a track it was to keep is missing",
     "der Ausgabe /out/a.mkv fehlt ihre Spur 3 (Ton, AAC): Eine Spur, die sie behalten sollte, fehlt",
     "输出“/out/a.mkv”缺少第 3 条轨道（声音, AAC）：应保留的轨道丢失了"},
    {"failure:OutputShort; file=/out/a.mov; missing=Track; track=3; stream=data; codec=gpmd",
     "the output /out/a.mov lacks its track 3 (data, gpmd): a track it was to keep is missing",
     "der Ausgabe /out/a.mov fehlt ihre Spur 3 (Daten, gpmd): Eine Spur, die sie behalten sollte, fehlt",
     "输出“/out/a.mov”缺少第 3 条轨道（数据, gpmd）：应保留的轨道丢失了"},
    {"failure:OutputShort; file=/out/a.mp4; missing=Language; track=2; stream=audio; language=deu",
     "track 2 of the output /out/a.mp4 (sound) lacks its language deu",
     "Spur 2 der Ausgabe /out/a.mp4 (Ton) fehlt ihre Sprache deu",
     "输出“/out/a.mp4”的第 2 条轨道（声音）缺少其语言 deu"},
    {"failure:OutputShort; file=/out/a.mkv; missing=Title; track=4; stream=subtitle; title=Lines",
     "track 4 of the output /out/a.mkv (subtitles) lacks its title “Lines”",
     "Spur 4 der Ausgabe /out/a.mkv (Untertitel) fehlt ihr Titel „Lines“",
     "输出“/out/a.mkv”的第 4 条轨道（字幕）缺少其标题“Lines”"},
    {"failure:OutputShort; file=/out/a.mov; missing=Chapter; chapter=2; title=Two; at=0.70",
     "the output /out/a.mov lacks its chapter 2 “Two” at 0.70 s",
     "der Ausgabe /out/a.mov fehlt ihr Kapitel 2 „Two“ bei 0,70 s", "输出“/out/a.mov”缺少第 2 章“Two”（位于 0.70 秒）"},
    {"failure:OutputShort; file=/out/a.mov; missing=Timecode; timecode=01:00:00:00",
     "the output /out/a.mov lacks its source's timecode 01:00:00:00",
     "der Ausgabe /out/a.mov fehlt der Timecode 01:00:00:00 ihrer Quelle",
     "输出“/out/a.mov”缺少其来源的时间码 01:00:00:00"},
    {"failure:OutputLong; file=/out/a.mkv; extra=Track; track=4; stream=video; codec=h264",
     "the output /out/a.mkv holds a track it was not to keep: track 4 (pictures, H.264)",
     "die Ausgabe /out/a.mkv enthält eine Spur, die sie nicht behalten sollte: Spur 4 (Bilder, H.264)",
     "输出“/out/a.mkv”含有不应保留的轨道：第 4 条轨道（画面, H.264）"},
    {"failure:OutputLong; file=/out/a.mkv; extra=Chapter; chapter=4; title=Extra; at=60.00",
     "the output /out/a.mkv holds a chapter it was not to keep: “Extra” at 60.00 s",
     "die Ausgabe /out/a.mkv enthält ein Kapitel, das sie nicht behalten sollte: „Extra“ bei 60,00 s",
     "输出“/out/a.mkv”含有不应保留的章节：“Extra”（位于 60.00 秒）"},
    {"failure:OutputLong; file=/out/a.mov; extra=Timecode",
     "the output /out/a.mov holds a timecode track it was not to keep",
     "die Ausgabe /out/a.mov enthält eine Timecode-Spur, die sie nicht behalten sollte",
     "输出“/out/a.mov”含有不应保留的时间码轨道"},
    {"failure:TurnNotHeld; degrees=90; container=matroska",
     "the pictures are to be shown turned by 90°, which a matroska file can't say: remux to MP4 or MOV, or convert "
     "the clip",
     "die Bilder sollen um 90° gedreht gezeigt werden, was eine matroska-Datei nicht angeben kann: Verpacken Sie sie "
     "in MP4 oder MOV, oder wandeln Sie den Clip um",
     "画面应旋转 90° 显示，而 matroska 文件无法记录这一点：请重新封装为 MP4 或 MOV，或转换该片段"},
    {"failure:OutputTakenAway; file=/out/a.mp4; working=/out/a.part-x1.mp4",
     "the output /out/a.mp4 was taken away from under its working name /out/a.part-x1.mp4 while it was written: "
     "nothing is put in place",
     "die Ausgabe /out/a.mp4 wurde unter ihrem Arbeitsnamen /out/a.part-x1.mp4 weggenommen, während sie geschrieben "
     "wurde: Nichts wird abgelegt",
     "输出“/out/a.mp4”在写入时其工作文件“/out/a.part-x1.mp4”被移走：没有放置任何文件"},
    {"failure:OutputUnreadable; file=/out/a.mp4; error=Invalid data found when processing input",
     "the finished output /out/a.mp4 can't be read back to check it (Invalid data found when processing input)",
     "die fertige Ausgabe /out/a.mp4 lässt sich zur Prüfung nicht zurücklesen (Invalid data found when processing "
     "input)",
     "无法读回完成的输出“/out/a.mp4”以进行检查（Invalid data found when processing input）"},
    // A source replaced after the task's check judged it.
    {"failure:SourceChanged; file=/m/a.mp4; checked=1",
     "the file /m/a.mp4 was changed after the task was checked: add the task again so that it is checked anew",
     "die Datei /m/a.mp4 wurde geändert, nachdem die Aufgabe geprüft wurde: Fügen Sie die Aufgabe erneut hinzu, "
     "damit sie neu geprüft wird",
     "文件“/m/a.mp4”在任务检查之后被更改：请重新添加任务，以便重新检查"},
    // Files that are no media.
    {"failure:NotMedia; file=/m/notes.txt; why=NoStreams", "it holds no pictures and no sound",
     "sie enthält weder Bilder noch Ton", "其中没有画面也没有声音"},
    {"failure:NotMedia; file=/m/beach.mp4; why=Unreadable; error=Invalid data found when processing input",
     "it is not a media file, or it is damaged", "es ist keine Mediendatei, oder sie ist beschädigt",
     "这不是媒体文件，或者文件已损坏"},
    {"failure:NotMedia; file=/m/empty.mp4; why=Empty", "the file is empty", "die Datei ist leer", "文件为空"},
    // A video whose first picture can't be read for its thumbnail.
    {"failure:NotMedia; file=/m/broken.mp4; why=FirstPictureUnreadable", "no picture could be read from it",
     "es ließ sich kein Bild daraus lesen", "无法从中读取画面"},
    // A refused join as the task row words it.
    {"failure:JoinRefused; clip=/m/b.mp4; firstClip=/m/a.mp4; refusal=3; parameter=10; value=yuv444p; "
     "firstValue=yuv420p",
     "The clip /m/b.mp4 can't be joined to the first clip /m/a.mp4 without converting: its pixel format is "
     "yuv444p, where the first clip's is yuv420p. Choose a profile that converts.",
     "Der Clip /m/b.mp4 kann ohne Umwandlung nicht an den ersten Clip /m/a.mp4 angefügt werden: sein Wert für "
     "Pixelformat ist yuv444p, der des ersten Clips yuv420p. Wählen Sie ein Profil, das umwandelt.",
     "片段 /m/b.mp4 不经转换无法与第一个片段 /m/a.mp4 拼接：它的像素格式为 yuv444p，而第一个片段的为 "
     "yuv420p。请选择一个会转换的配置文件。"},
    // A clip of a join without pictures, first or later, is a file without
    // pictures named with the first clip: worded as the join's refusal.
    {"failure:NotMedia; file=/m/song.wav; why=NoPicture; firstClip=/m/song.wav",
     "The first clip /m/song.wav has no picture stream a lossless join can copy. Choose a profile that converts.",
     "Der erste Clip /m/song.wav hat keinen Bildstrom, den eine verlustfreie Verbindung kopieren kann. Wählen Sie "
     "ein Profil, das umwandelt.",
     "第一个片段 /m/song.wav 没有可供无损拼接复制的视频流。请选择一个会转换的配置文件。"},
    {"failure:NotMedia; file=/m/song.wav; why=NoPicture; firstClip=/m/a.mp4",
     "The clip /m/song.wav can't be joined to the first clip /m/a.mp4 without converting: it has no picture "
     "stream. Choose a profile that converts.",
     "Der Clip /m/song.wav kann ohne Umwandlung nicht an den ersten Clip /m/a.mp4 angefügt werden: er hat keinen "
     "Bildstrom. Wählen Sie ein Profil, das umwandelt.",
     "片段 /m/song.wav 不经转换无法与第一个片段 /m/a.mp4 拼接：它没有视频流。请选择一个会转换的配置文件。"},
    // The same join refusal as the worker writes it now, without the
    // "refusal" figure.
    {"failure:JoinRefused; clip=/m/b.mp4; firstClip=/m/a.mp4; parameter=10; value=yuv444p; firstValue=yuv420p",
     "The clip /m/b.mp4 can't be joined to the first clip /m/a.mp4 without converting: its pixel format is "
     "yuv444p, where the first clip's is yuv420p. Choose a profile that converts.",
     "Der Clip /m/b.mp4 kann ohne Umwandlung nicht an den ersten Clip /m/a.mp4 angefügt werden: sein Wert für "
     "Pixelformat ist yuv444p, der des ersten Clips yuv420p. Wählen Sie ein Profil, das umwandelt.",
     "片段 /m/b.mp4 不经转换无法与第一个片段 /m/a.mp4 拼接：它的像素格式为 yuv444p，而第一个片段的为 "
     "yuv420p。请选择一个会转换的配置文件。"},
    // Clips of a lossless timeline that a copy would leave out, each with its
    // reason, before the job starts.
    {"failure:ClipsNotKept; clip=2; file=/m/a.avi; from=6.67; to=13.33; why=NoSeamEncoder; codec=mpeg4; clip=3; "
     "file=/m/b.mp4; from=13.33; to=20.00; why=NoKeyPicture",
     "The timeline cannot be output losslessly: a copy would leave out these clips:\n"
     "clip 2 (/m/a.avi, from 6.67 s to 13.33 s): its range holds no key picture, and no encoder here can write its "
     "MPEG-4 Part 2 pictures at an exact cut\n"
     "clip 3 (/m/b.mp4, from 13.33 s to 20.00 s): its range holds no key picture, where a copy cut at key pictures "
     "starts\n"
     "Choose a profile that converts, or make each of these clips hold a key picture.",
     "Die Zeitleiste lässt sich nicht verlustfrei ausgeben: Eine Kopie ließe diese Clips aus:\n"
     "Clip 2 (/m/a.avi, von 6,67 s bis 13,33 s): Sein Bereich enthält kein Schlüsselbild, und kein Encoder hier "
     "kann seine MPEG-4 Part 2-Bilder an einem genauen Schnitt schreiben\n"
     "Clip 3 (/m/b.mp4, von 13,33 s bis 20,00 s): Sein Bereich enthält kein Schlüsselbild, an dem eine an "
     "Schlüsselbildern geschnittene Kopie beginnt\n"
     "Wählen Sie ein Profil, das umwandelt, oder sorgen Sie dafür, dass jeder dieser Clips ein Schlüsselbild "
     "enthält.",
     "时间线无法无损输出：复制会遗漏以下片段：\n"
     "片段 2（/m/a.avi，6.67 秒至 13.33 秒）：其范围内没有关键帧，且此处没有编码器能在精确剪切处写入其 MPEG-4 Part 2 "
     "画面\n"
     "片段 3（/m/b.mp4，13.33 秒至 20.00 秒）：其范围内没有关键帧，而按关键帧剪切的复制须从关键帧开始\n"
     "请选择会转换的配置文件，或使这些片段各自包含一个关键帧。"},
    // A step of the media work that failed, by what FFmpeg's error means;
    // its English texts stay in the log.
    {"failure:MediaStepFailed; step=DecodePictures; file=/m/a.mp4; stream=video; why=DamagedData; "
     "averror=-1094995529; error=Invalid data found when processing input",
     "the pictures could not be decoded (/m/a.mp4): its data is damaged or not what its format states",
     "die Bilder ließen sich nicht dekodieren (/m/a.mp4): ihre Daten sind beschädigt oder nicht so, wie ihr Format "
     "angibt",
     "无法解码图像（/m/a.mp4）：其数据已损坏或与其格式不符"},
    {"failure:MediaStepFailed; step=EncodeSound; why=BadSettings; averror=-22; error=Invalid argument",
     "the sound could not be encoded: its settings don't fit together",
     "der Ton ließ sich nicht kodieren: ihre Einstellungen passen nicht zusammen", "无法编码声音：其设置互不匹配"},
    {"failure:MediaStepFailed; step=WriteOutput; file=/out/a.mkv; why=Other; detail=3 packets for 2",
     "the output could not be written (/out/a.mkv)", "die Ausgabe ließ sich nicht schreiben (/out/a.mkv)",
     "无法写入输出（/out/a.mkv）"},
    {"failure:MediaStepFailed; step=AuthorDisc; file=/d/BDMV.part/STREAM/00000.m2ts; why=Other; detail=the stream "
     "file has no program map",
     "the disc could not be authored (/d/BDMV.part/STREAM/00000.m2ts)",
     "die Disc ließ sich nicht erstellen (/d/BDMV.part/STREAM/00000.m2ts)",
     "无法制作光盘（/d/BDMV.part/STREAM/00000.m2ts）"},
    // The task's edit description, the disc project and the folder a disc
    // goes to, each refused for what the user can do about it.
    {"failure:EditDescriptionRefused; why=Damaged; file=/t/a.seix; detail=<Clip> (line 3) has no source",
     "the edit description /t/a.seix is damaged: add the task again",
     "die Schnittbeschreibung /t/a.seix ist beschädigt: fügen Sie die Aufgabe erneut hinzu",
     "编辑描述“/t/a.seix”已损坏：请重新添加任务"},
    {"failure:EditDescriptionRefused; why=Newer; file=/t/a.seix; version=2",
     "the edit description /t/a.seix was written by a newer version of this program (version 2): add the task again",
     "die Schnittbeschreibung /t/a.seix stammt von einer neueren Version dieses Programms (Version 2): fügen Sie die "
     "Aufgabe erneut hinzu",
     "编辑描述“/t/a.seix”由本程序的较新版本（版本 2）写入：请重新添加任务"},
    {"failure:DiscProjectRefused; file=/d/disc.project; why=UnknownKey; line=3; key=layers",
     "the disc project /d/disc.project has a setting this program does not know, \"layers\" (line 3)",
     "das Disc-Projekt /d/disc.project hat eine Einstellung, die dieses Programm nicht kennt, „layers“ (Zeile 3)",
     "光盘项目“/d/disc.project”含有本程序不认识的设置“layers”（第 3 行）"},
    {"failure:DiscProjectRefused; file=/d/disc.project; why=TooManyTitles; titles=1000; most=999",
     "the disc project /d/disc.project has 1000 titles, and a disc holds at most 999",
     "das Disc-Projekt /d/disc.project hat 1000 Titel, eine Disc fasst aber höchstens 999",
     "光盘项目“/d/disc.project”有 1000 个标题，而一张光盘最多容纳 999 个"},
    {"failure:DiscFolderRefused; folder=/d/BDMV; why=Link",
     "/d/BDMV is a link: the disc is not written through it, and nothing it leads to is changed. Choose another "
     "output folder or remove the link.",
     "/d/BDMV ist eine Verknüpfung: Die Disc wird nicht durch sie geschrieben, und nichts, worauf sie zeigt, wird "
     "geändert. Wählen Sie einen anderen Ausgabeordner oder entfernen Sie die Verknüpfung.",
     "/d/BDMV 是一个链接：光盘不会通过它写入，它指向的内容也不会被更改。请选择其他输出文件夹或删除该链接。"},
    // An outside program's end, with its last words as it wrote them.
    {"failure:ToolFailed; program=dvdauthor; exit=1; said=ERR: no video stream",
     "the program dvdauthor failed (exit code 1): ERR: no video stream",
     "das Programm dvdauthor ist gescheitert (Exit-Code 1): ERR: no video stream",
     "程序 dvdauthor 失败（退出代码 1）：ERR: no video stream"},
    {"failure:ToolFailed; program=genisoimage; signal=11; said=", "the program genisoimage broke down (signal 11)",
     "das Programm genisoimage ist abgestürzt (Signal 11)", "程序 genisoimage 崩溃（信号 11）"},
    {"failure:ToolFailed; program=dvdauthor; errno=2; system=No such file or directory; said=Can't run dvdauthor",
     "the program dvdauthor, which the work needs, is not installed",
     "das Programm dvdauthor, das für die Arbeit nötig ist, ist nicht installiert",
     "此项工作所需的程序 dvdauthor 未安装"},
    {"failure:TextTooLarge; width=9000; height=120; most=8192",
     "the text of a text layer is too large to draw (9000 × 120 pixels, at most 8192 on a side): make it smaller",
     "der Text einer Textebene ist zu groß zum Zeichnen (9000 × 120 Pixel, höchstens 8192 je Seite): machen Sie ihn "
     "kleiner",
     "文字图层的文字太大，无法绘制（9000 × 120 像素，每边最多 8192）：请将其缩小"},
    {"failure:NotMedia; file=/m/talk.mp4; why=NoSound", "the file /m/talk.mp4 holds no sound",
     "die Datei /m/talk.mp4 enthält keinen Ton", "文件“/m/talk.mp4”不含声音"},
    {"failure:MediaStepFailed; step=WriteTimecode; file=/out/a.mov; why=Other; detail=the source has no timecode",
     "the timecode could not be written into the output (/out/a.mov)",
     "der Timecode ließ sich nicht in die Ausgabe schreiben (/out/a.mov)", "无法将时间码写入输出（/out/a.mov）"},
    // A step of another build's is named as it came.
    {"failure:MediaStepFailed; step=Dream; why=Other", "a step of the work (Dream) failed",
     "ein Arbeitsschritt (Dream) ist fehlgeschlagen", "某个处理步骤（Dream）失败"},
    {"failure:InternalFault; where=CFFSeamEncoder.cpp:295; detail=no pictures queued",
     "the program met a fault of its own (CFFSeamEncoder.cpp:295): please send its log to us",
     "das Programm ist auf einen eigenen Fehler gestoßen (CFFSeamEncoder.cpp:295): Bitte senden Sie uns sein "
     "Protokoll",
     "程序遇到了自身的错误（CFFSeamEncoder.cpp:295）：请将其日志发送给我们"},
    // A timeline a lossless copy can't take as the task asks.
    {"failure:TimelineNotCopied; file=/m/t.seix; why=TaskTrim; from=2.00; length=3.00",
     "a timeline is copied losslessly with its clips' own trims: the task's range of 3.00 s from 2.00 s is not taken",
     "eine Zeitleiste wird mit den eigenen Zuschnitten ihrer Clips verlustfrei kopiert: der Bereich der Aufgabe von "
     "3,00 s ab 2,00 s wird nicht übernommen",
     "时间线按其片段自身的裁剪进行无损复制：任务从 2.00 秒起 3.00 秒的范围不会被采用"},
    {"failure:TimelineNotCopied; file=/m/inner.seix; why=ClipTrimmed",
     "the timeline /m/inner.seix is a clip of another timeline with a trim of its own: a lossless copy takes it only "
     "whole",
     "die Zeitleiste /m/inner.seix ist ein Clip einer anderen Zeitleiste mit einem eigenen Zuschnitt: eine "
     "verlustfreie Kopie übernimmt sie nur ganz",
     "时间线 /m/inner.seix 是另一条时间线中带有自身裁剪的片段：无损复制只能完整地采用它"},
    {"failure:TooManyOutputs; file=/out/a-65.mp4",
     "the job makes more output files than it can keep track of: /out/a-65.mp4 is not written",
     "die Aufgabe erzeugt mehr Ausgabedateien, als sie verfolgen kann: /out/a-65.mp4 wird nicht geschrieben",
     "该任务生成的输出文件多于其能记录的数量：不会写入 /out/a-65.mp4"},
    {"failure:TrimStartPastEnd; file=/m/a.mp4; start=12.00; end=10.50",
     "the trim range starts at 12.00 s, which is not before the end of the file /m/a.mp4 at 10.50 s",
     "der Zuschnittbereich beginnt bei 12,00 s, also nicht vor dem Ende der Datei /m/a.mp4 bei 10,50 s",
     "裁剪范围从 12.00 秒开始，不在文件 /m/a.mp4 的结尾（10.50 秒）之前"},
    // A copy's sound that the output's ADTS headers can't carry, by its kind
    // and by a frame's length.
    {"failure:AacNotInAdts; object=5; rate=24000",
     "the AAC sound (object type 5, 24000 Hz) can't be written with the ADTS headers the output's container needs: "
     "choose MP4, MOV or MKV, or a profile that converts the sound",
     "der AAC-Ton (Objekttyp 5, 24000 Hz) lässt sich nicht mit den ADTS-Köpfen schreiben, die der Container der "
     "Ausgabe braucht: Wählen Sie MP4, MOV oder MKV oder ein Profil, das den Ton umwandelt",
     "AAC 声音（对象类型 5，24000 Hz）无法以输出容器所需的 ADTS 头写入：请选择 MP4、MOV 或 "
     "MKV，或选择一个会转换声音的配置文件"},
    {"failure:AacNotInAdts; frameBytes=8191",
     "a frame of the AAC sound holds 8191 bytes, more than the ADTS header the output's container needs can state: "
     "choose MP4, MOV or MKV, or a profile that converts the sound",
     "ein Rahmen des AAC-Tons umfasst 8191 Bytes, mehr als der ADTS-Kopf angeben kann, den der Container der "
     "Ausgabe braucht: Wählen Sie MP4, MOV oder MKV oder ein Profil, das den Ton umwandelt",
     "AAC 声音的一帧有 8191 字节，超出了输出容器所需的 ADTS 头能表示的长度：请选择 MP4、MOV 或 "
     "MKV，或选择一个会转换声音的配置文件"},
    {"failure:OutputContainerUnknown; file=/out/a.xyz",
     "no container format here fits the output /out/a.xyz: give it another extension or choose a profile with a "
     "container",
     "kein Containerformat hier passt zur Ausgabe /out/a.xyz: Geben Sie ihr eine andere Endung oder wählen Sie ein "
     "Profil mit einem Container",
     "此处没有适合输出 /out/a.xyz 的容器格式：请换一个扩展名，或选择一个带容器的配置文件"},
    // A TiVo recording that the key given does not open.
    {"failure:TiVoKeyNeeded; file=/m/show.TiVo; keyRefused=1; error=failure:SourceUnreadable",
     "the TiVo recording /m/show.TiVo can't be read with this TiVo media access key: check the key",
     "die TiVo-Aufnahme /m/show.TiVo lässt sich mit diesem TiVo-Medienzugangsschlüssel nicht lesen: Prüfen Sie den "
     "Schlüssel",
     "无法用此 TiVo 媒体访问密钥读取 TiVo 录像 /m/show.TiVo：请检查密钥"},
    // A task's conversion worker that ended without its outcome, by how it
    // ended; one that could not be started says why in words of its own.
    {"failure:WorkerFailed; how=Signal; signal=11; end=signal 11 (Segmentation fault)",
     "the conversion worker stopped unexpectedly: it was ended by signal 11",
     "das Umwandlungsprogramm hat unerwartet aufgehört: Es wurde durch Signal 11 beendet",
     "转换进程意外停止：它被信号 11 终止"},
    {"failure:WorkerFailed; how=NotStarted; exitCode=255; end=exit code 255",
     "the conversion worker could not start the job (exit code 255)",
     "das Umwandlungsprogramm konnte den Auftrag nicht beginnen (Exit-Code 255)", "转换进程无法开始任务（退出码 255）"},
    {"failure:WorkerFailed; how=Unfinished; end=an unknown exit status",
     "the conversion worker ended without finishing the job",
     "das Umwandlungsprogramm hat geendet, ohne den Auftrag fertigzustellen", "转换进程未完成任务便已结束"},
    {"failure:WorkerFailed; how=NotRun; error=failure:SystemFailure%3B operation=execv%3B errno=2%3B system=No such "
     "file or directory%3B file=/opt/fablecut/convworker",
     "the conversion worker could not be started: the file /opt/fablecut/convworker no longer exists",
     "das Umwandlungsprogramm ließ sich nicht starten: die Datei /opt/fablecut/convworker gibt es nicht mehr",
     "无法启动转换进程：文件“/opt/fablecut/convworker”已不存在"},
    {"failure:EngineFull; tasks=4096",
     "the conversion engine takes no more than 4096 tasks in one run: restart the program to convert more",
     "die Umwandlung nimmt in einem Lauf nicht mehr als 4096 Aufgaben an: Starten Sie das Programm neu, um mehr "
     "umzuwandeln",
     "转换引擎一次运行最多接受 4096 个任务：请重新启动程序以转换更多文件"},
    {"failure:TaskEnded; task=7", "the task has already ended", "die Aufgabe ist bereits beendet", "该任务已经结束"},
    // A cancel is an outcome, worded where it is shown at all.
    {"failure:Cancelled", "the work was cancelled", "die Arbeit wurde abgebrochen", "工作已取消"},
    // The disc creator's refusals of a pause and a cancel keep their fixed texts.
    {"failure:RequestTurnedDown; request=Pause; why=CannotHold", "Burn Prohibit Pause operator",
     "Burn Prohibit Pause operator", "Burn Prohibit Pause operator"},
    {"failure:RequestTurnedDown; request=Cancel; why=PastStop", "Disc creator Prohibit Cancel operator",
     "Disc creator Prohibit Cancel operator", "Disc creator Prohibit Cancel operator"},
    {"failure:RequestTurnedDown; request=Cancel; why=HelperRefused", "Disc creator Cancel failed",
     "Disc creator Cancel failed", "Disc creator Cancel failed"},
    // An output whose sound lies later, or earlier, against its pictures than the source gave it.
    {"failure:OutputOutOfStep; file=/out/a.mov; offset=0.68; source=/m/a.mkv",
     "the sound of the output /out/a.mov lies 0.68 s later against its pictures than in /m/a.mkv: sound and pictures "
     "are out of step",
     "der Ton der Ausgabe /out/a.mov liegt gegenüber ihren Bildern 0,68 s später als in /m/a.mkv: Ton und Bild laufen "
     "auseinander",
     "输出“/out/a.mov”的声音相对画面比 /m/a.mkv 中晚了 0.68 秒：音画不同步"},
    {"failure:OutputOutOfStep; file=/out/a.mov; offset=-0.40; source=/m/a.mkv",
     "the sound of the output /out/a.mov lies 0.40 s earlier against its pictures than in /m/a.mkv: sound and "
     "pictures are out of step",
     "der Ton der Ausgabe /out/a.mov liegt gegenüber ihren Bildern 0,40 s früher als in /m/a.mkv: Ton und Bild "
     "laufen auseinander",
     "输出“/out/a.mov”的声音相对画面比 /m/a.mkv 中早了 0.40 秒：音画不同步"},
    // A kind this window does not know still shows its figures.
    {"failure:Unheard; file=/m/a%3Bb.mp4; at=3.5", "Unheard (file: /m/a;b.mp4, at: 3.5)",
     "Unheard (file: /m/a;b.mp4, at: 3.5)", "Unheard（file: /m/a;b.mp4, at: 3.5）"},
    // The library's refusals of a clip, passed on as kinds beside the fixed
    // texts their error records keep; the texts themselves are never read
    // for what they might mean.
    {"failure:NotMedia; file=/m/tone.wav; why=NoPicture", "it holds no picture", "sie enthält kein Bild",
     "其中没有图像"},
    {"failure:NotMedia; file=/m/fifo; why=NotRegularFile",
     "it is not a regular file (a pipe, a device or a socket), which cannot be read as a media file",
     "sie ist keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Socket) und kann nicht als Mediendatei gelesen "
     "werden",
     "它不是普通文件（而是管道、设备或套接字），无法作为媒体文件读取"},
    {"No Video StreamInfo", "No Video StreamInfo", "No Video StreamInfo", "No Video StreamInfo"},
    {"No Movie Info", "No Movie Info", "No Movie Info", "No Movie Info"},
    // A message no layer raised as a failure stays as it is.
    {"Something else went wrong", "Something else went wrong", "Something else went wrong",
     "Something else went wrong"},
};

} // namespace

// Runs the whole table three times: once with no translator, then once under each catalogue. The
// English pass has to come first, while nothing is installed that could replace the source texts.
// Running all three in one process also shows that Explain words its answer anew at each call: a
// sentence kept from the English pass would come out in English under the German catalogue and
// fail there. No locale is set anywhere in the test, so nothing but the installed translator tells
// Explain which language is wanted.
TEST(UserFailureText, SaysWhatAFailureMeansInEachLanguage)
{
    // Called for its effect, so the returned pointer is dropped. It has to come before
    // installTranslator further down, which needs the application to exist. Standing ahead of the
    // English loop as well, it makes the three passes run under the same conditions except for the
    // catalogue.
    App();
    // The English pass. A mismatch is recorded and the loop goes on, so one run lists every row
    // that differs, each with its message to find it by. The expected text is wrapped in
    // std::string so that characters are compared, not addresses. toStdString gives UTF-8, which
    // means the typographic quotes, the degree sign and the multiplication sign in the table must
    // be compiled as UTF-8 too. For example, errno=28 must give exactly "the disk is full",
    // without the file name that the message also carries.
    for (const Case& c : kCases)
        EXPECT_EQ(UserFailureText::Explain(QString::fromUtf8(c.message)).toStdString(), std::string(c.english))
            << c.message;
    // The interface languages that come from a catalogue, each paired with the column of the table
    // it is checked against. English has no entry, since the loop above has covered it without a
    // catalogue. The order of the two is free, because each translator is taken out again before
    // the next is loaded. The struct has no name as it is needed only here, and the array's length
    // follows from its entries.
    const struct
    {
        // The bare file name of the compiled catalogue, without a folder; the loading step puts
        // the folder in front. It also goes into the failure output, where it is the only sign of
        // which language a mismatch belongs to, since both passes run over the same messages.
        const char* qm;
        // Picks the expected text for this catalogue: 1 stands for the German member of Case, and
        // any other value leads to the Chinese one. The 2 therefore works by not being 1. A third
        // language would need its own branch where the text is chosen, not just a new number here.
        int column;
    } languages[] = {{"fablecut_de_DE.qm", 1}, {"fablecut_zh_CN.qm", 2}};
    // The element type has no name, so auto is the plain way to refer to it. Each round is
    // complete in itself: load a catalogue, install it, check every row, and take it out again. No
    // state passes from German to Chinese, so what the second round finds cannot depend on the
    // first.
    for (const auto& l : languages) {
        // Made afresh for each language and kept on the stack, so it lives exactly as long as one
        // round. The application stores only a pointer to it and takes no ownership, so the object
        // has to stay alive for as long as it is installed. Declared outside the loop, it would be
        // carried from one language into the next.
        QTranslator translator;
        // FABLECUT_BIN_DIR comes from the build and has to be a string literal, since the compiler
        // joins it to "/language/" inside QStringLiteral. The German file is thus looked for as
        // language/fablecut_de_DE.qm below that folder, so the catalogues must be built before the
        // test runs. This check is an ASSERT because the rest is pointless without the catalogue:
        // nearly every row would fail for the same cause. It leaves the whole test, so a German
        // file that does not load means Chinese is not tried. Nothing is installed yet at that
        // point, so there is nothing to undo.
        ASSERT_TRUE(translator.load(QStringLiteral(FABLECUT_BIN_DIR "/language/") + l.qm)) << l.qm;
        // From here on, texts that Explain looks up are searched for in this catalogue, and one it
        // does not hold falls back to the English source. That is why the rows passed through
        // unchanged, such as "No Movie Info", can have the same string in all three columns. It
        // must follow the load, as an empty translator would have nothing to offer, and come
        // before the loop, as the wording is chosen while Explain runs.
        QCoreApplication::installTranslator(&translator);
        // Feeds in the same messages as the English pass, so a difference in the result can only
        // come from the catalogue. That covers the form of the figures too: 1000.02 is expected as
        // 1000.02 in English, 1.000,02 in German and 1,000.02 in Chinese, and no single default
        // locale could give all three. Explain must therefore take its number format from the
        // interface language. Mismatches do not end the loop, so the translator's removal after it
        // is still reached.
        for (const Case& c : kCases) {
            // For fablecut_de_DE.qm the column is 1 and the German text is taken; for
            // fablecut_zh_CN.qm it is 2 and the Chinese one is. Only a pointer into the table is
            // copied, and it stays valid because the literals last as long as the program.
            const char* want = l.column == 1 ? c.german : c.chinese;
            // Compares byte for byte in UTF-8, so a wrong quotation mark or a lost space fails as
            // surely as a wrong word. A failure carried inside another has to be translated as
            // well: the WorkerFailed row with how=NotRun holds a whole SystemFailure in its error
            // figure, and its German sentence must end with "gibt es nicht mehr". A kind Explain
            // does not know keeps its figures as they came, so at=3.5 stays 3.5 even in German.
            EXPECT_EQ(UserFailureText::Explain(QString::fromUtf8(c.message)).toStdString(), std::string(want))
                << l.qm << ": " << c.message;
        }
        // Has to happen while the translator still exists, as it is destroyed at the closing brace
        // of this round and the application would otherwise hold a pointer to it up to that
        // moment. It also keeps the languages apart: Qt asks the newest translator first and then
        // the older ones, so a text missing from the Chinese catalogue could be answered in German
        // if that one were still installed. After the last round the application, which lives on,
        // is back to English for whatever else runs in the process.
        QCoreApplication::removeTranslator(&translator);
    }
}
