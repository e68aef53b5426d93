/*
 * Builds the pane's markup by joining strings from one StatusSnapshot, and keeps nothing between
 * calls. Each group's text is a StackPanel with a summary on top; the queues, streams and
 * transcodes follow as one TextBlock per entry, put together from the fragment helpers above the
 * public methods. Some fragments close the Run their caller opened and leave another one open, so
 * a fragment and its caller must be changed together. The link tags written here are the ones
 * CStatusLinkActions::OnLink takes apart.
 */
#include "desktop/Status/StatusMarkup.h"

#include <algorithm>
#include <cmath>

#include "core/Devices/Devices.h"
#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBFuncsXml.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBTranscodeTaskState.h"
#include "desktop/Base/DisplayFormat.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/OutsideName.h"
#include "platform/os/ServiceManager.h"

namespace {

using F = CDBFuncsFormat;

// Table text comes back unescaped and goes into the markup as it stands, unless the caller passes
// it through Escaped.
std::string Msg(unsigned id) { return CMsg(id).Text(); }
std::string Green(const std::string& word) { return "<Run Foreground='#00AA00'>" + word + "</Run>"; }
std::string Red(const std::string& word) { return "<Run Foreground='#AA0000'>" + word + "</Run>"; }
std::string Blue(const std::string& word) { return "<Run Foreground='#0000AA'>" + word + "</Run>"; }
std::string Number(long long value) { return F::FormatInt64(value); }

// A string-table text whose "%s" are filled in order; the English text when a
// language pack's text asks for other arguments.
std::string Fill(const std::string& text, const std::vector<CMsg::Arg>& args) {
    // When FormatChecked reports failure the result is empty, so the state word stands without a
    // detail.
    std::string out;
    return CMsg::FormatChecked(text, args, out) ? out : std::string();
}

// Gives an empty string for a type without an icon, which callers can join in as it is. Photos get
// theirs only on request: Streaming asks for it, Transcoding does not.
std::string KindIcon(int fileType, bool withPhoto) {
    const char* name = fileType == kVideo                ? "IDB_PNG_VIDEO_16"
                       : fileType == kMusic              ? "IDB_PNG_MUSIC_16"
                       : fileType == kPhoto && withPhoto ? "IDB_PNG_PHOTO_16"
                                                         : nullptr;
    if (!name) return {};
    return std::string("<InlineUIContainer BaselineAlignment='Center'><Image Source='res://") + name +
           "'/></InlineUIContainer>";
}

// The tag lands unescaped inside a single-quoted attribute, so it must hold no quote or markup
// character. Callers pass a fixed word, or a fixed prefix and a number.
std::string Link(const char* image, const std::string& tag, unsigned word) {
    return "<Hyperlink Tag='" + tag +
           "' TextDecorations=''><InlineUIContainer BaselineAlignment='Center'><Image "
           "Source='res://" +
           image + "'/></InlineUIContainer> <Run BaselineAlignment='Center'>" + Msg(word) + "</Run></Hyperlink>";
}

// An unknown status is shown without colour, by the same text 290 that Streaming uses for an
// unknown player.
std::string ServiceWord(int status) {
    switch (status) {
        case tsm::os::kServiceRunning:
            return Green(Msg(513));
        case tsm::os::kServiceStopped:
            return Red(Msg(514));
        case tsm::os::kServiceStartPending:
            return Blue(Msg(515));
        case tsm::os::kServiceStopPending:
            return Blue(Msg(516));
        default:
            return CStatusMarkup::Escaped(Msg(290));
    }
}

// The flag alone picks the colour, red when it is set; whether output is active then picks one of
// that colour's two texts. The four combinations therefore use four different table entries.
std::string LoggingWord(bool flag, bool active) {
    if (flag) return Red(Msg(active ? 485 : 517));
    return Green(Msg(active ? 518 : 486));
}

// One line for a folder in the queue. The order of the tests matters: a known total is tried
// first, then no count at all, then a count without a total, and last the walk in progress.
std::string FolderLine(const CDBFolderToProcess& folder) {
    const std::string p = CStatusMarkup::Escaped(folder.Path);
    const std::string n = Number(folder.CurrentCount);
    const std::string t = Number(folder.FileCount);
    // This fragment also closes the line's TextBlock, so the forms below that end with it must not
    // close it again. The tag carries the folder's id back to OnStopFolder.
    const std::string stop = "<Hyperlink Tag='FS-" + std::to_string(folder.FolderID) +
                             "' TextDecorations=''><InlineUIContainer BaselineAlignment='Center'><Image "
                             "Source='res://IDB_PNG_CANCEL_16'/></InlineUIContainer> <Run "
                             "BaselineAlignment='Center'>" +
                             Msg(532) + "</Run></Hyperlink> </TextBlock>";
    const std::string head = "<TextBlock Padding='0,0,0,0'><Run BaselineAlignment='Center'>";
    // The total is known. With CurrentCount 0 and FileCount 120 this form shows 0 and 120 with a
    // Stop link, because it is tested before the form for an empty count.
    if (folder.ActionType == CDBFolderToProcess::kNewFolder && folder.FileCount >= 1)
        return head + Msg(522) + ":</Run> <Bold><Run BaselineAlignment='Center'>" + p +
               "</Run></Bold> <Run BaselineAlignment='Center'>(" + n + " " + Msg(536) +
               "</Run> <Bold><Run Foreground='#00AA00' BaselineAlignment='Center'>" + t +
               "</Run></Bold><Run BaselineAlignment='Center'>)</Run> " + stop;
    // Neither count has begun, so the line is the bare path, closes its own TextBlock and offers
    // no Stop link.
    if (folder.ActionType == CDBFolderToProcess::kNewFolder && folder.CurrentCount < 1)
        return "<TextBlock Padding='0,0,0,0'>" + Msg(522) + ": <Bold>" + p + "</Bold></TextBlock>";
    // What remains for a new folder is a running count whose total is still unknown: 35 counted
    // and FileCount 0 shows 35 followed by text 537 in place of a total.
    if (folder.ActionType == CDBFolderToProcess::kNewFolder)
        return head + Msg(522) + ":</Run> <Bold><Run BaselineAlignment='Center'>" + p +
               "</Run></Bold> <Run BaselineAlignment='Center'>(" + n +
               ", </Run> <Bold><Run Foreground='#00AA00' BaselineAlignment='Center'>" + Msg(537) +
               "</Run></Bold><Run BaselineAlignment='Center'>)</Run> " + stop;
    if (folder.ActionType == CDBFolderToProcess::kWalkInProgress)
        return head + Msg(534) + ":</Run> <Bold><Run BaselineAlignment='Center'>" + p +
               "</Run></Bold> <Run BaselineAlignment='Center'>(" + Msg(538) +
               " </Run> <Bold> <Run Foreground='#00AA00' BaselineAlignment='Center'> " + n +
               " </Run> </Bold> <Run BaselineAlignment='Center'> " + Msg(539) + ")</Run> " + stop;
    // Another action type adds nothing to the pane.
    return {};
}

// The state word and which of the Stop, Remove, Pause and Start links a transcode shows.
struct TranscodeState {
    // Ready markup, colon included; empty for a status StateOf does not know.
    std::string word;
    // StateOf fills these by position, so a change of their order must be made in its return lines
    // too.
    bool stop, remove, pause, start;
};

// Maps a status to its word and links. A queued transcode, for example, gets {false, true, false,
// true}: Remove and Start. kStarting, kStopRequested and kDone offer no link at all.
TranscodeState StateOf(const CDBTranscoding& t) {
    // Unlike Green, Red and Blue, this Run is centred on the line, as the icons and links beside
    // it are.
    const auto coloured = [](const char* colour, unsigned id) {
        return std::string("<Run BaselineAlignment='Center' Foreground='") + colour + "'>" + Msg(id) + ":</Run>";
    };
    switch (t.Status) {
        case TranscodeTaskState::kQueued:
            return {coloured("#0000AA", 546), false, true, false, true};
        case TranscodeTaskState::kStarting:
            return {coloured("#0000AA", 548), false, false, false, false};
        case TranscodeTaskState::kRunning:
            return {coloured("#00AA00", t.IsRemuxing ? 549 : 550), true, false, true, false};
        case TranscodeTaskState::kPaused:
            return {coloured("#0000AA", 551), true, false, false, true};
        case TranscodeTaskState::kFailed:
            return {coloured("#AA0000", 535), false, true, false, false};
        case TranscodeTaskState::kStopRequested:
            return {coloured("#0000AA", 547), false, false, false, false};
        case TranscodeTaskState::kDone:
            return {coloured("#0000AA", 552), false, false, false, false};
        // The Start link writes this status, so after the click a refresh shows text 817 until the
        // status changes again. Start is no longer offered, but Stop and Remove are.
        case TranscodeTaskState::kResumeRequested:
            return {coloured("#0000AA", 817), true, true, false, false};
        // The Pause link writes kHeld; it looks the same as kPaused and offers the same Stop and
        // Start links.
        case TranscodeTaskState::kHeld:
            return {coloured("#0000AA", 551), true, false, false, true};
        // An unknown status shows no word but keeps the Stop link, so the user can still end the
        // transcode.
        default:
            return {std::string(), true, false, false, false};
    }
}

// The result is placed inside a Run that Transcoding opens and closes. The forms with a bold
// container close that Run and leave a new one open for the caller's closing tag; an empty result
// just leaves the Run empty.
std::string TargetText(const CDBTranscoding& t) {
    const std::string container = CStatusMarkup::Escaped(t.ContainerName);
    const std::string video = CStatusMarkup::Escaped(t.VideoCodecName);
    const std::string audio = CStatusMarkup::Escaped(t.AudioCodecName);
    if (t.FileType == kVideo && !container.empty()) {
        if (!video.empty() && !audio.empty())
            return Msg(543) + ":</Run> <Bold><Run BaselineAlignment='Center'>" + container +
                   "</Run></Bold> <Run BaselineAlignment='Center'>(" + Msg(373) + ": " + video + ", " + Msg(407) +
                   ": " + audio + ")";
        // Without an audio codec the text is plain and stays inside the caller's Run, so no tag is
        // closed or opened here.
        if (!video.empty()) return Msg(543) + ": " + container + " (" + Msg(373) + ": " + video + ")";
        return {};
    }
    if (t.FileType == kMusic && !container.empty())
        return Msg(543) + ":</Run> <Bold><Run BaselineAlignment='Center'>" + container +
               "</Run></Bold> <Run BaselineAlignment='Center'>";
    return {};
}

// Follows the same rule as TargetText: it is inserted into an open Run and must end with one open.
std::string ProgressText(const CDBTranscoding& t) {
    if (t.CurrentDuration <= 0 || t.FileDuration <= 0) return {};
    // The factor brings CurrentDuration to the unit of FileDuration, which is a million times
    // finer: 30 against 120000000 gives 0.25, shown as 25.0%. Converting to float first keeps the
    // fraction that an integer division would drop.
    const float q = static_cast<float>(t.CurrentDuration) * 1000000.0f / static_cast<float>(t.FileDuration) * 100.0f;
    // Written as a negation so that a value that is not a number is turned away as well.
    if (!(q > 0)) return {};
    const std::string percent = F::FormatString("%0.1f%%", q);
    // Video shows the frame rate and the percentage, music the percentage alone, and other types
    // nothing.
    if (t.FileType == kVideo)
        return " </Run> <Bold><Run BaselineAlignment='Center'>" + Number(t.CurrentFps) +
               "</Run></Bold> <Run BaselineAlignment='Center'>" + Msg(544) +
               " (</Run><Bold><Run BaselineAlignment='Center'>" + percent +
               "</Run></Bold><Run BaselineAlignment='Center'>)";
    if (t.FileType == kMusic)
        return " " + Msg(545) + ":</Run> <Bold><Run BaselineAlignment='Center'>" + percent +
               "</Run></Bold><Run BaselineAlignment='Center'>";
    return {};
}

// A rendition its transcode still writes has no size yet: the bytes written so far
// are not the whole, and a player keeping up with the encoder would show 100%.
bool StillWritten(const StatusSnapshot& s, const CDBStreaming& stream) {
    // An id below 1 means the stream has no transcode behind it.
    if (stream.TranscodingID < 1) return false;
    // Being listed in the snapshot is enough; the transcode's status is not looked at.
    return std::any_of(s.transcodes.begin(), s.transcodes.end(),
                       [&](const auto& t) { return t->ID == stream.TranscodingID; });
}

}  // namespace

// Takes its own copy because EscapeXML changes the string in place. It has to run once per text: a
// second pass would escape the ampersands of the first.
std::string CStatusMarkup::Escaped(std::string text) {
    CDBFuncsXml::EscapeXML(text);
    return text;
}

// The title is inserted as given, so it must already be valid markup.
std::string CStatusMarkup::GroupHeader(const std::string& title) {
    return "<StackPanel Margin='2,0,0,0' MinHeight='36' VerticalAlignment='Top' HorizontalAlignment='Left'>"
           "<TextBlock Padding='5,0,2,2'><Bold>" +
           title + "</Bold></TextBlock></StackPanel>";
}

std::string CStatusMarkup::System(const StatusSnapshot& s, int serviceStatus, bool loggingFlag, bool loggingActive) {
    // The value has to be ready markup: ServiceWord and LoggingWord return coloured Runs, which
    // escaping here would turn into visible tags.
    const auto pair = [](unsigned label, const std::string& value) {
        return Msg(label) + ": <Bold>" + value + "</Bold>";
    };
    return "<StackPanel VerticalAlignment='Top' HorizontalAlignment='Left'><TextBlock Padding='0,0,0,0'>" +
           pair(507, ServiceWord(serviceStatus)) + ", " + pair(509, LoggingWord(loggingFlag, loggingActive)) +
           "</TextBlock><TextBlock Padding='0,0,0,0'>" + pair(508, Number(s.videos)) + ", " +
           pair(510, Number(s.photos)) + ", " + pair(511, Number(s.music)) + ", " + pair(512, Number(s.folders)) +
           ", " + pair(354, Escaped(CDisplayFormat::FormatDuration(s.totalDuration))) + ", " +
           pair(362, CDisplayFormat::FormatFileSize(s.totalSize, 1)) + "</TextBlock></StackPanel>";
}

std::string CStatusMarkup::Files(const StatusSnapshot& s) {
    std::string word, detail;
    // Failed items are counted in the queue but are not waiting: 5 queued and 5 failed leave 0,
    // and the group can show as idle. The two numbers come from separate queries, so the
    // difference may briefly be negative; the tests for more than 0 treat that as nothing waiting.
    const int waiting = s.queuedItems - s.failedCount;
    // Folders come before files in the summary. The detail then depends on the counts: with 40 of
    // 200 files counted, text 523 gets 40 and 200; with none counted yet, text 524 gets 200 alone;
    // with nothing to count, the queue's length or a fixed text is used.
    if (!s.processingFolders.empty()) {
        word = Blue(Msg(522));
        if (s.filesToCount < 1 && s.queuedItems < 1)
            detail = Fill(Msg(526), {});
        else if (s.filesToCount < 1)
            detail = Fill(Msg(525), {Number(s.queuedItems)});
        else if (s.filesCounted < 1)
            detail = Fill(Msg(524), {Number(s.filesToCount)});
        else
            detail = Fill(Msg(523), {Number(s.filesCounted), Number(s.filesToCount)});
    } else if (!s.itemsInProcess.empty() || waiting > 0 || s.criteriaWaiting > 0 || s.onlineQueue > 0) {
        // The detail stays empty when just an item in process or the online queue makes the group
        // busy; their own lines below tell the rest.
        word = Blue(Msg(527));
        // The tags go around the placeholder before Fill replaces it, so the number comes out bold
        // wherever a translation puts it.
        const auto bold = [](unsigned id) {
            std::string text = Msg(id);
            F::ReplaceAll(text, "%s", "<Bold>%s</Bold>");
            return text;
        };
        if (waiting > 0)
            detail = Fill(bold(528), {Number(s.queuedItems)});
        else if (s.criteriaWaiting > 0)
            detail = Fill(bold(529), {Number(s.criteriaWaiting)});
    } else {
        word = Green(Msg(530));
    }

    // The lines below do not depend on the word chosen above; failed files, for instance, are
    // listed under an idle state too.
    std::string lines;
    for (const auto& folder : s.processingFolders) lines += FolderLine(*folder);
    for (const auto& item : s.itemsInProcess)
        lines +=
            "<TextBlock Padding='0,0,0,0'>" + Msg(527) + ": <Italic>" + Escaped(item->Path) + "</Italic></TextBlock>";

    std::string online;
    if (s.onlineQueue > 0)
        online = "<TextBlock Padding='0,0,0,0'>" + Msg(730) + ": <Bold>" + Number(s.onlineQueue) + "</Bold> " +
                 Msg(539) + "</TextBlock>";

    std::string failed;
    // One link above the list clears the failed files together. Its tag has no id, and OnLink
    // compares it as a whole word.
    if (!s.failedItems.empty()) {
        failed = "<TextBlock Padding='0,0,0,0'>" + Link("IDB_PNG_CANCEL_16", "ClearFailedFiles", 531) + " </TextBlock>";
        for (const auto& item : s.failedItems)
            failed += "<TextBlock Padding='0,0,0,0'><Run Foreground='#AA0000'>" + Msg(535) + ":</Run> " +
                      Escaped(item->Path) + "</TextBlock>";
    }
    return "<StackPanel VerticalAlignment='Top' HorizontalAlignment='Left'><TextBlock Padding='0,0,0,0'>" + Msg(472) +
           ": <Bold>" + word + "</Bold> " + detail + "</TextBlock>" + lines + online + failed + "</StackPanel>";
}

std::string CStatusMarkup::Streaming(const StatusSnapshot& s, const tsm::OleDateTime& now) {
    std::string lines;
    for (const auto& stream : s.streams) {
        const auto player = s.players.find(stream->DeviceID);
        // Borrowed from the snapshot's map, which outlives the loop. A player without a device row
        // gives null, and text 290 then stands for both its name and its address.
        const CDBDevice* device = player == s.players.end() ? nullptr : player->second.get();
        const std::string name = Escaped(device ? COutsideName::Caption(device->DeviceFriendlyName) : Msg(290));
        const std::string address = Escaped(device ? device->IPAddress : Msg(290));
        std::string percent, rate;
        // Left out when nothing has been sent, when the total is unknown or while the file is
        // still being written. Otherwise 1572864 of 6291456 bytes gives 25.0%.
        if (stream->CurrentByte > 0 && stream->TotalBytes > 0 && !StillWritten(s, *stream))
            percent = F::FormatString(", %0.1f%%", static_cast<double>(stream->CurrentByte) /
                                                       static_cast<double>(stream->TotalBytes) * 100.0);
        // Rounded to whole seconds, so a stream younger than half a second gives 0. The test below
        // then drops the rate, which avoids a division by zero; a start time ahead of the clock is
        // dropped the same way.
        const long long seconds = std::llround((now - stream->StartTime).GetTotalSeconds());
        // Bytes become whole units of 1024 before the division: 1048576 bytes in 8 seconds is 1024
        // / 8 = 128.
        if (stream->CurrentByte > 0 && seconds > 0)
            rate = " <Bold><Run BaselineAlignment='Center'>" +
                   F::FormatFloat(static_cast<float>(stream->CurrentByte / 1024) / static_cast<float>(seconds)) + " " +
                   Msg(662) + "</Run></Bold>";
        const bool transcoded = stream->FileType == kTranscodedMusic || stream->FileType == kTranscodedVideo ||
                                stream->FileType == kTranscodedPhoto;
        // Title, name and address are escaped by now or right here; the sizes, the percentage and
        // the rate are formatted numbers and go in directly.
        lines += "<TextBlock Padding='0,0,0,0'>" + KindIcon(stream->FileType, true) +
                 " <Bold><Run BaselineAlignment='Center'>" + Escaped(stream->FileTitle) +
                 "</Run></Bold> <Run BaselineAlignment='Center'> " + name + ", " + address +
                 " (</Run><Bold><Run BaselineAlignment='Center'>" +
                 CDisplayFormat::FormatFileSize(stream->CurrentByte, 10) +
                 "</Run></Bold><Run BaselineAlignment='Center'>" + percent + ")</Run>" + rate +
                 "<Bold><Run BaselineAlignment='Center'> " + (transcoded ? "(" + Msg(731) + ")" : std::string()) +
                 "</Run></Bold></TextBlock>";
    }
    return "<StackPanel VerticalAlignment='Top' HorizontalAlignment='Left'><TextBlock Padding='0,0,0,0'>" + Msg(472) +
           ": <Bold>" + (s.streams.empty() ? Green(Msg(530)) : Blue(Msg(521))) + "</Bold></TextBlock>" + lines +
           "</StackPanel>";
}

std::string CStatusMarkup::Transcoding(const StatusSnapshot& s) {
    std::string lines;
    // With 100 or more transcodes the icons for the file type are dropped, while the links keep
    // theirs.
    const bool icons = s.transcodes.size() < 100;
    for (const auto& t : s.transcodes) {
        const TranscodeState state = StateOf(*t);
        const std::string id = std::to_string(t->ID);
        // The target and the progress each get a Run of their own, which those fragments may close
        // and reopen. The id goes into the tags in decimal, so the Stop link of transcode 17
        // carries "TS-17" and OnLink reads 17 back.
        lines += "<TextBlock Padding='0,0,0,0'>" + (icons ? KindIcon(t->FileType, false) : std::string()) + " " +
                 state.word + " <Bold><Run BaselineAlignment='Center'>" + Escaped(t->FileTitle) +
                 "</Run></Bold> <Run BaselineAlignment='Center'>" + TargetText(*t) +
                 "</Run> <Run BaselineAlignment='Center'>" + ProgressText(*t) + "</Run> " +
                 (state.stop ? Link("IDB_PNG_STOP_16", "TS-" + id, 532) : std::string()) + " " +
                 (state.remove ? Link("IDB_PNG_DELETE_16", "TR-" + id, 451) : std::string()) + " " +
                 (state.pause ? Link("IDB_PNG_PAUSE_16", "TP-" + id, 818) : std::string()) + " " +
                 (state.start ? Link("IDB_PNG_CHECK_16", "TG-" + id, 608) : std::string()) + "</TextBlock>";
    }
    // The summary depends on the list alone: one listed transcode, even a failed or paused one,
    // gives the blue text 498.
    return "<StackPanel VerticalAlignment='Top' HorizontalAlignment='Left'><TextBlock Padding='0,0,0,0'>" + Msg(472) +
           ": <Bold>" + (s.transcodes.empty() ? Green(Msg(530)) : Blue(Msg(498))) + "</Bold></TextBlock>" + lines +
           "</StackPanel>";
}
