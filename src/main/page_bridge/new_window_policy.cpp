/*
 * Decides a new-window request by its scheme, and for web addresses by whether the host equals the
 * opener's host.
 */
#include "new_window_policy.h"

namespace brisko {

NewWindowAction decide_new_window(const QUrl& url, const QString& kept_host) {
    // This is checked before the scheme test, because "about:" would otherwise be allowed.
    if (url == QUrl(QString::fromLatin1(kWithheldAddress))) return NewWindowAction::deny;
    // The parser gives the scheme in lower case already.
    const QString scheme = url.scheme();
    if (scheme == u"tel" || scheme == u"mailto") return NewWindowAction::deny_and_open_externally;
    if (scheme == u"blob" || scheme == u"data" || scheme == u"about") return NewWindowAction::allow;
    if (scheme == u"http" || scheme == u"https") {
        const QString host = url.host();
        // A host must be present, so a host-less address never matches an opener that also had no
        // host.
        if (!host.isEmpty() && host == kept_host) return NewWindowAction::allow;
        return NewWindowAction::deny_and_open_externally;
    }
    // Every other scheme is refused, including javascript, file, ftp and an empty address.
    return NewWindowAction::deny;
}

}  // namespace brisko
