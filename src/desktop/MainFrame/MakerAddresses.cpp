/*
 * Turns an address kind into a page that may be opened: the kind picks a setting name, the profile
 * supplies its text, and Page parses and checks that text.
 */
#include "desktop/MainFrame/MakerAddresses.h"

#include "desktop/Base/Profile.h"

const char* CMakerAddresses::SettingName(Address address) {
    switch (address) {
        case kSite:
            return "siteAddress";
        case kForum:
            return "forumAddress";
        case kNewsPage:
            return "newsPageAddress";
        case kSupport:
            return "supportAddress";
        case kTutorials:
            return "tutorialsAddress";
        case kSocial:
            return "socialAddress";
        case kUpdate:
            return "updateAddress";
    }
    return "";
}

QString CMakerAddresses::Text(Address address) {
    return tsm::desktop::profile::GetString("Settings", SettingName(address), "");
}

std::optional<QUrl> CMakerAddresses::Page(Address address) {
    const QUrl url(Text(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) return std::nullopt;
    return url;
}
