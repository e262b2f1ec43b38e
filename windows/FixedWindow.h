#pragma once

// What both windows share: a size of the layout (fixed, or the least the user
// may make it), the layout's font, Esc (EscapePressed) closes the window, and
// a left-button press on the window's own background drags it. An Esc meant
// for a popup that has just closed by itself is not the window's (EscapeGuard).

#include <QPoint>
#include <QWidget>

namespace trevolin {

class EscapeGuard;

class FixedWindow : public QWidget {
  public:
    enum class Sizing {
        Fixed,       // always `size`
        Enlargeable  // `size` at first and at least
    };

    FixedWindow(QSize size, Qt::WindowFlags flags, Sizing sizing = Sizing::Fixed);

    // What tells the window's Esc from one meant for a popup that just closed.
    [[nodiscard]] EscapeGuard* Escapes() const { return escapeGuard_; }

  protected:
    // Esc anywhere in the window that nothing in it takes for itself; closes
    // the window.
    virtual void EscapePressed();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    EscapeGuard* escapeGuard_;
    bool dragging_ = false;
    QPoint grabOffset_;
};

}  // namespace trevolin
