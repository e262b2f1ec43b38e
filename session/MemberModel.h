#pragma once

// The member list's model: every share of one member page with what is
// known of it. The member window binds a view to it and opens or copies the
// link as it opens, never the text a cell shows.

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "session/ShareState.h"
#include "text/Text.h"

namespace trevolin {

// One share of the member list.
struct MemberEntry {
    QString name;       // as the page gives it, every character kept
    QString linkShown;  // the link as the page gives it
    Text link;          // the same link as it goes on the wire
    Text openLink;      // as it opens and is copied: with its code where the cloud takes it
    Text code;          // the code the link carries; empty when none
    QString cloudName;
    ShareState state = ShareState::Unresolved;
    QString stateNote;       // why a check found what it found
    qint64 checkedAtMs = 0;  // when the verdict was reached, since the epoch
};

// A member page's share with what its link says of itself: its code, its
// cloud and the link as it opens.
[[nodiscard]] MemberEntry MemberEntryOf(QString name, QString linkShown, Text link);

class MemberModel final : public QAbstractTableModel {
  public:
    static constexpr int kColumns = 2;
    static constexpr int kShareStateRole = trevolin::kShareStateRole;
    // The link as it opens, as code page 936 bytes (QByteArray), in every column.
    static constexpr int kOpenLinkRole = trevolin::kOpenLinkRole;

    explicit MemberModel(QObject* parent = nullptr);

    // A new member list, nothing known of its shares' states yet.
    void Replace(std::vector<MemberEntry> shares);
    // What a check of the share found, or that it runs; only its row changes.
    void SetState(int row, ShareState state, QString note = {}, qint64 checkedAtMs = 0);
    // Null for a row that is not listed.
    [[nodiscard]] const MemberEntry* Share(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

  private:
    std::vector<MemberEntry> shares_;
};

}  // namespace trevolin
