// The share pipeline asks memory, then the store, then the network, and
// remembers what it learns in both; `again` goes to the network whatever is
// known; a page that failed is not remembered; each kind stays fresh as long
// as its lifetime says, in memory and in the store.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "session/SharePipeline.h"
#include "sources/SiteSource.h"
#include "store/Store.h"
#include "tests/support/LoopbackServer.h"
#include "web/CurlExchange.h"
#include "web/PageFetch.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

constexpr qint64 kHour = 60 * 60 * 1000;
constexpr qint64 kStart = 1'800'000'000'000;

// "/file/N.html" is a detail page leading to "/share/N", an ordinary web page
// of no listed cloud; "/file/bad.html" fails.
class Site {
  public:
    Site()
        : server_([this](const RecordedRequest& request) {
              if (request.target == "/file/bad.html") {
                  return Script{Step::Send(RawResponse(500, "Oops", ""))};
              }
              if (request.target.rfind("/file/", 0) == 0) {
                  const std::string n = request.target.substr(6, request.target.find('.') - 6);
                  return Script{Step::Send(
                      RawResponse(200, "OK",
                                   "<div align=\"center\">\r\n\t\t\t\t\t\t<a href=\"" +
                                       ShareLink(n) + "\" target=\"_blank\">x</a>\r\n</div>"))};
              }
              return Script{Step::Send(RawResponse(200, "OK", "<p>files</p>"))};
          }) {}
    [[nodiscard]] Text DetailUrl(const std::string& n) const {
        return server_.Url("/file/" + n + ".html");
    }
    [[nodiscard]] std::string ShareLink(const std::string& n) const {
        return server_.Url("/share/" + n);
    }
    [[nodiscard]] int Count(const std::string& prefix) const {
        int count = 0;
        for (const auto& request : server_.Requests())
            count += request.target.rfind(prefix, 0) == 0;
        return count;
    }

  private:
    LoopbackServer server_;
};

// Sends through libcurl and keeps the address of every request.
class RecordingExchange final : public HttpExchange {
  public:
    HttpResponse Send(const HttpRequest& request, CancelToken* cancel) override {
        {
            const std::lock_guard lock(mutex_);
            urls_.push_back(request.url);
        }
        return curl_.Send(request, cancel);
    }
    [[nodiscard]] std::vector<Text> Urls() {
        const std::lock_guard lock(mutex_);
        return urls_;
    }

  private:
    std::mutex mutex_;
    std::vector<Text> urls_;
    CurlExchange curl_;
};

// A source whose detail pages are built otherwise than the site's: it reads
// the page and finds its share by a rule of its own, `share`.
class OtherLayout final : public Source {
  public:
    explicit OtherLayout(Text share) : share_(std::move(share)) {}
    [[nodiscard]] const std::string& Name() const override { return name_; }
    [[nodiscard]] SourceAbilities Abilities() const override { return {false, true, false}; }
    [[nodiscard]] SourceAnswer Search(const SourceQuery&, HttpExchange&, CancelToken*) override {
        return {};
    }
    [[nodiscard]] SourceHealth Health(const ProxyChoice&, HttpExchange&, CancelToken*) override {
        return {};
    }
    [[nodiscard]] DetailPage ResolveShare(const Text& url, HttpExchange& exchange,
                                          CancelToken* cancel, const ProxyChoice& proxy) override {
        FetchedPage page = FetchPage(url, exchange, cancel, proxy);
        return DetailPageOf(page, page.ok ? share_ : Text(), {});
    }

  private:
    Text share_;
    std::string name_ = "other";
};

// A pipeline with a memory of its own on `store`, whose clock the test sets.
struct Run {
    explicit Run(std::shared_ptr<Store> store, bool retryAfterRest = true,
                 std::shared_ptr<HttpExchange> exchange = {})
        : memory(std::move(store), [this] { return now; }),
          pipeline{loads, memory, {{}, false, retryAfterRest, std::move(exchange)}} {}

    std::optional<DetailAnswer> Resolve(const Text& url, bool again = false) {
        std::optional<DetailAnswer> answer;
        pipeline.Resolve({{"resolve", std::to_string(serial++)}}, site, url, again,
                         [&answer](const DetailAnswer& given) { answer = given; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10000)) return std::nullopt;
        return answer;
    }
    std::optional<KnownVerdict> Check(const Text& link, bool again = false) {
        std::optional<KnownVerdict> verdict;
        pipeline.Check({{"check", std::to_string(serial++)}}, link, {}, again,
                       [&verdict](const KnownVerdict& given) { verdict = given; });
        if (!QTest::qWaitFor([&] { return verdict.has_value(); }, 10000)) return std::nullopt;
        return verdict;
    }

    qint64 now = kStart;
    int serial = 0;
    std::shared_ptr<Source> site = std::make_shared<SiteSource>("http://127.0.0.1/");
    LoadScheduler loads;
    ShareMemory memory;
    SharePipeline pipeline;
};

// A net disk of no listed cloud that asks for fewer requests at first, then
// answers a page.
class LimitedDisk {
  public:
    LimitedDisk()
        : server_([this](const RecordedRequest&) {
              return Script{Step::Send(limited_.exchange(false)
                                           ? RawResponse(429, "Too Many Requests", "")
                                           : RawResponse(200, "OK", "<p>files</p>"))};
          }) {}
    [[nodiscard]] Text Link() const { return server_.Url("/share/limited"); }
    [[nodiscard]] int Requests() const { return static_cast<int>(server_.Requests().size()); }

  private:
    std::atomic<bool> limited_{true};
    LoopbackServer server_;
};

}  // namespace

class SharePipelineTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // A net disk rests for a second after a 429, not two minutes; set
        // before anything reads the rules.
        QVERIFY(config_.isValid() && QDir(config_.path()).mkpath(QStringLiteral("trevolin")));
        QFile rules(config_.filePath(QStringLiteral("trevolin/clouds.json")));
        QVERIFY(rules.open(QIODevice::WriteOnly));
        rules.write(R"({"defaults": {"restSeconds": 1}})");
        rules.close();
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::shared_ptr<Store>(
            Store::Open(dir_->filePath(QStringLiteral("trevolin.db")).toStdString()).store);
        QVERIFY(store_ != nullptr);
    }
    void cleanup() {
        store_.reset();
        dir_.reset();
    }
    void resolvingAsksMemoryThenTheStoreThenThePage();
    void aFailedPageIsAskedAgain();
    void checkingAsksMemoryThenTheStoreThenTheNetDisk();
    void aStoredShareBringsItsVerdict();
    void aDetailPageIsReadByItsSourceThroughTheExchangeGiven();
    // Last: the rest holds every link of 127.0.0.1 for its second.
    void aCheckARestKeptIsNotKeptAndIsMadeAfterTheRest();
    void withoutRetriesARestIsUnknownAndNotKept();

  private:
    QTemporaryDir config_;
    std::unique_ptr<QTemporaryDir> dir_;  // a store of its own for each test
    std::shared_ptr<Store> store_;
};

void SharePipelineTest::resolvingAsksMemoryThenTheStoreThenThePage() {
    Site site;
    const Text url = site.DetailUrl("1");
    {
        Run run(store_);
        const std::optional<DetailAnswer> read = run.Resolve(url);
        QVERIFY(read && read->share);
        QVERIFY(!read->known && read->pageLoaded);
        QCOMPARE(read->share->openLink, site.ShareLink("1"));
        QCOMPARE(read->share->resolvedAtMs, kStart);
        QCOMPARE(site.Count("/file/"), 1);

        const std::optional<DetailAnswer> remembered = run.Resolve(url);
        QVERIFY(remembered && remembered->share && remembered->known);
        QCOMPARE(remembered->share->openLink, site.ShareLink("1"));
        QCOMPARE(site.Count("/file/"), 1);

        QVERIFY(run.Resolve(url, true)->pageLoaded);
        QCOMPARE(site.Count("/file/"), 2);
    }
    store_->Flush();

    Run later(store_);  // a new run: nothing in memory, the store knows it
    later.now = kStart + 7 * 24 * kHour - 1;
    const std::optional<DetailAnswer> stored = later.Resolve(url);
    QVERIFY(stored && stored->share && stored->known);
    QCOMPARE(stored->share->openLink, site.ShareLink("1"));
    QCOMPARE(site.Count("/file/"), 2);

    Run weekLater(store_);
    weekLater.now = kStart + 7 * 24 * kHour;
    QVERIFY(!weekLater.Resolve(url)->known);
    QCOMPARE(site.Count("/file/"), 3);
}

void SharePipelineTest::aFailedPageIsAskedAgain() {
    Site site;
    Run run(store_);
    const std::optional<DetailAnswer> failed = run.Resolve(site.DetailUrl("bad"));
    QVERIFY(failed && !failed->share && !failed->known && !failed->pageLoaded);
    QVERIFY(!failed->errorText.empty());
    QVERIFY(!run.Resolve(site.DetailUrl("bad"))->known);
    QCOMPARE(site.Count("/file/"), 2);
    store_->Flush();
    QVERIFY(!store_->ShareOf(site.DetailUrl("bad")).has_value());
}

void SharePipelineTest::checkingAsksMemoryThenTheStoreThenTheNetDisk() {
    Site site;
    const Text link = site.ShareLink("1");
    int asked = 0;
    {
        Run run(store_);
        const std::optional<KnownVerdict> checked = run.Check(link);
        QVERIFY(checked);
        QCOMPARE(checked->verdict, Verdict::Reachable);
        QCOMPARE(checked->checkedAtMs, kStart);
        asked = site.Count("/share/");
        QVERIFY(asked > 0);

        QCOMPARE(run.Check(link)->verdict, Verdict::Reachable);
        QCOMPARE(site.Count("/share/"), asked);

        run.now += kHour;
        QCOMPARE(run.Check(link, true)->checkedAtMs, kStart + kHour);
        QCOMPARE(site.Count("/share/"), 2 * asked);
    }
    store_->Flush();

    // A reachable page stands twelve hours from its last check.
    Run later(store_);
    later.now = kStart + 13 * kHour - 1;
    const std::optional<KnownVerdict> stored = later.Check(link);
    QVERIFY(stored);
    QCOMPARE(stored->checkedAtMs, kStart + kHour);
    QCOMPARE(site.Count("/share/"), 2 * asked);

    later.now = kStart + 13 * kHour;  // memory judges by the same lifetime
    QCOMPARE(later.Check(link)->checkedAtMs, kStart + 13 * kHour);
    QCOMPARE(site.Count("/share/"), 3 * asked);
}

// A detail page known from the store brings the verdict on its link along,
// so the check that follows asks nobody: a second --resolve run.
void SharePipelineTest::aStoredShareBringsItsVerdict() {
    Site site;
    const Text url = site.DetailUrl("2");
    {
        Run run(store_);
        const std::optional<DetailAnswer> read = run.Resolve(url);
        QVERIFY(read && read->share);
        QVERIFY(run.Check(read->share->openLink));
    }
    store_->Flush();
    const int pages = site.Count("/file/");
    const int checks = site.Count("/share/");

    Run later(store_);
    later.now = kStart + kHour;
    const std::optional<DetailAnswer> stored = later.Resolve(url);
    QVERIFY(stored && stored->share && stored->known);
    QVERIFY(later.memory.VerdictOf(stored->share->openLink).has_value());
    QCOMPARE(later.Check(stored->share->openLink)->verdict, Verdict::Reachable);
    QCOMPARE(site.Count("/file/"), pages);
    QCOMPARE(site.Count("/share/"), checks);
}

// The source decides what its detail page leads to; the page and the check
// that follows both go through the exchange the pipeline was given.
void SharePipelineTest::aDetailPageIsReadByItsSourceThroughTheExchangeGiven() {
    Site site;
    auto exchange = std::make_shared<RecordingExchange>();
    Run run(store_, true, exchange);
    const std::optional<DetailAnswer> read = run.Resolve(site.DetailUrl("1"));
    QVERIFY(read && read->share && read->pageLoaded);
    QCOMPARE(read->share->openLink, site.ShareLink("1"));  // the site's own reading

    const Text page = site.DetailUrl("3");
    std::optional<DetailAnswer> other;
    run.pipeline.Resolve({{"resolve", "other"}}, std::make_shared<OtherLayout>(site.ShareLink("9")),
                         page, false, [&other](const DetailAnswer& given) { other = given; });
    QVERIFY(QTest::qWaitFor([&] { return other.has_value(); }, 10000));
    QVERIFY(other->share && other->pageLoaded);
    QCOMPARE(other->share->openLink, site.ShareLink("9"));
    QVERIFY(run.Check(other->share->openLink));

    const std::vector<Text> urls = exchange->Urls();
    QVERIFY(std::find(urls.begin(), urls.end(), site.DetailUrl("1")) != urls.end());
    QVERIFY(std::find(urls.begin(), urls.end(), page) != urls.end());
    QVERIFY(std::find(urls.begin(), urls.end(), site.ShareLink("9")) != urls.end());
    QCOMPARE(site.Count("/share/"), static_cast<int>(std::count(urls.begin(), urls.end(),
                                                                site.ShareLink("9"))));
}

void SharePipelineTest::aCheckARestKeptIsNotKeptAndIsMadeAfterTheRest() {
    LimitedDisk disk;
    Run run(store_);
    QElapsedTimer clock;
    clock.start();
    std::optional<KnownVerdict> verdict;
    run.pipeline.Check({{"check", "limited"}}, disk.Link(), {}, false,
                       [&verdict](const KnownVerdict& given) { verdict = given; });
    // The 429 gave no verdict: nothing is said or kept until the rest is over.
    QTest::qWait(500);
    QVERIFY(!verdict.has_value());
    QVERIFY(!run.memory.VerdictOf(disk.Link()).has_value());
    QVERIFY(QTest::qWaitFor([&] { return verdict.has_value(); }, 5000));
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(verdict->verdict, Verdict::Reachable);
    QCOMPARE(disk.Requests(), 2);
    QCOMPARE(run.memory.VerdictOf(disk.Link())->verdict, Verdict::Reachable);
}

void SharePipelineTest::withoutRetriesARestIsUnknownAndNotKept() {
    LimitedDisk disk;
    {
        Run run(store_, false);
        const std::optional<KnownVerdict> verdict = run.Check(disk.Link());
        QVERIFY(verdict);
        QCOMPARE(verdict->verdict, Verdict::Unknown);
        QVERIFY(!verdict->why.isEmpty());
        QVERIFY(!run.memory.VerdictOf(disk.Link()).has_value());
        // Checks while the net disk rests send nothing, and are not kept either.
        const Text other = disk.Link() + "x";
        QCOMPARE(run.Check(other)->verdict, Verdict::Unknown);
        QVERIFY(!run.memory.VerdictOf(other).has_value());
        QCOMPARE(disk.Requests(), 1);
    }
    store_->Flush();
    QVERIFY(!StoredVerdictOf(store_.get(), disk.Link(), kStart).has_value());
    QTest::qWait(1100);  // the rest ends with this test
}

QTEST_GUILESS_MAIN(SharePipelineTest)
#include "SharePipelineTest.moc"
