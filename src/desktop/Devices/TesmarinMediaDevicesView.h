#pragma once
// The devices pane: one row per Devices row, its picture and a markup caption
// (names, address, online renderer, definition, transcoding settings), and the
// Edit, Delete, Delete All, Refresh and Delete Transcoded Files commands. The
// update-devices message refills it; Delete in this pane never reaches the
// main window's Delete (library items).

#include <QTableView>
#include <functional>
#include <string>
#include <vector>

#include "desktop/Report/DevicesModel.h"

class CCommandRouter;
class CDBCtrlPoint;
class CDevices;
class CReportCellDelegate;
class CRichTextDelegate;
class CTSMMediaController;
class CThumbnailCache;
struct CmdUI;

class CTesmarinMediaDevicesView : public QTableView {
    Q_OBJECT
public:
    // What the view reaches of the application; every hook may answer null.
    struct Hooks {
        std::function<CDBCtrlPoint*()> ctrlPoint;
        std::function<CTSMMediaController*()> mediaController;
        std::function<CDevices*()> devices;
        // Posts the update-devices message to the player devices view, when it exists.
        std::function<void()> playerDevicesChanged;
        // The window that owns the view's questions.
        std::function<QWidget*()> owner;
        // Delete Transcoded Files: the pause between tries of a busy copy, and the
        // deletion of one copy (0 or an error number); none: the remover's own.
        std::function<void()> deletePause;
        std::function<int(const std::string&)> deleteCopy;
    };
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;

    CTesmarinMediaDevicesView(Hooks hooks, QWidget* parent = nullptr);
    ~CTesmarinMediaDevicesView() override;

    void* Handle() const { return m_Handle; }
    void PopulateView();
    void OnDevicesEdit();
    void OnDevicesDelete();
    void OnDevicesDeleteAll();
    void OnDevicesRefresh();
    void OnDevicesDeleteTranscodedFiles();
    // The rules of the five commands: Edit and Delete on one device, Delete Transcoded
    // Files on any; the menu bar's entries reach the pane only while it is the front tab.
    bool CanEditDevice() const;
    bool CanDeleteTranscodedFiles() const;
    bool Shown() const { return isVisible(); }
    // Adds the five commands to the window's router, each once; their entries are
    // looked at again when the selection changes or the pane is shown or hidden. The
    // pane's context menu shows their entries.
    void Register(CCommandRouter& router);

    const CDevicesModel& Model() const { return m_Model; }

signals:
    // What the commands' rules follow changed: the selection, the rows, the pane shown or hidden.
    void CommandStateChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::vector<int> SelectedRows() const;
    const CDBDevice* DeviceAt(int row) const;
    bool Ask(unsigned instruction, const std::string& content) const;
    void DeleteDevice(const CDBDevice& device);
    void PostUpdate();

    Hooks m_Hooks;
    CDevicesModel m_Model;
    CThumbnailCache* m_Thumbnails;
    CReportCellDelegate* m_PictureDelegate;
    CRichTextDelegate* m_MarkupDelegate;
    void* m_Handle = nullptr;
    CCommandRouter* m_Router = nullptr;
};
