// The code table of src/base against the public header's names: a code
// changed on one side only does not compile. Every code the header names is
// listed here.
#include "base/result_codes.h"
#include "qvmime/qvmime.h"

namespace qvmime {

// The checks run at compile time and add nothing to the library, but they work only while this
// source is part of the build. They matter because exports such as QVMIMEDecodeMessage pass an
// entity's code to the caller untranslated.
static_assert(codes::kFileNotFound == QVMIME_ERROR_FILE_NOT_FOUND);
static_assert(codes::kInvalidHandle == QVMIME_ERROR_INVALID_HANDLE);
static_assert(codes::kNotEnoughMemory == QVMIME_ERROR_NOT_ENOUGH_MEMORY);
static_assert(codes::kOutOfMemory == QVMIME_ERROR_OUTOFMEMORY);
static_assert(codes::kInvalidParameter == QVMIME_ERROR_INVALID_PARAMETER);
static_assert(codes::kOpenFailed == QVMIME_ERROR_OPEN_FAILED);
static_assert(codes::kBusy == QVMIME_ERROR_BUSY);
static_assert(codes::kMoreData == QVMIME_ERROR_MORE_DATA);
// The two sides do not spell every name alike, so a new pair must be matched by meaning. This is a
// third memory code, apart from the two above.
static_assert(codes::kNoHandleMemory == MIMELIB_E_NO_MEMORY);
static_assert(codes::kSetHeader == MIMELIB_E_SET_HEADER);
static_assert(codes::kNoHeader == MIMELIB_E_NO_HEADER);
static_assert(codes::kNoParam == MIMELIB_E_NO_PARAM);
static_assert(codes::kSetParam == MIMELIB_E_SET_PARAM);
static_assert(codes::kWriteHeaders == MIMELIB_E_WRITE_HEADERS);
static_assert(codes::kNoBoundary == MIMELIB_E_NO_BOUNDARY);
static_assert(codes::kNoContentType == MIMELIB_E_NO_CONTENT_TYPE);
static_assert(codes::kPending == MIMELIB_S_PENDING);
static_assert(codes::kCallbackRefused == MIMELIB_E_CALLBACK_REFUSED);
static_assert(codes::kNoCharset == MIMELIB_E_NO_CHARSET);
static_assert(codes::kNoPart == MIMELIB_E_NO_PART);
static_assert(codes::kAddPart == MIMELIB_E_ADD_PART);
static_assert(codes::kNotMultipart == MIMELIB_E_NOT_MULTIPART);
// These five are the codes that WrongKindCode chooses between. Each pair is compared by itself, so
// two values swapped on one side fail to compile as well.
static_assert(codes::kPartIsStream == MIMELIB_E_PART_IS_STREAM);
static_assert(codes::kPartIsBuffer == MIMELIB_E_PART_IS_BUFFER);
static_assert(codes::kPartIsFile == MIMELIB_E_PART_IS_FILE);
static_assert(codes::kPartIsMultipart == MIMELIB_E_PART_IS_MULTIPART);
static_assert(codes::kNoContent == MIMELIB_E_NO_CONTENT);
static_assert(codes::kNoFileName == MIMELIB_E_NO_FILE_NAME);

}  // namespace qvmime
