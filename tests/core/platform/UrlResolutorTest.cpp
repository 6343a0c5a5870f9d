#include "TestPrinters.h"
#include "RecordingUrlOpener.h"
#include "platform/LXUrlResolutor.h"

#include <gtest/gtest.h>

using namespace quillcast;
using namespace Qt::StringLiterals;

namespace {

struct OpenRow
{
    const char *name;
    QString text;
    QString user;
    QString password;
    bool expectedResult;
    QStringList expectedUrls;
    QStringList expectedFiles = {};
};

void PrintTo(const OpenRow &row, std::ostream *os)
{
    *os << row.name;
}

class UrlOpening : public ::testing::TestWithParam<OpenRow>
{
protected:
    UrlOpening() { opener.addExistingFile(u"/tmp/report.pdf"_s); }

    RecordingUrlOpener opener;
    LXUrlResolutor resolver{opener};
};

TEST_P(UrlOpening, DispatchesOnTheTextTyped)
{
    const OpenRow &row = GetParam();
    EXPECT_EQ(resolver.openUrl(row.text, row.user, row.password), row.expectedResult);
    EXPECT_EQ(opener.openedUrls, row.expectedUrls);
    EXPECT_EQ(opener.openedFiles, row.expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(
    UrlResolutor, UrlOpening,
    ::testing::Values(
        OpenRow{"httpLink", u"http://example.com/a?b=1"_s, {}, {}, true, {u"http://example.com/a?b=1"_s}},
        OpenRow{"httpsLinkTrimmedOfSpaces", u"  https://example.com  "_s, {}, {}, true, {u"https://example.com"_s}},
        OpenRow{"bareAddressBecomesMail", u"someone@example.com"_s, {}, {}, true,
                {u"mailto:someone@example.com"_s}},
        OpenRow{"mailtoKept", u"mailto:a@b.org?subject=Hi"_s, {}, {}, true, {u"mailto:a@b.org?subject=Hi"_s}},
        OpenRow{"feedLink", u"feed://example.com/rss"_s, {}, {}, true, {u"feed://example.com/rss"_s}},
        OpenRow{"bareHostGetsDefaultProtocol", u"example.com"_s, {}, {}, true, {u"http://example.com"_s}},
        OpenRow{"bareHostWithSpacesGetsDefaultProtocol", u" example.com "_s, {}, {}, true,
                {u"http://example.com"_s}},
        OpenRow{"telnetRetriedWithDefaultProtocol", u"telnet://host"_s, {}, {}, true, {u"http://telnet//host"_s}},
        OpenRow{"schemeIsCaseSensitive", u"HTTP://example.com"_s, {}, {}, true, {u"http://http//example.com"_s}},
        OpenRow{"ftpWithCredentials", u"ftp://files.example.com/pub"_s, u"u"_s, u"p"_s, true,
                {u"ftp://u:p@files.example.com/pub"_s}},
        OpenRow{"ftpWithoutPasswordOpensTextUnchanged", u"ftp://files.example.com/pub"_s, u"u"_s, u""_s, true,
                {u"ftp://files.example.com/pub"_s}},
        OpenRow{"ftpWithoutUserOpensTextUnchanged", u"ftp://files.example.com/pub"_s, {}, u"p"_s, true,
                {u"ftp://files.example.com/pub"_s}},
        OpenRow{"ftpCredentialsWithDelimitersEscaped", u"ftp://files.example.com/pub"_s, u"me@home"_s,
                u"p@ss/:#1"_s, true, {u"ftp://me%40home:p%40ss%2F%3A%231@files.example.com/pub"_s}},
        OpenRow{"existingFileOpened", u"file:///tmp/report.pdf"_s, {}, {}, true, {}, {u"/tmp/report.pdf"_s}},
        OpenRow{"emptyOpensNothing", u""_s, {}, {}, false, {}},
        OpenRow{"nullOpensNothing", QString(), {}, {}, false, {}},
        OpenRow{"spacesOnlyOpenNothing", u"   "_s, {}, {}, false, {}},
        OpenRow{"textWithSpaceIsNoUrl", u"not a link"_s, {}, {}, false, {}},
        OpenRow{"addressWithTabIsNoUrl", u"\tsomeone@example.com"_s, {}, {}, false, {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(UrlResolutor, MissingFileIsNotOpened)
{
    RecordingUrlOpener opener;
    LXUrlResolutor resolver(opener);
    EXPECT_FALSE(resolver.smartOpenUrl(u"file:///tmp/missing.pdf"_s, {}, {}));
    EXPECT_TRUE(opener.openedFiles.isEmpty());
    EXPECT_TRUE(opener.openedUrls.isEmpty());
}

TEST(UrlResolutor, OpenerFailureIsReported)
{
    RecordingUrlOpener opener;
    opener.setOpenResult(false);
    LXUrlResolutor resolver(opener);
    EXPECT_FALSE(resolver.smartOpenUrl(u"https://example.com"_s, {}, {}));
    EXPECT_EQ(opener.openedUrls, QStringList{u"https://example.com"_s});
}

TEST(UrlResolutor, SmartUrlShowsWhatWouldBeOpened)
{
    RecordingUrlOpener opener;
    const LXUrlResolutor resolver(opener);
    EXPECT_TRUE(resolver.smartUrl(QString(), u"u"_s, u"p"_s, true).isNull());
    EXPECT_EQ(resolver.smartUrl(u" ftp://host/x "_s, u"u"_s, u"p"_s, true), u"ftp://u:p@host/x"_s);
    EXPECT_EQ(resolver.smartUrl(u" http://host/x "_s, u"u"_s, u"p"_s, false), u"http://host/x"_s);
}

TEST(UrlResolutor, SharedInstanceOpensNothingUntilGivenAnOpener)
{
    LXUrlResolutor &shared = LXUrlResolutor::sharedUrlResolutor();
    EXPECT_EQ(shared.defaultProtocolType(), u"http://"_s);
    EXPECT_FALSE(shared.openUrl(u"http://example.com"_s));

    RecordingUrlOpener opener;
    shared.setOpener(opener);
    EXPECT_TRUE(shared.openUrl(u"http://example.com"_s));
    EXPECT_EQ(opener.openedUrls, QStringList{u"http://example.com"_s});
}

} // namespace
