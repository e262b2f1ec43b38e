#include "windows/KeywordDropDown.h"

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QStringListModel>
#include <algorithm>

#include "session/KeywordHistory.h"
#include "windows/EscapeGuard.h"

namespace trevolin {
namespace {

// As many entries as fit without a scroll bar; more scroll.
constexpr int kVisibleEntries = 7;
// The box's own family, at a size that reads easily beside its big bold text.
constexpr int kEntryPixelSize = 16;

}  // namespace

KeywordDropDown::KeywordDropDown(QLineEdit* box, KeywordHistory* history)
    // A tooltip-like window: shown without activation, never grabbing the
    // mouse, so the box keeps the focus and clicks elsewhere arrive as they are.
    : QFrame(box->window(), Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      box_(box),
      history_(history),
      list_(new QListView(this)),
      entries_(new QStringListModel(this)) {
    setObjectName(QStringLiteral("keywordHistory"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // A window of its own inherits no font from the box's window: name the
    // family the box is drawn in.
    QFont font;
    font.setFamilies({box_->fontInfo().family()});
    font.setPixelSize(kEntryPixelSize);
    setFont(font);

    list_->setModel(entries_);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    // The entry under the pointer is marked without becoming the one Enter
    // searches: a pointer resting where the drop-down opens chooses nothing.
    list_->setStyleSheet(
        QStringLiteral("QListView::item:hover { background: palette(midlight); }"));
    list_->setGeometry(contentsRect());

    connect(box_, &QLineEdit::textEdited, this, &KeywordDropDown::Offer);
    connect(list_, &QListView::clicked, this, &KeywordDropDown::Choose);
    // Every change of the history (a search, Delete, 清除搜索历史) shows at once.
    const QAbstractItemModel* keywords = history_->Model();
    const auto refill = [this] {
        if (isVisible()) Refill(list_->currentIndex().row());
    };
    connect(keywords, &QAbstractItemModel::rowsInserted, this, refill);
    connect(keywords, &QAbstractItemModel::rowsRemoved, this, refill);
    connect(keywords, &QAbstractItemModel::rowsMoved, this, refill);
    connect(keywords, &QAbstractItemModel::dataChanged, this, refill);
    connect(keywords, &QAbstractItemModel::modelReset, this, refill);
}

QStringList KeywordDropDown::Entries() const { return entries_->stringList(); }

void KeywordDropDown::Offer(const QString& typed) {
    typed_ = typed;
    Refill(-1);
}

void KeywordDropDown::Refill(int row) {
    const QStringList matching = history_->Matching(typed_);
    if (matching.isEmpty()) {
        hide();
        return;
    }
    entries_->setStringList(matching);
    if (row >= 0) list_->setCurrentIndex(entries_->index(std::min(row, entries_->rowCount() - 1)));
    PlaceUnderBox();
    show();
}

void KeywordDropDown::PlaceUnderBox() {
    const int rows = std::min(entries_->rowCount(), kVisibleEntries);
    const int height = rows * list_->sizeHintForRow(0) + 2 * frameWidth();
    QPoint at = box_->mapToGlobal(QPoint(0, box_->height()));
    // Above the box where the screen ends below it.
    if (const QScreen* screen = box_->screen();
        screen != nullptr && at.y() + height > screen->availableGeometry().bottom()) {
        at = box_->mapToGlobal(QPoint(0, -height));
    }
    setGeometry(QRect(at, QSize(box_->width(), height)));
    list_->setGeometry(contentsRect());
}

void KeywordDropDown::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    qApp->installEventFilter(this);
}

void KeywordDropDown::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
    if (closingByUser_) return;
    auto* guard = box_->window()->findChild<EscapeGuard*>(QString(), Qt::FindDirectChildrenOnly);
    if (guard != nullptr) guard->PopupClosedByItself();
}

void KeywordDropDown::CloseByUser() {
    closingByUser_ = true;
    hide();
    closingByUser_ = false;
}

bool KeywordDropDown::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress: {
            // Closes, and the press goes on to do its own job.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget != this && !isAncestorOf(widget)) hide();
            break;
        }
        case QEvent::ShortcutOverride:
            // Esc closes the drop-down, not the window: the key is claimed
            // before the window's Esc shortcut sees it.
            if (watched == box_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (watched == box_) return HandleKey(static_cast<QKeyEvent*>(event)->key());
            break;
        case QEvent::FocusOut:
            if (watched == box_) hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            if (watched == box_->window()) hide();
            break;
        default:
            break;
    }
    return false;
}

bool KeywordDropDown::HandleKey(int key) {
    const int page = std::max(1, std::min(entries_->rowCount(), kVisibleEntries) - 1);
    switch (key) {
        case Qt::Key_Down:
            MoveCursor(1);
            return true;
        case Qt::Key_Up:
            MoveCursor(-1);
            return true;
        case Qt::Key_PageDown:
            MoveCursor(page);
            return true;
        case Qt::Key_PageUp:
            MoveCursor(-page);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (list_->currentIndex().isValid()) {
                Choose(list_->currentIndex());
                return true;
            }
            CloseByUser();  // the box searches what was typed
            return false;
        case Qt::Key_Escape:
            CloseByUser();
            return true;
        case Qt::Key_Delete:
            if (!list_->currentIndex().isValid()) return false;  // deletes in the box
            ForgetEntryUnderCursor();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            CloseByUser();
            return false;
        default:
            return false;
    }
}

void KeywordDropDown::MoveCursor(int rows) {
    const int current = list_->currentIndex().row();
    const int last = entries_->rowCount() - 1;
    // Up from the first entry leaves the list: the box holds what was typed.
    if (current == 0 && rows < 0) {
        list_->setCurrentIndex({});
        list_->clearSelection();
        box_->setText(typed_);
        return;
    }
    const int row = current < 0 ? (rows > 0 ? 0 : last) : std::clamp(current + rows, 0, last);
    const QModelIndex entry = entries_->index(row);
    list_->setCurrentIndex(entry);
    // The box shows the entry under the cursor, which Enter searches.
    box_->setText(entry.data().toString());
}

void KeywordDropDown::Choose(const QModelIndex& entry) {
    if (!entry.isValid()) return;
    const QString keyword = entry.data().toString();
    box_->setText(keyword);
    CloseByUser();
    emit chosen(keyword);
}

void KeywordDropDown::ForgetEntryUnderCursor() {
    // The history's change refills the list, the cursor on the entry that
    // took the removed one's place.
    history_->Forget(list_->currentIndex().data().toString());
    const QModelIndex current = list_->currentIndex();
    box_->setText(isVisible() && current.isValid() ? current.data().toString() : typed_);
}

}  // namespace trevolin
