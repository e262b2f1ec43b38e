#include "session/ResultSession.h"

#include <QDateTime>

#include "member/MemberPages.h"
#include "search/ResultPage.h"
#include "session/LoadLog.h"
#include "session/MemberModel.h"
#include "session/QtText.h"
#include "session/ResultTableModel.h"
#include "shares/Clouds.h"
#include "shares/ShareCheck.h"
#include "text/CodePage.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

const LoadKey kResultList{"result-list", {}};
const LoadKey kSelectedDetail{"selection", "detail"};
const LoadKey kSelectedMember{"selection", "member"};
const LoadKey kCopiedLink{"copy-link", {}};
constexpr char kResolveKind[] = "resolve";  // a row's detail page, in the background
constexpr char kCheckKind[] = "check";      // a row's share link
// The group of the page shown's background work, cancelled with the page.
const std::string kPageWork = "page";
// The member list's checks, cancelled with the list.
const std::string kMemberWork = "member";
constexpr char kMemberCheckKind[] = "member-check";


// The host and port a page of the site comes from: at most the dispatcher's
// limit of loads run at once to it.
std::string HostOf(const Text& url) { return SiteQueueOf(url); }

// Why a detail page gave no link to open or copy.
QString NoLinkNote(bool pageLoaded, const Text& errorText) {
    return pageLoaded ? QStringLiteral("详情页中没有分享链接")
                      : QStringLiteral("详情页加载失败：") + ToQString(errorText);
}

}  // namespace

QString NotAWebLinkNote() { return QStringLiteral("链接不是网页地址，未打开"); }

QString LinkAndCodeText(const Text& openLink, const Text& code) {
    return QStringLiteral("链接：") + ToQString(openLink) + QStringLiteral(" 提取码：") +
           ToQString(code);
}

// A result page as the worker leaves it for the window thread.
struct ResultSession::LoadedPage {
    bool ok = false;
    Text errorText;
    Text countText;
    std::vector<ResultEntry> rows;
    Text url;
    Text siteRoot;          // of the rows' links
    StoredKnowledge known;  // what the store knew of the rows' shares
};

ResultSession::ResultSession(Setup setup, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      siteRoot_(setup_.siteRoot),
      shownSiteRoot_(setup_.siteRoot),
      paging_(setup_.siteRoot),
      model_(new ResultTableModel(this)),
      memory_(setup_.store, setup_.now),
      shares_(loads_, memory_, {setup_.proxy}),
      members_(new MemberModel(this)) {
    connect(this, &ResultSession::rowsReplaced, model_, &ResultTableModel::Replace);
    connect(this, &ResultSession::rowChanged, model_, &ResultTableModel::ChangeRow);
}

ResultSession::~ResultSession() { loads_.CancelAll(); }

const ResultEntry* ResultSession::Row(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(row)]
                                                            : nullptr;
}

bool ResultSession::Loading() const { return loads_.Pending(kResultList); }

void ResultSession::CancelAll() {
    loads_.CancelAll();
    emit loadingChanged();
}

void ResultSession::SetSiteRoot(const Text& siteRoot) {
    siteRoot_ = siteRoot;
    paging_.SetSiteRoot(siteRoot);
}

void ResultSession::ShowNoSite() {
    countLabel_ = QStringLiteral("未设置搜索站点");
    countTip_ = QStringLiteral("未设置搜索站点：按 Ctrl+, 打开设置，填写站点地址");
    emit pageShown();
}

void ResultSession::SetProxy(const ProxyChoice& proxy) {
    setup_.proxy = proxy;
    shares_.SetProxy(proxy);
}

void ResultSession::Search(const Text& keyword) {
    if (!HasSite()) return ShowNoSite();
    StartResultLoad(paging_.Search(keyword));
}

bool ResultSession::NextPage(const Text& keyword) {
    if (!HasSite()) {
        ShowNoSite();
        return true;
    }
    const std::optional<PageRequest> request = paging_.NextPage(keyword);
    if (request) StartResultLoad(*request);
    return request.has_value();
}

bool ResultSession::Jump(const Text& keyword, const Text& pageBoxText) {
    if (!HasSite()) {
        ShowNoSite();
        return true;
    }
    const std::optional<PageRequest> request = paging_.Jump(keyword, pageBoxText);
    if (request) StartResultLoad(*request);
    return request.has_value();
}

void ResultSession::StartResultLoad(const PageRequest& request) {
    const Text url = request.url;
    const int pageNumber = request.page;
    loads_.Start<LoadedPage>(
        {kResultList, HostOf(url)},
        [url, proxy = setup_.proxy, store = memory_.Backing(), siteRoot = siteRoot_,
         nowMs = memory_.Now()](CancelToken& cancel) {
            // Everything but showing happens here, the rows' strings included.
            const ResultPage page = LoadResultPage(url, &cancel, proxy);
            if (!cancel.IsCancelled())
                LogLoad("result page", url, page.ok, page.errorText, page.errorDetail);
            LoadedPage loaded{page.ok, page.errorText, page.countText, {}, url, siteRoot, {}};
            loaded.rows.reserve(page.rows.size());
            for (const ResultRow& row : page.rows) {
                loaded.rows.push_back({ToQString(row.title),
                                       ToQString(row.detailLink),
                                       ToQString(row.memberLink),
                                       LinkText(row.detailLink),
                                       LinkText(row.memberLink),
                                       {}});
            }
            // A page seen in an earlier run shows its shares with its rows.
            std::vector<Text> detailUrls;
            for (const ResultEntry& row : loaded.rows)
                detailUrls.push_back(siteRoot + row.detailLink);
            if (page.ok && !cancel.IsCancelled()) {
                loaded.known = StoredFor(store.get(), detailUrls, {}, nowMs);
            }
            return loaded;
        },
        [this, pageNumber](LoadedPage& page) {
            ApplyResultPage(page, pageNumber);
            emit loadingChanged();
        },
        LoadedPage{false, WebAccessErrorText(713), {}, {}, url, siteRoot_, {}});
    emit loadingChanged();
}

void ResultSession::ApplyResultPage(LoadedPage& page, int pageNumber) {
    ++pageSerial_;
    loads_.CancelGroup(kPageWork);
    memory_.Take(std::move(page.known));
    shownSiteRoot_ = page.siteRoot;
    rows_ = std::move(page.rows);
    // Column 0 names what the user is looking for, as the box says now.
    rowName_ = ToQString(ResultNameText(keyword_ ? keyword_() : Text()));
    emit rowsReplaced(rows_, rowName_);
    // A row seen before this session shows what is known of it at once.
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) ApplyKnownShare(row);
    if (autoCheck_) ResolvePage();
    paging_.Shown(pageNumber);
    countLabel_ =
        ToQString(page.ok ? CountLabelText(page.countText) : LoadFailureLabelText(page.errorText));
    // A long failure text is cut short in the label; the tooltip has it whole.
    countTip_ = page.ok ? countLabel_ : countLabel_ + QLatin1Char('\n') + ToQString(page.url);
    pageLabel_ = ToQString(PageLabelText(pageNumber));
    emit pageShown();
}

Text ResultSession::DetailPageUrl(int row) const {
    const ResultEntry* entry = Row(row);
    return shownSiteRoot_ + (entry != nullptr ? entry->detailLink : Text());
}

void ResultSession::Select(int row) {
    // A row whose share is known opens at once; otherwise its detail page
    // loads ahead of any background work. The member link is in the row, so
    // the member page loads beside it. A newer selection supersedes both.
    const ResultEntry* entry = Row(row);
    if (entry != nullptr && !entry->openLink.empty()) {
        AnswerSelection(row, entry->openLink, {});
        if (entry->state == ShareState::Unresolved) CheckShareOf(row);
    } else {
        loads_.Cancel({kResolveKind, std::to_string(row)});
        LoadDetailPage(row, kSelectedDetail, LoadPriority::User,
                       [this](int row, const Text& link, const QString& why) {
                           AnswerSelection(row, link, why);
                       });
    }
    LoadMemberPage(row);
}

void ResultSession::AnswerSelection(int row, const Text& link, const QString& why) {
    // A page decides what the link says; only web addresses go to the desktop.
    if (IsWebLink(link)) {
        emit selectionAnswered(row, link, {});
    } else {
        emit selectionAnswered(row, {},
                               row < 0        ? QString()
                               : link.empty() ? why
                                              : NotAWebLinkNote());
    }
}

void ResultSession::LoadMemberPage(int row) {
    const ResultEntry* entry = Row(row);
    const Text url = shownSiteRoot_ + (entry != nullptr ? entry->memberLink : Text());
    const unsigned long long serial = pageSerial_;
    struct Loaded {
        bool ok = false;
        Text errorText;
        std::vector<MemberEntry> shares;
        StoredKnowledge known;  // verdicts on the shares' links
    };
    loads_.Start<Loaded>(
        {kSelectedMember, HostOf(url)},
        [url, proxy = setup_.proxy, store = memory_.Backing(),
         nowMs = memory_.Now()](CancelToken& cancel) {
            const MemberPage page = trevolin::LoadMemberPage(url, &cancel, proxy);
            if (!cancel.IsCancelled())
                LogLoad("member page", url, page.ok, page.errorText, page.errorDetail);
            Loaded loaded{page.ok, page.errorText, {}, {}};
            std::vector<Text> openLinks;
            for (const MemberShare& share : page.shares) {
                loaded.shares.push_back(MemberEntryOf(ToQString(share.name), ToQString(share.link),
                                                      LinkText(share.link)));
                openLinks.push_back(loaded.shares.back().openLink);
            }
            if (!cancel.IsCancelled()) loaded.known = StoredFor(store.get(), {}, openLinks, nowMs);
            return loaded;
        },
        [this, row, serial](Loaded& page) {
            ++memberSerial_;
            loads_.CancelGroup(kMemberWork);
            memory_.Take(std::move(page.known));
            memberAsked_.assign(page.shares.size(), false);
            members_->Replace(std::move(page.shares));
            // What arrived is listed; the row and the member window say when
            // that is not all.
            memberFailure_ = page.ok ? QString()
                                     : QStringLiteral("会员页加载失败：") + ToQString(page.errorText);
            emit memberSharesShown();
            if (!page.ok && serial == pageSerial_) emit rowNote(row, memberFailure_);
        },
        Loaded{false, WebAccessErrorText(713), {}, {}});
}

void ResultSession::CopyShareLink(int row) {
    if (const ResultEntry* entry = Row(row); entry != nullptr && !entry->openLink.empty()) {
        emit copyRequested(row, ToQString(entry->openLink));
        return;
    }
    LoadDetailPage(row, kCopiedLink, LoadPriority::User,
                   [this](int row, const Text& link, const QString& why) {
                       if (!link.empty()) {
                           emit copyRequested(row, ToQString(link));
                       } else if (row >= 0) {
                           emit rowNote(row, why);
                       }
                   });
}

void ResultSession::CopyLinkAndCode(int row) {
    const ResultEntry* entry = Row(row);
    if (entry == nullptr || entry->code.empty()) return;
    emit copyRequested(row, LinkAndCodeText(entry->openLink, entry->code));
}

void ResultSession::Recheck(int row) {
    const ResultEntry* entry = Row(row);
    if (entry == nullptr || entry->state == ShareState::Resolving) return;
    if (entry->openLink.empty()) {
        SetState(row, ShareState::Unresolved);
        LoadDetailPage(row, {kResolveKind, std::to_string(row)}, LoadPriority::User, {}, true);
        return;
    }
    SetState(row, ShareState::Unresolved);
    CheckShareOf(row, true);
}

void ResultSession::SetAutoCheck(bool on) {
    if (on == autoCheck_) return;
    autoCheck_ = on;
    if (on) {
        ResolvePage();
        return;
    }
    // Work not started yet is dropped; its rows wait for a selection.
    loads_.CancelGroup(kPageWork);
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const ShareState state = rows_[static_cast<std::size_t>(row)].state;
        if (state == ShareState::Resolving || state == ShareState::Checking) {
            SetState(row, ShareState::Unresolved);
        }
    }
}

void ResultSession::ResolvePage() {
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
        if (entry.state != ShareState::Unresolved) continue;
        if (!entry.openLink.empty()) {
            CheckShareOf(row);
        } else {
            LoadDetailPage(row, {kResolveKind, std::to_string(row)}, LoadPriority::Background, {});
        }
    }
}

bool ResultSession::ApplyKnownShare(int row) {
    const std::optional<ResolvedShare> share = memory_.Share(DetailPageUrl(row));
    if (!share) return false;
    ApplyShare(row, *share);
    return true;
}

void ResultSession::ApplyShare(int row, const ResolvedShare& share) {
    ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
    entry.shareLink = share.link;
    entry.openLink = share.openLink;
    entry.code = share.code;
    entry.cloudName = QString::fromUtf8(CloudOfLink(share.link).name);
    entry.state = ShareState::Unresolved;
    entry.stateNote.clear();
    if (const std::optional<KnownVerdict> known = memory_.VerdictOf(share.openLink)) {
        entry.state = StateOf(known->verdict);
        entry.stateNote = known->why;
        entry.checkedAtMs = known->checkedAtMs;
    }
    emit rowChanged(row, entry);
}

void ResultSession::CheckShareOf(int row, bool again) {
    const ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
    const Text link = entry.openLink;
    if (link.empty() || entry.state != ShareState::Unresolved) return;
    if (!CloudOfLink(link).webLink || !IsWebLink(link)) {
        SetState(row, ShareState::Unknown, NotAWebLinkNote());
        return;
    }
    const Text code = entry.code;
    const unsigned long long serial = pageSerial_;
    SetState(row, ShareState::Checking);
    // A check the user asked for goes first and stays when another page comes.
    shares_.Check(
        {{kCheckKind, std::to_string(row)},
         again ? LoadPriority::User : LoadPriority::Background,
         again ? std::string() : kPageWork},
        link, code, again, [this, row, link, serial](const KnownVerdict& known) {
            if (serial != pageSerial_ || Row(row) == nullptr || Row(row)->openLink != link) {
                return;
            }
            ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
            entry.checkedAtMs = known.checkedAtMs;
            SetState(row, StateOf(known.verdict), known.why);
        });
}

void ResultSession::CheckMemberShares(int first, int last) {
    if (!autoCheck_) return;
    const int count = members_->rowCount();
    for (int index = std::max(0, first); index <= last && index < count; ++index) {
        if (memberAsked_[static_cast<std::size_t>(index)]) continue;
        CheckMemberShare(index, false);
    }
}

void ResultSession::RecheckMemberShare(int index) {
    if (members_->Share(index) != nullptr) CheckMemberShare(index, true);
}

void ResultSession::CheckMemberShare(int index, bool again) {
    memberAsked_[static_cast<std::size_t>(index)] = true;
    const MemberEntry& share = *members_->Share(index);
    const Text link = share.link;
    const Text openLink = share.openLink;
    if (!CloudOfLink(link).webLink || !IsWebLink(link)) {
        members_->SetState(index, ShareState::Unknown, NotAWebLinkNote());
        return;
    }
    if (const std::optional<KnownVerdict> known = memory_.VerdictOf(openLink); known && !again) {
        members_->SetState(index, StateOf(known->verdict), known->why, known->checkedAtMs);
        return;
    }
    members_->SetState(index, ShareState::Checking);
    const unsigned long long serial = memberSerial_;
    shares_.Check({{kMemberCheckKind, std::to_string(index)},
                   again ? LoadPriority::User : LoadPriority::Background,
                   kMemberWork},
                  openLink, share.code, again, [this, index, serial](const KnownVerdict& known) {
                      if (serial == memberSerial_) {
                          members_->SetState(index, StateOf(known.verdict), known.why,
                                             known.checkedAtMs);
                      }
                  });
}

void ResultSession::SetState(int row, ShareState state, QString note) {
    ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
    entry.state = state;
    entry.stateNote = std::move(note);
    emit rowChanged(row, entry);
}

void ResultSession::LoadDetailPage(int row, const LoadKey& key, LoadPriority priority,
                                   std::function<void(int, const Text&, const QString&)> use,
                                   bool again) {
    const Text url = DetailPageUrl(row);
    const unsigned long long serial = pageSerial_;
    if (Row(row) != nullptr && Row(row)->state == ShareState::Unresolved) {
        SetState(row, ShareState::Resolving);
    }
    // Background work belongs to the page shown; what the user asked for
    // goes on when another page comes.
    const std::string group = priority == LoadPriority::Background ? kPageWork : std::string();
    shares_.Resolve(
        {key, priority, group}, url, again,
        [this, row, serial, again, use = std::move(use)](const DetailAnswer& answer) {
            const bool samePage = serial == pageSerial_ && Row(row) != nullptr;
            const QString why = NoLinkNote(answer.pageLoaded, answer.errorText);
            if (answer.share) {
                if (samePage) {
                    ApplyShare(row, *answer.share);
                    if (again) SetState(row, ShareState::Unresolved);
                    CheckShareOf(row, again);
                }
            } else if (samePage) {
                SetState(row, answer.pageLoaded ? ShareState::NoLink : ShareState::DetailFailed,
                         why);
            }
            if (use) use(samePage ? row : -1, answer.share ? answer.share->openLink : Text(), why);
        });
}

}  // namespace trevolin
