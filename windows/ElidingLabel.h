#pragma once

#include <QLabel>

namespace trevolin {

// A label that ends each line of its text too wide for it with "…" instead
// of cutting it off mid-character; text() stays the whole text.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The text as drawn.
    [[nodiscard]] QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRect TextArea() const;
};

}  // namespace trevolin
