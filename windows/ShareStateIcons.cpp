/*
 * Paints a 16-pixel picture for each share state and caches it, so a state's icon is built once
 * and then handed out again. ShareStateIcon turns the state into an array slot and calls Make only
 * for a slot not yet built. Make chooses the drawing for the state and passes it to Draw, which
 * gives every drawing a fresh transparent, antialiased pixmap. Pen and Letter are helpers shared
 * by several drawings. Resolving and Checking share one picture, and so do NoLink and
 * DetailFailed.
 */
#include "windows/ShareStateIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <cmath>
#include <functional>

namespace trevolin {
namespace {

// Every drawing's coordinates assume this 16-pixel square, with its centre at (8, 8).
constexpr int kSize = 16;

QPixmap Draw(const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return pixmap;
}

// Round caps and joins soften the ends and corners of the short white strokes at this small size.
QPen Pen(const QColor& colour, qreal width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Leaves the painter's font and pen changed, so anything drawn after it inherits the bold 11-pixel
// font and the letter's colour.
void Letter(QPainter& painter, const QColor& colour, const QString& letter, const QRectF& box) {
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, letter);
}

// Every named state returns from its case, so the null icon at the end is reached only for a value
// outside those cases.
QIcon Make(ShareState state) {
    switch (state) {
        case ShareState::Unresolved:  // nothing drawn, but the place is taken
            // The transparent pixmap is not null, so the row still shows an icon-sized gap instead
            // of no decoration.
            return QIcon(Draw([](QPainter&) {}));
        case ShareState::Resolving:
        case ShareState::Checking:  // a ring of dots: something is on its way
            return QIcon(Draw([](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(128, 128, 128));
                for (int i = 0; i < 8; ++i) {
                    // The step is π/4, so the eight dots sit every 45° on a circle of radius 5.5
                    // around (8, 8). For example, i = 2 gives (8, 13.5), the bottom, because y
                    // grows downward.
                    const qreal angle = i * 3.14159265 / 4;
                    p.drawEllipse(QPointF(8 + 5.5 * std::cos(angle), 8 + 5.5 * std::sin(angle)),
                                  1.3, 1.3);
                }
            }));
        case ShareState::Alive:  // a green disc with a check mark
            return QIcon(Draw([](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(34, 139, 34));
                p.drawEllipse(QRectF(1, 1, 14, 14));
                p.setPen(Pen(Qt::white, 2));
                p.drawPolyline(
                    std::array{QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}.data(), 3);
            }));
        case ShareState::Reachable:  // a blue diamond
            return QIcon(Draw([](QPainter& p) {
                p.setPen(Pen(QColor(30, 90, 200), 1.5));
                p.setBrush(QColor(120, 170, 240));
                p.drawPolygon(
                    std::array{QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)}
                        .data(),
                    4);
            }));
        case ShareState::Dead:  // a red square with a cross
            return QIcon(Draw([](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(200, 30, 30));
                p.drawRoundedRect(QRectF(1, 1, 14, 14), 2.5, 2.5);
                p.setPen(Pen(Qt::white, 2));
                p.drawLine(QPointF(5, 5), QPointF(11, 11));
                p.drawLine(QPointF(11, 5), QPointF(5, 11));
            }));
        case ShareState::NeedsCode:  // an orange padlock
            return QIcon(Draw([](QPainter& p) {
                p.setPen(Pen(QColor(200, 120, 0), 1.8));
                p.setBrush(Qt::NoBrush);
                // Angles are in sixteenths of a degree, so 0 to 180·16 draws the upper half of the
                // 7×9 ellipse as the shackle, and the two lines below extend its legs to the body.
                p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
                p.drawLine(QPointF(4.5, 6), QPointF(4.5, 7.5));
                p.drawLine(QPointF(11.5, 6), QPointF(11.5, 7.5));
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(230, 150, 20));
                // The body is drawn last so that it covers the shackle's feet.
                p.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
            }));
        case ShareState::Unknown:  // a grey circle with a question mark
            return QIcon(Draw([](QPainter& p) {
                p.setPen(Pen(QColor(110, 110, 110), 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
                Letter(p, QColor(90, 90, 90), QStringLiteral("?"), QRectF(0, 0, kSize, kSize));
            }));
        case ShareState::NoLink:
        case ShareState::DetailFailed:  // a warning triangle
            return QIcon(Draw([](QPainter& p) {
                QPainterPath triangle;
                triangle.moveTo(8, 1.5);
                triangle.lineTo(15, 14.5);
                triangle.lineTo(1, 14.5);
                triangle.closeSubpath();
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(235, 170, 0));
                p.drawPath(triangle);
                // A box from y = 3 with height 12 centres the mark at y = 9, below the icon's
                // centre and in the wider part of the triangle.
                Letter(p, Qt::black, QStringLiteral("!"), QRectF(0, 3, kSize, 12));
            }));
    }
    return {};
}

}  // namespace

QIcon ShareStateIcon(ShareState state) {
    // Drawn once per state, on the window thread.
    static std::array<QIcon, static_cast<std::size_t>(ShareState::DetailFailed) + 1> icons;
    // The slot count assumes DetailFailed is the last state. The statics have no lock, so every
    // call must come from one thread.
    static std::array<bool, icons.size()> made{};
    const auto index = static_cast<std::size_t>(state);
    // A value past the last slot gets a null icon, which StateIconProxy turns into no decoration.
    if (index >= icons.size()) return {};
    if (!made[index]) {
        icons[index] = Make(state);
        made[index] = true;
    }
    return icons[index];
}

}  // namespace trevolin
