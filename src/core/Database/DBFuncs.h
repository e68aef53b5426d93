#pragma once
// The static helpers all database code and the library threads share. Each area
// of helpers is its own class; CDBFuncs gathers them so callers name one class.

#include "core/Database/DBFuncsDefaultFolders.h"
#include "core/Database/DBFuncsCriteria.h"
#include "core/Database/DBFuncsExtensions.h"
#include "core/Database/DBFuncsSort.h"
#include "core/Database/DBFuncsFormat.h"
#include "core/Database/DBFuncsItemTypes.h"
#include "core/Database/DBFuncsMetadata.h"
#include "core/Database/DBFuncsThumbnails.h"
#include "core/Database/DBFuncsXml.h"
#include "core/Database/DBFuncsRatingNames.h"
#include "core/Database/DBFuncsRandomOrder.h"
#include "core/Database/DBFuncsSQL.h"
#include "core/Database/DBFuncsDate.h"
#include "core/Database/DBFuncsDownload.h"
#include "core/Database/DBFuncsLanguage.h"
#include "core/Database/DBFuncsPaths.h"
#include "core/Database/DBFuncsText.h"
#include "core/Database/DBFuncsVersion.h"
#include "core/Database/DBFuncsZip.h"

class CDBFuncs : public CDBFuncsSQL, public CDBFuncsVersion, public CDBFuncsLanguage, public CDBFuncsText, public CDBFuncsDate, public CDBFuncsDownload, public CDBFuncsZip, public CDBFuncsRandomOrder, public CDBFuncsPaths, public CDBFuncsExtensions, public CDBFuncsRatingNames, public CDBFuncsFormat, public CDBFuncsDefaultFolders, public CDBFuncsCriteria, public CDBFuncsSort, public CDBFuncsItemTypes, public CDBFuncsMetadata, public CDBFuncsThumbnails, public CDBFuncsXml {
public:
    CDBFuncs() = delete;
};
