#pragma once

// The wheel changes a setting's list or number only once the user has given
// it the focus (a click, Tab). Scrolled over on the way down the page, the
// list keeps its value and the wheel goes on to what holds it, so that no
// task's setting changes without a click, key or value aimed at it.

#include <QObject>

class QWidget;

class WheelNeedsFocus : public QObject
{
    Q_OBJECT
public:
    // Every combo box and spin box under `root`, those there now, takes the
    // focus on a click or Tab and the wheel only while it has it.
    static void Apply(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    using QObject::QObject;
};
