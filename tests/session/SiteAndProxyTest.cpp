// A site or proxy setting goes on the wire with its host in ASCII form: an
// internationalised name becomes its "xn--" form wherever it stands in the
// setting, the rest is kept as typed, and a name with no such form or a
// setting too long to be an address is refused before any other check.

#include <QTest>

#include "session/QtText.h"
#include "session/SiteAndProxy.h"

using namespace trevolin;

Q_DECLARE_METATYPE(trevolin::HostFault)

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// A label of 70 characters is longer than a name's 63 once encoded.
QString OverlongLabelHost() { return QString(70, QChar(0x4F8B)) + Q(".com"); }

}  // namespace

class SiteAndProxyTest : public QObject {
    Q_OBJECT

  private slots:
    void hostsGoOutInAsciiForm_data();
    void hostsGoOutInAsciiForm();
    void checksTakeTheAsciiForm();
};

void SiteAndProxyTest::hostsGoOutInAsciiForm_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("sent");  // empty when refused
    QTest::addColumn<HostFault>("fault");
    const auto row = [](const char* name, const QString& given, const QString& sent,
                        HostFault fault = HostFault::None) {
        QTest::newRow(name) << given << sent << fault;
    };
    row("site", Q("http://例子.测试/"), Q("http://xn--fsqu00a.xn--0zwm56d/"));
    row("user, port and a path kept as typed", Q("https://用户@例子.测试:8443/资源/?"),
        Q("https://用户@xn--fsqu00a.xn--0zwm56d:8443/资源/?"));
    row("full-width dot", Q("http://例子。测试"), Q("http://xn--fsqu00a.xn--0zwm56d"));
    row("proxy without a scheme", Q("代理.例子:3128"), Q("xn--mnq481g.xn--fsqu00a:3128"));
    row("proxy with credentials", Q("http://用户:p@ss@代理.例子:3128/"),
        Q("http://用户:p@ss@xn--mnq481g.xn--fsqu00a:3128/"));
    row("an ASCII host is left as typed", Q("HTTP://Example.COM:80/Mirror"),
        Q("HTTP://Example.COM:80/Mirror"));
    row("IPv6 address", Q("http://[::1]:3128/例"), Q("http://[::1]:3128/例"));
    row("'://' later in the text is no scheme", Q("例子.测试/a://b"),
        Q("xn--fsqu00a.xn--0zwm56d/a://b"));
    row("a label too long", Q("http://") + OverlongLabelHost() + Q("/"), {},
        HostFault::NoAsciiForm);
    row("a blank in the name", Q("http://例 子.com/"), {}, HostFault::NoAsciiForm);
    const QString longest = Q("http://a.example/") + QString(kMostSettingLength - 17, u'a');
    row("the longest taken", longest, longest);
    row("one character more", longest + Q("a"), {}, HostFault::TooLong);
}

void SiteAndProxyTest::hostsGoOutInAsciiForm() {
    QFETCH(QString, given);
    QFETCH(QString, sent);
    QFETCH(HostFault, fault);
    const AsciiHostSetting setting = WithAsciiHost(given);
    QCOMPARE(setting.fault, fault);
    QCOMPARE(setting.text, sent);
}

// The site and proxy checks take the converted setting, and refuse with the
// conversion's reason.
void SiteAndProxyTest::checksTakeTheAsciiForm() {
    const CheckedAddress site = CheckWebAddress(Q("http://例子.测试"), true);
    QCOMPARE(site.fault, AddressFault::None);
    QCOMPARE(ToQString(site.address), Q("http://xn--fsqu00a.xn--0zwm56d/"));
    QCOMPARE(CheckWebAddress(Q("http://") + OverlongLabelHost(), true).fault,
             AddressFault::HostWithoutAsciiForm);
    QCOMPARE(AddressFaultChinese(AddressFault::HostWithoutAsciiForm),
             Q("主机名不是有效的域名，无法转换为 xn-- 形式"));
    QCOMPARE(
        CheckWebAddress(Q("http://a.example/") + QString(kMostSettingLength, u'a'), true).fault,
        AddressFault::TooLong);

    const CheckedProxySetting proxy = CheckProxySetting(Q("http://代理.例子:3128/"));
    QVERIFY(proxy.ok());
    QCOMPARE(proxy.proxy, Q("http://xn--mnq481g.xn--fsqu00a:3128/"));
    const CheckedProxySetting overlong = CheckProxySetting(OverlongLabelHost() + Q(":3128"));
    QCOMPARE(overlong.hostFault, HostFault::NoAsciiForm);
    QVERIFY(!overlong.ok());
    QCOMPARE(ProxySettingFaultChinese(overlong), Q("主机名不是有效的域名，无法转换为 xn-- 形式"));
    // The proxy's own checks still follow: a converted host with a path.
    QCOMPARE(CheckProxySetting(Q("代理.例子:3128/路径")).fault, ProxyFault::HasPath);
}

QTEST_GUILESS_MAIN(SiteAndProxyTest)
#include "SiteAndProxyTest.moc"
