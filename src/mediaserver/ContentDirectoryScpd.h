#pragma once
// The ContentDirectory:1 SCPD this server publishes (the standard actions with
// search, plus the two manufacturer extensions X_GetFeatureList and
// X_SetBookmark), the capability lists and the source protocol list. Renderers
// compare these texts, so they stay exactly as they are.

#include <string>

extern const char kContentDirectoryScpd[];
extern const char kSearchCapabilities[];
extern const char kSortCapabilities[];

// The 120 protocolInfo entries of SourceProtocolInfo, joined by ",".
const std::string& GetSourceProtocolInfo();
