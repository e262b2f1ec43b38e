#pragma once

// Tooltips of text that came from a page or a server. Qt shows a tooltip
// that looks like markup as rich text; these show every character as it is.

#include <QString>

class QAbstractItemView;

namespace trevolin {

// `text` as a tooltip that shows it as it stands: unchanged when Qt would
// take it as plain text anyway, else escaped inside a paragraph that keeps
// its line breaks.
[[nodiscard]] QString PlainToolTip(const QString& text);

// Shows the tooltips of `view`'s items through PlainToolTip.
void ShowPlainToolTips(QAbstractItemView* view);

}  // namespace trevolin
