#include "core/Transcoder/Transcoder.h"

#include "core/Database/Records/DBItemFile.h"

namespace {

const char* RenditionExtension(int kind) {
    switch (kind) {
        case 41:
            return "tsmv";
        case 40:
            return "tsma";
        case 42:
            return "tsmi";
        case 13:
            return "tsmt";
        default:
            return "tsm";
    }
}

}  // namespace

std::string CTranscoder::GetFileName(const CDBItemFile& file, int kind) {
    return std::to_string(file.ID) + "-" + std::to_string(kind) + "." + RenditionExtension(kind);
}
