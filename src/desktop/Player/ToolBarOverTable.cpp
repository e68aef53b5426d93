/*
 * Puts a toolbar above a table in a vertical layout without margins; the layout belongs to the
 * view and makes both its children.
 */
#include "desktop/Player/ToolBarOverTable.h"

#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

void StackToolBarOverTable(QWidget* view, QToolBar* toolBar, QTableView* table) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(table);
    toolBar->setIconSize(QSize(16, 16));
}
