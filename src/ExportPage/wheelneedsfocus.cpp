#include "wheelneedsfocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

void WheelNeedsFocus::Apply(QWidget* root)
{
    if (!root)
        return;
    auto* filter = root->findChild<WheelNeedsFocus*>(QString(), Qt::FindDirectChildrenOnly);
    if (!filter)
        filter = new WheelNeedsFocus(root);
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractSpinBox*>(w))
            continue;
        w->setFocusPolicy(Qt::StrongFocus);
        // Installed once: a second install would only move it to the front.
        w->removeEventFilter(filter);
        w->installEventFilter(filter);
    }
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::Wheel)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // An editable list's field holds the focus for it.
    if (!w || w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()))
        return false;
    // Left unaccepted, the wheel goes on to the page that holds the list.
    e->ignore();
    return true;
}
