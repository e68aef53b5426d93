/*
 * Shows two device options as check boxes and passes each toggle straight to the presenter,
 * without writing the record itself.
 */
#include "desktop/Properties/DlgDevicePPAdvanced.h"

#include <QCheckBox>
#include <QVBoxLayout>

CDlgDevicePPAdvanced::CDlgDevicePPAdvanced(CDeviceAdvancedPresenter* presenter, QWidget* parent) : QWidget(parent) {
    m_NoExtensions = new QCheckBox("Disable manufacturer-specific extensions", this);
    m_Capitalize = new QCheckBox("Capitalize folder titles", this);
    // The ticks are set before the signals are connected, because setChecked emits toggled and
    // loading would otherwise count as a click.
    m_NoExtensions->setChecked(presenter->NoExtensions());
    m_Capitalize->setChecked(presenter->Capitalize());
    connect(m_NoExtensions, &QCheckBox::toggled, this, [presenter](bool on) { presenter->OnNoExtensionsClicked(on); });
    connect(m_Capitalize, &QCheckBox::toggled, this, [presenter](bool on) { presenter->OnCapitalizeClicked(on); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_NoExtensions);
    layout->addWidget(m_Capitalize);
    layout->addStretch();
}
