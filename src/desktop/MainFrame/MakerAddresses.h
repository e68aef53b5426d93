#pragma once
// The maker's web addresses the program links to. They are settings (group
// "Settings"), empty by default: this build names no site of its own. Only
// http and https addresses are ever opened.

#include <QString>
#include <QUrl>
#include <optional>

class CMakerAddresses {
public:
    enum Address { kSite, kForum, kNewsPage, kSupport, kTutorials, kSocial, kUpdate };

    // The setting that holds the address ("siteAddress" ...).
    static const char* SettingName(Address address);
    static QString Text(Address address);
    // The address when it is set and a web address; nullopt otherwise.
    static std::optional<QUrl> Page(Address address);
};
