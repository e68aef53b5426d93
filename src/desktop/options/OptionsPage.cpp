/*
 * Keeps the sheet that an options page is created for.
 */
#include "desktop/options/OptionsPage.h"

#include "desktop/options/PSOptions.h"

COptionsPage::COptionsPage(CPSOptions* sheet) : m_Sheet(sheet) {}
