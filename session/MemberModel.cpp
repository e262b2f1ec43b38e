#include "session/MemberModel.h"

#include <QDateTime>

#include "shares/Clouds.h"
#include "shares/ExtractionCode.h"

namespace trevolin {

MemberEntry MemberEntryOf(QString name, QString linkShown, Text link) {
    MemberEntry entry;
    entry.name = std::move(name);
    entry.linkShown = std::move(linkShown);
    entry.link = std::move(link);
    entry.code = CodeInLink(entry.link);
    entry.openLink = LinkToOpen(entry.link, entry.code);
    entry.cloudName = QString::fromUtf8(CloudOfLink(entry.link).name);
    return entry;
}

MemberModel::MemberModel(QObject* parent) : QAbstractTableModel(parent) {}

void MemberModel::Replace(std::vector<MemberEntry> shares) {
    beginResetModel();
    shares_ = std::move(shares);
    endResetModel();
}

void MemberModel::SetState(int row, ShareState state, QString note, qint64 checkedAtMs) {
    if (row < 0 || row >= rowCount()) return;
    MemberEntry& entry = shares_[static_cast<std::size_t>(row)];
    entry.state = state;
    entry.stateNote = std::move(note);
    entry.checkedAtMs = checkedAtMs;
    emit dataChanged(index(row, 0), index(row, kColumns - 1), {Qt::ToolTipRole, kShareStateRole});
}

const MemberEntry* MemberModel::Share(int row) const {
    return row >= 0 && row < rowCount() ? &shares_[static_cast<std::size_t>(row)] : nullptr;
}

int MemberModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shares_.size());
}

int MemberModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

namespace {

// The lines a share's tooltip adds to its cell's text once it has been looked
// into: its net disk and its state.
QString ShareLines(const MemberEntry& share) {
    if (share.state == ShareState::Unresolved) return {};
    QString lines = QStringLiteral("网盘：") + share.cloudName;
    const QString state =
        StateTipLines(share.state, ShareStateName(share.state), share.stateNote,
                      share.checkedAtMs, QDateTime::currentMSecsSinceEpoch());
    if (!state.isEmpty()) lines += QLatin1Char('\n') + state;
    return lines;
}

}  // namespace

QVariant MemberModel::data(const QModelIndex& index, int role) const {
    const MemberEntry* share = index.isValid() ? Share(index.row()) : nullptr;
    if (share == nullptr || index.column() >= kColumns) return {};
    switch (role) {
        case kShareStateRole:
            return static_cast<int>(share->state);
        case kOpenLinkRole:
            return QByteArray::fromStdString(share->openLink);
        case Qt::DisplayRole:
            return index.column() == 0 ? share->name : share->linkShown;
        case Qt::ToolTipRole: {  // the whole text, however narrow the column
            const QString& text = index.column() == 0 ? share->name : share->linkShown;
            const QString lines = ShareLines(*share);
            if (lines.isEmpty()) return text.isEmpty() ? QVariant() : QVariant(text);
            return text.isEmpty() ? lines : text + QLatin1Char('\n') + lines;
        }
        default:
            return {};
    }
}

QVariant MemberModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString kHeadings[kColumns] = {QStringLiteral("资源名称"),
                                                QStringLiteral("资源地址")};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kColumns) {
        return {};
    }
    return kHeadings[section];
}

}  // namespace trevolin
