// tsm_gallery: shows one dialog of the desktop program on a fixture library and
// saves it as a PNG file, for review (never compared with golden pixels).
//
// Usage: tsm_gallery --dialog CLASS [--state NAME] --png FILE
//        tsm_gallery --list        (every registered "CLASS STATE", one a line)
// The fixture lives in a private temporary folder removed at the end; choosers
// answer with its media folder and questions with Cancel.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>

#include "GalleryDialogs.h"
#include "core/Database/Main/DB.h"
#include "desktop/Widgets/DialogService.h"

namespace {

class GalleryDialogService : public CDialogService {
public:
    explicit GalleryDialogService(std::string folder) : m_Folder(std::move(folder)) {}
    int ShowTaskDialog(QWidget*, const TaskDialogContent&) override { return TaskDialogContent::kCancel; }
    void ShowError(QWidget*, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    std::string ChooseFolder(QWidget*, const std::string&) override { return m_Folder; }
    std::string ChooseOpenFile(QWidget*, const std::string&, const std::string&) override { return {}; }
    void OpenUrl(const QUrl&) override {}

private:
    std::string m_Folder;
};

// Two media files and a cover, written as bytes: the dialogs only look at names
// and at the cover.
tsm::gallery::Fixture MakeFixture(const QString& root) {
    tsm::gallery::Fixture fixture{(root + "/data").toStdString(), (root + "/media/Summer Holiday").toStdString()};
    QDir().mkpath(QString::fromStdString(fixture.dataFolder));
    QDir().mkpath(QString::fromStdString(fixture.mediaFolder));
    QImage cover(240, 320, QImage::Format_RGB32);
    cover.fill(QColor(30, 90, 160));
    QPainter painter(&cover);
    painter.fillRect(30, 160, 180, 120, QColor(240, 200, 60));
    painter.end();
    cover.save(QString::fromStdString(fixture.mediaFolder + "/folder.jpg"), "JPG");
    for (const char* name : {"/beach.mkv", "/harbour.mkv"}) {
        QFile file(QString::fromStdString(fixture.mediaFolder + name));
        if (file.open(QIODevice::WriteOnly)) file.write("gallery");
    }
    return fixture;
}

int Usage() {
    std::fprintf(stderr, "usage: tsm_gallery --dialog CLASS [--state NAME] --png FILE | --list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dialogClass, state, png;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--list") {
            list = true;
        } else if (i + 1 < argc && option == "--dialog") {
            dialogClass = argv[++i];
        } else if (i + 1 < argc && option == "--state") {
            state = argv[++i];
        } else if (i + 1 < argc && option == "--png") {
            png = argv[++i];
        } else {
            return Usage();
        }
    }
    if (list) {
        for (const tsm::gallery::Entry& entry : tsm::gallery::Entries())
            for (const std::string& name : entry.states)
                std::printf("%s %s\n", entry.dialogClass.c_str(), name.c_str());
        return 0;
    }
    if (dialogClass.empty() || png.empty()) return Usage();
    const tsm::gallery::Entry* found = nullptr;
    for (const tsm::gallery::Entry& entry : tsm::gallery::Entries())
        if (entry.dialogClass == dialogClass) found = &entry;
    if (!found) {
        std::fprintf(stderr, "tsm_gallery: no dialog %s\n", dialogClass.c_str());
        return 2;
    }
    if (state.empty()) state = found->states.front();

    QApplication application(argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    // The user's own settings and library stay untouched.
    qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toLocal8Bit());
    const tsm::gallery::Fixture fixture = MakeFixture(root.path());
    qputenv("TESMARIN_DATA_DIR", QByteArray::fromStdString(fixture.dataFolder));
    CDBBase::s_PathToDBs = fixture.dataFolder;
    CDialogService::Install(std::make_unique<GalleryDialogService>(fixture.mediaFolder));
    int result = 1;
    {
        const tsm::gallery::Made made = found->make(state, fixture);
        if (QWidget* dialog = made.dialog) {
            dialog->show();
            for (int round = 0; round < 20; ++round) QApplication::processEvents(QEventLoop::AllEvents, 20);
            result = dialog->grab().save(QString::fromStdString(png), "PNG") ? 0 : 1;
            dialog->hide();
        }
    }
    CDB::ReleaseDB(false);
    CDialogService::Install(nullptr);
    return result;
}
