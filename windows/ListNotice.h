#pragma once

// A line of text in a list's own area, saying why the list is empty or
// shorter than it should be: centred in the space under the last row, or
// over the bottom of the list when the rows fill it. Unlike a row note it
// stays until it is given another text; an empty text hides it. Clicks go
// through it to the list, unless it holds a link.

#include <QLabel>
#include <functional>

class QAbstractItemView;

namespace trevolin {

class ListNotice : public QLabel {
  public:
    explicit ListNotice(QAbstractItemView* list);

    void Show(const QString& text);
    // `text` followed by a link saying `action`, which calls `act` when
    // clicked or activated from the keyboard. While it has the link, the
    // notice takes the clicks that land on it.
    void Show(const QString& text, const QString& action, std::function<void()> act);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Follows the rows: under the last one, inside the list.
    void Place();


    QAbstractItemView* list_;
    std::function<void()> act_;  // the link's, while it has one
};

}  // namespace trevolin
