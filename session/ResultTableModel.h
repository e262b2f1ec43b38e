#pragma once

// A result list's model: a copy of rows of the session (the page shown, or
// every row loaded), kept up to date by the session. A view, or a proxy
// between it and this model, maps its rows back through this model, so
// sorting or filtering never changes which row an action acts on.

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "session/ResultSession.h"

namespace trevolin {

class ResultTableModel final : public QAbstractTableModel {
  public:
    static constexpr int kColumns = 4;
    // The row's ShareState as an int, for the view to draw.
    static constexpr int kShareStateRole = trevolin::kShareStateRole;
    // Where its source lists the row, as one number that sorts in their
    // order, the site's rows first (qlonglong); 0 for a row listed no more.
    static constexpr int kSiteOrderRole = trevolin::kOrderRole;
    // The share link as it opens (QByteArray, empty while unknown), the net
    // disk's id and the name of the row's source.
    static constexpr int kOpenLinkRole = trevolin::kOpenLinkRole;
    static constexpr int kCloudRole = trevolin::kCloudRole;
    static constexpr int kSourceRole = trevolin::kSourceRole;

    explicit ResultTableModel(QObject* parent = nullptr);

    // A new page: its rows and the text of every row's column 0.
    void Replace(std::vector<ResultEntry> rows, const QString& rowName);
    // More rows after the last.
    void Append(std::vector<ResultEntry> rows);
    // What column 0 of every row says.
    void SetRowName(const QString& rowName);
    // What is known of the row changed (its tooltip, its state).
    void ChangeRow(int row, const ResultEntry& entry);
    // Null for a row that is not listed.
    [[nodiscard]] const ResultEntry* Row(int row) const;
    // kSiteOrderRole of a row: 0 for a row listed no more.
    [[nodiscard]] static qlonglong OrderOf(const ResultEntry& row);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

    // "3 分钟前": how long ago a time since the epoch was, for a tooltip.
    [[nodiscard]] static QString Ago(qint64 thenMs, qint64 nowMs);

  private:
    std::vector<ResultEntry> rows_;
    QString rowName_;
};

}  // namespace trevolin
