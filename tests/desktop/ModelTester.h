#pragma once
// Qt's model checker over the desktop's models. From the call on, for as long as
// the model lives, every signal the model sends is checked against what the model
// then answers: row counts before and after inserts and removals, the parent of
// every child, indexes kept across layout changes, the ranges of data changes,
// and the whole model walked again after each change. A model that breaks the
// rules stops the test program with the checker's message (a broken model would
// mislead the views, so the test goes no further). Attach the checker before the
// test fills or changes the model, so the fill is checked too.

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QVariant>
#include <QWidget>

#include "desktop/Library/FolderTreeModel.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Report/ReportGroupModel.h"
#include "desktop/Report/ReportModel.h"
#include "desktop/Status/StatusModel.h"

namespace tsm::test {

// The views hand their models out read-only; the checker changes nothing in them
// (it only asks and listens), but Qt's checker takes a mutable model. One checker
// per model, however often a model is handed in; it goes with the model.
inline void CheckModel(const QAbstractItemModel& model) {
    constexpr const char* kChecked = "tsmModelChecked";
    auto& checked = const_cast<QAbstractItemModel&>(model);
    if (checked.property(kChecked).toBool()) return;
    checked.setProperty(kChecked, true);
    new QAbstractItemModelTester(&checked, QAbstractItemModelTester::FailureReportingMode::Fatal, &checked);
}
inline void CheckModel(const QAbstractItemModel* model) { CheckModel(*model); }

// Whether the model is one of the desktop's own (Qt's own models are Qt's to check).
inline bool IsDesktopModel(const QAbstractItemModel* model) {
    return qobject_cast<const CFolderTreeModel*>(model) || qobject_cast<const CMediaListModel*>(model) ||
           qobject_cast<const CReportModel*>(model) || qobject_cast<const CReportGroupModel*>(model) ||
           qobject_cast<const CStatusModel*>(model);
}

// The desktop's models behind every item view the window holds now (views made
// later, such as a pane shown later, need a call of their own).
inline void CheckViewModels(const QWidget& window) {
    for (const QAbstractItemView* view : window.findChildren<QAbstractItemView*>())
        if (IsDesktopModel(view->model())) CheckModel(view->model());
}

}  // namespace tsm::test
