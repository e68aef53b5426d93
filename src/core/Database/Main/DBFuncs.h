#pragma once
// The static helpers all database code and the library threads share. Each area
// of helpers is its own class; CDBFuncs gathers them so callers name one class.

#include "core/Database/Records/DBFuncsDefaultFolders.h"
#include "core/Database/Records/DBFuncsCriteria.h"
#include "core/Database/Records/DBFuncsExtensions.h"
#include "core/Database/Records/DBFuncsSort.h"
#include "core/Database/Records/DBFuncsFormat.h"
#include "core/Database/Records/DBFuncsItemTypes.h"
#include "core/Database/Main/DBFuncsMetadata.h"
#include "core/Database/Main/DBFuncsSubtitles.h"
#include "core/Database/Records/DBFuncsCompanionFiles.h"
#include "core/Database/Sql/DBFuncsThumbnails.h"
#include "core/Database/Records/DBFuncsXml.h"
#include "core/Database/Records/DBFuncsRatingNames.h"
#include "core/Database/Records/DBFuncsRandomOrder.h"
#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Records/DBFuncsDate.h"
#include "core/Database/Records/DBFuncsDownload.h"
#include "core/Database/Records/DBFuncsLanguage.h"
#include "core/Database/Records/DBFuncsPaths.h"
#include "core/Database/Records/DBFuncsText.h"
#include "core/Database/Records/DBFuncsVersion.h"
#include "core/Database/Records/DBFuncsZip.h"

class CDBFuncs : public CDBFuncsSQL, public CDBFuncsVersion, public CDBFuncsLanguage, public CDBFuncsText, public CDBFuncsDate, public CDBFuncsDownload, public CDBFuncsZip, public CDBFuncsRandomOrder, public CDBFuncsPaths, public CDBFuncsExtensions, public CDBFuncsRatingNames, public CDBFuncsFormat, public CDBFuncsDefaultFolders, public CDBFuncsCriteria, public CDBFuncsSort, public CDBFuncsItemTypes, public CDBFuncsMetadata, public CDBFuncsThumbnails, public CDBFuncsXml, public CDBFuncsSubtitles, public CDBFuncsCompanionFiles {
public:
    CDBFuncs() = delete;
};
