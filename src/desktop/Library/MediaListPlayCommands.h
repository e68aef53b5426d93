#pragma once
// The media list's commands that send library files elsewhere: Play Locally
// (the desktop's own application for the file), Play To Device (one renderer of
// the renderer list, by its place in the list the popup showed), Add To
// Device Queue (the renderers selected in the remote player), and Clear
// Transcoding Queue. The tree's Add To Device Queue adds every file row of the
// list.

#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "desktop/Base/DoubleClickAction.h"
#include "desktop/Base/RendererListEntries.h"

class CDBItemFile;
class IPlayQueuePane;
class IRendererSelection;
class CRemotePlayerLink;
class CRemotePlayerMap;
class CTesmarinMediaView;
class QWidget;
struct CmdUI;
class CCommandRouter;

class CMediaListPlayCommands {
public:
    // The remote-player pane's renderer selection and queue come from the window
    // that made both panes; either may be missing (no pane: nothing to add to).
    struct Hooks {
        std::function<CRemotePlayerLink*()> link;
        std::function<CRemotePlayerMap*()> players;
        std::function<QWidget*()> owner;
        std::function<const IRendererSelection*()> renderers;
        std::function<IPlayQueuePane*()> queue;
    };
    static Hooks ProgramHooks();
    CMediaListPlayCommands(CTesmarinMediaView* list, Hooks hooks) : m_List(list), m_Hooks(std::move(hooks)) {}

    // The renderers that Play To Device lists, in the order of its entries; nullopt
    // without a controller. Each popup lists through here as it opens, and entry
    // place i then plays on the renderer listed i-th, named by its UUID: one that
    // appears or goes while the popup is open moves no entry onto another renderer.
    std::optional<std::vector<RendererName>> RendererNames() const;

    // Adds Play Locally, Play To Device (one command for the renderers' places) and Clear Transcoding
    // Queue; Transcode and Add To Device Queue, which the tree offers too, are CLibraryCommands'.
    void Register(CCommandRouter& router);

    void OnActionsPlayLocally();
    bool CanPlayLocally() const;
    void PlayLocally(const CDBItemFile& file) const;
    // A double click on a file row, as the user chose it: play it here, queue it or transcode it.
    void OnFileAction(DoubleClickAction action, long long fileID);
    // One audio, video or image file in its own transcode dialog, several in Transcode Files;
    // the dialogs queue what is chosen.
    void OnActionsTranscode();
    // Also with nothing selected; never with a folder or a stream among the rows.
    bool CanTranscode() const;
    void Transcode(long long fileID) const;
    // The renderer listed at `place` of the last listing plays the one selected file.
    void OnPlayToDevice(int place);
    void PlayToDeviceState(int place, CmdUI& ui) const;
    void OnAddToDeviceQueue();
    bool CanAddToDeviceQueue() const;
    void AddAllFilesToDeviceQueue();
    bool HasFileRows() const;
    // A renderer is selected in the player pane and the list shows a file.
    bool CanAddAllFilesToDeviceQueue() const;
    void OnClearTranscodingQueue();
    // The file of a row, or null for a folder (or no) row.
    const CDBItemFile* FileAt(int row) const;

private:
    std::vector<int> SelectedRows() const;
    std::list<long long> SelectedDevices() const;
    void AddToDeviceQueue(const std::vector<const CDBItemFile*>& files);
    void ShowError(unsigned instruction, unsigned content) const;

    CTesmarinMediaView* m_List;
    Hooks m_Hooks;
    // The UUIDs of the last listing, by entry; nullopt until a popup listed.
    mutable std::optional<std::vector<std::string>> m_Listed;
};
