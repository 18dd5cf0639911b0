/*
 * A line edit that looks like a label until a left double click turns it into an editor. Having
 * the focus is the whole rename state: painting and the context menu ask hasFocus(), and losing
 * the focus ends the rename. Start, end, row selection and row menu go out as signals, and the
 * renaming itself is left to whoever listens.
 */
#include "vmoutputtasknameedt.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

VMOutputTaskNameEdt::VMOutputTaskNameEdt(QWidget* parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QLineEdit::returnPressed, this, &VMOutputTaskNameEdt::slot_returnKeyPress);
}

void VMOutputTaskNameEdt::setTaskNameEdt(QString name)
{
    clear();
    setText(name);
    setToolTip(name);
}

void VMOutputTaskNameEdt::slot_returnKeyPress()
{
    // Enter only drops the focus; focusOutEvent then reports the end, so it is sent once.
    clearFocus();
}

void VMOutputTaskNameEdt::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        emit signal_reNameTaskItem();
        // ClickFocus lets the mouse place the cursor during the rename but keeps the field out of
        // the Tab order.
        setFocusPolicy(Qt::ClickFocus);
        setFocus(Qt::MouseFocusReason);
        selectAll();
    }
    QLineEdit::mouseDoubleClickEvent(e);
}

void VMOutputTaskNameEdt::focusOutEvent(QFocusEvent* e)
{
    emit signal_reNameTaskItemFinished();
    setFocusPolicy(Qt::NoFocus);
    QLineEdit::focusOutEvent(e);
}

void VMOutputTaskNameEdt::mousePressEvent(QMouseEvent* e)
{
    QLineEdit::mousePressEvent(e);
    emit signal_selectedOutputTaskItem();
}

void VMOutputTaskNameEdt::mouseMoveEvent(QMouseEvent* e)
{
    setCursor(Qt::ArrowCursor);
    QLineEdit::mouseMoveEvent(e);
}

void VMOutputTaskNameEdt::contextMenuEvent(QContextMenuEvent* e)
{
    // Only a name being renamed offers the text field's own menu.
    if (hasFocus()) {
        QLineEdit::contextMenuEvent(e);
        return;
    }
    e->accept();
    emit signal_rowMenuRequested(e->globalPos());
}

void VMOutputTaskNameEdt::paintEvent(QPaintEvent* e)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // Two extra pixels go on each side: a contents width of 100 without text margins leaves 96 for
    // the name.
    area.adjust(margins.left() + 2, margins.top(), -margins.right() - 2, -margins.bottom());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}
