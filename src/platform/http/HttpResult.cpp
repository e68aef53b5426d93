/*
 * Maps result codes to fixed names. The strings are literals, so the returned pointer stays valid
 * and must not be freed.
 */
#include "platform/http/HttpResult.h"

namespace tsm {

const char* ResultName(int result) {
    switch (result) {
        case kResultSuccess:
            return "SUCCESS";
        case kResultFailure:
            return "FAILURE";
        case kResultInvalidParameters:
            return "INVALID_PARAMETERS";
        case kResultNoSuchItem:
            return "NO_SUCH_ITEM";
        case kResultInvalidState:
            return "INVALID_STATE";
        case kResultPermissionDenied:
            return "PERMISSION_DENIED";
        case kResultTerminated:
            return "TERMINATED";
        case kResultTimeout:
            return "TIMEOUT";
        case kResultOutOfRange:
            return "OUT_OF_RANGE";
        case kResultBadRequest:
            return "BAD_REQUEST";
        case kResultEndOfStream:
            return "EOS";
        // Numbers without a constant land here, so the result is never null; a newly added code
        // shows as "ERROR" until it gets a case.
        default:
            return "ERROR";
    }
}

}  // namespace tsm
