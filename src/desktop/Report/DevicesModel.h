#pragma once
// The rows of the devices view: the report model, with the caption of the
// title column handed to the rich-text delegate as markup.

#include "desktop/Report/ReportModel.h"

class CDevicesModel : public CReportModel {
    Q_OBJECT
public:
    explicit CDevicesModel(QObject* parent = nullptr) : CReportModel(2, parent) {}
    QVariant data(const QModelIndex& index, int role) const override;
};
