// Renders the clip editor's three pages, the picture page beside a frame of a
// generated clip passed through the video effect chain after its controls
// were used, and a timeline track with clips under the ruler, with the
// default skin, in one interface language, into PNG files for a look by eye.
//
//   editor_screenshots <out folder> <language code> [<.qm file>]

#include "AppConfigure/AppConfigDefines.h"
#include "utility/CEffectsProc.h"
#include "IRawFrameFiller.h"
#include "IRawVideoFrame.h"
#include "Moorlan.h"
#include "ProjectData/cmediaitemgrappic.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "Editor/editorpage.h"
#include "ProjectData/isourcedataitem.h"
#include "Editor/veditorwidget.h"
#include "SourcePage/vclipitem.h"
#include "Editor/veffectadjust.h"
#include "SourcePage/vruler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>
#include <QTranslator>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ProjectData/cmediasourceitem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A timeline clip for the track picture: times, a name and a thumbnail.
class ShotClip : public Fablecut::ISourceDataItem
{
public:
    // Start and length are in seconds. Below, the movie clips are given type 0 and the song type
    // 1.
    ShotClip(QString name, double start, double length, int type, QImage thumb)
        : m_name(std::move(name)), m_start(start), m_length(length), m_type(type), m_thumb(std::move(thumb))
    {}
    // Points into this object, so the picture is valid no longer than the clip itself.
    const QImage* GetThumbnailData() const override { return &m_thumb; }
    unsigned int GetPixelHeight() const override { return 0; }
    unsigned int GetPixelWidth() const override { return 0; }
    unsigned int GetViewHeight() const override { return 0; }
    unsigned int GetViewWidth() const override { return 0; }
    void* GetInterFace(const char*) override { return nullptr; }
    CBaseTime GetDuration() const override { return CBaseTime(m_length); }
    bool Interlaced() const override { return false; }
    // Does nothing because the clips are local variables of main; deleting one here would destroy
    // it twice.
    void Free() override {}
    ISourceDataItem* CloneDataItem() override { return nullptr; }
    int GetItemType() const override { return m_type; }
    QString GetSourceFormat() const override { return QString(); }
    QString GetSrcFileFullPath() const override { return QString(); }
    void setName(QString name) override { m_name = name; }
    QString Name() const override { return m_name; }
    CBaseTime GetTrimStartPoint() const override { return CBaseTime(); }
    void SetTrimStartPoint(const CBaseTime&, bool) override {}
    // The clip counts as untrimmed: end point and trimmed length both equal the full length, 24 s
    // for "beach.mp4", and the trim setters change nothing.
    CBaseTime GetTrimEndPoint() const override { return CBaseTime(m_length); }
    void SetTrimEndPoint(const CBaseTime&, bool) override {}
    CBaseTime GetTrimDuration() const override { return CBaseTime(m_length); }
    // Unlike the trim setters this one keeps its value, so a clip that is moved reports its new
    // place.
    void SetStartPoint(const CBaseTime& t) override { m_start = t.ToSeconds(); }
    CBaseTime GetStartPoint() const override { return CBaseTime(m_start); }
    QDateTime LastModifiedDateTime() const override { return QDateTime(); }
    qint64 GetSourceFileSize() const override { return 0; }

private:
    QString m_name;
    double m_start;
    double m_length;
    int m_type;
    QImage m_thumb;
};

// Pending layout and paint events are run first, so that the picture shows the widget in its final
// state. The file type follows from the ending of the path, and the folder must exist. A failure
// is printed here and returned, so the caller can go on with the next picture.
bool Save(QWidget* widget, const QString& path)
{
    QApplication::processEvents();
    if (widget->grab().save(path))
        return true;
    std::fprintf(stderr, "editor_screenshots: cannot write %s\n", qPrintable(path));
    return false;
}

// The clip's frame through the video chain, set from the clip as the players
// set it.
QImage Preview(Moorland::IAVManager* manager, const QImage& decoded, const Fablecut::CMediaSourceItem& clip)
{
    // A new chain for each call, so no setting from an earlier preview carries over.
    CEffectsProc chain(manager);
    // The values are passed on only while the clip's switch for the group is on; otherwise the
    // chain keeps its defaults, however the sliders stand. The turn settings below follow their
    // own switch.
    if (clip.EnableVideoEffect()) {
        chain.setBrightness(clip.GetBrightness());
        chain.setContrast(clip.GetContrast());
        chain.setSaturation(clip.GetSaturation());
        chain.setEnableAgedFilmEffectSeriesType(clip.GetEffectType());
    }
    if (clip.EnableVideoTurn()) {
        chain.setMirror(clip.IsMirror());
        chain.setVerReverse(clip.IsVerReverse());
        chain.setRotateAngle(clip.GetRotationAngle());
    }
    // Four bytes a pixel, the layout in which the result is read back below. Asking for writable
    // bits() gives input its own copy of the pixels, so the chain cannot alter decoded, which is
    // used again for the next preview.
    QImage input = decoded.convertToFormat(QImage::Format_ARGB32);
    Moorland::IRawVideoFrameFiller* filler = Moorland::CreateRawVideoFrameFiller();
    filler->SetFormat(Moorland::PIXEL_FORMAT_RGBA32, unsigned(input.width()), unsigned(input.height()), 1);
    // The line length comes from the image, since its rows may be padded. The input image outlives
    // the filler, so the pointer stays good until the release below.
    filler->SetPlane(0, input.bits(), unsigned(input.bytesPerLine()));
    Moorland::IRawVideoFrame* frame = filler->GetFrame();
    // The result tells who owns the frame afterwards: if true, it is freed here; if not, it still
    // belongs to the filler.
    const bool replaced = chain.ProcFrame(frame);
    unsigned w = 0, h = 0, lineBytes = 0, pitch = 0, rows = 0;
    // The size is asked for after the chain has run and not taken from the input, because a step
    // such as a rotation may change it.
    frame->GetDimension(&w, &h);
    const uint8_t* data = frame->GetBuffer(0, &lineBytes, &pitch, &rows);
    QImage shown(int(w), int(h), QImage::Format_ARGB32);
    // Copied row by row, as the frame's pitch and the image's line length may differ. The smaller
    // of the two lengths is used, so a 320 px row copies at most 1280 bytes and cannot run past
    // the end of a line.
    for (unsigned y = 0; y < h; ++y)
        memcpy(shown.scanLine(int(y)), data + size_t(y) * pitch, std::min<size_t>(lineBytes, w * 4));
    // Has to wait until the pixels are copied, since data points into the frame.
    if (replaced)
        frame->Free();
    filler->Release();
    return shown;
}

// The default skin from the build folder, on a dark background.
void UseDefaultSkin(QApplication& app, const QString& skin)
{
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    // The folder is stored relative to the program's own folder, not as a full path.
    settings->SetInfoValue(DEF_XML_STR_SKIN_DIR_NAME,
                           QDir(QCoreApplication::applicationDirPath()).relativeFilePath(FABLECUT_BIN_DIR "/skins"));
    settings->SetInfoValue(VARIABLE_INFO_CURSKIN_NAME, "default");
    // The style sheet names its pictures through a %skinpath% mark, which is filled in here. The
    // added QWidget rule stands last, so it wins over earlier rules of equal weight. If the file
    // cannot be opened, the pages are drawn unstyled.
    QFile css(QStringLiteral(FABLECUT_SOURCE_DIR "/resources/skins/default/skin.css"));
    if (css.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(css.readAll()).replace("%skinpath%", skin) +
                          "QWidget { background: #2b2f36; color: #e6eaef; }");
}

// A clip's thumbnail: a sky-to-grass gradient with a sun.
QImage Thumbnail()
{
    QImage thumb(160, 120, QImage::Format_ARGB32);
    {
        // The inner block ends the painter before the image is returned.
        QPainter p(&thumb);
        QLinearGradient g(0, 0, 0, 120);
        g.setColorAt(0, QColor(60, 120, 220));
        g.setColorAt(1, QColor(40, 160, 80));
        p.fillRect(thumb.rect(), g);
        p.setBrush(QColor(255, 210, 60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(120, 30), 16, 16);
    }
    return thumb;
}

} // namespace

// Makes the pictures in three steps: the editor pages, the track, and the preview, which needs
// ffmpeg. A failure in one step does not stop the next, but the result is then 1; wrong arguments
// give 2.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: editor_screenshots <out folder> <language code> [<.qm file>]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString lang = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // Installed before the first widget is built, so that texts set during construction are
    // translated. If the file does not load, the texts stay in the source language.
    QTranslator translator;
    if (argc > 3 && translator.load(QString::fromLocal8Bit(argv[3])))
        QCoreApplication::installTranslator(&translator);

    const QString skin = QStringLiteral(FABLECUT_BIN_DIR "/skins/default");
    UseDefaultSkin(app, skin);

    bool ok = true;
    // Declared before the panel, which is given its address, and so destroyed after it.
    Fablecut::CMediaSourceItem clip;
    clip.setName(lang == "zh_CN" ? QString::fromUtf8("海边假期.mp4") : QStringLiteral("Holiday at the sea.mp4"));
    {
        CClipSettingsChange change;
        // The groups are switched on along with their values, and all is written to the clip
        // before the panel receives it, so the pages open showing these settings.
        change.videoEffectOn = true;
        change.videoTurnOn = true;
        change.depthOn = true;
        change.brightness = 25;
        change.effect = EffectGray;
        change.volume = 0.75;
        change.WriteTo(clip);
    }
    VEditorWidget panel;
    panel.resize(560, 470);
    panel.show();
    panel.setInitEditorPageSourceDataItem(&clip);
    // The page's number, not its name, goes into the file name.
    for (EDITORPAGE page : {EDITORPAGE_EFFECTS, EDITORPAGE_VOLUME, EDITORPAGE_3D}) {
        panel.setCurrentEditorPage(page);
        panel.setEditorEnabled();
        ok &= Save(&panel, QString("%1/editor_page%2_%3.png").arg(out).arg(page).arg(lang));
    }

    // A track of clips under the ruler, at zoom 9 (2 s a tick, 6 px a second).
    const QImage thumb = Thumbnail();
    const QImage audioPicture(QStringLiteral(FABLECUT_BIN_DIR "/skins/default/edit_mute_off.png"));
    // The clips follow each other without gaps: 0 to 24, 24 to 54, 54 to 68 and 68 to 69 s. At 6
    // px a second the last is just 6 px wide, which shows how a clip too narrow for its name is
    // drawn. They are declared before the scene, so its items are gone before the clips they point
    // to.
    ShotClip a(QStringLiteral("beach.mp4"), 0.0, 24.0, 0, thumb);
    ShotClip b(QStringLiteral("song.mp3"), 24.0, 30.0, 1, audioPicture);
    ShotClip c(QStringLiteral("harbour.mov"), 54.0, 14.0, 0, thumb.mirrored(true, false));
    ShotClip d(QStringLiteral("x.mov"), 68.0, 1.0, 0, thumb);
    QWidget track;
    track.resize(600, 130);
    auto* layout = new QVBoxLayout(&track);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QGraphicsScene scene;
    auto* view = new QGraphicsView(&scene, &track);
    // The ruler and the scale of the view must use the same index, or the clips would not line up
    // with the ticks.
    const unsigned zoom = 9;
    auto* ruler = new VRuler(view);
    layout->addWidget(ruler);
    layout->addWidget(view);
    ruler->setRateByIndex(zoom);
    ruler->setFixedHeight(24);
    ruler->setAnchorPosCall([] { return CBaseTime(30.0); });
    ruler->slot_insert(true, CBaseTime(54.0));
    // A tick is 12 px wide, so at 2 s a tick this gives 12 / 2 = 6 px a second.
    const double pps = 12.0 / VRuler::getScaleByIndex(zoom);
    // The scene is measured in seconds across and pixels down, so only x is scaled.
    view->setTransform(QTransform::fromScale(pps, 1.0));
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 100 s at 6 px fill the 600 px of the track; the clips end at 69 s, or 414 px, and leave
    // empty track to the right.
    scene.setSceneRect(0, 0, 100, 90);
    const QPixmap normal(skin + "/clip_normal_bg.png"), audio(skin + "/clip_audio_bg.png"),
        down(skin + "/clip_down_bg.png");
    VClipItem* selected = nullptr;
    for (ShotClip* s : {&a, &b, &c, &d}) {
        auto* item = new VClipItem(s);
        item->setItemNormalBG(normal);
        item->setItemAudioBG(audio);
        item->setItemDownBG(down);
        scene.addItem(item);
        // Compared by address: the third clip is the one shown selected. It is in the list, so the
        // pointer is set when the loop ends.
        if (s == &c)
            selected = item;
    }
    selected->setSelected(true);
    track.show();
    ok &= Save(&track, QString("%1/track_%2.png").arg(out).arg(lang));

    // The picture page beside the preview after brightness and Gray.
    QTemporaryDir media;
    Moorland::IAVManager* manager = CreateAVManager("/tmp/", nullptr);
    const QString movie = media.path() + "/clip.mp4";
    // One second of a 320x240 test picture. The quotes keep a path with spaces in one piece.
    const QString command = QString("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                                    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '%1'")
                                .arg(movie);
    Fablecut::CMediaSourceItem generated;
    QImage decoded;
    // Without a manager ffmpeg is not started at all. Whichever step fails, decoded stays null,
    // and the test below reports it.
    if (manager && std::system(command.toLocal8Bit().constData()) == 0) {
        generated.SetAVManager(manager);
        generated.SetSrcFileFullPath(movie);
        generated.setName("testsrc2.mp4");
        if (generated.OpenImporter()) {
            generated.UpdateMovieInfos();
            GrapMediaItemPic(&generated, 0, decoded, -1, -1, false, false);
        }
    }
    if (!decoded.isNull()) {
        QWidget side;
        auto* row = new QHBoxLayout(&side);
        // The layout makes the editor a child of side. Being declared later, it is destroyed first
        // and leaves its parent, so side does not delete it again; the label is on the heap and is
        // left for side to delete.
        VEditorWidget editor;
        editor.setFixedSize(560, 470);
        auto* picture = new QLabel;
        picture->setFixedSize(340, 260);
        picture->setAlignment(Qt::AlignCenter);
        row->addWidget(&editor);
        row->addWidget(picture);
        // Connected before the controls are moved, so that their changes reach the preview. Each
        // signal renders the same decoded frame again with the clip's settings of that moment.
        QObject::connect(&editor, &VEditorWidget::signal_editorApplayToCurSelectedClips,
                         [&] { picture->setPixmap(QPixmap::fromImage(Preview(manager, decoded, generated))); });
        {
            // Both groups must be on, as Preview leaves out the values of a group that is off.
            CClipSettingsChange change;
            change.videoEffectOn = true;
            change.videoTurnOn = true;
            change.WriteTo(generated);
        }
        editor.setCurrentEditorPage(EDITORPAGE_EFFECTS);
        editor.setInitEditorPageSourceDataItem(&generated);
        editor.setEditorEnabled();
        side.show();
        // Setting the value makes the slider report a change as if it had been dragged, so the
        // editor's own handling is exercised. Slider and table are found by object name, which
        // must match the names given in the editor.
        editor.findChild<QSlider*>("sldEffectBrightness")->setValue(40);
        QTableWidget* chooser = editor.findChild<QTableWidget*>("wEffectOptions");
        // The effect is looked up by the data stored in its cell, not by the text shown, so it is
        // found in any language. Cells without an item are skipped.
        for (int r = 0; r < chooser->rowCount(); ++r)
            for (int c = 0; c < chooser->columnCount(); ++c)
                if (chooser->item(r, c) && chooser->item(r, c)->data(Qt::UserRole).toString() == "Gray") {
                    // Cleared first, so that Gray ends up as the one selected effect.
                    chooser->clearSelection();
                    chooser->item(r, c)->setSelected(true);
                }
        ok &= Save(&side, QString("%1/preview_%2.png").arg(out).arg(lang));
    } else {
        std::fprintf(stderr, "editor_screenshots: no generated clip for the preview\n");
        ok = false;
    }
    if (manager)
        manager->Release();
    return ok ? 0 : 1;
}
