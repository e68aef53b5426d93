#pragma once
// "About Tesmarin Media": the logo, the product and version (nothing when the
// program's version is unknown), the maker's notice and the components this
// program uses with their licences; GPL, LGPL and FIPL open the licence texts
// beside the program.

#include <QDialog>
#include <string>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(const std::string& version, const QString& programFolder, QWidget* parent = nullptr);

    // The licence buttons, each named by its id.
    enum LicenceButton : int { kGplButton = 1034, kLgplButton = 1035, kFiplButton = 1036 };
    // The licence file a button opens.
    QString LicenceFile(int buttonId) const;

    static QString UpperText(const std::string& version);
    static QString LowerText(const QString& siteAddress);

private:
    QString m_ProgramFolder;
};
