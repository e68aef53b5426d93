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

    // The licence file a button (1034, 1035, 1036) opens.
    QString LicenceFile(int buttonId) const;

    static QString UpperText(const std::string& version);
    static QString LowerText(const QString& siteAddress);

private:
    QString m_ProgramFolder;
};
