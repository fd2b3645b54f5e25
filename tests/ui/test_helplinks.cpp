/*
 * Checks the help-site addresses built on helpSiteBase(), where each page function reads the
 * default QLocale when it is called. Each case therefore sets the default and then calls the page,
 * expecting a language segment after the base, or none for languages without pages of their own.
 * The fixture puts the default back to the C locale after each test, so a changed locale never
 * reaches later tests. The second test pins the form of the base and that Arabic is the smallest
 * key of the language-segment map.
 */
#include "vthelplinks.h"

#include <gtest/gtest.h>

namespace {

class HelpLinksTest : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(HelpLinksTest, AddressesFollowTheLocaleLanguage)
{
    const QString base = helpSiteBase();
    struct Case {
        QLocale locale;
        // A plain function pointer, so each page must be a free function with no arguments, as
        // faqUrl, onlineHelpUrl and supportUrl are.
        QString (*page)();
        QString expected;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), faqUrl, base + "faq/panorama"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), onlineHelpUrl, base + "panorama/guide"},
        {QLocale(QLocale::German, QLocale::Germany), onlineHelpUrl, base + "de/panorama/guide"},
        {QLocale(QLocale::Danish, QLocale::Denmark), supportUrl, base + "dk/support"},
        {QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China), supportUrl, base + "tw/support"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan), faqUrl, base + "tw/faq/panorama"},
        {QLocale(QLocale::NorwegianBokmal, QLocale::Norway), supportUrl, base + "no/support"},
        {QLocale(QLocale::Arabic, QLocale::Egypt), supportUrl, base + "ar/support"},
        // Languages without pages of their own, and the C locale, get the
        // English pages.
        {QLocale(QLocale::Korean, QLocale::SouthKorea), faqUrl, base + "faq/panorama"},
        {QLocale(QLocale::Polish, QLocale::Poland), onlineHelpUrl, base + "panorama/guide"},
        {QLocale(QLocale::Finnish, QLocale::Finland), supportUrl, base + "support"},
        {QLocale::c(), faqUrl, base + "faq/panorama"},
    };
    for (const Case &c : cases) {
        QLocale::setDefault(c.locale);
        const QString url = c.page();
        EXPECT_EQ(url, c.expected) << c.locale.name().toStdString();
        EXPECT_FALSE(url.mid(QStringLiteral("https://").size()).contains(QLatin1String("//"))) << url.toStdString();
    }
}

TEST_F(HelpLinksTest, SiteBaseIsHttpsEndingInOneSlash)
{
    const QString base = helpSiteBase();
    EXPECT_TRUE(base.startsWith(QLatin1String("https://")));
    EXPECT_TRUE(base.endsWith(QLatin1Char('/')));
    EXPECT_FALSE(base.endsWith(QLatin1String("//")));
    // firstKey() of a QMap is its smallest key, so Arabic must sort before every other language in
    // the map in QLocale::Language order.
    EXPECT_EQ(helpLanguageSegments().firstKey(), QLocale::Arabic);
}

} // namespace
