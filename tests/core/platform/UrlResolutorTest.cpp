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

TEST(UrlResolutor, DispatchesOnTheTextTyped)
{
    const OpenRow rows[] = {
        {"httpLink", u"http://example.com/a?b=1"_s, {}, {}, true, {u"http://example.com/a?b=1"_s}},
        {"httpsLinkTrimmedOfSpaces", u"  https://example.com  "_s, {}, {}, true, {u"https://example.com"_s}},
        {"bareAddressBecomesMail", u"someone@example.com"_s, {}, {}, true,
                {u"mailto:someone@example.com"_s}},
        {"mailtoKept", u"mailto:a@b.org?subject=Hi"_s, {}, {}, true, {u"mailto:a@b.org?subject=Hi"_s}},
        {"feedLink", u"feed://example.com/rss"_s, {}, {}, true, {u"feed://example.com/rss"_s}},
        {"bareHostGetsDefaultProtocol", u"example.com"_s, {}, {}, true, {u"http://example.com"_s}},
        {"bareHostWithSpacesGetsDefaultProtocol", u" example.com "_s, {}, {}, true,
                {u"http://example.com"_s}},
        {"telnetRetriedWithDefaultProtocol", u"telnet://host"_s, {}, {}, true, {u"http://telnet//host"_s}},
        {"schemeIsCaseSensitive", u"HTTP://example.com"_s, {}, {}, true, {u"http://http//example.com"_s}},
        {"ftpWithCredentials", u"ftp://files.example.com/pub"_s, u"u"_s, u"p"_s, true,
                {u"ftp://u:p@files.example.com/pub"_s}},
        {"ftpWithoutPasswordOpensTextUnchanged", u"ftp://files.example.com/pub"_s, u"u"_s, u""_s, true,
                {u"ftp://files.example.com/pub"_s}},
        {"ftpWithoutUserOpensTextUnchanged", u"ftp://files.example.com/pub"_s, {}, u"p"_s, true,
                {u"ftp://files.example.com/pub"_s}},
        {"ftpCredentialsWithDelimitersEscaped", u"ftp://files.example.com/pub"_s, u"me@home"_s,
                u"p@ss/:#1"_s, true, {u"ftp://me%40home:p%40ss%2F%3A%231@files.example.com/pub"_s}},
        {"existingFileOpened", u"file:///tmp/report.pdf"_s, {}, {}, true, {}, {u"/tmp/report.pdf"_s}},
        {"emptyOpensNothing", u""_s, {}, {}, false, {}},
        {"nullOpensNothing", QString(), {}, {}, false, {}},
        {"spacesOnlyOpenNothing", u"   "_s, {}, {}, false, {}},
        {"textWithSpaceIsNoUrl", u"not a link"_s, {}, {}, false, {}},
        {"addressWithTabIsNoUrl", u"\tsomeone@example.com"_s, {}, {}, false, {}},
    };
    for (const OpenRow &row : rows) {
        SCOPED_TRACE(row.name);
        RecordingUrlOpener opener;
        opener.addExistingFile(u"/tmp/report.pdf"_s);
        LXUrlResolutor resolver{opener};
        EXPECT_EQ(resolver.openUrl(row.text, row.user, row.password), row.expectedResult);
        EXPECT_EQ(opener.openedUrls, row.expectedUrls);
        EXPECT_EQ(opener.openedFiles, row.expectedFiles);
    }
}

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
