#pragma once

// The search window's controls as plain Qt builds them: the same group box,
// labels, line edits, buttons and a QTableWidget with the same headings, in
// the same fonts, places and texts, with nothing behind them. Start-up of the
// client is measured against showing this.

#include <memory>

class QWidget;

namespace trevolin::bench {

std::unique_ptr<QWidget> BuildBareControls();

}  // namespace trevolin::bench
