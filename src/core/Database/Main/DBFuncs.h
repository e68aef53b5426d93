/*
 * Joins the separate helper classes into a single one by public inheritance, adding no function or
 * state of its own. A call such as CDBFuncs::ProcessSubtitles is therefore resolved in the base
 * that declares it. Including this header pulls in the header of each base, so a source needing
 * one area can include just that one, as DBFuncsMetadata.cpp does for the metadata comparison.
 */
#pragma once
// The static helpers all database code and the library threads share. Each area
// of helpers is its own class; CDBFuncs gathers them so callers name one class.

#include "core/Database/Main/DBFuncsMetadata.h"
#include "core/Database/Main/DBFuncsSubtitles.h"
#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBFuncsThumbnails.h"
#include "core/Records/DBFuncsCompanionFiles.h"
#include "core/Records/DBFuncsCriteria.h"
#include "core/Records/DBFuncsDate.h"
#include "core/Records/DBFuncsDefaultFolders.h"
#include "core/Records/DBFuncsDownload.h"
#include "core/Records/DBFuncsExtensions.h"
#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBFuncsLanguage.h"
#include "core/Records/DBFuncsPaths.h"
#include "core/Records/DBFuncsRandomOrder.h"
#include "core/Records/DBFuncsRatingNames.h"
#include "core/Records/DBFuncsSort.h"
#include "core/Records/DBFuncsText.h"
#include "core/Records/DBFuncsVersion.h"
#include "core/Records/DBFuncsXml.h"
#include "core/Records/DBFuncsZip.h"

// A function name must stay within one base: the same name in two of them makes a call through
// CDBFuncs ambiguous, even when the parameters differ.
class CDBFuncs : public CDBFuncsSQL,
                 public CDBFuncsVersion,
                 public CDBFuncsLanguage,
                 public CDBFuncsText,
                 public CDBFuncsDate,
                 public CDBFuncsDownload,
                 public CDBFuncsZip,
                 public CDBFuncsRandomOrder,
                 public CDBFuncsPaths,
                 public CDBFuncsExtensions,
                 public CDBFuncsRatingNames,
                 public CDBFuncsFormat,
                 public CDBFuncsDefaultFolders,
                 public CDBFuncsCriteria,
                 public CDBFuncsSort,
                 public CDBFuncsItemTypes,
                 public CDBFuncsMetadata,
                 public CDBFuncsThumbnails,
                 public CDBFuncsXml,
                 public CDBFuncsSubtitles,
                 public CDBFuncsCompanionFiles {
public:
    // No object is ever needed, as the helpers are called through the class name.
    CDBFuncs() = delete;
};
