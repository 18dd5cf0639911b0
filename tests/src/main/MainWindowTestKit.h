#pragma once

// What the main window tests share: the build's profile catalogue beside the
// program, and a drag of library items dropped on the timeline's track as the
// user does it.

#include "../MainPages/GuiTestApp.h"

#include "SourcePage/vtrackview.h"
#include "dialogs/VRichMessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>
#include <unistd.h>

namespace MainWindowTest {

// The profile catalogue lies beside the program, as the build lays it out.
inline void ShipFromBuild(const QString& name)
{
    const QString target = QCoreApplication::applicationDirPath() + "/" + name;
    if (QFileInfo::exists(target))
        return;
    const QString temp = target + ".part" + QString::number(getpid());
    MediaTest::Run("cp -r '" + std::string(FABLECUT_BIN_DIR) + "/" + name.toStdString() + "' '" + temp.toStdString() +
                   "'");
    if (::rename(temp.toLocal8Bit().constData(), target.toLocal8Bit().constData()) != 0)
        MediaTest::Run("rm -rf '" + temp.toStdString() + "'");
}

// Drags `payload` onto the track at the clips' row from its start and drops
// it there: enter, move, drop.
inline void DropOnTrack(VTrackView* track, const QMimeData* payload)
{
    const QPoint at = track->mapFromScene(QPointF(0.0, 40.0));
    QDragEnterEvent enter(at, Qt::CopyAction, payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(track->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(track->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(track->viewport(), &drop);
}

// What one box of the program showed and how it ended.
struct SeenBox
{
    QString name;
    QString text; // caption and rich text, as plain text
    QString title;
    int icon = -1;                    // the program's box's QMessageBox::Icon; -1 another dialog
    QWidget* owner = nullptr;         // the window the box belongs to
    bool ownedByWindowSystem = false; // its window is a transient of the owner's
    bool isDialog = false;
    bool stayedModal = false; // still shown and modal after a click on its owner
    bool answered = false;    // the user's keys or clicks closed it
};

// Answers the program's message boxes as a user does: each box that shows is
// handed once to `answer`, which ends it with keys or clicks. A box the
// answer did not close is closed by force on the next look, so that a test
// of a broken key never hangs; it is then recorded as not answered.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(std::function<void(QDialog*)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(30);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    QList<SeenBox> boxes;

    // Return and Escape as the user types them, where the focus is.
    static void Key(QDialog* box, Qt::Key key)
    {
        QWidget* at = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(at, key);
    }

private:
    void Look()
    {
        for (int i = 0; i < m_open.size(); ++i) {
            if (m_open[i].isNull() || !m_open[i]->isVisible()) {
                if (m_index[i] >= 0)
                    boxes[m_index[i]].answered = true;
                m_open.removeAt(i);
                m_index.removeAt(i);
                --i;
            } else {
                m_open[i]->done(QDialog::Rejected);
                m_index[i] = -1;
            }
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QDialog*>(w);
            if (!box || !box->isVisible() || !w->inherits("VRichMessageBox"))
                continue;
            bool known = false;
            for (const QPointer<QDialog>& open : m_open)
                known = known || open == box;
            if (known)
                continue;
            SeenBox seen;
            seen.name = box->objectName();
            seen.title = box->windowTitle();
            if (auto* own = qobject_cast<VRichMessageBox*>(box))
                seen.icon = own->icon();
            if (auto* caption = box->findChild<QLabel*>("lblCaption"); caption && caption->isVisibleTo(box))
                seen.text = caption->text();
            if (auto* rich = box->findChild<QTextBrowser*>("edtRich"); rich && rich->isVisibleTo(box))
                seen.text += rich->toPlainText();
            seen.owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            seen.isDialog = box->windowType() == Qt::Dialog;
            seen.ownedByWindowSystem = seen.owner && box->windowHandle() &&
                                       box->windowHandle()->transientParent() == seen.owner->windowHandle();
            if (seen.owner && seen.owner->windowHandle()) {
                // A click on the window behind, through the window system:
                // the box stays shown and modal.
                QTest::mouseClick(seen.owner->windowHandle(), Qt::LeftButton, {},
                                  QPoint(seen.owner->width() / 2, seen.owner->height() / 2));
                seen.stayedModal = box->isVisible() && QApplication::activeModalWidget() == box;
            }
            boxes << seen;
            m_open << box;
            m_index << boxes.size() - 1;
            m_answer(box);
        }
    }

    std::function<void(QDialog*)> m_answer;
    QList<QPointer<QDialog>> m_open;
    QList<int> m_index;
    QTimer m_timer;
};

} // namespace MainWindowTest
