/*
 * Answers the page's questions through one helper object, choosing by source number which of its
 * calls applies. Search fills the helper, while Count and Fetch read what it then holds, so both
 * need a Search before them. A source outside the four handled ones gives no match, a count of
 * zero or null.
 */
#include "desktop/Properties/OnlineHelperLookup.h"

#include "core/Records/DBItemTypeCodes.h"

bool COnlineHelperLookup::Search(int source, const std::string& title, bool& answered) {
    // The service settings are read again for every search, so a changed address
    // or key counts without a restart.
    m_Helper.Setup(source, m_Tasks);
    m_Helper.SetTitle(title);
    m_Helper.SetFileType(kVideo);
    answered = m_Helper.Search();
    if (!answered) return false;
    switch (source) {
        case COnlineMetadataHelper::kProductSearch:
            // The whole answer is read, every item kept.
            return m_Helper.GetAmazon("", false) != nullptr;
        case COnlineMetadataHelper::kFilmReview:
        case COnlineMetadataHelper::kMovieDatabase:
            return m_Helper.GetCountJSON() > 0;
        case COnlineMetadataHelper::kMovieDataProxy:
            return m_Helper.GetResultCount() > 0;
        default:
            return false;
    }
}

int COnlineHelperLookup::Count(int source) {
    switch (source) {
        case COnlineMetadataHelper::kFilmReview:
        case COnlineMetadataHelper::kMovieDatabase:
            // The reply is checked first, so a helper that holds no reply text counts as zero
            // matches and its JSON is not asked for a number.
            return m_Helper.GetReply().empty() ? 0 : m_Helper.GetCountJSON();
        case COnlineMetadataHelper::kProductSearch:
        case COnlineMetadataHelper::kMovieDataProxy:
            return m_Helper.GetResultCount();
        default:
            return 0;
    }
}

COnlineMetadataHelperData* COnlineHelperLookup::Fetch(int source, int n, bool forApply,
                                                      const std::vector<std::string>& languages) {
    switch (source) {
        case COnlineMetadataHelper::kFilmReview:
            return m_Helper.GetItemJSONRottenTomatoes(n);
        case COnlineMetadataHelper::kMovieDatabase:
            // The first language that yields a record wins: with "de" and "en", the second is
            // tried only when match n gives nothing for "de". An empty list gives null.
            for (const std::string& language : languages)
                if (COnlineMetadataHelperData* found = m_Helper.GetItemJSONTheMovieDB(n, language)) return found;
            return nullptr;
        case COnlineMetadataHelper::kProductSearch:
        case COnlineMetadataHelper::kMovieDataProxy:
            return m_Helper.GetItem(n, forApply);
        default:
            return nullptr;
    }
}
