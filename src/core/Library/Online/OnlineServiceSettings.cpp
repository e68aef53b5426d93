/*
 * Turns the settings file into a COnlineServiceSettings value. Built-in defaults fill in the keys
 * that are absent, the file is written back if that added something or its permissions are too
 * wide, and then each group is copied into the members. What the file already says wins over the
 * defaults. The usability methods combine switch, address and keys into one answer, which the
 * loading code also uses to report missing keys. Process-wide atomic flags keep repeated loads
 * from repeating their warnings.
 */
#include "core/Library/Online/OnlineServiceSettings.h"

#include <sys/stat.h>

#include <atomic>
#include <iterator>

#include "platform/os/DataFolder.h"
#include "platform/os/SettingsFile.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringUtil.h"

namespace {

// The owner may read and write, the group may read, others get nothing. The mask in LoadFrom tests
// for bits outside this mode, so the two must change together.
constexpr mode_t kFileMode = 0640;

// One row of the default table: the group and key to look for, and the value to set when that key
// is absent.
struct Default {
    const char* group;
    const char* key;
    const char* value;
};

// The shipped values. The product search's secret key belongs to the account
// and has none; the film-review and proxy services have no address until one is set.
constexpr Default kDefaults[] = {
    {"MovieDatabase", "Enabled", "1"},
    {"MovieDatabase", "Address", "https://api.themoviedb.org"},
    {"MovieDatabase", "ApiKey", "5eb269968e289b716b4a24d028ad340c"},
    {"ProductSearch", "Enabled", "1"},
    {"ProductSearch", "Address", "https://webservices.amazon.com"},
    {"ProductSearch", "AccessKeyId", "QWSC2E0FRF7FDYAP0BFQ"},
    {"ProductSearch", "AssociateTag", "plav37-20"},
    {"ProductSearch", "SecretKey", ""},
    {"FilmReview", "Enabled", "1"},
    {"FilmReview", "Address", ""},
    {"FilmReview", "ApiKey", "kqm3wz6hvb2xn9rlge4tyc7a"},
    {"MovieDataProxy", "Enabled", "1"},
    {"MovieDataProxy", "Address", ""},
    {"MovieDataProxy", "AccessValue", "ZelwarnQuist"},
};

COnlineServiceSettings::Service ReadService(const tsm::os::SettingsFile& file, const char* group) {
    COnlineServiceSettings::Service service;
    std::string enabled = file.Get(group, "Enabled", "1");
    tsm::str::Trim(enabled);
    // "1", "true" and "on" switch a service on, the words in any case and with blanks around them.
    // Any other text, "yes" included, switches it off; an absent key counts as "1".
    service.Enabled =
        enabled == "1" || tsm::str::EqualsNoCase(enabled, "true") || tsm::str::EqualsNoCase(enabled, "on");
    // Closing slashes are dropped because the request code appends paths that begin with one.
    service.Address = file.Get(group, "Address");
    while (!service.Address.empty() && service.Address.back() == '/') service.Address.pop_back();
    return service;
}

tsm::log::Logger* SettingsLogger() { return tsm::log::LogManager::Instance().GetLogger("TSMM"); }

// Says once per process, for each service switched on with an address, which key
// it lacks and where the key goes.
void SayWhichKeysAreMissing(const COnlineServiceSettings& settings, const std::string& path) {
    struct Keyed {
        const char* name;
        const char* group;
        // Switched on but not usable can only mean that a key is missing, since both answers share
        // the test of switch and address.
        bool switchedOn;
        bool usable;
        const char* key;
    };
    // Only one key is named per service. If the product search lacks both, the access key id is
    // reported, and the secret key only when the id is there.
    const Keyed services[] = {
        {"movie database", "MovieDatabase", settings.MovieDatabase.IsUsable(), settings.MovieDatabaseUsable(),
         "ApiKey"},
        {"product search", "ProductSearch", settings.ProductSearch.IsUsable(), settings.ProductSearchUsable(),
         settings.ProductSearchAccessKeyId.empty() ? "AccessKeyId" : "SecretKey"},
        {"film-review service", "FilmReview", settings.FilmReview.IsUsable(), settings.FilmReviewUsable(), "ApiKey"},
        {"movie-data proxy", "MovieDataProxy", settings.MovieDataProxy.IsUsable(), settings.MovieDataProxyUsable(),
         "AccessValue"},
    };
    // One flag per row, matched by position and sized from the table. They are atomic because
    // settings may be loaded on several threads.
    static std::atomic<bool> s_Said[std::size(services)];
    for (size_t i = 0; i < std::size(services); ++i) {
        const Keyed& service = services[i];
        // The exchange has to stay last: it sets the flag, and so must run only when there is
        // something to say. It returns the old value, so just one thread gets to log.
        if (!service.switchedOn || service.usable || s_Said[i].exchange(true)) continue;
        TSM_LOG(SettingsLogger(), tsm::log::WARNING, "OnlineServiceSettings.cpp", "COnlineServiceSettings::Load",
                "The %s is switched off: it has no %s (group [%s] of %s)", service.name, service.key, service.group,
                path.c_str());
    }
}

}  // namespace

bool COnlineServiceSettings::MovieDatabaseUsable() const {
    return MovieDatabase.IsUsable() && !MovieDatabaseKey.empty();
}

bool COnlineServiceSettings::ProductSearchUsable() const {
    // The associate tag is not among the conditions, so its absence does not switch the service
    // off.
    return ProductSearch.IsUsable() && !ProductSearchAccessKeyId.empty() && !ProductSearchSecretKey.empty();
}

bool COnlineServiceSettings::FilmReviewUsable() const { return FilmReview.IsUsable() && !FilmReviewKey.empty(); }

bool COnlineServiceSettings::MovieDataProxyUsable() const {
    return MovieDataProxy.IsUsable() && !MovieDataProxyAccessValue.empty();
}

// An address that is empty or has no scheme fails the prefix test, so a service without one is
// unusable even when enabled.
bool COnlineServiceSettings::Service::IsUsable() const {
    return Enabled &&
           (tsm::str::StartsWithNoCase(Address, "https://") || tsm::str::StartsWithNoCase(Address, "http://"));
}

// Nothing is put between folder and name, so the folder has to end with its separator.
std::string COnlineServiceSettings::DefaultPath() { return tsm::os::GetDataFolder() + "TesmarinMedia.conf"; }

COnlineServiceSettings COnlineServiceSettings::Load() { return LoadFrom(DefaultPath()); }

COnlineServiceSettings COnlineServiceSettings::LoadFrom(const std::string& path) {
    tsm::os::SettingsFile file(path);
    file.Load();
    bool seeded = false;
    for (const Default& entry : kDefaults) {
        // Tests for presence and not for content: a key that someone has left blank stays blank
        // and is not seeded again.
        if (file.Has(entry.group, entry.key)) continue;
        file.Set(entry.group, entry.key, entry.value);
        seeded = true;
    }
    struct stat status {};
    // The mask covers the special bits, execute for the owner, write and execute for the group,
    // and everything for others. 0644 leaves 0004 and counts as too open; 0640 and 0600 leave 0. A
    // file that does not exist gives false here.
    const bool tooOpen = ::stat(path.c_str(), &status) == 0 && (status.st_mode & 07137) != 0;
    // A program of the service group may read the file but not write it: said once.
    static std::atomic<bool> s_Warned{false};
    // Save runs only when there is something to change, and the warning flag is touched only when
    // Save has failed.
    if ((seeded || tooOpen) && !file.Save(kFileMode) && !s_Warned.exchange(true)) {
        TSM_LOG(SettingsLogger(), tsm::log::WARNING, "OnlineServiceSettings.cpp", "COnlineServiceSettings::Load",
                "Unable to write the settings file %s", path.c_str());
    }

    // Read from the file object in memory, so the defaults take effect even when they could not be
    // written.
    COnlineServiceSettings settings;
    settings.MovieDatabase = ReadService(file, "MovieDatabase");
    settings.MovieDatabaseKey = file.Get("MovieDatabase", "ApiKey");
    settings.ProductSearch = ReadService(file, "ProductSearch");
    settings.ProductSearchAccessKeyId = file.Get("ProductSearch", "AccessKeyId");
    settings.ProductSearchAssociateTag = file.Get("ProductSearch", "AssociateTag");
    settings.ProductSearchSecretKey = file.Get("ProductSearch", "SecretKey");
    settings.FilmReview = ReadService(file, "FilmReview");
    settings.FilmReviewKey = file.Get("FilmReview", "ApiKey");
    settings.MovieDataProxy = ReadService(file, "MovieDataProxy");
    settings.MovieDataProxyAccessValue = file.Get("MovieDataProxy", "AccessValue");
    // Must follow the assignments above, since the usability methods it calls look at the filled
    // members.
    SayWhichKeysAreMissing(settings, path);
    return settings;
}
