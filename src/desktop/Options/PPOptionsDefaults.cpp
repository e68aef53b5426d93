/*
 * Shows the default actions and selections in two combo boxes and a pattern field. OnInitDialog
 * makes the presenter over the configuration, fills the lists and shows its values; Read copies
 * the widgets back, and both OnKillActive and OnOK call it before handing over to the presenter.
 */
#include "desktop/Options/PPOptionsDefaults.h"

#include <QComboBox>
#include <QFormLayout>

#include "core/Database/Config/DBConfig.h"
#include "desktop/Dialogs/PatternEdit.h"

CPPOptionsDefaults::CPPOptionsDefaults(CPSOptions* sheet)
    : COptionsPage(sheet),
      m_DoubleClick(new QComboBox(this)),
      m_OnlineEngine(new QComboBox(this)),
      m_Languages(new CPatternEdit(this)) {
    setObjectName("CPPOptionsDefaults");
    m_DoubleClick->setObjectName("1021");
    m_OnlineEngine->setObjectName("1098");
    m_Languages->setObjectName("1004");
    m_Languages->SetPattern(CDefaultsOptionsPresenter::kLanguagePattern);
    auto* form = new QFormLayout(this);
    form->addRow("Double-click on a file:", m_DoubleClick);
    form->addRow("Online metadata site for videos:", m_OnlineEngine);
    form->addRow("TheMovieDB language priority:", m_Languages);
}

CPPOptionsDefaults::~CPPOptionsDefaults() = default;

std::string CPPOptionsDefaults::Explanation() const {
    return "Use these settings to define default actions and default selections to suit your personal preferences.";
}

void CPPOptionsDefaults::OnInitDialog() {
    m_Presenter = std::make_unique<CDefaultsOptionsPresenter>(CDBConfig::GetDB(false, false));
    // The presenter's values are positions in these lists, so each list must be filled before its
    // index is set.
    for (const std::string& name : CDefaultsOptionsPresenter::DoubleClickNames())
        m_DoubleClick->addItem(QString::fromStdString(name));
    for (const std::string& name : CDefaultsOptionsPresenter::OnlineEngineNames())
        m_OnlineEngine->addItem(QString::fromStdString(name));
    m_DoubleClick->setCurrentIndex(m_Presenter->Get().doubleClick);
    m_OnlineEngine->setCurrentIndex(m_Presenter->Get().onlineEngine);
    m_Languages->setText(QString::fromStdString(m_Presenter->Get().languages));
}

void CPPOptionsDefaults::Read() {
    CDefaultsOptionsPresenter::Values& v = m_Presenter->Edit();
    // Qt reports -1 when nothing is selected, and this turns it into 0, the first entry; a
    // selected index such as 2 passes unchanged.
    v.doubleClick = std::max(0, m_DoubleClick->currentIndex());
    v.onlineEngine = std::max(0, m_OnlineEngine->currentIndex());
    v.languages = m_Languages->text().toStdString();
}

// The check is made on fresh input, so text corrected after a refusal is seen on the next attempt.
tsm::dialogs::OkResult CPPOptionsDefaults::OnKillActive() {
    Read();
    return m_Presenter->OnKillActive();
}

void CPPOptionsDefaults::OnOK() {
    Read();
    m_Presenter->OnOK();
}
