#pragma once

// The search window's place and size across runs, as the setting's text
// "x,y,width,height": the top-left corner of its frame on the desktop (what
// QWidget::pos() gives and move() takes) and the size of its client area.

#include <QList>
#include <QRect>
#include <optional>
#include <string>
#include <string_view>

namespace trevolin {

[[nodiscard]] std::string SavedFrameText(const QRect& frame);

// Nullopt for text that is no frame.
[[nodiscard]] std::optional<QRect> ParseSavedFrame(std::string_view text);

// What the window gets at start from the saved `text`: its size (raised to
// `least` when below it) and its place, which is none when no screen's
// available area (`areas`) holds enough of its title bar to grab it by.
// Nullopt when nothing usable is saved.
struct RestoredFrame {
    QSize size;
    std::optional<QPoint> place;
};
[[nodiscard]] std::optional<RestoredFrame> FrameToRestore(std::string_view text, QSize least,
                                                          const QList<QRect>& areas);

}  // namespace trevolin
