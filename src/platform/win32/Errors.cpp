/*
 * Maps errno values, several to one, onto system error codes.
 */
#include "platform/win32/Errors.h"

#include <cerrno>

namespace pf {

LONG ErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    default:
        // ENOSPC, for example, gives 29; no nonzero errno yields success.
        return ERROR_WRITE_FAULT;
    }
}

} // namespace pf
