#pragma once
// Where the online metadata services are and the account values they want,
// from "TesmarinMedia.conf" in the data folder. The file is created, and keys it
// lacks are added, with the shipped values; it is kept readable by its owner and
// group only, since it holds the services' keys.

#include <string>

class COnlineServiceSettings {
public:
    struct Service {
        bool Enabled = false;
        std::string Address;  // scheme, host and port: "https://host" or "http://host:port"
        // Switched on with an address of the two schemes the client speaks.
        bool IsUsable() const;
    };

    Service MovieDatabase;
    std::string MovieDatabaseKey;
    Service ProductSearch;
    std::string ProductSearchAccessKeyId;
    std::string ProductSearchAssociateTag;
    std::string ProductSearchSecretKey;
    Service FilmReview;
    std::string FilmReviewKey;
    Service MovieDataProxy;
    std::string MovieDataProxyAccessValue;

    // Switched on, with an address, and with every key the service's requests carry:
    // a request without its key cannot succeed (the product search would sign with
    // an empty secret), so such a service counts as switched off.
    bool MovieDatabaseUsable() const;
    bool ProductSearchUsable() const;
    bool FilmReviewUsable() const;
    bool MovieDataProxyUsable() const;

    // The file in the data folder, seeded first where it lacks a key. A service
    // switched on without its key is logged once per process.
    static COnlineServiceSettings Load();
    static COnlineServiceSettings LoadFrom(const std::string& path);
    static std::string DefaultPath();
};
