// Names, checks, produces and waits for the renditions of library files in the
// transcoding folder, and builds the encoder's command lines for them.
#pragma once

#include <cstdint>
#include <string>

class CDBDevice;
class CDBForcedFile;
class CDBItemFile;
class CDevices;
class CDevicesFormat;
class CDevicesFormatChoice;
class CDevicesTranscoder;
class CThreadTranscoders;

class CTranscoder {
public:
    CTranscoder(bool server, CThreadTranscoders* transcoders) : m_bServer(server), m_pTranscoders(transcoders) {}

    // Rendition paths, production and waiting (Transcoder.cpp and its neighbours).
    static std::string GetFileName(const CDBItemFile& file, int kind);

    // Encoder command lines, subtitle options, inputs and live streams
    // (TranscoderCommandLine.cpp, TranscoderSubtitles.cpp, TranscoderInput.cpp, TranscoderStream.cpp).

private:
    bool m_bServer;
    CThreadTranscoders* m_pTranscoders;
};
