/*
 * Downloads one picture and links it to a device or library item as its thumbnail. Start queues
 * the object on the task manager; DoRun then queues the downloader there as a second task, has
 * DoDownload report the size, and passes the body to StoreImage, which checks it before touching a
 * database.
 */
#include "mediaserver/ThreadDownloadImage.h"

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "mediaserver/MediaServerLog.h"
#include "platform/http/HttpResult.h"
#include "platform/upnp/Downloader.h"
#include "platform/upnp/TaskManager.h"

CThreadDownloadImage::CThreadDownloadImage(bool serverFlag, std::string url, int thumbnailType, long long targetId,
                                           std::function<void()> onDeviceIcon, tsm::upnp::TaskManager& taskManager)
    : m_ServerFlag(serverFlag),
      m_Url(std::move(url)),
      m_ThumbnailType(thumbnailType),
      m_TargetId(targetId),
      m_OnDeviceIcon(std::move(onDeviceIcon)),
      m_TaskManager(taskManager) {}

bool CThreadDownloadImage::Start() {
    MEDIASERVER_LOG(FINEST, "CThreadDownloadImage::Start", "Started file downloading thread");
    // shared_from_this needs the object to be owned by a shared_ptr already, so it cannot be
    // started from the stack.
    return m_TaskManager.StartTask(shared_from_this()) == tsm::kResultSuccess;
}

// Only logs; an abort is noticed through IsAborting in DoRun.
void CThreadDownloadImage::Stop() {
    MEDIASERVER_LOG(FINEST, "CThreadDownloadImage::Stop", "Stopped file downloading thread");
}

void CThreadDownloadImage::DoRun() {
    MEDIASERVER_LOG(FINEST, "CThreadDownloadImage::Run", "Running file downloading thread");
    auto downloader = std::make_shared<tsm::upnp::Downloader>(m_Url);
    // The limits are set before the task starts, so they hold for the whole transfer.
    downloader->SetMaxRedirects(0);
    downloader->SetMaxBytes(kMaxBytes);
    downloader->SetTimeouts(kConnectTimeoutMs, kTotalTimeoutMs);
    if (m_TaskManager.StartTask(downloader) != tsm::kResultSuccess) {
        MEDIASERVER_LOG(WARNING, "CThreadDownloadImage::Run", "Failed to start downloader!");
    } else {
        uint32_t size = 0;
        CDBFuncs::DoDownload(downloader, size);
        // A stop in the meantime aborted the download; nothing half-done is stored.
        if (size > 0 && !IsAborting()) StoreImage(downloader->GetBody());
    }
    Stop();
}

void CThreadDownloadImage::StoreImage(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto length = static_cast<unsigned>(bytes.size());
    // Decoding it is the only proof that the bytes are a picture.
    std::unique_ptr<unsigned char[]> decoded;
    unsigned decodedLength = 0;
    // The converted picture serves as the test and is then dropped; the original bytes are what
    // gets stored.
    if (!CImageHelper().ConvertThumbnail(data, length, 64, decoded, decodedLength, CImageHelper::kFormatPNG, 0)) {
        MEDIASERVER_LOG(WARNING, "CThreadDownloadImage::Run", "Not a picture: %s", m_Url.c_str());
        return;
    }
    const long long thumbnailId = CDB::GetDB(m_ServerFlag)->AddThumbnailImage(data, static_cast<int>(length), 0);
    // Without a valid id nothing is linked and the callback is not called.
    if (thumbnailId > 0) {
        // Device icons are linked in the configuration database, other types in the main one,
        // though the image itself goes into the main one in both cases.
        if (m_ThumbnailType == kDeviceIcon) {
            CDBConfig::GetDB(m_ServerFlag, false)->SetItemThumbnail(m_TargetId, kDeviceIcon, thumbnailId);
            // Runs on this task's thread, after the link is set.
            if (m_OnDeviceIcon) m_OnDeviceIcon();
        } else {
            CDB::GetDB(m_ServerFlag)->SetItemThumbnail(m_TargetId, m_ThumbnailType, thumbnailId);
        }
    }
    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
}
