#pragma once

#include <QString>

namespace quillcast {

class UrlOpener;

// Opens URL-like text typed by the user: web and feed links, ftp with
// credentials, mail addresses with or without "mailto:", and local files.
// Text without a known scheme is retried with defaultProtocolType in front.
// Used from the main thread, like the desktop services it calls.
class LXUrlResolutor
{
public:
    // The opener must outlive the resolver.
    explicit LXUrlResolutor(UrlOpener &opener);
    LXUrlResolutor(const LXUrlResolutor &) = delete;
    LXUrlResolutor &operator=(const LXUrlResolutor &) = delete;

    // Opens nothing until the desktop sets its opener.
    static LXUrlResolutor &sharedUrlResolutor();
    void setOpener(UrlOpener &opener);

    const QString &defaultProtocolType() const;
    void setDefaultProtocolType(const QString &protocol);

    bool openUrl(const QString &text, const QString &user = QString(), const QString &password = QString());
    bool smartOpenUrl(const QString &text, const QString &user, const QString &password);
    bool openWithDefaultProtocol(const QString &text, const QString &user, const QString &password);
    // The text as it would be opened (trimmed, credentials in an ftp URL);
    // null for a null text. masked changes nothing.
    QString smartUrl(const QString &text, const QString &user, const QString &password, bool masked) const;

    // Open the text as a URL; user and password are not used.
    bool openHttp(const QString &text, const QString &user, const QString &password);
    bool openHttps(const QString &text, const QString &user, const QString &password);
    bool openMail(const QString &text, const QString &user, const QString &password);
    bool openFeed(const QString &text, const QString &user, const QString &password);
    bool openTelnet(const QString &text, const QString &user, const QString &password);
    // "ftp://host..." opened as "ftp://user:password@host..." when both are given.
    bool openFtp(const QString &text, const QString &user, const QString &password);
    // "file://path": opens the file or folder when it exists; gives whether it does.
    bool openFile(const QString &text, const QString &user, const QString &password);

private:
    bool openAsUrl(const QString &text);

    UrlOpener *m_opener;
    QString m_defaultProtocolType;
};

} // namespace quillcast
