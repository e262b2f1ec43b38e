#include "windows/SavedFrame.h"

#include <algorithm>
#include <charconv>

namespace trevolin {
namespace {

// The title bar's height, about that of the usual desktops.
constexpr int kTitleBarHeight = 25;
// How much of the title bar must lie on a screen for the user to grab it.
constexpr QSize kGrip{100, 10};

// Reads an int from the front of `text` and the separator after it, if any.
std::optional<int> TakeInt(std::string_view& text, bool last) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
    if (last) return text.empty() ? std::optional(value) : std::nullopt;
    if (text.empty() || text.front() != ',') return std::nullopt;
    text.remove_prefix(1);
    return value;
}

bool TitleBarCanBeGrabbed(const QRect& frame, const QList<QRect>& areas) {
    const QRect titleBar(frame.topLeft(), QSize(frame.width(), kTitleBarHeight));
    const QSize grip(std::min(kGrip.width(), frame.width()), kGrip.height());
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) {
        const QRect onScreen = area.intersected(titleBar);
        return onScreen.width() >= grip.width() && onScreen.height() >= grip.height();
    });
}

}  // namespace

std::string SavedFrameText(const QRect& frame) {
    return std::to_string(frame.x()) + ',' + std::to_string(frame.y()) + ',' +
           std::to_string(frame.width()) + ',' + std::to_string(frame.height());
}

std::optional<QRect> ParseSavedFrame(std::string_view text) {
    const std::optional<int> x = TakeInt(text, false);
    if (!x) return std::nullopt;
    const std::optional<int> y = TakeInt(text, false);
    if (!y) return std::nullopt;
    const std::optional<int> width = TakeInt(text, false);
    if (!width) return std::nullopt;
    const std::optional<int> height = TakeInt(text, true);
    if (!height || *width <= 0 || *height <= 0) return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

std::optional<RestoredFrame> FrameToRestore(std::string_view text, QSize least,
                                            const QList<QRect>& areas) {
    std::optional<QRect> frame = ParseSavedFrame(text);
    if (!frame) return std::nullopt;
    frame->setSize(frame->size().expandedTo(least));
    // A place on no screen is forgotten; the size the user chose is not.
    if (!TitleBarCanBeGrabbed(*frame, areas)) return RestoredFrame{frame->size(), std::nullopt};
    return RestoredFrame{frame->size(), frame->topLeft()};
}

}  // namespace trevolin
