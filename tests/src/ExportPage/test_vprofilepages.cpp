// The profile area over its five pages on a small catalogue: which page
// takes an offered profile, what the pages load and announce, the category
// grids, and empty categories.

#include "ExportTestCatalogue.h"

#include "ExportPage/vprofiledevicepage.h"
#include "ExportPage/vprofileeditorpage.h"
#include "ExportPage/vprofileformatpage.h"
#include "ExportPage/vprofilelosslesspage.h"
#include "ExportPage/vprofilemanagerwidget.h"
#include "ExportPage/vprofileonlinepage.h"
#include "ExportPage/vprofileparamspwidget.h"
#include "ExportPage/vprofileparamwidget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

using namespace ExportTest;

namespace {

QApplication* App()
{
    return GuiTest::App("test_vprofilepages");
}

// Each entry is a category number, a page kind, its profile IDs and, if given, the IDs of hidden
// links. The tests find kind 2 on the format page, 3 on the editor page, 4 on the device page, 5
// on the lossless page and 6 on the online page. Profile 402 is linked but hidden, which gives an
// ID that the catalogue knows and no page takes.
const QList<CatFields> kLibrary = {
    {1, 2, {101, 102}}, {2, 2, {201}},      {3, 4, {301, 302, 303}}, {4, 4, {401, 402}, {402}},
    {5, 3, {501}},      {6, 5, {601, 602}}, {7, 6, {701, 702}},      {8, 6, {801}},
};

class ProfileArea : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is built.
        App();
        m_cat.WriteLibrary(kLibrary, 101);
        m_mgr = m_cat.Open();
        m_area = std::make_unique<VProfileManagerWidget>();
        // The order of these calls matters to the tests: the first page added becomes the current
        // one, and the names in lstPageNames follow the same order, so row 2 there is the editor
        // page.
        m_area->AddPage(format = new VProfileFormatPage(m_mgr.get()));
        m_area->AddPage(device = new VProfileDevicePage(m_mgr.get()));
        m_area->AddPage(editor = new VProfileEditorPage(m_mgr.get()));
        m_area->AddPage(lossless = new VProfileLosslessPage(m_mgr.get()));
        m_area->AddPage(online = new VProfileOnlinePage(m_mgr.get()));
    }
    void TearDown() override
    {
        // The pages were built with a raw pointer to the manager, so the widgets go first and the
        // manager after them.
        m_area.reset();
        m_mgr.reset();
    }
    // Builds a profile from text without asking the catalogue, so it can carry an ID that the
    // catalogue lacks, such as 999. A baseId other than 0 makes it a recent profile derived from
    // that one.
    ProfilePtr Profile(int id, int baseId = 0)
    {
        ProfileFields fields;
        fields.id = id;
        fields.baseId = baseId;
        fields.name = QString("Offered %1").arg(id);
        return LoadProfileText(fields);
    }
    // A null profile gives -1, so a failed expectation prints a number instead of crashing the
    // test.
    static int Id(IProfile* p) { return p ? p->GetDesc()->GetID() : -1; }

    Catalogue m_cat;
    std::unique_ptr<ProfileNodeManager> m_mgr;
    std::unique_ptr<VProfileManagerWidget> m_area;
    VProfileFormatPage* format = nullptr;
    VProfileDevicePage* device = nullptr;
    VProfileEditorPage* editor = nullptr;
    VProfileLosslessPage* lossless = nullptr;
    VProfileOnlinePage* online = nullptr;
};

} // namespace

TEST_F(ProfileArea, PagesAreFilledFromTheCatalogue)
{
    EXPECT_EQ(m_area->GetCurrentPage(), format);
    EXPECT_EQ(Id(format->GetCurProfile()), 101);
    // The pointers are compared, not the IDs: the parameter panel has to edit the very object the
    // page holds.
    EXPECT_EQ(format->paramWidget()->currentProfile(), format->GetCurProfile());
    QComboBox* list = device->formatList();
    // The three entries are those of category 3, the first of the device kind. Profiles 401 and
    // 402 belong to the next category and stay out until it is chosen.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "Profile 301");
    EXPECT_EQ(list->itemText(2), "Profile 303");
    EXPECT_EQ(Id(device->GetCurProfile()), 301);
    EXPECT_EQ(Id(editor->GetCurProfile()), 501);
    EXPECT_EQ(Id(lossless->GetCurProfile()), 601);
    EXPECT_EQ(Id(online->GetCurProfile()), 701);
    EXPECT_EQ(online->formatList()->count(), 2);
    // Looked up by object name; renaming the widget would leave this null, and the loop below
    // dereferences it.
    auto* names = m_area->findChild<QListWidget*>("lstPageNames");
    QStringList texts;
    for (int i = 0; i < names->count(); ++i)
        texts << names->item(i)->text();
    EXPECT_EQ(texts, QStringList({"Common Format", "Device", "Editor", "Lossless", "Online"}));

    // Choosing another entry loads it and announces it once.
    QSignalSpy changed(m_area.get(), &VProfileManagerWidget::signal_CurProfileChanged);
    // Entry 0 (301) is current by now, so 1 is a real change; a combo box emits nothing when set
    // to the index it already has. The spy sits on the area, so the count also covers the way from
    // the page up to the area.
    list->setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Id(device->GetCurProfile()), 302);
    EXPECT_EQ(device->paramWidget()->currentProfile(), device->GetCurProfile());
}

// A current of -2 marks an offer that no page takes, where just the shown page is checked. It
// differs from the -1 that Id gives for a null profile.
struct OfferCase
{
    const char* what;
    int id;
    int baseId;
    VProfileMgrPageWidget::Function page;
    int current; // the ID the accepting page then holds
};

TEST_F(ProfileArea, OfferedProfileIsShownOnTheFirstPageThatAcceptsIt)
{
    // A recent profile is placed by its base, not by its own ID: 20005 goes to the format page
    // because 102 is a format profile, while 20006 is refused because its base 303 is a device
    // profile. A refused offer ends on the format page.
    const OfferCase cases[] = {
        {"format", 201, 0, VProfileMgrPageWidget::FUNC_FORMAT, 201},
        {"device", 302, 0, VProfileMgrPageWidget::FUNC_DEVICE, 302},
        {"editing program", 501, 0, VProfileMgrPageWidget::FUNC_EDITOR, 501},
        {"lossless", 602, 0, VProfileMgrPageWidget::FUNC_LOSSLESS, 602},
        {"online", 702, 0, VProfileMgrPageWidget::FUNC_ONLINE, 702},
        {"recent of a format", 20005, 102, VProfileMgrPageWidget::FUNC_FORMAT, 20005},
        {"recent of a device: no page takes it", 20006, 303, VProfileMgrPageWidget::FUNC_FORMAT, -2},
        {"hidden link: no page takes it", 402, 0, VProfileMgrPageWidget::FUNC_FORMAT, -2},
        {"unknown", 999, 0, VProfileMgrPageWidget::FUNC_FORMAT, -2},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the online page makes the format page a real result: a refused offer must
        // move the area there, not leave it where it was.
        m_area->swithPageByFuction(VProfileMgrPageWidget::FUNC_ONLINE);
        ProfilePtr offered = Profile(c.id, c.baseId);
        m_area->SetProfile(offered.get());
        VProfileMgrPageWidget* page = m_area->GetCurrentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetPageFution(), c.page);
        if (c.current != -2) {
            IProfile* held = page->GetCurProfile();
            EXPECT_NE(held, offered.get()); // a clone, the caller keeps its own
            EXPECT_EQ(Id(held), c.current);
        }
    }
    // Created after the loop so that both counts start at zero. The last case, the unknown ID,
    // left the format page showing.
    QSignalSpy pages(m_area.get(), &VProfileManagerWidget::signal_CurrentPageChanged);
    QSignalSpy profiles(m_area.get(), &VProfileManagerWidget::signal_CurProfileChanged);
    m_area->SetProfile(nullptr);
    EXPECT_EQ(m_area->GetCurrentPage(), format);
    EXPECT_EQ(pages.count(), 0); // the format page was shown already
    m_area->swithPageByFuction(VProfileMgrPageWidget::FUNC_LOSSLESS);
    ProfilePtr offered = Profile(102);
    m_area->SetProfile(offered.get());
    // The move to the lossless page is one change, and offering 102, which leads back to the
    // format page, is the second.
    EXPECT_EQ(pages.count(), 2);
    EXPECT_EQ(profiles.count(), 2);
    EXPECT_EQ(Id(format->GetCurProfile()), 102);

    // Pages that took offered profiles still announce each choice once.
    QSignalSpy deviceChoice(device, &VProfileMgrPageWidget::signal_CurProfileChanged);
    auto* deviceGrid = device->findChild<QTableWidget*>("tbwProfileCata");
    // The cell may be selected already, and selecting it again would emit nothing. Emptying the
    // selection first makes the next line a real change, and the count of 1 shows that the
    // emptying itself is not announced.
    deviceGrid->clearSelection();
    deviceGrid->item(0, 0)->setSelected(true);
    EXPECT_EQ(deviceChoice.count(), 1);
    // Index 2 of 301, 302, 303 is profile 303.
    device->formatList()->setCurrentIndex(2);
    EXPECT_EQ(deviceChoice.count(), 2);
    EXPECT_EQ(Id(device->GetCurProfile()), 303);
    QSignalSpy formatChoice(format, &VProfileMgrPageWidget::signal_CurProfileChanged);
    auto* grid = format->findChild<QTableWidget*>("tbwProfileCata");
    grid->clearSelection();
    // Column 1 of the first row is category 2, whose single profile is 201.
    grid->item(0, 1)->setSelected(true);
    EXPECT_EQ(formatChoice.count(), 1);
    EXPECT_EQ(Id(format->GetCurProfile()), 201);
}

// Locked settings: nothing on any page chooses or changes a profile, but
// the page names switch pages and the choosers stay usable for paging.
TEST_F(ProfileArea, LockedSettingsStillSwitchAndPagePages)
{
    QSignalSpy chosen(m_area.get(), &VProfileManagerWidget::signal_ProfileChosen);
    // A page offers its categories in a table or in a list. The return type is spelled out because
    // the two returns have different pointer types, which a lambda cannot deduce on its own.
    const auto chooser = [](VProfileMgrPageWidget* page) -> QAbstractItemView* {
        if (auto* grid = page->findChild<QTableWidget*>("tbwProfileCata"))
            return grid;
        return page->findChild<QListWidget*>("lstwProfileCata");
    };
    const QList<VProfileMgrPageWidget*> pages = {format, device, editor, lossless, online};
    // Taken before the lock, since locking overwrites the mode and unlocking has to bring back
    // each page's own.
    QList<QAbstractItemView::SelectionMode> modes;
    for (VProfileMgrPageWidget* page : pages)
        modes << chooser(page)->selectionMode();
    m_area->SetEnableSetting(false);
    EXPECT_FALSE(m_area->findChild<QFrame*>("frmOutputPath")->isEnabled());
    for (VProfileMgrPageWidget* page : pages) {
        SCOPED_TRACE(page->GetPageName().toStdString());
        EXPECT_TRUE(chooser(page)->isEnabled());
        EXPECT_EQ(chooser(page)->selectionMode(), QAbstractItemView::NoSelection);
        // The search goes down through nested widgets, so it reaches the boxes of the parameter
        // panel as well as a format list.
        for (QComboBox* box : page->findChildren<QComboBox*>())
            EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    }
    auto* names = m_area->findChild<QListWidget*>("lstPageNames");
    EXPECT_TRUE(names->isEnabled());
    names->item(2)->setSelected(true);
    EXPECT_EQ(m_area->GetCurrentPage(), editor);
    // This page was not there when the lock was set, so the area has to remember the lock and
    // apply it in AddPage.
    auto* late = new VProfileFormatPage(m_mgr.get());
    m_area->AddPage(late);
    EXPECT_FALSE(late->paramWidget()->isEnabled()) << "a page added while locked is locked";
    EXPECT_EQ(chosen.count(), 0);

    m_area->SetEnableSetting(true);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(chooser(pages[i])->selectionMode(), modes[i]) << "the chooser's own mode comes back";
    EXPECT_TRUE(format->paramWidget()->isEnabled());
    EXPECT_TRUE(device->formatList()->isEnabled());
    EXPECT_TRUE(late->paramWidget()->isEnabled());
    EXPECT_TRUE(m_area->findChild<QFrame*>("frmOutputPath")->isEnabled());
    // Unlocking enables the frame around the path, but the path field itself still takes no
    // typing.
    EXPECT_TRUE(m_area->findChild<QLineEdit*>("edtOutputPath")->isReadOnly());
}

// The grid has four columns and at least two rows, and cells without a category hold fillers.
// Eight categories fill two rows exactly; nine need a third, leaving 3 * 4 - 9 = 3 fillers and
// enabling the arrow.
TEST(ProfilePageGrid, RowsAndArrowsFollowTheCategoryCount)
{
    App();
    struct Case
    {
        int categories;
        int rows;
        bool arrows;
    } cases[] = {{0, 2, false}, {5, 2, false}, {8, 2, false}, {9, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.categories);
        Catalogue cat;
        QList<CatFields> lib;
        for (int i = 0; i < c.categories; ++i)
            lib << CatFields{i + 1, 2, {(i + 1) * 100 + 1}};
        // A device category that the format page must not count, so zero categories still means a
        // catalogue with something in it.
        lib << CatFields{50, 4, {5001}};
        cat.WriteLibrary(lib, 101);
        auto mgr = cat.Open();
        VProfileFormatPage page(mgr.get());
        // Called by hand because this page is not added to an area; the fixture above gets its
        // pages filled without such a call.
        page.initPageInfo();
        auto* grid = page.findChild<QTableWidget*>("tbwProfileCata");
        EXPECT_EQ(grid->rowCount(), c.rows);
        EXPECT_EQ(page.findChild<QToolButton*>("btnNext")->isEnabled(), c.arrows);
        int fillers = 0;
        // Each cell must hold an item, since the result of item() is used unchecked. A filler
        // carries -1 as its user data and has no flags, so it cannot be selected.
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int col = 0; col < 4; ++col)
                if (grid->item(r, col)->data(Qt::UserRole).toInt() == -1) {
                    ++fillers;
                    EXPECT_EQ(grid->item(r, col)->flags(), Qt::NoItemFlags);
                }
        EXPECT_EQ(fillers, c.rows * 4 - c.categories);
        if (c.categories == 0)
            EXPECT_EQ(page.GetCurProfile(), nullptr);
        else
            EXPECT_EQ(page.GetCurProfile()->GetDesc()->GetID(), 101);
    }
}

TEST(ProfilePageGrid, EmptyCategoryLeavesNoProfileInPageOrEditor)
{
    App();
    Catalogue cat;
    // The empty categories 1 and 3 come first in their kind, so both pages open on one with
    // nothing to load, although category 2 has a profile.
    cat.WriteLibrary({{1, 2, {}}, {2, 2, {201}}, {3, 4, {}}, {4, 4, {401}}}, 201);
    auto mgr = cat.Open();
    VProfileFormatPage format(mgr.get());
    format.initPageInfo();
    EXPECT_EQ(format.GetCurProfile(), nullptr);
    EXPECT_EQ(format.paramWidget()->currentProfile(), nullptr);
    auto* grid = format.findChild<QTableWidget*>("tbwProfileCata");
    grid->clearSelection();
    // Loads 201 first, so that going back to the empty category has a profile to drop from both
    // the page and its panel.
    grid->item(0, 1)->setSelected(true);
    ASSERT_NE(format.GetCurProfile(), nullptr);
    grid->clearSelection();
    grid->item(0, 0)->setSelected(true);
    EXPECT_EQ(format.GetCurProfile(), nullptr);
    EXPECT_EQ(format.paramWidget()->currentProfile(), nullptr);
    EXPECT_FALSE(format.paramWidget()->SaveSettingToCurProfile());

    VProfileDevicePage device(mgr.get());
    device.initPageInfo();
    EXPECT_EQ(device.formatList()->count(), 0);
    EXPECT_EQ(device.GetCurProfile(), nullptr);
    auto* deviceGrid = device.findChild<QTableWidget*>("tbwProfileCata");
    deviceGrid->clearSelection();
    deviceGrid->item(0, 1)->setSelected(true);
    EXPECT_EQ(device.GetCurProfile()->GetDesc()->GetID(), 401);
    deviceGrid->clearSelection();
    deviceGrid->item(0, 0)->setSelected(true);
    EXPECT_EQ(device.GetCurProfile(), nullptr);
    EXPECT_EQ(device.paramWidget()->currentProfile(), nullptr);
}

TEST(ProfilePageGrid, MissingOrUnreadableProfileFileLoadsNothing)
{
    App();
    Catalogue cat;
    cat.WriteLibrary({{1, 2, {101}}, {2, 2, {201}}, {3, 6, {301, 302}}}, 101);
    // The library still links 101 but its file is gone. Both files are spoiled before Open, so the
    // manager starts from the damaged catalogue.
    QFile::remove(cat.App("profile/101.xml"));
    Catalogue::Write(cat.App("profile/302.xml"), "<Profile><Desc ID=");
    auto mgr = cat.Open();
    VProfileFormatPage format(mgr.get());
    QSignalSpy announced(&format, &VProfileMgrPageWidget::signal_CurProfileChanged);
    format.initPageInfo();
    // The page does not fall back to 201 in the next category.
    EXPECT_EQ(format.GetCurProfile(), nullptr);
    EXPECT_EQ(format.paramWidget()->currentProfile(), nullptr);
    VProfileOnlinePage online(mgr.get());
    online.initPageInfo();
    ASSERT_EQ(online.formatList()->count(), 2);
    EXPECT_EQ(online.formatList()->itemText(1), "Link 302"); // unreadable: listed by its link name
    // Moving from the readable 301 to the broken 302 has to empty the page and its panel, not
    // leave 301 in them.
    online.formatList()->setCurrentIndex(1);
    EXPECT_EQ(online.GetCurProfile(), nullptr);
    EXPECT_EQ(online.paramWidget()->currentProfile(), nullptr);
}
