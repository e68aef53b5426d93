#pragma once
// The layout both views of the remote-player pane share: their toolbar across
// the top (16 px pictures), the list filling the rest.

class QTableView;
class QToolBar;
class QWidget;

void StackToolBarOverTable(QWidget* view, QToolBar* toolBar, QTableView* table);
