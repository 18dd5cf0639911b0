// Draws the icons of the shipped profile catalogue: one "<ID>.png" per
// category and profile link of all_profile.xml, and "star.png" for starred
// links, into the given folder. Run at build time:
//     make_profile_icons <all_profile.xml> <output folder>
// Every icon is a rounded tile in the colour of its category's type with a
// glyph of its kind; profile icons also carry a short label, and a format
// category's icon its format in two lines (the container over what tells it
// from its neighbours). The other categories are named in words, which the
// program writes on their tiles in the user's language.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace {

// The layouts below mix this size with fixed pixel positions, such as text rows starting at y 24,
// 40 and 42, so a change here needs those rows moved as well.
const int kSize = 64;

// Scissors and Copy come from CategoryGlyph, while Star, Pencil and Clock are passed in directly
// by main. Star is the one glyph that WriteIcon draws without a tile behind it.
enum class Glyph {
    Film,
    Note,
    Phone,
    Tablet,
    Console,
    Tv,
    Clapper,
    Diamond,
    Play,
    Star,
    Pencil,
    Clock,
    Scissors,
    Copy
};

// Gives the middle tone of a tile; the two icon writers spread it into a gradient from lighter at
// the top to darker at the bottom. Types without a case, 0 and 1 among them, get the grey.
QColor TypeColour(int type)
{
    switch (type) {
    case 2: return QColor(0x2d, 0x6c, 0xdf); // formats
    case 3:
        return QColor(0x7b, 0x3f, 0xb5); // editing programs
    // Dark enough for the white names on them to read (4.5:1 and more).
    case 4: return QColor(0x1f, 0x7a, 0x45); // devices
    case 5: return QColor(0x9a, 0x6a, 0x0e); // lossless
    case 6: return QColor(0xb8, 0x30, 0x30); // online
    default: return QColor(0x60, 0x6a, 0x78);
    }
}

// The first test that matches decides, so their order is the rule. Types 3, 5 and 6 are settled by
// the type alone; the others are searched for substrings, where a word in the category counts for
// all profiles under it.
Glyph GlyphFor(int type, const QString& category, const QString& name)
{
    // The space keeps a match from forming across the join, such as a category ending in "t"
    // followed by a name starting with "v". The search words must be lower case, because the text
    // is.
    QString n = (category + " " + name).toLower();
    if (type == 3)
        return Glyph::Clapper;
    if (type == 5)
        return Glyph::Diamond;
    if (type == 6)
        return Glyph::Play;
    // Tested before the devices, so that a sound profile of a phone or tablet shows the note and
    // not the device.
    if (n.contains("audio"))
        return Glyph::Note;
    if (type == 4) {
        // A name that fits several devices takes the earliest: "Apple TV and iPad" gives the
        // television, not the tablet.
        if (n.contains("tv") || n.contains("player"))
            return Glyph::Tv;
        if (n.contains("console") || n.contains("ps") || n.contains("xbox") || n.contains("wii"))
            return Glyph::Console;
        if (n.contains("ipad") || n.contains("tablet") || n.contains("kindle"))
            return Glyph::Tablet;
        return Glyph::Phone;
    }
    return Glyph::Film;
}

// The glyph of a category cell: what the category is about, so that cells of
// one page differ in their pictures as well as in their names.
Glyph CategoryGlyph(int type, const QString& category)
{
    // These phrases must be tried before GlyphFor, which settles some types without reading the
    // text: a "Final Cut" category of type 3 would get the clapper there instead of the scissors.
    const QString n = category.toLower();
    if (n.contains("same as source"))
        return Glyph::Copy;
    if (n.contains("lossless"))
        return Glyph::Diamond;
    if (n.contains("final cut"))
        return Glyph::Scissors;
    if (n.contains("quicktime"))
        return Glyph::Film;
    // Comes after the narrower phrases, so "Apple Lossless" keeps the diamond and "Apple
    // QuickTime" the film.
    if (n.contains("apple"))
        return Glyph::Tablet;
    return GlyphFor(type, category, "");
}

// Outlines are placed as fractions of the box around its centre, but corner radii, film holes and
// buttons are in fixed pixels and do not scale with it. The painter's pen and brush are left
// changed, so callers set the pen again before they draw text.
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box)
{
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const qreal w = box.width(), h = box.height();
    switch (glyph) {
    case Glyph::Film: {
        QRectF r(c.x() - w * 0.38, c.y() - h * 0.3, w * 0.76, h * 0.6);
        p.drawRect(r);
        p.setBrush(Qt::white);
        // Four holes along the top edge and four along the bottom. In a 48 px box the frame is
        // 36.48 px wide, so the holes are (36.48 - 6) / 4 = 7.62 px apart.
        for (int i = 0; i < 4; ++i) {
            qreal x = r.left() + 3 + i * (r.width() - 6) / 4;
            p.drawRect(QRectF(x, r.top() + 2, 3, 3));
            p.drawRect(QRectF(x, r.bottom() - 5, 3, 3));
        }
        break;
    }
    case Glyph::Note: {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(c.x() - w * 0.15, c.y() + h * 0.22), w * 0.12, h * 0.09);
        p.drawEllipse(QPointF(c.x() + w * 0.2, c.y() + h * 0.15), w * 0.12, h * 0.09);
        // A stem stands just inside the right edge of its note head: centre -0.15 plus radius 0.12
        // gives -0.03 of the width, and the stem is at -0.04.
        p.drawLine(QPointF(c.x() - w * 0.04, c.y() + h * 0.22), QPointF(c.x() - w * 0.04, c.y() - h * 0.3));
        p.drawLine(QPointF(c.x() + w * 0.31, c.y() + h * 0.15), QPointF(c.x() + w * 0.31, c.y() - h * 0.37));
        p.drawLine(QPointF(c.x() - w * 0.04, c.y() - h * 0.3), QPointF(c.x() + w * 0.31, c.y() - h * 0.37));
        break;
    }
    case Glyph::Phone:
        p.drawRoundedRect(QRectF(c.x() - w * 0.2, c.y() - h * 0.38, w * 0.4, h * 0.76), 4, 4);
        p.drawLine(QPointF(c.x() - 3, c.y() + h * 0.3), QPointF(c.x() + 3, c.y() + h * 0.3));
        break;
    case Glyph::Tablet:
        p.drawRoundedRect(QRectF(c.x() - w * 0.3, c.y() - h * 0.38, w * 0.6, h * 0.76), 4, 4);
        // A single point shows as a round dot, because the pen is 2.5 px wide with round caps.
        p.drawPoint(QPointF(c.x(), c.y() + h * 0.31));
        break;
    case Glyph::Console: {
        p.drawRoundedRect(QRectF(c.x() - w * 0.4, c.y() - h * 0.2, w * 0.8, h * 0.42), 9, 9);
        p.drawLine(QPointF(c.x() - w * 0.26, c.y()), QPointF(c.x() - w * 0.1, c.y()));
        p.drawLine(QPointF(c.x() - w * 0.18, c.y() - h * 0.08), QPointF(c.x() - w * 0.18, c.y() + h * 0.08));
        // Set after the body and the cross are drawn, so that the two buttons alone are filled.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(c.x() + w * 0.16, c.y() - h * 0.04), 2, 2);
        p.drawEllipse(QPointF(c.x() + w * 0.26, c.y() + h * 0.05), 2, 2);
        break;
    }
    case Glyph::Tv:
        p.drawRoundedRect(QRectF(c.x() - w * 0.4, c.y() - h * 0.3, w * 0.8, h * 0.5), 3, 3);
        p.drawLine(QPointF(c.x() - w * 0.15, c.y() + h * 0.33), QPointF(c.x() + w * 0.15, c.y() + h * 0.33));
        break;
    case Glyph::Clapper: {
        QRectF body(c.x() - w * 0.36, c.y() - h * 0.12, w * 0.72, h * 0.46);
        p.drawRect(body);
        // The raised arm: it starts at the body's top left corner and slants up to the right,
        // leaving a wedge open at the right end.
        QPolygonF top;
        top << QPointF(body.left(), body.top()) << QPointF(body.left() + 2, body.top() - h * 0.2)
            << QPointF(body.right(), body.top() - h * 0.3) << QPointF(body.right(), body.top() - h * 0.1);
        p.drawPolygon(top);
        break;
    }
    case Glyph::Diamond: {
        QPolygonF d;
        d << QPointF(c.x(), c.y() + h * 0.36) << QPointF(c.x() - w * 0.36, c.y() - h * 0.08)
          << QPointF(c.x() - w * 0.18, c.y() - h * 0.3) << QPointF(c.x() + w * 0.18, c.y() - h * 0.3)
          << QPointF(c.x() + w * 0.36, c.y() - h * 0.08);
        p.drawPolygon(d);
        // The line across the widest part, then two lines from the bottom tip up to it, make the
        // facets.
        p.drawLine(QPointF(c.x() - w * 0.36, c.y() - h * 0.08), QPointF(c.x() + w * 0.36, c.y() - h * 0.08));
        p.drawLine(QPointF(c.x(), c.y() + h * 0.36), QPointF(c.x() - w * 0.1, c.y() - h * 0.08));
        p.drawLine(QPointF(c.x(), c.y() + h * 0.36), QPointF(c.x() + w * 0.1, c.y() - h * 0.08));
        break;
    }
    case Glyph::Play: {
        p.drawRoundedRect(QRectF(c.x() - w * 0.38, c.y() - h * 0.28, w * 0.76, h * 0.56), 8, 8);
        QPolygonF t;
        t << QPointF(c.x() - w * 0.1, c.y() - h * 0.14) << QPointF(c.x() - w * 0.1, c.y() + h * 0.14)
          << QPointF(c.x() + w * 0.16, c.y());
        p.setBrush(Qt::white);
        p.drawPolygon(t);
        break;
    }
    case Glyph::Pencil: {
        QPolygonF body;
        body << QPointF(c.x() - w * 0.3, c.y() + h * 0.3) << QPointF(c.x() - w * 0.22, c.y() + h * 0.08)
             << QPointF(c.x() + w * 0.2, c.y() - h * 0.34) << QPointF(c.x() + w * 0.34, c.y() - h * 0.2)
             << QPointF(c.x() - w * 0.08, c.y() + h * 0.22);
        p.drawPolygon(body);
        // Joins the second and the last corner of the outline, which cuts off the pencil's tip at
        // the first corner.
        p.drawLine(QPointF(c.x() - w * 0.22, c.y() + h * 0.08), QPointF(c.x() - w * 0.08, c.y() + h * 0.22));
        break;
    }
    case Glyph::Scissors: {
        p.drawEllipse(QPointF(c.x() - w * 0.2, c.y() + h * 0.24), w * 0.12, h * 0.12);
        p.drawEllipse(QPointF(c.x() + w * 0.2, c.y() + h * 0.24), w * 0.12, h * 0.12);
        p.drawLine(QPointF(c.x() - w * 0.12, c.y() + h * 0.14), QPointF(c.x() + w * 0.22, c.y() - h * 0.38));
        p.drawLine(QPointF(c.x() + w * 0.12, c.y() + h * 0.14), QPointF(c.x() - w * 0.22, c.y() - h * 0.38));
        break;
    }
    case Glyph::Copy:
        p.drawRoundedRect(QRectF(c.x() - w * 0.36, c.y() - h * 0.36, w * 0.46, h * 0.52), 3, 3);
        // The second sheet is filled and drawn last, so it hides the corner of the first one and
        // appears to lie on top.
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(c.x() - w * 0.08, c.y() - h * 0.14, w * 0.46, h * 0.52), 3, 3);
        break;
    case Glyph::Clock:
        p.drawEllipse(c, w * 0.36, h * 0.36);
        p.drawLine(c, QPointF(c.x(), c.y() - h * 0.24));
        p.drawLine(c, QPointF(c.x() + w * 0.17, c.y() + h * 0.08));
        break;
    case Glyph::Star: {
        QPolygonF s;
        // Ten corners, 36 degrees apart, alternate between an outer radius of 0.45 and an inner
        // one of 0.2 of the width. Corner 0 is at 90 degrees with the outer radius, so one point
        // is straight up; the sine is subtracted because y grows downwards.
        for (int i = 0; i < 10; ++i) {
            qreal r = (i % 2 ? 0.2 : 0.45) * w;
            qreal a = M_PI / 2 + i * M_PI / 5;
            s << QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
        }
        // Replaces the white pen set at the top, since the star has no coloured tile to stand out
        // from.
        p.setPen(QPen(QColor(0xb0, 0x70, 0x00), 2));
        p.setBrush(QColor(0xff, 0xc4, 0x20));
        p.drawPolygon(s);
        break;
    }
    }
}

// The telling word of a name, as short as fits: "MP4", "iPhone", "ProRes".
QString Label(const QString& name)
{
    // Words passed over when looking for the label. They are compared whole and with case, so
    // "Apple ProRes (HQ)" loses its bracket, skips "Apple" and gives "ProRes".
    static const QStringList maker = {"Apple", "Avid", "HD", "Lossless"};
    QString bare = name;
    bare.remove(QRegularExpression("\\([^)]*\\)"));
    // The first word left wins and is cut to seven characters: "QuickTime" becomes "QuickTi".
    for (const QString& word : bare.split(' ', Qt::SkipEmptyParts))
        if (!maker.contains(word))
            return word.left(7);
    // Reached when the name is empty or holds nothing but skipped words and brackets.
    return QStringLiteral("Copy");
}

// A format cell stands for one format: its tile names it in two lines, the
// container ("HD MP4", "AVI") over what tells it from its neighbours
// ("1080p", "Xvid"), so that no two cells of the format page look alike.
QStringList FormatLines(const QString& name)
{
    // "HD MP4 Video (1080p)" splits into the detail "1080p" and the head "HD MP4 Video"; dropping
    // "Video" leaves the lines "HD MP4" and "1080p".
    QString head = name;
    QString detail;
    // The first closed pair of brackets is the detail. Without one the detail stays empty and the
    // tile gets a single line.
    const QRegularExpressionMatch bracket = QRegularExpression("\\(([^)]*)\\)").match(name);
    if (bracket.hasMatch()) {
        detail = bracket.captured(1);
        head.remove(bracket.captured(0));
    }
    QStringList words = head.split(' ', Qt::SkipEmptyParts);
    words.removeAll("Video");
    words.removeAll("Audio");
    // Runs after the removals above, so the count is of words still to be shown: "Apple Audio" is
    // down to "Apple" by now and keeps it, rather than ending up blank.
    if (words.size() > 1 && words.first() == "Apple")
        words.removeFirst();
    // There must be two entries even if one is empty, because WriteFormatIcon reads both by index.
    return {words.join(' '), detail};
}

// Takes off a pixel at a time until the text fits or the size is down to 7, where a long text may
// still be too wide. The font must have been given a pixel size first: with a point size
// pixelSize() is -1 and the loop does nothing.
void FitFont(QFont& font, const QString& text, int width)
{
    while (font.pixelSize() > 7 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
}

// Draws the tile of a category of any type. Type 2 gets its text lines here; for the others the
// space under the glyph stays free.
bool WriteFormatIcon(const QString& path, Glyph glyph, const QString& name, int type = 2)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show in the corners outside the rounded
    // tile.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour = TypeColour(type);
    QLinearGradient fill(0, 0, 0, kSize);
    fill.setColorAt(0, colour.lighter(125));
    fill.setColorAt(1, colour.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2, 2, kSize - 4, kSize - 4), 12, 12);
    // A box 24 px wide and 20 px high that ends at y 24, where the first text row starts.
    DrawGlyph(p, glyph, QRectF(20, 4, kSize - 40, 20));
    // Two empty strings stand in for the other types, so the code below can index the list without
    // asking for the type again.
    const QStringList lines = type == 2 ? FormatLines(name) : QStringList{QString(), QString()};
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(13);
    FitFont(font, lines[0], kSize - 8);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 24, kSize - 6, 18), Qt::AlignCenter, lines[0]);
    if (!lines[1].isEmpty()) {
        QFont small("DejaVu Sans");
        small.setPixelSize(11);
        FitFont(small, lines[1], kSize - 8);
        p.setFont(small);
        p.drawText(QRectF(3, 42, kSize - 6, 16), Qt::AlignCenter, lines[1]);
    }
    // Painting must be finished before the image is saved.
    p.end();
    return image.save(path, "PNG");
}

// Draws the profile icons and the fixed ones of main. The label decides the layout, and with the
// Star glyph the type has no effect.
bool WriteIcon(const QString& path, int type, Glyph glyph, const QString& label)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (glyph != Glyph::Star) {
        QColor colour = TypeColour(type);
        QLinearGradient fill(0, 0, 0, kSize);
        fill.setColorAt(0, colour.lighter(125));
        fill.setColorAt(1, colour.darker(115));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(2, 2, kSize - 4, kSize - 4), 12, 12);
    }
    // Without a label the glyph gets a 48 px square; with one it is held to y 6 to 40, and the
    // text takes the row from 40 to 60.
    QRectF glyphBox = label.isEmpty() ? QRectF(8, 8, kSize - 16, kSize - 16) : QRectF(14, 6, kSize - 28, 34);
    DrawGlyph(p, glyph, glyphBox);
    if (!label.isEmpty()) {
        QFont font("DejaVu Sans");
        font.setBold(true);
        font.setPixelSize(13);
        // Shrinks as FitFont does, here to 54 px in a row 56 px wide.
        while (font.pixelSize() > 7 && QFontMetrics(font).horizontalAdvance(label) > kSize - 10)
            font.setPixelSize(font.pixelSize() - 1);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 40, kSize - 8, 20), Qt::AlignCenter, label);
    }
    p.end();
    return image.save(path, "PNG");
}

} // namespace

// Returns 2 for wrong arguments and 1 for a failure. An icon that cannot be written does not stop
// the run; it is reported at the end.
int main(int argc, char** argv)
{
    // Drawing text needs the application object for its fonts. It is made before argc is checked
    // because it takes Qt's own options, such as -platform offscreen, out of the arguments.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_profile_icons <all_profile.xml> <output folder>\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_profile_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    QDir out(QString::fromLocal8Bit(argv[2]));
    // Creates the folder itself along with missing parents, and also succeeds if it is there
    // already.
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "make_profile_icons: cannot create %s\n", argv[2]);
        return 1;
    }
    QXmlStreamReader xml(&file);
    int type = 1;
    QString category;
    int written = 0;
    bool ok = true;
    // The file is read in one pass: a profile link takes its type and category from the last
    // Category element started before it, so the order of elements matters.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        auto attrs = xml.attributes();
        // Categories and links are numbered in one range and written to one folder, so an ID must
        // not occur twice: the later icon would replace the earlier. A missing or unreadable ID
        // counts as 0.
        int id = attrs.value("ID").toInt();
        if (xml.name() == QLatin1String("Category")) {
            type = attrs.value("Type").toInt();
            category = attrs.value("Name").toString();
            const QString icon = out.filePath(QString("%1.png").arg(id));
            // The &= still makes the call after an earlier failure, so the remaining icons are
            // drawn.
            ok &= WriteFormatIcon(icon, CategoryGlyph(type, category), category, type);
            ++written;
        } else if (xml.name() == QLatin1String("ProfileLnk")) {
            QString name = attrs.value("Name").toString();
            ok &= WriteIcon(out.filePath(QString("%1.png").arg(id)), type, GlyphFor(type, category, name), Label(name));
            ++written;
        }
    }
    ok &= WriteIcon(out.filePath("star.png"), 0, Glyph::Star, QString());
    // The user's own categories of every catalogue: Custom and Recent.
    ok &= WriteIcon(out.filePath("10000.png"), 1, Glyph::Pencil, QString());
    ok &= WriteIcon(out.filePath("20000.png"), 1, Glyph::Clock, QString());
    // Broken XML also ends the loop above, so the error has to be asked for here; icons drawn
    // before it stay in the folder.
    if (xml.hasError() || !ok) {
        std::fprintf(stderr, "make_profile_icons: %s\n",
                     xml.hasError() ? qPrintable(xml.errorString()) : "an icon could not be written");
        return 1;
    }
    // The 3 are the star and the two fixed categories, which the loop does not count.
    std::printf("make_profile_icons: %d icons\n", written + 3);
    return 0;
}
