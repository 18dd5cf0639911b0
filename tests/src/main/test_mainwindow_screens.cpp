// The window on the screen it is given: it fits the screen's free area, and
// at the smallest size it allows every page is whole (each widget at least
// the size its layout needs, no two side by side on each other, every text
// and every entry of a list readable in full) in each language. Run on the
// test display, and on a 1600 x 1000 screen under a window manager at the
// scale factors 1, 1.5 and 2 (on_virtual_screen.sh).

#include "EnglishWindow.h"
#include "../../EventLoopWait.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "ExportPage/vexportpage.h"
#include "ExportPage/vprofilemanagerwidget.h"
#include "ExportPage/vprofilemgrpagewidget.h"
#include "MainPages/vsourcerpage.h"
#include "main/mainwindow.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QWheelEvent>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using Fablecut::MainWindow;

namespace {

std::unique_ptr<MainWindow> OpenWindow()
{
    return MainWindowTest::OpenEnglishWindow("test_mainwindow_screens");
}

bool PlacedBy(const QLayout* layout, const QWidget* w)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w)
            return true;
        if (item->layout() && PlacedBy(item->layout(), w))
            return true;
    }
    return false;
}

// The smallest size a layout gives the widget (as Qt's layouts reckon it).
QSize LeastSize(const QWidget* w)
{
    const QSize hint = w->sizeHint().expandedTo(QSize(0, 0));
    const QSize minHint = w->minimumSizeHint().expandedTo(QSize(0, 0));
    const QSizePolicy policy = w->sizePolicy();
    QSize least(0, 0);
    if (policy.horizontalPolicy() != QSizePolicy::Ignored)
        least.setWidth(policy.horizontalPolicy() & QSizePolicy::ShrinkFlag ? minHint.width()
                                                                           : std::max(hint.width(), minHint.width()));
    if (policy.verticalPolicy() != QSizePolicy::Ignored)
        least.setHeight(policy.verticalPolicy() & QSizePolicy::ShrinkFlag ? minHint.height()
                                                                          : std::max(hint.height(), minHint.height()));
    if (w->minimumWidth() > 0)
        least.setWidth(w->minimumWidth());
    if (w->minimumHeight() > 0)
        least.setHeight(w->minimumHeight());
    return least.boundedTo(w->maximumSize());
}

QString Named(const QWidget* w)
{
    return QString(w->metaObject()->className()) + " " + w->objectName();
}

// What is not whole on the page as it is shown: squeezed widgets, widgets on
// each other, texts and list entries cut.
QStringList NotWhole(QWidget* page)
{
    QStringList faults;
    const QList<QWidget*> all = page->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisible() || w->isWindow())
            continue;
        QWidget* parent = w->parentWidget();
        if (!parent || !parent->layout() || !PlacedBy(parent->layout(), w))
            continue;
        const QSize least = LeastSize(w);
        if (w->width() < least.width() || w->height() < least.height())
            faults << QString("%1 is %2x%3, needs %4x%5")
                          .arg(Named(w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(least.width())
                          .arg(least.height());
        for (QWidget* other : all) {
            if (other == w || other->parentWidget() != parent || !other->isVisible() ||
                !PlacedBy(parent->layout(), other) || other < w)
                continue;
            if (w->geometry().intersects(other->geometry()))
                faults << Named(w) + " lies on " + Named(other);
        }
    }
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() ||
            label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            continue;
        const int need = label->fontMetrics().horizontalAdvance(label->text());
        if (need > label->contentsRect().width())
            faults << QString("%1 \"%2\" is cut (%3 of %4)")
                          .arg(Named(label), label->text())
                          .arg(label->contentsRect().width())
                          .arg(need);
    }
    for (QComboBox* box : page->findChildren<QComboBox*>()) {
        if (!box->isVisible())
            continue;
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        const int room =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
        for (int i = 0; i < box->count(); ++i) {
            const int need = box->fontMetrics().horizontalAdvance(box->itemText(i));
            if (need > room)
                faults << QString("%1 entry \"%2\" is cut (%3 of %4)")
                              .arg(Named(box), box->itemText(i))
                              .arg(room)
                              .arg(need);
        }
    }
    return faults;
}

// Lets every layout that waits for its turn settle.
void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Runs the event loop until the window manager has framed the shown window
// (on the test display nobody does: there is no frame).
void WaitForFrame(MainWindow* window)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    if (QGuiApplication::platformName() != "xcb")
        return;
    EventLoop::QWaitFor([&] { return window->windowHandle()->frameMargins().top() > 0; });
    EventLoop::RunFor(100);
}

} // namespace

TEST(MainWindowScreens, TheSmallestWindowFitsTheScreenAndShowsEveryPageWholeInEveryLanguage)
{
    auto window = OpenWindow();
    ASSERT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
    window->run();
    WaitForFrame(window.get());
    QScreen* screen = window->screen();
    const QRect area = screen->availableGeometry();
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    SCOPED_TRACE(QString("%1, scale %2, free area %3x%4")
                     .arg(QGuiApplication::platformName())
                     .arg(scale ? scale : "1")
                     .arg(area.width())
                     .arg(area.height())
                     .toStdString());
    if (QGuiApplication::platformName() == "xcb") {
        // The screen is the one given: 1600 x 1000 device pixels.
        const double factor = scale ? std::atof(scale) : 1.0;
        EXPECT_NEAR(1600.0 / factor, screen->geometry().width(), 1.0);
        EXPECT_NEAR(1000.0 / factor, screen->geometry().height(), 1.0);
    }
    auto fits = [&](const char* what) {
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << what << ": the window " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height() << " lies outside the free area";
    };
    fits("as it opens");

    QList<QAction*> languages = window->languageGroup()->actions();
    ASSERT_EQ(3, languages.size());
    for (QAction* language : languages) {
        language->trigger();
        EventLoop::RunFor(50);
        SCOPED_TRACE(language->data().toString().toStdString());
        // As small as the window goes.
        window->resize(100, 100);
        EventLoop::QWaitFor([&] { return window->size() == window->minimumSize(); });
        EventLoop::RunFor(50);
        fits("at its smallest");
        const QSize smallest = window->size();
        const QMargins frame = window->windowHandle()->frameMargins();
        if (area.width() - frame.left() - frame.right() >= 1024 &&
            area.height() - frame.top() - frame.bottom() >= 640) {
            EXPECT_LE(smallest.width(), std::max(1024, window->form()->pgExport->SmallestWidth()));
            EXPECT_EQ(640, smallest.height())
                << "a screen that holds it gets the smallest window the pages are laid out for";
        }
        QTest::mouseClick(window->form()->btnSourcePage, Qt::LeftButton);
        Settle();
        const QStringList importPage = NotWhole(window->form()->pgSource);
        EXPECT_TRUE(importPage.isEmpty()) << "the import page: " << importPage.join("; ").toStdString();

        QTest::mouseClick(window->form()->btnExportPage, Qt::LeftButton);
        VProfileManagerWidget* profiles = window->form()->pgExport->profileArea();
        auto* names = profiles->findChild<QListWidget*>("lstPageNames");
        ASSERT_NE(nullptr, names);
        for (int i = 0; i < names->count(); ++i) {
            if (names->item(i)->isHidden())
                continue;
            QTest::mouseClick(names->viewport(), Qt::LeftButton, {}, names->visualItemRect(names->item(i)).center());
            EventLoop::RunFor(20);
            Settle();
            const QStringList outputPage = NotWhole(window->form()->pgExport);
            EXPECT_TRUE(outputPage.isEmpty()) << "the output page with \"" << names->item(i)->text().toStdString()
                                              << "\": " << outputPage.join("; ").toStdString();
        }
        QTest::mouseClick(window->form()->btnSourcePage, Qt::LeftButton);
    }
    languages[0]->trigger();
}

namespace {

// A click as the window system delivers it: at the widget's middle, to
// whatever the window shows there; a widget the window shows only when its
// pages are scrolled is scrolled to first, as the user does.
void ClickThroughWindow(QWidget* window, QWidget* target, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = target->rect().center();
    if (auto* pages = window->findChild<QScrollArea*>("scrlPages"))
        pages->ensureWidgetVisible(target);
    Settle();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, at));
}

} // namespace

// The arrows of the category grid page it both ways after any paging, page
// switching and choosing, in the smallest window: clicked where they are
// shown, as the window system hands the clicks on.
TEST(MainWindowScreens, TheCategoryArrowsPageBothWaysAfterPagingSwitchingAndChoosing)
{
    auto window = OpenWindow();
    ASSERT_TRUE(window->StartupError().isEmpty());
    window->run();
    WaitForFrame(window.get());
    window->resize(100, 100);
    EventLoop::QWaitFor([&] { return window->size() == window->minimumSize(); });
    Settle();
    ClickThroughWindow(window.get(), window->form()->btnExportPage);
    Settle();
    VProfileManagerWidget* profiles = window->form()->pgExport->profileArea();
    auto* names = profiles->findChild<QListWidget*>("lstPageNames");
    auto choosePage = [&](int row) {
        ClickThroughWindow(window.get(), names->viewport(), names->visualItemRect(names->item(row)).center());
        Settle();
    };
    choosePage(0);
    QWidget* format = profiles->GetPageByFunc(VProfileMgrPageWidget::FUNC_FORMAT);
    ASSERT_EQ(format, profiles->GetCurrentPage());
    auto* grid = format->findChild<QTableWidget*>("tbwProfileCata");
    auto* next = format->findChild<QToolButton*>("btnNext");
    auto* pre = format->findChild<QToolButton*>("btnPre");
    ASSERT_GT(grid->rowCount(), 2) << "the shipped catalogue pages";
    auto top = [&] { return grid->rowAt(1); };
    auto page = [&](QToolButton* arrow, int times) {
        for (int i = 0; i < times; ++i)
            ClickThroughWindow(window.get(), arrow);
    };
    const int last = grid->rowCount() - 2; // the top row when the last one shows
    page(next, grid->rowCount());
    EXPECT_EQ(last, top()) << "paged to the end";
    page(pre, 1);
    EXPECT_EQ(last - 1, top()) << "back one row";
    page(next, 1);
    choosePage(1);
    choosePage(0);
    page(pre, 2);
    EXPECT_EQ(last - 2, top()) << "after switching pages";
    // A category of the last row chosen there: the arrows go on from it.
    page(next, grid->rowCount());
    const QRect cell = grid->visualRect(grid->model()->index(grid->rowCount() - 1, 0));
    ClickThroughWindow(window.get(), grid->viewport(), cell.center());
    Settle();
    page(pre, 1);
    EXPECT_EQ(last - 1, top()) << "after choosing a category of the last row";
    page(pre, grid->rowCount());
    EXPECT_EQ(0, top()) << "back at the first row";
    page(next, 1);
    EXPECT_EQ(1, top());
    // The wheel pages too.
    QTest::mouseMove(window->windowHandle(), grid->viewport()->mapTo(window.get(), grid->viewport()->rect().center()));
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(QPointF(grid->viewport()->rect().center()),
                          QPointF(grid->viewport()->mapToGlobal(grid->viewport()->rect().center())), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
    }
    EXPECT_GT(top(), 1) << "the wheel pages down";
}
