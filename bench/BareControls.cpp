/*
 * Builds a fixed-size, always-on-top tool window that holds the search window's controls as plain
 * Qt widgets, with no behaviour connected, so that start-up can be timed against it. Every control
 * is a child of one group box and sits at absolute pixel coordinates set through Place. BoldFont
 * supplies the bold text of the fields that use it, and LinkLabel makes the two coloured labels.
 * The caller owns the returned window and needs a QApplication.
 */
#include "bench/BareControls.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace trevolin::bench {
namespace {

// The size is set in pixels, not points, so the text height fits the fixed pixel layout whatever
// the screen's DPI.
QFont BoldFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    return font;
}

// Sets the geometry relative to the parent and returns the same pointer with its own type, so a
// call such as setFont can be chained onto it.
template <class Widget>
Widget* Place(Widget* widget, int x, int y, int width, int height) {
    widget->setGeometry(x, y, width, height);
    return widget;
}

// The colour goes into the palette's WindowText role, which QLabel draws its text with; the
// pointing-hand cursor only looks like a link, since no click handling is attached.
QLabel* LinkLabel(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

// CustomizeWindowHint with only title, system menu and close hints leaves out the minimise and
// maximise buttons.
std::unique_ptr<QWidget> BuildBareControls() {
    const QSize size(706, 346);
    auto window = std::make_unique<QWidget>(
        nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                     Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                     Qt::WindowStaysOnTopHint);
    window->setFixedSize(size);
    // The font the client picks for its layout on a machine with the
    // install script's CJK font, written down rather than worked out.
    QFont layoutFont(QStringLiteral("WenQuanYi Micro Hei"));
    layoutFont.setPixelSize(11);
    window->setFont(layoutFont);
    window->setWindowTitle(QStringLiteral(
        "Trevolin_V1.0版本_联系软件作者;By_Halvane_获取_QQ：1234567890 QQ：2345678901"));

    auto* group =
        Place(new QGroupBox(QStringLiteral("全网资源搜索神器"), window.get()), 2, 4, 702, 340);
    Place(new QLabel(QStringLiteral("请输入需要查找的资源内容："), group), 22, 20, 152, 32);
    Place(new QLineEdit(QStringLiteral("C语言"), group), 190, 20, 352, 32)->setFont(BoldFont(19));
    Place(new QPushButton(QStringLiteral("全网搜索资源"), group), 545, 20, 149, 32);

    auto* table = Place(new QTableWidget(0, 4, group), 3, 58, 691, 186);
    table->setHorizontalHeaderLabels({QStringLiteral("资源名称"), QStringLiteral("会员名称"),
                                      QStringLiteral("资源分享地址"),
                                      QStringLiteral("资源所属会员网盘全部资源")});
    // 160 + 160 + 180 + 180 = 680 pixels, which fits inside the 691-pixel-wide table.
    const int widths[] = {160, 160, 180, 180};
    for (int i = 0; i < 4; ++i) table->setColumnWidth(i, widths[i]);
    table->setFont(BoldFont(12));
    table->verticalHeader()->setVisible(false);
    // Each row is the font's line height plus 6 pixels.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);

    // These labels are created without text and only take up their place.
    Place(new QLabel(group), 14, 251, 272, 24);
    Place(new QLabel(QStringLiteral("当前找到资源数为："), group), 14, 276, 191, 34);
    Place(new QLabel(QStringLiteral("跳转到第"), group), 230, 278, 56, 32);
    Place(new QLineEdit(group), 302, 276, 40, 32);
    Place(new QLabel(QStringLiteral("页"), group), 358, 276, 16, 34);
    Place(new QPushButton(QStringLiteral("跳转"), group), 382, 276, 32, 32);
    Place(new QLabel(group), 424, 276, 163, 32)->setFont(BoldFont(12));
    Place(new QPushButton(QStringLiteral("下一页资源"), group), 598, 271, 96, 32);
    Place(LinkLabel(QStringLiteral("联系并添加作者"), QColor(255, 0, 0), group), 18, 314, 96, 16);
    Place(LinkLabel(QStringLiteral("获取更多更好玩儿的软件作者群"), QColor(0, 0, 255), group), 127,
          314, 176, 16);

    // primaryScreen can be null; the window then keeps its default position. On a 1920 x 1040
    // available area, the centre (960, 520) minus (353, 173) puts the top-left corner at (607,
    // 347).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->availableGeometry().center() -
                     QPoint(size.width() / 2, size.height() / 2));
    }
    return window;
}

}  // namespace trevolin::bench
