/*
 * Stores the sheet pointer that derived pages reach through Sheet().
 */
#include "desktop/Options/OptionsPage.h"

#include "desktop/Options/PSOptions.h"

COptionsPage::COptionsPage(CPSOptions* sheet) : m_Sheet(sheet) {}
