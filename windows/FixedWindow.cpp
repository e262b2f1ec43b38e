#include "windows/FixedWindow.h"

#include <QMouseEvent>
#include <QShortcut>
#include <QWindow>

#include "windows/EscapeGuard.h"
#include "windows/LayoutFont.h"

namespace trevolin {

// Sets a window's size rule and font, and sends a window-wide Esc through the EscapeGuard before
// EscapePressed. A left-button press on the background drags the window, by the window manager's
// move where it is offered, otherwise by following the mouse from press to release.
FixedWindow::FixedWindow(QSize size, Qt::WindowFlags flags, Sizing sizing)
    : QWidget(nullptr, flags), escapeGuard_(new EscapeGuard(this)) {
    if (sizing == Sizing::Fixed) {
        setFixedSize(size);
    } else {
        setMinimumSize(size);
        resize(size);
    }
    setFont(LayoutFont());
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With WindowShortcut, Esc fires anywhere in the window that no child claims first.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (!escapeGuard_->Swallows()) EscapePressed();
    });
}

void FixedWindow::EscapePressed() { close(); }

void FixedWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Let the window manager move the window as from its title bar; where it
    // cannot, follow the mouse ourselves.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    // Example: frame at (100,100) and press at (130,110) give offset (30,10); the pointer at
    // (200,150) then moves the frame to (170,140).
    grabOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void FixedWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - grabOffset_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void FixedWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Any button's release ends a drag.
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace trevolin
