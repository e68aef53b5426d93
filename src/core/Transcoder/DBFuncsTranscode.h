#pragma once
// Preparing the rendition of one library file for one renderer ahead of time:
// the native or transcoding format for the file's kind, the rendition's path,
// and a start (or queue entry) only when no rendition exists and none is on its
// way. Nothing is reported to the caller; the transcoder logs its own failures.

class CDB;
class CDBDevice;
class CDBForcedFile;
class CDBItemFile;
class CDevices;
class CTranscoder;

class CDBFuncsTranscode {
public:
    // Loads the file by id and goes on as TranscodeItemFile. The request's FileID is
    // set first; a request without a renderer (DeviceID 0 or less) does nothing more.
    static void TranscodeFile(long long fileID, const CDBDevice& device, CDBForcedFile& request, CDB& db,
                              CTranscoder& transcoder, CDevices& devices);
    static void TranscodeItemFile(CDBItemFile& file, const CDBDevice& device, CDBForcedFile& request,
                                  CTranscoder& transcoder, CDevices& devices);
    // The same for the renderer-sized thumbnail of the file.
    static void TranscodeImage(long long fileID, const CDBDevice& device, CDBForcedFile& request, CDB& db,
                               CTranscoder& transcoder, CDevices& devices);
    static void TranscodeItemImage(CDBItemFile& file, const CDBDevice& device, CDBForcedFile& request,
                                   CTranscoder& transcoder, CDevices& devices);
};
