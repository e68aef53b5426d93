#include "desktop/Base/CodePageList.h"

const std::vector<std::pair<int, std::string>>& CCodePageList::Named() {
    static const std::vector<std::pair<int, std::string>> kList = {
        {1256, "Arabic (1256)"},         {1257, "Baltic (1257)"},          {1250, "Central European (1250)"},
        {936, "Chinese Simplified (936)"}, {950, "Chinese Traditional (950)"}, {1251, "Cyrillic (1251)"},
        {0, "Default"},                  {1253, "Greek (1253)"},           {1255, "Hebrew (1255)"},
        {932, "Japanese (932)"},         {949, "Korean (949)"},            {874, "Thai (874)"},
        {1254, "Turkish (1254)"},        {65001, "Unicode (UTF-8)"},       {1258, "Vietnamese (1258)"},
        {1252, "Western European (1252)"},
    };
    return kList;
}
