#pragma once

// The user's input on the timeline's track, sent to the window that holds
// it as real mouse and key events: the track's fixtures (the timeline panel
// alone, the main window) give their window and the place of a time on it.

#include "SourcePage/vtrackview.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace TrackInput {

// A click at `at` in `window`, the pointer moved there first as a hand does.
inline void Click(QWindow* window, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::mouseMove(window, at);
    QTest::mouseClick(window, button, mods, at);
}

// Clicks the open context menu's item `action` (its place among the track's
// actions), as the user chooses it.
inline void Choose(VTrackView* track, int action)
{
    QMenu* menu = track->popupMenu();
    ASSERT_TRUE(menu->isVisible());
    QAction* act = track->popupActions()[action];
    ASSERT_TRUE(act->isEnabled()) << act->text().toStdString();
    const QPoint at = menu->actionGeometry(act).center();
    QTest::mouseMove(menu->windowHandle(), at);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(menu->isVisible());
}

} // namespace TrackInput
