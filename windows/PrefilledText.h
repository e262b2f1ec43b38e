#pragma once

// A box that opens holding a text of the program's own (the keyword box's
// "C语言") has it selected the first time it takes the focus, by the mouse
// or the keyboard, so that what the user types replaces it. Only that once,
// and only while the box still holds that text.

#include <QObject>
#include <QString>

class QLineEdit;

namespace trevolin {

class PrefilledText final : public QObject {
    Q_OBJECT

  public:
    // Owned by `box`; the text is the one the box holds now.
    explicit PrefilledText(QLineEdit* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* box_;
    QString prefilled_;
};

}  // namespace trevolin
